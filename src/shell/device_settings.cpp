/*
 * Builds the settings pages for the lock encoders, SMS, mail and the two government platforms, and
 * moves their values between the controls and one TAppSetupDataRec. Load fills the boxes from the
 * record; Store runs Check before it touches the record, then writes the boxes back. A stored
 * secret is never put into its box: the box starts empty with a hint, and left empty it keeps what
 * is stored. When the address a secret belongs to changes and no new secret is typed, Store clears
 * it and leaves a note for TakeMovedSecrets. UpdateDependents works out which controls are
 * enabled, after Load and whenever a switch changes.
 */
#include "shell/device_settings.h"

#include <cstdio>
#include <utility>

#include "foundation/safe_readers.h"
#include "foundation/text_utils.h"
#include "foundation/typed_fields.h"
#include "shell/control_helpers.h"

namespace {

using shell::wholeNumber;
using web::tr;

// The placeholder of a secret edit while a value is stored. It is not the value, nor as long.
std::string storedSecretHint() {
    return tr("Stored; type to replace", "محفوظة؛ اكتب للاستبدال");
}

// The item index is the port number less one, as Load and Store count on, so the list must start
// at Com1 without gaps. A longer list needs the bound of 8 in Load raised with it.
std::vector<std::string> comPorts() {
    std::vector<std::string> items;
    for (int i = 1; i <= 8; ++i) items.push_back("Com" + std::to_string(i));
    return items;
}

// Selects the baud rate, offering a stored rate that the list lacks.
void showBaud(web::ComboBox& box, int rate) {
    const std::string text = std::to_string(rate);
    std::vector<std::string> items = box.items();
    // For example 57600 is not among the TESA rates, so it is added and then selected. Added rates
    // stay in the list for later loads, as only the constructor sets it anew.
    if (std::find(items.begin(), items.end(), text) == items.end()) {
        items.push_back(text);
        box.setItems(items);
    }
    box.setText(text);
}

// Throws the message with the box's label, or its control name when it has no label. As it never
// returns, Check can go on as if the value were good.
[[noreturn]] void refuseNumber(const web::Control& c, bool whole) {
    const std::string label = c.prop("label").is_string() ? c.prop("label").get<std::string>() : c.name();
    if (whole) throw web::UserError("Please enter a whole number: " + label, "من فضلك أدخل رقما صحيحا: " + label);
    throw web::UserError("Please enter a valid number: " + label, "من فضلك أدخل رقما صحيحا: " + label);
}

// Digits only, so a sign, a decimal point or an inner space fails, and so does empty text. Nine
// digits reach 999,999,999, which still fits an int, so a later conversion cannot overflow.
// Callers trim first.
bool isWholeNumber(const std::string& text) {
    return !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
}

// A coordinate typed is kept to four decimals.
std::optional<db::Currency> coordinate(const web::Edit& e) {
    // An empty box counts as a default Currency, not as an error; text that does not parse gives
    // nothing, which Check refuses.
    const std::string t = Trim(e.text());
    if (t.empty()) return db::Currency();
    return db::Currency::parse(t);
}

// The box's coordinate: the stored one, to its last digit, while nobody typed another.
double coordinateOf(const web::Edit& e) {
    // The parsed result is used without a test, so Check must have passed first. For example a
    // stored 24.71352 is shown as 24.7135, and is saved as 24.71352 again while the box is
    // untouched.
    return e.held() ? e.held()->toDouble() : coordinate(e)->toDouble();
}

// One length and one width serve the whole list; boxes with limits of their own, such as the mail
// port, are set one by one.
void setLabels(std::initializer_list<std::pair<web::Edit*, std::string>> list, int maxLength, int width) {
    for (auto& [edit, label] : list) edit->setLabel(label).setMaxLength(maxLength).setWidth(width);
}

}  // namespace

// Writes the same state to the control and everything below it, over whatever the children had
// before. That is why a caller with nested groups must go from the outer to the inner. A control
// that is no container ends the recursion.
void SetTreeEnabled(web::Control& control, bool enabled) {
    control.setProp("enabled", enabled);
    if (auto* box = dynamic_cast<web::Container*>(&control))
        for (const auto& child : box->children()) SetTreeEnabled(*child, enabled);
}

// Gives hours and minutes as one decimal number, not minutes since midnight: "13:45" becomes 1345
// and "09:05" becomes 905. Empty or unreadable text gives -1.
int TimeTextToInt(std::string_view text) {
    int h = 0, m = 0;
    if (Trim(text).empty() || !ReadTimeText(Trim(text), h, m)) return -1;
    return h * 100 + m;
}

// The way back from TimeTextToInt: 905 gives "09:05", and a negative number, which stands for no
// time, gives empty text.
std::string TimeIntToPickerText(int hhmm) {
    if (hhmm < 0) return {};
    char buf[8];
    // The remainders hold each half to two digits, so the five characters and the NUL fit the
    // buffer whatever the number is.
    std::snprintf(buf, sizeof buf, "%02d:%02d", hhmm / 100 % 100, hhmm % 100);
    return buf;
}

