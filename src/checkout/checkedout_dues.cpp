/*
 * Lists the bills of departed guests that still show a balance and starts the voucher that settles
 * them. The radio group decides the sign of the balance searched for, the caption of the pay
 * button and the kind of voucher opened. The search reads the filter boxes, binds them into one
 * query and adds the dates as display text before the grid gets the rows. When a voucher form
 * reports back, its receipt may be printed and the search runs again, so the list follows the
 * stored bills rather than being edited in place.
 */
#include "checkout/checkedout_dues.h"

#include <iterator>
#include <optional>
#include <vector>

#include "cash/voucher_collect.h"
#include "cash/voucher_form.h"
#include "cash/voucher_outlay.h"
#include "checkout/screen_helpers.h"
#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "platform/db/dialect.h"
#include "platform/web/catalogue.h"
#include "reports/reservation_prints.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "shell/form_setup.h"

namespace {

using checkout::addColumn;
using checkout::kNoRightA;
using checkout::kNoRightE;

using db::Currency;

// Raises the refusal as a user error. It is asked again at each search and each payment, so a
// right withdrawn while the form is open takes effect at the next action.
void requireOpen() {
    if (!UniMainModule().CheckPermission(kPayCheckedoutDuesScreen, kActionOpen))
        throw web::UserError(kNoRightE, kNoRightA);
}

}  // namespace

TPayingCheckedoutDues::TPayingCheckedoutDues()
    : Fx("Fx", "Pay_Checkedout_Dues", {{1, "Voucher Collect", "تحصيل مستحقات"}, {2, "Voucher Outlay", "دفع مستحقات"}}) {
    using web::tr;
    setCaption(tr("Paying Dues For Checkedout Customers", "سداد مستحقات النزلاء المغادرين"));
    setSize(1000, 620);
    setLayout(web::Layout::Column, 6, 8);
    FormCap.setLayout(web::Layout::Row, 12, 6);
    lblCap.setCaption(tr("Paying Dues For Checkedout Customers", "سداد مستحقات النزلاء المغادرين"))
        .setBold(true)
        .setFontSize(16)
        .setFlex(1);
    rgKind.setItems({tr("Debit Customers", "النزلاء المدينين"), tr("Credit Customers", "النزلاء الدائنون")})
        .setColumns(2);
    // Starts on the credit guests. The handlers are assigned at the end of the constructor, so
    // this preset cannot start a search on a half-built form.
    rgKind.setItemIndex(1);

    PFilters.setLayout(web::Layout::Wrap, 8).setStyleClass("toolbar");
    xCust_name.setLabel(tr("Customer Name", "اسم النزيل")).setWidth(200);
    xUnit_id.setLabel(tr("Unit No", "رقم الوحدة")).setWidth(90).setMaxLength(15);
    PDate.setLayout(web::Layout::Row, 4);
    btnDateOutG.setCaption(tr("Date out", "تاريخ المغادرة"));
    btnDateOutH.setCaption("H");
    btnFind.setCaption(tr("Find", "بحث")).setIcon("🔍").setDefault(true);
    btnClear.setCaption(tr("Clear", "إخلاء"));

    G.setFlex(1);
    G.addColumn("Cust_name", tr("Cust Name", "اسم النزيل"), 240);
    G.addColumn("Unit_id", tr("Unit", "الوحدة"), 70);
    G.addColumn("Datein", tr("Date in", "تاريخ الوصول"), 96);
    G.addColumn("DateinH", tr("Date in H", "تاريخ الوصول هـ"), 96);
    G.addColumn("Dateout", tr("Date out", "تاريخ المغادرة"), 96);
    G.addColumn("DateoutH", tr("Date out H", "تاريخ المغادرة هـ"), 96);
    G.addColumn("Dues", tr("Dues", "المستحقات"), 110).setFormat(web::fmt::number(2));
    // The date columns of the grid are bound to Datein, DateinH, Dateout and DateoutH, which the
    // query does not return: Find_Customer appends them as text. A renamed column has to change in
    // both places.
    G.setDataSet(db1);

    PBottom.setLayout(web::Layout::Row, 8).setAlign("right");
    btnPay.setCaption(tr("Pay dues", "دفع مستحقات")).setIcon("💳");
    btnClose.setCaption(tr("Close", "خروج")).setIcon("⏻").setCancel(true);
    SetupForm(*this, {&Fx});

    rgKind.onChange = [this] { Button_Click(rgKind); };
    // The pointer b is captured by value because the loop variable changes with each button; the
    // handler then compares addresses to know the sender.
    for (web::Button* b : {&btnFind, &btnClear, &btnClose}) b->onClick = [this, b] { Button_Click(*b); };
    btnPay.onClick = [this] { GDblClick(); };
    G.onDblClick = [this] { GDblClick(); };
}

