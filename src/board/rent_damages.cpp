/*
 * Lists the deductions held against one bill's deposit and lets the user add, change and delete
 * them. loadRows fills the cost types and the rows, the data set's handlers keep the derived
 * fields in step while a row is typed, checkRow refuses or asks, and applyRow writes. The bill is
 * carried in BillId, which every query here uses together with the session's hotel. The bill's
 * stored total is summed again from its rows inside the transaction that changed one of them. The
 * end of the file opens the form and ties it, with the services form, to the board's unit menu.
 */
#include "board/rent_damages.h"

#include "board/form_helpers.h"
#include "board/master_layout.h"
#include "foundation/daily_log.h"
#include "foundation/date_texts.h"
#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "platform/web/catalogue.h"
#include "session/balance_texts.h"
#include "session/lang_boxes.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "shell/form_setup.h"
#include "shell/master_data.h"

using db::Currency;

namespace {

using board::amountOf;

constexpr const char* kDamagesScreen = "Rent_Damages";
// kDamageRowsSql has the same list number written out in its join, so the two have to change
// together.
constexpr int kCostTypesList = 10;

// The left join keeps a deduction whose cost type is no longer in Lists; its two names then come
// back null. The parameters are the hotel and then the bill.
constexpr const char* kDamageRowsSql =
    "Select d.*, d.Qty * d.Cost As Gross, l.Name_a As CostNameA, l.Name_e As CostNameE "
    "From Damages d Left Join Lists l On (l.Hotel_id = d.Hotel_id) And (l.List_id = 10) And "
    "(l.Item_id = d.InsuranceCostID) Where (d.Hotel_ID = ?) And (d.Bill_id = ?) Order By d.Damage_id";

// The sum of the bill's deductions as stored, summed here so that both engines give it exactly.
Currency storedDebits(db::Connection& conn, int hotel, Currency bill) {
    // Rows of 2 x 50 and 1 x 30 give 130. A bill without rows gives zero, which is what applyRow
    // stores after the last row is deleted.
    Currency sum;
    db::Recordset rs = conn.query("Select Qty, Cost From Damages Where Hotel_ID = ? And Bill_id = ?", {hotel, bill});
    for (const auto& row : rs.rows()) sum += amountOf(row[0], row[1]);
    return sum;
}

// Adds a nullable text column for a value that comes from the joined Lists row and not from a
// column of Damages.
void declareText(web::DataSet& ds, const char* name, int size) {
    ds.addField(web::FieldDef{
        db::ColumnInfo{
            .name = name, .type = db::ColumnType::VarChar, .size = size, .nullable = true, .defaultValue = {}},
        "", false});
}

}  // namespace