// The pages are added in the order the class declares its members, not the order written here, as
// C++ initializes members by declaration. Moving a declaration therefore changes which page is
// added first.
TDeviceSettingsPages::TDeviceSettingsPages(web::PageControl& pages)
    : tsTesa(pages.addPage("tsTesa", tr("Tesa setup", "إعدادات Tesa"))),
      tsTemic(pages.addPage("tsTemic", "Temic Hotel Lock v20")),
      tsSMS(pages.addPage("tsSMS", "SMS")),
      tsMail(pages.addPage("tsMail", tr("Mail Sender", "مرسل البريد"))),
      tsZK(pages.addPage("tsZK", tr("ZK Hotel Lock ", "أقفال ZK"))),
      tsSCTH(pages.addPage("tsSCTH", tr("SCTH (National Tourist Monitoring Platform)", "منصة الرصد السياحي (SCTH)"))),
      tsMunicipality(pages.addPage("tsMunicipality", tr("Municipality fee Platform ", "منصة رسوم البلدية"))) {
    for (web::TabSheet* t : {&tsTesa, &tsSMS, &tsMail, &tsZK, &tsSCTH, &tsMunicipality})
        t->setLayout(web::Layout::Column);
    for (web::ScrollBox* b : {&sbTesa, &sbSMS, &sbMail, &sbZK, &sbSCTH, &sbMunicipality})
        b->setLayout(web::Layout::Column, 10, 12).setFlex(1);
    // The page exists but stays hidden: no control on it is set up, loaded or stored here.
    tsTemic.setVisible(false);

    // TESA.
    rgTesaCom.setCaption(tr("Com No", "رقم المنفذ")).setItems(comPorts()).setColumns(2);
    PTesa.setLayout(web::Layout::Wrap, 12);
    cbTesaBaud.setLabel(tr("BaudRate", "سرعة الاتصال")).setItems({"1200", "2400", "4800", "9600"}).setWidth(120);
    // The key filter and length only guide the typing; Check reads the text again before anything
    // is stored.
    xTesaDelay.setLabel(tr("Delay (ms)", "التأخير (مللي ثانية)"))
        .setKeyFilter(web::KeyFilter::Digits)
        .setMaxLength(6)
        .setWidth(120);
    xTesaTimeOut.setLabel(tr("Time out (sec)", "المهلة (ثانية)"))
        .setKeyFilter(web::KeyFilter::Digits)
        .setMaxLength(4)
        .setWidth(120);
    xTesaEncoder.setLabel(tr("Encoder no.", "رقم المشفر"))
        .setKeyFilter(web::KeyFilter::Digits)
        .setMaxLength(3)
        .setWidth(120);
    chTesaEject.setCaption(tr("Eject card after each operation", "إخراج البطاقة بعد كل عملية"));

    // SMS.
    chSMSAllow.setCaption(tr("Send SMS", "إرسال الرسائل")).setBold(true);
    gbSMS.setLayout(web::Layout::Column, 10);
    PSMSAccount.setLayout(web::Layout::Wrap, 12);
    setLabels({{&xSMSDomain, tr(" Domain", "النطاق")},
               {&xSMSUser, tr("Username", "اسم المستخدم")},
               {&xSMSPassword, tr("Password", "كلمة المرور")},
               {&xSMSSender, tr("Sender name", "اسم المرسل")}},
              100, 190);
    chSMSUnicode.setCaption(tr("Unicode format", "صيغة يونيكود"));
    // The order matters: Load and Store take index 0 as the stored language 2 and index 1 as 1.
    rgSMSLang.setItems({tr("Arabic", "عربي"), tr("English", "إنجليزي")}).setColumns(2);
    PSMSGroups.setLayout(web::Layout::Row, 12);
    PSMSMan.setLayout(web::Layout::Column, 6).setFlex(1);
    PSMSCust.setLayout(web::Layout::Column, 6).setFlex(1);
    chSMSToManager.setCaption(tr("Send to Management", "إرسال للإدارة"));
    chSMSToCustomer.setCaption(tr("Send to customer", "إرسال للنزيل"));
    gbSMSManager.setCaption(tr("Main Configuration", "الإعدادات الرئيسية")).setLayout(web::Layout::Column, 4, 8);
    gbSMSCustomer.setCaption(tr("Customer", "النزيل")).setLayout(web::Layout::Column, 4, 8);
    xSMSManNumbers.setLabel(tr("Managment numbers", "أرقام الإدارة")).setMaxLength(200);
    PManEndDay.setLayout(web::Layout::Row, 8);
    chManEndDay.setCaption(tr("Send emd day cashbook", "إرسال صندوق نهاية اليوم"));
    // Captions the four event boxes alike for the managers and the customer. The parameters share
    // one type, so boxes passed in the wrong order would still compile and only show the wrong
    // captions.
    auto events = [](web::CheckBox& res, web::CheckBox& rent, web::CheckBox& checkout, web::CheckBox& room) {
        res.setCaption(tr("After reservation", "بعد الحجز"));
        rent.setCaption(tr("After Rent", "بعد التأجير"));
        checkout.setCaption(tr("Rent Invoice after checkout", "فاتورة الإيجار بعد الخروج"));
        room.setCaption(tr("After change room", "بعد تغيير الغرفة"));
    };
    events(chManAfterRes, chManAfterRent, chManAfterCheckout, chManAfterChangeRoom);
    events(chCustAfterRes, chCustAfterRent, chCustAfterCheckout, chCustAfterChangeRoom);
    // The same for the parts of a message. Here too the compiler cannot tell one check box from
    // another, so both calls below must keep the parameter order.
    auto parts = [](web::CheckBox& header, web::Edit& headerText, web::CheckBox& customer, web::CheckBox& unit,
                    web::CheckBox& dates, web::CheckBox& footer, web::Edit& footerText, web::CheckBox& invoice) {
        header.setCaption(tr("Header SMS", "ترويسة الرسالة"));
        headerText.setMaxLength(200);
        customer.setCaption(tr("Send Customer Name", "إرسال اسم النزيل"));
        unit.setCaption(tr("Send Unit Data", "إرسال بيانات الوحدة"));
        dates.setCaption(tr("Send Invoice Date time", "إرسال تاريخ ووقت الفاتورة"));
        footer.setCaption(tr("Footer SMS", "تذييل الرسالة"));
        footerText.setMaxLength(200);
        invoice.setCaption(tr("Send  Invoice Data", "إرسال بيانات الفاتورة"));
    };
    parts(chManHeader, xManHeader, chManCustomer, chManUnitData, chManReservations, chManFooter, xManFooter,
          chManInvData);
    parts(chCustHeader, xCustHeader, chCustCustomer, chCustUnitData, chCustReservations, chCustFooter, xCustFooter,
          chCustInvData);

    // Mail.
    chMailAllow.setCaption(tr("Allow Mail Sender", "تفعيل مرسل البريد")).setBold(true);
    PMail.setLayout(web::Layout::Column, 10);
    PMailAccount.setLayout(web::Layout::Wrap, 12);
    setLabels({{&xMailFrom, tr("From", "من")},
               {&xMailPassword, tr("Password", "كلمة المرور")},
               {&xMailHost, tr("Host", "الخادم")},
               {&xMailBCC, "BCC"},
               {&xMailCC, "CC"}},
              200, 220);
    // Five digits still allow up to 99999, so Check tests the upper bound of a port itself.
    xMailPort.setLabel(tr("Port", "المنفذ")).setKeyFilter(web::KeyFilter::Digits).setMaxLength(5).setWidth(90);
    PMailGroups.setLayout(web::Layout::Row, 12);
    PMailMan.setLayout(web::Layout::Column, 6).setFlex(1);
    PMailCust.setLayout(web::Layout::Column, 6).setFlex(1);
    chMailToManager.setCaption(tr("Send to Management", "إرسال للإدارة"));
    chMailToCustomer.setCaption(tr("Send to customer", "إرسال للنزيل"));
    gbMailManager.setCaption(tr("Management", "الإدارة")).setLayout(web::Layout::Column, 4, 8);
    gbMailCustomer.setCaption(tr("Customer", "النزيل")).setLayout(web::Layout::Column, 4, 8);
    xMailManagers.setLabel(tr("Managers Emails", "بريد المديرين")).setMaxLength(500);
    xMailSendTime.setLabel(tr("Send time", "وقت الإرسال")).setWidth(120);
    chMailMAfterRes.setCaption(tr("After reservation", "بعد الحجز"));
    chMailMAfterChangeRoom.setCaption(tr("After change room", "بعد تغيير الغرفة"));
    chMailMAfterCheckout.setCaption(tr("Send rent Invoice after checkout", "إرسال فاتورة الإيجار بعد الخروج"));
    // Hidden, but Load and Store still carry its value, so a save does not lose a setting that was
    // on.
    chMailMEndDaySummary.setCaption(tr("Send emd day cashbook Totals", "إرسال إجماليات صندوق نهاية اليوم"))
        .setVisible(false);
    chMailMEndDayDetails.setCaption(tr("Send emd day cashbook Details", "إرسال تفاصيل صندوق نهاية اليوم"));
    chMailCAfterRes.setCaption(tr("After reservation", "بعد الحجز"));
    chMailCAfterChangeRoom.setCaption(tr("After change room", "بعد تغيير الغرفة"));
    chMailCAfterCheckout.setCaption(tr("Send rent Invoice after checkout", "إرسال فاتورة الإيجار بعد الخروج"));

    // ZK.
    rgZkConn.setItems({tr("USB port", "منفذ USB"), tr("Serial port", "منفذ تسلسلي")}).setColumns(2);
    // Of use for the serial connection only: UpdateDependents enables it when the second item of
    // the group above is chosen.
    rgZkCom.setCaption(tr("Com No", "رقم المنفذ")).setItems(comPorts()).setColumns(2);
    cbZkBaud.setLabel(tr("BaudRate", "سرعة الاتصال"))
        .setItems({"9600", "19200", "38400", "57600", "115200"})
        .setWidth(140);

    // Tourism platform.
    chUseSCTH.setCaption(tr("Use SCTH ", "استخدام منصة الرصد السياحي")).setBold(true);
    gbSCTH.setLayout(web::Layout::Wrap, 12);
    setLabels({{&xSCTHUser, tr("User name", "اسم المستخدم")},
               {&xSCTHPassword, tr("Password", "كلمة المرور")},
               {&xSCTHApiKey, tr("API Key", "مفتاح API")},
               {&xSCTHPMS, "PMS"},
               {&xSCTHURL, tr("Server URL", "عنوان الخادم")}},
              250, 260);

    // Municipality platform.
    chUseMunicipality.setCaption(tr("Use Municipality fee Platform ", "استخدام منصة رسوم البلدية")).setBold(true);
    gbMunicipality.setLayout(web::Layout::Column, 10);
    setLabels({{&xMunToken, tr("Access Token", "رمز الدخول")},
               {&xMunURL, tr("Server URL", "عنوان الخادم")},
               {&xMunPMS, "PMS"}},
              1000, 420);
    gbFacility.setCaption(tr("Facility Info", "بيانات المنشأة")).setLayout(web::Layout::Wrap, 12, 8);
    setLabels({{&xManNameAr, tr("Name Ar", "الاسم بالعربية")},
               {&xManNameEn, tr("Name En", "الاسم بالإنجليزية")},
               {&xManMobile, tr("Mobile", "الجوال")},
               {&xManCity, tr("City", "المدينة")},
               {&xManFax, tr("Fax", "الفاكس")},
               {&xManPhone, tr("Phone", "الهاتف")},
               {&xManEmail, tr("Email", "البريد الإلكتروني")},
               {&xManCommercialRecord, tr("Commercial Record", "السجل التجاري")},
               {&xManLicenseNumber, tr("License Number", "رقم الترخيص")},
               {&xManStreet, tr("Street", "الشارع")},
               {&xManDistrict, tr("District", "الحي")},
               {&xManLocationDescription, tr("Location Description", "وصف الموقع")}},
              200, 200);
    xManLat.setLabel(tr("Location Latitude", "خط العرض"))
        .setKeyFilter(web::KeyFilter::Number)
        .setMaxLength(14)
        .setWidth(150);
    xManLng.setLabel(tr("Location Longitude", "خط الطول"))
        .setKeyFilter(web::KeyFilter::Number)
        .setMaxLength(14)
        .setWidth(150);
    xManRoomsCount.setLabel(tr("Rooms Count", "عدد الغرف"))
        .setKeyFilter(web::KeyFilter::Digits)
        .setMaxLength(6)
        .setWidth(110);

    // The boxes whose stored values must not reach the page. A new secret needs a place here, a
    // showSecret in Load and a takeSecret in Store, and a dropMovedSecret if it belongs to an
    // address.
    for (web::Edit* secret : {&xSMSPassword, &xMailPassword, &xSCTHPassword, &xSCTHApiKey, &xMunToken})
        secret->setPassword(true).setText("");

    // These are the check boxes UpdateDependents reads. One that it reads but that is missing here
    // would leave its dependents in their old state until the next Load. The handlers keep this
    // object's address, so it must stay in place for as long as the controls can call them.
    for (web::CheckBox* box :
         {&chSMSAllow, &chSMSToManager, &chSMSToCustomer, &chManHeader, &chManFooter, &chManEndDay, &chCustHeader,
          &chCustFooter, &chMailAllow, &chMailToManager, &chMailToCustomer, &chUseSCTH, &chUseMunicipality})
        box->onChange = [this] { UpdateDependents(); };
    rgZkConn.onChange = [this] { UpdateDependents(); };
}

