#include "session/posting.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/daily_log.h"
#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/text_utils.h"
#include "platform/db/connection.h"
#include "session/main_module.h"

using db::Currency;

namespace {

struct TPostingText {
    int Id;
    const char* English;
    const char* Arabic;
};

constexpr TPostingText kPostingTexts[] = {
    {4, "No records found to be posted", "لا يوجد سجلات لترحيلها في المجال المحدد"},
    {5, "Records posted successfully", "تم ترحيل السجلات بنجاح"},
    {7, "Please check [link to accounts] options", "من فضلك راجع (خيارات الربط بالمحاسبة) في شاشة الخيارات العامة"},
    {8, "Post voucher collect  no. (@) from Vireltan.", "ترحيل سند قبض عميل رقم (@) من  (الفنادق)"},
    {9, "Post voucher outlay no. (@) from Vireltan.", "ترحيل سند صرف عميل رقم (@) من (الفنادق)"},
    {10, "Post voucher adjust no. (@) from Vireltan.", "ترحيل سند تسوية عميل رقم (@) من (الفنادق)"},
    {11, "Post sales invoice no. (@) from Vireltan.", "ترحيل فاتورة رقم (@) من (الفنادق)"},
};

std::string notesOf(const TUniMainModule& m, int id, const std::string& number) {
    return ReplaceText(AccPostingText(m, id), "@", number, rfNone);
}

db::DateTime dateOf(int date) {
    int y = 0, mo = 0, d = 0;
    SplitDateInt(date, y, mo, d);
    return db::DateTime{y, mo, d, 0, 0, 0};
}

db::DateTime nowDateTime() {
    const DateTimeValue now = NowDateTime();
    db::DateTime dt = dateOf(DateToInt(now));
    DecodeTimeValue(now, dt.hour, dt.minute, dt.second);
    return dt;
}

// Takes the entries of a run out of the accounting database again. Entries that cannot be removed
// are named in the daily log.
void removeEntries(TUniMainModule& m, const std::vector<int>& journalIds) {
    if (journalIds.empty()) return;
    db::Connection* a = m.ConnAccount.Connection();
    std::string left;
    for (int id : journalIds) {
        try {
            if (!a) throw db::Error("not connected");
            db::Transaction tx(*a);
            const db::Params key{m.SetupData.AccFirm_id, m.SetupData.AccYear_id, id};
            a->exec("Delete From Journals_2 Where Firm_id = ? And Year_id = ? And Journal_id = ?", key);
            a->exec("Delete From Journals_1 Where Firm_id = ? And Year_id = ? And Journal_id = ?", key);
            tx.commit();
        } catch (const std::exception&) {
            left += (left.empty() ? "" : ", ") + std::to_string(id);
        }
    }
    if (!left.empty())
        WriteAppLog(m.FilesPath, "Acc_Post: journal entries of a failed posting left in the accounts: " + left);
}

// One kind of voucher in one pass.
struct TVoucherPass {
    int VoucherType;
    int PayMethod1, PayMethod2;
};

class TPostingRun {
public:
    TPostingRun(TUniMainModule& m, db::Connection& c, int hotelId, int dateFrom, int dateTo)
        : m_(m), c_(c), hotel_(hotelId), from_(dateFrom), to_(dateTo) {}

    const std::vector<int>& Written() const { return written_; }
    int Found() const { return static_cast<int>(pending_.size()); }

    // The gathered records, in the order they were gathered. A record refused by the accounts is
    // counted and left unposted; an error of the company database ends the run.
    void PostAll(TPostingCounts& counts, const TPostingProgress& progress) {
        const int total = Found();
        int done = 0;
        for (const TPending& p : pending_) {
            switch (post(p)) {
                case TOutcome::Posted: ++counts.Posted; break;
                case TOutcome::Refused: ++counts.Refused; break;
                case TOutcome::Taken: break;
            }
            if (progress) progress(++done, total);
        }
    }

