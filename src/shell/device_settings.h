#pragma once

// The pages of the general settings editor for the door-lock card encoders, the SMS gateway, the
// mail sender, the tourism authority's platform and the municipality platform: "Tesa setup",
// "Temic Hotel Lock v20" (always hidden, nothing on it is loaded or saved), "SMS", "Mail Sender",
// "ZK Hotel Lock ", "SCTH (National Tourist Monitoring Platform)" and "Municipality fee Platform ".
// The editor loads and saves them with the rest of the settings record.
//
// Secrets (the SMS and mail passwords, the platform's password and API key, the municipality token)
// never go to the browser: their edits start empty, saying whether a value is stored, and a stored
// value is replaced only by one the user types. A typed secret is taken out of its edit as soon as
// it is copied into the record. A secret goes only where it was typed for: when the host or address
// of its service changes and the secret is not typed again, the stored one is cleared, so that nobody
// can send it to a listener of his own.

#include <string>
#include <vector>

#include "platform/web/web.h"
#include "session/settings.h"

class TDeviceSettingsPages {
public:
    // Adds the pages, in their order, to the editor's page control.
    explicit TDeviceSettingsPages(web::PageControl& pages);

    web::TabSheet& tsTesa;
    web::TabSheet& tsTemic;
    web::TabSheet& tsSMS;
    web::TabSheet& tsMail;
    web::TabSheet& tsZK;
    web::TabSheet& tsSCTH;
    web::TabSheet& tsMunicipality;

    web::ScrollBox& sbTesa = tsTesa.add<web::ScrollBox>("sbTesa");
    web::ScrollBox& sbSMS = tsSMS.add<web::ScrollBox>("sbSMS");
    web::ScrollBox& sbMail = tsMail.add<web::ScrollBox>("sbMail");
    web::ScrollBox& sbZK = tsZK.add<web::ScrollBox>("sbZK");
    web::ScrollBox& sbSCTH = tsSCTH.add<web::ScrollBox>("sbSCTH");
    web::ScrollBox& sbMunicipality = tsMunicipality.add<web::ScrollBox>("sbMunicipality");

    // "Tesa setup".
    web::RadioGroup& rgTesaCom = sbTesa.add<web::RadioGroup>("rgTesaCom");
    web::Panel& PTesa = sbTesa.add<web::Panel>("PTesa");
    web::ComboBox& cbTesaBaud = PTesa.add<web::ComboBox>("cbTesaBaud");
    web::Edit& xTesaDelay = PTesa.add<web::Edit>("xTesaDelay");
    web::Edit& xTesaTimeOut = PTesa.add<web::Edit>("xTesaTimeOut");
    web::Edit& xTesaEncoder = PTesa.add<web::Edit>("xTesaEncoder");
    web::CheckBox& chTesaEject = sbTesa.add<web::CheckBox>("chTesaEject");

