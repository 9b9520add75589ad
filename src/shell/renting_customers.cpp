/*
 * Shows the current hotel's customers who have an open stay, with the units held by the selected
 * one. OpenRentingCustomers checks login and permission, then loads and shows the session's form.
 * The cursor of dsCustomers is the state everything turns on: its afterScroll handler runs
 * LoadUnits, which refills dsUnits for the current row. Find uses the same route, since
 * SelectCustomer only moves that cursor and loads no units itself.
 */
#include "shell/renting_customers.h"

#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "shell/customer_list.h"
#include "shell/form_setup.h"

namespace {

// Used both for the permission check and for bindScreen, so the two cannot name different screens.
constexpr const char* kRentingScreen = "Renting_Customers";

// A unit and its type are the hotel's own (hotels number their units alike); the grouping drops rows
// that repeat a unit with the same dates and times.
constexpr const char* kUnitsSql =
    "SELECT Customers.Cust_id, Customers.Cust_name, Bills_b.Unit_id, Bills_b.Date_in, Bills_b.Date_inH, "
    "Bills_b.Time_in, Bills_b.Date_out, Bills_b.Date_outH, Bills_b.Time_out, UnitTypes.Name_a, UnitTypes.Name_e "
    "FROM UnitTypes INNER JOIN ((Customers INNER JOIN Bills_b ON Customers.Cust_id = Bills_b.Cust_id) "
    "INNER JOIN Units ON (Bills_b.Unit_id = Units.Unit_id) AND (Bills_b.Hotel_id = Units.Hotel_id)) "
    "ON (UnitTypes.Unit_type = Units.Unit_type) AND (UnitTypes.Hotel_id = Units.Hotel_id) "
    "WHERE (Bills_b.Checked_out = 0) AND (UnitTypes.Hotel_ID = ?) AND (Bills_b.Hotel_ID = ?) AND "
    "(Customers.Hotel_ID = ?) AND (Customers.Cust_id = ?) "
    "GROUP BY Customers.Cust_id, Customers.Cust_name, Bills_b.Unit_id, Bills_b.Date_in, Bills_b.Date_inH, "
    "Bills_b.Time_in, Bills_b.Date_out, Bills_b.Date_outH, Bills_b.Time_out, UnitTypes.Name_a, UnitTypes.Name_e "
    "ORDER BY Bills_b.Date_in, Bills_b.Unit_id";

// "####-##-##" of a yyyymmdd date; empty for 0.
std::string dashedDate(const db::Variant& v) {
    // Only slices digits, so it serves the Date_in and Date_inH columns alike: 20240315 becomes
    // "2024-03-15". A positive number that is not eight digits long is shown undivided, and zero
    // or less gives an empty cell.
    const std::string s = std::to_string(v.toInt());
    if (v.toInt() <= 0 || s.size() != 8) return v.toInt() > 0 ? s : std::string();
    return s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2);
}

}  // namespace

void OpenRentingCustomers() {
    TUniMainModule* m = TryUniMainModule();
    // The order matters: m is tested for null before its members are read. A refusal is silent,
    // and no form is created for it.
    if (!m || !m->LoggedIn || m->CurrentUserID() == 0 || !m->CheckPermission(kRentingScreen, kActionOpen)) return;
    auto& f = web::session().instance<TRentingCustomers>();
    f.bindScreen(kRentingScreen);
    // Loading happens here and not in the constructor, so a form the session already holds gets a
    // new list each time it is opened.
    f.LoadCustomers();
    f.show();
}

