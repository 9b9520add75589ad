#pragma once

// The general settings editor (TSettingsGeneral): the session hotel's settings record on tab pages,
// written back as a whole to table Settings. Its own pages are "  General settings", "Firm setup",
// "  Vouchers settings", "  Desktop settings" and "General Naming"; the pages of the encoders,
// messaging and outside platforms are TDeviceSettingsPages (device_settings.h).
//
// Opening reads the record again from the database, and so does saving, just before the pages are
// copied over it: settings the editor does not show (the desktop lock, the automatic jobs' stamps)
// keep what other sessions wrote meanwhile. A save that fails changes neither the database nor the
// session's record, and the form stays open.
//
// Locks: a hotel with stay rows keeps its day start and end (and "Apply day start and end time")
// until the built-in administrator or the holder of the maintenance code unlocks them; a hotel with
// bills keeps "One rent bill for room at the same time " and the invoice serial start, and one with
// vouchers of a type keeps that type's serial start; the tax authority's compliance, once saved on,
// stays on.
//
// Rights: the pages "  General settings" and "  Vouchers settings" need "Open" on
// "Settings_General" and "Settings_Vouchers", "  Desktop settings" on "Settings_Desktop"; the pages
// that hold the credentials of the outside services, "Firm setup" and "General Naming" follow
// "Settings_General" too. A page is saved only with the Edit right of its screen; without it the page
// is shown read-only, and a save with no page to change is refused. The window is bound to the screen
// of the general page when it shows it, else of the vouchers page: it closes, with the dialogs it
// opened, once the user may no longer open that page.

#include <filesystem>
#include <string>

#include "foundation/msg_holder.h"
#include "platform/web/web.h"
#include "session/settings.h"
#include "shell/device_settings.h"

class TSettingsGeneral : public web::Form {
public:
    TSettingsGeneral();
    ~TSettingsGeneral() override;

    web::PageControl& pc = add<web::PageControl>("pc");
    web::TabSheet& tsGeneral = pc.addPage("tsGeneral", "");
    web::TabSheet& tsFirm = pc.addPage("tsFirm", "");
    web::TabSheet& tsVouchers = pc.addPage("tsVouchers", "");
    web::TabSheet& tsDesktop = pc.addPage("tsDesktop", "");
    web::TabSheet& tsNaming = pc.addPage("tsNaming", "");
    web::ScrollBox& sbGeneral = tsGeneral.add<web::ScrollBox>("sbGeneral");
    web::ScrollBox& sbFirm = tsFirm.add<web::ScrollBox>("sbFirm");
    web::ScrollBox& sbVouchers = tsVouchers.add<web::ScrollBox>("sbVouchers");
    web::ScrollBox& sbDesktop = tsDesktop.add<web::ScrollBox>("sbDesktop");
    web::ScrollBox& sbNaming = tsNaming.add<web::ScrollBox>("sbNaming");

