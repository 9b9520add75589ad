#pragma once

// The units due out (TRep480): the rented units whose open stay row ends between two dates, with
// the guest, the stay dates and the bill's figures, printed from the layout "Checkout_units_today".
// A small modal dialog with the date range, opened from the main menu and the main page's
// "Check out Today" button.

#include <optional>

#include "checkout/checkout_date_filter.h"
#include "platform/db/recordset.h"
#include "platform/web/web.h"

inline constexpr const char* kUnitsDueOutScreen = "Rep_480";

class TRep480 : public web::Form {
public:
    TRep480();

    web::Panel& FormCap = add<web::Panel>("FormCap");
    web::Label& lblCap = FormCap.add<web::Label>("lblCap");
    web::Panel& PFrom = add<web::Panel>("PFrom");
    web::Label& lblFrom = PFrom.add<web::Label>("lblFrom");
    web::Button& btnFromG = PFrom.add<web::Button>("btnFromG");
    web::Label& lblFromG = PFrom.add<web::Label>("lblFromG");
    web::Button& btnFromH = PFrom.add<web::Button>("btnFromH");
    web::Label& lblFromH = PFrom.add<web::Label>("lblFromH");
    web::Panel& PTo = add<web::Panel>("PTo");
    web::Label& lblTo = PTo.add<web::Label>("lblTo");
    web::Button& btnToG = PTo.add<web::Button>("btnToG");
    web::Label& lblToG = PTo.add<web::Label>("lblToG");
    web::Button& btnToH = PTo.add<web::Button>("btnToH");
    web::Label& lblToH = PTo.add<web::Label>("lblToH");
    web::Label& lblLoading = add<web::Label>("lblLoading");
    web::CheckBox& chArabic = add<web::CheckBox>("chArabic");
    web::Panel& PBottom = add<web::Panel>("PBottom");
    web::Button& btnPRint = PBottom.add<web::Button>("btnPRint");
    web::Button& btnDesign = PBottom.add<web::Button>("btnDesign");
    web::Button& btnOk = PBottom.add<web::Button>("btnOk");

    TCheckoutDateFilter From{*this, btnFromG, btnFromH, lblFromG, lblFromH};
    TCheckoutDateFilter To{*this, btnToG, btnToH, lblToG, lblToH};

    // Both ends on today; the report's language follows the session's.
    void Start();
    // The rows of the report: the units of the session's hotel with an open stay row ending between
    // the dates, by unit; nothing when the statement failed (the box is shown).
    std::optional<db::Recordset> DueOutRows() const;
    // "Incorrect date range." without both dates; otherwise prints.
    void btnPRintClick();
    void btnOkClick() { close(web::mrOk); }
};

// Needs "Open" on the check-out's screen; shows the dialog modally.
void OpenRep480();
