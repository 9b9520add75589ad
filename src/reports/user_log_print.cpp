/*
 * Turns listed log lines into a report. PrintUserLog picks a layout by the session's language,
 * loads it, fills the header values and the "db" data set, and shows the prepared result. A layout
 * that cannot be loaded ends the run with a message and a log line, before the rows are touched.
 */
#include "reports/user_log_print.h"

#include <system_error>

#include "foundation/daily_log.h"
#include "foundation/date_texts.h"
#include "platform/report/errors.h"
#include "platform/report/report.h"
#include "reports/report_loading.h"
#include "reports/report_output.h"
#include "session/lang_boxes.h"
#include "session/main_module.h"
#include "session/session_text.h"

namespace fs = std::filesystem;

namespace {

// The rows with the time text beside the stored hhmm: the layout's formats read an integer as a
// date or a number, never as a time of day.
db::Recordset LogRows(const db::Recordset& rows, const TUniMainModule& m) {
    // Columns and rows are copied and both widened by one at the end, so every row keeps as many
    // values as there are columns and the old positions stay valid.
    std::vector<db::ColumnInfo> columns = rows.columns();
    columns.emplace_back();
    columns.back().name = "Log_timeText";
    columns.back().type = db::ColumnType::VarChar;
    const int time = rows.fieldIndex("Log_time");
    std::vector<std::vector<db::Variant>> out = rows.rows();
    for (auto& row : out) {
        // A missing Log_time column or a null time gives an empty text; a stored 0 is not null and
        // is still converted.
        const db::Variant* t = time >= 0 ? &row[static_cast<std::size_t>(time)] : nullptr;
        row.emplace_back(!t || t->isNull() ? std::string() : TimeIntToSessionText(m, static_cast<int>(t->toInt())));
    }
    return db::Recordset(std::move(columns), std::move(out));
}

std::string DateText(int date, bool arabic) {
    return date == 0 ? std::string() : DateIntToDashText(date, arabic);
}

}  // namespace

fs::path UserLogLayoutFile(const fs::path& folder, bool arabic) {
    if (!arabic) {
        // With the error code a failed file check answers false instead of throwing, so the plain
        // layout is used. That one is not checked here; PrintUserLog meets its absence when
        // loading.
        std::error_code ec;
        fs::path english = folder / "eUserLog.fr3";
        if (fs::is_regular_file(english, ec)) return english;
    }
    return folder / "UserLog.fr3";
}

void PrintUserLog(const TUserLogPrint& Print) {
    TUniMainModule& m = UniMainModule();
    const bool arabic = m.IsRTL;
    const fs::path file = UserLogLayoutFile(fs::path(m.FilesPath) / "Reports", arabic);
    report::Report rep;
    try {
        rep.setLayout(report::Layout::fromFile(file));
    } catch (const std::exception& e) {
        // A LoadError brings its own reason for the log; other exceptions give their what() text.
        const auto* loadError = dynamic_cast<const report::LoadError*>(&e);
        WriteAppLog(m.FilesPath,
                    "PrintUserLog:" + file.string() + ": " + (loadError ? loadError->reason() : std::string(e.what())));
        ShowMsg(PickLangText(report::LoadError::kEnglish, report::LoadError::kArabic) + "\r\n" +
                file.filename().string());
        return;
    }
    SetReportHeader(rep, m.SetupData,
                    {{"UserName", Print.UserName},
                     {"DateFrom", DateText(Print.DateFrom, arabic)},
                     {"DateTo", DateText(Print.DateTo, arabic)}});
    rep.onValueRequest(SetReportHeaderValue);
    SetReportClock(rep, m);
    rep.setDataSet("db", LogRows(Print.Rows, m));
    DataFrTools().MyFrxShow(rep.prepare());
}
