#pragma once

// The stay invoices list (TListInvoices, screen "List_Invoices"): the rent headers (Bills_a, Bill_id
// being the invoice number) of the session's hotel under a filter the operator composes, with their
// guest, unit, dates, cost, credits and dues, and the totals and count of what is listed. From the
// list the operator pays the current bill (a collection voucher when it owes, an outlay voucher
// when it holds more than its cost), prints its invoice (open or final by the bill's state) and the
// list, settles every unbalanced bill of the filter with adjustment vouchers ("Adjust All"), and,
// behind the built-in administrator's password or the maintenance code, switches whether the first
// day of a bill's last stay row, or the last day of the row before it, is charged.
//
// Every typed value reaches SQL bound; a name matches names that begin with it, "*" standing for
// any run of characters while "%" and "_" stand for themselves. A long list holds its first rows only
// and says so under them (web::readListRows); the totals and the count, Adjust All and Print All are
// of every bill the filter matches (the design summed every bill of the other conditions, whatever
// the name box said), while Dues, one payment over the listed bills, is refused on a list that holds
// only part of them. Rights are checked on opening ("Open") and on each action that moves money
// ("Edit"). Adjust All writes adjustment vouchers, so it needs the adjustment voucher's "Open" and
// "Add" as well, checked when it is pressed and again when the confirmed run starts; each run is
// written to the daily log with its user, filter, count and sums.
//
// Adjust All writes, per unbalanced bill, one transaction: the hotel's number lock, the bill's dues
// read again, the type-2 voucher for them, the bill's credits brought to its cost and the guest's
// ledger; a bill whose write fails is left untouched and named in the closing box, the others stay
// settled.

#include <functional>
#include <string>
#include <vector>

#include "checkout/checkout_date_filter.h"
#include "foundation/msg_holder.h"
#include "platform/db/connection.h"
#include "platform/db/currency.h"
#include "platform/db/recordset.h"
#include "platform/web/web.h"

class TUniMainModule;

inline constexpr const char* kListInvoicesScreen = "List_Invoices";

// What Adjust All did: the bills it settled and those it could not, each with the reason.
struct TAdjustAllResult {
    struct Failure {
        db::Currency BillId;
        std::string Reason;
    };
    std::vector<db::Currency> Settled;
    std::vector<Failure> Failed;
    // What the vouchers of the settled bills wrote: credits for dues owed, debits for money held.
    db::Currency Credits, Debits;
};

// Settles the bills of the session's hotel, each in its own transaction: a bill whose dues
// (Total_Cost - Credits, read again under the hotel's number lock) are not zero gets an adjustment
// voucher (type 2, the hotel's next type-2 number, credit for dues owed and debit for money held
// beyond the cost) dated Date at Time for UserId with Remarks, its credits become its cost and the
// guest's ledger takes the voucher. A bill found balanced by then is neither settled nor failed. The
// room board's tile of each settled bill is brought up to date.
TAdjustAllResult AdjustAllBills(TUniMainModule& m, const std::vector<db::Currency>& bills, int Date, int Time,
                                const std::string& Remarks);

class TListInvoices : public web::Form {
public:
    TListInvoices();

    // The title band holds the platform's buttons of the design (they do nothing) and Close.
    web::Panel& FormCap = add<web::Panel>("FormCap");
    web::Label& lblCap = FormCap.add<web::Label>("lblCap");
    web::Button& btnSendCheckINSCTH = FormCap.add<web::Button>("btnSendCheckINSCTH");
    web::Button& btnSCTHCheckout = FormCap.add<web::Button>("btnSCTHCheckout");
    web::Button& btnSCTHServices = FormCap.add<web::Button>("btnSCTHServices");
    web::Button& btnSendInvoiceMunicipality = FormCap.add<web::Button>("btnSendInvoiceMunicipality");
    web::Button& btnGetTransactionIDByBookingNo = FormCap.add<web::Button>("btnGetTransactionIDByBookingNo");
    web::Button& x11SpeedButton1 = FormCap.add<web::Button>("x11SpeedButton1");

