#include "cash/group_vouchers.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cash/cash_helpers.h"
#include "cash/voucher_book.h"
#include "cash/voucher_form.h"
#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "platform/web/user_error.h"
#include "reports/voucher_receipts.h"
#include "session/balance_texts.h"
#include "session/cash_books.h"
#include "session/change_journal.h"
#include "session/guarded_data.h"
#include "session/lang_boxes.h"
#include "session/ledgers.h"
#include "session/main_module.h"
#include "session/number_lock.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "shell/calendar_picker.h"
#include "shell/customer_list.h"
#include "shell/form_setup.h"
#include "shell/main_menu.h"

namespace {

using cash::kNoRightA;
using cash::refuse;
using db::Currency;

constexpr const char* kGroupCollectScreen = "GrVoucher_Collect";
constexpr const char* kGroupListScreen = "GrVouchers_List";
constexpr int kCardTypesList = 6;

// --- Dues ------------------------------------------------------------------------------------------

// "?, ?, ?" for n values.
std::string marks(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += i ? ", ?" : "?";
    return s;
}

void readEntries(db::Connection& conn, TGrDuesKind kind, const std::string& sql, const db::Params& params,
                 std::vector<TGrDuesEntry>& out) {
    const db::Recordset rs = conn.query(sql, params);
    for (std::size_t r = 0; r < rs.recordCount(); ++r) {
        TGrDuesEntry e;
        e.Kind = kind;
        e.Id = FieldAsCurrSafe(rs.value(r, 0));
        e.Hotel_id = FieldAsIntSafe(rs.value(r, 1));
        e.Cust_id = FieldAsCurrSafe(rs.value(r, 2));
        e.Dues = FieldAsCurrSafe(rs.value(r, 3));
        // Money owed back on a bill lowers what the group owes; a reservation never owes money back.
        const bool keep = kind == TGrDuesKind::Rent ? !e.Dues.isZero() : e.Dues > Currency();
        if (keep) out.push_back(e);
    }
}

void loadBills(db::Connection& conn, int hotel, const TGrVoucherTarget& t, std::vector<TGrDuesEntry>& out) {
    std::string where = "Hotel_id = ?";
    db::Params params{hotel};
    if (!t.Bills.empty()) {
        where += " AND Bill_id IN (" + marks(t.Bills.size()) + ")";
        params.insert(params.end(), t.Bills.begin(), t.Bills.end());
    } else {
        if (t.MainBillId > Currency()) {
            where += " AND Main_Bill_id = ?";
            params.emplace_back(t.MainBillId);
        }
        if (t.CustId > Currency()) {
            where += " AND Cust_id = ?";
            params.emplace_back(t.CustId);
        }
    }
    readEntries(conn, TGrDuesKind::Rent,
                "SELECT Bill_id, Hotel_id, Cust_id, COALESCE(Total_cost, 0) - COALESCE(Credits, 0) FROM Bills_a "
                "WHERE " +
                    where + " ORDER BY Bill_date, Bill_id",
                params, out);
}

// The reservations and then the backup reservations of a group (hotel > 0) or of a chain booking
// (hotel 0: every hotel). A chain's rows are read by the chain's key alone: each carries its guest's
// number in its own hotel, which the header's guest of the booking hotel is not.
void loadReservations(db::Connection& conn, int hotel, const TGrVoucherTarget& t, std::vector<TGrDuesEntry>& out) {
    std::string where = "(Deleted IS NULL OR Deleted = ?) AND (Converted_TRent IS NULL OR Converted_TRent = ?)";
    db::Params params{false, false};
    if (hotel > 0) {
        where += " AND Hotel_id = ?";
        params.emplace_back(hotel);
        if (t.MainTransId > Currency()) {
            where += " AND Main_Trans_id = ?";
            params.emplace_back(t.MainTransId);
        }
        if (t.CustId > Currency()) {
            where += " AND Cust_id = ?";
            params.emplace_back(t.CustId);
        }
    } else {
        where += " AND Unique_Trans_ID = ?";
        params.emplace_back(t.UniqueTransId);
    }
    for (const auto& [table, kind] :
         {std::pair{"Reservations", TGrDuesKind::Reservation}, std::pair{"BackupReservations", TGrDuesKind::Backup}})
        readEntries(conn, kind,
                    std::string("SELECT Trans_id, Hotel_id, Cust_id, COALESCE(Rate, 0) * COALESCE(Freq, 0) - "
                                "COALESCE(Credits, 0) FROM ") +
                        table + " WHERE " + where + " ORDER BY Hotel_id, Trans_id",
                    params, out);
}

// The bills a chain booking's reservations were converted into, each in its reservation's hotel:
// after the conversion the chain is paid on them.
void loadChainBills(db::Connection& conn, const TGrVoucherTarget& t, std::vector<TGrDuesEntry>& out) {
    readEntries(conn, TGrDuesKind::Rent,
                "SELECT B.Bill_id, B.Hotel_id, B.Cust_id, COALESCE(B.Total_cost, 0) - COALESCE(B.Credits, 0) "
                "FROM Bills_a B WHERE EXISTS (SELECT 1 FROM Reservations R WHERE R.Hotel_id = B.Hotel_id AND "
                "R.Converted_Rent_BillID = B.Bill_id AND R.Unique_Trans_ID = ? AND R.Converted_TRent = ?) "
                "ORDER BY B.Hotel_id, B.Bill_date, B.Bill_id",
                {t.UniqueTransId, true}, out);
}

// The chain booking a payment is over, or 0: the bills, a group rent and a group reservation come first.
Currency chainOf(const TGrVoucherTarget& t) {
    const bool chain =
        t.Bills.empty() && t.MainTransId <= Currency() && t.MainBillId <= Currency() && t.UniqueTransId > Currency();
    return chain ? t.UniqueTransId : Currency();
}

// The hotels a payment writes in, in the order their locks are taken: the first hotel of the
// database, whose lock every payment takes so that grouping voucher numbers, drawn over all hotels,
// never repeat (a share paid for another hotel finds its paying hotel by that number); the session's;
// and for a chain booking those of its reservations.
std::vector<int> hotelsOf(db::Connection& conn, int hotel, const TGrVoucherTarget& t) {
    std::set<int> hotels{hotel};
    if (const db::Variant first = conn.scalar("SELECT MIN(Hotel_id) FROM Hotels"); !first.isNull())
        hotels.insert(static_cast<int>(first.toInt()));
    if (chainOf(t) > Currency())
        for (const char* table : {"Reservations", "BackupReservations"}) {
            const db::Recordset rs =
                conn.query(std::string("SELECT DISTINCT Hotel_id FROM ") + table + " WHERE Unique_Trans_ID = ?",
                           {t.UniqueTransId});
            for (std::size_t r = 0; r < rs.recordCount(); ++r) hotels.insert(FieldAsIntSafe(rs.value(r, 0)));
        }
    return {hotels.begin(), hotels.end()};
}

const char* tableOf(TGrDuesKind kind) {
    switch (kind) {
        case TGrDuesKind::Rent: return "Bills_a";
        case TGrDuesKind::Reservation: return "Reservations";
        case TGrDuesKind::Backup: return "BackupReservations";
    }
    return "";
}

// At most `chars` characters of a UTF-8 text: Remarks holds 100.
std::string clipChars(std::string_view text, std::size_t chars) {
    std::size_t seen = 0, at = 0;
    for (; at < text.size(); ++at)
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && ++seen > chars) break;
    return std::string(text.substr(0, at));
}

std::string hotelName(db::Connection& conn, int hotel) {
    return clipChars(conn.scalar("SELECT Hotel_name FROM Hotels WHERE Hotel_id = ?", {hotel}).toString(), 40);
}

// What a voucher's Bill_id names as papers write it: the bill's number, or a reservation's as "R-n".
std::string paidForText(const Currency& bill) {
    return bill < Currency() ? "R-" + (Currency() - bill).toString() : bill.toString();
}