    void Invoices() {
        db::Params params{hotel_};
        std::string sql =
            "SELECT * FROM Bills_a WHERE (Posted = 0 And Deleted = 0 And Checked_out <> 0) And (Bills_a.Hotel_Id = ?)";
        addRange(sql, params, "Bills_a.Bill_date");
        db::Recordset rs = c_.query(sql + " ORDER BY Bill_id, Bill_date", params);
        for (rs.first(); !rs.eof(); rs.next()) {
            const Currency bill = FieldAsCurrSafe(rs, "Bill_id");
            const int date = FieldAsIntSafe(rs, "Bill_date");
            const Currency cust = FieldAsCurrSafe(rs, "Cust_id");
            gather(
                {{customerAccount(cust), m_.SetupData.AccSales, FieldAsCurrSafe(rs, "Total_Cost")}}, date,
                notesOf(m_, 11, bill.toString()),
                {"UPDATE Bills_a Set Posted = 1 Where Hotel_Id = ? And Deleted = 0 And Posted = 0 And Checked_out <> 0 "
                 "And Bill_id = ? And Bill_date = ? And Cust_id = ?",
                 {hotel_, bill, date, cust}});
        }
    }

    // Collections are credited to the customer, outlays debited; the cash box or the voucher's bank
    // stands on the other side. Adjustments give two entries against the cash box.
    void Vouchers(const TVoucherPass& pass, int notesId) {
        db::Params params{hotel_, pass.PayMethod1, pass.PayMethod2, pass.VoucherType};
        std::string sql =
            "SELECT Vouchers.Voucher_id, Vouchers.Cust_id, Vouchers.Voucher_date, Vouchers.Bank_id, "
            "(Vouchers.Debits) AS DebitsSum, (Vouchers.Credits) AS CreditsSum FROM Vouchers WHERE "
            "(Vouchers.Hotel_Id = ?) And ((Vouchers.Pay_Method Between ? And ?) And (Vouchers.Voucher_type = ?) And "
            "(Vouchers.Posted = 0) And (Vouchers.Deleted = 0))";
        addRange(sql, params, "Vouchers.Voucher_date");
        db::Recordset rs = c_.query(sql + " ORDER BY Vouchers.Voucher_date, Vouchers.Voucher_id", params);
        for (rs.first(); !rs.eof(); rs.next()) {
            const int id = FieldAsIntSafe(rs, "Voucher_id");
            const int date = FieldAsIntSafe(rs, "Voucher_date");
            const Currency cust = FieldAsCurrSafe(rs, "Cust_id");
            const Currency customer = customerAccount(cust);
            const Currency other =
                pass.PayMethod1 > 0 ? bankAccount(FieldAsIntSafe(rs, "Bank_id")) : m_.SetupData.AccCash;
            const Currency credits = FieldAsCurrSafe(rs, "CreditsSum");
            const Currency debits = FieldAsCurrSafe(rs, "DebitsSum");
            std::vector<TEntry> entries;
            if (pass.VoucherType == 0) entries = {{other, customer, credits}};
            if (pass.VoucherType == 1) entries = {{customer, other, debits}};
            if (pass.VoucherType == 2) entries = {{other, customer, credits}, {customer, other, debits}};
            gather(std::move(entries), date, notesOf(m_, notesId, std::to_string(id)),
                   {"UPDATE Vouchers Set Posted = 1 Where Hotel_Id = ? And Deleted = 0 And Posted = 0 And "
                    "Voucher_type = ? And Pay_method Between ? And ? And Voucher_date = ? And Voucher_id = ? And "
                    "Cust_id = ?",
                    {hotel_, pass.VoucherType, pass.PayMethod1, pass.PayMethod2, date, id, cust}});
        }
    }

private:
    struct TEntry {
        Currency Debit, Credit, Amount;
    };
    // A record to post: its entries, its date and notes, and the statement that marks it.
    struct TPending {
        std::vector<TEntry> Entries;
        int Date;
        std::string Notes;
        db::Statement Mark;
    };
    enum class TOutcome { Posted, Refused, Taken };

