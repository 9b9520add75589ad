#pragma once

// The customer editor (TCusTuniEdit, screen "Cust_Edit"): one row of Customers of the session's
// hotel, a guest or a company contact, with the names of its coded fields, a photo of the guest's
// identity document and the link to an account of the accounting database. Every save writes a
// "Cust_Edit|" line into the change journal.
//
// Openers. OpenCustEdit and OpenCustEditProc refuse silently unless the user may open "Cust_Edit";
// a new customer (a number not greater than 0, or one the hotel does not hold) also needs "Add".
// Callers pass 0 (the customer list's "Add"), -1 (a new guest from a booking form) or an existing
// number. "Close" saves a pending edit first (with every check; a refusal keeps the form open) and
// ends with mrOk; the form's CustId() then holds the row's number. The window's close box and Escape
// ask "Save changes?" about an unsaved edit first (Yes saves, No drops it, Cancel stays), then end
// as "Close" does.
//
// Rights: editing needs "Edit", a new row "Add" (the data set's guards; every combo and date edit
// puts the row into edit first, so the checks apply to them too).
//
// Saving checks, in order: a new row takes the hotel's largest number + 1 again; the trimmed name
// must not be empty; texts must fit their columns; with UseSCTH the gender, birth date, customer
// type and purpose of visit are required; then the identity check: a changed number held by
// another customer is refused; with RestrictIdentity the identity type and a number above 0 are
// required; another customer with the same identity asks whether to load that customer (the save
// is refused either way); another customer with the same name asks the same (Yes loads that one,
// No saves). A renumbered customer takes the hotel's reservations along, in one transaction with
// the row.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/msg_holder.h"
#include "platform/db/currency.h"
#include "platform/db/variant.h"
#include "platform/web/web.h"
#include "session/guarded_data.h"
#include "shell/typed_edits.h"

// A date edit of the editor: empty for a date of 0, and emptied back to 0 without complaint.
class TCustDateEdit : public Tx11DateEdit {
protected:
    void applyInput(const web::Json& v) override;
    void showField(const db::Variant& v) override;
};

class TCusTuniEdit : public web::Form {
public:
    TCusTuniEdit();

    web::PageControl& pc = add<web::PageControl>("pc");
    web::TabSheet& tsData = pc.addPage("tsData", "");
    web::TabSheet& tsPhoto = pc.addPage("tsPhoto", "");

    // Page "Customer data".
    web::ScrollBox& sbData = tsData.add<web::ScrollBox>("sbData");
    web::Panel& PMain = sbData.add<web::Panel>("PMain");
    web::Edit& xCust_id = PMain.add<web::Edit>("xCust_id");
    web::Edit& xCust_name = PMain.add<web::Edit>("xCust_name");
    web::CheckBox& chIs_blocked = PMain.add<web::CheckBox>("chIs_blocked");
    web::CheckBox& chIS_Company = PMain.add<web::CheckBox>("chIS_Company");

    web::GroupBox& gbIdentity = sbData.add<web::GroupBox>("gbIdentity");
    web::LookupCombo& cbID_type = gbIdentity.add<web::LookupCombo>("cbID_type");
    web::Edit& xID_number = gbIdentity.add<web::Edit>("xID_number");
    web::Edit& xID_office = gbIdentity.add<web::Edit>("xID_office");
    TCustDateEdit& xID_date = gbIdentity.add<TCustDateEdit>("xID_date");
    TCustDateEdit& xID_dateH = gbIdentity.add<TCustDateEdit>("xID_dateH");
    TCustDateEdit& xID_Exp_Date = gbIdentity.add<TCustDateEdit>("xID_Exp_Date");
    TCustDateEdit& xID_Exp_DateH = gbIdentity.add<TCustDateEdit>("xID_Exp_DateH");
    web::LookupCombo& cbNational_id = gbIdentity.add<web::LookupCombo>("cbNational_id");
    web::LookupCombo& cbReligion_id = gbIdentity.add<web::LookupCombo>("cbReligion_id");
    web::LookupCombo& cbGender = gbIdentity.add<web::LookupCombo>("cbGender");
    TCustDateEdit& xBirth_Date = gbIdentity.add<TCustDateEdit>("xBirth_Date");
    TCustDateEdit& xBirth_DateH = gbIdentity.add<TCustDateEdit>("xBirth_DateH");
    web::LookupCombo& cbJob_id = gbIdentity.add<web::LookupCombo>("cbJob_id");

    web::GroupBox& gbContact = sbData.add<web::GroupBox>("gbContact");
    web::Edit& xPhone_1 = gbContact.add<web::Edit>("xPhone_1");
    web::Edit& xPhone_2 = gbContact.add<web::Edit>("xPhone_2");
    web::Edit& xPhone_3 = gbContact.add<web::Edit>("xPhone_3");
    web::Edit& xCust_Email = gbContact.add<web::Edit>("xCust_Email");
    web::Edit& xAddress = gbContact.add<web::Edit>("xAddress");