// "Related to Grouping Voucher (@)." with the number, or the number and the paying hotel.
std::string relatedRemark(const std::string& grVoucher) {
    return ReplaceText(PickLangText("Related to Grouping Voucher (@).", "تابع لسند مجمع رقم (@)"), "@", grVoucher);
}

// A child of the grouping voucher: its date, payment data, writer and parent; the caller gives the
// rest.
TVouchers childOf(const TGrVoucher& g, const TGrVoucherShare& s) {
    TVouchers v;
    v.Voucher_date = g.Voucher_date;
    v.Voucher_dateH = g.Voucher_dateH;
    v.Voucher_time = g.Voucher_time;
    v.Credits = s.Share;
    v.Pay_method = g.Pay_method;
    v.Check_id = g.Check_id;
    v.Check_date = g.Check_date;
    v.Check_dateH = g.Check_dateH;
    v.Check_bank = g.Check_bank;
    v.Card_type = g.Card_type;
    v.Bank_id = g.Bank_id;
    v.User_id = g.User_id;
    v.Parent_Voucher_id = g.GrVoucher_id;
    return v;
}

void insertChild(db::Connection& conn, TVouchers& v, std::vector<db::Statement>& written) {
    v.Voucher_id = NextVoucherNumber(conn, v.Hotel_id, v.Voucher_type);
    written.push_back(VoucherInsertStatement(v));
    conn.exec(written.back());
}

// One child voucher with its effects: the paid column of its bill or reservation, the customer's
// ledger and, for cash, the hotel's cash ledger. A refusing ledger ends the whole payment.
//
// The money lies in the cashier's box of the payment's hotel, whatever hotel the bill or reservation
// belongs to: user numbers run per hotel, so a voucher of another hotel under this cashier's number
// would sit in the box of whoever has that number there. A share of another hotel is therefore
// written as two halves: in the payment's hotel a collection without bill or guest, in the cashier's
// box and, for cash, that hotel's cash ledger; in the booked hotel an adjustment, which no box counts,
// crediting the bill or reservation and its guest's ledger there. Both halves are marked as a
// transfer's, so that no voucher form or cash book changes or cancels one without the other.
void writeChild(TUniMainModule& m, db::Connection& conn, const TGrVoucherTarget& t, const TGrVoucher& g,
                const TGrVoucherShare& s, std::vector<db::Statement>& written) {
    const TGrDuesEntry& e = s.Entry;
    const bool elsewhere = e.Hotel_id != g.Hotel_id;
    TVouchers v = childOf(g, s);
    v.Hotel_id = e.Hotel_id;
    v.Voucher_type = elsewhere ? kAdjustVoucher.VoucherType : kCollectVoucher.VoucherType;
    // The bill's guest owes its cost on the ledger; the payment must land on the same account.
    v.Cust_id = e.Cust_id;
    v.Bill_id = e.VoucherBill();
    v.Is_Transfer = elsewhere;
    v.Remarks = relatedRemark(elsewhere ? std::to_string(g.GrVoucher_id) + " – " + hotelName(conn, g.Hotel_id)
                                        : std::to_string(g.GrVoucher_id));
    insertChild(conn, v, written);
    const std::string table = tableOf(e.Kind);
    const std::string key = e.Kind == TGrDuesKind::Rent ? "Bill_id" : "Trans_id";
    conn.exec("UPDATE " + table + " SET Credits = " + db::Dialect::movedMoney("Credits") + " WHERE Hotel_id = ? AND " +
                  key + " = ?",
              {s.Share, e.Hotel_id, e.Id});
    // The reservation form leaves Credits to the vouchers once a voucher holds the deposit; the mark
    // names a collection.
    if (e.Kind == TGrDuesKind::Reservation && !elsewhere)
        conn.exec(
            "UPDATE Reservations SET Voucher_id = ? WHERE Hotel_id = ? AND Trans_id = ? AND "
            "(Voucher_id IS NULL OR Voucher_id < 1)",
            {v.Voucher_id, e.Hotel_id, e.Id});
    const auto fail = [&m] {
        throw web::UserError("The voucher was not saved: " + m.LastErrorMsg, "لم يتم حفظ السند: " + m.LastErrorMsg);
    };
    if (!DoUpdateCustLedger(m, g.User_id, e.Hotel_id, e.Cust_id, g.Voucher_date, Currency(), s.Share)) fail();
    if (elsewhere) {
        TVouchers box = childOf(g, s);
        box.Hotel_id = g.Hotel_id;
        box.Voucher_type = kCollectVoucher.VoucherType;
        box.Is_Transfer = true;
        box.Remarks = clipChars(relatedRemark(std::to_string(g.GrVoucher_id)) + " " + paidForText(e.VoucherBill()) +
                                    " – " + hotelName(conn, e.Hotel_id),
                                100);
        insertChild(conn, box, written);
        // The two halves name each other through the share's link, which also keeps what else the share
        // moved: a cancellation takes back exactly that.
        written.push_back(
            {"INSERT INTO GrVoucherTransfer (Hotel_id, Voucher_ID_From, GrVoucher_id, Hotel_ID_To, "
             "Voucher_ID_To, Is_Backup, Unique_Trans_ID, Amount) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
             {g.Hotel_id, box.Voucher_id, g.GrVoucher_id, e.Hotel_id, v.Voucher_id, e.Kind == TGrDuesKind::Backup,
              chainOf(t), s.Share}});
        conn.exec(written.back());
    }
    // The hotel's cash grows with a collection: the cash ledger of the box's hotel books it as a debit.
    if (g.Pay_method == kPayCash && !DoUpdateCashLedger(m, g.User_id, g.Hotel_id, g.Voucher_date, s.Share, Currency()))
        fail();
}

// A group reservation's header holds what its grouping vouchers brought in. Until the first one, its
// Credits are only the advance the clerk typed, which proposed that payment's amount: the payment
// takes their place rather than adding to them.
std::string paidCredits() {
    return db::Dialect::moneySum("CASE WHEN COALESCE(GrVoucher_id, 0) > 0 THEN COALESCE(Credits, 0) ELSE 0 END + ?");
}

// The group takes the whole payment and remembers it. A group rent's header Credits is the advance
// its clerk types on the group rent form, so the payment goes to the group's type rows; the header
// only learns that the group is paid.
void creditGroupHeader(db::Connection& conn, int hotel, const TGrVoucherTarget& t, const TGrVoucher& g) {
    if (!t.Bills.empty()) return;
    if (t.MainBillId > Currency()) {
        conn.exec("UPDATE Bills_AGroups SET Credits = " + db::Dialect::movedMoney("Credits") +
                      ", GrVoucher_id = ? WHERE Hotel_id = ? AND Main_Bill_id = ?",
                  {g.Credits, g.GrVoucher_id, hotel, t.MainBillId});
        conn.exec("UPDATE Bills_AMainGroups SET GrVoucher_id = ? WHERE Hotel_id = ? AND Main_Bill_id = ?",
                  {g.GrVoucher_id, hotel, t.MainBillId});
    } else if (t.MainTransId > Currency())
        conn.exec("UPDATE Reservations_Group_Main SET Credits = " + paidCredits() +
                      ", GrVoucher_id = ? WHERE Hotel_id = ? AND Main_Trans_id = ?",
                  {g.Credits, g.GrVoucher_id, hotel, t.MainTransId});
    else if (t.UniqueTransId > Currency())
        conn.exec(
            "UPDATE Res_All_Hotel_Main SET Credits = " + paidCredits() + ", GrVoucher_id = ? WHERE Unique_Trans_ID = ?",
            {g.Credits, g.GrVoucher_id, t.UniqueTransId});
}