TRentingCustomers::TRentingCustomers()
    : Fx("Fx", "RentingCustomers",
         {{4, "Find customer", "بحث عن نزيل"},
          {5, "Name", "الاسم"},
          {6, "No matched name found.", "لايوجد اسم مطابق للبحث."},
          {7, "Show specific record", "عرض سجل محدد"},
          {8, "Record no.", "رقم السجل"},
          {9, "The desired record not found.", "السجل المحدد غير موجود."}}) {
    using web::tr;
    setCaption(tr("Renting Customers", "النزلاء المؤجرين حاليا"));
    setSize(860, 620);
    setLayout(web::Layout::Column, 6, 8);
    FormCap.setLayout(web::Layout::Row, 0, 6);
    lblCap.setCaption(tr("Renting Customers", "النزلاء المؤجرين حاليا"));

    grdCustomers.setFlex(1);
    grdCustomers.addColumn("Cust_id", tr("Customer No", "رقم النزيل"), 110).setFormat(web::fmt::plain());
    grdCustomers.addColumn("Cust_name", tr("Customer Name", "اسم النزيل"), 360);
    grdCustomers.setDataSet(dsCustomers);
    lblUnits.setCaption(tr("Rented units for the selected customer", "الوحدات المؤجرة للنزيل المحدد")).setBold(true);

    const bool arabic = SessionIsRTL();
    grdUnits.setFlex(1);
    grdUnits.addColumn("Unit_id", tr("Unit No", "رقم الوحدة"), 80);
    // The query returns both names and the column picks one, so kUnitsSql is the same for either
    // language. The choice is made once, when the form is built.
    grdUnits.addColumn(arabic ? "Name_a" : "Name_e", tr("Unit Type", "نوع الوحدة"), 150);
    grdUnits.addColumn("Date_in", tr("Date In", "تاريخ الدخول"), 100).setFormat(dashedDate);
    grdUnits.addColumn("Date_inH", tr("Date In H", "تاريخ الدخول هـ"), 100).setFormat(dashedDate);
    grdUnits.addColumn("Time_in", tr("Time In", "وقت الدخول"), 70).setFormat(web::fmt::time());
    grdUnits.addColumn("Date_out", tr("Date Out", "تاريخ الخروج"), 100).setFormat(dashedDate);
    grdUnits.addColumn("Date_outH", tr("DateOutH", "تاريخ الخروج هـ"), 100).setFormat(dashedDate);
    grdUnits.addColumn("Time_out", tr("Time Out", "وقت الخروج"), 70).setFormat(web::fmt::time());
    grdUnits.setDataSet(dsUnits);

    buttons.setLayout(web::Layout::Row, 8).setAlign("right");
    btnFind.setCaption(tr("Find", "بحث")).setIcon("🔍").setWidth(96);
    btnClose.setCaption(tr("Close", "إغلاق")).setCancel(true).setWidth(96);
    SetupForm(*this, {&Fx});

    // Attached in the constructor, ahead of any LoadCustomers call, so the handler is in place
    // when the first list opens. LoadCustomers does not call LoadUnits and counts on this handler
    // to do it.
    dsCustomers.afterScroll = [this](web::DataSet&) { LoadUnits(); };
    btnFind.onClick = [this] { btnFindClick(); };
    btnClose.onClick = [this] { close(web::mrOk); };
}

void TRentingCustomers::LoadCustomers() {
    TUniMainModule& m = UniMainModule();
    // The subquery tests membership instead of joining, so a customer with three open stays is
    // still one row. Both placeholders take the hotel, because the customer and the stay are each
    // limited to it.
    OpenMainDataSet(m, dsCustomers, "dsCustomers",
                    "SELECT Customers.Cust_id, Customers.Cust_name From Customers where (Hotel_ID = ?) and "
                    "Customers.Cust_id in (Select Cust_id From Bills_b where (Hotel_ID = ?) and (Checked_out = 0)) "
                    "Order By Customers.Cust_id",
                    {m.CurrentHotelID, m.CurrentHotelID});
    // An empty list has no row to load units for, so units left from an earlier load are cleared
    // here.
    if (!dsCustomers.active() || dsCustomers.isEmpty()) dsUnits.close();
}

void TRentingCustomers::LoadUnits() {
    // The customer number is read from the current row below, so there must be one; otherwise the
    // lower grid is emptied.
    if (!dsCustomers.active() || dsCustomers.isEmpty()) {
        dsUnits.close();
        return;
    }
    TUniMainModule& m = UniMainModule();
    const int h = m.CurrentHotelID;
    // The values are positional and must follow the placeholders in kUnitsSql: the hotel for
    // UnitTypes, Bills_b and Customers, then the customer number.
    OpenMainDataSet(m, dsUnits, "dsUnits", kUnitsSql, {h, h, h, FieldAsCurrSafe(dsCustomers.field("Cust_id"))});
}

void TRentingCustomers::SelectCustomer(db::Currency custId) {
    // Searches only the rows already loaded. A customer whose stay was opened after the list was
    // read gets the message until the form is opened again. The active test comes first so that
    // locate is not called on a closed set.
    if (!dsCustomers.active() || !dsCustomers.locate("Cust_id", custId)) web::showMessage(Fx.GetItem(6));
}

void TRentingCustomers::btnFindClick() {
    OpenCustFindRenting(
        [this](TCustFind& f, int result) {
            // Leaving the finder any other way keeps the current selection and its units.
            if (result == web::mrOk) SelectCustomer(f.PickedCustId);
        },
        true);
}