    web::GroupBox& gbSponsor = sbData.add<web::GroupBox>("gbSponsor");
    web::Edit& xSP_name = gbSponsor.add<web::Edit>("xSP_name");
    web::Edit& xSP_address = gbSponsor.add<web::Edit>("xSP_address");
    web::Edit& xSP_Phone = gbSponsor.add<web::Edit>("xSP_Phone");
    web::Edit& xComp_name = gbSponsor.add<web::Edit>("xComp_name");
    web::Edit& xComp_Phone_1 = gbSponsor.add<web::Edit>("xComp_Phone_1");
    web::Edit& xComp_Address = gbSponsor.add<web::Edit>("xComp_Address");

    web::GroupBox& gbOther = sbData.add<web::GroupBox>("gbOther");
    web::LookupCombo& cbCustomerTypeId = gbOther.add<web::LookupCombo>("cbCustomerTypeId");
    web::LookupCombo& cbPurposeOfVisit_ID = gbOther.add<web::LookupCombo>("cbPurposeOfVisit_ID");
    web::Edit& xAcc_Cust_ID = gbOther.add<web::Edit>("xAcc_Cust_ID");
    web::Button& btnAccount = gbOther.add<web::Button>("btnAccount");
    web::Memo& xRemarks = sbData.add<web::Memo>("xRemarks");

    // Page "Customer ID photo".
    web::Panel& PPhotoTools = tsPhoto.add<web::Panel>("PPhotoTools");
    web::FileUpload& btnBrowse = PPhotoTools.add<web::FileUpload>("btnBrowse");
    web::Button& btnDelPhoto = PPhotoTools.add<web::Button>("btnDelPhoto");
    web::Button& btnScan = PPhotoTools.add<web::Button>("btnScan");
    web::Image& imgPhoto = tsPhoto.add<web::Image>("imgPhoto");

    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnSave = buttons.add<web::Button>("btnSave");
    web::Button& btnCancel = buttons.add<web::Button>("btnCancel");
    web::Button& btnClose = buttons.add<web::Button>("btnClose");

    Tx60ADODataSet dsCust;
    Tx60MsgHolder Fx;

    // Called after every save with the saved Cust_id.
    std::function<void(const db::Variant&)> OnResult;

    // The number the editor was opened with or last saved; 0 or -1 stand for a new customer.
    db::Currency CustId() const { return custId_; }
    // Opens the hotel's row of that number, or starts a new customer with the next free number when
    // there is none.
    void LoadCustomer(db::Currency custId);

    void btnSaveClick();
    void btnCancelClick();
    // Saves a pending edit (with every check), then closes with mrOk.
    void btnCloseClick();
    void btnAccountClick();
    void btnDelPhotoClick();
    // Keeps an uploaded picture as the row's identity photo (under "files/Photos/" of the start
    // folder) and saves the row. The Edit right and the row are checked before anything is kept;
    // a save that fails takes the kept file with it.
    void PhotoUploaded(const web::UploadedFile& file);

protected:
    // The window's close box (and Escape) asks about an unsaved edit, then acts as "Close".
    void closeRequested() override;

private:
    void fillCodeLists();
    void showState();
    void showPhoto();
    void switchTwin(std::string_view field);
    void beforePost();
    void identityCheck();
    void afterPost();
    void apply(web::UpdateKind kind);
    // Cancels the edit and shows another customer; the save that found it is refused.
    [[noreturn]] void loadOther(db::Currency otherId);

    db::Currency custId_;
    bool inserting_ = false;
    bool switching_ = false;
    bool touched_ = false;
};

using TCustEditResult = std::function<void(const db::Variant& custId)>;
using TCustEditClose = std::function<void(TCusTuniEdit& form, int result)>;

// Pictures that users upload (identity photos, the firm's logo) are kept in "files/Photos/" of the
// start folder under the 32 hexadecimal digits of a new GUID and the extension of what the file
// holds. Refuses a file larger than 10 MB or one whose bytes are no PNG, JPEG, GIF or BMP picture
// (PictureFileExtension), whatever its name; returns the new name.
std::string KeepUploadedPicture(const web::UploadedFile& file);
// What the upload buttons of those pictures offer in the browser's file box.
inline constexpr const char* kPictureUploadAccept = ".png,.jpg,.jpeg,.gif,.bmp";
// Shows a kept picture in the image (the files folder is not served: the picture goes out through
// the session's own folder); empty, or a name that is not a plain file name, clears the image.
void ShowStoredPicture(web::Image& image, const std::string& name);
// Where a kept picture lies (empty when it is not there, or the name is no plain file name), and its
// removal once no record names it.
std::filesystem::path StoredPicturePath(const std::string& name);
void DeleteStoredPicture(const std::string& name);

// Shows the editor modally; OnResult (may be empty) gets the number after every save.
void OpenCustEdit(db::Currency CustId, TCustEditResult OnResult = {});
// Shows the editor modally; OnClose gets the form and its modal result, after which the caller
// reads form.CustId(). Returns false at once.
bool OpenCustEditProc(TCustEditClose OnClose, db::Currency CustId);