// The base TStayRowsForm is handed references to the view's label, data set and button panel. They
// already exist at that point because TRentDamagesView comes first in the list of bases. checkRow
// picks the messages of Fx by their numbers, 1 to 5.
TRentDamages::TRentDamages()
    : TStayRowsForm(*this, CustName, ds, buttons),
      Fx("Fx", "RentDamages",
         {{1, "Incorrect Insurance Cost Type.", "نوع الخصم غير صحيح."},
          {2, "Illegal date.", "التاريخ غير صحيح لأنه يسبق تاريخ التأجير."},
          {3, "Incorrect quantity.", "الكمية غير صحيحة."},
          {4, "Incorrect cost.", "التكلفة غير صحيحة."},
          {5, "The Insurance Cost Will Exceed the Customer Insurance Credit.",
           "قيمة الخصومات ستتجاوز الرصيد التأمينى للعميل"}}) {
    using web::tr;
    setCaption(tr("Customer Insurance Dues", "الخصومات المسجلة على النزيل"));
    setSize(1040, 600);
    setPos(0, 122);
    setLayout(web::Layout::Column, 8, 10);
    CustName.setBold(true);
    G.setFlex(1).setVisibleRows(8);
    PEdit.setLayout(web::Layout::Row, 8);
    xCostType.setLabel(tr("Cost type", "نوع الخصم")).setWidth(200);
    xDate.setLabel(tr("Date", "التاريخ")).setWidth(130);
    xTime.setLabel(tr("Time", "الوقت")).setWidth(130);
    xQty.setLabel(tr("Qty", "الكمية")).setDecimals(2).setWidth(90);
    xCost.setLabel(tr("Cost", "التكلفة")).setMoney().setDecimals(2).setWidth(100);
    xRef.setLabel(tr("Bill", "الفاتورة")).setMaxLength(15).setWidth(110);
    PText.setLayout(web::Layout::Row, 8);
    xDescA.setLabel(tr("Description (Arabic)", "البيان (عربي)")).setMaxLength(250).setFlex(1);
    xDescE.setLabel(tr("Description (English)", "البيان (إنجليزي)")).setMaxLength(250).setFlex(1);
    buttons.setLayout(web::Layout::Row, 8);
    InsBalanceTitle.setCaption(tr("Insurance Balance: ", "رصيد التأمين: "));
    InsBalance.setBold(true).setFlex(1);
    SetupForm(*this, {&Fx});

    const bool arabic = UniMainModule().IsRTL;
    // The language is captured by value, since the grid goes on calling this formatter after the
    // constructor has returned.
    const auto dateText = [arabic](const db::Variant& v) { return DateIntToDashText(FieldAsIntSafe(v), arabic); };
    G.setDataSet(ds);
    G.addColumn("Damage_id", tr("No.", "م"), 50);
    G.addColumn("Damage_date", tr("Date", "التاريخ"), 100).setFormat(dateText);
    G.addColumn("Damage_dateH", tr("Date H", "التاريخ هـ"), 100).setFormat(dateText);
    G.addColumn("Damage_time", tr("Time", "الوقت"), 70).setFormat([](const db::Variant& v) {
        // A time that reads as 0 leaves the cell empty.
        const int time = FieldAsIntSafe(v);
        return time == 0 ? std::string() : TimeIntToSessionText(UniMainModule(), time);
    });
    G.addColumn("InsuranceCostID", tr("Code", "الرمز"), 50);
    G.addColumn(arabic ? "CostNameA" : "CostNameE", tr("Cost type", "نوع الخصم"), 120);
    G.addColumn(arabic ? "DamageDescription_a" : "DamageDescription_e", tr("Description", "البيان"), 160);
    G.addColumn("Qty", tr("Qty", "الكمية"), 70).setFormat(web::fmt::number(2));
    G.addColumn("Cost", tr("Cost", "التكلفة"), 90).setFormat(web::fmt::number(2));
    G.addColumn("Gross", tr("Gross", "الإجمالي"), 90).setFormat(web::fmt::number(2));
    G.addColumn("RefInsurCostID", tr("Bill", "الفاتورة"), 80);

    // Gross is computed by the query; declared as money so that both engines give it exactly.
    ds.addField(web::FieldDef{
        db::ColumnInfo{.name = "Gross", .type = db::ColumnType::Money, .size = 0, .nullable = true, .defaultValue = {}},
        "", false});
    // Both names are declared whichever one the grid shows, because showNames sets both.
    declareText(ds, "CostNameA", 100);
    declareText(ds, "CostNameE", 100);
    xCostType.bind(ds, "InsuranceCostID");
    xDate.bind(ds, "Damage_date");
    xTime.bind(ds, "Damage_time");
    xQty.bind(ds, "Qty");
    xCost.bind(ds, "Cost");
    xRef.bind(ds, "RefInsurCostID");
    xDescA.bind(ds, "DamageDescription_a");
    xDescE.bind(ds, "DamageDescription_e");

    // A deduction comes out of the guest's deposit: adding and changing one is a right of its own.
    ds.beforeInsert = [this](web::DataSet&) { requireRowRight(kActionAdd); };
    ds.beforeEdit = [this](web::DataSet&) { requireRowRight(kActionEdit); };
    // Fills the key and the defaults of a row being added. The date and the time are taken from
    // one server call, and the Hijri date is derived from that same date.
    ds.onNewRecord = [this](web::DataSet& d) {
        TUniMainModule& m = UniMainModule();
        int date = 0, time = 0;
        GetServerDateAndTime(date, time);
        d.setField("Hotel_id", m.CurrentHotelID);
        d.setField("Bill_id", BillId);
        // Numbers run within one bill, so the filter names both hotel and bill. The number is
        // provisional: applyRow works it out again when the row is inserted.
        d.setField("Damage_id", Get_Next_ID(m, "Damages", "Damage_id", "(Hotel_ID = ?) and  Bill_id= ?",
                                            {m.CurrentHotelID, BillId}));
        d.setField("Damage_date", date);
        d.setField("Damage_dateH", SwitchCalendarDate(date));
        d.setField("Damage_time", time);
        // A row left with quantity 1 and cost zero passes those two checks in checkRow, but it
        // still needs a cost type.
        d.setField("Qty", Currency::fromInt(1));
        d.setField("Cost", Currency());
        d.setField("User_id", m.CurrentUserID());
    };
    // Keeps the fields that depend on a typed one up to date. The fields set in here are not among
    // the names tested, so setting them does not start another round.
    ds.onFieldChange = [this](web::DataSet& d, std::string_view field) {
        if (SameText(field, "Damage_date")) {
            const int date = FieldAsIntSafe(d.field("Damage_date"));
            // A cleared date clears its Hijri partner to 0 too, so that no old value is left
            // behind.
            d.setField("Damage_dateH", date > 0 ? SwitchCalendarDate(date) : 0);
        } else if (SameText(field, "Qty") || SameText(field, "Cost")) {
            // 3 x 25.50 shows 76.50 before the save. Gross is for display only; applyRow does not
            // write it.
            d.setField("Gross", amountOf(d.field("Qty"), d.field("Cost")));
        } else if (SameText(field, "InsuranceCostID")) {
            showNames(d);
        }
    };
}

