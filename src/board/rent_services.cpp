/*
 * Keeps the services charged to one bill: its Bills_c rows are shown in a grid, edited through
 * bound boxes and written back one row per transaction. OpenRentServices checks the right to the
 * screen, creates the form and gives it the bill number, by which the queries on the bill and its
 * rows are keyed. The data set's events fill a new row and keep its derived fields in step,
 * checkRow holds the rules for a typed row, and applyRow writes it and recalculates the bill
 * before the commit, so that both change together. rowsChanged then passes the news to the opener
 * or, without a callback, to the board tile.
 */
#include "board/rent_services.h"

#include "board/form_helpers.h"
#include "foundation/daily_log.h"
#include "foundation/date_texts.h"
#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "platform/web/catalogue.h"
#include "session/bill_figures.h"
#include "session/lang_boxes.h"
#include "session/ledgers.h"
#include "session/main_module.h"
#include "session/number_lock.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "shell/form_setup.h"
#include "shell/main_menu.h"
#include "shell/master_data.h"

using db::Currency;

namespace {

using board::amountOf;

constexpr const char* kServicesScreen = "Rent_Services";
// The services' list number in Lists. The join in kServiceRowsSql has the same 5 written out, so
// the two must be changed together.
constexpr int kServicesList = 5;

constexpr const char* kServiceRowsSql =
    "Select c.*, c.Qty * c.Cost As Gross, l.Name_a As ServiceNameA, l.Name_e As ServiceNameE "
    "From Bills_c c Left Join Lists l On (l.Hotel_id = c.Hotel_id) And (l.List_id = 5) And (l.Item_id = c.Service_id) "
    "Where (c.Hotel_ID = ?) And (c.Bill_id = ?) Order By c.Row_id";

// Refuses a bill another desk removed meanwhile; read inside the caller's transaction.
void requireBill(db::Connection& conn, int hotel, Currency bill) {
    if (conn.scalar("Select Count(*) From Bills_a Where Hotel_ID = ? And Bill_id = ?", {hotel, bill}).toInt() == 0)
        RefuseWith({"The bill was not found.", "لم يتم العثور على الفاتورة."});
}

// Turns a false result into an exception, so that applyRow never reaches its commit with a changed
// service and old bill figures.
void recalcBill(TUniMainModule& m, Currency bill) {
    if (!ReCalcBill(m, m.CurrentHotelID, bill))
        throw web::UserError("The bill could not be recalculated: " + m.LastErrorMsg,
                             "تعذر إعادة احتساب الفاتورة: " + m.LastErrorMsg);
}

}  // namespace

