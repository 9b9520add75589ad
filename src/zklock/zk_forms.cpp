/*
 * Builds and runs the form that writes, reads and clears ZK cards. The checked choice is an index
 * into kChoices; ChosenKind turns it into a card kind, which decides the groups shown, the checks
 * made and the request sent. RoomChanged fills in guest, building and floor from the database, and
 * btnOkClick later relies on the guest name it left as the sign of an open stay. The buttons pass
 * a TCardInfoRec to one writer kept by the form and finish with a message. The menu and the form
 * catalogue both open the form through OpenZkManCard.
 */
#include "zklock/zk_forms.h"

#include <array>
#include <string>
#include <utility>

#include "board/unit_picker.h"
#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "platform/web/catalogue.h"
#include "session/lang_boxes.h"
#include "session/main_module.h"
#include "shell/form_setup.h"
#include "shell/main_menu.h"
#include "shell/master_data.h"

namespace {

constexpr const char* kZkScreen = "Zk_Man_Card";

// The choices in the order shown, with the kind each writes.
constexpr std::array<std::pair<const char*, TCardTypes>, 14> kChoices = {{
    {"Room number card", TCardTypes::CTRoomNumber},
    {"Authorizing card", TCardTypes::ctAnthorizing},
    {"Close card", TCardTypes::ctClose},
    {"Time sync card", TCardTypes::ctTimeSync},
    {"Floor card", TCardTypes::ctFloor},
    {"Lost card", TCardTypes::ctlost_1},
    {"Record card", TCardTypes::CtRecord},
    {"Guest card", TCardTypes::ctGuest},
    {"Check out card", TCardTypes::ctCheckOut},
    {"group number setting card", TCardTypes::ctGroupNumberSetting},
    {"Emergency card", TCardTypes::ctEmergency},
    {"group number card", TCardTypes::ctGroupNumber},
    {"Building card", TCardTypes::ctBuilding},
    {"Master card", TCardTypes::ctMaster},
}};
// Index of "Guest card" in kChoices, counted from zero; it must follow when the list is reordered.
constexpr int kGuestChoice = 7;

// The units with an open stay: those a guest card can be written for.
constexpr const char* kRentedUnits =
    " Units.Unit_id IN (SELECT Bills_b.Unit_id FROM Bills_b WHERE Bills_b.Hotel_ID = Units.Hotel_ID "
    "AND Bills_b.Checked_out = 0)";

// Run first by each action that picks a room, writes or clears, so the right is tested again after
// the form has opened.
void checkRight() {
    if (!SessionHasUser() || !UniMainModule().CheckPermission(kZkScreen, kActionOpen)) RefuseWith(kNoRightText);
}

// Does not return, so in the button handlers the failure message after it is reached only when the
// request failed.
[[noreturn]] void operationDone() {
    ShowInfoAbort(PickLangText("Operation done", "تمت العملية بنجاح"));
}

}  // namespace