    // "  General settings".
    web::Panel& PTaxes = sbGeneral.add<web::Panel>("PTaxes");
    web::Edit& xTaxPercent = PTaxes.add<web::Edit>("xTaxPercent");
    web::Edit& xBaladyPercent = PTaxes.add<web::Edit>("xBaladyPercent");
    web::Edit& xTourismFee = PTaxes.add<web::Edit>("xTourismFee");
    web::ComboBox& cbHotelRate = PTaxes.add<web::ComboBox>("cbHotelRate");
    web::Panel& PSocial = sbGeneral.add<web::Panel>("PSocial");
    web::Edit& xSnapchat = PSocial.add<web::Edit>("xSnapchat");
    web::Edit& xInstagram = PSocial.add<web::Edit>("xInstagram");
    web::Edit& xWhatsApp = PSocial.add<web::Edit>("xWhatsApp");
    web::GroupBox& gbDay = sbGeneral.add<web::GroupBox>("gbDay");
    web::CheckBox& chUseDayCheck = gbDay.add<web::CheckBox>("chUseDayCheck");
    web::Panel& PDayTimes = gbDay.add<web::Panel>("PDayTimes");
    web::TimeEdit& xDayStart = PDayTimes.add<web::TimeEdit>("xDayStart");
    web::TimeEdit& xDayEnd = PDayTimes.add<web::TimeEdit>("xDayEnd");
    web::Button& btnChangeDay = gbDay.add<web::Button>("btnChangeDay");
    web::Button& btnAdminPassword = gbDay.add<web::Button>("btnAdminPassword");
    web::Panel& POptions = sbGeneral.add<web::Panel>("POptions");
    web::CheckBox& chAutoPreparing = POptions.add<web::CheckBox>("chAutoPreparing");
    web::CheckBox& chAllowDues = POptions.add<web::CheckBox>("chAllowDues");
    web::CheckBox& chRestrictIdentity = POptions.add<web::CheckBox>("chRestrictIdentity");
    web::CheckBox& chAutoValidateRes = POptions.add<web::CheckBox>("chAutoValidateRes");
    web::CheckBox& chRunCreditsAdvise = POptions.add<web::CheckBox>("chRunCreditsAdvise");
    web::CheckBox& chTimeAM_PM = POptions.add<web::CheckBox>("chTimeAM_PM");
    web::CheckBox& chRestrictCheckInDate = POptions.add<web::CheckBox>("chRestrictCheckInDate");
    web::Panel& PAutoExtention = POptions.add<web::Panel>("PAutoExtention");
    web::CheckBox& chCheckAutoExtention = PAutoExtention.add<web::CheckBox>("chCheckAutoExtention");
    web::Edit& xAutoExtentionLimit = PAutoExtention.add<web::Edit>("xAutoExtentionLimit");
    web::CheckBox& chAllowInsuranceCashBook = POptions.add<web::CheckBox>("chAllowInsuranceCashBook");
    web::CheckBox& chShowHijri = POptions.add<web::CheckBox>("chShowHijri");
    web::CheckBox& chRoomSingleBill = POptions.add<web::CheckBox>("chRoomSingleBill");
    web::CheckBox& chUseTotalsAprox = POptions.add<web::CheckBox>("chUseTotalsAprox");
    web::RadioGroup& rgRounding = POptions.add<web::RadioGroup>("rgRounding");
    web::CheckBox& chUseMaxUnitPrice = POptions.add<web::CheckBox>("chUseMaxUnitPrice");
    web::CheckBox& chShowBackupRes = POptions.add<web::CheckBox>("chShowBackupRes");
    web::CheckBox& chRoomCostIncludeTaxes = POptions.add<web::CheckBox>("chRoomCostIncludeTaxes");
    web::CheckBox& chCustMustPay = POptions.add<web::CheckBox>("chCustMustPay");
    web::CheckBox& chCustMustPayFull = POptions.add<web::CheckBox>("chCustMustPayFull");

    // "Firm setup".
    web::Panel& PLogo = sbFirm.add<web::Panel>("PLogo");
    web::Image& imgLogo = PLogo.add<web::Image>("imgLogo");
    web::FileUpload& upLogo = PLogo.add<web::FileUpload>("upLogo");
    web::Button& btnDelLogo = PLogo.add<web::Button>("btnDelLogo");
    web::Panel& PFirm = sbFirm.add<web::Panel>("PFirm");
    web::Edit& xFirmName = PFirm.add<web::Edit>("xFirmName");
    web::Edit& xFirmAddress = PFirm.add<web::Edit>("xFirmAddress");
    web::Edit& xFirmNameE = PFirm.add<web::Edit>("xFirmNameE");
    web::Edit& xFirmAddressE = PFirm.add<web::Edit>("xFirmAddressE");
    web::Edit& xFirmPhone = PFirm.add<web::Edit>("xFirmPhone");
    web::Edit& xFirmFax = PFirm.add<web::Edit>("xFirmFax");
    web::Edit& xTaxNumber = PFirm.add<web::Edit>("xTaxNumber");
    web::CheckBox& chZakat = sbFirm.add<web::CheckBox>("chZakat");
    web::Label& lblZakatNote = sbFirm.add<web::Label>("lblZakatNote");
    web::CheckBox& chAddTaxNoForCustomer = sbFirm.add<web::CheckBox>("chAddTaxNoForCustomer");