// The numbers given to Fx are the ones checkRow asks for with GetItem, so a message may be
// reworded but must keep its number.
TRentServices::TRentServices()
    : TStayRowsForm(*this, CustName, ds, buttons),
      Fx("Fx", "RentServices",
         {{1, "Incorrect service.", "الخدمة غير صحيحة."},
          {2, "Illegal service date.", "تاريخ الخدمة غير صحيح لأنه يسبق تاريخ التأجير."},
          {3, "Incorrect quantity.", "الكمية غير صحيحة."},
          {4, "Incorrect cost.", "التكلفة غير صحيحة."}}) {
    using web::tr;
    setCaption(tr("  Guest servicing", "الخدمات المقدمة للنزلاء"));
    setSize(960, 560);
    setPos(0, 122);
    setLayout(web::Layout::Column, 8, 10);
    CustName.setBold(true);
    G.setFlex(1).setVisibleRows(8);
    PEdit.setLayout(web::Layout::Row, 8);
    xService.setLabel(tr("Service", "الخدمة")).setWidth(200);
    xDate.setLabel(tr("Date", "التاريخ")).setWidth(130);
    xTime.setLabel(tr("Time", "الوقت")).setWidth(130);
    xQty.setLabel(tr("Qty", "الكمية")).setDecimals(2).setWidth(90);
    xCost.setLabel(tr("Cost", "التكلفة")).setMoney().setDecimals(2).setWidth(100);
    xRef.setLabel(tr("Bill", "الفاتورة")).setMaxLength(15).setWidth(110);
    buttons.setLayout(web::Layout::Row, 8);
    SetupForm(*this, {&Fx});

    // Read once while the form is built; the column formats below keep their own copy of it.
    const bool arabic = UniMainModule().IsRTL;
    G.setDataSet(ds);
    G.addColumn("Row_id", tr("No.", "م"), 50);
    G.addColumn("Service_date", tr("Date", "التاريخ"), 100).setFormat([arabic](const db::Variant& v) {
        return DateIntToDashText(FieldAsIntSafe(v), arabic);
    });
    G.addColumn("Service_dateH", tr("Date H", "التاريخ هـ"), 100).setFormat([arabic](const db::Variant& v) {
        return DateIntToDashText(FieldAsIntSafe(v), arabic);
    });
    // A time of 0 is shown as an empty cell.
    G.addColumn("Service_time", tr("Time", "الوقت"), 70).setFormat([](const db::Variant& v) {
        const int time = FieldAsIntSafe(v);
        return time == 0 ? std::string() : TimeIntToSessionText(UniMainModule(), time);
    });
    G.addColumn("Service_id", tr("Svc no.", "رقم الخدمة"), 60);
    // The grid shows one of the two names, but the data set carries both, and showNames fills
    // both.
    G.addColumn(arabic ? "ServiceNameA" : "ServiceNameE", tr("Description", "البيان"), 170);
    G.addColumn("Qty", tr("Qty", "الكمية"), 70).setFormat(web::fmt::number(2));
    G.addColumn("Cost", tr("Cost", "التكلفة"), 90).setFormat(web::fmt::number(2));
    G.addColumn("Gross", tr("Gross", "الإجمالي"), 100).setFormat(web::fmt::number(2));
    G.addColumn("RefServiceID", tr("Bill", "الفاتورة"), 90);

    // Gross is computed by the query; declared as money so that both engines give it exactly.
    ds.addField(web::FieldDef{
        db::ColumnInfo{.name = "Gross", .type = db::ColumnType::Money, .size = 0, .nullable = true, .defaultValue = {}},
        "", false});
    // The names come from the join and are not written by applyRow. They are declared so that
    // showNames can set them on a row that has not been read back from the query.
    for (const char* name : {"ServiceNameA", "ServiceNameE"})
        ds.addField(web::FieldDef{
            db::ColumnInfo{
                .name = name, .type = db::ColumnType::VarChar, .size = 100, .nullable = true, .defaultValue = {}},
            "", false});
    xService.bind(ds, "Service_id");
    xDate.bind(ds, "Service_date");
    xTime.bind(ds, "Service_time");
    xQty.bind(ds, "Qty");
    xCost.bind(ds, "Cost");
    xRef.bind(ds, "RefServiceID");

    // The right is asked as soon as a row is opened for adding or editing, before anything is
    // typed.
    ds.beforeInsert = [this](web::DataSet&) { requireRowRight(kActionAdd); };
    ds.beforeEdit = [this](web::DataSet&) { requireRowRight(kActionEdit); };
    // The date and time are the server's. Row_id is provisional here, since applyRow numbers the
    // row again under the lock. Service_id is left unset, so checkRow refuses the row until a
    // service is chosen.
    ds.onNewRecord = [this](web::DataSet& d) {
        TUniMainModule& m = UniMainModule();
        int date = 0, time = 0;
        GetServerDateAndTime(date, time);
        d.setField("Hotel_id", m.CurrentHotelID);
        d.setField("Bill_id", BillId);
        d.setField("Row_id",
                   Get_Next_ID(m, "Bills_c", "Row_id", "(Hotel_ID = ?) and Bill_id = ?", {m.CurrentHotelID, BillId}));
        d.setField("Service_date", date);
        d.setField("Service_dateH", SwitchCalendarDate(date));
        d.setField("Service_time", time);
        d.setField("Qty", Currency::fromInt(1));
        d.setField("Cost", Currency());
        d.setField("User_id", m.CurrentUserID());
    };
    // The fields set here (Service_dateH, Gross and the two names) are not among those tested, so
    // a change made by this handler does not set off another.
    ds.onFieldChange = [this](web::DataSet& d, std::string_view field) {
        if (SameText(field, "Service_date")) {
            const int date = FieldAsIntSafe(d.field("Service_date"));
            // A cleared date gives 0 in the second calendar as well, without calling the
            // conversion.
            d.setField("Service_dateH", date > 0 ? SwitchCalendarDate(date) : 0);
        } else if (SameText(field, "Qty") || SameText(field, "Cost")) {
            d.setField("Gross", amountOf(d.field("Qty"), d.field("Cost")));
        } else if (SameText(field, "Service_id")) {
            showNames(d);
        }
    };
}

