#pragma once

// The banks list TBanksList ("Banks Lists", screen key "Banks_List"): the hotel's banks, which
// cheque and card vouchers name, each linkable to its account in the accounting database. A bank
// that vouchers of the hotel name is not deleted.

#include "platform/web/web.h"
#include "session/guarded_data.h"

class TBanksList : public web::Form {
public:
    TBanksList();

    web::Panel& PBody = add<web::Panel>("PBody");
    web::Grid& grdBanks = PBody.add<web::Grid>("grdBanks");
    web::Panel& PDetail = PBody.add<web::Panel>("PDetail");
    web::Panel& PCode = PDetail.add<web::Panel>("PCode");
    web::Edit& xBankCode = PCode.add<web::Edit>("xBankCode");
    web::CheckBox& chActive = PCode.add<web::CheckBox>("chActive");
    web::Panel& PNames = PDetail.add<web::Panel>("PNames");
    web::Edit& xNameA = PNames.add<web::Edit>("xNameA");
    web::Edit& xNameE = PNames.add<web::Edit>("xNameE");
    web::Edit& xContact = PDetail.add<web::Edit>("xContact");
    web::Panel& PPhones = PDetail.add<web::Panel>("PPhones");
    web::Edit& xPhone1 = PPhones.add<web::Edit>("xPhone1");
    web::Edit& xPhone2 = PPhones.add<web::Edit>("xPhone2");
    web::Edit& xFax = PPhones.add<web::Edit>("xFax");
    web::Edit& xMobile = PPhones.add<web::Edit>("xMobile");
    web::Panel& PNet = PDetail.add<web::Panel>("PNet");
    web::Edit& xEMail = PNet.add<web::Edit>("xEMail");
    web::Edit& xWeb = PNet.add<web::Edit>("xWeb");
    web::Panel& PNotes = PDetail.add<web::Panel>("PNotes");
    web::Memo& xAddress = PNotes.add<web::Memo>("xAddress");
    web::Memo& xRemarks = PNotes.add<web::Memo>("xRemarks");
    web::Panel& PAccount = PDetail.add<web::Panel>("PAccount");
    web::NumberEdit& xAccount = PAccount.add<web::NumberEdit>("xAccount");
    web::Button& btnAccount = PAccount.add<web::Button>("btnAccount");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnAdd = buttons.add<web::Button>("btnAdd");
    web::Button& btnDelete = buttons.add<web::Button>("btnDelete");
    web::Button& btnSave = buttons.add<web::Button>("btnSave");
    web::Button& btnCancel = buttons.add<web::Button>("btnCancel");
    web::Button& btnExit = buttons.add<web::Button>("btnExit");

    Tx60ADODataSet dsBanks;

    void LoadBanks();
    void btnDeleteClick();
    void btnAccountClick();
};

// Opens the banks list when the user may open "Banks_List".
void OpenBanksList();
