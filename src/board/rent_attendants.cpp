/*
 * Shows and edits the people listed under one bill, with a single form class that a constant
 * description turns into either of two screens. A unit-menu action reaches openPeople, which
 * checks the login and the open right before creating the form and handing it the bill. The form's
 * overrides then load the rows, check a row and write it, while dataset events number new rows and
 * keep the two document dates in step. The flag switching_ is shared by the code that sets fields
 * itself, so that fieldChanged doesn't answer those writes with another conversion.
 */
#include "board/rent_attendants.h"

#include "board/master_layout.h"
#include "foundation/date_texts.h"
#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "shell/calendar_picker.h"
#include "shell/form_setup.h"
#include "shell/main_menu.h"
#include "shell/master_data.h"

using db::Currency;

namespace {

// Both screens share the rights of this key.
constexpr const char* kAttendantsScreen = "Rent_Attendants";

// The form keeps a reference to this description, not a copy, so it has to outlive every form
// built on it. Both columns are required: checkRow refuses a row with a blank name or a blank
// relation.
const TRentPeopleKind kAttendants{
    "Bills_d",
    {{"Attend_name", 50, "Name", "الاسم"}, {"Relation_name", 20, "Relation", "صلة القرابة"}},
    "  Attendants",
    "  المرافقين",
    "Please enter attendant name and relation.",
    "من فضلك أدخل إسم المرافق وصلته بالنزيل.",
};

const TRentPeopleKind kCustomers{
    "Bills_E",
    {{"Cust_Name", 50, "Name", "الاسم"}},
    "Unit Customers",
    "بيانات نزلاء الغرفة",
    "Please enter Customer name ",
    "من فضلك أدخل إسم النزيل",
};

// The columns the screens write; the group and housing marks of a row stay as they are.
std::vector<std::string> writtenColumns(const TRentPeopleKind& kind) {
    // Field names here must match the table's columns, and a newly added edit box needs its field
    // in this list to be written. For kCustomers the result is the three keys, Cust_Name and the
    // six shared columns, ten in all.
    std::vector<std::string> columns{"Hotel_id", "Bill_id", "Row_id"};
    for (const auto& c : kind.Names) columns.emplace_back(c.Field);
    for (const char* c : {"ID_type", "ID_number", "ID_date", "ID_dateH", "ID_office", "User_id"})
        columns.emplace_back(c);
    return columns;
}

// Row_id is numbered within one hotel and bill, so it identifies a row only together with the
// other two.
const std::vector<std::string> kKeys{"Hotel_id", "Bill_id", "Row_id"};

}  // namespace

// Blank text is taken here as "no date" and stored as 0; anything else goes to the base class. A
// read-only box skips this branch, so blank input can't clear its date.
void TRentDateEdit::applyInput(const web::Json& v) {
    if (v.is_string() && Trim(v.get<std::string>()).empty() && prop("readOnly") != true) {
        clearDate();
        writeField(db::Variant(0));
        return;
    }
    Tx11DateEdit::applyInput(v);
}

void TRentDateEdit::showField(const db::Variant& v) {
    if (v.toInt() == 0)
        clearDate();
    else
        Tx11DateEdit::showField(v);
}