void TRentServices::loadRows() {
    TUniMainModule& m = UniMainModule();
    // Emptied first, so that loading again does not double the services.
    services_.clear();
    std::vector<std::pair<db::Variant, std::string>> items;
    if (auto rs = OpenMainRecordset(m,
                                    "Select Item_id, Name_a, Name_e From Lists Where (Hotel_ID = ?) and List_id = ? "
                                    "Order By Item_id",
                                    {m.CurrentHotelID, kServicesList}))
        for (const auto& row : rs->rows()) {
            Service s{FieldAsIntSafe(row[0]), FieldAsStrSafe(row[1]), FieldAsStrSafe(row[2])};
            // Must come before the move below, which may leave the names in s empty.
            items.emplace_back(s.Id, m.IsRTL ? s.NameA : s.NameE);
            services_.push_back(std::move(s));
        }
    xService.setItems(std::move(items));
    OpenMainDataSet(m, ds, "Bills_c", kServiceRowsSql, {m.CurrentHotelID, BillId}, false);
}

// Looks the names up in the list kept by loadRows, without a query. An unknown service sets both
// to empty, so the names of the previous choice do not stay on the row.
void TRentServices::showNames(web::DataSet& d) {
    const int id = FieldAsIntSafe(d.field("Service_id"));
    std::string nameA, nameE;
    for (const Service& s : services_)
        if (s.Id == id) nameA = s.NameA, nameE = s.NameE;
    d.setField("ServiceNameA", nameA);
    d.setField("ServiceNameE", nameE);
}

void TRentServices::checkRow(web::DataSet& d) {
    TUniMainModule& m = UniMainModule();
    // The page can post without the boxes having started the edit: the right is asked again here.
    requireRowRight(d.state() == web::DataState::Insert ? kActionAdd : kActionEdit);
    const int service = FieldAsIntSafe(d.field("Service_id"));
    if (service < 1) ShowMsgAbort(Fx.GetItem(1));
    // Asked from the database and not from services_, because the item may have been removed since
    // the list was loaded.
    if (MainDCount(m, "Lists", "(Hotel_ID = ?) and (List_id = ?) And (Item_id = ?)",
                   {m.CurrentHotelID, kServicesList, service}) == 0)
        ShowMsgAbort(Fx.GetItem(1));
    // A service on the bill's own date passes; one on the day before is refused.
    const int billDate = FieldAsIntSafe(
        MainDLookup(m, "Bills_a", "Bill_date", "(Hotel_ID = ?) and Bill_id = ?", {m.CurrentHotelID, BillId}));
    if (FieldAsIntSafe(d.field("Service_date")) < billDate) ShowMsgAbort(Fx.GetItem(2));
    // Null is tested apart from the amount. The quantity must be above zero, while a cost of 0 is
    // accepted as long as it was entered: 1 at 0.00 passes, 0 at 10.00 does not.
    if (d.field("Qty").isNull() || !(FieldAsCurrSafe(d.field("Qty")) > Currency())) ShowMsgAbort(Fx.GetItem(3));
    if (d.field("Cost").isNull() || FieldAsCurrSafe(d.field("Cost")) < Currency()) ShowMsgAbort(Fx.GetItem(4));
}