// Builds the query from the radio group and the filter boxes, then replaces the list. An empty
// filter adds no condition.
void TPayingCheckedoutDues::Find_Customer() {
    TUniMainModule& m = UniMainModule();
    requireOpen();
    db::Connection* conn = m.Conn.Connection();
    if (!conn) return;
    const bool credit = CreditChosen();
    // A credit guest gets message 2, the outlay caption, and a debit guest message 1, so the
    // button names the voucher that GDblClick will open.
    btnPay.setCaption(Fx.GetItem(credit ? 2 : 1));

    const int hotel = m.CurrentHotelID;
    // A stay row is listed once per row of a bill, each with the bill's whole dues; the joins keep
    // to one hotel so that a bill or guest number another hotel uses too adds no rows.
    std::string sql =
        "SELECT * FROM (SELECT Bills_a.Bill_id, Customers.Cust_name, Bills_b.Unit_id, Bills_b.Date_in, "
        "Bills_b.Date_inH, Bills_b.Date_out, Bills_b.Date_outH, "
        "COALESCE(Bills_a.Total_Cost, 0) - COALESCE(Bills_a.Credits, 0) AS Dues "
        "FROM (Bills_a INNER JOIN Customers ON (Bills_a.Cust_id = Customers.Cust_id) AND "
        "(Customers.Hotel_Id = Bills_a.Hotel_Id)) INNER JOIN Bills_b ON (Customers.Cust_id = Bills_b.Cust_id) AND "
        "(Bills_a.Bill_id = Bills_b.Bill_id) AND (Bills_b.Hotel_Id = Bills_a.Hotel_Id) "
        "WHERE (Bills_a.Hotel_Id = ?) AND (Customers.Hotel_Id = ?) AND (Bills_b.Hotel_Id = ?) AND "
        "(Bills_a.Checked_out = 1)) AS myView WHERE ";
    // Dues is cost less credits: a cost of 500 with credits of 650 gives -150, a credit guest, and
    // 500 with 300 gives 200, a debit guest. A balance of exactly 0 matches neither kind. The test
    // sits outside the subquery because Dues is an alias defined inside it.
    sql += credit ? "(Dues < 0)" : "(Dues > 0)";
    // Values are bound by position: the three hotel numbers belong to the inner query, and each
    // filter below must append its value in the same order as its condition.
    db::Params params{hotel, hotel, hotel};
    // The name is matched by pattern without regard to case, with the backslash as escape
    // character, while the unit below must match exactly.
    if (const std::string name = Trim(xCust_name.text()); !name.empty()) {
        sql += std::string(" AND (myView.Cust_name ") + conn->dialect().likeCi() + " ? ESCAPE '\\')";
        params.emplace_back(ReservationNamePattern(name));
    }
    if (const std::string unit = Trim(xUnit_id.text()); !unit.empty()) {
        sql += " AND (myView.Unit_id = ?)";
        params.emplace_back(unit);
    }
    if (DateOut.IsSet()) {
        sql += " AND (myView.Date_out = ?)";
        params.emplace_back(DateOut.Gregorian());
    }
    sql += " ORDER BY myView.Bill_id, myView.Unit_id";

    // Closed before the read, so if no page comes back the list stays closed instead of showing
    // rows of the previous criteria, and GDblClick then does nothing.
    db1.close();
    // Unsettled bills pile up with the years: a long list holds its first rows and says so.
    std::optional<web::ListRows> page = OpenMainListRows(m, sql, params);
    if (!page) return;
    db1.open(std::move(*page), [](db::Recordset rows) {
        std::vector<db::ColumnInfo> columns = rows.columns();
        const char* dates[][2] = {
            {"Date_in", "Datein"}, {"Date_inH", "DateinH"}, {"Date_out", "Dateout"}, {"Date_outH", "DateoutH"}};
        // The text columns are appended in the order of the dates table, and the loop below
        // appends the values to each row in that same order; the two must stay in step.
        for (auto& d : dates) addColumn(columns, d[1], db::ColumnType::VarChar);
        const bool arabic = SessionIsRTL();
        std::size_t source[std::size(dates)];
        // The positions are looked up by name before the rows are moved out of the recordset.
        for (std::size_t k = 0; k < std::size(dates); ++k)
            source[k] = static_cast<std::size_t>(rows.fieldIndex(dates[k][0]));
        std::vector<std::vector<db::Variant>> out = std::move(rows.rows());
        for (auto& row : out)
            for (const std::size_t k : source) {
                const int date = FieldAsIntSafe(row[k]);
                // A date of 0 or below becomes empty text, but a value is still appended so that
                // the row keeps as many fields as there are columns.
                row.emplace_back(date > 0 ? DateIntToDashText(date, arabic) : std::string());
            }
        return db::Recordset(std::move(columns), std::move(out));
    });
    db1.first();
}