// Only the placeholder tells whether something is stored. Emptying the box also drops what was
// typed, so after a save the next Store does not take the same text again.
void TDeviceSettingsPages::showSecret(web::Edit& edit, const std::string& stored) {
    edit.setText("");
    // "0" is what a missing mail password row starts with: nothing stored.
    edit.setPlaceholder(stored.empty() || stored == "0" ? std::string() : storedSecretHint());
}

// An empty box means no change, so emptying it cannot remove a stored secret. What is typed is
// taken as it is, spaces included.
void TDeviceSettingsPages::takeSecret(web::Edit& edit, std::string& stored) {
    const std::string typed = edit.text();
    if (typed.empty()) return;
    stored = typed;
    showSecret(edit, stored);
}

// Keeps a stored secret from going along to a new address unless someone types it again. It must
// run before takeSecret, which empties the box: run after it, a secret just typed would look like
// an old one and be cleared.
void TDeviceSettingsPages::dropMovedSecret(const std::string& before, const std::string& after, web::Edit& edit,
                                           std::string& stored, const std::string& what) {
    // Nothing to do when the address is the same but for outer spaces, when a new secret is typed,
    // or when none is stored. Case counts, so "Host" changed to "host" is a move.
    if (Trim(before) == Trim(after) || !edit.text().empty() || stored.empty()) return;
    stored.clear();
    // Shown after the clearing, so the hint that a value is stored goes away too.
    showSecret(edit, stored);
    // The note holds both addresses but not the secret itself.
    movedSecrets_.push_back(what + " changed from \"" + before + "\" to \"" + after +
                            "\"; its stored secret was cleared and must be typed again");
}