    // Every record is read before the first is posted, so that the run knows how far it has to go.
    void gather(std::vector<TEntry> entries, int date, std::string notes, db::Statement mark) {
        pending_.push_back({std::move(entries), date, std::move(notes), std::move(mark)});
    }

    void addRange(std::string& sql, db::Params& params, const char* dateColumn) const {
        if (from_ <= 0 || to_ <= 0) return;
        sql += std::string(" And (") + dateColumn + " >= ?) And (" + dateColumn + " <= ?)";
        params.emplace_back(from_);
        params.emplace_back(to_);
    }

    // A customer's own account, or the customers' account of the settings.
    Currency customerAccount(Currency cust) {
        const Currency own =
            c_.scalar("Select Acc_Cust_ID From Customers Where Hotel_Id = ? And Cust_id = ?", {hotel_, cust})
                .toCurrency();
        return own.isZero() ? m_.SetupData.AccCust : own;
    }
    Currency bankAccount(int bank) {
        const Currency own =
            c_.scalar("Select Acc_Bank_ID From Banks Where Hotel_Id = ? And Bank_id = ?", {hotel_, bank}).toCurrency();
        return own.isZero() ? m_.SetupData.AccBank : own;
    }

    // The record's entries, then its mark. A record whose entries are not all stored, or that another
    // session marked meanwhile, keeps none of its entries.
    TOutcome post(const TPending& p) {
        std::vector<int> ids;
        for (const TEntry& e : p.Entries) {
            int id = 0;
            if (!AddToJournal(m_, hotel_, p.Date, e.Amount, e.Debit, e.Credit, p.Notes, &id)) {
                removeEntries(m_, ids);
                return TOutcome::Refused;
            }
            ids.push_back(id);
        }
        std::int64_t marked = 0;
        try {
            marked = c_.exec(p.Mark);
        } catch (const std::exception&) {
            removeEntries(m_, ids);
            throw;
        }
        if (marked != 1) {
            removeEntries(m_, ids);
            return TOutcome::Taken;
        }
        written_.insert(written_.end(), ids.begin(), ids.end());
        return TOutcome::Posted;
    }

    TUniMainModule& m_;
    db::Connection& c_;
    int hotel_, from_, to_;
    std::vector<int> written_;
    std::vector<TPending> pending_;
};

}  // namespace

std::string AccPostingText(const TUniMainModule& m, int id) {
    for (const TPostingText& t : kPostingTexts)
        if (t.Id == id) return m.GetLangText(t.English, t.Arabic);
    return {};
}

void OpenAccountsConnection(TUniMainModule& m) {
    if (!m.SetupData.LinkToAccounts) return;
    if (IsEmptyText(m.SetupData.AccountsPath)) throw db::Error("The accounts database is not set (AccountsPath).");
    std::string file = m.SetupData.AccountsPath;
    if (file.front() != '/') file = m.StartFolder + file;
    m.ConnAccount.Close();
    m.ConnAccount.Name = "ConnAccount";
    m.ConnAccount.SetOpener([file](const std::optional<Tx11AdoConnection::Credentials>&) {
        db::SqliteOptions options;
        options.create = false;
        return db::openSqlite(file, options);
    });
    m.ConnAccount.Open();
}