    // Numbers and names.
    web::Panel& PFilter = add<web::Panel>("PFilter");
    web::Edit& xcust_Id = PFilter.add<web::Edit>("xcust_Id");
    web::Button& btnCust_ID = PFilter.add<web::Button>("btnCust_ID");
    web::Edit& xCust_name = PFilter.add<web::Edit>("xCust_name");
    web::Edit& xBillID = PFilter.add<web::Edit>("xBillID");
    web::Edit& xUnitNo = PFilter.add<web::Edit>("xUnitNo");
    web::Edit& xGroupID = PFilter.add<web::Edit>("xGroupID");
    web::Edit& xresBillID = PFilter.add<web::Edit>("xresBillID");
    web::Edit& xGroupResID = PFilter.add<web::Edit>("xGroupResID");
    web::CheckBox& ChIsSuite = PFilter.add<web::CheckBox>("ChIsSuite");
    web::CheckBox& ChAttachedRoom = PFilter.add<web::CheckBox>("ChAttachedRoom");

    // The two date ranges, each end a Gregorian and a Hijri button with their labels, and the two
    // choices.
    web::Panel& PDates = add<web::Panel>("PDates");
    web::GroupBox& gbBillDate = PDates.add<web::GroupBox>("gbBillDate");
    web::Panel& PBillFrom = gbBillDate.add<web::Panel>("PBillFrom");
    web::Button& btnBillFrom = PBillFrom.add<web::Button>("btnBillFrom");
    web::Label& lblBillFrom = PBillFrom.add<web::Label>("lblBillFrom");
    web::Button& btnBillFromH = PBillFrom.add<web::Button>("btnBillFromH");
    web::Label& lblBillFromH = PBillFrom.add<web::Label>("lblBillFromH");
    web::Panel& PBillTo = gbBillDate.add<web::Panel>("PBillTo");
    web::Button& btnBillTo = PBillTo.add<web::Button>("btnBillTo");
    web::Label& lblBillTo = PBillTo.add<web::Label>("lblBillTo");
    web::Button& btnBillToH = PBillTo.add<web::Button>("btnBillToH");
    web::Label& lblBillToH = PBillTo.add<web::Label>("lblBillToH");
    web::GroupBox& gbOutDate = PDates.add<web::GroupBox>("gbOutDate");
    web::Panel& POutFrom = gbOutDate.add<web::Panel>("POutFrom");
    web::Button& btnOutFrom = POutFrom.add<web::Button>("btnOutFrom");
    web::Label& lblOutFrom = POutFrom.add<web::Label>("lblOutFrom");
    web::Button& btnOutFromH = POutFrom.add<web::Button>("btnOutFromH");
    web::Label& lblOutFromH = POutFrom.add<web::Label>("lblOutFromH");
    web::Panel& POutTo = gbOutDate.add<web::Panel>("POutTo");
    web::Button& btnOutTo = POutTo.add<web::Button>("btnOutTo");
    web::Label& lblOutTo = POutTo.add<web::Label>("lblOutTo");
    web::Button& btnOutToH = POutTo.add<web::Button>("btnOutToH");
    web::Label& lblOutToH = POutTo.add<web::Label>("lblOutToH");
    web::Panel& PChoices = PDates.add<web::Panel>("PChoices");
    // 0 "Debits and Credits", 1 "Debits", 2 "Credits".
    web::RadioGroup& rgBalance = PChoices.add<web::RadioGroup>("rgBalance");
    // 0 "Checked Out and Existing", 1 "Checked Out", 2 "Existing".
    web::RadioGroup& rgState = PChoices.add<web::RadioGroup>("rgState");
    web::Panel& PFind = PDates.add<web::Panel>("PFind");
    web::Button& btnFind = PFind.add<web::Button>("btnFind");
    web::Button& btnEmpty = PFind.add<web::Button>("btnEmpty");