// Handles insert, update and delete alike: lock, check that the bill and row still exist, write,
// recalculate, commit. An exception on the way leaves before the commit.
void TRentServices::applyRow(web::DataSet& d, web::UpdateKind kind) {
    TUniMainModule& m = UniMainModule();
    db::Connection& conn = *m.Conn.Connection();
    const int hotel = m.CurrentHotelID;
    try {
        db::Transaction tx(conn);
        // Taken first, as every writer of the guest's ledger does, so that none waits on another's rows.
        LockHotelForNumbers(conn, hotel);
        requireBill(conn, hotel, BillId);
        // An Update or Delete that matches no row is not an error in SQL, so without this count
        // the operator would be told nothing. The old Row_id is used because it is the key the row
        // was read with.
        if (kind != web::UpdateKind::Insert &&
            conn.scalar("Select Count(*) From Bills_c Where Hotel_ID = ? And Bill_id = ? And Row_id = ?",
                        {hotel, BillId, d.oldValue("Row_id")})
                    .toInt() == 0)
            RefuseWith({"This service has been deleted by another user.", "تم حذف هذه الخدمة بواسطة مستخدم آخر."});
        if (kind == web::UpdateKind::Delete) {
            conn.exec("Delete From Bills_c Where Hotel_ID = ? And Bill_id = ? And Row_id = ?",
                      {hotel, BillId, d.oldValue("Row_id")});
        } else {
            // The order matches both the last seven columns of the Insert and the Set list of the
            // Update; a new field has to take the same place in all three.
            const db::Params values{d.field("Service_id"),           d.field("Service_date"),
                                    d.field("Service_dateH"),        d.field("Service_time"),
                                    FieldAsCurrSafe(d.field("Qty")), FieldAsCurrSafe(d.field("Cost")),
                                    d.field("RefServiceID")};
            // The number is taken again under the hotel's lock. If the form numbered the row 4 and
            // another desk has saved a 4 meanwhile, the maximum is 4 and this row becomes 5. A
            // bill without services has no maximum and starts at 1.
            if (kind == web::UpdateKind::Insert) {
                // Another user may have added a service since the row was numbered.
                const int row =
                    FieldAsIntSafe(conn.scalar("Select Max(Row_id) From Bills_c Where Hotel_ID = ? And Bill_id = ?",
                                               {hotel, BillId})) +
                    1;
                // The data set must hold the number really written, as later edits and deletes
                // find the row by it.
                if (row != FieldAsIntSafe(d.field("Row_id"))) d.setField("Row_id", row);
                db::Params p{hotel, BillId, row, m.CurrentUserID()};
                p.insert(p.end(), values.begin(), values.end());
                conn.exec(
                    "Insert Into Bills_c (Hotel_id, Bill_id, Row_id, User_id, Service_id, Service_date, Service_dateH, "
                    "Service_time, Qty, Cost, RefServiceID) Values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    p);
            } else {
                // User_id is not among the updated columns, so the row keeps the user who entered
                // it.
                db::Params p = values;
                p.insert(p.end(), {hotel, BillId, d.oldValue("Row_id")});
                conn.exec(
                    "Update Bills_c Set Service_id = ?, Service_date = ?, Service_dateH = ?, Service_time = ?, Qty = "
                    "?, "
                    "Cost = ?, RefServiceID = ? Where Hotel_ID = ? And Bill_id = ? And Row_id = ?",
                    p);
            }
        }
        // The recalculation moves the guest's ledger by what the bill moved: the service with its taxes
        // and the rounding of the total.
        recalcBill(m, BillId);
        tx.commit();
    } catch (const db::Error& e) {
        // Logged with the bill number, then thrown on as a message in both languages, so that the
        // failed save is not taken for a success.
        WriteAppLog(m.FilesPath, std::string("RentServices: bill ") + BillId.toString(0) + ": " + e.what());
        throw web::UserError(std::string("The service was not saved: ") + e.what(),
                             std::string("لم يتم حفظ الخدمة: ") + e.what());
    }
}

// A given callback replaces the tile refresh below; the two are never both done.
void TRentServices::rowsChanged() {
    if (OnChanged) {
        OnChanged();
        return;
    }
    // The board may have no tile for this bill, or the tile may not list it; in either case there
    // is nothing to refresh.
    if (TBoardTile* tile = BoardFindBill(BillId.truncated())) {
        const int entry = tile->IndexOfBill(BillId);
        if (entry >= 0) {
            tile->CalcRentTotals(entry);
            tile->SaveUnitInfo();
        }
    }
}

// Fits the opener's callback, which takes a value, to the form's, which takes none; the value
// passed is always 0. An empty callback must stay empty: wrapped in a lambda it would pass the
// test in rowsChanged, and the tile would not be refreshed.
std::function<void()> TellRentRowsChanged(TRentRowsChanged onChange) {
    if (!onChange) return {};
    return [onChange = std::move(onChange)] { onChange(db::Variant(0)); };
}

// Without the right to the screen no form is created.
void OpenRentServices(Currency BillId, TRentRowsChanged OnChange) {
    if (!MasterMayOpen(kServicesScreen)) return;
    auto& f = web::create<TRentServices>();
    f.bindScreen(kServicesScreen);
    f.Open(BillId, TellRentRowsChanged(std::move(OnChange)));
}

// The catalogue opens the form with a bill number of zero.
VW_CATALOGUE_FORM(TRentServices, [] { OpenRentServices(Currency()); });

// The data set's events and checkRow both ask through here, under the same screen name that opens
// the form.
void TRentServices::requireRowRight(std::string_view action) const {
    MasterRequireRight(kServicesScreen, action);
}