void TPayingCheckedoutDues::Empty_Filters() {
    xCust_name.setText("");
    xUnit_id.setText("");
    DateOut.Clear();
}

void TPayingCheckedoutDues::Button_Click(web::Control& sender) {
    // Changing the kind searches at once with the filters as they stand. Clear empties the filters
    // but keeps the chosen kind.
    if (&sender == &btnFind || &sender == &rgKind) Find_Customer();
    if (&sender == &btnClear) {
        Empty_Filters();
        Find_Customer();
    }
    if (&sender == &btnClose) close(web::mrOk);
}

void TPayingCheckedoutDues::GDblClick() {
    if (!db1.active() || db1.isEmpty()) return;
    requireOpen();
    const Currency bill = FieldAsCurrSafe(db1.field("Bill_id"));
    // The voucher form may answer after this list was closed, so the form is checked to be alive
    // before any member is touched.
    auto notify = [this](const VoucherResultArray& values) {
        if (CheckoutFormAlive(this)) Notify(values);
    };
    // The voucher kind follows the radio group, not the sign of the row's Dues; they agree because
    // a change of the group runs the search again.
    if (CreditChosen())
        OpenVoucherOutlay(0, bill, notify);
    else
        OpenVoucherCollect({}, 0, bill, notify);
}

void TPayingCheckedoutDues::Notify(const VoucherResultArray& values) {
    // A bill number of 0 or below means there is nothing to refresh, so neither a receipt nor a
    // search follows.
    if (FieldAsCurrSafe(values[0]) <= Currency()) return;
    // The guest takes the receipt of what was settled, as at the check-out.
    if (static_cast<int>(values[3].toInt()) == kStageWritten) {
        // Only the written stage prints. The answer carries the voucher number in element 1, where
        // -1 means none, and in element 2 a flag reduced to 0 or 1 for the print call.
        const int voucherId = static_cast<int>(values[1].toInt());
        if (voucherId > -1) PrintSavedVoucher(values[2].toInt() != 0 ? 1 : 0, voucherId);
    }
    // Read again after any stage with a bill number: a bill now settled has Dues of 0 and drops
    // out, and one paid in part shows its new balance.
    Find_Customer();
}

void OpenPayCheckedoutDues() {
    // Here a missing right ends quietly, whereas requireOpen raises an error once the form exists.
    if (!SessionHasUser() || !UniMainModule().CheckPermission(kPayCheckedoutDuesScreen, kActionOpen)) return;
    auto& f = web::create<TPayingCheckedoutDues>();
    f.bindScreen(kPayCheckedoutDuesScreen);
    f.Empty_Filters();
    f.show();
    f.Find_Customer();
}

VW_CATALOGUE_FORM(TPayingCheckedoutDues, [] { OpenPayCheckedoutDues(); });
