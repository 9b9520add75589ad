#include "reports/user_log_print.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "reports/report_output.h"
#include "reports_fixture.h"

namespace {

bool haveTool(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The PDF's text without blanks, line breaks and direction marks: pdftotext splits Arabic words at
// their joins and wraps right-to-left runs in embedding marks.
std::string pdfText(const std::filesystem::path& pdf) {
    const std::filesystem::path txt = pdf.string() + ".txt";
    if (std::system(("pdftotext -enc UTF-8 '" + pdf.string() + "' '" + txt.string() + "'").c_str()) != 0) return {};
    return reportstest::squeeze(reportstest::readFile(txt));
}

// Three lines of the log as the viewer lists them.
TUserLogPrint sampleLog() {
    TUserLogPrint p;
    p.UserName = "Sara";
    p.DateFrom = 20240601;
    p.Rows = reportstest::recordsetOf({"Log_date", "Log_time", "User_id", "OP_Remarks", "Sec_ID", "User_name"},
                                      {{20240601, 905, 11, "Login", 1, "Sara"},
                                       {20240610, 1430, 11, "Closed shift 7", 2, "Sara"},
                                       {20240620, 2359, 11, "تسجيل خروج", 3, "Sara"}});
    return p;
}

class UserLogPrintTest : public reportstest::ReportsSessionTest {
protected:
    // The PDF the session's newest report viewer shows.
    static std::filesystem::path shownPdf(web::TestSession& ts) {
        auto& viewer = ts.form<TFormUrlView>();
        const std::string url = viewer.URLFrame.prop("url").get<std::string>();
        const std::string prefix = "/api/file/";
        if (url.rfind(prefix, 0) != 0) return {};
        auto file = ts.session().servedFile(url.substr(prefix.size(), url.find('/', prefix.size()) - prefix.size()));
        return file ? file->path : std::filesystem::path();
    }
};

}  // namespace

// The log of a user in each language, from the session's files folder: the layout of the language,
// read without a single note from the engine, shows the firm, the user, the period, every line with
// its date and time in the session's form and the page count.
TEST_F(UserLogPrintTest, PrintsTheLinesInBothLanguages) {
    for (bool arabic : {true, false}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        std::vector<std::string> notes;
        report::setLogger([&](std::string_view line) { notes.emplace_back(line); });
        auto ts = openSession(arabic);
        ts->run([] { PrintUserLog(sampleLog()); });
        EXPECT_TRUE(ts->messages().empty());
        EXPECT_EQ(notes, std::vector<std::string>{});
        const std::filesystem::path pdf = shownPdf(*ts);
        ASSERT_FALSE(pdf.empty());
        EXPECT_EQ(reportstest::readFile(pdf).substr(0, 5), "%PDF-");

        if (!haveTool("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
        const std::string text = pdfText(pdf);
        // clang-format off
        const std::vector<std::string> expected = arabic
            ? std::vector<std::string>{"فندقالواحة", "سجلمستخدم", "اسمالمستخدم", "Sara", "2024-06-01", "التاريخ",
                                       "الوقت", "2024-06-10", "14:30", "9:05", "23:59", "Login", "Closedshift7",
                                       "تسجيلخروج", "صفحة"}
            : std::vector<std::string>{"OasisHotel", "UserLog", "UserName:Sara", "From01-06-2024", "DateTimeRemark",
                                       "01-06-2024", "9:05", "Login", "10-06-2024", "14:30", "Closedshift7",
                                       "20-06-2024", "23:59", "تسجيلخروج", "Lines:3", "Page1of1"};
        // clang-format on
        for (const std::string& want : expected) EXPECT_NE(text.find(want), std::string::npos) << want;
        EXPECT_EQ(text.find(arabic ? "UserLog" : "سجلمستخدم"), std::string::npos) << "the other language's layout";
    }
}

// English takes "eUserLog.fr3" (its "e" in front) and falls back to the plain layout; without any
// layout the print says so and shows nothing.
TEST_F(UserLogPrintTest, LayoutByLanguageAndAMissingOne) {
    EXPECT_EQ(UserLogLayoutFile(reports, true), reports / "UserLog.fr3");
    EXPECT_EQ(UserLogLayoutFile(reports, false), reports / "eUserLog.fr3");
    std::filesystem::remove(reports / "eUserLog.fr3");
    EXPECT_EQ(UserLogLayoutFile(reports, false), reports / "UserLog.fr3");

    std::filesystem::remove(reports / "UserLog.fr3");
    auto ts = openSession(false);
    ts->run([] { PrintUserLog(sampleLog()); });
    EXPECT_EQ(ts->messages(), std::vector<std::string>{"Can't load report file.\r\nUserLog.fr3"});
    EXPECT_THROW(ts->form<TFormUrlView>(), std::out_of_range);
}