db::Statement grVoucherInsert(const TGrVoucher& g) {
    return {
        "INSERT INTO GrVouchers (Hotel_id, GrVoucher_id, Voucher_date, Voucher_dateH, Voucher_time, Cust_id, "
        "Bill_id, Debits, Credits, Pay_method, Check_id, Check_date, Check_dateH, Check_bank, Card_type, Remarks, "
        "User_id, Deleted, Posted, Is_Transfer, Is_insTransfer, Bank_id, ExpenseType) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {g.Hotel_id,
         g.GrVoucher_id,
         g.Voucher_date,
         g.Voucher_dateH,
         g.Voucher_time,
         g.Cust_id,
         g.Bill_id,
         Currency(),
         g.Credits,
         g.Pay_method,
         g.Pay_method == kPayCard ? MaskCardNumber(g.Check_id) : g.Check_id,
         g.Check_date,
         g.Check_dateH,
         g.Check_bank,
         g.Card_type,
         g.Remarks,
         g.User_id,
         false,
         false,
         false,
         false,
         g.Bank_id,
         0}};
}

// "code: name" items of a list query, the name in the session's language.
std::vector<std::pair<db::Variant, std::string>> comboItems(TUniMainModule& m, const std::string& sql,
                                                            const db::Params& params) {
    std::vector<std::pair<db::Variant, std::string>> items;
    const std::optional<db::Recordset> rs = OpenMainRecordset(m, sql, params);
    if (!rs) return items;
    const bool arabic = SessionIsRTL();
    for (const auto& row : rs->rows()) items.emplace_back(row.at(0), (arabic ? row.at(1) : row.at(2)).toString());
    return items;
}

}  // namespace

// --- The payment -----------------------------------------------------------------------------------

std::vector<TGrDuesEntry> LoadGrVoucherDues(db::Connection& conn, int hotel, const TGrVoucherTarget& t) {
    std::vector<TGrDuesEntry> out;
    if (!t.Bills.empty()) {
        loadBills(conn, hotel, t, out);
    } else if (t.MainTransId > Currency()) {
        loadReservations(conn, hotel, t, out);
    } else if (t.MainBillId > Currency()) {
        loadBills(conn, hotel, t, out);
    } else if (t.UniqueTransId > Currency()) {
        loadReservations(conn, 0, t, out);
        loadChainBills(conn, t, out);
    } else if (t.CustId > Currency()) {
        loadReservations(conn, hotel, t, out);
        loadBills(conn, hotel, t, out);
    }
    return out;
}

Currency TotalGrVoucherDues(const std::vector<TGrDuesEntry>& entries) {
    Currency total;
    for (const TGrDuesEntry& e : entries) total += e.Dues;
    return total;
}

std::vector<TGrVoucherShare> SpreadGrVoucher(const std::vector<TGrDuesEntry>& entries, Currency amount) {
    std::vector<TGrVoucherShare> shares;
    for (const TGrDuesEntry& e : entries) {
        if (amount <= Currency()) break;
        if (e.Dues <= Currency()) continue;
        const Currency share = std::min(e.Dues, amount);
        shares.push_back({e, share});
        amount -= share;
    }
    return shares;
}

void SaveGrVoucher(TUniMainModule& m, const TGrVoucherTarget& target, TGrVoucher& g) {
    if (g.Credits <= Currency()) refuse("Incorrect amount of money.", "المبلغ المسدد غير صحيح.");
    if (g.Voucher_date <= 0) refuse("Invalid date.", "تاريخ السند غير صحيح.");
    if (g.Pay_method < 0) g.Pay_method = kPayCash;
    TVouchers asVoucher;
    asVoucher.Pay_method = g.Pay_method;
    asVoucher.Check_id = g.Check_id;
    asVoucher.Check_date = g.Check_date;
    asVoucher.Bank_id = g.Bank_id;
    asVoucher.Card_type = g.Card_type;
    CheckPaymentData(asVoucher);
    db::Connection* conn = m.Conn.Connection();
    if (!conn) refuse("The voucher was not saved: no database connection", "لم يتم حفظ السند: لا يوجد اتصال");
    const int hotel = g.Hotel_id;
    db::Statement header;
    std::vector<db::Statement> written;
    try {
        db::Transaction tx(*conn);
        // In one order for every payment, so that two payments over the same hotels wait instead of
        // locking each other out.
        for (int h : hotelsOf(*conn, hotel, target)) LockHotelForNumbers(*conn, h);
        const std::vector<TGrDuesEntry> entries = LoadGrVoucherDues(*conn, hotel, target);
        if (entries.empty()) refuse("No Dues For This Customer.", "لا توجد متبقيات على العميل.");
        if (g.Credits > TotalGrVoucherDues(entries)) refuse("Credits is greater than dues", "المسدد اكبر من المستحق");
        // One series over all hotels: a chain payment's children in other hotels name it by number alone.
        g.GrVoucher_id = static_cast<int>(conn->scalar("SELECT MAX(GrVoucher_id) FROM GrVouchers").toInt()) + 1;
        header = grVoucherInsert(g);
        conn->exec(header);
        for (const TGrVoucherShare& s : SpreadGrVoucher(entries, g.Credits))
            writeChild(m, *conn, target, g, s, written);
        creditGroupHeader(*conn, hotel, target, g);
        tx.commit();
    } catch (const web::UserError&) {
        g.GrVoucher_id = 0;
        throw;
    } catch (const std::exception& e) {
        g.GrVoucher_id = 0;
        m.KeepError("GrVoucherSave", e.what());
        throw web::UserError(std::string("The voucher was not saved: ") + e.what(),
                             std::string("لم يتم حفظ السند: ") + e.what());
    }
    SaveToHotel_Log(m.FilesPath, m.LastErrorMsg, m.CurrentUserID(), hotel, JournalText(kGroupCollectScreen, header));
    for (const db::Statement& s : written)
        SaveToHotel_Log(m.FilesPath, m.LastErrorMsg, m.CurrentUserID(), hotel, JournalText(kGroupCollectScreen, s));
}

// --- Cancelling a share of another hotel ------------------------------------------------------------

namespace {

// A share's link as the payment wrote it.
struct TShareLink {
    int GrVoucher_id = 0;
    int HotelTo = 0, VoucherTo = 0;
    bool Backup = false;
    Currency Chain;
};

std::optional<TShareLink> readShareLink(db::Connection& conn, int hotel, int voucherId) {
    const db::Recordset rs = conn.query(
        "SELECT GrVoucher_id, Hotel_ID_To, Voucher_ID_To, Is_Backup, Unique_Trans_ID FROM GrVoucherTransfer WHERE "
        "Hotel_id = ? AND Voucher_ID_From = ?",
        {hotel, voucherId});
    if (rs.empty()) return std::nullopt;
    return TShareLink{FieldAsIntSafe(rs.field("GrVoucher_id")), FieldAsIntSafe(rs.field("Hotel_ID_To")),
                      FieldAsIntSafe(rs.field("Voucher_ID_To")), FieldAsBoolSafe(rs.field("Is_Backup")),
                      FieldAsCurrSafe(rs.field("Unique_Trans_ID"))};
}

// Flags a live voucher cancelled; another session that flagged it first refuses this cancellation.
db::Statement flagCancelled(db::Connection& conn, int hotel, int type, int id) {
    db::Statement flag{
        "UPDATE Vouchers SET Deleted = 1 WHERE Hotel_id = ? AND Voucher_type = ? AND Voucher_id = ? AND "
        "COALESCE(Deleted, 0) = 0",
        {hotel, type, id}};
    if (conn.exec(flag) != 1) refuse("This record is deleted", "هذا السجل ملغي");
    return flag;
}

}  // namespace

