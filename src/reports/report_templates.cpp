/*
 * Composes and runs the queries of the report catalogue. BuildReportSql normalises the key and
 * offers it to the list builder, then to the money builder. Conditions travel as db::Statement,
 * text and bound values together, until OpenReportQuery merges them into one query.
 */
#include "reports/report_templates.h"

#include "foundation/text_utils.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "session/session_text.h"

db::Statement HotelTerms(std::initializer_list<std::string_view> aliases, int hotel) {
    db::Statement s;
    for (std::string_view alias : aliases) {
        if (!s.sql.empty()) s.sql += " and ";
        s.sql += "(" + std::string(alias) + ".Hotel_ID = ?)";
        s.params.emplace_back(hotel);
    }
    return s;
}

std::optional<db::Recordset> OpenReportQuery(std::string_view templateSql, bool hasWhere, const db::Statement& own,
                                             const db::Statement& dialog, std::string_view tail) {
    TUniMainModule& m = UniMainModule();
    db::Statement q{std::string(templateSql), {}};
    bool where = hasWhere;
    // The report's own conditions precede the dialog's in both text and values, so the values stay
    // in the order of their ? marks. The parentheses keep an OR in the dialog's text from
    // bypassing the hotel terms.
    for (const db::Statement* part : {&own, &dialog}) {
        if (Trim(part->sql).empty()) continue;
        q.sql += where ? " and " : " where ";
        q.sql += "(" + part->sql + ")";
        q.params.insert(q.params.end(), part->params.begin(), part->params.end());
        where = true;
    }
    q.sql += " ";
    q.sql += tail;
    return OpenMainRecordset(m, ApplySqlPlaceholders(m, q.sql), q.params);
}

std::optional<TReportData> BuildReportSql(const TCatalogueCriteria& criteria) {
    const std::string key = UpperCaseAscii(Trim(criteria.ReportKey));
    if (key.empty()) return std::nullopt;
    bool known = false;
    std::optional<TReportData> data = BuildListReport(criteria, key, known);
    // A list key whose query failed arrives here with known true and no data, so the money builder
    // is not tried for it.
    if (!known) data = BuildMoneyReport(criteria, key, known);
    if (!data) return data;
    // Every layout may show Hijri twins; the setting decides, so it leads the variables.
    const bool hijri = UniMainModule().SetupData.ShowHijriInReport;
    data->Vars.insert(data->Vars.begin(), {"ShowHijriInReport", hijri ? "1" : "0"});
    return data;
}