// Keeps each cost type with both names in costTypes_, so that showNames needs no query while the
// user types. The list is emptied first so that a second load does not double it, and when no
// recordset comes back the combo gets an empty list.
void TRentDamages::loadRows() {
    TUniMainModule& m = UniMainModule();
    costTypes_.clear();
    std::vector<std::pair<db::Variant, std::string>> items;
    if (auto rs = OpenMainRecordset(m,
                                    "Select Item_id, Name_a, Name_e From Lists Where (Hotel_ID = ?) and List_id = ? "
                                    "Order By Item_id",
                                    {m.CurrentHotelID, kCostTypesList}))
        for (const auto& row : rs->rows()) {
            CostType c{FieldAsIntSafe(row[0]), FieldAsStrSafe(row[1]), FieldAsStrSafe(row[2])};
            // The combo item copies its name before c is moved from on the next line; the other
            // order would read a string that had already been moved away.
            items.emplace_back(c.Id, m.IsRTL ? c.NameA : c.NameE);
            costTypes_.push_back(std::move(c));
        }
    xCostType.setItems(std::move(items));
    OpenMainDataSet(m, ds, "Damages", kDamageRowsSql, {m.CurrentHotelID, BillId}, false);
    InsBalance.setCaption(InsuranceBalanceText(m, BillId));
}

// Follows a change of the cost type with its two names. An id that is not in costTypes_ leaves
// both empty, which also wipes the names of the type chosen before.
void TRentDamages::showNames(web::DataSet& d) {
    const int id = FieldAsIntSafe(d.field("InsuranceCostID"));
    std::string nameA, nameE;
    for (const CostType& c : costTypes_)
        if (c.Id == id) nameA = c.NameA, nameE = c.NameE;
    d.setField("CostNameA", nameA);
    d.setField("CostNameE", nameE);
}