void CancelGrVoucherShare(TUniMainModule& m, int VoucherId) {
    if (!m.CheckPermission("Voucher_Collect", kActionDelete)) refuse(kNoPermissionText, kNoRightA);
    db::Connection* conn = m.Conn.Connection();
    if (!conn) refuse("No database connection.", "لا يوجد اتصال بقاعدة البيانات.");
    const int hotel = m.CurrentHotelID;
    const int user = m.CurrentUserID();
    std::vector<db::Statement> written;
    try {
        db::Transaction tx(*conn);
        // Only the paying hotel holds the link: the share is cancelled where its money was taken.
        const std::optional<TShareLink> link = readShareLink(*conn, hotel, VoucherId);
        const std::string id = std::to_string(VoucherId);
        if (!link && conn->scalar("SELECT COUNT(*) FROM Vouchers WHERE Hotel_id = ? AND Voucher_type = 0 AND "
                                  "Voucher_id = ? AND Is_Transfer = ? AND Parent_Voucher_id > 0",
                                  {hotel, VoucherId, true})
                             .toInt() > 0)
            refuse(
                "The share of voucher " + id + " was paid before its two halves were linked; it cannot be cancelled.",
                "حصة السند " + id + " دفعت قبل ربط نصفيها ولا يمكن إلغاؤها.");
        if (!link)
            refuse("Voucher " + id + " is no share paid for another hotel.",
                   "السند " + id + " ليس حصة مدفوعة لفندق آخر.");
        // Both hotels' locks, in the order every payment takes them.
        for (int h : std::set<int>{hotel, link->HotelTo}) LockHotelForNumbers(*conn, h);
        const std::optional<TVouchers> box = ReadVoucher(*conn, hotel, kCollectVoucher.VoucherType, VoucherId);
        const std::optional<TVouchers> paid =
            ReadVoucher(*conn, link->HotelTo, kAdjustVoucher.VoucherType, link->VoucherTo);
        if (!box || !paid || box->Credits != paid->Credits)
            refuse("The share's two halves do not agree; nothing was cancelled.",
                   "نصفا الحصة غير متطابقين؛ لم يتم إلغاء شيء.");
        if (box->Deleted || paid->Deleted) refuse("This record is deleted", "هذا السجل ملغي");
        // The accounts hold a posted share as it was.
        if (box->Posted || paid->Posted)
            refuse("This voucher is posted to the accounts and cannot be changed.",
                   "هذا السند مرحل للحسابات ولا يمكن تعديله.");
        if (paid->Bill_id > Currency() &&
            FieldAsBoolSafe(conn->scalar("SELECT Checked_out FROM Bills_a WHERE Hotel_id = ? AND Bill_id = ?",
                                         {link->HotelTo, paid->Bill_id})))
            refuse(kVoucherBillClosedE, kVoucherBillClosedA);
        const Currency amount = box->Credits;
        const bool cash = box->Pay_method == kPayCash;
        // The cash leaves the cashier's box: no day of his book may go below zero for it.
        if (cash && !ValidateCashLedger(m, hotel, box->User_id, 0, {}, box->Voucher_date, amount,
                                        kCollectVoucher.VoucherType, true)) {
            cash::refuseBelowZero(m.LastErrorMsg);
            throw db::Error(m.LastErrorMsg);
        }
        written.push_back(flagCancelled(*conn, hotel, kCollectVoucher.VoucherType, VoucherId));
        written.push_back(flagCancelled(*conn, link->HotelTo, kAdjustVoucher.VoucherType, link->VoucherTo));
        // The paid column the share raised: a bill (a converted reservation's vouchers moved onto its bill
        // with their credits), else the reservation or backup reservation named by minus its Trans_id.
        const bool onBill = paid->Bill_id > Currency();
        const std::string table = onBill ? "Bills_a" : link->Backup ? "BackupReservations" : "Reservations";
        written.push_back({"UPDATE " + table + " SET Credits = " + db::Dialect::movedMoney("Credits", '-') +
                               " WHERE Hotel_id = ? AND " + (onBill ? "Bill_id" : "Trans_id") + " = ?",
                           {amount, link->HotelTo, onBill ? paid->Bill_id : Currency() - paid->Bill_id}});
        conn->exec(written.back());
        if (!DoUpdateCustLedger(m, user, link->HotelTo, paid->Cust_id, paid->Voucher_date, Currency(),
                                Currency() - amount) ||
            (cash && !DoUpdateCashLedger(m, user, hotel, box->Voucher_date, Currency() - amount, Currency())))
            throw db::Error(m.LastErrorMsg);
        // The chain's header holds what its grouping vouchers brought in.
        if (link->Chain > Currency()) {
            written.push_back({"UPDATE Res_All_Hotel_Main SET Credits = " + db::Dialect::movedMoney("Credits", '-') +
                                   " WHERE Unique_Trans_ID = ?",
                               {amount, link->Chain}});
            conn->exec(written.back());
        }
        tx.commit();
    } catch (const web::UserError&) {
        throw;
    } catch (const std::exception& e) {
        m.KeepError("GrVoucherShareCancel", e.what());
        throw web::UserError(std::string("The share was not cancelled: ") + e.what(),
                             std::string("لم يتم إلغاء الحصة: ") + e.what());
    }
    for (const db::Statement& s : written)
        SaveToHotel_Log(m.FilesPath, m.LastErrorMsg, user, hotel, JournalText(kGroupListScreen, s));
}

// --- The receipt -----------------------------------------------------------------------------------

namespace {

// The hotel terms sit in the joins, so a voucher whose guest or cashier row is gone still prints.
constexpr const char* kGrReceiptSql =
    "SELECT 0 AS Voucher_type, G.GrVoucher_id AS Voucher_id, G.GrVoucher_id, G.Voucher_date, G.Voucher_dateH, "
    "G.Voucher_time, G.Cust_id, G.Bill_id, G.Debits, G.Credits, G.Pay_method, G.Check_date, G.Check_dateH, "
    "G.Card_type, G.User_id, G.Deleted, G.Posted, G.Bank_id, G.Is_Transfer, G.Is_insTransfer, G.ExpenseType, "
    "G.Check_id, G.Check_bank, G.Remarks, "
    "IntToDateStr(G.Voucher_date, @0) AS Voucherdate, IntToDateStr(G.Voucher_dateH, @0) AS VoucherdateH, "
    "IntToDateStr(G.Check_date, @0) AS Checkdate, IntToDateStr(G.Check_dateH, @0) AS CheckdateH, "
    "Customers.Cust_name, secUsers.User_name, CreditCards.Name_a AS CreditCardNameA, "
    "CreditCards.Name_e AS CreditCardNameE "
    "FROM ((GrVouchers G "
    "LEFT JOIN Customers ON Customers.Hotel_id = G.Hotel_id AND Customers.Cust_id = G.Cust_id) "
    "LEFT JOIN Lists CreditCards ON CreditCards.Hotel_id = G.Hotel_id AND CreditCards.List_Id = ? "
    "AND CreditCards.Item_Id = G.Card_type) "
    "LEFT JOIN secUsers ON secUsers.Hotel_id = G.Hotel_id AND secUsers.User_id = G.User_id "
    "WHERE G.Hotel_id = ? AND G.GrVoucher_id = ?";

class TRep402_2 : public TVoucherReceiptForm {
public:
    TRep402_2() : TVoucherReceiptForm(ReceiptPermitted("Rep_402_2"), 0, true) {}

protected:
    std::string Layout(int payMethod) const override { return GrVoucherReceiptLayout(payMethod); }
    std::optional<db::Recordset> Data(int id) const override { return GrVoucherReceiptData(id); }
};

}  // namespace

std::string GrVoucherReceiptLayout(int payMethod) {
    return payMethod == kPayCheque ? "402_2-2" : payMethod == kPayCard ? "402_2-3" : "402_2-1";
}

