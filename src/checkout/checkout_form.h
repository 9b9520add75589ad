#pragma once

// The check-out form (TCheckOut, "Check out", screen key "Check_Out"): closes the open stay row of
// one rented unit. It shows the guest, the stay, the bill's earlier rows and the summary of the
// check-out, takes the moment out and a discount, and on "Ok" closes the stay (checkout_close.h):
// at once when nothing remains to pay, else through a collection or outlay voucher whose save holds
// the closing. After the commit it refreshes the board's tile, prints the stay invoice, sends the
// notices and reports the check-out to the tourism platform.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cash/voucher_form.h"
#include "checkout/checkout_close.h"
#include "foundation/msg_holder.h"
#include "platform/web/user_error.h"
#include "platform/web/web.h"

// Gets the unit whose stay was closed.
using TCheckOutCallback = std::function<void(const db::Variant& unitId)>;

class TCheckOut : public web::Form {
public:
    TCheckOut();

    web::Panel& PBody = add<web::Panel>("PBody");
    web::Panel& PLeft = PBody.add<web::Panel>("PLeft");
    web::Panel& PRight = PBody.add<web::Panel>("PRight");

    // The invoice summary.
    web::GroupBox& gbSummary = PLeft.add<web::GroupBox>("gbSummary");
    web::Panel& PInvoice = gbSummary.add<web::Panel>("PInvoice");
    web::Edit& xBill_id = PInvoice.add<web::Edit>("xBill_id");
    web::NumberEdit& edDisc = PInvoice.add<web::NumberEdit>("edDisc");
    web::Panel& PFigures = gbSummary.add<web::Panel>("PFigures");
    // One line per figure: its caption, then its amount.
    web::Panel& PTotalCost_b = PFigures.add<web::Panel>("PTotalCost_b");
    web::Label& xLabel1 = PTotalCost_b.add<web::Label>("xLabel1");
    web::Label& xTotalCost_b_ = PTotalCost_b.add<web::Label>("xTotalCost_b_");
    web::Panel& PTotalCost_c = PFigures.add<web::Panel>("PTotalCost_c");
    web::Label& xLabel2 = PTotalCost_c.add<web::Label>("xLabel2");
    web::Label& xTotalCost_c_ = PTotalCost_c.add<web::Label>("xTotalCost_c_");
    web::Panel& PTotalCost_a = PFigures.add<web::Panel>("PTotalCost_a");
    web::Label& xLabel3 = PTotalCost_a.add<web::Label>("xLabel3");
    web::Label& xTotalCost_a_ = PTotalCost_a.add<web::Label>("xTotalCost_a_");
    web::Panel& PAdded_Tax_amount = PFigures.add<web::Panel>("PAdded_Tax_amount");
    web::Label& xLabel4 = PAdded_Tax_amount.add<web::Label>("xLabel4");
    web::Label& xAdded_Tax_amount = PAdded_Tax_amount.add<web::Label>("xAdded_Tax_amount");
    web::Panel& PAdded_Tax_amount2 = PFigures.add<web::Panel>("PAdded_Tax_amount2");
    web::Label& xLabel5 = PAdded_Tax_amount2.add<web::Label>("xLabel5");
    web::Label& xAdded_Tax_amount2 = PAdded_Tax_amount2.add<web::Label>("xAdded_Tax_amount2");
    web::Panel& PTax_Balady_amount = PFigures.add<web::Panel>("PTax_Balady_amount");
    web::Label& xLabel6 = PTax_Balady_amount.add<web::Label>("xLabel6");
    web::Label& xTax_Balady_amount = PTax_Balady_amount.add<web::Label>("xTax_Balady_amount");
    web::Panel& PTotalCredits = PFigures.add<web::Panel>("PTotalCredits");
    web::Label& xLabel7 = PTotalCredits.add<web::Label>("xLabel7");
    web::Label& xTotalCredits_ = PTotalCredits.add<web::Label>("xTotalCredits_");
    web::Panel& PTotalDue = PFigures.add<web::Panel>("PTotalDue");
    web::Label& xLabel13 = PTotalDue.add<web::Label>("xLabel13");
    web::Label& xTotalDue_ = PTotalDue.add<web::Label>("xTotalDue_");
    web::Panel& pnlSuite = PLeft.add<web::Panel>("pnlSuite");
    web::CheckBox& chIs_Suite = pnlSuite.add<web::CheckBox>("chIs_Suite");
    web::Edit& xAtt_Units_Id = pnlSuite.add<web::Edit>("xAtt_Units_Id");
    web::Edit& xAtt_Bill_id = pnlSuite.add<web::Edit>("xAtt_Bill_id");

    // The guest.
    web::GroupBox& gbGuest = PRight.add<web::GroupBox>("gbGuest");
    web::Edit& xCust_id = gbGuest.add<web::Edit>("xCust_id");
    web::Edit& xCustName = gbGuest.add<web::Edit>("xCustName");
    web::Edit& XDuesStr1 = gbGuest.add<web::Edit>("XDuesStr1");