// Checks the type, date, quantity and cost in that order, fills a missing description, and asks
// about the deposit last, so the question comes up only for a row that is otherwise acceptable.
void TRentDamages::checkRow(web::DataSet& d) {
    TUniMainModule& m = UniMainModule();
    const bool inserting = d.state() == web::DataState::Insert;
    // The page can post without the boxes having started the edit: the right is asked again here.
    requireRowRight(inserting ? kActionAdd : kActionEdit);
    const int costType = FieldAsIntSafe(d.field("InsuranceCostID"));
    // The type is looked up in the database and not in costTypes_, which is only as fresh as the
    // last load. A code below 1 is refused without a query.
    if (costType < 1 || MainDCount(m, "Lists", "(Hotel_ID = ?) and (List_id = ?) And (Item_id = ?)",
                                   {m.CurrentHotelID, kCostTypesList, costType}) == 0)
        ShowMsgAbort(Fx.GetItem(1));
    const db::Params bill{m.CurrentHotelID, BillId};
    const int billDate = FieldAsIntSafe(MainDLookup(m, "Bills_a", "Bill_date", "(Hotel_ID = ?) and  Bill_ID= ?", bill));
    // A deduction may carry the bill's own date, but not an earlier one.
    if (FieldAsIntSafe(d.field("Damage_date")) < billDate) ShowMsgAbort(Fx.GetItem(2));
    // Null, zero and negative quantities are refused. The cost below differs: zero is allowed
    // there, and only null or a negative amount is refused.
    if (d.field("Qty").isNull() || !(FieldAsCurrSafe(d.field("Qty")) > Currency())) ShowMsgAbort(Fx.GetItem(3));
    if (d.field("Cost").isNull() || FieldAsCurrSafe(d.field("Cost")) < Currency()) ShowMsgAbort(Fx.GetItem(4));
    // Each language fills in for the other when it is blank. If both are blank they stay so, and
    // the save goes on.
    if (Trim(FieldAsTextSafe2(d.field("DamageDescription_a"))).empty())
        d.setField("DamageDescription_a", d.field("DamageDescription_e"));
    if (Trim(FieldAsTextSafe2(d.field("DamageDescription_e"))).empty())
        d.setField("DamageDescription_e", d.field("DamageDescription_a"));

    // Going above the deposit is the operator's call, not a refusal.
    db::Connection& conn = *m.Conn.Connection();
    // With 300 stored and a new row of 2 x 50, debits is 400. For a changed row the 300 already
    // holds its earlier amount: if that was 100 and the new one is 150, the sum is 300 + 150 - 100
    // = 350.
    Currency debits = storedDebits(conn, m.CurrentHotelID, BillId) + amountOf(d.field("Qty"), d.field("Cost"));
    if (!inserting) {
        // The earlier amount is read from the database, as the stored sum was, so the two agree
        // even if someone changed the row after it was loaded here.
        db::Recordset old =
            conn.query("Select Qty, Cost From Damages Where Hotel_ID = ? And Bill_id = ? And Damage_id = ?",
                       {m.CurrentHotelID, BillId, d.oldValue("Damage_id")});
        // A row deleted in the meantime is not in the stored sum either, so there is nothing to
        // take off.
        if (old.recordCount() > 0) {
            old.first();
            debits -= amountOf(old.field(std::size_t{0}), old.field(std::size_t{1}));
        }
    }
    const Currency credits =
        FieldAsCurrSafe(MainDLookup(m, "Bills_a", "InsuranceCredits", "(Hotel_ID = ?) and Bill_id = ?", bill));
    // Deductions equal to the deposit raise no question, since the comparison is strict. An answer
    // other than Yes aborts the save.
    if (credits < debits && web::ask(Fx.GetItem(5), web::Buttons::YesNo) != web::mrYes) throw web::AbortEvent();
}

