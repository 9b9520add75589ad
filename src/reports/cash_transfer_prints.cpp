/*
 * Prints the transfers from one cashier to another over a period, or gives the user the report's
 * layout file to edit. CashTransferReportRows reads the rows and adds display texts to them;
 * PrintCashTransferReport puts them in the report, loads the layout with the period text and then
 * either shows the print or sends the file. Both work on the current session's hotel and language,
 * and a failed query or layout load ends the work early.
 */
#include "reports/cash_transfer_prints.h"

#include <filesystem>
#include <map>
#include <vector>

#include "foundation/date_texts.h"
#include "foundation/safe_readers.h"
#include "platform/report/report.h"
#include "platform/web/web.h"
#include "reports/report_loading.h"
#include "reports/report_output.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "session/session_text.h"

namespace fs = std::filesystem;

namespace {

// Describes a text column only; the caller must append a matching value to each row.
void addTextColumn(std::vector<db::ColumnInfo>& columns, const char* name, int size) {
    db::ColumnInfo c;
    c.name = name;
    c.type = db::ColumnType::VarChar;
    c.size = size;
    columns.push_back(std::move(c));
}

// A number of 0 or below is no user and gives an empty name without a query.
std::string userName(TUniMainModule& m, int user) {
    if (user <= 0) return {};
    return FieldAsTextSafe2(
        MainDLookup(m, "secUsers", "User_name", "Hotel_id = ? AND User_id = ?", {m.CurrentHotelID, user}));
}

}  // namespace

std::optional<db::Recordset> CashTransferReportRows(TUniMainModule& m, const TTransferReportRequest& r) {
    // The table is one of the two books' own names, never typed.
    std::optional<db::Recordset> rows = OpenMainRecordset(
        m,
        "SELECT * FROM " + r.Table +
            " WHERE Hotel_id = ? AND COALESCE(Deleted, 0) = 0 AND User_ID_From = ? AND User_ID_To = ? "
            "AND Transfer_date >= ? AND Transfer_date <= ? ORDER BY Transfer_date, Transfer_time, Transfer_id",
        {m.CurrentHotelID, r.UserFrom, r.UserTo, r.DateFrom, r.DateTo});
    if (!rows) return rows;
    std::vector<db::ColumnInfo> columns = rows->columns();
    // These five names and the five values inserted into each row below must keep the same order,
    // since they are matched by position.
    for (const char* name : {"Transferdate", "TransferdateH", "Transfertime"}) addTextColumn(columns, name, 10);
    for (const char* name : {"FromUserName", "ToUserName"}) addTextColumn(columns, name, 50);
    const auto date = static_cast<std::size_t>(rows->fieldIndex("Transfer_date"));
    const auto dateH = static_cast<std::size_t>(rows->fieldIndex("Transfer_dateH"));
    const auto time = static_cast<std::size_t>(rows->fieldIndex("Transfer_time"));
    const bool arabic = m.IsRTL;
    // The query fixes both users, so their names are looked up once and repeated in each row.
    const std::string from = userName(m, r.UserFrom), to = userName(m, r.UserTo);
    auto dateText = [arabic](const db::Variant& v) {
        const int d = FieldAsIntSafe(v);
        // A missing or zero date, such as an empty Hijri date, prints as blank.
        return d > 0 ? DateIntToDashText(d, arabic) : std::string();
    };
    std::vector<std::vector<db::Variant>> all = rows->rows();
    for (auto& row : all) {
        const db::Variant d = row[date], h = row[dateH], t = row[time];
        // The texts go behind the table's own columns, so the positions found above stay valid.
        row.insert(row.end(), {dateText(d), dateText(h), TimeIntToSessionText(m, FieldAsIntSafe(t)), from, to});
    }
    return db::Recordset(std::move(columns), std::move(all));
}

void PrintCashTransferReport(const TTransferReportRequest& r, bool Design) {
    TUniMainModule& m = UniMainModule();
    std::optional<db::Recordset> rows = CashTransferReportRows(m, r);
    if (!rows) return;  // the box is shown already
    const bool arabic = m.IsRTL;
    const std::string period = arabic ? "  من تاريخ  : " + DateIntToDashText(r.DateFrom, true) +
                                            " -  حتى تاريخ  : " + DateIntToDashText(r.DateTo, true)
                                      : "From date : " + DateIntToDashText(r.DateFrom, false) +
                                            " -  To date : " + DateIntToDashText(r.DateTo, false);
    const bool hijri = m.SetupData.ShowHijriInReport;
    report::Report rep;
    rep.setDataSet("db", *rows);
    if (!LoadReport(rep, r.Layout, {{"DateMsg", period}, {"ShowHijriInReport", hijri ? "1" : "0"}})) return;
    // This point is reached only after the layout has loaded, so a layout that fails to load is
    // not sent for editing either.
    if (Design) {
        // The layout is edited on the user's machine: the browser gets a copy from the session's folder.
        bool found = true;
        const fs::path layout =
            ChooseReportFile(fs::path(m.FilesPath) / "Reports", r.Layout, rlmSession, arabic, found);
        web::WebSession& s = web::session();
        // A second request in the same session finds the earlier copy there; without
        // overwrite_existing the copy would throw.
        fs::copy_file(layout, s.folder() / layout.filename(), fs::copy_options::overwrite_existing);
        s.download(s.folder() / layout.filename(), layout.filename().string());
        return;
    }
    DataFrTools().MyFrxShow(rep.prepare());
}