    // "Operations".
    web::Panel& POperations = add<web::Panel>("POperations");
    web::Button& btnPay = POperations.add<web::Button>("btnPay");
    web::Button& btnPayDues = POperations.add<web::Button>("btnPayDues");
    web::Button& btnAdjust = POperations.add<web::Button>("btnAdjust");
    web::Button& btnAdjustAll = POperations.add<web::Button>("btnAdjustAll");
    web::Button& btnPrint = POperations.add<web::Button>("btnPrint");
    web::Button& btnPrintAll = POperations.add<web::Button>("btnPrintAll");
    web::Button& btnPrintContract = POperations.add<web::Button>("btnPrintContract");
    web::Button& btnDesign = POperations.add<web::Button>("btnDesign");
    web::Button& btnAddFirstDay = POperations.add<web::Button>("btnAddFirstDay");
    web::Button& btnAddLastDay = POperations.add<web::Button>("btnAddLastDay");

    web::Grid& G = add<web::Grid>("G");

    web::Panel& PFooter = add<web::Panel>("PFooter");
    web::Label& lblCost = PFooter.add<web::Label>("lblCost");
    web::Label& lblCredits = PFooter.add<web::Label>("lblCredits");
    web::Label& lblDues = PFooter.add<web::Label>("lblDues");
    web::Label& lblCount = PFooter.add<web::Label>("lblCount");

    // Every Bills_a column, Cust_name and FinalDues, with the worked-out DayName, UnitID, Date_IN,
    // Date_out, MainSu_Units_Id, Att_Units_Id and Att_Bill_id (of the bill's first and last stay
    // rows), and the texts of the print (BillDate, BillDateH).
    web::DataSet db;
    Tx60MsgHolder Fx;

    TCheckoutDateFilter BillFrom{*this, btnBillFrom, btnBillFromH, lblBillFrom, lblBillFromH};
    TCheckoutDateFilter BillTo{*this, btnBillTo, btnBillToH, lblBillTo, lblBillToH};
    TCheckoutDateFilter OutFrom{*this, btnOutFrom, btnOutFromH, lblOutFrom, lblOutFromH};
    TCheckoutDateFilter OutTo{*this, btnOutTo, btnOutToH, lblOutTo, lblOutToH};

    // The totals of every bill of the filter, summed by the database however few rows the list holds.
    db::Currency SumCost, SumCredits, SumDues;

    // The condition of the list (after WHERE) with its bound values. A number box holding something
    // other than numbers separated by commas refuses (web::UserError).
    db::Statement GetFilterCri() const;
    // Runs the search, fills the grid, the totals and the count, and sets the buttons.
    void Find_Invoice();
    // Searches again in the order the clerk sorted the list by, and moves back to the current bill when
    // it is still listed: before and after Adjust All, and whenever the open list comes back to the front
    // (a voucher form it opened closed, the user clicked it).
    void RefreshList();
    // Empties every box and date and puts both choices back to their first option; no search.
    void Empty_Filters();
    void Button_Click(web::Button& button);
    // "Calc first Day" and "Calc Last Day".
    void btnAddLastDayClick(web::Button& button);
    void xcust_IdChange();

private:
    void rowChanged();
    void loadDays();
    std::string dayName(int date) const;
    std::string dayName(int date, bool arabicNames) const;
    db::Recordset withFigures(db::Recordset rows) const;
    // The list's query: every column the grid and the print show, the filter and the list's order.
    db::Statement listStatement() const;
    void payBill();
    void adjustAll();
    void runAdjustAll();
    void payDues();
    void printCurrent(bool design);
    void printAll();
    void pickCustomer();
    void switchDayFlag(bool firstDay, db::Currency bill, int row, const std::string& unit);

    // LDays by Day_id (1 Saturday ... 7 Friday): the English and the Arabic name.
    std::vector<std::pair<int, std::pair<std::string, std::string>>> days_;
    // Some bill of the filter, held or not, owes or holds money: Adjust All has work.
    bool unbalanced_ = false;
    bool opening_ = false;
};

// Needs "Open" on "List_Invoices"; shows the session's list (the list stays empty until Find).
void OpenListInvoices();

// Fills the main menu's item that opens the list; the program calls it once at start (through
// RegisterCheckOutForms).
void RegisterInvoiceList();