    // The insurance side.
    web::GroupBox& gbInsurance = PLeft.add<web::GroupBox>("gbInsurance");
    web::Button& btnCollectInsurance = gbInsurance.add<web::Button>("btnCollectInsurance");
    web::Button& btnOutlayInsurance = gbInsurance.add<web::Button>("btnOutlayInsurance");
    web::Button& btnDamages = gbInsurance.add<web::Button>("btnDamages");
    web::Button& btnFromInsurance = gbInsurance.add<web::Button>("btnFromInsurance");
    web::Button& btnToInsurance = gbInsurance.add<web::Button>("btnToInsurance");

    // The current rent.
    web::GroupBox& gbRent = PRight.add<web::GroupBox>("gbRent");
    web::Panel& PUnit = gbRent.add<web::Panel>("PUnit");
    web::Edit& xUnit_id = PUnit.add<web::Edit>("xUnit_id");
    web::Edit& xUnitTypeName = PUnit.add<web::Edit>("xUnitTypeName");
    web::Edit& xRateTypeName = PUnit.add<web::Edit>("xRateTypeName");
    web::Edit& xFreq = PUnit.add<web::Edit>("xFreq");
    web::Panel& PIn = gbRent.add<web::Panel>("PIn");
    web::Edit& xDate_in = PIn.add<web::Edit>("xDate_in");
    web::Edit& xDate_inH = PIn.add<web::Edit>("xDate_inH");
    web::TimeEdit& tpTimeIn = PIn.add<web::TimeEdit>("tpTimeIn");
    web::Panel& POut = gbRent.add<web::Panel>("POut");
    web::Label& lblDateOutCap = POut.add<web::Label>("lblDateOutCap");
    web::Label& lblDate_out = POut.add<web::Label>("lblDate_out");
    web::Button& btnDateOut = POut.add<web::Button>("btnDateOut");
    web::Label& lblDate_outH = POut.add<web::Label>("lblDate_outH");
    web::Button& btnDateOutH = POut.add<web::Button>("btnDateOutH");
    web::TimeEdit& tpTimeOut = POut.add<web::TimeEdit>("tpTimeOut");
    web::Panel& PTax = gbRent.add<web::Panel>("PTax");
    web::Edit& xRowTax = PTax.add<web::Edit>("xRowTax");
    web::Edit& xRowTax2 = PTax.add<web::Edit>("xRowTax2");
    web::Edit& xRowBalady = PTax.add<web::Edit>("xRowBalady");
    web::Panel& PCurrent = gbRent.add<web::Panel>("PCurrent");
    web::Edit& xRate = PCurrent.add<web::Edit>("xRate");
    web::Edit& xRate_Extra_Day = PCurrent.add<web::Edit>("xRate_Extra_Day");
    web::Edit& xCurrentServices = PCurrent.add<web::Edit>("xCurrentServices");
    web::Edit& xCurrentRent = PCurrent.add<web::Edit>("xCurrentRent");

    // The bill's closed rows.
    web::GroupBox& gbOld = add<web::GroupBox>("gbOld");
    web::Grid& gOld = gbOld.add<web::Grid>("gOld");

    web::Panel& ToolBar = add<web::Panel>("ToolBar");
    // The days the stay ran over, beside the buttons that close it.
    web::Label& lblDaysInc = ToolBar.add<web::Label>("lblDaysInc");
    web::Button& btnOk = ToolBar.add<web::Button>("btnOk");
    web::Button& btnCancel = ToolBar.add<web::Button>("btnCancel");
    web::Button& btnClose = ToolBar.add<web::Button>("btnClose");

    web::DataSet db;   // "CheckOut1": the open stay row
    web::DataSet db2;  // "CheckOut2": the bill's closed rows
    Tx60MsgHolder Fx;

    // Opener's state.
    db::Currency BillId;
    int RowId = 0;
    TCheckOutCallback OnCheckedOut;

    // Reads the stay and shows it with the moment out set to the server's present; errors are shown
    // and the form keeps what was loaded.
    void LoadBill();
    // The open row as the computation takes it.
    TCheckOutRow CurrentRow() const;
    // Recomputes and shows the summary; the discount box then takes up to the rent and services shown.
    void ShowTotals();
    // "Ok": the checks, then the closing; the voucher forms answer through Notify.
    void CheckOutClick();
    // The voucher forms' result: refused or left (stage 0), about to be written (1), written with the
    // stay closed (2).
    void Notify(const VoucherResultArray& values);
    void RefreshAfterInsurance();
    void ShowInsuranceButtons();
    // Sets the picked time out, or refuses one before the time in on a one-day stay.
    void TimePickerChanged(int hhmm);

private:
    void calcFields();
    void showDateOut();
    void updateOkCancel();
    void pickDateOut(bool hijri);
    void doCheckOut();
    void afterClosing(const TCheckOutClosing& c);
    TCheckOutPost currentPost() const;

    int storedDateOut_ = 0, storedTimeOut_ = 0;
    int shownTimeOut_ = 0;
    db::Currency insuranceCredits_, insuranceDebits_;
    db::Currency remaining_;  // what the voucher settles, from the check-out's preview
    std::shared_ptr<std::optional<TCheckOutClosing>> closing_;
    bool loading_ = false;
};

// Checks "Open" on "Check_Out", then shows the form on the open stay row (RowId, BillId).
void OpenCheckOut(int RowId, db::Currency BillId, TCheckOutCallback OnCheckedOut);
