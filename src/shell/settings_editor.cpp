/*
 * Builds the hotel's settings window, fills it from the stored settings record and writes the
 * user's changes back. The form's constructor lays out the controls, and LoadSettings() then reads
 * the record and decides which pages are shown, which may be edited and which values are locked.
 * Ok reads the rights again, checks the controls, reads the record afresh, lays only the editable
 * pages over it and saves it. The form itself keeps the rights, the day lock and the logo file
 * that waits for a save. A small second dialog asks for the maintenance code, which can unlock the
 * business day.
 */
#include "shell/settings_editor.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "foundation/daily_log.h"
#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "session/amount_bounds.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "shell/control_helpers.h"
#include "shell/customer_editor.h"
#include "shell/form_setup.h"
#include "shell/login.h"
#include "shell/master_data.h"
#include "shell/user_security.h"

namespace {

using shell::wholeNumber;
using web::tr;

// Our own.
constexpr TLangText kNotRead{"The settings could not be read: ", "تعذرت قراءة الإعدادات: "};
constexpr TLangText kSettingsNotSaved{"The settings were not saved.", "لم يتم حفظ الإعدادات."};
constexpr TLangText kNoEditRight{"You do not have permission to change the settings.",
                                 "ليس لديك صلاحية تعديل الإعدادات."};
constexpr TLangText kNoConnection{"The database is not connected.", "قاعدة البيانات غير متصلة."};
constexpr TLangText kNeedDayTimes{"Please enter the day start and end times.", "من فضلك أدخل وقتي بداية ونهاية اليوم."};
// This text and the next end in a colon because the label of the refused box is put after them.
constexpr TLangText kWholeNumber{"Please enter a whole number: ", "من فضلك أدخل رقما صحيحا: "};
constexpr TLangText kNumber{"Please enter a valid number: ", "من فضلك أدخل رقما صحيحا: "};

// The three percents of the hotel's taxes, by their boxes' labels.
constexpr TAmountBox kVatPercentBox{"Value Added  Tax  percentage :", "نسبة ضريبة القيمة المضافة :"};
// The same text labels the box and names it in a refusal, so the user reads the name he sees on
// the page.
constexpr TAmountBox kBaladyPercentBox{"Municipality fee  percentage:", "نسبة رسوم البلدية :"};
constexpr TAmountBox kTourismFeeBox{"Tourism fee : ", "رسوم السياحة :"};

// The label a refusal shows for a control; a control whose label is not a text is named by its
// component name instead.
std::string labelOf(const web::Control& c) {
    return c.prop("label").is_string() ? c.prop("label").get<std::string>() : c.name();
}

// The connection the settings are read and saved with. A session without one is refused here, so
// callers use the reference without a test of their own; the last line relies on RefuseWith() not
// returning.
db::Connection& settingsConnection() {
    db::Connection* c = UniMainModule().Conn.Connection();
    if (!c) RefuseWith(kNoConnection);
    return *c;
}

// What loading and saving need to know of the session: who is working and where the server's start
// folder is. It is made anew for each call, so it carries the user of that moment.
TSettingsContext settingsContext(const TUniMainModule& m) {
    TSettingsContext context;
    context.CurrentUserID = m.CurrentUserID();
    context.StartFolder = m.StartFolder;
    return context;
}

// The hotel's record as the database holds it now.
TAppSetupDataRec readSettings() {
    TUniMainModule& m = UniMainModule();
    TAppSetupDataRec rec;
    try {
        // The record is filled in place, so a failure midway could leave it half filled. The
        // handler below leaves by a refusal, and no caller ever gets such a record.
        LoadHotelSettings(settingsConnection(), settingsContext(m), rec, m.CurrentHotelID, m.CurrentUserID());
    } catch (const std::exception& e) {
        m.KeepError("LoadHotelSettings", e.what());
        RefuseWith(kNotRead, e.what());
    }
    return rec;
}

// A money value of a number edit: empty is 0.
std::optional<db::Currency> decimal(const web::Edit& e) {
    // Blanks around the number do not matter, and a box of blanks alone counts as empty and gives
    // 0. Text that is not a number gives no value, which checkControls() turns into a refusal.
    const std::string t = Trim(e.text());
    if (t.empty()) return db::Currency();
    return db::Currency::parse(t);
}

// True for at most nine digits, so the largest number let through, 999999999, still fits an int.
// An empty text passes too, while "-1" and "1.5" do not.
bool digitsOnly(const std::string& t) {
    return t.size() <= 9 && t.find_first_not_of("0123456789") == std::string::npos;
}

bool pageAllowed(std::string_view key) {
    return UniMainModule().CheckPermission(key, kActionOpen);
}

// Changing a page needs the right to open it as well: an edit right alone does not count.
bool pageEditAllowed(std::string_view key) {
    return pageAllowed(key) && UniMainModule().CheckPermission(key, kActionEdit);
}

}  // namespace

void OpenSettingsGeneral() {
    // Without a logged-in user nothing opens, and no message is shown.
    if (!SessionHasUser()) return;
    // Read before the form is made, so that a record that cannot be read leaves no form behind.
    readSettings();
    auto& f = web::create<TSettingsGeneral>();
    // The pages' visibility is settled in this call, so it has to come before the tests below that
    // choose the screen to bind.
    f.LoadSettings();
    // The window holds while the user may open the first of its pages he was shown: the general page
    // (the administrator's password and the unlock of the day, whose dialogs go with the window), else
    // the vouchers page. The desktop page alone is every user's: no screen of the grid names it.
    if (f.tsGeneral.visible())
        f.bindScreen("Settings_General");
    else if (f.tsVouchers.visible())
        f.bindScreen("Settings_Vouchers");
    // Nothing is left to do when the window closes: btnOkClick() has already saved by then, and
    // Cancel changes nothing in the database.
    web::showModal(f, [](TSettingsGeneral&, int) {});
}