    // "SMS".
    web::CheckBox& chSMSAllow = sbSMS.add<web::CheckBox>("chSMSAllow");
    web::Panel& gbSMS = sbSMS.add<web::Panel>("gbSMS");
    web::Panel& PSMSAccount = gbSMS.add<web::Panel>("PSMSAccount");
    web::Edit& xSMSDomain = PSMSAccount.add<web::Edit>("xSMSDomain");
    web::Edit& xSMSUser = PSMSAccount.add<web::Edit>("xSMSUser");
    web::Edit& xSMSPassword = PSMSAccount.add<web::Edit>("xSMSPassword");
    web::Edit& xSMSSender = PSMSAccount.add<web::Edit>("xSMSSender");
    web::CheckBox& chSMSUnicode = PSMSAccount.add<web::CheckBox>("chSMSUnicode");
    web::RadioGroup& rgSMSLang = PSMSAccount.add<web::RadioGroup>("rgSMSLang");
    web::Panel& PSMSGroups = gbSMS.add<web::Panel>("PSMSGroups");
    web::Panel& PSMSMan = PSMSGroups.add<web::Panel>("PSMSMan");
    web::CheckBox& chSMSToManager = PSMSMan.add<web::CheckBox>("chSMSToManager");
    web::GroupBox& gbSMSManager = PSMSMan.add<web::GroupBox>("gbSMSManager");
    web::Edit& xSMSManNumbers = gbSMSManager.add<web::Edit>("xSMSManNumbers");
    web::CheckBox& chManAfterRes = gbSMSManager.add<web::CheckBox>("chManAfterRes");
    web::CheckBox& chManAfterRent = gbSMSManager.add<web::CheckBox>("chManAfterRent");
    web::CheckBox& chManAfterCheckout = gbSMSManager.add<web::CheckBox>("chManAfterCheckout");
    web::CheckBox& chManAfterChangeRoom = gbSMSManager.add<web::CheckBox>("chManAfterChangeRoom");
    web::Panel& PManEndDay = gbSMSManager.add<web::Panel>("PManEndDay");
    web::CheckBox& chManEndDay = PManEndDay.add<web::CheckBox>("chManEndDay");
    web::TimeEdit& xManEndDayTime = PManEndDay.add<web::TimeEdit>("xManEndDayTime");
    web::CheckBox& chManHeader = gbSMSManager.add<web::CheckBox>("chManHeader");
    web::Edit& xManHeader = gbSMSManager.add<web::Edit>("xManHeader");
    web::CheckBox& chManCustomer = gbSMSManager.add<web::CheckBox>("chManCustomer");
    web::CheckBox& chManUnitData = gbSMSManager.add<web::CheckBox>("chManUnitData");
    web::CheckBox& chManReservations = gbSMSManager.add<web::CheckBox>("chManReservations");
    web::CheckBox& chManFooter = gbSMSManager.add<web::CheckBox>("chManFooter");
    web::Edit& xManFooter = gbSMSManager.add<web::Edit>("xManFooter");
    web::CheckBox& chManInvData = gbSMSManager.add<web::CheckBox>("chManInvData");
    web::Panel& PSMSCust = PSMSGroups.add<web::Panel>("PSMSCust");
    web::CheckBox& chSMSToCustomer = PSMSCust.add<web::CheckBox>("chSMSToCustomer");
    web::GroupBox& gbSMSCustomer = PSMSCust.add<web::GroupBox>("gbSMSCustomer");
    web::CheckBox& chCustAfterRes = gbSMSCustomer.add<web::CheckBox>("chCustAfterRes");
    web::CheckBox& chCustAfterRent = gbSMSCustomer.add<web::CheckBox>("chCustAfterRent");
    web::CheckBox& chCustAfterCheckout = gbSMSCustomer.add<web::CheckBox>("chCustAfterCheckout");
    web::CheckBox& chCustAfterChangeRoom = gbSMSCustomer.add<web::CheckBox>("chCustAfterChangeRoom");
    web::CheckBox& chCustHeader = gbSMSCustomer.add<web::CheckBox>("chCustHeader");
    web::Edit& xCustHeader = gbSMSCustomer.add<web::Edit>("xCustHeader");
    web::CheckBox& chCustCustomer = gbSMSCustomer.add<web::CheckBox>("chCustCustomer");
    web::CheckBox& chCustUnitData = gbSMSCustomer.add<web::CheckBox>("chCustUnitData");
    web::CheckBox& chCustReservations = gbSMSCustomer.add<web::CheckBox>("chCustReservations");
    web::CheckBox& chCustFooter = gbSMSCustomer.add<web::CheckBox>("chCustFooter");
    web::Edit& xCustFooter = gbSMSCustomer.add<web::Edit>("xCustFooter");
    web::CheckBox& chCustInvData = gbSMSCustomer.add<web::CheckBox>("chCustInvData");

    // "Mail Sender".
    web::CheckBox& chMailAllow = sbMail.add<web::CheckBox>("chMailAllow");
    web::Panel& PMail = sbMail.add<web::Panel>("PMail");
    web::Panel& PMailAccount = PMail.add<web::Panel>("PMailAccount");
    web::Edit& xMailFrom = PMailAccount.add<web::Edit>("xMailFrom");
    web::Edit& xMailPassword = PMailAccount.add<web::Edit>("xMailPassword");
    web::Edit& xMailHost = PMailAccount.add<web::Edit>("xMailHost");
    web::Edit& xMailPort = PMailAccount.add<web::Edit>("xMailPort");
    web::Edit& xMailBCC = PMailAccount.add<web::Edit>("xMailBCC");
    web::Edit& xMailCC = PMailAccount.add<web::Edit>("xMailCC");
    web::Panel& PMailGroups = PMail.add<web::Panel>("PMailGroups");
    web::Panel& PMailMan = PMailGroups.add<web::Panel>("PMailMan");
    web::CheckBox& chMailToManager = PMailMan.add<web::CheckBox>("chMailToManager");
    web::GroupBox& gbMailManager = PMailMan.add<web::GroupBox>("gbMailManager");
    web::Edit& xMailManagers = gbMailManager.add<web::Edit>("xMailManagers");
    web::TimeEdit& xMailSendTime = gbMailManager.add<web::TimeEdit>("xMailSendTime");
    web::CheckBox& chMailMAfterRes = gbMailManager.add<web::CheckBox>("chMailMAfterRes");
    web::CheckBox& chMailMAfterChangeRoom = gbMailManager.add<web::CheckBox>("chMailMAfterChangeRoom");
    web::CheckBox& chMailMAfterCheckout = gbMailManager.add<web::CheckBox>("chMailMAfterCheckout");
    web::CheckBox& chMailMEndDaySummary = gbMailManager.add<web::CheckBox>("chMailMEndDaySummary");
    web::CheckBox& chMailMEndDayDetails = gbMailManager.add<web::CheckBox>("chMailMEndDayDetails");
    web::Panel& PMailCust = PMailGroups.add<web::Panel>("PMailCust");
    web::CheckBox& chMailToCustomer = PMailCust.add<web::CheckBox>("chMailToCustomer");
    web::GroupBox& gbMailCustomer = PMailCust.add<web::GroupBox>("gbMailCustomer");
    web::CheckBox& chMailCAfterRes = gbMailCustomer.add<web::CheckBox>("chMailCAfterRes");
    web::CheckBox& chMailCAfterChangeRoom = gbMailCustomer.add<web::CheckBox>("chMailCAfterChangeRoom");
    web::CheckBox& chMailCAfterCheckout = gbMailCustomer.add<web::CheckBox>("chMailCAfterCheckout");

