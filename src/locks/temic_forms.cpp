/*
 * Runs a form from which guest cards are written and read through an encoder driver. Opening it
 * checks the user's right, fills the key boxes from the settings, loads the driver and sets the
 * end of validity before the form is shown modally. Each card button checks the right again, gets
 * the driver, turns the boxes into a plain record and hands both to the library calls, whose
 * result is shown as a message or a warning. Driver exceptions are turned into user errors, while
 * a driver that failed to load is remembered and raised only when a button needs it.
 */
#include "locks/temic_forms.h"

#include <charconv>
#include <string_view>
#include <utility>

#include "foundation/dates.h"
#include "foundation/screen_registry.h"
#include "locks/lock_form_helpers.h"
#include "platform/web/catalogue.h"
#include "session/lang_boxes.h"
#include "session/main_module.h"
#include "shell/form_setup.h"
#include "shell/main_menu.h"

namespace {

using locks::noRight;

// The same key serves the permission checks and bindScreen, so the right asked for and the bound
// screen stay together.
constexpr const char* kTemicScreen = "Temic_Hotel_Lock_v20";
constexpr const char* kTemicTitle = "Temic Hotel Lock v20";

// The session is tested first, so the main module is not asked for a permission when no user is
// present. Since noRight throws, callers go on only when the right is held.
void checkRight() {
    if (!SessionHasUser() || !UniMainModule().CheckPermission(kTemicScreen, kActionOpen)) noRight();
}

// The whole text as a 32-bit integer; anything else stops the operation naming the box.
std::int32_t boxInt(const web::Edit& box, std::string_view name) {
    std::string text = box.text();
    std::string_view t = text;
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    // from_chars takes a minus but no plus sign, so "+5" has to lose its plus to be read as 5.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    std::int32_t v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // Three cases are refused: no text left after trimming, a number outside 32 bits such as
    // 2147483648, and trailing characters, as in "12x", where parsing stops before the x. The
    // message quotes the text untrimmed, as typed.
    if (t.empty() || ec != std::errc() || end != t.data() + t.size())
        throw web::UserError("'" + text + "' is not a valid integer value (" + std::string(name) + ").",
                             "'" + text + "' ليست قيمة عددية صحيحة (" + std::string(name) + ").");
    return v;
}

// Cuts spaces and tabs at both ends; a text of nothing else becomes empty. For " ab " first is 1
// and last is 2, so 2 characters are kept.
std::string trimmedText(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace

TRFT20DPForm::TRFT20DPForm() {
    using web::tr;
    setCaption(kTemicTitle);
    setSize(720, 570);
    setLayout(web::Layout::Column, 8, 10);
    lblCap.setCaption(kTemicTitle).setBold(true).setFontSize(15);
    for (web::Panel* p : {&PDevice, &PKeys, &PTimes, &PModes}) p->setLayout(web::Layout::Wrap, 10).setBorder(true);

    // Label and hint: the English text, or the Arabic one in an Arabic session where there is one.
    auto labelled = [](auto& box, const char* english, const char* arabic, int width) {
        // A null Arabic text must not reach tr, so label and hint both fall back to English. Where
        // there is one, the hint is Arabic in every session language and only the label follows
        // the session.
        box.setLabel(arabic ? tr(english, arabic) : english).setHint(arabic ? arabic : english).setWidth(width);
    };
    labelled(EditCom, "ComNumber", "رقم المنفذ", 100);
    labelled(EditCardNo, "CardNumber", "رقم الكارت", 100);
    labelled(EditnBlock, "nBlock", "عدد البلوك", 100);
    labelled(EditEncrypt, "Encrypt", "تشفير", 100);
    labelled(EditCardPass, "CardPass", nullptr, 150);
    labelled(EditSystemCode, "SystemCode", "كود النظام", 120);
    labelled(EditHotelCode, "HotelCode", "كود الفندق", 100);
    labelled(EditPass, "Pass", "كلمة المرور", 100);
    labelled(EditAddress, "Address", "العنوان", 150);
    labelled(DTPSDIn, "Start Date In ", "تاريخ البداية", 140);
    labelled(DTPSTIn, "Start Time in", "وقت البداية", 120);
    labelled(DTPSDOut, "Date Out", "تاريخ الانتهاء", 140);
    labelled(DTPSTOut, "Time Out", "وقت الانتهاء", 120);
    labelled(EditLevelPass, "LevelPass", "مستوى كلمة السر", 110);
    labelled(EditPassMode, "PassMode", "نوع المرور", 100);
    labelled(EditAddressMode, "AddressMode", "نوع العنوان", 100);
    labelled(EditAddressQty, "AddressQty", "كمية العنوان", 100);
    labelled(EditTimeMode, "TimeMode", "نظام الوقت", 100);
    labelled(EditV8, "V8", nullptr, 70);
    labelled(EditV16, "V16", nullptr, 70);
    labelled(EditV24, "V24", nullptr, 70);
    labelled(EditAlwaysOpen, "AlwaysOpen", "دائما مفتوح ", 100);
    labelled(EditOpenBolt, "OpenBolt", nullptr, 100);
    labelled(EditValidTimes, "ValidTimes", "الوقت المتاح", 100);
    CheckBoxTerminateOld.setCaption(tr("Terminate Old", "انهاء القديم")).setHint("انهاء القديم");
    lblLibrary.setWordWrap(true).setBold(true).setVisible(false);

    EditCom.setText("1");
    EditCardNo.setText("101");
    EditnBlock.setText("4");
    EditEncrypt.setText("1");
    // Written as yyyymmdd, 27 May 2018. ShowTimes sets only the end, so this start stays until the
    // operator changes it.
    DTPSDIn.setDate(20180527);
    DTPSTIn.setTime(0);
    EditLevelPass.setText("3");
    EditPassMode.setText("1");
    EditAddressMode.setText("0");
    EditAddressQty.setText("1");
    EditTimeMode.setText("0");
    for (web::Edit* e : {&EditV8, &EditV16, &EditV24, &EditValidTimes}) e->setText("255");
    EditAlwaysOpen.setText("0");
    EditOpenBolt.setText("0");

    buttons.setLayout(web::Layout::Row, 8).setAlign("right");
    btnGuestCard.setCaption(tr("GuestCard", "كارت النزيل")).setHint("كارت النزيل").setDefault(true).setWidth(120);
    btnReadCard.setCaption(tr("ReadCard", "قراءة الكارت")).setHint("قراءة الكارت").setWidth(120);
    btnClose.setCaption(tr("Close", "إغلاق")).setHint("إغلاق").setCancel(true).setWidth(100);
    btnGuestCard.onClick = [this] { GuestCard(); };
    btnReadCard.onClick = [this] { ReadCard(); };
    btnClose.onClick = [this] { close(web::mrCancel); };
    SetupForm(*this);
}

void TRFT20DPForm::Load(const TTemicSettings& settings) {
    // These five boxes come from the settings; the others keep what the constructor or ShowTimes
    // puts in them.
    EditCardPass.setText(settings.CardPass);
    EditSystemCode.setText(settings.SystemCode);
    EditHotelCode.setText(settings.HotelCode);
    EditPass.setText(settings.Pass);
    EditAddress.setText(settings.Address);
    try {
        encoder_ = LoadTemicDriver(settings.Library);
    } catch (const TemicDriverError& e) {
        // Both languages are kept because encoder() raises this reason again at each later button
        // press, while encoder_ stays empty.
        loadError_ = e.English;
        loadErrorArabic_ = e.Arabic;
        lblLibrary.setCaption(web::tr(e.English, e.Arabic)).setVisible(true);
    }
}

void TRFT20DPForm::ShowTimes() {
    // Date and time are taken from one sum, so they cannot disagree when the clock passes midnight
    // between two readings.
    const DateTimeValue end = NowDateTime() + 10.0;
    int hour = 0, minute = 0, second = 0;
    DecodeTimeValue(end, hour, minute, second);
    DTPSDOut.setDate(DateToInt(end));
    // The box takes hours and minutes as one number: 14:35 becomes 1435, and the seconds are
    // dropped.
    DTPSTOut.setTime(hour * 100 + minute);
}

// Load must have run before this is called. The form keeps ownership, so the reference is good
// only as long as the form lives.
ITemicEncoder& TRFT20DPForm::encoder() {
    if (!encoder_) throw web::UserError(loadError_, loadErrorArabic_);
    return *encoder_;
}

// Boxes are read in turn and the first bad number throws, so a half-filled card never reaches the
// driver.
TTemicCard TRFT20DPForm::CardFromBoxes() {
    TTemicCard c;
    c.Com = boxInt(EditCom, "ComNumber");
    c.CardNo = boxInt(EditCardNo, "CardNumber");
    c.nBlock = boxInt(EditnBlock, "nBlock");
    c.Encrypt = boxInt(EditEncrypt, "Encrypt");
    c.CardPass = EditCardPass.text();
    c.SystemCode = EditSystemCode.text();
    c.HotelCode = EditHotelCode.text();
    // Only this text is trimmed; the other key texts go on exactly as typed.
    c.Pass = trimmedText(EditPass.text());
    c.Address = EditAddress.text();
    c.DateIn = TemicDateText(DTPSDIn.date());
    // A negative time from the box is replaced by 0, which is midnight, before it is formatted.
    c.TimeIn = TemicTimeText(DTPSTIn.time() < 0 ? 0 : DTPSTIn.time());
    c.DateOut = TemicDateText(DTPSDOut.date());
    c.TimeOut = TemicTimeText(DTPSTOut.time() < 0 ? 0 : DTPSTOut.time());
    c.LevelPass = boxInt(EditLevelPass, "LevelPass");
    c.PassMode = boxInt(EditPassMode, "PassMode");
    c.AddressMode = boxInt(EditAddressMode, "AddressMode");
    c.AddressQty = boxInt(EditAddressQty, "AddressQty");
    c.TimeMode = boxInt(EditTimeMode, "TimeMode");
    c.V8 = boxInt(EditV8, "V8");
    c.V16 = boxInt(EditV16, "V16");
    c.V24 = boxInt(EditV24, "V24");
    c.AlwaysOpen = boxInt(EditAlwaysOpen, "AlwaysOpen");
    c.OpenBolt = boxInt(EditOpenBolt, "OpenBolt");
    c.TerminateOld = CheckBoxTerminateOld.checked() ? 1 : 0;
    c.ValidTimes = boxInt(EditValidTimes, "ValidTimes");
    return c;
}

// Takes only what a read needs, so a bad number in, say, the card number box does not block
// reading.
TTemicRead TRFT20DPForm::ReadFromBoxes() {
    TTemicRead r;
    r.Com = boxInt(EditCom, "ComNumber");
    r.nBlock = boxInt(EditnBlock, "nBlock");
    r.Encrypt = boxInt(EditEncrypt, "Encrypt");
    r.CardPass = EditCardPass.text();
    r.SystemCode = EditSystemCode.text();
    return r;
}

void TRFT20DPForm::GuestCard() {
    checkRight();
    if (EditSystemCode.text().empty() || EditHotelCode.text().empty())
        ShowInfoAbort(web::tr("Hotel code or system code error !", "خطأ في كود الفندق أو كود النظام !"), this);
    // Fetched before the pass is replaced, so a driver that failed to load leaves the pass box as
    // it was.
    ITemicEncoder& device = encoder();
    // A card that ends the earlier ones carries a pass made from this moment.
    if (CheckBoxTerminateOld.checked()) EditPass.setText(MakeLockPassFromTime(NowDateTime()));
    // Has to follow the new pass, because the card takes its pass from the box. The generated pass
    // also stays there for later writes, even if a box is refused here.
    const TTemicCard card = CardFromBoxes();
    try {
        report(TemicWriteGuestCard(device, card));
    } catch (const TemicDriverError& e) {
        throw web::UserError(e.English, e.Arabic);
    }
}

void TRFT20DPForm::ReadCard() {
    checkRight();
    ITemicEncoder& device = encoder();
    const TTemicRead read = ReadFromBoxes();
    try {
        report(TemicReadCard(device, read));
    } catch (const TemicDriverError& e) {
        throw web::UserError(e.English, e.Arabic);
    }
}

// Handles outcomes the library returns, including refusals with Ok false; thrown driver errors
// never get here.
void TRFT20DPForm::report(const TTemicResult& r) {
    const std::string text = web::tr(r.English, r.Arabic);
    if (r.Ok)
        web::showMessage(text);
    else
        web::showWarning(text);
}

void OpenTemicHotelLock() {
    if (!SessionHasUser()) return;
    // Without the right the opener returns silently, unlike the buttons, which raise an error.
    if (!UniMainModule().CheckPermission(kTemicScreen, kActionOpen)) return;
    auto& f = web::create<TRFT20DPForm>();
    f.bindScreen(kTemicScreen);
    f.Load(ReadTemicSettings());
    f.ShowTimes();
    f.showModal();
}

void RegisterTemicForms() {
    SetMenuOpener("mTemicHotelLock", [] { OpenTemicHotelLock(); });
}

VW_CATALOGUE_FORM(TRFT20DPForm, [] { OpenTemicHotelLock(); });