bool AddToJournal(TUniMainModule& m, int /*HotelId*/, int JournalDate, Currency Amount, Currency DebitAccount,
                  Currency CreditAccount, const std::string& Notes, int* JournalId) {
    if (!m.SetupData.LinkToAccounts) return false;
    try {
        db::Connection* a = m.ConnAccount.Connection();
        if (!a) throw db::Error("The accounts database is not open.");
        const TAppSetupDataRec& s = m.SetupData;
        const int period = MonthOfDateInt(JournalDate);
        const db::DateTime date = dateOf(JournalDate);
        // An entry of its own, unless the caller's transaction holds it.
        std::optional<db::Transaction> tx;
        if (!a->inTransaction()) tx.emplace(*a);
        const int id =
            static_cast<int>(a->scalar("Select Max(Journal_id) From Journals_1 Where Firm_id = ? And Year_id = ?",
                                       {s.AccFirm_id, s.AccYear_id})
                                 .toInt()) +
            1;
        a->exec(
            "Insert Into Journals_1 (Firm_id, Year_id, Period_id, Journal_id, Journal_date, Notes, Curr_id, Factor, "
            "FDebits, FCredits, Debits, Credits, DCount, CCount, Posted, User_id, User_date) "
            "Values (?, ?, ?, ?, ?, ?, 1, 1, ?, ?, ?, ?, 1, 1, 0, ?, ?)",
            {s.AccFirm_id, s.AccYear_id, period, id, date, Notes, Amount, Amount, Amount, Amount, s.AccUser,
             nowDateTime()});
        const std::string line =
            "Insert Into Journals_2 (Firm_id, Year_id, Period_id, Journal_id, Journal_date, Acc_id, Curr_id, FDebits, "
            "FCredits, Debits, Credits, Cost_id, Acc_2) Values (?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, 0, ?)";
        a->exec(line, {s.AccFirm_id, s.AccYear_id, period, id, date, DebitAccount, Amount, Currency(), Amount,
                       Currency(), CreditAccount});
        a->exec(line, {s.AccFirm_id, s.AccYear_id, period, id, date, CreditAccount, Currency(), Amount, Currency(),
                       Amount, DebitAccount});
        if (tx) tx->commit();
        if (JournalId) *JournalId = id;
        return true;
    } catch (const std::exception& e) {
        m.KeepError("AddToJournal", e.what());
        return false;
    }
}

bool RunAccountsPosting(TUniMainModule& m, int HotelId, int DateFrom, int DateTo, bool PostInvoices, bool PostOutlays,
                        bool PostCollections, bool PostAdjustments, TPostingCounts* Counts,
                        const TPostingProgress& Progress) {
    TPostingCounts counts;
    if (!Counts) Counts = &counts;
    *Counts = {};
    OpenAccountsConnection(m);
    db::Connection* c = m.Conn.Connection();
    if (!c) throw db::Error("The session is not connected to its database.");

    WriteAppLog(m.FilesPath, "\r\nBegin Tr:FormClose Acc_Post");
    TPostingRun run(m, *c, HotelId, DateFrom, DateTo);
    try {
        db::Transaction tx(*c);
        if (PostInvoices) run.Invoices();
        if (PostCollections) {
            run.Vouchers({0, 0, 0}, 8);
            run.Vouchers({0, 1, 2}, 8);
        }
        if (PostOutlays) {
            run.Vouchers({1, 0, 0}, 9);
            run.Vouchers({1, 1, 2}, 9);
        }
        if (PostAdjustments) run.Vouchers({2, 0, 0}, 10);
        Counts->Found = run.Found();
        run.PostAll(*Counts, Progress);
        tx.commit();
    } catch (const std::exception& e) {
        Counts->Posted = 0;
        // No mark of the run stays: neither may its entries, or the next run would journal them twice.
        removeEntries(m, run.Written());
        m.LastErrorMsg = e.what();
        WriteAppLog(m.FilesPath, "\r\nFailed Tr:FormClose Acc_Post");
        return false;
    }
    WriteAppLog(m.FilesPath, "\r\nEnd Tr:FormClose Acc_Post");
    return true;
}

bool PostAccountTransActions(TUniMainModule& m, int HotelId, int DateFrom, int DateTo, bool PostInvoices,
                             bool PostOutlays, bool PostCollections, bool PostAdjustments, TPostingCounts* Counts,
                             const TPostingProgress& Progress) {
    try {
        return RunAccountsPosting(m, HotelId, DateFrom, DateTo, PostInvoices, PostOutlays, PostCollections,
                                  PostAdjustments, Counts, Progress);
    } catch (const std::exception& e) {
        m.KeepError("PostAccountTransActions", e.what());
        return false;
    }
}