TZKManCard::TZKManCard() {
    using web::tr;
    setCaption(tr("New card", "بطاقة جديدة ZK"));
    setSize(700, 590);
    setLayout(web::Layout::Column, 8, 10);
    FormCap.setLayout(web::Layout::Row, 6, 4);
    lblCap.setCaption(tr("ZK new card", "بطاقة جديدة ZK")).setBold(true).setFontSize(15).setFlex(1);

    G3.setCaption(tr("Card Type", "نوع البطاقة"));
    std::vector<std::string> items;
    // Added in the order of kChoices, because ChosenKind uses the item index to look up the kind.
    for (const auto& c : kChoices) items.emplace_back(c.first);
    rgCardType.setItems(std::move(items)).setColumns(3).setItemIndex(kGuestChoice);

    G1.setCaption(tr("  Room numbers ", "ارقام الغرف")).setLayout(web::Layout::Row, 8);
    Room1.setLabel(tr("Room", "الغرفة")).setWidth(110);
    btnRoom1.setCaption("…").setWidth(40);
    GuestName.setLabel(tr("Guest", "النزيل")).setReadOnly(true).setFlex(1);
    PValidity.setLayout(web::Layout::Row, 10);
    G2.setCaption(tr("  Validity  ", "الصلاحية")).setLayout(web::Layout::Row, 8).setFlex(1);
    DateEnd.setLabel(tr("End date & time", "تاريخ ووقت إنتهاء الصلاحية")).setWidth(170);
    TimeEnd.setWidth(120);
    G4.setCaption(tr("Room info", "معلومات الحجرة")).setLayout(web::Layout::Row, 8).setFlex(1);
    build_no.setLabel(tr("Build no  :", "رقم المبنى  :")).setText("0").setWidth(110);
    Floor_no.setLabel(tr("Floor No :", "رقم الطابق :")).setText("0").setWidth(110);
    G5.setCaption(tr("Card", "البطاقة")).setLayout(web::Layout::Row, 8);
    card_no.setLabel(tr("Card no :", "رقم البطاقة :")).setText("0").setWidth(120);
    g6.setCaption(tr("Card Data", "بيانات البطاقة"));
    Memo1.setFlex(1);
    buttons.setLayout(web::Layout::Row, 8).setAlign("right");
    btnOk.setCaption(tr("Ok", "موافق")).setDefault(true).setWidth(90);
    btnClear.setCaption(tr("Clear Card", "مسح بطاقة ")).setWidth(110);
    btnCancel.setCaption(tr("Cancel", "إهمال")).setCancel(true).setWidth(90);

    rgCardType.onChange = [this] { ShowKindGroups(); };
    Room1.onChange = [this] { RoomChanged(); };
    btnRoom1.onClick = [this] { pickRoom(); };
    btnOk.onClick = [this] { btnOkClick(); };
    btnClear.onClick = [this] { btnClearClick(); };
    btnCancel.onClick = [this] { close(web::mrCancel); };

    SetupForm(*this);
    // Brings the groups in line with the preselected guest choice before the form is first shown.
    ShowKindGroups();
}

TCardTypes TZKManCard::ChosenKind() const {
    // With nothing checked the index is negative and the guest card is assumed, the same kind the
    // constructor preselects.
    const int i = rgCardType.itemIndex();
    return i >= 0 && i < static_cast<int>(kChoices.size()) ? kChoices[static_cast<std::size_t>(i)].second
                                                           : TCardTypes::ctGuest;
}

void TZKManCard::ShowKindGroups() {
    const TCardTypes k = ChosenKind();
    auto among = [k](std::initializer_list<TCardTypes> kinds) {
        for (TCardTypes t : kinds)
            if (t == k) return true;
        return false;
    };
    using enum TCardTypes;
    G1.setVisible(among({CTRoomNumber, ctGuest}));
    G2.setVisible(among({ctTimeSync, ctGuest, ctCheckOut, ctEmergency, ctMaster}));
    G4.setVisible(among({CTRoomNumber, ctFloor, ctGuest, ctBuilding}));
    G5.setVisible(among({ctlost_1, ctBuilding}));
    g6.setVisible(k == CtRecord);
    // The panel holds G2 and G4 and is hidden when both are: a floor card keeps it for G4, a lost
    // card hides it. This must come after the two are set.
    PValidity.setVisible(G2.visible() || G4.visible());
}

void TZKManCard::RoomChanged() {
    // Cleared before any lookup, so the name of the previous room cannot pass btnOkClick's check
    // when the new room has no open stay.
    GuestName.setText("");
    TUniMainModule& m = UniMainModule();
    const int hotel = m.CurrentHotelID;
    const std::string unit = Room1.text();
    db::Connection* c = m.Conn.Connection();
    // Without a connection the name stays empty, and building and floor keep their values.
    if (!c) return;
    db::Connection& conn = *c;
    // If a unit has several open stays, the one with the lowest Bill_id gives the guest.
    const db::Recordset stay = conn.query(
        "SELECT Bill_id, Cust_ID FROM Bills_b WHERE Hotel_ID = ? AND Unit_id = ? AND Checked_out = 0 "
        "ORDER BY Bill_id LIMIT 1",
        {hotel, unit});
    if (!stay.empty()) {
        const db::Recordset guest = conn.query("SELECT Cust_name FROM Customers WHERE Hotel_ID = ? AND Cust_id = ?",
                                               {hotel, stay.field("Cust_ID")});
        // A customer who is not found leaves the name empty, which btnOkClick treats like an
        // unoccupied room.
        if (!guest.empty()) GuestName.setText(Trim(guest.field("Cust_name").toString()));
    }
    const db::Recordset u =
        conn.query("SELECT BuildNo, FloorNo FROM Units WHERE Hotel_ID = ? AND Unit_id = ?", {hotel, unit});
    // Looked up whether or not there is an open stay. An unknown unit sets both to 0, replacing
    // anything typed there.
    build_no.setText(std::to_string(u.empty() ? 0 : VarAsIntSafe(u.field("BuildNo"))));
    Floor_no.setText(std::to_string(u.empty() ? 0 : VarAsIntSafe(u.field("FloorNo"))));
}