std::optional<db::Recordset> GrVoucherReceiptData(int grVoucherId) {
    TUniMainModule& m = UniMainModule();
    const int hotel = m.CurrentHotelID;
    std::optional<db::Recordset> rows =
        OpenMainRecordset(m, ApplySqlPlaceholders(m, kGrReceiptSql), {kCardTypesList, hotel, grVoucherId});
    if (!rows || rows->empty()) return rows;
    // What the payment reached, for the receipt's "paid for" line: bills by number, reservations as R-n,
    // those of another hotel (the adjustment half of a share paid for it) with that hotel's name.
    std::string paid;
    if (const std::optional<db::Recordset> kids = OpenMainRecordset(
            m,
            "SELECT V.Hotel_id, V.Bill_id, H.Hotel_name FROM Vouchers V LEFT JOIN Hotels H ON H.Hotel_id = V.Hotel_id "
            "WHERE V.Deleted = ? AND V.Parent_Voucher_id = ? AND COALESCE(V.Bill_id, 0) <> 0 AND "
            "((V.Hotel_id = ? AND V.Voucher_type = 0) OR (V.Hotel_id <> ? AND V.Voucher_type = 2 AND V.Is_Transfer = "
            "?)) "
            "ORDER BY CASE WHEN V.Hotel_id = ? THEN 0 ELSE 1 END, V.Hotel_id, V.Voucher_id",
            {false, grVoucherId, hotel, hotel, true, hotel}))
        for (std::size_t r = 0; r < kids->recordCount(); ++r) {
            paid += (paid.empty() ? "" : ", ") + paidForText(FieldAsCurrSafe(kids->value(r, 1)));
            if (FieldAsIntSafe(kids->value(r, 0)) != hotel) paid += " (" + FieldAsTextSafe2(kids->value(r, 2)) + ")";
        }
    // A payment whose every share was cancelled received nothing that stands: its receipt prints marked
    // cancelled, as a cancelled voucher's does.
    bool cancelled = false;
    if (const std::optional<db::Recordset> shares = OpenMainRecordset(
            m,
            "SELECT COUNT(*), SUM(CASE WHEN COALESCE(Deleted, 0) = 0 THEN 1 ELSE 0 END) FROM Vouchers WHERE Hotel_id "
            "= ? AND Voucher_type = 0 AND Parent_Voucher_id = ?",
            {hotel, grVoucherId});
        shares && !shares->empty() && FieldAsIntSafe(shares->value(0, 0)) > 0 &&
        FieldAsIntSafe(shares->value(0, 1)) == 0)
        cancelled = true;
    std::vector<db::ColumnInfo> columns = rows->columns();
    for (const char* name : {"Vouchertime", "Unit_Id", "UnitTypeNameA", "UnitTypeNameE", "PaidFor"}) {
        columns.emplace_back();
        columns.back().name = name;
        columns.back().type = db::ColumnType::VarChar;
    }
    std::vector<std::vector<db::Variant>> out = rows->rows();
    const auto timeCol = static_cast<std::size_t>(rows->fieldIndex("Voucher_time"));
    const auto deletedCol = static_cast<std::size_t>(rows->fieldIndex("Deleted"));
    for (auto& row : out) {
        row.emplace_back(TimeIntToSessionText(m, FieldAsIntSafe(row[timeCol])));
        // A group payment names no single unit.
        row.insert(row.end(), {db::Variant(std::string()), db::Variant(std::string()), db::Variant(std::string())});
        row.emplace_back(paid);
        if (cancelled) row[deletedCol] = db::Variant(true);
    }
    return db::Recordset(std::move(columns), std::move(out));
}

void PrintRep402_2(int GrVoucherId, bool Design) {
    TRep402_2().Print(GrVoucherId, Design);
}

// --- The payment dialog ----------------------------------------------------------------------------

VW_CATALOGUE_FORM(TGrVoucherCollect, [] {
    TUniMainModule* m = TryUniMainModule();
    OpenGrVoucherCollect(
        {}, {}, m ? MainDMax(*m, "Bills_a", "Cust_id", "Hotel_id = ?", {m->CurrentHotelID}).toInt() : 0, 0, 0, 0);
});

TGrVoucherCollect::TGrVoucherCollect() {
    using web::tr;
    Fx = Tx60MsgHolder(
        "Fx", "GrVoucherCollect",
        {{1, "Incorrect amount of money.", "المبلغ المسدد غير صحيح."},
         {2, "Please enter all cheque information correctly.", "من فضلك أدخل كل بيانات الشيك بصورة صحيحة."},
         {3, "Please enter credit card information correctly.", "من فضلك أدخل بيانات بطاقة الإئتمان بصورة صحيحة."},
         {8, "No Dues For This Customer.", "لا توجد متبقيات على العميل."},
         {9, "Related to Grouping Voucher (@).", "تابع لسند مجمع رقم (@)"}});
    SetupForm(*this, {&Fx});
    setCaption(tr("Grouping Credits advise", "سند قبض مجمع"));
    setSize(720, 640);
    setLayout(web::Layout::Column, 8, 10);
    PCust.setLayout(web::Layout::Row, 10);
    xCustName.setLabel(tr("Customer", "العميل")).setReadOnly(true).setFlex(2);
    xCustBalance.setLabel(tr("Customer balance", "رصيد العميل")).setReadOnly(true).setFlex(1);
    xTotalDues.setLabel(tr("Total dues", "إجمالي المستحق")).setReadOnly(true).setFlex(1);
    GDues.setFlex(1);
    GDues.addColumn("Kind", tr("Kind", "النوع"), 120);
    GDues.addColumn("Id", tr("Bill / reservation", "الفاتورة / الحجز"), 130).setFormat(web::fmt::plain());
    GDues.addColumn("Hotel_id", tr("Hotel", "الفندق"), 70).setFormat(web::fmt::number(0));
    GDues.addColumn("Dues", tr("Dues", "المستحق"), 120).setFormat(web::fmt::number(2));
    GDues.setDataSet(dbDues);
    PDate.setLayout(web::Layout::Row, 8);
    xGrVoucher_id.setLabel(tr("Voucher no.", "رقم السند")).setReadOnly(true).setWidth(100);
    btn_Voucher_date.setCaption(tr("Date", "التاريخ")).setHint("0|Voucher_date");
    btn_Voucher_dateH.setCaption(tr("Hijri date", "التاريخ الهجري")).setHint("1|Voucher_date");
    zVoucherTime.setLabel(tr("Time", "الوقت"));
    PPay.setLayout(web::Layout::Row, 10);
    xCredits.setLabel(tr("Amount", "المبلغ")).setMoney().setWidth(150);
    xPayMethod.setLabel(tr("Pay method :", "طريقة السداد :")).setFlex(1);
    SetupPaymentInputs(Payment);
    xRemarks.setLabel(tr("Remarks", "ملاحظات")).setMaxLength(100);
    buttons.setLayout(web::Layout::Row, 8).setAlign("right");
    btnSave.setCaption(tr("Save", "حفظ")).setDefault(true).setWidth(90);
    btnCancel.setCaption(tr("Cancel", "إهمال")).setWidth(90);
    btnPrint.setCaption(tr("Print", "طباعة")).setWidth(90);
    btnClose.setCaption(tr("Close", "إغلاق")).setCancel(true).setWidth(90);

    db.onNewRecord = [this](web::DataSet&) { newRecord(); };
    db.beforePost = [](web::DataSet&) {
        if (!UniMainModule().CheckPermission(kGroupCollectScreen, kActionAdd)) refuse(kNoPermissionText, kNoRightA);
    };
    db.onApply = [this](web::DataSet&, web::UpdateKind) { apply(); };
    // A payment not wanted closes its dialog.
    db.afterCancel = [this](web::DataSet&) { close(web::mrCancel); };
    db.onFieldChange = [this](web::DataSet&, std::string_view field) {
        if (SameText(field, "Pay_method")) Field_Change();
    };
    db.onStateChange = [this](web::DataSet&) { refreshDates(); };
    bindEditButtons(db, {.edit = {&btnSave}, .cancel = {&btnCancel}, .row = {&btnPrint}});
    // The cheque and card boxes follow the pay method as it is picked, not at the next save.
    ReportChangesAtOnce({&xPayMethod});
    for (web::Button* b : {&btn_Voucher_date, &btn_Voucher_dateH, &btn_Check_date, &btn_Check_dateH})
        b->onClick = [this, b] { DateButtonClick(b->prop("hint").get<std::string>()); };
    btnSave.onClick = [this] { db.post(); };
    btnCancel.onClick = [this] { db.cancel(); };
    btnPrint.onClick = [this] {
        if (SavedId > 0 && !db.editing()) PrintRep402_2(SavedId, false);
    };
    btnClose.onClick = [this] {
        // A typed payment is saved or dropped only as the user answers; the drop closes the dialog.
        if (db.modified() && (!settleChanges() || !showing())) return;
        if (db.editing()) {
            db.afterCancel = {};
            db.cancel();
        }
        close(web::mrOk);
    };
}