// Sets up captions, input limits and handlers only. The values, the hotel rate's items and the
// rights come with LoadSettings(), which has to run before the window is shown.
TSettingsGeneral::TSettingsGeneral()
    : Msg("Msg", "SettingsGeneral",
          {{1, "Invalid margine value", "وقت المراجعة غير صحيح"},
           {2, "Invalid autopoll applying time", "وقت التنفيذ غير صحيح"},
           {3, "please choose at least one day", "يجب اختيار يوم على الاقل"},
           {4, "The Logo Will be Deleted", "سيتم إلغاء شعار الشركة."},
           {5, "Backup Path Not Valid", " مسار تخزين النسخة الاحتياطية غير صحيح"},
           {6, " No of Copies is Invalid", " عدد النسخ الاحتياطية غير صحيح"}}) {
    setCaption(tr("  General settings", "الإعدادات العامة"));
    setSize(1120, 720);
    setLayout(web::Layout::Column, 8, 10);
    pc.setFlex(1);
    tsGeneral.setCaption(tr("  General settings", "إعدادات عامة"));
    tsFirm.setCaption(tr("Firm setup", "بيانات المنشأة"));
    tsVouchers.setCaption(tr("  Vouchers settings", "إعدادات السندات"));
    tsDesktop.setCaption(tr("  Desktop settings", "إعدادات سطح المكتب"));
    tsNaming.setCaption(tr("General Naming", "التسميات العامة"));
    for (web::TabSheet* t : {&tsGeneral, &tsFirm, &tsVouchers, &tsDesktop, &tsNaming})
        t->setLayout(web::Layout::Column);
    // Each page's content sits in a scroll box that takes the page's whole height, so a long page
    // scrolls inside its tab and the buttons below stay in view.
    for (web::ScrollBox* b : {&sbGeneral, &sbFirm, &sbVouchers, &sbDesktop, &sbNaming})
        b->setLayout(web::Layout::Column, 10, 12).setFlex(1);

    // General.
    PTaxes.setLayout(web::Layout::Wrap, 12);
    // Percents from 0 to 100: the value-added tax whole, the fees with up to two decimals ("12.75", "100.00"),
    // never a sign; what is beyond 100 or finer is refused at Ok (checkControls).
    xTaxPercent.setLabel(tr(kVatPercentBox.English, kVatPercentBox.Arabic))
        .setKeyFilter(web::KeyFilter::Digits)
        .setMaxLength(kPercentMaxLength)
        .setWidth(190);
    xBaladyPercent.setLabel(tr(kBaladyPercentBox.English, kBaladyPercentBox.Arabic))
        .setKeyFilter(web::KeyFilter::Number)
        .setKeyChars("0123456789.")
        .setMaxLength(kPercentMaxLength)
        .setWidth(190);
    xTourismFee.setLabel(tr(kTourismFeeBox.English, kTourismFeeBox.Arabic))
        .setKeyFilter(web::KeyFilter::Number)
        .setKeyChars("0123456789.")
        .setMaxLength(kPercentMaxLength)
        .setWidth(130);
    cbHotelRate.setLabel(tr("Hotel Rate :", "فئة الفندق :")).setWidth(200);
    PSocial.setLayout(web::Layout::Wrap, 12);
    xSnapchat.setLabel("Snapchat").setMaxLength(125).setWidth(220);
    xInstagram.setLabel("Instagram").setMaxLength(125).setWidth(220);
    xWhatsApp.setLabel("WhatsApp").setMaxLength(125).setWidth(220);
    gbDay.setCaption(tr("Business day", "يوم العمل")).setLayout(web::Layout::Wrap, 12, 8);
    chUseDayCheck.setCaption(tr("Apply day start and end time", "تطبيق وقت بداية ونهاية اليوم"));
    PDayTimes.setLayout(web::Layout::Row, 12);
    xDayStart.setLabel(tr("From :", "من :")).setWidth(120);
    xDayEnd.setLabel(tr("To :", "إلى :")).setWidth(120);
    btnChangeDay.setCaption(tr("Change Day start end", "تغيير بداية ونهاية اليوم"));
    btnAdminPassword.setCaption(tr("Administrator password", "كلمة مرور المدير"));
    POptions.setLayout(web::Layout::Column, 4);
    chAutoPreparing.setCaption(
        tr("Unit is in [Preparing] status after check-out.", "الوحدة في حالة [تجهيز] بعد الخروج."));
    chAllowDues.setCaption(tr("Allow guest check-out with dues remaining", "السماح بخروج النزيل مع وجود مستحقات"));
    chRestrictIdentity.setCaption(
        tr("Guest identity card information must be entered", "يجب إدخال بيانات هوية النزيل"));
    chAutoValidateRes.setCaption(
        tr("Auto check reservations and delete missed ones", "مراجعة الحجوزات آليا وحذف الفائتة"));
    chRunCreditsAdvise.setCaption(tr("Run credits-advise after rent a unit", "فتح سند القبض بعد تأجير وحدة"));
    chTimeAM_PM.setCaption(tr("Use Time Fromat (AM/PM)", "استخدام صيغة الوقت (ص/م)"));
    // Never shown: fillControls() ticks it and storeControls() writes true, whatever the record
    // held.
    chRestrictCheckInDate.setCaption(tr("Check-in date is the same system date", "تاريخ الدخول هو تاريخ النظام"))
        .setVisible(false);
    PAutoExtention.setLayout(web::Layout::Row, 10);
    chCheckAutoExtention.setCaption(tr("Warning if Auto-Extention exceed", "تنبيه عند تجاوز التمديد الآلي"));
    // Four digits allow up to 9999. checkControls() tests the text again at Ok, because a key
    // filter works only in the browser.
    xAutoExtentionLimit.setKeyFilter(web::KeyFilter::Digits).setMaxLength(4).setWidth(80);
    chAllowInsuranceCashBook.setCaption(tr("Allow Insurance Cash Book", "السماح بصندوق التأمين"));
    chShowHijri.setCaption(tr("Show Hijri in Reports", "إظهار التاريخ الهجري في التقارير"));
    chRoomSingleBill.setCaption(
        tr("One rent bill for room at the same time ", "فاتورة إيجار واحدة للغرفة في نفس الوقت"));
    chUseTotalsAprox.setCaption(tr("Use total approximate", "استخدام تقريب الإجمالي"));
    // The order of the items matters: fillControls() and storeControls() take index 0 as the
    // nearest integer and index 1 as the half.
    rgRounding.setItems({tr("Round total cost to nearest integer", "تقريب الإجمالي لأقرب عدد صحيح"),
                         tr("Round total cost to hieghtest half", "تقريب الإجمالي لأعلى نصف")});
    chUseMaxUnitPrice.setCaption(
        tr("Use Max Unit Price in Reservasion and rent", "استخدام أعلى سعر للوحدة في الحجز والتأجير"));
    chShowBackupRes.setCaption(tr("Show initial reservation", "إظهار الحجز المبدئي"));
    chRoomCostIncludeTaxes.setCaption(
        tr("The Cost Of Room include taxs without services ", "سعر الغرفة يشمل الضرائب بدون الخدمات"));
    chCustMustPay.setCaption(tr("Guest Must Pay to have check in", "يجب أن يدفع النزيل ليتم الدخول"));
    chCustMustPayFull.setCaption(
        tr("Guest Must Pay Full money to have check in", "يجب أن يدفع النزيل كامل المبلغ ليتم الدخول"));

    // Firm.
    PLogo.setLayout(web::Layout::Row, 10);
    imgLogo.setSize(160, 110).setFit("contain").setStyleClass("card").setHint(tr("Logo :", "الشعار :"));
    upLogo.setCaption(tr("Add logo", "إضافة شعار")).setAccept(kPictureUploadAccept);
    btnDelLogo.setCaption(tr("Delete logo", "حذف الشعار"));
    PFirm.setLayout(web::Layout::Wrap, 12);
    auto firm = [](web::Edit& e, const char* english, const char* arabic, int width) {
        e.setLabel(tr(english, arabic)).setMaxLength(100).setWidth(width);
    };
    firm(xFirmName, "Firm name :", "اسم المنشأة :", 300);
    firm(xFirmAddress, "Address :", "العنوان :", 300);
    firm(xFirmNameE, "Firm name English:", "اسم المنشأة بالإنجليزية :", 300);
    firm(xFirmAddressE, "Address english :", "العنوان بالإنجليزية :", 300);
    firm(xFirmPhone, "Phone :", "الهاتف :", 180);
    firm(xFirmFax, "Fax :", "الفاكس :", 180);
    firm(xTaxNumber, "Tax Number :", "الرقم الضريبي :", 220);
    chZakat.setCaption(tr("Compliance with the requirements of the Zakat, Tax and Customs Authority ",
                          "الالتزام بمتطلبات هيئة الزكاة والضريبة والجمارك"));
    lblZakatNote
        .setCaption(tr("This option must be activated for customers of the Kingdom of Saudi Arabia, and this option "
                       "cannot be deactivated if it is activated ",
                       "يجب تفعيل هذا الخيار لعملاء المملكة العربية السعودية، ولا يمكن إلغاؤه بعد تفعيله"))
        .setWordWrap(true)
        .setStyleClass("muted");
    chAddTaxNoForCustomer.setCaption(tr("Registering the customer's tax number ", "تسجيل الرقم الضريبي للعميل"));

    // Vouchers.
    PFooters.setLayout(web::Layout::Row, 12);
    gbCreditFooter.setCaption(tr("Credits advice footer :", "تذييل سند القبض :")).setFlex(1);
    gbDebitFooter.setCaption(tr("Debits advice footer :", "تذييل سند الصرف :")).setFlex(1);
    // The five lines of each footer are made here and not declared as members; the group boxes
    // hold them, and the arrays keep plain pointers for filling and storing. They are named from
    // 1, so index 0 is xCreditFooter1.
    for (int i = 0; i < 5; ++i) {
        CreditFooter[i] = &gbCreditFooter.add<web::Edit>("xCreditFooter" + std::to_string(i + 1)).setMaxLength(200);
        DebitFooter[i] = &gbDebitFooter.add<web::Edit>("xDebitFooter" + std::to_string(i + 1)).setMaxLength(200);
    }
    gbCreditFooter.setLayout(web::Layout::Column, 6, 8);
    gbDebitFooter.setLayout(web::Layout::Column, 6, 8);
    PSerials.setLayout(web::Layout::Wrap, 12);
    auto serial = [](web::Edit& e, const char* english, const char* arabic) {
        // Nine digits is also the limit of digitsOnly(), so a serial that fits the box is not
        // refused for its length.
        e.setLabel(tr(english, arabic)).setKeyFilter(web::KeyFilter::Digits).setMaxLength(9).setWidth(190);
    };
    serial(xCreditSerial, "Credits advice serial start :", "بداية ترقيم سندات القبض :");
    serial(xDebitSerial, "Debits advice serial start :", "بداية ترقيم سندات الصرف :");
    serial(xInvoiceSerial, "Invoices serial start :", "بداية ترقيم الفواتير :");

    // Desktop: the buttons only show their values.
    btnBackground.setCaption(tr("Background :", "الخلفية :"));
    btnUnitFont.setCaption(tr("Room no. font :", "خط رقم الغرفة :"));
    // The hidden desktop controls are still filled from the record, but storeControls() takes
    // nothing from the desktop page, so their stored values stay as they are.
    btnStatusFont.setCaption(tr("Status bar font :", "خط شريط الحالة :")).setVisible(false);
    chActionToolbar.setCaption(tr("Show Action Toolbar ", "إظهار شريط الإجراءات")).setVisible(false);
    chTransactionToolbar.setCaption(tr("Show Transaction Toolbar", "إظهار شريط العمليات")).setVisible(false);

    // Naming.
    auto naming = [](web::Edit& e, const char* english, const char* arabic) {
        e.setLabel(tr(english, arabic)).setMaxLength(100).setWidth(320);
    };
    naming(xUnitSingle, "Unit Single name", "اسم الوحدة مفرد");
    naming(xUnitPlural, "Unit ploral name", "اسم الوحدة جمع");
    naming(xCustomerSingle, "Single name for Customer", "اسم النزيل مفرد");
    naming(xCustomerPlural, "Customer Ploral name", "اسم النزيل جمع");
    naming(xUnitSingleE, "Unit Single name English", "اسم الوحدة مفرد بالإنجليزية");
    naming(xUnitPluralE, "Unit ploral name English", "اسم الوحدة جمع بالإنجليزية");
    naming(xCustomerSingleE, "Single name for Customer English", "اسم النزيل مفرد بالإنجليزية");
    naming(xCustomerPluralE, "Customer Ploral name English", "اسم النزيل جمع بالإنجليزية");

    buttons.setLayout(web::Layout::Row, 8).setAlign("right");
    btnOk.setCaption(tr("Ok", "موافق")).setWidth(96);
    // Cancel needs no handler: its modal result closes the window.
    btnCancel.setCaption(tr("Cancel", "إهمال")).setCancel(true).setModalResult(web::mrCancel).setWidth(96);
    SetupForm(*this, {&Msg});

    // These three boxes each switch other controls on or off. One handler works out all of them
    // again, so the order in which the boxes are clicked does not matter.
    for (web::CheckBox* box : {&chUseDayCheck, &chUseTotalsAprox, &chCheckAutoExtention})
        box->onChange = [this] { UpdateDependents(); };
    cbHotelRate.onChange = [this] { cbHotelRateChange(); };
    btnChangeDay.onClick = [this] { btnChangeDayClick(); };
    btnAdminPassword.onClick = [] { OpenSecAdminPassword(); };
    upLogo.onUpload = [this](const web::UploadedFile& file) { LogoUploaded(file); };
    btnDelLogo.onClick = [this] { btnDelLogoClick(); };
    btnOk.onClick = [this] { btnOkClick(); };
    // The change tracking gets the same routine as the Ok button, so a save started from there
    // goes through the same rights and checks.
    trackChanges([this] { btnOkClick(); });
}