void TZKManCard::pickRoom() {
    checkRight();
    OpenSelectUnit(
        [this](TSelectUnit& f, int r) {
            // This runs when the picker closes, by which time the form may be gone; FormAlive has
            // to be asked before any member is touched.
            if (r != web::mrOk || f.UnitId.empty() || !FormAlive(this)) return;
            Room1.setText(f.UnitId);
            RoomChanged();
        },
        false, kRentedUnits, pickedUnit_);
}

TKZ_Sharp& TZKManCard::writer() {
    // Made on first use and kept for the life of the form. The settings do not age with it, as
    // each DoSendData calls the lambda again.
    if (!writer_) writer_ = std::make_unique<TKZ_Sharp>([] { return SessionZkConfig(); });
    return *writer_;
}

void TZKManCard::btnOkClick() {
    checkRight();
    const TCardTypes kind = ChosenKind();
    // Only these two kinds are tied to an occupied room; the others skip the room and guest
    // checks.
    if (kind == TCardTypes::CTRoomNumber || kind == TCardTypes::ctGuest) {
        if (Trim(Room1.text()).empty())
            ShowLangMsgAbort("You must enter room number one.", "يجب دخال رقم الغرفة الأولى.", this);
        if (GuestName.text().empty())
            ShowLangMsgAbort("Incorrect guest name or the first room is not occupied.",
                             "إسم النزيل غير صحيح أو أن الغرفة الأولى ليست مؤجرة.", this);
    }
    TCardInfoRec r;
    r.CardType = kind;
    r.BuildNo = VarAsIntSafe(build_no.text());
    r.FloorNo = VarAsIntSafe(Floor_no.text());
    // The unit's text becomes a number here and hex digits in the writer: room "101" is sent as
    // 65.
    r.RoomNo = VarAsIntSafe(Room1.text());
    r.cardnum = VarAsIntSafe(card_no.text());
    r.RoomSubcode = 1;
    r.hotelid = UniMainModule().CurrentHotelID;
    // A negative picker value becomes 0. As a time that is midnight and valid; as a date it makes
    // CombineDate_Time refuse the kinds that need an end.
    r.EndTime = TimeEnd.time() < 0 ? 0 : TimeEnd.time();
    r.EndDate = DateEnd.date() < 0 ? 0 : DateEnd.date();
    if (kind == TCardTypes::ctlost_1 && r.cardnum <= 0)
        ShowLangMsgAbort("Enter the number of the lost card.", "أدخل رقم البطاقة المفقودة.", this);
    std::string log, lockinfo, records;
    if (writer().DoSendData(r, log, lockinfo, records)) {
        // The memo must be filled before operationDone, which does not return. Only the record
        // card shows g6, so other kinds leave the memo alone.
        if (g6.visible()) Memo1.setText(lockinfo + "\r\n" + records);
        operationDone();
    }
    ShowLangMsgAbort("Operation Failed", "فشل فى الاجراء ", this);
}

void TZKManCard::btnClearClick() {
    checkRight();
    TCardInfoRec r;
    // ctBlank makes the writer clear instead of write, so none of the form's fields are read or
    // checked.
    r.CardType = TCardTypes::ctBlank;
    r.hotelid = UniMainModule().CurrentHotelID;
    std::string log, lockinfo, records;
    if (writer().DoSendData(r, log, lockinfo, records)) operationDone();
    // The writer's log is added to the message, so the operator sees the driver's error code.
    ShowLangMsgAbort("Operation Failed " + log, "فشل فى الاجراء  " + log, this);
}

void OpenZkManCard() {
    // Returns without a message when there is no user or no right, unlike checkRight, which
    // refuses with a text.
    if (!SessionHasUser()) return;
    if (!UniMainModule().CheckPermission(kZkScreen, kActionOpen)) return;
    web::create<TZKManCard>().bindScreen(kZkScreen).showModal();
}

void RegisterZkForms() {
    SetMenuOpener("mZkNewCard", [] { OpenZkManCard(); });
}

// The catalogue uses the same opener as the menu, so the right is checked there too.
VW_CATALOGUE_FORM(TZKManCard, [] { OpenZkManCard(); });
