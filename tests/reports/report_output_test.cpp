/*
 * Follows a report from its loaded layout to what the browser receives. Each printing test sets a
 * data set, loads a layout, prepares pages and passes them to DataFrTools, which writes a file
 * into the session's folder and either opens a viewer on it or sends a download. The tests then
 * resolve the URL given to the browser through the session and check that it leads back to that
 * same file. The last test addresses the separate file view directly, without preparing a report.
 */
#include "reports/report_output.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>

#include "foundation/amount_words.h"
#include "platform/report/report.h"
#include "reports/report_loading.h"
#include "reports_fixture.h"

using reportstest::readFile;

namespace {

class ReportOutputTest : public reportstest::ReportsSessionTest {
protected:
    // The file a URL of the session serves.
    static std::optional<web::WebSession::ServedFile> served(web::WebSession& s, const std::string& url) {
        const std::string prefix = "/api/file/";
        if (url.rfind(prefix, 0) != 0) return std::nullopt;
        // Takes the part between the prefix and the next slash: in /api/file/abc/x.pdf the prefix
        // is 10 long and the slash is at 13, so the key is the 3 characters abc. Without a further
        // slash the length is still huge and substr takes the rest.
        return s.servedFile(url.substr(prefix.size(), url.find('/', prefix.size()) - prefix.size()));
    }
    static std::filesystem::path servedPath(web::WebSession& s, const std::string& url) {
        auto file = served(s, url);
        // An unresolved URL gives an empty path, so a comparison with the expected file fails
        // instead of throwing.
        return file ? file->path : std::filesystem::path();
    }

    static std::vector<std::string> allTexts(const report::PreparedReport& pages) {
        std::vector<std::string> out;
        for (const auto& p : pages.pages)
            for (const report::TextItem* t : p.texts()) out.push_back(report::visibleText(t->text));
        return out;
    }

    static int viewersShown(web::TestSession& ts) {
        int n = 0;
        // Forms of other types cast to null and add 0. A viewer that is closed but still in the
        // list is not counted either.
        for (auto& f : ts.session().forms()) n += dynamic_cast<TFormUrlView*>(f.get()) && f->showing();
        return n;
    }

    static bool has(const std::vector<std::string>& texts, const std::string& part) {
        for (const auto& t : texts)
            if (t.find(part) != std::string::npos) return true;
        return false;
    }
};

// "R-" + hhmmss.zzz + the extension.
bool isOutputName(const std::string& name, const std::string& extension) {
    // The 12 is 2 for the prefix, 6 digits, a dot and 3 digits, as in R-093005.123.pdf, where the
    // dot is at index 8 and the extension starts at 12. The length is tested first so that the
    // indexes below stay in range.
    if (name.size() != 12 + extension.size() || name.rfind("R-", 0) != 0 || name[8] != '.') return false;
    for (std::size_t i : {2, 3, 4, 5, 6, 7, 9, 10, 11})
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    return name.substr(12) == extension;
}

}  // namespace

// The collection receipt of one voucher, in each language: the layout of the language, the firm's
// header, the amount in words and the footers, written as a PDF into the session's folder and shown
// in a viewer whose frame serves exactly that file.
TEST_F(ReportOutputTest, ReceiptPrintsToPdfInTheViewer) {
    for (bool arabic : {true, false}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        auto ts = openSession(arabic);
        // Declared outside the lambda because the checks after the run need them. A failed ASSERT
        // inside the lambda leaves only the lambda, not the test.
        std::filesystem::path pdf;
        std::string words;
        report::PreparedReport pages;
        ts->run([&] {
            report::Report rep;
            rep.setDataSet("db", reportstest::voucherRecord(arabic));
            ASSERT_TRUE(LoadReport(rep, "402-1"));
            TCurrency riyal;
            InitRiyalCurrency(riyal);
            words = std::string(arabic ? "فقط" : "ONLY") + " " +
                    AmountInWords(*db::Currency::parse("1500.50"), arabic, riyal);
            // These must follow LoadReport, which clears variables set before it; the data set
            // given earlier survives the load.
            rep.setVariable("_Words", words);
            rep.setVariable("Audit_1", "Keep this receipt");
            rep.setVariable("ShowHijriInReport", "1");
            pages = rep.prepare();
            pdf = DataFrTools().MyFrxShow(pages);
        });
        EXPECT_TRUE(ts->messages().empty());
        EXPECT_EQ(pdf.parent_path(), ts->session().folder());
        EXPECT_TRUE(isOutputName(pdf.filename().string(), ".pdf")) << pdf;
        EXPECT_EQ(readFile(pdf).substr(0, 5), "%PDF-");

        auto& viewer = ts->form<TFormUrlView>();
        EXPECT_EQ(servedPath(ts->session(), viewer.URLFrame.prop("url").get<std::string>()), pdf);

        ASSERT_EQ(pages.pages.size(), 1u);
        auto texts = allTexts(pages);
        // Both firm names are expected in both languages, as the receipt's header is bilingual.
        for (const char* expected : {"فندق الواحة", "Oasis Hotel", "1234", "09:30", "Keep this receipt", "VireltanWeb"})
            EXPECT_TRUE(has(texts, expected)) << expected;
        EXPECT_TRUE(has(texts, words));
        // The Hijri date is written year first in Arabic and day first in English.
        EXPECT_TRUE(has(texts, arabic ? "1445-08-29" : "29-08-1445"));
        EXPECT_TRUE(
            has(texts, arabic ? "هاتف: 011 456 7890  فاكس: 011 456 7891" : "Phone: 011 456 7890  Fax: 011 456 7891"));
        EXPECT_TRUE(has(texts, arabic ? "محمد عبدالله" : "Mohammed Abdullah"));
        EXPECT_TRUE(has(texts, arabic ? "سند قبض" : "RECEIPT VOUCHER"));
        EXPECT_TRUE(has(texts, "1,500.50"));

        // A second print opens a viewer of its own.
        ts->run([&] { DataFrTools().MyFrxShow(pages); });
        EXPECT_EQ(viewersShown(*ts), 2);
        // The reference was taken while only the first viewer existed, so this closes that one and
        // leaves the second open.
        ts->click(viewer.btnClose);
        EXPECT_EQ(viewersShown(*ts), 1);
    }
}