bool TGrVoucherCollect::LoadDues() {
    TUniMainModule& m = UniMainModule();
    const int hotel = m.CurrentHotelID;
    db::Connection* conn = m.Conn.Connection();
    if (!conn) return false;
    try {
        Entries = LoadGrVoucherDues(*conn, hotel, Target);
    } catch (const std::exception& e) {
        web::showError(std::string("TGrVoucherCollect: ") + e.what());
        return false;
    }
    showDues();
    xPayMethod.setItems(comboItems(m, "SELECT Pay_method, Name_a, Name_e FROM PayMethods ORDER BY Pay_method", {}));
    cmdb_Bank.setItems(
        comboItems(m, "SELECT Bank_id, name_a, name_e FROM Banks WHERE Hotel_id = ? ORDER BY Bank_id", {hotel}));
    cmdb_Cardtype.setItems(
        comboItems(m, "SELECT Item_Id, Name_a, Name_e FROM Lists WHERE Hotel_id = ? AND List_Id = ? ORDER BY Item_Id",
                   {hotel, kCardTypesList}));
    OpenMainDataSet(m, db, "TGrVoucherCollect", "SELECT * FROM GrVouchers WHERE Hotel_id = ? AND GrVoucher_id = ?",
                    {hotel, -1}, false);
    if (!db.active()) return false;
    xGrVoucher_id.bind(db, "GrVoucher_id");
    zVoucherTime.bind(db, "Voucher_time");
    xCredits.bind(db, "Credits");
    xPayMethod.bind(db, "Pay_method");
    xCheck_id.bind(db, "Check_id");
    cmdb_Bank.bind(db, "Bank_id");
    cmdb_Cardtype.bind(db, "Card_type");
    xRemarks.bind(db, "Remarks");
    if (Entries.empty()) {
        ShowMsg(this, PickLangText(Fx.GetStrE(8), Fx.GetStrA(8)));
        return false;
    }
    db.append();
    Field_Change();
    return true;
}

void TGrVoucherCollect::showDues() {
    TotalDues = TotalGrVoucherDues(Entries);
    std::vector<db::ColumnInfo> columns;
    for (const auto& [name, type] :
         {std::pair{"Kind", db::ColumnType::VarChar}, std::pair{"Id", db::ColumnType::Money},
          std::pair{"Hotel_id", db::ColumnType::Integer}, std::pair{"Dues", db::ColumnType::Money}}) {
        columns.emplace_back();
        columns.back().name = name;
        columns.back().type = type;
    }
    std::vector<std::vector<db::Variant>> rows;
    for (const TGrDuesEntry& e : Entries) {
        const std::string kind = e.Kind == TGrDuesKind::Rent          ? web::tr("Invoice", "فاتورة")
                                 : e.Kind == TGrDuesKind::Reservation ? web::tr("Reservation", "حجز")
                                                                      : web::tr("Backup reservation", "حجز احتياطي");
        rows.push_back({kind, e.Id, e.Hotel_id, e.Dues});
    }
    dbDues.open(db::Recordset(std::move(columns), std::move(rows)));
    xTotalDues.setText(web::fmt::moneyText(TotalDues));
}

namespace {

std::optional<Currency> typedAdvance(TUniMainModule& m, const TGrVoucherTarget& t) {
    db::Connection* conn = m.Conn.Connection();
    if (!conn || !t.Bills.empty()) return std::nullopt;
    db::Recordset rs;
    if (t.MainBillId <= Currency() && t.MainTransId > Currency())
        rs = conn->query(
            "SELECT Credits, GrVoucher_id FROM Reservations_Group_Main WHERE Hotel_id = ? AND Main_Trans_id = ?",
            {m.CurrentHotelID, t.MainTransId});
    else if (t.MainBillId <= Currency() && t.UniqueTransId > Currency())
        rs = conn->query("SELECT Credits, GrVoucher_id FROM Res_All_Hotel_Main WHERE Unique_Trans_ID = ?",
                         {t.UniqueTransId});
    if (rs.empty() || FieldAsIntSafe(rs.field("GrVoucher_id")) > 0) return std::nullopt;
    return FieldAsCurrSafe(rs.field("Credits"));
}

}  // namespace

void TGrVoucherCollect::newRecord() {
    TUniMainModule& m = UniMainModule();
    int date = 0, time = 0;
    GetServerDateAndTime(date, time);
    db.setField("Hotel_id", m.CurrentHotelID);
    db.setField("Voucher_date", date);
    db.setField("Voucher_dateH", SwitchCalendarDate(date));
    db.setField("Voucher_time", time);
    Currency cust = Target.CustId;
    // Bills chosen without a customer: the voucher names theirs when they share one.
    if (cust <= Currency() && !Entries.empty() &&
        std::all_of(Entries.begin(), Entries.end(),
                    [&](const TGrDuesEntry& e) { return e.Cust_id == Entries[0].Cust_id; }))
        cust = Entries[0].Cust_id;
    db.setField("Cust_id", cust);
    db.setField("Bill_id", Target.MainBillId > Currency()    ? Target.MainBillId
                           : Target.MainTransId > Currency() ? Currency() - Target.MainTransId
                                                             : Currency());
    db.setField("Debits", Currency());
    Currency proposed = TotalDues < Currency() ? Currency() : TotalDues;
    // The advance typed on a group reservation not paid yet is what the clerk means to take now.
    const std::optional<Currency> typed = typedAdvance(m, Target);
    if (typed && *typed > Currency() && *typed < proposed) proposed = *typed;
    db.setField("Credits", proposed);
    db.setField("Pay_method", kPayCash);
    db.setField("User_id", m.CurrentUserID());
    xCustName.setText(
        MainDLookup(m, "Customers", "Cust_name", "Hotel_id = ? AND Cust_id = ?", {m.CurrentHotelID, cust}).toString());
    xCustBalance.setText(cust > Currency() ? CustomerBalanceText(m, 0, 0, cust) : std::string());
}

void TGrVoucherCollect::apply() {
    TUniMainModule& m = UniMainModule();
    auto i = [this](const char* f) { return FieldAsIntSafe(db.field(f)); };
    TGrVoucher g;
    g.Hotel_id = m.CurrentHotelID;
    g.Voucher_date = i("Voucher_date");
    g.Voucher_dateH = i("Voucher_dateH");
    g.Voucher_time = i("Voucher_time");
    g.Cust_id = FieldAsCurrSafe(db.field("Cust_id"));
    g.Bill_id = FieldAsCurrSafe(db.field("Bill_id"));
    g.Credits = FieldAsCurrSafe(db.field("Credits"));
    g.Pay_method = i("Pay_method");
    g.Check_id = FieldAsTextSafe2(db.field("Check_id"));
    g.Check_date = i("Check_date");
    g.Check_dateH = i("Check_dateH");
    g.Bank_id = i("Bank_id");
    g.Check_bank = g.Bank_id > 0 ? cmdb_Bank.text() : std::string();
    g.Card_type = i("Card_type");
    g.Remarks = FieldAsTextSafe2(db.field("Remarks"));
    g.User_id = m.CurrentUserID();
    SaveGrVoucher(m, Target, g);
    db.setField("GrVoucher_id", g.GrVoucher_id);
    SavedId = g.GrVoucher_id;
    // What is left to pay, and the customer's balance after the payment, for a look before the
    // dialog closes.
    if (db::Connection* conn = m.Conn.Connection()) {
        Entries = LoadGrVoucherDues(*conn, m.CurrentHotelID, Target);
        showDues();
    }
    if (g.Cust_id > Currency()) xCustBalance.setText(CustomerBalanceText(m, 0, 0, g.Cust_id));
    // The tiles show each bill's dues, which the payment has just changed.
    try {
        BoardRecalcAll(true);
    } catch (const std::exception&) {
        // The payment is saved; the board follows with its next refresh.
    }
}

