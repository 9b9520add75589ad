#pragma once

// One payment of a customer spread over several bills or reservations (the grouping voucher), the
// list of grouping vouchers and the grouping receipt.
//
// The payment is one GrVouchers row and one collection voucher (type 0) per bill or reservation it
// reaches, each child pointing back through Parent_Voucher_id. A bill or reservation of another hotel
// (a chain booking's) gets two children instead: the collection in the payment's hotel, in the
// cashier's own box, and an adjustment (type 2) in the other hotel crediting the bill and its guest
// there, both marked as a transfer's halves and linked by a GrVoucherTransfer row, so that the share
// is posted and cancelled as the one transfer it is (docs/architecture.md, "Groups"). All of it is written
// in one transaction under the number locks of every hotel it touches, with the dues read again
// under those locks: a payment is whole or absent, and two cashiers paying the same bills at once
// cannot both take the same dues.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cash/voucher_form.h"
#include "foundation/msg_holder.h"
#include "platform/db/connection.h"
#include "platform/db/currency.h"
#include "platform/web/web.h"

class TUniMainModule;

// Told when the dialog has closed: its modal result and the saved GrVoucher_id (-1 when nothing
// was saved).
using TGrVoucherCallback = std::function<void(int result, int GrVoucherId)>;

// Opens the grouping payment over, in this order of precedence: the listed bills of the session's
// hotel (Bills not empty), the reservations of a group reservation (MainTransId), the bills of a
// group rent (MainBillId), the reservations of a chain booking (UniqueTransId), or every bill and
// reservation of the customer with dues (CustId). Refuses "Please choose customer." when neither a
// customer nor bills are given.
void OpenGrVoucherCollect(TGrVoucherCallback Callback, const std::vector<db::Currency>& Bills, std::int64_t CustId,
                          std::int64_t MainBillId, std::int64_t MainTransId, std::int64_t UniqueTransId);

// The list of grouping vouchers ("GrVouchers_List").
void OpenGrVouchersList();

// The grouping receipt ("Rep_402_2"); with Design the layout goes to the designer.
void PrintRep402_2(int GrVoucherId, bool Design);

// Fills this file's main-menu items; called once at program start by RegisterCashForms().
void RegisterGroupVoucherForms();

// --- The payment without its dialog ----------------------------------------------------------------

// What a payment covers, as the opener was given it.
struct TGrVoucherTarget {
    std::vector<db::Currency> Bills;
    db::Currency CustId, MainBillId, MainTransId, UniqueTransId;
};

enum class TGrDuesKind { Rent, Reservation, Backup };

// One bill or reservation with what is still due on it. A bill's dues are Total_cost − Credits
// (negative when money is owed back); a reservation's Rate × Freq − Credits.
struct TGrDuesEntry {
    int Hotel_id = 0;
    TGrDuesKind Kind = TGrDuesKind::Rent;
    db::Currency Id;  // Bill_id, or the reservation's Trans_id
    db::Currency Cust_id;
    db::Currency Dues;
    // The voucher's Bill_id: the bill, or minus the reservation.
    db::Currency VoucherBill() const { return Kind == TGrDuesKind::Rent ? Id : db::Currency() - Id; }
};

// The entries of the target in payment order: bills by date and number, reservations before backup
// reservations. Bills with any dues but 0 are kept, reservations only with dues above 0. `hotel` is
// the session's hotel; only a chain booking reaches other hotels: its reservations in every hotel
// whatever guest number they carry there, then the bills its converted reservations became.
std::vector<TGrDuesEntry> LoadGrVoucherDues(db::Connection& conn, int hotel, const TGrVoucherTarget& target);
db::Currency TotalGrVoucherDues(const std::vector<TGrDuesEntry>& entries);

// The amount handed out in list order, each entry up to its dues; money owed back gets nothing.
struct TGrVoucherShare {
    TGrDuesEntry Entry;
    db::Currency Share;
};
std::vector<TGrVoucherShare> SpreadGrVoucher(const std::vector<TGrDuesEntry>& entries, db::Currency amount);

