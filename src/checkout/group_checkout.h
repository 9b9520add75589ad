#pragma once

// The group check-out (TRentGroupCheckout, "Group Guest check out", screen key "Checkout_Group"):
// lists the hotel's group rents that still have units in the house, shows the current group's open
// stay rows, the closed rows of the selected unit's bill and the group's figures, and closes the units
// the operator picks (group_unit_picker.h). Each unit closes as a single stay does and in its own
// transaction (group_checkout_close.h): at once when nothing remains on its bill or the hotel allows
// dues, otherwise through a collection or outlay voucher whose save carries the closing. Before any
// closes, the surplus of the group's over-paid bills goes to its owing bills of the same customer
// (group_checkout_close.h, NetGroupAtCheckOut), so each unit is left with its share of the group's net
// dues or pay-back. A unit that cannot close stays open and is named with the reason; the others go on.
// When the group still owes on the whole afterwards, one group payment over its bills asks for it.

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "cash/group_vouchers.h"
#include "checkout/checkout_close.h"
#include "checkout/group_unit_picker.h"
#include "foundation/msg_holder.h"
#include "platform/db/currency.h"
#include "platform/web/web.h"

struct TGroupDues;

inline constexpr const char* kCheckoutGroupScreen = "Checkout_Group";

// How the form opens the group payment; OpenGrVoucherCollect unless a test puts another in its place.
using TGroupPaymentOpener =
    std::function<void(TGrVoucherCallback, const std::vector<db::Currency>& bills, std::int64_t custId,
                       std::int64_t mainBillId, std::int64_t mainTransId, std::int64_t uniqueTransId)>;

class TRentGroupCheckout : public web::Form {
public:
    TRentGroupCheckout();

    web::Panel& FormCap = add<web::Panel>("FormCap");
    web::Label& lblCap = FormCap.add<web::Label>("lblCap");
    web::Button& btnFirst = FormCap.add<web::Button>("btnFirst");
    web::Button& btnPrior = FormCap.add<web::Button>("btnPrior");
    web::Button& btnNext = FormCap.add<web::Button>("btnNext");
    web::Button& btnLast = FormCap.add<web::Button>("btnLast");
    web::Button& btnFind = FormCap.add<web::Button>("btnFind");
    web::Button& btnRefresh = FormCap.add<web::Button>("btnRefresh");

    // The group's header.
    web::GroupBox& gbGroup = add<web::GroupBox>("gbGroup");
    web::Panel& PGroup1 = gbGroup.add<web::Panel>("PGroup1");
    web::Edit& xMain_Bill_id = PGroup1.add<web::Edit>("xMain_Bill_id");
    web::Edit& xBill_date = PGroup1.add<web::Edit>("xBill_date");
    web::Edit& xCust_name = PGroup1.add<web::Edit>("xCust_name");
    web::Edit& XDuesStr1 = PGroup1.add<web::Edit>("XDuesStr1");
    web::Panel& PGroup2 = gbGroup.add<web::Panel>("PGroup2");
    web::Edit& xFreq = PGroup2.add<web::Edit>("xFreq");
    web::Edit& xRate = PGroup2.add<web::Edit>("xRate");
    web::Edit& xDate_in = PGroup2.add<web::Edit>("xDate_in");
    web::TimeEdit& zTime_In2 = PGroup2.add<web::TimeEdit>("zTime_In2");
    web::Edit& xDate_out = PGroup2.add<web::Edit>("xDate_out");
    web::TimeEdit& zTime_Out2 = PGroup2.add<web::TimeEdit>("zTime_Out2");
    web::Edit& xCredits = PGroup2.add<web::Edit>("xCredits");

    web::Panel& PBody = add<web::Panel>("PBody");
    web::Panel& PRows = PBody.add<web::Panel>("PRows");
    web::Panel& PRowsCap = PRows.add<web::Panel>("PRowsCap");
    web::Label& lblCount = PRowsCap.add<web::Label>("lblCount");
    web::CheckBox& chShowOldRoom = PRowsCap.add<web::CheckBox>("chShowOldRoom");
    web::Grid& gRows = PRows.add<web::Grid>("gRows");
    web::GroupBox& gbOld = PRows.add<web::GroupBox>("gbOld");
    web::Grid& gOld = gbOld.add<web::Grid>("gOld");

