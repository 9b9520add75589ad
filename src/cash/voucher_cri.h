#pragma once

// The payment-details dialog (TVoucherCri): how the guest pays the rent being entered — amount,
// pay method and, for a cheque or a card, its number, maturity date, bank and card type. It fills a
// voucher record for the rent form, which writes the voucher itself; the dialog writes nothing.

#include <functional>

#include "foundation/msg_holder.h"
#include "platform/web/web.h"
#include "shell/voucher_record.h"

class TVoucherCri : public web::Form {
public:
    TVoucherCri();

    web::ComboBox& xPayMethod = add<web::ComboBox>("xPayMethod");
    web::NumberEdit& xPayedAmount = add<web::NumberEdit>("xPayedAmount");
    web::Edit& xCheck_id = add<web::Edit>("xCheck_id");
    web::Panel& PCheckDate = add<web::Panel>("PCheckDate");
    web::Edit& xCheck_date = PCheckDate.add<web::Edit>("xCheck_date");
    web::Button& btn_Check_date = PCheckDate.add<web::Button>("btn_Check_date");
    web::ComboBox& cmdb_Bank = add<web::ComboBox>("cmdb_Bank");
    web::ComboBox& cmdb_Cardtype = add<web::ComboBox>("cmdb_Cardtype");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnOk = buttons.add<web::Button>("btnOk");
    web::Button& btnCancel = buttons.add<web::Button>("btnCancel");

    // The record handed back on OK.
    TVouchers Voucher;

    // Enables the payment boxes by the chosen pay method's code.
    void xPayMethodChange();
    void btnCheckDateClick();
    // Fills the record from the boxes and closes with OK; refuses a negative amount and a cheque or
    // card paid without its data.
    void btnOkClick();

private:
    // Picked maturity date and its twin; 0 until one is picked.
    int pickedDate_ = 0;
    int pickedDateH_ = 0;
};

// Shows the dialog on a copy of the voucher; the callback gets the dialog and its modal result,
// and reads Voucher after mrOk. Returns false.
bool OpenVoucherCri(const TVouchers& voucher, std::function<void(TVoucherCri& dialog, int result)> callback);
