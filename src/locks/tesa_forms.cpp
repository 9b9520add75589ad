/*
 * Runs the modal forms that write and read hotel cards on a TESA encoder. An opener checks the
 * permission, creates the form, prepares it if it is a card form and shows it; the Ok button then
 * checks the right again, builds a frame and sends it through exchange(). That function uses the
 * installed hook if there is one, otherwise the real line. The writing forms rely on the guest
 * name that Room1Changed looked up, because CheckRoomAndGuest refuses a card without it. Failures
 * leave the handlers as web::UserError.
 */
#include "locks/tesa_forms.h"

#include <string>
#include <type_traits>
#include <utility>

#include "board/unit_picker.h"
#include "foundation/dates.h"
#include "foundation/screen_registry.h"
#include "locks/lock_form_helpers.h"
#include "platform/web/catalogue.h"
#include "session/main_module.h"
#include "session/session_text.h"
#include "shell/form_setup.h"
#include "shell/main_menu.h"

namespace {

using locks::noRight;

// Each key is used both by the opener and by the form's own check, so both ask for the same
// permission.
constexpr const char* kNewCardScreen = "Tesa_New_Card";
constexpr const char* kCopyCardScreen = "Tesa_Copy_Card";
constexpr const char* kOneTimeScreen = "Tesa_One_Time";
constexpr const char* kCheckOutScreen = "Tesa_Check_Out";
constexpr const char* kCardInfoScreen = "Tesa_Card_Info";

// Pick list 4 holds the names of the lock's eight services.
constexpr int kServiceList = 4;

const char* const kUndefinedEn = "<<< Undefined >>>";
const char* const kUndefinedAr = "<<< غير معرّف >>>";

// Puts the encoder's reason, when there is one, on the line above the general sentence. It always
// throws, so code after a call runs only on success.
[[noreturn]] void failed(const tesa::Result& r) {
    std::string en = "Failure to complete this task.";
    std::string ar = "فشل في تنفيذ هذه الوظيفة.";
    if (!r.Reason.empty()) {
        en = r.Reason.En + "\n" + en;
        ar = r.Reason.Ar + "\n" + ar;
    }
    throw web::UserError(en, ar);
}

TTesaExchange& exchangeHook() {
    // One hook for the whole process, not one per session; while it is empty, exchange() uses the
    // line.
    static TTesaExchange hook;
    return hook;
}

// The hotel's settings on the line of the program INI file, read again for every card.
tesa::PortSettings portSettings() {
    return tesa::PortSettingsOf(UniMainModule().SetupData.Tesa, tesa::ReadLineSettings());
}

tesa::Result exchange(std::string_view frame, std::string_view command, std::string& answer) {
    // Settings are read here for every exchange. A caller that needs them to build its frame reads
    // its own copy beforehand.
    const tesa::PortSettings settings = portSettings();
    if (const TTesaExchange& hook = exchangeHook()) return hook(settings, frame, command, answer);
    return tesa::Exchange(settings, frame, command, answer);
}

std::string trimmed(std::string s) {
    const auto b = s.find_first_not_of(" \t");
    // A blank text has no first character to start from, and substr would throw on npos. Only
    // spaces and tabs count as blank.
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// The service's names, English and Arabic; both empty when the item is missing or has no Arabic name.
std::pair<std::string, std::string> serviceNames(int item) {
    TUniMainModule& m = UniMainModule();
    auto rows =
        m.Conn.OpenRecordSet("SELECT Name_a, Name_E FROM Lists WHERE Hotel_ID = ? AND List_id = ? AND Item_id = ?",
                             {m.CurrentHotelID, kServiceList, item});
    // A null row set means the query failed, which is an error; an empty one only means that the
    // item does not exist.
    if (!rows)
        throw web::UserError("The lock services cannot be read: " + m.Conn.ErrorMessage,
                             "تعذرت قراءة خدمات القفل: " + m.Conn.ErrorMessage);
    if (rows->empty()) return {};
    std::string ar = trimmed(rows->field("Name_a").toString());
    // The Arabic name alone decides whether a service is defined: one with only an English name is
    // treated as missing.
    if (ar.empty()) return {};
    return {rows->field("Name_E").toString(), ar};
}

// A two-digit year of the card read as this century's.
int cardDate(int yymmdd) {
    // 240517 becomes 20240517; zero or less stays 0, which stands for no date.
    return yymmdd > 0 ? 20000000 + yymmdd : 0;
}

std::string cardTime(int hhmm) {
    // Only the hour is shown: 905 gives "09:00:00" and 1430 gives "14:00:00".
    std::string s = std::to_string(hhmm / 100);
    if (s.size() < 2) s.insert(0, "0");
    return s + ":00:00";
}

}  // namespace

const char* const kTesaOccupiedUnits =
    " Units.Unit_id IN (SELECT Bills_b.Unit_id FROM Bills_b WHERE Bills_b.Hotel_ID = Units.Hotel_ID "
    "AND Bills_b.Checked_out = 0)";

void SetTesaExchange(TTesaExchange e) {
    exchangeHook() = std::move(e);
}

std::string TesaGuestOfRoom(std::string_view room) {
    TUniMainModule& m = UniMainModule();
    if (trimmed(std::string(room)).empty()) return {};
    // Should a room have several open stays, the one with the highest Bill_id supplies the guest.
    auto rows = m.Conn.OpenRecordSet(
        "SELECT Customers.Cust_name FROM Bills_b INNER JOIN Customers ON Customers.Hotel_ID = Bills_b.Hotel_ID "
        "AND Customers.Cust_id = Bills_b.Cust_ID WHERE Bills_b.Hotel_ID = ? AND Bills_b.Unit_id = ? "
        "AND Bills_b.Checked_out = 0 ORDER BY Bills_b.Bill_id DESC LIMIT 1",
        {m.CurrentHotelID, std::string(room)});
    if (!rows) {
        // Without a connection the room simply has no guest; the error box is kept for queries
        // that fail on a live connection.
        if (!m.Conn.Connected()) return {};
        throw web::UserError("The room's guest cannot be read: " + m.Conn.ErrorMessage,
                             "تعذرت قراءة نزيل الغرفة: " + m.Conn.ErrorMessage);
    }
    return rows->empty() ? std::string() : trimmed(rows->field(std::size_t{0}).toString());
}

// --- The room and guest ---------------------------------------------------------------------------

TTesaRoomForm::TTesaRoomForm(int roomCount, const char* caption, const char* arabicCaption) {
    using web::tr;
    setCaption(tr(caption, arabicCaption));
    setLayout(web::Layout::Column, 8, 10);
    GRooms.setCaption(roomCount > 1 ? tr("  Room numbers ", "عدد الغرف") : tr("  Room number  ", "رقم الحجرة"));
    GRooms.setLayout(web::Layout::Wrap, 8, 8);
    // roomCount must be from 1 to 4, the size of Rooms. Slots beyond it stay null, so code that
    // walks all four is valid only for forms built with 4.
    for (int i = 0; i < roomCount; ++i) {
        const std::string n = std::to_string(i + 1);
        web::Panel& p = GRooms.add<web::Panel>("PRoom" + n);
        p.setLayout(web::Layout::Row, 4);
        Rooms[i] = &p.add<web::Edit>("Room" + n);
        Rooms[i]->setLabel(tr("Room " + n, "الغرفة " + n)).setMaxLength(15).setWidth(100);
        RoomButtons[i] = &p.add<web::Button>("btnRoom" + n);
        RoomButtons[i]->setIcon("…").setHint(tr("Pick a room", "اختيار غرفة")).setWidth(34);
        // The index is captured by value because the loop variable is gone by the time the button
        // is clicked.
        RoomButtons[i]->onClick = [this, i] {
            static std::string picked;
            OpenSelectUnit(
                [this, i](TSelectUnit& f, int result) {
                    // The callback writes to this form's fields, so it first makes sure the form
                    // still exists. A cancelled picker or an empty unit leaves the room unchanged.
                    if (result != web::mrOk || f.UnitId.empty() || !FormAlive(this)) return;
                    Rooms[i]->setText(f.UnitId);
                    // Only the first room determines the guest; the other rooms never change the
                    // name.
                    if (i == 0) Room1Changed();
                },
                false, kTesaOccupiedUnits, picked);
        };
    }
    Rooms[0]->onChange = [this] { Room1Changed(); };
    PBody.setLayout(web::Layout::Column, 8);
    // Read-only because a name here is taken as proof that the first room is occupied; it must
    // come from the lookup, not from typing.
    GuestName.setLabel(tr("Guest name", "إسم النزيل")).setReadOnly(true).setWidth(320);
    buttons.setLayout(web::Layout::Row, 8).setAlign("right");
    btnOk.setCaption(tr("Ok", "موافق")).setDefault(true).setWidth(90);
    btnCancel.setCaption(tr("Cancel", "إلغاء")).setCancel(true).setWidth(90);
    // Cancel is the same for all the writing forms, whereas btnOk gets its handler in the derived
    // constructors.
    btnCancel.onClick = [this] { close(web::mrCancel); };
}

void TTesaRoomForm::Room1Changed() {
    // Cleared before the query: if the lookup throws, the previous room's guest must not remain
    // beside the new room number.
    GuestName.setText("");
    GuestName.setText(TesaGuestOfRoom(Rooms[0]->text()));
}

void TTesaRoomForm::NeedRight() const {
    TUniMainModule& m = UniMainModule();
    // The order matters: the permission is asked only once there is a logged-in user with a
    // non-zero id.
    if (!m.LoggedIn || m.CurrentUserID() == 0 || !CardRight()) noRight();
}

void TTesaRoomForm::CheckRoomAndGuest() const {
    if (trimmed(Rooms[0]->text()).empty())
        throw web::UserError("You must enter room number one.", "يجب دخال رقم الغرفة الأولى.");
    // Tests the name left by the last lookup and makes no query of its own. A stay whose guest has
    // no name is refused as well.
    if (trimmed(GuestName.text()).empty())
        throw web::UserError("Incorrect guest name or the first room is not occupied.",
                             "إسم النزيل غير صحيح أو أن الغرفة الأولى ليست مؤجرة.");
}

// --- New, copy and single-opening cards -------------------------------------------------------------

TTesaCardForm::TTesaCardForm(const char* caption, const char* arabicCaption, tesa::CardKind kind)
    : TTesaRoomForm(4, caption, arabicCaption), kind_(kind) {
    using web::tr;
    setSize(680, 570);
    GValidity.setCaption(tr("  Validity  ", "الصلاحية")).setLayout(web::Layout::Row, 8, 8);
    DateEnd.setLabel(tr("End date & time", "تاريخ ووقت النهاية")).setWidth(150);
    TimeEnd.setWidth(130);
    GServices.setCaption(tr("  Allowed services  ", "الخدمات المتاحة")).setLayout(web::Layout::Wrap, 8, 8);
    // The boxes get only their names and widths here; captions and the enabled state come from
    // Prepare, which has to run before the form is shown.
    for (int k = 0; k < 8; ++k) {
        Services[k] = &GServices.add<web::CheckBox>("A" + std::to_string(k + 1));
        Services[k]->setWidth(290);
    }
    btnOk.onClick = [this] { Issue(); };
}

void TTesaCardForm::Prepare() {
    for (int k = 1; k <= 8; ++k) {
        auto [en, ar] = serviceNames(k);
        const bool defined = !ar.empty();
        if (!defined) {
            en = kUndefinedEn;
            ar = kUndefinedAr;
        }
        web::CheckBox& box = *Services[k - 1];
        // Remembered apart from the box, so that Request can deny an undefined service even if its
        // box were ticked.
        defined_[k - 1] = defined;
        box.setEnabled(defined).setChecked(false);
        box.setHint(std::to_string(k) + ": " + ar);
        box.setCaption(std::to_string(k) + ": " + (SessionIsRTL() ? ar : en));
    }
    // Relies on all four room fields existing, which holds because this class always passes 4 to
    // the base constructor.
    for (web::Edit* r : Rooms) r->setText("");
    GuestName.setText("");
    // A date of 0 empties the field. TimeEnd is not reset here.
    DateEnd.setDate(0);
}

tesa::CardRequest TTesaCardForm::Request() const {
    tesa::CardRequest r;
    r.Kind = kind_;
    r.Copies = Copies();
    for (int i = 0; i < 4; ++i) r.Rooms[i] = Rooms[i]->text();
    // Every service number goes into exactly one of the two lists: with 1 and 3 ticked, granted is
    // "13" and denied is "245678".
    for (int k = 1; k <= 8; ++k) {
        const web::CheckBox& box = *Services[k - 1];
        (box.checked() && defined_[k - 1] ? r.GrantedServices : r.DeniedServices) += static_cast<char>('0' + k);
    }
    // A list with no services is passed as a single space, so neither text is ever empty.
    if (r.GrantedServices.empty()) r.GrantedServices = " ";
    if (r.DeniedServices.empty()) r.DeniedServices = " ";
    r.GuestName = GuestName.text();
    r.EndDate = DateEnd.date();
    // A negative time from the field is replaced by 0, midnight.
    r.EndTime = TimeEnd.time() < 0 ? 0 : TimeEnd.time();
    return r;
}

void TTesaCardForm::Issue() {
    // The right is checked again because it may have changed since the form was opened. All checks
    // come before the exchange, so a refused request never reaches the encoder.
    NeedRight();
    CheckRoomAndGuest();
    const tesa::CardRequest request = Request();
    std::string answer;
    // CardFrame needs the port settings to build the frame, so they are read before exchange() is
    // called.
    const tesa::PortSettings settings = portSettings();
    tesa::Result r = exchange(tesa::CardFrame(settings, request), tesa::CardCommand(request), answer);
    if (!r.Ok) failed(r);
}

TTesaNewCard::TTesaNewCard() : TTesaCardForm("New card", "بطاقة جديده", tesa::CardKind::New) {
    // Called from the most derived constructor, when all of the form's controls exist.
    SetupForm(*this);
}
bool TTesaNewCard::CardRight() const {
    return UniMainModule().CheckPermission(kNewCardScreen, kActionOpen);
}

TTesaCopyCard::TTesaCopyCard() : TTesaCardForm("Copy card", "بطاقة مكررة", tesa::CardKind::Copy) {
    // G4 is a member of this class, so it is created after the base constructor has finished and
    // is added to PBody behind the validity and services groups.
    G4.setCaption(web::tr("  Number of copies  ", "  عدد النسخ  "))
        .setItems({"1", "2", "3", "4", "5", "6", "7", "8", "9"})
        .setColumns(9)
        .setItemIndex(0);
    // Replaces the size set by the base constructor to make room for the extra group.
    setSize(680, 650);
    SetupForm(*this);
}
bool TTesaCopyCard::CardRight() const {
    return UniMainModule().CheckPermission(kCopyCardScreen, kActionOpen);
}
int TTesaCopyCard::Copies() const {
    const int i = G4.itemIndex();
    // Index 0 means one copy and index 8 means nine; with nothing chosen, one copy is made.
    return i >= 0 && i < 9 ? i + 1 : 1;
}

TTesaOneTime::TTesaOneTime() : TTesaCardForm("Single open card", "بطاقة للإستخدام مرة واحدة", tesa::CardKind::OneTime) {
    SetupForm(*this);
}
bool TTesaOneTime::CardRight() const {
    return UniMainModule().CheckPermission(kOneTimeScreen, kActionOpen);
}

// --- Check-out card ------------------------------------------------------------------------------

TTesaCheckOut::TTesaCheckOut() : TTesaRoomForm(1, "Check out card", "إنهاء صلاحية بطاقة") {
    // This form has a single room field, so Rooms[1] to Rooms[3] are null here.
    setSize(420, 300);
    btnOk.onClick = [this] { Issue(); };
    SetupForm(*this);
}
bool TTesaCheckOut::CardRight() const {
    return UniMainModule().CheckPermission(kCheckOutScreen, kActionOpen);
}

void TTesaCheckOut::Issue() {
    NeedRight();
    CheckRoomAndGuest();
    std::string answer;
    tesa::Result r = exchange(tesa::CheckOutFrame(Rooms[0]->text()), "CO", answer);
    // Closes before the result is examined because failed() throws. The form therefore goes away
    // on a reported failure too, unlike the card forms, which stay open.
    close(web::mrOk);
    if (!r.Ok) failed(r);
}

// --- Card information -------------------------------------------------------------------------------

TTesaCardInfo::TTesaCardInfo() {
    using web::tr;
    setCaption(tr("Card information", "إستعلام عن بطاقة"));
    setSize(480, 420);
    setLayout(web::Layout::Column, 8, 10);
    List.setReadOnly(true).setHeight(300);
    buttons.setLayout(web::Layout::Row, 8).setAlign("right");
    btnOk.setCaption(tr("Ok", "موافق")).setDefault(true).setWidth(90);
    btnCancel.setCaption(tr("Cancel", "إلغاء")).setCancel(true).setWidth(90);
    btnOk.onClick = [this] { ReadCard(); };
    btnCancel.onClick = [this] { close(web::mrCancel); };
    SetupForm(*this);
}

void TTesaCardInfo::ReadCard() {
    using web::tr;
    TUniMainModule& m = UniMainModule();
    if (!m.LoggedIn || m.CurrentUserID() == 0 || !m.CheckPermission(kCardInfoScreen, kActionOpen)) noRight();
    // The old content is removed before the exchange, so a failed read cannot leave the previous
    // card's data on screen.
    lines_.clear();
    List.setText("");
    const tesa::PortSettings settings = portSettings();
    std::string answer;
    tesa::Result r = exchange(tesa::ReadCardFrame(settings), "LT", answer);
    if (!r.Ok) failed(r);
    const tesa::CardInfoRec info = tesa::ParseCardInfo(answer);
    const bool arabic = SessionIsRTL();
    static const std::pair<const char*, const char*> kTypes[] = {
        {"Blank", "فارغة"}, {"Master", "ماستر"}, {"Guest", "نزيل"}, {"Spare", "بديل"}, {"Diagnostic", "صيانة"}};
    // The type is used as an index, so the rows must stay in the order of its values. The
    // remainder keeps larger values inside the table: 7 would show as "Guest".
    const auto& type = kTypes[static_cast<int>(info.CardType) % 5];
    lines_.push_back(tr("Card type", "نوع البطاقة") + " [" + tr(type.first, type.second) + "]");
    lines_.push_back(tr("Room numbers", "أرقام الغرف") + " [" + info.Room[0] + " / " + info.Room[1] + " / " +
                     info.Room[2] + " / " + info.Room[3] + "]");
    lines_.push_back(tr("Copy number", "رقم النسخة") + " [" + info.CopyNo + "]");
    lines_.push_back(tr("Authorized services", "الخدمات المتاحة") + " :");
    // Service is read from index 1 to 8. Each entry is itself a service number, not a flag, and an
    // entry outside 1 to 8 is skipped.
    for (int i = 1; i <= 8; ++i) {
        const int s = info.Service[i];
        if (s < 1 || s > 8) continue;
        auto [en, ar] = serviceNames(s);
        if (ar.empty()) {
            en = kUndefinedEn;
            ar = kUndefinedAr;
        }
        lines_.push_back("        " + (arabic ? ar : en));
    }
    // A missing date leaves its brackets empty, but the time is printed regardless: date 0 and
    // time 0 give " [] [00:00:00]".
    auto stamp = [&](int date, int time) {
        return " [" + (date > 0 ? DateIntToDashText(cardDate(date), arabic) : std::string()) + "] [" + cardTime(time) +
               "]";
    };
    lines_.push_back(tr("Start date and time", "تاريخ ووقت البداية") + stamp(info.StartDate, info.StartTime));
    lines_.push_back(tr("End date and time", "تاريخ ووقت النهاية") + stamp(info.EndDate, info.EndTime));
    lines_.push_back(tr("Operator", "الموظف") + " [" + info.Operator + "]");
    std::string text;
    // The line break goes in front of every line but the first, so the text does not end with one.
    // lines_ keeps the separate lines for Lines().
    for (const std::string& l : lines_) text += (text.empty() ? "" : "\n") + l;
    List.setText(text);
}

// --- Openers ------------------------------------------------------------------------------------------

namespace {

// Shared path of all the openers. Without a user it returns silently, while a refused permission
// is reported through noRight.
template <class F>
void openCardForm(const char* screenKey) {
    if (!SessionHasUser()) return;
    if (!UniMainModule().CheckPermission(screenKey, kActionOpen)) noRight();
    auto& f = web::create<F>();
    f.bindScreen(screenKey);
    // Resolved at compile time because the check-out and information forms have no Prepare, so a
    // plain if would not compile for them.
    if constexpr (std::is_base_of_v<TTesaCardForm, F>) f.Prepare();
    f.showModal();
}

}  // namespace

void OpenTesaNewCard() {
    openCardForm<TTesaNewCard>(kNewCardScreen);
}
void OpenTesaCopyCard() {
    openCardForm<TTesaCopyCard>(kCopyCardScreen);
}
void OpenTesaOneTime() {
    openCardForm<TTesaOneTime>(kOneTimeScreen);
}
void OpenTesaCheckOut() {
    openCardForm<TTesaCheckOut>(kCheckOutScreen);
}
void OpenTesaCardInfo() {
    openCardForm<TTesaCardInfo>(kCardInfoScreen);
}

void RegisterTesaForms() {
    // The names must match the main menu's item names. Each item calls its public opener, so the
    // permission check cannot be bypassed from the menu.
    SetMenuOpener("mTesaNewCard", [] { OpenTesaNewCard(); });
    SetMenuOpener("mTesaCopyCard", [] { OpenTesaCopyCard(); });
    SetMenuOpener("mTesaOneTime", [] { OpenTesaOneTime(); });
    SetMenuOpener("mTesaCheckOut", [] { OpenTesaCheckOut(); });
    SetMenuOpener("mTesaCardInfo", [] { OpenTesaCardInfo(); });
}

// The catalogue entries are given the same openers as the menu, so a form started through them
// passes the same user and permission checks.
VW_CATALOGUE_FORM(TTesaNewCard, [] { OpenTesaNewCard(); });
VW_CATALOGUE_FORM(TTesaCopyCard, [] { OpenTesaCopyCard(); });
VW_CATALOGUE_FORM(TTesaOneTime, [] { OpenTesaOneTime(); });
VW_CATALOGUE_FORM(TTesaCheckOut, [] { OpenTesaCheckOut(); });
VW_CATALOGUE_FORM(TTesaCardInfo, [] { OpenTesaCardInfo(); });
