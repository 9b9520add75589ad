#include "session/posting.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/daily_log.h"
#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/text_utils.h"
#include "platform/db/connection.h"
#include "session/main_module.h"
#include "session/settings.h"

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
    // Our own: a payment taken in one hotel of the chain for a guest of another, and why one is left.
    {12, "Post grouping voucher no. (@) paid for another hotel from Vireltan.",
     "ترحيل سند قبض مجمع رقم (@) مدفوع لفندق آخر من (الفنادق)"},
    {13, "Grouping voucher @1 (paid in @2 for @3): @4", "سند القبض المجمع @1 (مدفوع في @2 لـ @3): @4"},
    {14, "the clearing account of @ is not set", "حساب المقاصة بين الفنادق في @ غير محدد"},
    {15, "the link to the accounts of @ is off", "الربط بالمحاسبة في @ غير مفعل"},
    {16, "its halves do not agree", "نصفاه غير متطابقين"},
    {17, "the accounts database of @ cannot be opened", "لا يمكن فتح قاعدة بيانات المحاسبة في @"},
    {18, "one of its halves was posted on its own before", "تم ترحيل أحد نصفيه وحده من قبل"},
    {19, "the settings of the link to the accounts of @ cannot be read", "لا يمكن قراءة إعدادات الربط بالمحاسبة في @"},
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

// A hotel's side of the link to the accounts: where its entries go, under which firm, year and user,
// and its default accounts.
struct TAccBooks {
    int Hotel = 0;
    bool Link = false;
    int Firm = 0, Year = 0, User = 0;
    Currency Cust, Cash, Bank, Clearing;
    db::Connection* Accounts = nullptr;
};

TAccBooks booksOf(int hotel, const TAppSetupDataRec& s, db::Connection* accounts) {
    return {hotel,     s.LinkToAccounts, s.AccFirm_id, s.AccYear_id,  s.AccUser,
            s.AccCust, s.AccCash,        s.AccBank,    s.AccClearing, accounts};
}

// The accounts file a hotel's AccountsPath names: a relative path is taken from the start folder.
std::string accountsFile(const TUniMainModule& m, const std::string& path) {
    return path.empty() || path.front() == '/' ? path : m.StartFolder + path;
}

std::unique_ptr<db::Connection> openAccountsFile(const std::string& file) {
    db::SqliteOptions options;
    options.create = false;
    return db::openSqlite(file, options);
}

// One journal entry, stored whole or not at all. Raises db::Error.
int writeEntry(const TAccBooks& b, int journalDate, Currency amount, Currency debitAccount, Currency creditAccount,
               const std::string& notes) {
    db::Connection* a = b.Accounts;
    if (!a) throw db::Error("The accounts database is not open.");
    const int period = MonthOfDateInt(journalDate);
    const db::DateTime date = dateOf(journalDate);
    // An entry of its own, unless the caller's transaction holds it.
    std::optional<db::Transaction> tx;
    if (!a->inTransaction()) tx.emplace(*a);
    const int id =
        static_cast<int>(
            a->scalar("Select Max(Journal_id) From Journals_1 Where Firm_id = ? And Year_id = ?", {b.Firm, b.Year})
                .toInt()) +
        1;
    a->exec(
        "Insert Into Journals_1 (Firm_id, Year_id, Period_id, Journal_id, Journal_date, Notes, Curr_id, Factor, "
        "FDebits, FCredits, Debits, Credits, DCount, CCount, Posted, User_id, User_date) "
        "Values (?, ?, ?, ?, ?, ?, 1, 1, ?, ?, ?, ?, 1, 1, 0, ?, ?)",
        {b.Firm, b.Year, period, id, date, notes, amount, amount, amount, amount, b.User, nowDateTime()});
    const std::string line =
        "Insert Into Journals_2 (Firm_id, Year_id, Period_id, Journal_id, Journal_date, Acc_id, Curr_id, FDebits, "
        "FCredits, Debits, Credits, Cost_id, Acc_2) Values (?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, 0, ?)";
    a->exec(line,
            {b.Firm, b.Year, period, id, date, debitAccount, amount, Currency(), amount, Currency(), creditAccount});
    a->exec(line,
            {b.Firm, b.Year, period, id, date, creditAccount, Currency(), amount, Currency(), amount, debitAccount});
    if (tx) tx->commit();
    return id;
}