    // The group's figures.
    web::Panel& PSide = PBody.add<web::Panel>("PSide");
    web::GroupBox& gbSummary = PSide.add<web::GroupBox>("gbSummary");
    web::Panel& PDisc = gbSummary.add<web::Panel>("PDisc");
    web::NumberEdit& edDisc = PDisc.add<web::NumberEdit>("edDisc");
    web::Button& btnCalcDues = PDisc.add<web::Button>("btnCalcDues");
    web::Panel& PFigures = gbSummary.add<web::Panel>("PFigures");
    web::Label& xTotalCost_b_ = PFigures.add<web::Label>("xTotalCost_b_");
    web::Label& xTotalCost_c_ = PFigures.add<web::Label>("xTotalCost_c_");
    web::Label& xTotalCost_D_ = PFigures.add<web::Label>("xTotalCost_D_");
    web::Label& xTax = PFigures.add<web::Label>("xTax");
    web::Label& xTax2 = PFigures.add<web::Label>("xTax2");
    web::Label& xTax_Balady_amount = PFigures.add<web::Label>("xTax_Balady_amount");
    web::Label& xTotalCost_a_ = PFigures.add<web::Label>("xTotalCost_a_");
    web::Label& xTotalCredits_ = PFigures.add<web::Label>("xTotalCredits_");
    web::Panel& PDue = PFigures.add<web::Panel>("PDue");
    web::Label& xLabel13 = PDue.add<web::Label>("xLabel13");
    web::Label& xTotalDue_ = PDue.add<web::Label>("xTotalDue_");

    web::ProgressBar& Progress = add<web::ProgressBar>("Progress");
    web::Panel& ToolBar = add<web::Panel>("ToolBar");
    web::Button& btnCheckOut = ToolBar.add<web::Button>("btnCheckOut");
    web::Button& btnPayDues = ToolBar.add<web::Button>("btnPayDues");
    web::Button& btnPrint = ToolBar.add<web::Button>("btnPrint");
    web::Button& btnPrintAlll = ToolBar.add<web::Button>("btnPrintAlll");
    web::CheckBox& ChPrintEachPrinter = ToolBar.add<web::CheckBox>("ChPrintEachPrinter");
    web::Button& btnClose = ToolBar.add<web::Button>("btnClose");
    // The group's insurance, at the end of the toolbar where it does not lengthen the form.
    web::Panel& PInsurance = ToolBar.add<web::Panel>("PInsurance");
    web::Label& lblInsurance = PInsurance.add<web::Label>("lblInsurance");
    web::Label& XInsuranceCredits1 = PInsurance.add<web::Label>("XInsuranceCredits1");
    web::Label& XInsuranceDebits1 = PInsurance.add<web::Label>("XInsuranceDebits1");
    web::Button& btnFromIns = PInsurance.add<web::Button>("btnFromIns");
    web::Button& btnToIns = PInsurance.add<web::Button>("btnToIns");

    web::DataSet dbMain;  // the groups with open stays
    web::DataSet dbRows;  // the current group's open stay rows
    web::DataSet dbOld;   // the closed rows of the selected open row's bill
    Tx60MsgHolder Fx;

    TGroupPaymentOpener GroupPayment;

    void LoadGroupList();
    void LoadOpenRows();
    // The group's figures as of now; with writeDiscounts the discount box is shared out over the
    // group's bills and stored in them. The discount box then takes up to the group's rent. A discount
    // beyond it raises web::UserError, nothing written.
    void ShowGroupDues(bool writeDiscounts);
    // Checks the right, then lets the operator pick the leaving units.
    void CheckOutClick();
    // Closes the picked units in the picker's order.
    void CheckOutGroupUnits(const TUnitsListRecArr& picked);
    void FindGroup(std::int64_t mainBillId);
    // The names of the units that could not be closed in the last check-out, with the reasons.
    const std::vector<std::string>& Failures() const { return failures_; }

private:
    struct Unit {
        std::string UnitId, UnitTypeName;
        TCheckOutRow Row;
        TCheckOutPost Post;
        std::string DiscountText;
        db::Currency InsuranceCredits, InsuranceDebits;
        db::Currency Dues;  // what remains on the bill at the moment out, once the group is settled
    };
    void groupChanged();
    void loadClosedRows();
    void clearTotals(bool keepDiscount);
    void showFigures(const TGroupDues* d);
    void showInsurance(db::Currency credits, db::Currency debits);
    void showGroup();
    void button(web::Button& b);
    void runCheckOut(const TUnitsListRecArr& picked, int date, int time);
    bool prepareUnit(const TUnitsListRec& pick, int date, int time, Unit& u);
    void settleNext();
    void unitClosed(const Unit& u, const TCheckOutClosing& c);
    void unitFailed(const Unit& u, const std::string& why);
    void finishRun();
    db::Currency currentGroup() const;

    std::deque<Unit> pending_;
    std::vector<std::string> failures_;
    db::Currency runGroup_, runCust_;
    int progress_ = 0, progressMax_ = 0;
};

// Checks "Open" on "Checkout_Group", then shows the session's group check-out.
void OpenCheckoutGroup();
// Puts the opener into the main menu's "Check out Group".
void RegisterGroupCheckout();