// The GrVouchers row as the dialog fills it.
struct TGrVoucher {
    int Hotel_id = 0;
    int GrVoucher_id = 0;
    int Voucher_date = 0, Voucher_dateH = 0, Voucher_time = 0;
    db::Currency Cust_id, Bill_id, Credits;
    int Pay_method = 0;
    std::string Check_id;
    int Check_date = 0, Check_dateH = 0;
    std::string Check_bank;
    int Card_type = 0;
    std::string Remarks;
    int User_id = 0;
    int Bank_id = 0;
};

// Saves a new payment over the target: refuses (web::UserError, both languages) an amount of 0 or
// less, more than the dues read under the lock, incomplete cheque or card data, or a target
// without dues; then writes the row, the children with their bill or reservation credits, the
// customer ledgers and, for cash, the cash ledger of the payment's hotel, and credits the group's
// header. Any failure leaves nothing written. The new number is left in g.GrVoucher_id.
void SaveGrVoucher(TUniMainModule& m, const TGrVoucherTarget& target, TGrVoucher& g);

// Cancels a share paid for a bill or reservation of another hotel, whole, from the paying hotel (the
// session's): VoucherId is the share's collection there. In one transaction under both hotels' number
// locks: both halves flagged cancelled, the bill's or reservation's Credits in the booked hotel and its
// guest's ledger there, for cash the paying hotel's cash ledger, and the chain header's Credits, each
// lowered by the share (the grouping voucher's totals count live children only). Needs the collection
// voucher's Delete right. Refuses (web::UserError, both languages) a voucher that is no such share of
// this hotel, a half cancelled or posted to the accounts already, a checked-out bill, and a cashier's
// book the cancellation would take below zero on some day; a failure leaves everything as it was.
void CancelGrVoucherShare(TUniMainModule& m, int VoucherId);

// The receipt's layout by pay method, and its data set "db" (one row; nothing when the query failed).
// A payment whose every share in this hotel was cancelled has its row's Deleted set: it prints marked
// cancelled.
std::string GrVoucherReceiptLayout(int payMethod);
std::optional<db::Recordset> GrVoucherReceiptData(int grVoucherId);

// --- The forms -------------------------------------------------------------------------------------

class TGrVoucherCollect : public web::Form {
public:
    TGrVoucherCollect();

    web::Panel& PCust = add<web::Panel>("PCust");
    web::Edit& xCustName = PCust.add<web::Edit>("xCustName");
    web::Edit& xCustBalance = PCust.add<web::Edit>("xCustBalance");
    web::Edit& xTotalDues = PCust.add<web::Edit>("xTotalDues");
    web::Grid& GDues = add<web::Grid>("GDues");
    web::Panel& PDate = add<web::Panel>("PDate");
    web::Edit& xGrVoucher_id = PDate.add<web::Edit>("xGrVoucher_id");
    web::Button& btn_Voucher_date = PDate.add<web::Button>("btn_Voucher_date");
    web::Label& lblVoucher_date = PDate.add<web::Label>("lblVoucher_date");
    web::Button& btn_Voucher_dateH = PDate.add<web::Button>("btn_Voucher_dateH");
    web::Label& lblVoucher_dateH = PDate.add<web::Label>("lblVoucher_dateH");
    web::TimeEdit& zVoucherTime = PDate.add<web::TimeEdit>("zVoucherTime");
    web::Panel& PPay = add<web::Panel>("PPay");
    web::NumberEdit& xCredits = PPay.add<web::NumberEdit>("xCredits");
    web::LookupCombo& xPayMethod = PPay.add<web::LookupCombo>("xPayMethod");
    web::Panel& PCheque = add<web::Panel>("PCheque");
    web::Edit& xCheck_id = PCheque.add<web::Edit>("xCheck_id");
    web::LookupCombo& cmdb_Bank = PCheque.add<web::LookupCombo>("cmdb_Bank");
    web::LookupCombo& cmdb_Cardtype = PCheque.add<web::LookupCombo>("cmdb_Cardtype");
    web::Panel& PCheckDate = add<web::Panel>("PCheckDate");
    web::Button& btn_Check_date = PCheckDate.add<web::Button>("btn_Check_date");
    web::Label& lblCheck_date = PCheckDate.add<web::Label>("lblCheck_date");
    web::Button& btn_Check_dateH = PCheckDate.add<web::Button>("btn_Check_dateH");
    web::Label& lblCheck_dateH = PCheckDate.add<web::Label>("lblCheck_dateH");
    web::Edit& xRemarks = add<web::Edit>("xRemarks");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnSave = buttons.add<web::Button>("btnSave");
    web::Button& btnCancel = buttons.add<web::Button>("btnCancel");
    web::Button& btnPrint = buttons.add<web::Button>("btnPrint");
    web::Button& btnClose = buttons.add<web::Button>("btnClose");

