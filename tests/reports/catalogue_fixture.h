#pragma once

// A logged-in session of hotel 1 with the Oasis firm's names and the shipped layouts, for the tests
// of the report catalogue's reports; printedReport prints a report the way the catalogue does.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "database/schema.h"
#include "reports/report_output.h"
#include "reports/report_templates.h"
#include "reports_fixture.h"
#include "session/session_test_fixture.h"

namespace reportstest {

class CatalogueSessionTest : public sessiontest::CompanySessionTest {
protected:
    static void SetUpTestSuite() { registerSchemaFunctions(); }

    explicit CatalogueSessionTest(DateTimeValue now) : CompanySessionTest(now) {
        m().LoggedIn = true;
        m().UserInfo.User_id = 1;
        m().SetupData.FirmInfo.FirmName = "فندق الواحة";
        m().SetupData.FirmInfo.FirmNameE = "Oasis Hotel";
        copyShippedLayouts(std::filesystem::path(m().FilesPath) / "Reports");
    }

    // The report's rows, each as its columns' texts joined by blanks (numbers as money without zero
    // decimals), the rows joined by "; "; "(none)" when nothing was built.
    std::string reportRows(const TCatalogueCriteria& c, const std::vector<std::string>& columns) {
        return call([&] {
            std::optional<TReportData> data = BuildReportSql(c);
            if (!data) return std::string("(none)");
            std::string out;
            const db::Recordset& r = data->Rows;
            for (std::size_t i = 0; i < r.recordCount(); ++i) {
                out += i ? "; " : "";
                for (std::size_t k = 0; k < columns.size(); ++k) {
                    const int at = r.fieldIndex(columns[k]);
                    if (at < 0) return "(no column " + columns[k] + ")";
                    const db::Variant& v = r.value(i, static_cast<std::size_t>(at));
                    out += (k ? " " : "") + (v.isNumeric() ? v.toCurrency().toString() : v.toString());
                }
            }
            return out;
        });
    }

    // The text of the PDF of a report without criteria: its layout of the language (the Arabic one
    // marked right to left, the English one as drawn).
    std::string printedReport(const std::string& key, bool arabic) {
        m().IsRTL = arabic;
        return printedPdfText(ts().session().folder(), [&] {
            run([&] {
                TCatalogueCriteria c;
                c.ReportKey = key;
                c.Arabic = arabic;
                std::optional<TReportData> data = BuildReportSql(c);
                ASSERT_TRUE(data);
                report::Report rep;
                rep.setDataSet("db", std::move(data->Rows));
                bool found = true;
                ASSERT_TRUE(LoadReport(rep, key, data->Vars, found, arabic ? rlmArabic : rlmEnglish));
                ASSERT_TRUE(found);
                if (arabic) MarkLayoutRightToLeft(rep);
                DataFrTools().MyFrxShow(rep.prepare());
            });
        });
    }
};

}  // namespace reportstest
