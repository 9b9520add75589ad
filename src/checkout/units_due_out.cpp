/*
 * Prints the units whose open stays end within a chosen range of dates. OpenRep480 checks the
 * session and the right, creates the form, lets Start set the range and language, and shows it.
 * Printing checks the right and both dates, then DueOutRows queries the session's hotel and
 * appends the stay dates as text, and the result goes into a report whose layout LoadReport
 * supplies. A hidden check box carries the language from Start to the date texts and to the choice
 * of layout.
 */
#include "checkout/units_due_out.h"

#include <vector>

#include "checkout/screen_helpers.h"
#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "platform/web/catalogue.h"
#include "reports/report_loading.h"
#include "reports/report_output.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "shell/form_setup.h"

namespace {

using checkout::kNoRightA;
using checkout::kNoRightE;

// The cells added under these columns hold dates already written out as text, hence VarChar
// whatever type the source date column has.
void addTextColumn(std::vector<db::ColumnInfo>& columns, const char* name) {
    columns.emplace_back();
    columns.back().name = name;
    columns.back().type = db::ColumnType::VarChar;
}

}  // namespace

// Builds the controls and connects the buttons only. The range and the language are left to Start,
// which has to run before the form is shown.
TRep480::TRep480() {
    using web::tr;
    setCaption(tr("Today Check out  units", "الوحدات التى ستغادر اليوم"));
    setSize(520, 230);
    setLayout(web::Layout::Column, 8, 10);
    FormCap.setLayout(web::Layout::Row, 12, 6);
    lblCap.setCaption(tr("Today Check out  units", "الوحدات التى ستغادر اليوم")).setBold(true).setFontSize(16);
    for (web::Panel* p : {&PFrom, &PTo}) p->setLayout(web::Layout::Row, 6);
    lblFrom.setCaption(tr("From", "من")).setWidth(50);
    lblTo.setCaption(tr("To", "إلى")).setWidth(50);
    for (web::Button* b : {&btnFromG, &btnToG}) b->setCaption(tr("Date", "التاريخ"));
    for (web::Button* b : {&btnFromH, &btnToH}) b->setCaption("H");
    for (web::Label* l : {&lblFromG, &lblFromH, &lblToG, &lblToH}) l->setWidth(96);
    // btnPRintClick shows this once the rows are read and hides it again after the report has been
    // handed over for display.
    lblLoading.setCaption(tr("Loading Report", "جارى تحميل التقرير")).setVisible(false);
    // Hidden but still in use: Start sets it from the session, and DueOutRows and btnPRintClick
    // read the language from it.
    chArabic.setCaption(tr("Arabic Report", "تقرير عربى")).setVisible(false);
    PBottom.setLayout(web::Layout::Row, 8).setAlign("right");
    btnPRint.setCaption(tr("Print", "طباعة")).setIcon("🖶").setDefault(true);
    btnDesign.setCaption(tr("Design", "تصميم")).setVisible(false);
    btnOk.setCaption(tr("Close", "إغلاق")).setIcon("⏻").setCancel(true);
    SetupForm(*this);

    btnPRint.onClick = [this] { btnPRintClick(); };
    btnOk.onClick = [this] { btnOkClick(); };
}

void TRep480::Start() {
    // Read once for both ends, because two readings on either side of midnight would give a range
    // of two days.
    const int today = TodayDateInt();
    From.SetDate(today);
    To.SetDate(today);
    chArabic.setChecked(SessionIsRTL());
}