// Writes the row, sums the bill's deductions again and commits, in that order. An exception on the
// way leaves the block before the commit is reached.
void TRentDamages::applyRow(web::DataSet& d, web::UpdateKind kind) {
    TUniMainModule& m = UniMainModule();
    db::Connection& conn = *m.Conn.Connection();
    const int hotel = m.CurrentHotelID;
    try {
        db::Transaction tx(conn);
        if (kind == web::UpdateKind::Delete) {
            conn.exec("Delete From Damages Where Hotel_ID = ? And Bill_id = ? And Damage_id = ?",
                      {hotel, BillId, d.field("Damage_id")});
        } else {
            // The order matches the columns of both statements below. The insert puts its four
            // leading values in front of these, and the update appends its three key values behind
            // them.
            const db::Params values{
                d.field("InsuranceCostID"),      d.field("Damage_date"),           d.field("Damage_dateH"),
                d.field("Damage_time"),          d.field("DamageDescription_a"),   d.field("DamageDescription_e"),
                FieldAsCurrSafe(d.field("Qty")), FieldAsCurrSafe(d.field("Cost")), d.field("RefInsurCostID")};
            if (kind == web::UpdateKind::Insert) {
                // Another user may have added a deduction since the row was numbered.
                const int id =
                    FieldAsIntSafe(conn.scalar("Select Max(Damage_id) From Damages Where Hotel_ID = ? And Bill_id = ?",
                                               {hotel, BillId})) +
                    1;
                // If this row was numbered 4 and another user has since saved a 4, the maximum is
                // 4 and this row becomes 5; the data set is told so that it holds the stored
                // number.
                if (id != FieldAsIntSafe(d.field("Damage_id"))) d.setField("Damage_id", id);
                // The user is written on insert only; the update leaves User_id as it is.
                db::Params p{hotel, BillId, id, m.CurrentUserID()};
                p.insert(p.end(), values.begin(), values.end());
                conn.exec(
                    "Insert Into Damages (Hotel_id, Bill_id, Damage_id, User_id, InsuranceCostID, Damage_date, "
                    "Damage_dateH, Damage_time, DamageDescription_a, DamageDescription_e, Qty, Cost, RefInsurCostID) "
                    "Values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    p);
            } else {
                db::Params p = values;
                // The row is found by the number it had before editing.
                p.insert(p.end(), {hotel, BillId, d.oldValue("Damage_id")});
                if (conn.exec("Update Damages Set InsuranceCostID = ?, Damage_date = ?, Damage_dateH = ?, "
                              "Damage_time = ?, DamageDescription_a = ?, DamageDescription_e = ?, Qty = ?, Cost = ?, "
                              "RefInsurCostID = ? Where Hotel_ID = ? And Bill_id = ? And Damage_id = ?",
                              p) == 0)
                    RefuseWith(
                        {"This record has been deleted by another user.", "تم حذف هذا السجل بواسطة مستخدم آخر."});
            }
        }
        // The total is summed from the rows and not adjusted by a difference, so an error cannot
        // build up. It has to follow the write above, on the same connection, to include that
        // change.
        conn.exec("Update Bills_a set InsuranceDebits = ? Where Hotel_ID = ? And Bill_id = ?",
                  {storedDebits(conn, hotel, BillId), hotel, BillId});
        tx.commit();
    } catch (const db::Error& e) {
        // Database errors are logged with the bill number and passed on as a message in both
        // languages. Other exceptions leave this method as they are.
        WriteAppLog(m.FilesPath, std::string("RentDamages: bill ") + BillId.toString(0) + ": " + e.what());
        throw web::UserError(std::string("The deduction was not saved: ") + e.what(),
                             std::string("لم يتم حفظ الخصم: ") + e.what());
    }
}

// The override replaces the base version, so that one is called here explicitly.
void TRentDamages::rowsChanged() {
    InsBalance.setCaption(InsuranceBalanceText(UniMainModule(), BillId));
    TStayRowsForm::rowsChanged();
}

// The right to open the screen is checked before a form is created, so a refused user leaves
// nothing behind.
void OpenRentDamages(TRentRowsChanged OnChange, Currency BillId) {
    if (!MasterMayOpen(kDamagesScreen)) return;
    auto& f = web::create<TRentDamages>();
    f.bindScreen(kDamagesScreen);
    f.Open(BillId, TellRentRowsChanged(std::move(OnChange)));
}

// The catalogue opens the form with no callback and a zero bill.
VW_CATALOGUE_FORM(TRentDamages, [] { OpenRentDamages({}, Currency()); });

void RegisterRentServiceForms() {
    SetUnitMenuAction("opServices", [](TVireltanUnit& tile, Currency bill) {
        // The callback keeps a copy of the unit's id and not the tile, because it runs later, when
        // rows change and the menu click is long over.
        OpenRentServices(bill, [unit = tile.Data.UnitId](const db::Variant&) { BoardUpdateUnit(unit); });
    });
    SetUnitMenuAction("opDamages", [](TVireltanUnit& tile, Currency bill) {
        OpenRentDamages([unit = tile.Data.UnitId](const db::Variant&) { BoardUpdateUnit(unit); }, bill);
    });
}

// Ties the action to this screen's key; the insert and edit handlers and checkRow all ask through
// here.
void TRentDamages::requireRowRight(std::string_view action) const {
    MasterRequireRight(kDamagesScreen, action);
}