// An entry a run wrote, in the books it went to.
struct TWritten {
    const TAccBooks* Books;
    int JournalId;
};

// Takes the entries of a run out of the accounting databases again. Entries that cannot be removed
// are named in the daily log.
void removeEntries(TUniMainModule& m, const std::vector<TWritten>& entries) {
    std::string left;
    for (const TWritten& w : entries) {
        try {
            db::Connection* a = w.Books->Accounts;
            if (!a) throw db::Error("not connected");
            db::Transaction tx(*a);
            const db::Params key{w.Books->Firm, w.Books->Year, w.JournalId};
            a->exec("Delete From Journals_2 Where Firm_id = ? And Year_id = ? And Journal_id = ?", key);
            a->exec("Delete From Journals_1 Where Firm_id = ? And Year_id = ? And Journal_id = ?", key);
            tx.commit();
        } catch (const std::exception&) {
            left += (left.empty() ? "" : ", ") + std::to_string(w.JournalId);
        }
    }
    if (!left.empty())
        WriteAppLog(m.FilesPath, "Acc_Post: journal entries of a failed posting left in the accounts: " + left);
}

// The settings of the link to the accounts, as another hotel's books are read.
constexpr int kAccountSettings[] = {155, 156, 157, 158, 159, 160, 161, 163, 377};

// One kind of voucher in one pass.
struct TVoucherPass {
    int VoucherType;
    int PayMethod1, PayMethod2;
};

class TPostingRun {
public:
    TPostingRun(TUniMainModule& m, db::Connection& c, int hotelId, int dateFrom, int dateTo)
        : m_(m),
          c_(c),
          hotel_(hotelId),
          from_(dateFrom),
          to_(dateTo),
          own_(booksOf(hotelId, m.SetupData, m.ConnAccount.Connection())) {}

    const std::vector<TWritten>& Written() const { return written_; }
    int Found() const { return static_cast<int>(pending_.size()); }
    const std::vector<std::string>& Left() const { return left_; }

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
                {{&own_, customerAccount(own_, cust), m_.SetupData.AccSales, FieldAsCurrSafe(rs, "Total_Cost"), date}},
                notesOf(m_, 11, bill.toString()),
                {"UPDATE Bills_a Set Posted = 1 Where Hotel_Id = ? And Deleted = 0 And Posted = 0 And Checked_out <> 0 "
                 "And Bill_id = ? And Bill_date = ? And Cust_id = ?",
                 {hotel_, bill, date, cust}});
        }
    }

    // Collections are credited to the customer, outlays debited; the cash box or the voucher's bank
    // stands on the other side. Adjustments give two entries against the cash box. The halves of a
    // payment taken for another hotel (a grouping voucher's children marked as a transfer's) are no
    // customer's voucher of their own hotel: Transfers posts them.
    void Vouchers(const TVoucherPass& pass, int notesId) {
        db::Params params{hotel_, pass.PayMethod1, pass.PayMethod2, pass.VoucherType};
        std::string sql =
            "SELECT Vouchers.Voucher_id, Vouchers.Cust_id, Vouchers.Voucher_date, Vouchers.Bank_id, "
            "(Vouchers.Debits) AS DebitsSum, (Vouchers.Credits) AS CreditsSum FROM Vouchers WHERE "
            "(Vouchers.Hotel_Id = ?) And ((Vouchers.Pay_Method Between ? And ?) And (Vouchers.Voucher_type = ?) And "
            "(Vouchers.Posted = 0) And (Vouchers.Deleted = 0) And Not (COALESCE(Vouchers.Is_Transfer, 0) <> 0 And "
            "COALESCE(Vouchers.Parent_Voucher_id, 0) > 0))";
        addRange(sql, params, "Vouchers.Voucher_date");
        db::Recordset rs = c_.query(sql + " ORDER BY Vouchers.Voucher_date, Vouchers.Voucher_id", params);
        for (rs.first(); !rs.eof(); rs.next()) {
            const int id = FieldAsIntSafe(rs, "Voucher_id");
            const int date = FieldAsIntSafe(rs, "Voucher_date");
            const Currency cust = FieldAsCurrSafe(rs, "Cust_id");
            const Currency customer = customerAccount(own_, cust);
            const Currency other =
                pass.PayMethod1 > 0 ? bankAccount(own_, FieldAsIntSafe(rs, "Bank_id")) : m_.SetupData.AccCash;
            const Currency credits = FieldAsCurrSafe(rs, "CreditsSum");
            const Currency debits = FieldAsCurrSafe(rs, "DebitsSum");
            std::vector<TEntry> entries;
            if (pass.VoucherType == 0) entries = {{&own_, other, customer, credits, date}};
            if (pass.VoucherType == 1) entries = {{&own_, customer, other, debits, date}};
            if (pass.VoucherType == 2)
                entries = {{&own_, other, customer, credits, date}, {&own_, customer, other, debits, date}};
            gather(std::move(entries), notesOf(m_, notesId, std::to_string(id)),
                   {"UPDATE Vouchers Set Posted = 1 Where Hotel_Id = ? And Deleted = 0 And Posted = 0 And "
                    "Voucher_type = ? And Pay_method Between ? And ? And Voucher_date = ? And Voucher_id = ? And "
                    "Cust_id = ?",
                    {hotel_, pass.VoucherType, pass.PayMethod1, pass.PayMethod2, date, id, cust}});
        }
    }

    // The payments taken in one hotel for a bill or reservation of another, each grouping voucher with
    // a half in this hotel as one record, whichever of its hotels runs the posting: in the paying
    // hotel its cash (or bank) against what is due to the booked hotel, in the booked hotel what is due
    // from the paying hotel against the guest, every half once and all of them together. A grouping
    // voucher whose hotels cannot both take their entries (no clearing account, no link) stays unposted
    // and is named in Left.
    void Transfers() {
        db::Params params{hotel_, true};
        std::string sql =
            "SELECT DISTINCT Vouchers.Parent_Voucher_id FROM Vouchers WHERE (Vouchers.Hotel_Id = ?) And "
            "(Vouchers.Is_Transfer = ?) And (Vouchers.Voucher_type IN (0, 2)) And (Vouchers.Parent_Voucher_id > 0) "
            "And (Vouchers.Posted = 0) And (Vouchers.Deleted = 0)";
        addRange(sql, params, "Vouchers.Voucher_date");
        const db::Recordset groups = c_.query(sql + " ORDER BY Vouchers.Parent_Voucher_id", params);
        for (const auto& row : groups.rows()) transfer(static_cast<int>(row[0].toInt()));
    }