// The conditions on d, e and b in the WHERE clause drop units without a stay, guest or type row,
// although those joins are LEFT. Only the status and the bill may be missing: a stay without a
// bill is still listed, with FinalDues 0. With a Total_Cost of 500 and Credits of 200 FinalDues is
// 300. A null Checked_out counts as still open, and both range ends are included.
std::optional<db::Recordset> TRep480::DueOutRows() const {
    TUniMainModule& m = UniMainModule();
    const int hotel = m.CurrentHotelID;
    // Every join keeps to the stay row's hotel: a bill, guest or unit type number that another hotel
    // of the database uses too would otherwise join both and list the unit twice.
    const char* sql =
        "SELECT a.Unit_id AS AUnitID, b.Name_a AS BNameA, b.Name_e AS BNameE, c.Name_a AS CNameA, "
        "c.Name_e AS CNameE, e.Cust_id AS eCustID, e.Cust_name AS eCustName, e.Credits AS ECredits, "
        "e.Debits AS EDebits, d.Date_in AS StayDateIn, d.Date_inH AS StayDateInH, d.Date_out AS StayDateOut, "
        "d.Date_outH AS StayDateOutH, Bills_a.*, "
        "COALESCE(Bills_a.Total_Cost, 0) - COALESCE(Bills_a.Credits, 0) AS FinalDues "
        "FROM ((((Units a LEFT JOIN UnitTypes b ON (a.Unit_type = b.Unit_type) AND (b.Hotel_id = a.Hotel_id)) "
        "LEFT JOIN LStatus c ON a.Status_id = c.Status_id) "
        "LEFT JOIN Bills_b d ON (a.Unit_id = d.Unit_id) AND (d.Hotel_id = a.Hotel_id)) "
        "LEFT JOIN Customers e ON (d.Cust_id = e.Cust_id) AND (e.Hotel_id = d.Hotel_id)) "
        "LEFT JOIN Bills_a ON (d.Bill_id = Bills_a.Bill_id) AND (Bills_a.Hotel_id = d.Hotel_id) "
        "WHERE (d.Date_out >= ?) AND (d.Date_out <= ?) AND (COALESCE(d.Checked_out, 0) = 0) AND "
        "(a.Status_id = 1) AND (e.Hotel_id = ?) AND (d.Hotel_id = ?) AND (b.Hotel_id = ?) AND (a.Hotel_id = ?) "
        "ORDER BY a.Unit_id, d.Date_out, d.Row_id";
    // The values fill the question marks by position: the two dates first, then the hotel once for
    // each of e, d, b and a. A condition added to the statement needs its value at the matching
    // place here.
    std::optional<db::Recordset> rows =
        OpenMainRecordset(m, sql, {From.Gregorian(), To.Gregorian(), hotel, hotel, hotel, hotel});
    if (!rows) return rows;
    // A copy, so that rows keeps its original columns and fieldIndex below still finds the source
    // dates by name.
    std::vector<db::ColumnInfo> columns = rows->columns();
    const char* dates[][2] = {{"StayDateIn", "DDateIn"},
                              {"StayDateInH", "DDateInH"},
                              {"StayDateOut", "DDateOut"},
                              {"StayDateOutH", "DDateOutH"}};
    // The four names are added in the order in which the loop below appends the four cells, which
    // keeps each text under its own column.
    for (auto& d : dates) addTextColumn(columns, d[1]);
    const bool arabic = chArabic.checked();
    std::vector<std::vector<db::Variant>> out = rows->rows();
    for (auto& row : out)
        for (auto& d : dates) {
            // The number is taken out before the row grows. Cells are only appended, so the source
            // positions stay valid through all four passes.
            const int date = FieldAsIntSafe(row[static_cast<std::size_t>(rows->fieldIndex(d[0]))]);
            // A date number of 0 or less, as for a stay without that date, prints as an empty
            // text.
            row.emplace_back(date > 0 ? DateIntToDashText(date, arabic) : std::string());
        }
    return db::Recordset(std::move(columns), std::move(out));
}

void TRep480::btnPRintClick() {
    TUniMainModule& m = UniMainModule();
    // Asked again at each print, and answered with a message, whereas OpenRep480 just returns when
    // the right is missing.
    if (!m.CheckPermission(kUnitsDueOutScreen, kActionOpen)) throw web::UserError(kNoRightE, kNoRightA);
    // Only the presence of both dates is tested. A From later than To passes and matches no rows.
    if (!From.IsSet() || !To.IsSet()) throw web::UserError("Incorrect date range.", "مجال التاريخ غير صحيح.");
    std::optional<db::Recordset> rows = DueOutRows();
    // Stops only when the statement failed. A result with no rows goes on and prints an empty
    // list.
    if (!rows) return;
    lblLoading.setVisible(true);
    report::Report rep;
    // The rows are moved into the report, so the local recordset must not be read after this.
    rep.setDataSet("db", std::move(*rows));
    const TReportVarList vars{{"ShowHijriInReport", m.SetupData.ShowHijriInReport ? "1" : "0"}};
    // The loader has shown its box when the layout cannot be had; the status stays up then.
    if (!LoadReport(rep, "Checkout_units_today", vars, chArabic.checked() ? rlmArabic : rlmEnglish)) return;
    DataFrTools().MyFrxShow(rep.prepare());
    lblLoading.setVisible(false);
}

void OpenRep480() {
    // The session is tested first, so the permission is looked up only when there is a user.
    if (!SessionHasUser() || !UniMainModule().CheckPermission(kUnitsDueOutScreen, kActionOpen)) return;
    auto& f = web::create<TRep480>();
    f.bindScreen(kUnitsDueOutScreen);
    // Runs before showModal so that the dialog appears with today's range already filled in.
    f.Start();
    f.showModal();
}

// The catalogue opens the form through OpenRep480 too, so the same session and permission checks
// apply there.
VW_CATALOGUE_FORM(TRep480, [] { OpenRep480(); });