void TGrVoucherCollect::Field_Change() {
    if (!db.active() || db.isEmpty()) return;
    EnablePaymentInputs(Payment, FieldAsIntSafe(db.field("Pay_method")));
}

void TGrVoucherCollect::refreshDates() {
    if (!db.active() || db.isEmpty()) return;
    const bool arabic = SessionIsRTL();
    auto text = [&](const char* f) {
        const int date = FieldAsIntSafe(db.field(f));
        return date > 0 ? DateIntToDashText(date, arabic) : std::string();
    };
    lblVoucher_date.setCaption(text("Voucher_date"));
    lblVoucher_dateH.setCaption(text("Voucher_dateH"));
    lblCheck_date.setCaption(text("Check_date"));
    lblCheck_dateH.setCaption(text("Check_dateH"));
}

void TGrVoucherCollect::DateButtonClick(const std::string& hint) {
    const auto bar = hint.find('|');
    if (bar == std::string::npos) return;
    const bool hijri = hint.compare(0, bar, "1") == 0;
    const std::string column = hint.substr(bar + 1);
    PickDateFromCalendar(
        [this, hijri, column](TTUniFormCalendar& c, int result) {
            if (result != web::mrOk || c.SelectedDate == 0 || !FormAlive(this) || !db.editing()) return;
            db.setField(hijri ? column + "H" : column, c.SelectedDate);
            db.setField(hijri ? column : column + "H", SwitchCalendarDate(c.SelectedDate));
            refreshDates();
        },
        false);
}

void OpenGrVoucherCollect(TGrVoucherCallback Callback, const std::vector<Currency>& Bills, std::int64_t CustId,
                          std::int64_t MainBillId, std::int64_t MainTransId, std::int64_t UniqueTransId) {
    if (CustId <= 0 && Bills.empty()) {
        ShowMsg(PickLangText("Please choose customer.", "يجب إختيار عميل."));
        return;
    }
    TUniMainModule* m = TryUniMainModule();
    if (!m || !SessionHasUser() || !m->CheckPermission(kGroupCollectScreen, kActionOpen)) {
        ShowMsg(PickLangText(kNoPermissionText, kNoRightA));
        return;
    }
    auto& f = web::create<TGrVoucherCollect>();
    f.bindScreen(kGroupCollectScreen);
    f.Target = {Bills, Currency::fromInt(CustId), Currency::fromInt(MainBillId), Currency::fromInt(MainTransId),
                Currency::fromInt(UniqueTransId)};
    f.LoadDues();
    auto saved = std::make_shared<int>(-1);
    f.db.afterPost = [&f, saved](web::DataSet&) { *saved = f.SavedId; };
    // A saved payment is the dialog's result however it was closed afterwards (Close, the close box,
    // Escape): the opener reads its figures again.
    f.showModal([Callback = std::move(Callback), saved](int result) {
        if (Callback) Callback(*saved > 0 ? web::mrOk : result, *saved);
    });
}

// --- The list --------------------------------------------------------------------------------------

VW_CATALOGUE_FORM(TGrVouchersList, [] { OpenGrVouchersList(); });

TGrVouchersList::TGrVouchersList() {
    using web::tr;
    SetupForm(*this);
    setCaption(tr("Grouping Vouchers", "سندات القبض المجمعة"));
    setSize(760, 560);
    setLayout(web::Layout::Column, 8, 10);
    PHead.setLayout(web::Layout::Row, 10);
    xGrVoucher_id.setLabel(tr("Grouping Voucher ID", "رقم السند المجمع")).setReadOnly(true).setWidth(140);
    xCust_Name.setLabel(tr("Customer Name", "اسم العميل")).setReadOnly(true).setFlex(2);
    xTCredits.setLabel(tr("Credit", "دائن")).setReadOnly(true).setFlex(1);
    xTDebits.setLabel(tr("Debit", "مدين")).setReadOnly(true).setFlex(1);
    PNav.setLayout(web::Layout::Row, 6);
    // Every box of the list is read-only, so the bare keys its hints name type nothing away.
    btnFirst.setCaption(tr("First", "الأول")).setHint("[PgUp]  السجل الأول").setIcon("⏮").setShortcut("PgUp");
    btnPrior.setCaption(tr("Prior", "السابق")).setHint("[-]  السجل السابق").setIcon("◀").setShortcut("-");
    btnNext.setCaption(tr("Next", "التالي")).setHint("[+]  السجل التالي").setIcon("▶").setShortcut("+");
    btnLast.setCaption(tr("Last", "الأخير")).setHint("[PgDn]  السجل الأخير").setIcon("⏭").setShortcut("PgDn");
    lblPos.setFlex(1);
    G.setFlex(1);
    G.addColumn("Voucher_id", tr("Voucher ID", "رقم السند"), 110).setFormat(web::fmt::plain());
    G.addColumn("Bill_id", tr("Invoice No", "رقم الفاتورة"), 130).setFormat(web::fmt::plain());
    G.addColumn("Hotel_name", tr("Hotel", "الفندق"), 140);
    G.addColumn("Credits", tr("Credit", "دائن"), 130).setFormat(web::fmt::number(2));
    G.addColumn("Debits", tr("Debit", "مدين"), 130).setFormat(web::fmt::number(2));
    G.setDataSet(dbChildren);
    PButtons.setLayout(web::Layout::Row, 8).setAlign("right");
    btnAdd.setCaption(tr("Add", "إضافة")).setIcon("+").setWidth(100);
    btnCancelShare.setCaption(tr("Cancel share", "إلغاء الحصة")).setIcon("✕").setWidth(130);
    btnRefresh.setCaption(tr("Refresh", "تحديث")).setWidth(100);
    btnPrint.setCaption(tr("Print", "طباعة")).setIcon("🖶").setWidth(100);
    btnClose.setCaption(tr("Close", "إغلاق")).setCancel(true).setWidth(100);

    btnFirst.onClick = [this] { Walk(TGrWalk::First); };
    btnPrior.onClick = [this] { Walk(TGrWalk::Prior); };
    btnNext.onClick = [this] { Walk(TGrWalk::Next); };
    btnLast.onClick = [this] { Walk(TGrWalk::Last); };
    btnRefresh.onClick = [this] { ReadAgain(); };
    btnAdd.onClick = [this] { AddClick(); };
    btnCancelShare.onClick = [this] { CancelShareClick(); };
    dbChildren.afterOpen = dbChildren.afterScroll = [this](web::DataSet&) { childChanged(); };
    btnPrint.onClick = [this] {
        if (db.active() && !db.isEmpty()) PrintRep402_2(FieldAsIntSafe(db.field("GrVoucher_id")), false);
    };
    btnClose.onClick = [this] { close(web::mrOk); };
    // Back on top, a list that holds payments reads them again.
    onActivate = [this] {
        if (db.active() && !db.isEmpty()) ReadAgain();
    };
}