// Hands over the notes of the last Store and leaves the list empty, so a second call gets none.
std::vector<std::string> TDeviceSettingsPages::TakeMovedSecrets() {
    return std::exchange(movedSecrets_, {});
}

// Fills every box from the record, without changing the record. Boxes holding unsaved typing are
// overwritten.
void TDeviceSettingsPages::Load(const TAppSetupDataRec& r) {
    // A port outside 1 to 8 shows no choice, and Store then leaves the number alone: a stored 12
    // survives a save.
    rgTesaCom.setItemIndex(r.Tesa.ComNo >= 1 && r.Tesa.ComNo <= 8 ? r.Tesa.ComNo - 1 : -1);
    showBaud(cbTesaBaud, r.Tesa.BaudRate);
    xTesaDelay.setText(std::to_string(r.Tesa.Delay));
    xTesaTimeOut.setText(std::to_string(r.Tesa.TimeOut));
    xTesaEncoder.setText(std::to_string(r.Tesa.Encoder));
    chTesaEject.setChecked(r.Tesa.Eject);

    chSMSAllow.setChecked(r.SMSAllow);
    xSMSDomain.setText(r.SMSDomainName);
    xSMSUser.setText(r.SMSUserName);
    showSecret(xSMSPassword, r.SMSPassword);
    xSMSSender.setText(r.SMSSenderName);
    chSMSUnicode.setChecked(r.smsUniFormat);
    // Only 2 selects Arabic; any other stored value shows as English, and Store then writes 1.
    rgSMSLang.setItemIndex(r.SMSLang == 2 ? 0 : 1);
    chSMSToManager.setChecked(r.SMSISSendSTomanger);
    xSMSManNumbers.setText(r.SMSManNumbers);
    chManAfterRes.setChecked(r.SMSManAfterReservation);
    chManAfterRent.setChecked(r.SMSManAfterRent);
    chManAfterCheckout.setChecked(r.SMSManAfterCheckout);
    chManAfterChangeRoom.setChecked(r.SMSManAfterChangeRoom);
    chManEndDay.setChecked(r.SMSManEndDaySummary);
    // The record keeps the time as text, the picker as a number such as 2330; an empty or
    // unreadable text arrives as -1.
    xManEndDayTime.setTime(TimeTextToInt(r.SMSManEndDayTime));
    chManHeader.setChecked(r.SMSManSendHeader);
    xManHeader.setText(r.SMSManHeaderStr);
    chManCustomer.setChecked(r.SMSManSendCustomer);
    chManUnitData.setChecked(r.SMSManSendUnitData);
    chManReservations.setChecked(r.SMSManSendReservations);
    chManFooter.setChecked(r.SMSManSendFooter);
    xManFooter.setText(r.SMSManfooterStr);
    chManInvData.setChecked(r.SMSManSendInvData);
    chSMSToCustomer.setChecked(r.SMSISSendSToCust);
    chCustAfterRes.setChecked(r.SMSCustAfterReservation);
    chCustAfterRent.setChecked(r.SMSCustAfterRent);
    chCustAfterCheckout.setChecked(r.SMSCustAfterCheckout);
    chCustAfterChangeRoom.setChecked(r.SMSCustAfterChangeRoom);
    chCustHeader.setChecked(r.SMSCustSendHeader);
    xCustHeader.setText(r.SMSCustHeaderStr);
    chCustCustomer.setChecked(r.SMSCustSendCustomer);
    chCustUnitData.setChecked(r.SMSCustSendUnitData);
    chCustReservations.setChecked(r.SMSCustSendReservations);
    chCustFooter.setChecked(r.SMSCustSendFooter);
    xCustFooter.setText(r.SMSCustfooterStr);
    chCustInvData.setChecked(r.SMsCustSendInvData);

    chMailAllow.setChecked(r.AllowMailSender);
    xMailFrom.setText(r.Mail.SenderAdress);
    showSecret(xMailPassword, r.Mail.SenderPassword);
    xMailHost.setText(r.Mail.Host);
    xMailPort.setText(std::to_string(r.Mail.Port));
    xMailBCC.setText(r.Mail.BCC);
    xMailCC.setText(r.Mail.CC);
    chMailToManager.setChecked(r.Mail.ISSendToManager);
    xMailManagers.setText(r.Mail.ManagerEmails);
    xMailSendTime.setTime(TimeTextToInt(r.Mail.sendTime));
    chMailMAfterRes.setChecked(r.Mail.SendMAfterRes);
    chMailMAfterChangeRoom.setChecked(r.Mail.SendMfterChangeRoom);
    chMailMAfterCheckout.setChecked(r.Mail.SendMfterCheckout);
    chMailMEndDaySummary.setChecked(r.Mail.SendMEndDaySummary);
    chMailMEndDayDetails.setChecked(r.Mail.SendMEndDayDetails);
    chMailToCustomer.setChecked(r.Mail.IsSentToCust);
    chMailCAfterRes.setChecked(r.Mail.SendCustAfterRes);
    chMailCAfterChangeRoom.setChecked(r.Mail.SendCustfterChangeRoom);
    chMailCAfterCheckout.setChecked(r.Mail.SendCustfterCheckout);

    // USB wins when both flags are set. With neither set nothing is chosen, and Store then leaves
    // both as they are.
    rgZkConn.setItemIndex(r.zk.IsSerialConn && !r.zk.ISUsbConn ? 1 : (r.zk.ISUsbConn ? 0 : -1));
    rgZkCom.setItemIndex(r.zk.ComNo >= 1 && r.zk.ComNo <= 8 ? r.zk.ComNo - 1 : -1);
    showBaud(cbZkBaud, r.zk.BaudRate);

    chUseSCTH.setChecked(r.UseSCTH);
    xSCTHUser.setText(r.SCTH_UserId);
    showSecret(xSCTHPassword, r.SCTH_Password);
    showSecret(xSCTHApiKey, r.SCTH_ApiKey);
    xSCTHPMS.setText(r.SCTH_PMS);
    xSCTHURL.setText(r.SCTH_MainURL);

    chUseMunicipality.setChecked(r.UseMunicipalityPlatform);
    showSecret(xMunToken, r.Municipality_AccessToken);
    xMunURL.setText(r.Municipality_MainURL);
    xMunPMS.setText(r.Municipality_PMS);
    xManNameAr.setText(r.Man_NameAr);
    xManNameEn.setText(r.Man_NameEn);
    xManMobile.setText(r.Man_Mobile);
    xManCity.setText(r.Man_City);
    xManFax.setText(r.Man_Fax);
    xManPhone.setText(r.Man_Phone);
    xManEmail.setText(r.Man_Email);
    xManCommercialRecord.setText(r.Man_CommercialRecord);
    xManLicenseNumber.setText(r.Man_LicenseNumber);
    xManStreet.setText(r.Man_Street);
    xManDistrict.setText(r.Man_District);
    xManLocationDescription.setText(r.Man_LocationDescription);
    // The box gets the stored number along with its text of four decimals, so coordinateOf can
    // give back the full number if nobody types.
    xManLat.showValue(r.Man_LocationLat, db::Currency::fromDouble(r.Man_LocationLat).toString(4));
    xManLng.showValue(r.Man_LocationLng, db::Currency::fromDouble(r.Man_LocationLng).toString(4));
    xManRoomsCount.setText(std::to_string(r.Man_RoomsCount));

    // Last, because it reads the switches set above.
    UpdateDependents();
}