// TRentPeopleView is the first base, so the label, dataset, panel and buttons passed to
// TStayRowsForm already exist. Swapping the bases would hand it references to controls not yet
// built.
TRentPeopleForm::TRentPeopleForm(const TRentPeopleKind& kind)
    : TStayRowsForm(*this, CustName, ds, buttons, {&btnDate, &btnDateH}),
      Fx("Fx", kind.Table, {{1, kind.MissingE, kind.MissingA}}),
      kind_(kind) {
    using web::tr;
    setCaption(tr(kind.CaptionE, kind.CaptionA));
    setWidth(900);
    setLayout(web::Layout::Column, 8, 10);
    PGuest.setLayout(web::Layout::Row, 8);
    lblGuest.setCaption(tr("Guest :", "النزيل :"));
    CustName.setBold(true);

    G.setDataSet(ds);
    G.setVisibleRows(6);
    // Sizes above 20 get the wide column: Attend_name (50) is 190 wide, Relation_name (20) is 110.
    for (const auto& c : kind.Names) G.addColumn(c.Field, tr(c.English, c.Arabic), c.Size > 20 ? 190 : 110);
    // The list is searched when a cell is formatted, because idTypes_ is still empty at this point
    // and loadRows fills it later. A null or unlisted type shows as blank.
    G.addColumn("ID_type", tr("ID type", "نوع الهوية"), 120).setFormat([this](const db::Variant& v) {
        for (const auto& [id, name] : idTypes_)
            if (!v.isNull() && id.toInt() == v.toInt()) return name;
        return std::string();
    });
    G.addColumn("ID_number", tr("ID number", "رقم الهوية"), 120).setFormat([](const db::Variant& v) {
        // A document number reads as written, without thousands separators.
        return v.isNull() || v.toCurrency().isZero() ? std::string() : v.toCurrency().toString(0);
    });
    auto dashDate = [arabic = UniMainModule().IsRTL](const db::Variant& v) {
        return v.toInt() > 0 ? DateIntToDashText(static_cast<int>(v.toInt()), arabic) : "";
    };
    G.addColumn("ID_date", tr("Date", "التاريخ"), 100).setFormat(dashDate);
    G.addColumn("ID_dateH", tr("Date H", "التاريخ هـ"), 100).setFormat(dashDate);
    G.addColumn("ID_office", tr("Office", "جهة الإصدار"), 150);

    PEdit.setLayout(web::Layout::Column, 6);
    PNames.setLayout(web::Layout::Row, 10);
    for (const auto& c : kind.Names) {
        web::Edit& e = PNames.add<web::Edit>(std::string("x") + c.Field);
        e.setLabel(tr(c.English, c.Arabic)).setMaxLength(c.Size).setFlex(1);
        e.bind(ds, c.Field);
        names_.push_back(&e);
    }
    PIdentity.setLayout(web::Layout::Row, 10);
    cbID_type.setLabel(tr("ID type", "نوع الهوية")).setWidth(180);
    cbID_type.bind(ds, "ID_type");
    xID_number.setLabel(tr("ID number", "رقم الهوية")).setDecimals(0).setWidth(180);
    xID_number.setRange(Currency(), std::nullopt);
    xID_number.bind(ds, "ID_number");
    xID_office.setLabel(tr("Office", "جهة الإصدار")).setMaxLength(50).setFlex(1);
    xID_office.bind(ds, "ID_office");
    PDates.setLayout(web::Layout::Row, 6);
    xID_date.setLabel(tr("Date", "التاريخ")).setWidth(130);
    xID_date.bind(ds, "ID_date");
    btnDate.setCaption("...");
    xID_dateH.setLabel(tr("Date H", "التاريخ هـ")).setWidth(130);
    xID_dateH.bind(ds, "ID_dateH");
    btnDateH.setCaption("...");
    for (TRentDateEdit* d : {&xID_date, &xID_dateH}) d->Field.RightToLeft = SessionIsRTL();

    buttons.setLayout(web::Layout::Row, 8).setAlign("right");
    SetupForm(*this, {&Fx});

    ds._ScreenKey = kAttendantsScreen;
    ds.Name = kind.Table;
    ds.OwnerName = className();
    ds.onNewRecord = [this](web::DataSet&) { newRow(); };
    ds.onFieldChange = [this](web::DataSet&, std::string_view field) { fieldChanged(field); };
    btnDate.onClick = [this] { pickDate(false); };
    btnDateH.onClick = [this] { pickDate(true); };
}

// User errors go on to the caller; other standard exceptions end here as a message, so the caller
// sees a normal return and the form stays open.
void TRentPeopleForm::LoadBill() {
    try {
        TStayRowsForm::LoadBill();
    } catch (const web::UserError&) {
        throw;
    } catch (const std::exception& e) {
        web::showError(e.what());
    }
}

void TRentPeopleForm::loadRows() {
    TUniMainModule& m = UniMainModule();
    const int hotel = m.CurrentHotelID;
    if (db::Connection* conn = m.Conn.Connection()) {
        // Emptied first, since a reload would otherwise list each type twice.
        idTypes_.clear();
        db::Recordset types = conn->query(
            "SELECT Item_Id, Name_a, Name_e FROM Lists WHERE (Hotel_ID = ?) AND (List_Id = 4) ORDER BY Item_Id",
            {hotel});
        const bool arabic = SessionIsRTL();
        for (std::size_t r = 0; r < types.recordCount(); ++r) {
            types.moveTo(r);
            idTypes_.emplace_back(types.field("Item_Id"), FieldAsTextSafe2(types.field(arabic ? "Name_a" : "Name_e")));
        }
        cbID_type.setItems(idTypes_);
        // The ID type column takes its texts from idTypes_, so the grid is told when that list has
        // changed.
        G.columnsChanged();
    }
    OpenMainDataSet(
        m, ds, kind_.Table,
        std::string("SELECT * FROM ") + kind_.Table + " WHERE (Hotel_ID = ?) AND (Bill_id = ?) ORDER BY Row_id",
        {hotel, BillId}, false);
}

void TRentPeopleForm::newRow() {
    TUniMainModule& m = UniMainModule();
    // Keeps the zero dates set below from running through fieldChanged.
    switching_ = true;
    ds.setField("Hotel_id", m.CurrentHotelID);
    ds.setField("Bill_id", BillId);
    // A provisional number; checkRow draws it again when the row is saved.
    ds.setField("Row_id", MainGetNextID(m, kind_.Table, "Row_id", "(Hotel_ID = ?) and (Bill_id = ?)",
                                        {m.CurrentHotelID, BillId}));
    ds.setField("User_id", m.CurrentUserID());
    ds.setField("ID_date", 0);
    ds.setField("ID_dateH", 0);
    switching_ = false;
}