    // "  Vouchers settings".
    web::Panel& PFooters = sbVouchers.add<web::Panel>("PFooters");
    web::GroupBox& gbCreditFooter = PFooters.add<web::GroupBox>("gbCreditFooter");
    web::GroupBox& gbDebitFooter = PFooters.add<web::GroupBox>("gbDebitFooter");
    web::Panel& PSerials = sbVouchers.add<web::Panel>("PSerials");
    web::Edit& xCreditSerial = PSerials.add<web::Edit>("xCreditSerial");
    web::Edit& xDebitSerial = PSerials.add<web::Edit>("xDebitSerial");
    web::Edit& xInvoiceSerial = PSerials.add<web::Edit>("xInvoiceSerial");

    // "  Desktop settings".
    web::Button& btnBackground = sbDesktop.add<web::Button>("btnBackground");
    web::Button& btnUnitFont = sbDesktop.add<web::Button>("btnUnitFont");
    web::Button& btnStatusFont = sbDesktop.add<web::Button>("btnStatusFont");
    web::CheckBox& chActionToolbar = sbDesktop.add<web::CheckBox>("chActionToolbar");
    web::CheckBox& chTransactionToolbar = sbDesktop.add<web::CheckBox>("chTransactionToolbar");

    // "General Naming".
    web::Edit& xUnitSingle = sbNaming.add<web::Edit>("xUnitSingle");
    web::Edit& xUnitPlural = sbNaming.add<web::Edit>("xUnitPlural");
    web::Edit& xCustomerSingle = sbNaming.add<web::Edit>("xCustomerSingle");
    web::Edit& xCustomerPlural = sbNaming.add<web::Edit>("xCustomerPlural");
    web::Edit& xUnitSingleE = sbNaming.add<web::Edit>("xUnitSingleE");
    web::Edit& xUnitPluralE = sbNaming.add<web::Edit>("xUnitPluralE");
    web::Edit& xCustomerSingleE = sbNaming.add<web::Edit>("xCustomerSingleE");
    web::Edit& xCustomerPluralE = sbNaming.add<web::Edit>("xCustomerPluralE");

    // The pages of the encoders, messaging and outside platforms.
    TDeviceSettingsPages Devices{pc};

    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnOk = buttons.add<web::Button>("btnOk");
    web::Button& btnCancel = buttons.add<web::Button>("btnCancel");

    Tx60MsgHolder Msg;

    // The five footer edits of each voucher kind.
    web::Edit* CreditFooter[5] = {};
    web::Edit* DebitFooter[5] = {};

    // Reads the record from the database and fills every page. A record that cannot be read ends
    // the handler with its error.
    void LoadSettings();
    // Copies the pages into a freshly read record, saves it, sets every open stay row's time out to
    // the day end and closes with mrOk.
    void btnOkClick();
    // The administrator login, else the maintenance code, unlocks the day start and end.
    void btnChangeDayClick();
    void LogoUploaded(const web::UploadedFile& file);
    void btnDelLogoClick();
    // The chosen hotel category proposes its municipality fee.
    void cbHotelRateChange();
    void UpdateDependents();
    // The day start and end may be changed now.
    void UnlockDay();

    // The logo file name the next save stores (empty: none).
    const std::string& LogoPath() const { return logoPath_; }

private:
    void showLogo();
    void fillControls(const TAppSetupDataRec& r);
    void storeControls(TAppSetupDataRec& r);
    void checkControls() const;

    // Whether the user may change a page: the Edit right of the screen it belongs to.
    bool pageEditable(const web::TabSheet& page) const;

    // A logo uploaded here that no saved record names yet: it goes when replaced, deleted or left
    // unsaved.
    void discardUnsavedLogo();

    bool dayLocked_ = false;
    std::string logoPath_;
    std::filesystem::path unsavedLogo_;
    bool editGeneral_ = false, editVouchers_ = false, editDesktop_ = false;
};

// The editor is open to every logged-in user; its pages follow the user's rights, and so does its
// window.
void OpenSettingsGeneral();

// The code that unlocks the day start and end, asked when the administrator login was not passed.
class TSettingsMaintenanceCode : public web::Form {
public:
    TSettingsMaintenanceCode();

    web::Edit& xCode = add<web::Edit>("xCode");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnOk = buttons.add<web::Button>("btnOk");
    web::Button& btnCancel = buttons.add<web::Button>("btnCancel");

    // Whether the typed code was right; the code itself is not kept.
    bool Accepted = false;
};
