#pragma once

// The information form TfrxentInfo ("  Unit Status", screen key "RentInfo"): for one unit of the
// board, a copy of its tile, the current rent of a chosen invoice, its guest, the unit's type and
// prices, the invoice's summary and the list of the unit's open invoices. It only reads.

#include <string>

#include "board/master_layout.h"
#include "foundation/msg_holder.h"
#include "platform/web/web.h"

class TfrxentInfo : public web::Form {
public:
    TfrxentInfo();

    web::Panel& PTile = add<web::Panel>("PTile");
    TVireltanUnit& InfoTile = PTile.add<TVireltanUnit>("InfoTile");
    web::Panel& PTop = add<web::Panel>("PTop");
    web::GroupBox& gbRent = PTop.add<web::GroupBox>("gbRent");
    web::GroupBox& gbGuest = PTop.add<web::GroupBox>("gbGuest");
    web::Panel& PBottom = add<web::Panel>("PBottom");
    web::GroupBox& gbUnit = PBottom.add<web::GroupBox>("gbUnit");
    web::GroupBox& gbSummary = PBottom.add<web::GroupBox>("gbSummary");
    web::Panel& pnlInvoices = add<web::Panel>("pnlInvoices");
    web::Grid& grdInvoices = pnlInvoices.add<web::Grid>("grdInvoices");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnOk = buttons.add<web::Button>("btnOk");

    web::DataSet dbinvoices;
    Tx60MsgHolder Fx;

    // The value label of a caption, by the caption's name ("RateType", "Guest", "Dues" ...).
    web::Label& Value(const std::string& name);

    // Copies the board's tile and lists its open invoices.
    void AttachInfoTile(const TVireltanUnit& source);
    void PrepareRentInfo();
    void ListUnitInvoices();
    // The panels for the selected invoice.
    void ShowRentInfo();

private:
    web::Label& line(web::GroupBox& box, const std::string& name, std::string caption);
    std::vector<std::pair<std::string, web::Label*>> values_;
    web::Label* freqCaption_ = nullptr;
};

// Needs "Open" on "RentInfo".
void OpenRentInfo(const TVireltanUnit& tile);