// ---- Loading -----------------------------------------------------------------------------------------

void TSettingsGeneral::LoadSettings() {
    TUniMainModule& m = UniMainModule();
    const int hotel = m.CurrentHotelID;
    const TAppSetupDataRec rec = readSettings();
    // The session's own copy is renewed as well, so opening the window already brings it in line
    // with the database.
    m.SetupData = rec;

    // The day's start and end are locked once the hotel has a single row in Bills_b. UnlockDay()
    // can lift the lock for this window.
    dayLocked_ = MainDCount(m, "Bills_b", "Hotel_Id = ?", {hotel}) > 0;
    // The code stands before the colon and the shown text after it. cbHotelRateChange() compares
    // the codes, and the record keeps the code apart from the text, so a changed code here would
    // no longer match the stored ones.
    cbHotelRate.setItems({"0:0", "1: " + tr("First Category ", " الفئة الأولى"),
                          "2: " + tr("Second Category", "الفئة الثانية"),
                          "3: " + tr("Third Category", "الفئة الثالثة")});
    // The choice of one bill per room can be changed only while the hotel has no row in Bills_a.
    chRoomSingleBill.setEnabled(MainDCount(m, "Bills_a", "Hotel_ID = ?", {hotel}) == 0);

    const bool general = pageAllowed("Settings_General");
    tsGeneral.setVisible(general);
    tsVouchers.setVisible(pageAllowed("Settings_Vouchers"));
    tsDesktop.setVisible(pageAllowed("Settings_Desktop"));
    // The firm's name and numbers go onto every tax invoice, and the outside services' pages hold
    // their credentials: they follow the general page's right.
    for (web::TabSheet* t : {&tsFirm, &tsNaming, &Devices.tsTesa, &Devices.tsSMS, &Devices.tsMail, &Devices.tsZK,
                             &Devices.tsSCTH, &Devices.tsMunicipality})
        t->setVisible(general);
    // The rights to change are kept apart from the rights to see: a page can be visible and still
    // read-only. Uploading a logo and Ok read them again.
    editGeneral_ = pageEditAllowed("Settings_General");
    editVouchers_ = pageEditAllowed("Settings_Vouchers");
    editDesktop_ = pageEditAllowed("Settings_Desktop");
    // Finds the first page this user may see, so the window does not open on a hidden one. With
    // pages 0 and 1 hidden and page 2 shown, the loop stops with first at 2.
    int first = 0;
    for (const auto& page : pc.children()) {
        if (page->visible()) break;
        ++first;
    }
    pc.setActivePage(first);

    // The controls are filled before the locks below are set, because UpdateDependents() reads the
    // check boxes to decide what is enabled.
    fillControls(rec);
    // A serial's start can be changed only until the first number is used: credits until the hotel
    // has a voucher of type 0, debits until it has one of type 1, invoices until it has a row in
    // Bills_a.
    SetEditsEnabled({&xCreditSerial}, MainDCount(m, "Vouchers", "(Hotel_ID = ?) and Voucher_type = 0", {hotel}) == 0);
    SetEditsEnabled({&xDebitSerial}, MainDCount(m, "Vouchers", "(Hotel_ID = ?) and Voucher_type = 1", {hotel}) == 0);
    SetEditsEnabled({&xInvoiceSerial}, MainDCount(m, "Bills_a", "(Hotel_ID = ?)", {hotel}) == 0);
    // Once stored as on, the option cannot be unticked here, and storeControls() keeps it on as
    // well.
    chZakat.setEnabled(!rec.UseZakateRestriction);
    UpdateDependents();
    // Comes last, so that filling the controls does not count as unsaved work.
    markSaved();
}