// Throws web::UserError at the first box that fails and changes nothing, so it can also be called
// on its own. Boxes without a rule here, such as the addresses and emails, are stored as typed.
void TDeviceSettingsPages::Check() const {
    // The mail port is read strictly: a sender must never be pointed at a port nobody chose.
    const std::string port = Trim(xMailPort.text());
    // The digit test comes first, so the conversion sees nine digits at most. 70000 passes that
    // test and is refused by the bound; an empty port is refused as well.
    if (!isWholeNumber(port) || VarAsIntSafe(db::Variant(port)) > 65535) refuseNumber(xMailPort, true);
    // Unlike the port, these may be left empty.
    for (const web::Edit* e : {&xTesaDelay, &xTesaTimeOut, &xTesaEncoder, &xManRoomsCount}) {
        const std::string t = Trim(e->text());
        if (!t.empty() && !isWholeNumber(t)) refuseNumber(*e, true);
    }
    // A held value is the stored one, untouched, so there is no typed text to judge.
    for (const web::Edit* e : {&xManLat, &xManLng})
        if (!e->held() && !coordinate(*e)) refuseNumber(*e, false);
}

// The record must come in with the values now stored: the old addresses are compared with the new
// ones, untyped secrets stay, and groups without a choice keep their old numbers.
void TDeviceSettingsPages::Store(TAppSetupDataRec& r) {
    // Before the first assignment, so a refused number leaves the record as it was. It also makes
    // the coordinates sure to parse further down.
    Check();
    // Index 0 is Com1; with no choice the stored port stays.
    if (rgTesaCom.itemIndex() >= 0) r.Tesa.ComNo = rgTesaCom.itemIndex() + 1;
    r.Tesa.BaudRate = VarAsIntSafe(db::Variant(cbTesaBaud.text()));
    r.Tesa.Delay = wholeNumber(xTesaDelay);
    r.Tesa.TimeOut = wholeNumber(xTesaTimeOut);
    r.Tesa.Encoder = wholeNumber(xTesaEncoder);
    r.Tesa.Eject = chTesaEject.checked();

    // Drops notes of an earlier Store that nobody took, so the list tells of this save alone.
    movedSecrets_.clear();
    r.SMSAllow = chSMSAllow.checked();
    // Copied before the box overwrites it, or there would be nothing left to compare with.
    const std::string smsHost = r.SMSDomainName;
    r.SMSDomainName = xSMSDomain.text();
    dropMovedSecret(smsHost, r.SMSDomainName, xSMSPassword, r.SMSPassword, "the SMS gateway");
    r.SMSUserName = xSMSUser.text();
    takeSecret(xSMSPassword, r.SMSPassword);
    r.SMSSenderName = xSMSSender.text();
    r.smsUniFormat = chSMSUnicode.checked();
    // The reverse of Load: Arabic is 2, and everything else, no choice included, is 1.
    r.SMSLang = rgSMSLang.itemIndex() == 0 ? 2 : 1;
    r.SMSISSendSTomanger = chSMSToManager.checked();
    r.SMSManNumbers = xSMSManNumbers.text();
    r.SMSManAfterReservation = chManAfterRes.checked();
    r.SMSManAfterRent = chManAfterRent.checked();
    r.SMSManAfterCheckout = chManAfterCheckout.checked();
    r.SMSManAfterChangeRoom = chManAfterChangeRoom.checked();
    r.SMSManEndDaySummary = chManEndDay.checked();
    // Stored as "HH:MM", or as empty text for a negative time.
    r.SMSManEndDayTime = TimeIntToPickerText(xManEndDayTime.time());
    r.SMSManSendHeader = chManHeader.checked();
    r.SMSManHeaderStr = xManHeader.text();
    r.SMSManSendCustomer = chManCustomer.checked();
    r.SMSManSendUnitData = chManUnitData.checked();
    r.SMSManSendReservations = chManReservations.checked();
    r.SMSManSendFooter = chManFooter.checked();
    r.SMSManfooterStr = xManFooter.text();
    r.SMSManSendInvData = chManInvData.checked();
    r.SMSISSendSToCust = chSMSToCustomer.checked();
    r.SMSCustAfterReservation = chCustAfterRes.checked();
    r.SMSCustAfterRent = chCustAfterRent.checked();
    r.SMSCustAfterCheckout = chCustAfterCheckout.checked();
    r.SMSCustAfterChangeRoom = chCustAfterChangeRoom.checked();
    r.SMSCustSendHeader = chCustHeader.checked();
    r.SMSCustHeaderStr = xCustHeader.text();
    r.SMSCustSendCustomer = chCustCustomer.checked();
    r.SMSCustSendUnitData = chCustUnitData.checked();
    r.SMSCustSendReservations = chCustReservations.checked();
    r.SMSCustSendFooter = chCustFooter.checked();
    r.SMSCustfooterStr = xCustFooter.text();
    r.SMsCustSendInvData = chCustInvData.checked();

    r.AllowMailSender = chMailAllow.checked();
    r.Mail.SenderAdress = xMailFrom.text();
    // Host and port are one address: another port of the same host may be another listener.
    auto mailAddress = [&r] { return Trim(r.Mail.Host) + ":" + std::to_string(r.Mail.Port); };
    // The lambda reads the record by reference, so this call sees the old address and the one
    // after the two assignments the new. A change from "mailhost:25" to "mailhost:465" thus clears
    // the stored password unless one is typed.
    const std::string mailBefore = mailAddress();
    r.Mail.Host = xMailHost.text();
    r.Mail.Port = wholeNumber(xMailPort);
    dropMovedSecret(mailBefore, mailAddress(), xMailPassword, r.Mail.SenderPassword, "the mail host");
    takeSecret(xMailPassword, r.Mail.SenderPassword);
    r.Mail.BCC = xMailBCC.text();
    r.Mail.CC = xMailCC.text();
    r.Mail.ISSendToManager = chMailToManager.checked();
    r.Mail.ManagerEmails = xMailManagers.text();
    r.Mail.sendTime = TimeIntToPickerText(xMailSendTime.time());
    r.Mail.SendMAfterRes = chMailMAfterRes.checked();
    r.Mail.SendMfterChangeRoom = chMailMAfterChangeRoom.checked();
    r.Mail.SendMfterCheckout = chMailMAfterCheckout.checked();
    r.Mail.SendMEndDaySummary = chMailMEndDaySummary.checked();
    r.Mail.SendMEndDayDetails = chMailMEndDayDetails.checked();
    r.Mail.IsSentToCust = chMailToCustomer.checked();
    r.Mail.SendCustAfterRes = chMailCAfterRes.checked();
    r.Mail.SendCustfterChangeRoom = chMailCAfterChangeRoom.checked();
    r.Mail.SendCustfterCheckout = chMailCAfterCheckout.checked();

    // One choice sets both flags, so they cannot both be on after a save that had a choice.
    if (rgZkConn.itemIndex() >= 0) {
        r.zk.ISUsbConn = rgZkConn.itemIndex() == 0;
        r.zk.IsSerialConn = rgZkConn.itemIndex() == 1;
    }
    // Stored even while USB is chosen and the list is disabled, so the serial port is remembered
    // for switching back.
    if (rgZkCom.itemIndex() >= 0) r.zk.ComNo = rgZkCom.itemIndex() + 1;
    r.zk.BaudRate = VarAsIntSafe(db::Variant(cbZkBaud.text()));

    r.UseSCTH = chUseSCTH.checked();
    r.SCTH_UserId = xSCTHUser.text();
    const std::string scthUrl = r.SCTH_MainURL;
    r.SCTH_MainURL = xSCTHURL.text();
    // Both secrets belong to the one address, so each is tested against the same old address. If
    // both are cleared, the list gets two notes with the same words.
    dropMovedSecret(scthUrl, r.SCTH_MainURL, xSCTHPassword, r.SCTH_Password, "the tourism platform's address");
    dropMovedSecret(scthUrl, r.SCTH_MainURL, xSCTHApiKey, r.SCTH_ApiKey, "the tourism platform's address");
    takeSecret(xSCTHPassword, r.SCTH_Password);
    takeSecret(xSCTHApiKey, r.SCTH_ApiKey);
    r.SCTH_PMS = xSCTHPMS.text();

    r.UseMunicipalityPlatform = chUseMunicipality.checked();
    const std::string munUrl = r.Municipality_MainURL;
    r.Municipality_MainURL = xMunURL.text();
    // As above, the address is compared before the typed token is taken.
    dropMovedSecret(munUrl, r.Municipality_MainURL, xMunToken, r.Municipality_AccessToken,
                    "the municipality platform's address");
    takeSecret(xMunToken, r.Municipality_AccessToken);
    r.Municipality_PMS = xMunPMS.text();
    r.Man_NameAr = xManNameAr.text();
    r.Man_NameEn = xManNameEn.text();
    r.Man_Mobile = xManMobile.text();
    r.Man_City = xManCity.text();
    r.Man_Fax = xManFax.text();
    r.Man_Phone = xManPhone.text();
    r.Man_Email = xManEmail.text();
    r.Man_CommercialRecord = xManCommercialRecord.text();
    r.Man_LicenseNumber = xManLicenseNumber.text();
    r.Man_Street = xManStreet.text();
    r.Man_District = xManDistrict.text();
    r.Man_LocationDescription = xManLocationDescription.text();
    // Safe to read without a test only because Check ran at the start.
    r.Man_LocationLat = coordinateOf(xManLat);
    r.Man_LocationLng = coordinateOf(xManLng);
    r.Man_RoomsCount = wholeNumber(xManRoomsCount);
}