namespace {

// One group payment as the list shows it. The sums count the live children only: a cancelled child
// no longer pays anything.
constexpr const char* kGrListRowSql =
    "SELECT G.*, C.Cust_name AS Cust_Name, "
    "(SELECT COALESCE(SUM(V.Debits), 0) FROM Vouchers V WHERE V.Hotel_id = G.Hotel_id AND "
    "V.Deleted = ? AND V.Parent_Voucher_id = G.GrVoucher_id) AS TDebits, "
    "(SELECT COALESCE(SUM(V.Credits), 0) FROM Vouchers V WHERE V.Hotel_id = G.Hotel_id AND "
    "V.Deleted = ? AND V.Parent_Voucher_id = G.GrVoucher_id) AS TCredits "
    "FROM GrVouchers G LEFT JOIN Customers C ON C.Hotel_id = G.Hotel_id AND C.Cust_id = G.Cust_id "
    "AND G.Cust_id > 0 WHERE G.Hotel_id = ? ";

}  // namespace

bool TGrVouchersList::readRow(const char* condition, bool downwards, int id, bool keepWhenNone) {
    TUniMainModule& m = UniMainModule();
    db::Params params{false, false, m.CurrentHotelID};
    if (*condition) params.emplace_back(id);
    std::optional<db::Recordset> row = OpenMainRecordset(
        m,
        std::string(kGrListRowSql) + condition + " ORDER BY G.GrVoucher_id" + (downwards ? " DESC" : "") + " LIMIT 1",
        params);
    if (!row) return true;  // the error is shown; the list stays as it was
    const bool found = !row->empty();
    if (found || !keepWhenNone) db.open(std::move(*row));
    return found;
}

void TGrVouchersList::Walk(TGrWalk to) {
    const int id = db.active() && !db.isEmpty() ? FieldAsIntSafe(db.field("GrVoucher_id")) : 0;
    switch (to) {
        case TGrWalk::First: readRow("", false, 0, false); break;
        case TGrWalk::Last: readRow("", true, 0, false); break;
        case TGrWalk::Prior: readRow("AND G.GrVoucher_id < ?", true, id, true); break;
        case TGrWalk::Next: readRow("AND G.GrVoucher_id > ?", false, id, true); break;
    }
    count();
}

void TGrVouchersList::GoTo(int grVoucherId) {
    // The payment itself, or when it is gone the one after it, else the last one.
    if (!readRow("AND G.GrVoucher_id >= ?", false, grVoucherId, true)) readRow("", true, 0, false);
    count();
}

void TGrVouchersList::LoadList() {
    if (db.active() && !db.isEmpty()) return ReadAgain();
    Walk(TGrWalk::First);
}

void TGrVouchersList::ReadAgain() {
    if (!db.active() || db.isEmpty()) return Walk(TGrWalk::First);
    GoTo(FieldAsIntSafe(db.field("GrVoucher_id")));
}

void TGrVouchersList::count() {
    TUniMainModule& m = UniMainModule();
    const bool row = db.active() && !db.isEmpty();
    const int id = row ? FieldAsIntSafe(db.field("GrVoucher_id")) : 0;
    all_ = place_ = 0;
    if (const std::optional<db::Recordset> n =
            OpenMainRecordset(m,
                              "SELECT COUNT(*), COALESCE(SUM(CASE WHEN GrVoucher_id <= ? THEN 1 ELSE 0 END), 0) "
                              "FROM GrVouchers WHERE Hotel_id = ?",
                              {id, m.CurrentHotelID});
        n && !n->empty()) {
        all_ = n->value(0, 0).toInt();
        place_ = n->value(0, 1).toInt();
    }
    rowChanged();
}

void TGrVouchersList::rowChanged() {
    TUniMainModule& m = UniMainModule();
    const bool row = db.active() && !db.isEmpty();
    for (web::Button* b : {&btnFirst, &btnPrior, &btnNext, &btnLast, &btnPrint}) b->setEnabled(row);
    btnAdd.setEnabled(db.active());
    const int id = row ? FieldAsIntSafe(db.field("GrVoucher_id")) : 0;
    xGrVoucher_id.setText(row ? std::to_string(id) : std::string());
    xCust_Name.setText(row ? FieldAsTextSafe2(db.field("Cust_Name")) : std::string());
    xTCredits.setText(row ? web::fmt::moneyText(FieldAsCurrSafe(db.field("TCredits"))) : std::string());
    xTDebits.setText(row ? web::fmt::moneyText(FieldAsCurrSafe(db.field("TDebits"))) : std::string());
    const web::fmt::Formatter number = web::fmt::number(0);
    lblPos.setCaption(row ? number(db::Variant(place_)) + " / " + number(db::Variant(all_)) : std::string());
    // A share paid for another hotel shows what it paid there: the bill or reservation of its other half,
    // and that hotel.
    OpenMainDataSet(m, dbChildren, "TGrVouchersList",
                    "SELECT V.Voucher_id, COALESCE(P.Bill_id, V.Bill_id) AS Bill_id, H.Hotel_name, V.Credits, "
                    "V.Debits, T.Voucher_ID_To FROM ((Vouchers V LEFT JOIN GrVoucherTransfer T ON T.Hotel_id = "
                    "V.Hotel_id AND T.Voucher_ID_From = V.Voucher_id AND V.Voucher_type = 0) LEFT JOIN Vouchers P ON "
                    "P.Hotel_id = T.Hotel_ID_To AND P.Voucher_type = 2 AND P.Voucher_id = T.Voucher_ID_To) LEFT JOIN "
                    "Hotels H ON H.Hotel_id = T.Hotel_ID_To WHERE V.Hotel_id = ? AND V.Deleted = ? AND "
                    "V.Parent_Voucher_id = ? ORDER BY V.Parent_Voucher_id, V.Voucher_id",
                    {m.CurrentHotelID, false, id});
    childChanged();
}

void TGrVouchersList::childChanged() {
    btnCancelShare.setEnabled(dbChildren.active() && !dbChildren.isEmpty() &&
                              FieldAsIntSafe(dbChildren.field("Voucher_ID_To")) > 0);
}

void TGrVouchersList::CancelShareClick() {
    if (!dbChildren.active() || dbChildren.isEmpty() || FieldAsIntSafe(dbChildren.field("Voucher_ID_To")) <= 0) return;
    const int id = FieldAsIntSafe(dbChildren.field("Voucher_id"));
    const std::string what = paidForText(FieldAsCurrSafe(dbChildren.field("Bill_id"))) + " – " +
                             FieldAsTextSafe2(dbChildren.field("Hotel_name"));
    const std::string amount = web::fmt::moneyText(FieldAsCurrSafe(dbChildren.field("Credits")));
    web::confirm(
        PickLangText(
            "Cancel the share of voucher " + std::to_string(id) + " (" + amount + " for " + what + ") in both hotels?",
            "هل تريد إلغاء حصة السند " + std::to_string(id) + " (" + amount + " عن " + what + ") في الفندقين؟"),
        [this, id](int answer) {
            if (answer != web::mrYes || !FormAlive(this)) return;
            CancelGrVoucherShare(UniMainModule(), id);
            ReadAgain();
        });
}

void TGrVouchersList::AddClick() {
    if (!UniMainModule().CheckPermission(kGroupListScreen, kActionAdd)) refuse(kNoPermissionText, kNoRightA);
    OpenCustFind(
        [this](TCustFind& f, int result) {
            if (result != web::mrOk || f.PickedCustId <= Currency() || !FormAlive(this)) return;
            OpenGrVoucherCollect([this](int r, int id) { PaymentClosed(r, id); }, {}, f.PickedCustId.truncated(), 0, 0,
                                 0);
        },
        true);
}

void TGrVouchersList::PaymentClosed(int result, int grVoucherId) {
    if (result != web::mrOk || grVoucherId <= 0 || !FormAlive(this)) return;
    GoTo(grVoucherId);
}

void OpenGrVouchersList() {
    if (!SessionHasUser() || !UniMainModule().CheckPermission(kGroupListScreen, kActionOpen)) return;
    auto& f = web::create<TGrVouchersList>();
    f.bindScreen(kGroupListScreen);
    f.LoadList();
    f.show();
}

void RegisterGroupVoucherForms() {
    SetMenuOpener("mGroupVouchers", [] { OpenGrVouchersList(); });
}