// The one place that decides whether a page may be changed; checking, storing and the read-only
// display all ask it. A hidden page never counts as editable. Vouchers and desktop have their own
// rights, and the remaining pages, those of Devices included, follow the general page's right.
bool TSettingsGeneral::pageEditable(const web::TabSheet& page) const {
    if (!page.visible()) return false;
    if (&page == &tsVouchers) return editVouchers_;
    if (&page == &tsDesktop) return editDesktop_;
    return editGeneral_;
}

void TSettingsGeneral::fillControls(const TAppSetupDataRec& r) {
    // Shown whole, the box still holds the stored percent: a Save that never touched it keeps 15.5.
    xTaxPercent.showValue(r.Taxpercentage, std::to_string(r.Taxpercentage.truncated()));
    xBaladyPercent.setText(r.TaxbaladyPercent.toString());
    xTourismFee.setText(r.Taxpercentage2.toString());
    // The selection is cleared first, so that no earlier choice is left standing when the stored
    // code is not among the items.
    cbHotelRate.setItemIndex(-1);
    SelectComboByCode(cbHotelRate, r.HotelRatedata);
    xSnapchat.setText(r.Snapchat);
    xInstagram.setText(r.Instagram);
    xWhatsApp.setText(r.WhatsApp);
    xDayStart.setTime(r.DayStart);
    xDayEnd.setTime(r.DayEnd);
    chUseDayCheck.setChecked(r.UseDayCheck);
    chAutoPreparing.setChecked(r.AutoPreparing);
    chAllowDues.setChecked(r.AllowDues);
    chRestrictIdentity.setChecked(r.RestrictIdentity);
    chAutoValidateRes.setChecked(r.AutoValidateRes);
    chRunCreditsAdvise.setChecked(r.RunCreditsAdviseAfterRent);
    chTimeAM_PM.setChecked(r.TimeAM_PM);
    chRestrictCheckInDate.setChecked(true);
    chCheckAutoExtention.setChecked(r.CheckAutoExtentionLimit);
    xAutoExtentionLimit.setText(std::to_string(r.AutoExtentionLimit));
    chAllowInsuranceCashBook.setChecked(r.AllowInsuranceCashBook);
    chShowHijri.setChecked(r.ShowHijriInReport);
    chRoomSingleBill.setChecked(r.RoomHasSingleBillCustomer);
    // Two flags of the record become one check box and one choice. With only the half flag set,
    // the box is ticked and item 1 chosen; with both set, the nearest integer wins; with neither,
    // the box is empty and no item is chosen.
    chUseTotalsAprox.setChecked(r.UseTotalsAproxNearstInt || r.UseTotalsAproxHieghtHalf);
    rgRounding.setItemIndex(r.UseTotalsAproxNearstInt ? 0 : (r.UseTotalsAproxHieghtHalf ? 1 : -1));
    chUseMaxUnitPrice.setChecked(r.UseMaxUnitPrice);
    chShowBackupRes.setChecked(r.ShowBackupReservasion);
    chRoomCostIncludeTaxes.setChecked(r.RoomCost_include_taxs);
    chCustMustPay.setChecked(r.CustMustPayBeforeCheckIN);
    chCustMustPayFull.setChecked(r.CustMustPayFullBeforeCheckIN);

    // From here on logoPath_ is the window's working copy: uploading or deleting a logo changes
    // only this, and the record follows at Ok.
    logoPath_ = r.LogoPath;
    showLogo();
    xFirmName.setText(r.FirmInfo.FirmName);
    xFirmAddress.setText(r.FirmInfo.Address);
    xFirmNameE.setText(r.FirmInfo.FirmNameE);
    xFirmAddressE.setText(r.FirmInfo.AddressE);
    xFirmPhone.setText(r.FirmInfo.Phone);
    xFirmFax.setText(r.FirmInfo.Fax);
    xTaxNumber.setText(r.FirmInfo.TaxNumber);
    chZakat.setChecked(r.UseZakateRestriction);
    chAddTaxNoForCustomer.setChecked(r.AddTaxNoForCustomer);

    // The record keeps both footers in one array of ten lines: 0 to 4 for credits, 5 to 9 for
    // debits. Line i = 2 of the window is therefore entry 2 on the credits side and entry 7 on the
    // debits side.
    for (int i = 0; i < 5; ++i) {
        CreditFooter[i]->setText(r.AdviseFooter[static_cast<std::size_t>(i)]);
        DebitFooter[i]->setText(r.AdviseFooter[static_cast<std::size_t>(i + 5)]);
    }
    // Numbering holds the starts in the order credits, debits, invoices; storeControls() writes
    // them back in the same order.
    xCreditSerial.setText(std::to_string(r.Numbering[0]));
    xDebitSerial.setText(std::to_string(r.Numbering[1]));
    xInvoiceSerial.setText(std::to_string(r.Numbering[2]));

    // The background's folder is the server's business; the page names the picture only.
    btnBackground.setHint(std::filesystem::path(r.DesktopBackground).filename().string());
    btnUnitFont.setHint(r.UnitFontInfo);
    btnStatusFont.setHint(r.StatusFontInfo);
    chActionToolbar.setChecked(r.UseActionToolbar);
    chTransactionToolbar.setChecked(r.UseTransactionToolbar);

    xUnitSingle.setText(r.UnitSinglename);
    xUnitPlural.setText(r.UnitPloralname);
    xCustomerSingle.setText(r.CustomerSingleName);
    xCustomerPlural.setText(r.CustomerPloralName);
    xUnitSingleE.setText(r.UnitSinglenameE);
    xUnitPluralE.setText(r.UnitPloralnameE);
    xCustomerSingleE.setText(r.CustomerSingleNameE);
    xCustomerPluralE.setText(r.CustomerPloralNameE);

    Devices.Load(r);
}