// The catalogue's money-transactions list over a data set: the English layout is mirrored, groups
// by day with totals, and a CSV of the same pages goes to the browser as a download, not a viewer.
TEST_F(ReportOutputTest, MoneyTransactionsListAsPdfAndCsvDownload) {
    for (bool arabic : {true, false}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        auto ts = openSession(arabic);
        report::PreparedReport pages;
        std::filesystem::path csv;
        ts->run([&] {
            report::Report rep;
            rep.setDataSet("db", reportstest::moneyTransactions(arabic));
            bool found = true;
            ASSERT_TRUE(LoadReport(rep, "MONEY_TRANSACTIONS",
                                   {{"DateStart", arabic ? "2024-03-10" : "10-03-2024"},
                                    {"DateEnd", arabic ? "2024-03-11" : "11-03-2024"}},
                                   found, arabic ? rlmArabic : rlmEnglish));
            ASSERT_TRUE(found);
            // Both calls change the loaded layout, so they have to come after LoadReport and
            // before prepare, which lays out the pages.
            if (arabic)
                MarkLayoutRightToLeft(rep);
            else
                MirrorLayout(rep);
            pages = rep.prepare();
            DataFrTools().MyFrxShow(pages);
            csv = DataFrTools().MyFrxShowcsv(pages);
        });
        EXPECT_TRUE(ts->messages().empty());
        auto texts = allTexts(pages);
        EXPECT_TRUE(has(texts, "O'Neil [VIP]"));
        EXPECT_TRUE(has(texts, "2,250.50"));  // credits of the report
        // Credits of 2,250.50 with a net of 2,050.50 mean debits of 200.00.
        EXPECT_TRUE(has(texts, "2,050.50"));  // net of credits and debits
        EXPECT_TRUE(has(texts, arabic ? "من 2024-03-10 إلى 2024-03-11" : "From 10-03-2024 to 11-03-2024"));
        EXPECT_TRUE(has(texts, arabic ? "صفحة 1 من 1" : "Page 1 of 1"));

        EXPECT_TRUE(isOutputName(csv.filename().string(), ".csv")) << csv;
        EXPECT_EQ(csv.parent_path(), ts->session().folder());
        std::string content = readFile(csv);
        // The UTF-8 byte order mark, by which spreadsheet programs recognise the encoding of
        // Arabic text.
        EXPECT_EQ(content.substr(0, 3), "\xEF\xBB\xBF");
        EXPECT_NE(content.find("O'Neil [VIP]"), std::string::npos);
        EXPECT_NE(content.find("2,250.50"), std::string::npos);

        std::vector<std::string> downloads;
        for (const auto& op : ts->sent())
            if (op.value("op", "") == "download") downloads.push_back(op.value("url", ""));
        // Exactly one, so showing the PDF must not have sent a download too.
        ASSERT_EQ(downloads.size(), 1u);
        auto file = served(ts->session(), downloads[0]);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->path, csv);
        EXPECT_TRUE(file->attachment);
        EXPECT_EQ(file->name, csv.filename().string());
        EXPECT_EQ(viewersShown(*ts), 1);  // the PDF's only
    }
}

TEST_F(ReportOutputTest, ViewerShowsNothingBeforeLogin) {
    auto ts = openSession(false, 0);
    std::filesystem::path pdf;
    ts->run([&] {
        report::Report rep;
        rep.setDataSet("db", reportstest::voucherRecord(false));
        ASSERT_TRUE(LoadReport(rep, "402-1"));
        pdf = DataFrTools().MyFrxShow(rep.prepare());
    });
    // Loading and export still work without a login and the file is written. Only the viewer is
    // withheld, so looking up the form throws.
    EXPECT_TRUE(std::filesystem::exists(pdf));
    EXPECT_THROW(ts->form<TFormUrlView>(), std::out_of_range);
}

TEST_F(ReportOutputTest, FileViewAddressesOnlyTheSessionFolder) {
    auto ts = openSession(false);
    ts->run([&] {
        TFastReportShow& view = FastReportShow();
        EXPECT_EQ(&FastReportShow(), &view);
        EXPECT_FALSE(view.showing());
        // Only the last part of the path is kept and looked for in the session's folder, whatever
        // folder was given. The book is never created here, so setting the address doesn't depend
        // on the file existing, nor does it open the view.
        ShowExportedFile(view, "/elsewhere/deep/book.xls");
        EXPECT_EQ(servedPath(web::session(), view.UniURLFrame1.prop("url").get<std::string>()),
                  web::session().folder() / "book.xls");
        EXPECT_FALSE(view.showing());
        // The last part here is two dots, which would lead from the session's folder to its
        // parent, so it is rejected.
        EXPECT_THROW(ShowExportedFile(view, "/elsewhere/.."), std::invalid_argument);
        // Kept when closed, to be shown again.
        view.show();
        view.close();
    });
    // Looked up in a second run, so the form has to outlive the run that closed it.
    ts->run([&] { EXPECT_NE(ts->session().find<TFastReportShow>(), nullptr); });
}