    web::DataSet db;
    web::DataSet dbDues;
    Tx60MsgHolder Fx;
    const TPaymentInputs Payment{PCheque,    xCheck_id,      cmdb_Bank,      cmdb_Cardtype,
                                 PCheckDate, btn_Check_date, btn_Check_dateH};

    TGrVoucherTarget Target;
    std::vector<TGrDuesEntry> Entries;
    db::Currency TotalDues;
    int SavedId = -1;

    // Reads the dues and, when there are any, starts a new row; false when there is nothing to pay.
    bool LoadDues();
    void Field_Change();
    void DateButtonClick(const std::string& hint);

private:
    void newRecord();
    void showDues();
    void apply();
    void refreshDates();
};

// The list's walk: by number over every group payment of the hotel, one row read at a time.
enum class TGrWalk { First, Prior, Next, Last };

class TGrVouchersList : public web::Form {
public:
    TGrVouchersList();

    web::Panel& PHead = add<web::Panel>("PHead");
    web::Edit& xGrVoucher_id = PHead.add<web::Edit>("xGrVoucher_id");
    web::Edit& xCust_Name = PHead.add<web::Edit>("xCust_Name");
    web::Edit& xTCredits = PHead.add<web::Edit>("xTCredits");
    web::Edit& xTDebits = PHead.add<web::Edit>("xTDebits");
    web::Panel& PNav = add<web::Panel>("PNav");
    web::Button& btnFirst = PNav.add<web::Button>("btnFirst");
    web::Button& btnPrior = PNav.add<web::Button>("btnPrior");
    web::Button& btnNext = PNav.add<web::Button>("btnNext");
    web::Button& btnLast = PNav.add<web::Button>("btnLast");
    web::Label& lblPos = PNav.add<web::Label>("lblPos");
    web::Grid& G = add<web::Grid>("G");
    web::Panel& PButtons = add<web::Panel>("PButtons");
    web::Button& btnAdd = PButtons.add<web::Button>("btnAdd");
    web::Button& btnCancelShare = PButtons.add<web::Button>("btnCancelShare");
    web::Button& btnRefresh = PButtons.add<web::Button>("btnRefresh");
    web::Button& btnPrint = PButtons.add<web::Button>("btnPrint");
    web::Button& btnClose = PButtons.add<web::Button>("btnClose");

    // The current group payment alone, with its children's sums: the list walks by number in the
    // database, so a hotel's years of payments cost one row. Position and count are the database's.
    web::DataSet db;
    web::DataSet dbChildren;

    // Opens the list at the lowest number, or reads the current payment again when there is one.
    void LoadList();
    // First = the lowest number, Next = the next above the current one, Prior the next below,
    // Last = the highest; at either end the current payment stays.
    void Walk(TGrWalk to);
    // Reads the current payment and the count again (a payment taken elsewhere, a child cancelled);
    // when the payment is gone, the one after it, else the last.
    void ReadAgain();
    // Shows that payment (or the one after it, else the last) and counts again.
    void GoTo(int grVoucherId);
    // Add: the customer finder, then the payment over that customer's dues.
    void AddClick();
    // The payment dialog's answer: a saved voucher is read in and shown.
    void PaymentClosed(int result, int grVoucherId);
    // Cancel share: the chosen child, a share paid for another hotel, cancelled whole after a question.
    void CancelShareClick();

private:
    // The first payment above (or, downwards, below) id by number where the condition holds; false when
    // there is none, and then the list is left as it was when keepWhenNone, else emptied. An error is
    // shown and leaves the list as it was.
    bool readRow(const char* condition, bool downwards, int id, bool keepWhenNone);
    void count();
    void rowChanged();
    void childChanged();
    std::int64_t all_ = 0, place_ = 0;
};