// Works out afresh which controls are enabled, from the day lock, three check boxes and the
// rights. The read-only pages must come last: the lines before them may enable a control on a page
// the user can only look at, and the loop switches it off again.
void TSettingsGeneral::UpdateDependents() {
    chUseDayCheck.setEnabled(!dayLocked_);
    // The two times need both: an unlocked day and a ticked box. In a locked day they stay
    // disabled even with the box ticked.
    SetTreeEnabled(PDayTimes, !dayLocked_ && chUseDayCheck.checked());
    rgRounding.setEnabled(chUseTotalsAprox.checked());
    xAutoExtentionLimit.setEnabled(chCheckAutoExtention.checked());
    // A page the user may only look at shows its values read-only.
    for (web::TabSheet* t : {&tsGeneral, &tsFirm, &tsVouchers, &tsDesktop, &tsNaming, &Devices.tsTesa, &Devices.tsSMS,
                             &Devices.tsMail, &Devices.tsZK, &Devices.tsSCTH, &Devices.tsMunicipality})
        if (t->visible() && !pageEditable(*t)) SetTreeEnabled(*t, false);
}

// Lifts the lock for this window only. Nothing is stored, so the next opening counts the bills
// again and locks the day as before.
void TSettingsGeneral::UnlockDay() {
    dayLocked_ = false;
    UpdateDependents();
}