private:
    struct TEntry {
        const TAccBooks* Books;
        Currency Debit, Credit, Amount;
        int Date;
    };
    // A record to post: its entries, its notes, and the statement that marks it with the rows it marks.
    struct TPending {
        std::vector<TEntry> Entries;
        std::string Notes;
        db::Statement Mark;
        std::int64_t Marks = 1;
    };
    enum class TOutcome { Posted, Refused, Taken };

    // Every record is read before the first is posted, so that the run knows how far it has to go.
    void gather(std::vector<TEntry> entries, std::string notes, db::Statement mark, std::int64_t marks = 1) {
        pending_.push_back({std::move(entries), std::move(notes), std::move(mark), marks});
    }

    void addRange(std::string& sql, db::Params& params, const char* dateColumn) const {
        if (from_ <= 0 || to_ <= 0) return;
        sql += std::string(" And (") + dateColumn + " >= ?) And (" + dateColumn + " <= ?)";
        params.emplace_back(from_);
        params.emplace_back(to_);
    }

    // A customer's own account in his hotel, or the customers' account of its settings.
    Currency customerAccount(const TAccBooks& b, Currency cust) {
        const Currency own =
            c_.scalar("Select Acc_Cust_ID From Customers Where Hotel_Id = ? And Cust_id = ?", {b.Hotel, cust})
                .toCurrency();
        return own.isZero() ? b.Cust : own;
    }
    Currency bankAccount(const TAccBooks& b, int bank) {
        const Currency own =
            c_.scalar("Select Acc_Bank_ID From Banks Where Hotel_Id = ? And Bank_id = ?", {b.Hotel, bank}).toCurrency();
        return own.isZero() ? b.Bank : own;
    }

    std::string hotelName(int hotel) {
        const std::string name = c_.scalar("SELECT Hotel_name FROM Hotels WHERE Hotel_id = ?", {hotel}).toString();
        return name.empty() ? "hotel " + std::to_string(hotel) : name;
    }

    // A hotel's books, and why they cannot take an entry of a transfer ("" when they can). Another hotel's
    // settings are read as they stand; its accounts file is this hotel's connection when it is the same
    // file, else opened for the run.
    std::pair<const TAccBooks*, std::string> transferBooks(int hotel) {
        const std::string name = hotelName(hotel);
        const TAccBooks* b = &own_;
        if (hotel != hotel_) {
            auto it = others_.find(hotel);
            if (it == others_.end()) {
                TAppSetupDataRec s;
                try {
                    PeekHotelSettings(c_, s, hotel, kAccountSettings);
                } catch (const SettingsLoadError& e) {
                    WriteAppLog(m_.FilesPath, "Acc_Post: hotel " + std::to_string(hotel) + ": " + e.what());
                    unreadable_.insert(hotel);
                }
                TAccBooks books = booksOf(hotel, s, nullptr);
                const std::string file = accountsFile(m_, s.AccountsPath);
                if (books.Link && !file.empty()) {
                    if (file == accountsFile(m_, m_.SetupData.AccountsPath) && own_.Accounts) {
                        books.Accounts = own_.Accounts;
                    } else {
                        try {
                            files_.push_back(openAccountsFile(file));
                            books.Accounts = files_.back().get();
                        } catch (const std::exception& e) {
                            WriteAppLog(m_.FilesPath, "Acc_Post: " + file + ": " + e.what());
                        }
                    }
                }
                it = others_.emplace(hotel, books).first;
            }
            b = &it->second;
        }
        if (unreadable_.count(hotel)) return {b, ReplaceText(AccPostingText(m_, 19), "@", name, rfNone)};
        if (!b->Link) return {b, ReplaceText(AccPostingText(m_, 15), "@", name, rfNone)};
        if (!b->Accounts) return {b, ReplaceText(AccPostingText(m_, 17), "@", name, rfNone)};
        if (b->Clearing.isZero()) return {b, ReplaceText(AccPostingText(m_, 14), "@", name, rfNone)};
        return {b, std::string()};
    }

    void transfer(int grVoucher) {
        const db::Recordset rs = c_.query(
            "SELECT Hotel_id, Voucher_type, Voucher_date, Cust_id, Pay_method, Bank_id, Credits, Posted FROM Vouchers "
            "WHERE Parent_Voucher_id = ? And Is_Transfer = ? And Voucher_type IN (0, 2) And Deleted = 0 "
            "ORDER BY Voucher_type, Hotel_id, Voucher_id",
            {grVoucher, true});
        // The collections lie in the paying hotel, the adjustments in the booked ones.
        std::set<int> paying, booked;
        Currency taken, credited;
        bool postedBefore = false;
        for (const auto& row : rs.rows()) {
            const bool collection = row[1].toInt() == 0;
            (collection ? paying : booked).insert(static_cast<int>(row[0].toInt()));
            (collection ? taken : credited) += FieldAsCurrSafe(row[6]);
            postedBefore = postedBefore || FieldAsBoolSafe(row[7]);
        }
        auto names = [this](const std::set<int>& hotels) {
            std::string out;
            for (int h : hotels) out += (out.empty() ? "" : ", ") + hotelName(h);
            return out;
        };
        auto leave = [&](const std::string& why) {
            std::string text = ReplaceText(AccPostingText(m_, 13), "@1", std::to_string(grVoucher), rfNone);
            text = ReplaceText(text, "@2", names(paying), rfNone);
            text = ReplaceText(text, "@3", names(booked), rfNone);
            left_.push_back(ReplaceText(text, "@4", why, rfNone));
        };
        // A half posted alone (by the kinds' passes, before they left such halves alone) waits for its
        // correction in the accounts.
        if (postedBefore) return leave(AccPostingText(m_, 18));
        if (paying.size() != 1 || booked.empty() || booked.count(*paying.begin()) || taken != credited)
            return leave(AccPostingText(m_, 16));
        std::map<int, const TAccBooks*> books;
        for (const std::set<int>* hotels : {&paying, &booked})
            for (int h : *hotels) {
                const auto [b, why] = transferBooks(h);
                if (!why.empty()) return leave(why);
                books[h] = b;
            }
        std::vector<TEntry> entries;
        for (const auto& row : rs.rows()) {
            const TAccBooks& b = *books.at(static_cast<int>(row[0].toInt()));
            const int date = FieldAsIntSafe(row[2]);
            const Currency amount = FieldAsCurrSafe(row[6]);
            if (row[1].toInt() == 0) {
                const Currency box = FieldAsIntSafe(row[4]) > 0 ? bankAccount(b, FieldAsIntSafe(row[5])) : b.Cash;
                entries.push_back({&b, box, b.Clearing, amount, date});
            } else {
                entries.push_back({&b, b.Clearing, customerAccount(b, FieldAsCurrSafe(row[3])), amount, date});
            }
        }
        gather(std::move(entries), notesOf(m_, 12, std::to_string(grVoucher)),
               {"UPDATE Vouchers Set Posted = 1 Where Parent_Voucher_id = ? And Is_Transfer = ? And Voucher_type IN "
                "(0, 2) And Posted = 0 And Deleted = 0",
                {grVoucher, true}},
               static_cast<std::int64_t>(rs.recordCount()));
    }

    // The record's entries, then its mark. A record whose entries are not all stored, or that another
    // session marked meanwhile, keeps none of its entries.
    TOutcome post(const TPending& p) {
        std::vector<TWritten> ids;
        for (const TEntry& e : p.Entries) {
            // Without the link nothing is written, as AddToJournal writes nothing.
            if (!e.Books->Link) {
                removeEntries(m_, ids);
                return TOutcome::Refused;
            }
            try {
                ids.push_back({e.Books, writeEntry(*e.Books, e.Date, e.Amount, e.Debit, e.Credit, p.Notes)});
            } catch (const std::exception& ex) {
                m_.KeepError("AddToJournal", ex.what());
                removeEntries(m_, ids);
                return TOutcome::Refused;
            }
        }
        std::int64_t marked = 0;
        try {
            marked = c_.exec(p.Mark);
        } catch (const std::exception&) {
            removeEntries(m_, ids);
            throw;
        }
        if (marked != p.Marks) {
            removeEntries(m_, ids);
            if (marked == 0) return TOutcome::Taken;
            // Some halves of a transfer were marked by another run meanwhile: this run's marks go back
            // with it, so that nothing is posted half.
            throw db::Error("The records were changed by another session during the posting; post again.");
        }
        written_.insert(written_.end(), ids.begin(), ids.end());
        return TOutcome::Posted;
    }

    TUniMainModule& m_;
    db::Connection& c_;
    int hotel_, from_, to_;
    TAccBooks own_;
    std::map<int, TAccBooks> others_;
    std::vector<std::unique_ptr<db::Connection>> files_;
    std::set<int> unreadable_;
    std::vector<TWritten> written_;
    std::vector<TPending> pending_;
    std::vector<std::string> left_;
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
    const std::string file = accountsFile(m, m.SetupData.AccountsPath);
    // Every server of a database reads a relative path from its own start folder: one that lacks the
    // file refuses the run before anything is read, naming the file it looked for.
    std::error_code missing;
    if (!std::filesystem::is_regular_file(file, missing))
        throw db::Error(m.GetLangText("The accounts database " + file + " (AccountsPath \"" + m.SetupData.AccountsPath +
                                          "\") is not on this server; nothing was posted.",
                                      "ملف الحسابات " + file + " (AccountsPath \"" + m.SetupData.AccountsPath +
                                          "\") غير موجود على هذا الخادم؛ لم يتم ترحيل شيء."));
    m.ConnAccount.Close();
    m.ConnAccount.Name = "ConnAccount";
    m.ConnAccount.SetOpener(
        [file](const std::optional<Tx11AdoConnection::Credentials>&) { return openAccountsFile(file); });
    m.ConnAccount.Open();
}

bool AddToJournal(TUniMainModule& m, int HotelId, int JournalDate, Currency Amount, Currency DebitAccount,
                  Currency CreditAccount, const std::string& Notes, int* JournalId) {
    if (!m.SetupData.LinkToAccounts) return false;
    try {
        const int id = writeEntry(booksOf(HotelId, m.SetupData, m.ConnAccount.Connection()), JournalDate, Amount,
                                  DebitAccount, CreditAccount, Notes);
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
            run.Transfers();
        }
        if (PostOutlays) {
            run.Vouchers({1, 0, 0}, 9);
            run.Vouchers({1, 1, 2}, 9);
        }
        if (PostAdjustments) run.Vouchers({2, 0, 0}, 10);
        Counts->Found = run.Found();
        Counts->Left = run.Left();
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
    for (const std::string& left : Counts->Left) WriteAppLog(m.FilesPath, "Acc_Post: left unposted: " + left);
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