    // "ZK Hotel Lock ".
    web::RadioGroup& rgZkConn = sbZK.add<web::RadioGroup>("rgZkConn");
    web::RadioGroup& rgZkCom = sbZK.add<web::RadioGroup>("rgZkCom");
    web::ComboBox& cbZkBaud = sbZK.add<web::ComboBox>("cbZkBaud");

    // "SCTH (National Tourist Monitoring Platform)".
    web::CheckBox& chUseSCTH = sbSCTH.add<web::CheckBox>("chUseSCTH");
    web::Panel& gbSCTH = sbSCTH.add<web::Panel>("gbSCTH");
    web::Edit& xSCTHUser = gbSCTH.add<web::Edit>("xSCTHUser");
    web::Edit& xSCTHPassword = gbSCTH.add<web::Edit>("xSCTHPassword");
    web::Edit& xSCTHApiKey = gbSCTH.add<web::Edit>("xSCTHApiKey");
    web::Edit& xSCTHPMS = gbSCTH.add<web::Edit>("xSCTHPMS");
    web::Edit& xSCTHURL = gbSCTH.add<web::Edit>("xSCTHURL");

    // "Municipality fee Platform ".
    web::CheckBox& chUseMunicipality = sbMunicipality.add<web::CheckBox>("chUseMunicipality");
    web::Panel& gbMunicipality = sbMunicipality.add<web::Panel>("gbMunicipality");
    web::Edit& xMunToken = gbMunicipality.add<web::Edit>("xMunToken");
    web::Edit& xMunURL = gbMunicipality.add<web::Edit>("xMunURL");
    web::Edit& xMunPMS = gbMunicipality.add<web::Edit>("xMunPMS");
    web::GroupBox& gbFacility = gbMunicipality.add<web::GroupBox>("gbFacility");
    web::Edit& xManNameAr = gbFacility.add<web::Edit>("xManNameAr");
    web::Edit& xManNameEn = gbFacility.add<web::Edit>("xManNameEn");
    web::Edit& xManMobile = gbFacility.add<web::Edit>("xManMobile");
    web::Edit& xManCity = gbFacility.add<web::Edit>("xManCity");
    web::Edit& xManFax = gbFacility.add<web::Edit>("xManFax");
    web::Edit& xManPhone = gbFacility.add<web::Edit>("xManPhone");
    web::Edit& xManEmail = gbFacility.add<web::Edit>("xManEmail");
    web::Edit& xManCommercialRecord = gbFacility.add<web::Edit>("xManCommercialRecord");
    web::Edit& xManLicenseNumber = gbFacility.add<web::Edit>("xManLicenseNumber");
    web::Edit& xManStreet = gbFacility.add<web::Edit>("xManStreet");
    web::Edit& xManDistrict = gbFacility.add<web::Edit>("xManDistrict");
    web::Edit& xManLocationDescription = gbFacility.add<web::Edit>("xManLocationDescription");
    web::Edit& xManLat = gbFacility.add<web::Edit>("xManLat");
    web::Edit& xManLng = gbFacility.add<web::Edit>("xManLng");
    web::Edit& xManRoomsCount = gbFacility.add<web::Edit>("xManRoomsCount");

    // Fills the pages from the record; the secret edits start empty.
    void Load(const TAppSetupDataRec& r);
    // Refuses (web::UserError) a value that cannot be stored; nothing is copied then.
    void Check() const;
    // Copies the pages into the record; a secret only when one was typed.
    void Store(TAppSetupDataRec& r);
    // What the last Store did to stored secrets whose service was pointed elsewhere, one line each,
    // for the log; cleared by the call.
    std::vector<std::string> TakeMovedSecrets();
    // Enables the groups that follow their boxes.
    void UpdateDependents();

private:
    void showSecret(web::Edit& edit, const std::string& stored);
    void takeSecret(web::Edit& edit, std::string& stored);
    // Clears a stored secret that was not typed again when its service's address changed.
    void dropMovedSecret(const std::string& before, const std::string& after, web::Edit& edit, std::string& stored,
                         const std::string& what);

    std::vector<std::string> movedSecrets_;
};

// Enables or disables a control and every control inside it, so that each one shows its state in
// the page (a disabled container alone leaves its edits looking editable).
void SetTreeEnabled(web::Control& control, bool enabled);

// "HH:mm" of a stored time text ("9:05", "09:05:00"); -1 for an empty or unreadable text.
int TimeTextToInt(std::string_view text);
// The text a time picker stores: "HH:mm", or empty for no time (-1).
std::string TimeIntToPickerText(int hhmm);