// Choosing a category proposes its municipality fee: 5 for code 1, 2.5 for code 2 and 0 for
// everything else, code 3 and no choice included. It replaces what the box held, and the user can
// still type another percent afterwards.
void TSettingsGeneral::cbHotelRateChange() {
    const std::string code = ComboSelectedCode(cbHotelRate);
    xBaladyPercent.setText(code == "1" ? "5" : (code == "2" ? "2.5" : "0"));
}

// There are two ways to unlock the day. The administrator's login comes first; if it ends with
// anything but Ok, a cancel included, the maintenance code is asked for.
void TSettingsGeneral::btnChangeDayClick() {
    OpenSecAdminLogin([this](int result) {
        if (result == web::mrOk) {
            UnlockDay();
            return;
        }
        auto& dlg = web::create<TSettingsMaintenanceCode>();
        web::showModal(dlg, [this](TSettingsMaintenanceCode& d, int r) {
            // Both tests are needed: the code dialog closes with mrOk after a wrong code too, and
            // only Accepted tells whether the code was right.
            if (r == web::mrOk && d.Accepted) UnlockDay();
        });
    });
}

// ---- Logo --------------------------------------------------------------------------------------------

void TSettingsGeneral::showLogo() {
    ShowStoredPicture(imgLogo, logoPath_);
    // With no logo there is nothing to delete, so the button follows the path each time the
    // picture is shown.
    btnDelLogo.setEnabled(!logoPath_.empty());
}

void TSettingsGeneral::LogoUploaded(const web::UploadedFile& file) {
    // The right first (it may have gone since the form opened): a logo nobody may save is not kept.
    editGeneral_ = pageEditAllowed("Settings_General");
    if (!pageEditable(tsFirm)) RefuseWith(kNoEditRight);
    // The new picture is kept before the earlier unsaved one is removed, so an upload that fails
    // with an exception leaves the logo on screen as it was.
    const std::string name = KeepUploadedPicture(file);
    discardUnsavedLogo();
    // The full path is noted for removing the file later, while logoPath_ takes the bare name that
    // goes into the record.
    unsavedLogo_ = StoredPicturePath(name);
    logoPath_ = name;
    showLogo();
    markChanged();
}

void TSettingsGeneral::btnDelLogoClick() {
    if (logoPath_.empty()) return;
    // The deletion happens in the answer's callback; until the user says yes, neither the file nor
    // the path is touched.
    web::confirm(Msg.GetItem(4), [this](int answer) {
        if (answer != web::mrYes) return;
        // A saved logo's file stays: the record names it until "Ok".
        discardUnsavedLogo();
        logoPath_.clear();
        showLogo();
        markChanged();
    });
}

// Removes the uploaded file that no saved record names. The path is emptied in the same step, so a
// second call does nothing. The error code form is used because the destructor calls this too, and
// a file that cannot be removed must not throw there.
void TSettingsGeneral::discardUnsavedLogo() {
    std::error_code ec;
    if (!unsavedLogo_.empty()) std::filesystem::remove(std::exchange(unsavedLogo_, {}), ec);
}

// A window closed without saving leaves no uploaded file behind. After a save that took the logo,
// btnOkClick() has cleared the path and the file stays.
TSettingsGeneral::~TSettingsGeneral() {
    discardUnsavedLogo();
}

// ---- Saving ------------------------------------------------------------------------------------------