void TRentPeopleForm::checkRow(web::DataSet&) {
    TUniMainModule& m = UniMainModule();
    // Another user may have added a row since this one was begun: its number is taken again now.
    if (ds.state() == web::DataState::Insert) {
        // If two desks both begin row 4 and the other saves first, this one draws a fresh number
        // here. Rows being edited keep theirs, as it is part of their key.
        switching_ = true;
        ds.setField("Row_id", MainGetNextID(m, kind_.Table, "Row_id", "(Hotel_ID = ?) and (Bill_id = ?)",
                                            {m.CurrentHotelID, BillId}));
        switching_ = false;
    }
    for (const auto& c : kind_.Names)
        if (Trim(FieldAsTextSafe2(ds.field(c.Field))).empty()) throw web::UserError(kind_.MissingE, kind_.MissingA);
}

void TRentPeopleForm::applyRow(web::DataSet&, web::UpdateKind kind) {
    db::Connection* conn = UniMainModule().Conn.Connection();
    if (!conn) throw web::UserError("The database is not connected.", "قاعدة البيانات غير متصلة.");
    MasterApplyRow(*conn, ds, kind, kind_.Table, kKeys, writtenColumns(kind_));
}

// Converts a date typed in one calendar into the other column: 20240311 in ID_date puts the Hijri
// number of that day in ID_dateH. A date of 0 clears both columns instead of being converted.
void TRentPeopleForm::fieldChanged(std::string_view field) {
    if (switching_ || !ds.editing()) return;
    const bool gregorian = SameText(field, "ID_date");
    if (!gregorian && !SameText(field, "ID_dateH")) return;
    const int date = static_cast<int>(ds.field(field).toInt());
    switching_ = true;
    if (date == 0) ds.setField(field, 0);
    ds.setField(gregorian ? "ID_dateH" : "ID_date", date == 0 ? 0 : SwitchCalendarDate(date));
    switching_ = false;
}

// The date's own calendar picks the column, whichever button opened the calendar: a Hijri 14450901
// goes to ID_dateH and its converted day to ID_date. Both are set under switching_, so neither is
// converted again.
void TRentPeopleForm::SetPickedDate(int date) {
    if (!ds.active() || date <= 0) return;
    if (!ds.editing()) ds.edit();
    switching_ = true;
    const int other = SwitchCalendarDate(date);
    ds.setField("ID_date", IsHijriDate(date) ? other : date);
    ds.setField("ID_dateH", IsHijriDate(date) ? date : other);
    switching_ = false;
}

void TRentPeopleForm::pickDate(bool hijri) {
    if (!ds.active() || ds.isEmpty()) return;
    PickDateFromCalendar(
        [this](TTUniFormCalendar& c, int result) {
            // The answer comes later, when the form may no longer be showing; the pick is then
            // dropped.
            if (result == web::mrOk && showing()) SetPickedDate(c.SelectedDate);
        },
        hijri);
}

TRentAttendants::TRentAttendants() : TRentPeopleForm(kAttendants) {}

TRentCustomers::TRentCustomers() : TRentPeopleForm(kCustomers) {}

namespace {

// Without a session or a logged-in user nothing happens and nothing is said; a user lacking the
// open right gets a message.
template <class F>
void openPeople(Currency billId, std::function<void()> onChanged) {
    TUniMainModule* m = TryUniMainModule();
    if (!m || !m->LoggedIn || m->CurrentUserID() == 0) return;
    if (!m->CheckPermission(kAttendantsScreen, kActionOpen)) {
        web::showError(web::tr(kNoRightText.English, kNoRightText.Arabic));
        return;
    }
    F& f = web::create<F>();
    f.bindScreen(kAttendantsScreen);
    f.Open(billId, std::move(onChanged));
}

}  // namespace

void OpenRentAttendants(Currency BillId, std::function<void()> OnChanged) {
    openPeople<TRentAttendants>(BillId, std::move(OnChanged));
}

void OpenRentCustomers(Currency BillId, std::function<void()> OnChanged) {
    openPeople<TRentCustomers>(BillId, std::move(OnChanged));
}

void RegisterRentAttendants() {
    // The callback keeps a copy of the unit's id, not the tile, because it runs after later saves,
    // when the board may have removed that tile.
    auto refreshTile = [](const TVireltanUnit& tile) { return [unit = tile.Data.UnitId] { BoardUpdateUnit(unit); }; };
    SetUnitMenuAction("opAttendants", [refreshTile](TVireltanUnit& tile, Currency bill) {
        OpenRentAttendants(bill, refreshTile(tile));
    });
    SetUnitMenuAction("mGroupCustomers", [refreshTile](TVireltanUnit& tile, Currency bill) {
        OpenRentCustomers(bill, refreshTile(tile));
    });
}

// Row actions of both screens are checked against the same key that openPeople uses for opening.
void TRentPeopleForm::requireRowRight(std::string_view action) const {
    MasterRequireRight(kAttendantsScreen, action);
}