// Changes the enabled state alone. Store does not look at it, so values in disabled boxes are
// still saved and are there again when the group is switched on.
void TDeviceSettingsPages::UpdateDependents() {
    // Outer groups first; an inner box only takes away what its group allows.
    SetTreeEnabled(gbSMS, chSMSAllow.checked());
    // Only ever disables: enabling the group here would open it while sending SMS is switched off.
    if (!chSMSToManager.checked()) SetTreeEnabled(gbSMSManager, false);
    if (!chSMSToCustomer.checked()) SetTreeEnabled(gbSMSCustomer, false);
    // The casts give the edits and the time picker one pointer type, without which the pairs could
    // not stand in one list.
    for (auto [box, edit] : {std::pair{&chManHeader, static_cast<web::Control*>(&xManHeader)},
                             std::pair{&chManFooter, static_cast<web::Control*>(&xManFooter)},
                             std::pair{&chCustHeader, static_cast<web::Control*>(&xCustHeader)},
                             std::pair{&chCustFooter, static_cast<web::Control*>(&xCustFooter)},
                             std::pair{&chManEndDay, static_cast<web::Control*>(&xManEndDayTime)}})
        if (!box->checked()) edit->setProp("enabled", false);
    // The same order for mail: the whole panel first, then the two receivers' groups.
    SetTreeEnabled(PMail, chMailAllow.checked());
    if (!chMailToManager.checked()) SetTreeEnabled(gbMailManager, false);
    if (!chMailToCustomer.checked()) SetTreeEnabled(gbMailCustomer, false);
    // Index 1 is the serial port; with USB or no choice the port list is disabled.
    rgZkCom.setEnabled(rgZkConn.itemIndex() == 1);
    SetTreeEnabled(gbSCTH, chUseSCTH.checked());
    SetTreeEnabled(gbMunicipality, chUseMunicipality.checked());
}