void TSettingsGeneral::checkControls() const {
    // Only editable pages are checked, since only they are stored: a stored value the user cannot
    // change must not stop him from saving another page.
    if (pageEditable(tsGeneral)) {
        // An untouched box still holds the stored percent, such as 15.5, and skips the
        // whole-number test; typed text must consist of digits only.
        if (!xTaxPercent.held() && !digitsOnly(Trim(xTaxPercent.text())))
            RefuseWith(kWholeNumber, labelOf(xTaxPercent));
        // Whether the text is a number at all is settled before its range, so that "1.2.3" gets
        // the message about an invalid number.
        for (const web::Edit* e : {&xBaladyPercent, &xTourismFee})
            if (!decimal(*e)) RefuseWith(kNumber, labelOf(*e));
        // Every percent goes onto every bill and tax invoice: none outside 0 to 100 or finer than two
        // decimals is stored, whatever the page sent. A stored one the box shows as it is counts too.
        auto typed = [](const web::Edit& e) { return Trim(e.text()).empty() ? std::string("0") : e.text(); };
        // A held percent is judged by its value and not by the shortened text on screen, so
        // decimals the box does not show are checked as well. An empty box is judged as "0".
        const std::optional<web::UserError> vat = xTaxPercent.held()
                                                      ? PercentRefusal(kVatPercentBox, xTaxPercent.held()->toCurrency())
                                                      : PercentTextRefusal(kVatPercentBox, typed(xTaxPercent));
        if (vat) throw *vat;
        for (const auto& [box, e] : {std::pair{&kBaladyPercentBox, &xBaladyPercent}, {&kTourismFeeBox, &xTourismFee}})
            if (auto why = PercentTextRefusal(*box, typed(*e))) throw *why;
        // A time below zero counts as not entered. Both times are required even when the day check
        // is off, because they are stored either way.
        if (xDayStart.time() < 0 || xDayEnd.time() < 0) RefuseWith(kNeedDayTimes);
        if (!digitsOnly(Trim(xAutoExtentionLimit.text()))) RefuseWith(kWholeNumber, labelOf(chCheckAutoExtention));
    }
    if (pageEditable(tsVouchers))
        for (const web::Edit* e : {&xCreditSerial, &xDebitSerial, &xInvoiceSerial})
            if (!digitsOnly(Trim(e->text()))) RefuseWith(kWholeNumber, labelOf(*e));
    if (pageEditable(Devices.tsSMS)) Devices.Check();
}

// Lays the window's values over a record just read. checkControls() has to pass first: the numbers
// are taken here without another test.
void TSettingsGeneral::storeControls(TAppSetupDataRec& r) {
    // A page the user may not change keeps what the database holds.
    if (pageEditable(tsGeneral)) {
        // An untouched box gives back the stored percent with its decimals: 15.5 shows as 15 and
        // is stored as 15.5. Only a typed 15 makes it 15.
        r.Taxpercentage =
            xTaxPercent.held() ? xTaxPercent.held()->toCurrency() : db::Currency::fromInt(wholeNumber(xTaxPercent));
        // checkControls() has already refused text that decimal() cannot read, so both optionals
        // hold a value here.
        r.TaxbaladyPercent = *decimal(xBaladyPercent);
        r.Taxpercentage2 = *decimal(xTourismFee);
        // The code and the shown text are both stored; with nothing selected the text is stored
        // empty.
        r.HotelRatedata = ComboSelectedCode(cbHotelRate);
        r.HotelRate = cbHotelRate.itemIndex() >= 0 ? cbHotelRate.text() : std::string();
        r.Snapchat = xSnapchat.text();
        r.Instagram = xInstagram.text();
        r.WhatsApp = xWhatsApp.text();
        r.DayStart = xDayStart.time();
        r.DayEnd = xDayEnd.time();
        r.UseDayCheck = chUseDayCheck.checked();
        r.AutoPreparing = chAutoPreparing.checked();
        r.AllowDues = chAllowDues.checked();
        r.RestrictIdentity = chRestrictIdentity.checked();
        r.AutoValidateRes = chAutoValidateRes.checked();
        r.RunCreditsAdviseAfterRent = chRunCreditsAdvise.checked();
        r.TimeAM_PM = chTimeAM_PM.checked();
        r.RestrictCheckInDate = true;
        r.CheckAutoExtentionLimit = chCheckAutoExtention.checked();
        r.AutoExtentionLimit = wholeNumber(xAutoExtentionLimit);
        r.AllowInsuranceCashBook = chAllowInsuranceCashBook.checked();
        r.ShowHijriInReport = chShowHijri.checked();
        r.RoomHasSingleBillCustomer = chRoomSingleBill.checked();
        // The choice counts only while the box is ticked, so at most one of the two flags is set.
        // A ticked box without a choice stores neither.
        const bool rounding = chUseTotalsAprox.checked();
        r.UseTotalsAproxNearstInt = rounding && rgRounding.itemIndex() == 0;
        r.UseTotalsAproxHieghtHalf = rounding && rgRounding.itemIndex() == 1;
        r.UseMaxUnitPrice = chUseMaxUnitPrice.checked();
        r.ShowBackupReservasion = chShowBackupRes.checked();
        r.RoomCost_include_taxs = chRoomCostIncludeTaxes.checked();
        r.CustMustPayBeforeCheckIN = chCustMustPay.checked();
        r.CustMustPayFullBeforeCheckIN = chCustMustPayFull.checked();
    }

    if (pageEditable(tsFirm)) {
        r.LogoPath = logoPath_;
        // An emptied firm field keeps the stored text.
        auto firm = [](const web::Edit& e, std::string& field) {
            if (!e.text().empty()) field = e.text();
        };
        firm(xFirmName, r.FirmInfo.FirmName);
        firm(xFirmAddress, r.FirmInfo.Address);
        firm(xFirmNameE, r.FirmInfo.FirmNameE);
        firm(xFirmAddressE, r.FirmInfo.AddressE);
        firm(xFirmPhone, r.FirmInfo.Phone);
        firm(xFirmFax, r.FirmInfo.Fax);
        firm(xTaxNumber, r.FirmInfo.TaxNumber);
        // Goes one way only: on when it was stored as on or is ticked now. Stored on and unticked
        // still gives on.
        r.UseZakateRestriction = r.UseZakateRestriction || chZakat.checked();
        r.AddTaxNoForCustomer = chAddTaxNoForCustomer.checked();
    }

    if (pageEditable(tsVouchers)) {
        for (int i = 0; i < 5; ++i) {
            r.AdviseFooter[static_cast<std::size_t>(i)] = CreditFooter[i]->text();
            r.AdviseFooter[static_cast<std::size_t>(i + 5)] = DebitFooter[i]->text();
        }
        web::Edit* serials[] = {&xCreditSerial, &xDebitSerial, &xInvoiceSerial};
        // A serial starts at 1 at the least: 0 is stored as 1, while 250 stays 250.
        for (std::size_t i = 0; i < 3; ++i) r.Numbering[i] = std::max(1, wholeNumber(*serials[i]));
    }

    // Unlike the firm's fields above, an emptied name is stored empty.
    if (pageEditable(tsNaming)) {
        r.UnitSinglename = xUnitSingle.text();
        r.UnitPloralname = xUnitPlural.text();
        r.CustomerSingleName = xCustomerSingle.text();
        r.CustomerPloralName = xCustomerPlural.text();
        r.UnitSinglenameE = xUnitSingleE.text();
        r.UnitPloralnameE = xUnitPluralE.text();
        r.CustomerSingleNameE = xCustomerSingleE.text();
        r.CustomerPloralNameE = xCustomerPluralE.text();
    }

    if (pageEditable(Devices.tsSMS)) Devices.Store(r);
}

void TSettingsGeneral::btnOkClick() {
    // The rights are read again: a page is saved only while the user may change it.
    editGeneral_ = pageEditAllowed("Settings_General");
    // A right taken away since the window opened makes its page count as read-only from here on,
    // both in the checks and in the storing.
    editVouchers_ = pageEditAllowed("Settings_Vouchers");
    editDesktop_ = pageEditAllowed("Settings_Desktop");
    if (!editGeneral_ && !editVouchers_ && !editDesktop_) {
        // A user who may only look has nothing to save: Ok leaves as Cancel does. Typed work whose right
        // went meanwhile stays on screen with the refusal, for the user to copy or drop.
        if (!unsavedChanges()) {
            close(web::mrCancel);
            return;
        }
        RefuseWith(kNoEditRight);
    }
    // Everything is checked before the database is touched, so a refused value leaves the record
    // and the window as they were.
    checkControls();
    TUniMainModule& m = UniMainModule();
    // The record is read again and not taken from the opening, so what others saved meanwhile on
    // pages this user cannot change is not overwritten with old values.
    TAppSetupDataRec rec = readSettings();
    storeControls(rec);
    db::Connection& conn = settingsConnection();
    // A save that reports failure is refused here: the window stays open with the typed values,
    // and none of the steps below run.
    if (!SaveHotelSettings(conn, settingsContext(m), rec, m.CurrentHotelID, m.CurrentUserID()))
        RefuseWith(kSettingsNotSaved);
    // Logged only after the save has gone through, with the user and the client's address, so the
    // log names no change that was not stored.
    for (const std::string& moved : Devices.TakeMovedSecrets())
        WriteAppLog("Settings: " + moved + ", by " + LogSessionUser(m) + " from " + web::session().clientAddress());
    m.SetupData = rec;
    // The saved record now names the uploaded file, so the destructor must no longer remove it. If
    // the firm page was not editable, the record kept another logo; the paths differ and the
    // unsaved file is still removed on closing.
    if (rec.LogoPath == logoPath_) unsavedLogo_.clear();
    // The new end of the day goes to the hotel's rows that are not checked out yet; rows already
    // checked out keep their time. It runs at each save, whether or not the time was changed.
    MainExec(m, "Update bills_b set Time_out = ? Where (Checked_out = 0) and (Hotel_ID = ?)",
             {rec.DayEnd, m.CurrentHotelID});
    close(web::mrOk);
}

// ---- Maintenance code --------------------------------------------------------------------------------

TSettingsMaintenanceCode::TSettingsMaintenanceCode() {
    setCaption("Admin Password");
    setWidth(340);
    setLayout(web::Layout::Column, 10, 12);
    xCode.setLabel("Admin Password").setPassword(true).setMaxLength(64);
    buttons.setLayout(web::Layout::Row, 8).setAlign("right");
    btnOk.setCaption(tr("Ok", "موافق")).setDefault(true).setWidth(96);
    btnCancel.setCaption(tr("Cancel", "إهمال")).setCancel(true).setModalResult(web::mrCancel).setWidth(96);
    SetupForm(*this);
    // Checks the code and closes in either case, with no second try in the same dialog. The result
    // is left in Accepted, which the caller has to read besides the modal result.
    btnOk.onClick = [this] {
        const TCodeCheck check = CheckMaintenanceCode(xCode.text());
        Accepted = check.Ok;
        // The typed code is wiped at once and does not stay in the box after the check.
        xCode.setText("");
        // This message depends on Shipped alone and does not alter Accepted, which was set before.
        if (check.Shipped) web::showError(ShippedMaintenanceCodeMessage());
        close(web::mrOk);
    };
}

// Gives the catalogue a way to open the dialog by itself; opened like this, nothing acts on
// Accepted and no day is unlocked.
VW_CATALOGUE_FORM(TSettingsMaintenanceCode, [] { web::create<TSettingsMaintenanceCode>().showModal(); });
