// Output: CSV rows, PDF files of the shipped layouts (read back with poppler's tools), file names.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/report/errors.h"
#include "platform/report/export.h"
#include "report_fixture.h"
#include "support/test_db.h"

using namespace report;
using db::Currency;
using db::Variant;

namespace {

// Asks the shell whether the tool can be found and discards what it prints. The name goes into the
// command unquoted, so it has to be a plain word.
bool haveTool(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Binary mode keeps line ends and PDF bytes unchanged. A file that can't be opened gives "", which
// then fails the caller's comparison.
std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Text of a PDF as pdftotext gives it, without blanks and direction marks: the extraction splits
// Arabic words at joins and wraps right-to-left runs in embedding marks.
std::string pdfText(const std::filesystem::path& pdf) {
    std::filesystem::path txt = pdf;
    // The text is written beside the PDF under the same stem, so PDFs in one folder need different
    // names.
    txt.replace_extension(".txt");
    // The single quotes let the paths contain blanks, but not a single quote of their own.
    std::string cmd = "pdftotext -enc UTF-8 '" + pdf.string() + "' '" + txt.string() + "'";
    // A failed run gives "", so the caller sees missing texts rather than an error from the tool.
    if (std::system(cmd.c_str()) != 0) return {};
    return readFile(txt);
}

// Drops blanks and direction marks so that a phrase is found even where the extraction broke the
// line or the run. The texts searched for must therefore be written without blanks as well.
std::string squeeze(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f') continue;
        // U+200E, U+200F (E2 80 8E/8F), U+202A..U+202E (E2 80 AA..AE), U+2066..U+2069 (E2 81 A6..A9)
        if (c == 0xE2 && i + 2 < s.size()) {
            unsigned char b = static_cast<unsigned char>(s[i + 1]), d = static_cast<unsigned char>(s[i + 2]);
            if ((b == 0x80 && (d == 0x8E || d == 0x8F || (d >= 0xAA && d <= 0xAE))) ||
                (b == 0x81 && d >= 0xA6 && d <= 0xA9)) {
                // The loop's own ++i adds the third step, so the whole three-byte mark is passed
                // over.
                i += 2;
                continue;
            }
        }
        // Other characters that begin with E2 are kept, this byte now and the rest in the passes
        // that follow.
        out += s[i];
    }
    return out;
}

PdfOptions titled(std::string title) {
    PdfOptions o;
    o.title = std::move(title);
    return o;
}

// "Key:   value" lines of pdfinfo.
bool hasInfo(const std::string& info, const std::string& key, const std::string& value) {
    std::istringstream lines(info);
    std::string line;
    while (std::getline(lines, line)) {
        // rfind with position 0 can match at the start of the line alone, which makes it a prefix
        // test.
        if (line.rfind(key + ":", 0) != 0) continue;
        std::size_t v = line.find_first_not_of(' ', key.size() + 1);
        // The first line with the key decides; a key with nothing after it counts as no match,
        // even for an empty value.
        return v != std::string::npos && line.substr(v) == value;
    }
    return false;
}

// Sets the Arabic names and their counterparts ending in e together, because a layout may print
// both: the Arabic receipt is expected to show the English firm name, and the English one the
// Arabic name.
void bindFirm(Report& r) {
    r.setVariable("FirmName", "فندق النخيل الذهبي");
    r.setVariable("FirmNamee", "Golden Palm Hotel");
    r.setVariable("Address", "الرياض - طريق الملك فهد");
    r.setVariable("Addresse", "King Fahd Road, Riyadh");
    r.setVariable("Phone", "هاتف: 0114567890");
    r.setVariable("Phonee", "Phone: 0114567890");
    r.setVariable("AppName", "VireltanWeb");
}

// Builds a receipt with a single row from the Arabic or the English layout. The values are matched
// to the column names by position, so the two lists must keep the same order and length.
Report receipt(bool english) {
    Report r(Layout::fromFile(reporttest::sourceDir() / "files/Reports" / (english ? "402-1_e.fr3" : "402-1.fr3")));
    r.setDataSet(
        "db",
        std::make_shared<RowSource>(
            std::vector<std::string>{"Voucher_id", "Voucherdate", "VoucherdateH", "Vouchertime", "Cust_name", "Credits",
                                     "Remarks", "Pay_method", "Unit_Id", "UnitTypeNameA", "UnitTypeNameE", "User_name"},
            std::vector<std::vector<Variant>>{{1234, "2024/03/12", "1445/09/02", "10:35",
                                               english ? "Mohammed Al-Harbi" : "محمد الحربي", Currency::fromInt(1575),
                                               english ? "Rent of unit 204" : "إيجار الوحدة 204", 0, "204", "جناح ملكي",
                                               "Royal suite", "Ahmad"}}));
    bindFirm(r);
    // The amount in words is supplied as a variable, separately from Credits, so it has to be kept
    // in step with the 1575 above.
    r.setVariable("_Words", english ? "ONLY One thousand five hundred seventy five Riyals"
                                    : "فقط ألف وخمسمائة وخمسة وسبعون ريالاً");
    r.setVariable("Audit_1",
                  english ? "Valid with the cashier's signature." : "لا يعتبر السند نافذاً إلا بتوقيع أمين الصندوق.");
    r.setVariable("ShowHijriInReport", "1");
    return r;
}

// Builds a voucher list whose totals can be worked out: voucher i is credited 100 + 0.25 * i. With
// 20 vouchers a day, 60 of them fill 10 to 12 March, the same span as DateStart to DateEnd below.
Report moneyList(bool english, int count) {
    Layout layout = Layout::fromFile(reporttest::sourceDir() / "files/Reports" /
                                     (english ? "Money_transactions_e.fr3" : "Money_transactions.fr3"));
    // Mirroring comes first, because the layout is moved into the report on the next line.
    if (english) layout.mirror();  // the catalogue prints English layouts mirrored
    Report r(std::move(layout));
    auto rows = std::make_shared<RowSource>(
        std::vector<std::string>{"Voucher_date", "Voucher_id", "VoucherTypeNameA", "VoucherTypeNameE", "Cust_Name",
                                 "UnitID", "PayMethod_a", "PayMethod_e", "Remarks", "Debits", "Credits"},
        std::vector<std::vector<Variant>>{});
    for (int i = 0; i < count; ++i)
        rows->addRow({"2024-03-" + std::to_string(10 + i / 20), 1000 + i, "سند قبض", "Collecting slip",
                      i % 2 ? "سارة العتيبي" : "Khalid Al-Qahtani", "10" + std::to_string(i % 10), "نقداً", "Cash",
                      "إيجار", Currency::fromInt(0), Currency::fromUnits(1000000 + i * 2500)});
    r.setDataSet("db", rows);
    bindFirm(r);
    r.setVariable("DateStart", "2024-03-10");
    r.setVariable("DateEnd", "2024-03-12");
    return r;
}

}  // namespace

TEST(CsvOutput, RowsByPositionColumnsLeftToRight) {
    // The file lists Amount before Name, and the Name cell sits one pixel lower than its
    // neighbours. The output must still order the cells by their left edge and keep them on one
    // line.
    Report r = reporttest::reportOf(R"(
        <TfrxHeader Name="Header1" Top="10" Height="20">
          <TfrxMemoView Name="H2" Left="100" Width="90" Height="16" Text="Amount"/>
          <TfrxMemoView Name="H1" Left="0" Width="90" Height="16" Text="Name"/>
        </TfrxHeader>
        <TfrxMasterData Name="MasterData1" Top="40" Height="20" DataSet="dr1">
          <TfrxMemoView Name="Name" Left="0" Top="1" Width="90" Height="16" Text="[db.&quot;Name&quot;]"/>
          <TfrxMemoView Name="Amount" Left="100" Width="90" Height="16" Text="[db.&quot;Amount&quot;]" DisplayFormat.FormatStr="#,##0.00"/>
          <TfrxMemoView Name="Note" Left="200" Width="90" Height="16" Text="note: [db.&quot;Note&quot;]"/>
        </TfrxMasterData>
        <TfrxFooter Name="Footer1" Top="70" Height="20">
          <TfrxMemoView Name="Blank" Left="0" Width="90" Height="16" Text=""/>
        </TfrxFooter>)");
    r.setDataSet("db", std::make_shared<RowSource>(std::vector<std::string>{"Name", "Amount", "Note"},
                                                   std::vector<std::vector<Variant>>{
                                                       {"محمد", Currency::fromInt(1500), "a;b"},
                                                       {"Say \"hi\"", Currency::fromUnits(25000), "line\nbreak"}}));
    std::string csv = renderCsv(r.prepare());
    // The header line ends after its two cells, with no separator for the missing third, and the
    // footer's blank memo produces no line. A cell is quoted when it holds the separator, a quote
    // or a line break; 1,500.00 needs none, because the separator is a semicolon.
    EXPECT_EQ(csv,
              "\xEF\xBB\xBF"
              "Name;Amount\r\n"
              "محمد;1,500.00;\"note: a;b\"\r\n"
              "\"Say \"\"hi\"\"\";2.50;\"note: line\nbreak\"\r\n");
    // The options are the separator and whether to write the byte order mark. Without the mark the
    // first line is 13 bytes: 11 for the names and the comma, 2 for the line end.
    EXPECT_EQ(renderCsv(r.prepare(), CsvOptions{',', false}).substr(0, 13), "Name,Amount\r\n");
}

TEST(CsvOutput, CellsASpreadsheetWouldRunAsFormulasStayText) {
    Report r = reporttest::reportOf(R"(
        <TfrxMasterData Name="MasterData1" Top="40" Height="20" DataSet="db">
          <TfrxMemoView Name="Name" Left="0" Top="1" Width="90" Height="16" Text="[db.&quot;Name&quot;]"/>
        </TfrxMasterData>)");
    // A leading =, +, -, @ or tab gets an apostrophe in front unless the whole text reads as a
    // number: -2+3 is marked, -1,500.25 and +966500000000 are not. The apostrophe goes on before
    // the quoting, so it ends up inside the quotes in the first case.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"=HYPERLINK(\"http://x.example\",\"pay\")", "\"'=HYPERLINK(\"\"http://x.example\"\",\"\"pay\"\")\""},
        {"+1+cmd|' /C calc'!A0", "'+1+cmd|' /C calc'!A0"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1:A9)", "'@SUM(A1:A9)"},
        {"\t=1", "'\t=1"},
        {"-1,500.25", "-1,500.25"},  // an amount stays a number
        {"+966500000000", "+966500000000"},
        {"Ali - Room 5", "Ali - Room 5"},
    };
    std::vector<std::vector<Variant>> rows;
    for (const auto& c : cases) rows.push_back({c.first});
    r.setDataSet("db", std::make_shared<RowSource>(std::vector<std::string>{"Name"}, rows));
    std::string csv = renderCsv(r.prepare(), CsvOptions{';', false});
    std::string want;
    for (const auto& c : cases) want += c.second + "\r\n";
    // Comparing the whole output also checks the order of the rows and that there are no extra
    // lines.
    EXPECT_EQ(csv, want);
}

TEST(PdfOutput, SampleLayoutsCarryTheirTextsInBothLanguages) {
    if (!haveTool("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
    testsupport::TempDir dir;
    struct Case {
        const char* file;
        Report report;
        std::vector<std::string> texts;
        std::size_t pages;
    };
    // The texts are written without blanks to match squeeze(). A page count of 0 means that it is
    // not checked in the loop. The 100.25 in the Arabic list is the credit of the second voucher,
    // 1000000 + 2500 units.
    Case cases[] = {
        {"receipt_ar.pdf",
         receipt(false),
         {"سندقبض", "فندقالنخيلالذهبي", "محمدالحربي", "1,575.00", "فقطألفوخمسمائةوخمسةوسبعون", "استلمنامن",
          "1445/09/02", "Ahmad", "GoldenPalmHotel"},  // a lam-alef ligature would come back reversed
         1},
        {"receipt_en.pdf",
         receipt(true),
         {"RECEIPTVOUCHER", "Receivedfrom", "MohammedAl-Harbi", "SAR1,575.00", "ONLYOnethousand", "Cash", "Royalsuite",
          "فندقالنخيلالذهبي"},
         1},
        {"list_ar.pdf", moneyList(false, 60), {"تقريرالحركاتالمالية", "سارةالعتيبي", "KhalidAl-Qahtani", "100.25"}, 0},
        {"list_en.pdf", moneyList(true, 60), {"Moneytransactions", "Page1of", "Grandtotal", "Vouchers:60"}, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The report is prepared once, so the page count checked here is that of the very pages
        // written to the PDF.
        PreparedReport prepared = c.report.prepare();
        if (c.pages) {
            EXPECT_EQ(prepared.pages.size(), c.pages);
        }
        std::filesystem::path pdf = dir.path() / c.file;
        exportPdf(prepared, pdf, titled("Receipt 1234"));
        std::string text = squeeze(pdfText(pdf));
        for (const std::string& want : c.texts) EXPECT_NE(text.find(want), std::string::npos) << want;
    }
    // The list spans pages; its last page carries the grand total of all 60 vouchers.
    PreparedReport list = moneyList(true, 60).prepare();
    ASSERT_GT(list.pages.size(), 1u);
    std::string lastPage;
    // The bar keeps neighbouring texts apart, so that a match can't arise from the end of one and
    // the start of the next.
    for (const TextItem* t : list.pages.back().texts()) lastPage += visibleText(t->text) + "|";
    // The total in "Page n of n" is known only once the last page has been laid out, so this also
    // checks that it was filled in afterwards.
    EXPECT_NE(lastPage.find("Page " + std::to_string(list.pages.size()) + " of " + std::to_string(list.pages.size())),
              std::string::npos);
    // The numbers 0 to 59 add up to 1770, which makes 442.50 on top of the 6000.
    EXPECT_NE(lastPage.find("6,442.50"), std::string::npos);  // 60 * 100 + 0.25 * (0 + ... + 59)
}

TEST(PdfOutput, MetadataAndEmbeddedFonts) {
    if (!haveTool("pdfinfo") || !haveTool("pdffonts")) GTEST_SKIP() << "poppler tools are not installed";
    testsupport::TempDir dir;
    std::filesystem::path pdf = dir.path() / "r.pdf";
    exportPdf(receipt(false).prepare(), pdf, titled("Receipt 1234"));
    std::string info = dir.str() + "/info.txt", fonts = dir.str() + "/fonts.txt";
    // The steps below read the files these commands write, so the test stops here if either
    // command fails.
    ASSERT_EQ(std::system(("pdfinfo '" + pdf.string() + "' > '" + info + "'").c_str()), 0);
    ASSERT_EQ(std::system(("pdffonts '" + pdf.string() + "' > '" + fonts + "'").c_str()), 0);
    std::string i = readFile(info), f = readFile(fonts);
    EXPECT_TRUE(hasInfo(i, "Title", "Receipt 1234")) << i;
    // The test sets the title alone; subject and creator come from the exporter or the defaults of
    // its options.
    EXPECT_TRUE(hasInfo(i, "Subject", "Vireltan Web")) << i;
    EXPECT_TRUE(hasInfo(i, "Creator", "Vireltan Web")) << i;
    // Searched as part of a name, because an embedded subset carries a prefix before the name of
    // its font.
    EXPECT_NE(f.find("NotoSansArabic"), std::string::npos);
    EXPECT_NE(f.find("NotoNaskhArabic"), std::string::npos);
    // Every font row says "yes" in the embedded, subset and unicode columns.
    std::istringstream rows(f);
    std::string line;
    int fontRows = 0;
    while (std::getline(rows, line)) {
        // Passes over the heading and the ruled line of the table, which name no font.
        if (line.find("Noto") == std::string::npos) continue;
        ++fontRows;
        // The type column can contain blanks, so counting words from the start of the line would
        // go wrong. Reading starts at the encoding instead, which is a single word. A row with
        // neither encoding makes substr throw, and the test fails.
        std::istringstream cols(
            line.substr(line.find("Identity-H") != std::string::npos ? line.find("Identity-H") : line.find("WinAnsi")));
        std::string encoding, emb, sub, uni;
        cols >> encoding >> emb >> sub >> uni;
        EXPECT_EQ(emb + sub + uni, "yesyesyes") << line;
    }
    // Without this check a table with no matching rows would pass, since the loop would compare
    // nothing.
    EXPECT_GT(fontRows, 0);
}

// Desks print at the same moment: the faces are shared between the reports drawn at once and those
// drawn after them on other threads, and every copy must come out as one drawn alone.
TEST(PdfOutput, ReportsDrawnAtOnceOnManyThreadsMatchOneDrawnAlone) {
    // Cuts out the dates of creation and change, which differ between two runs a second apart. The
    // closing bracket stays, and the copies compared are cut alike.
    auto withoutDates = [](std::string pdf) {
        for (const char* key : {"/CreationDate (", "/ModDate ("})
            for (auto at = pdf.find(key); at != std::string::npos; at = pdf.find(key, at + 1))
                pdf.erase(at, pdf.find(')', at) - at);
        return pdf;
    };
    auto draw = [&](int kind) {
        // Kinds 0 and 1 are the Arabic and English receipts, 2 and 3 the Arabic and English lists.
        // Layout, data and report are built anew on each call, so the threads share none of them.
        Report r = kind == 0 ? receipt(false) : kind == 1 ? receipt(true) : moneyList(kind == 3, 60);
        r.setNow(db::DateTime{2024, 3, 12, 9, 5, 0});  // the layouts print the time they were drawn at
        return withoutDates(renderPdf(r.prepare(), titled("Receipt 1234")));
    };
    std::vector<std::string> alone;
    // The references are drawn before a thread starts and are not changed afterwards, so the
    // threads can read them without a lock.
    for (int kind = 0; kind < 4; ++kind) alone.push_back(draw(kind));
    std::atomic<int> same{0}, drawn{0};
    std::vector<std::thread> desks;
    for (int t = 0; t < 8; ++t)
        desks.emplace_back([&, t] {
            for (int i = 0; i < 6; ++i) {
                // The sum with t spreads the kinds: at the same step the eight threads draw two
                // copies of each, so equal and different reports overlap.
                const int kind = (t + i) % 4;
                // The comparison adds 1 or 0 to an atomic counter; the result is checked on the
                // main thread after the joins.
                same += draw(kind) == alone[static_cast<std::size_t>(kind)];
                ++drawn;
            }
        });
    // The threads hold references to alone, draw and the counters, so they must end before these
    // are read or go out of scope.
    for (auto& d : desks) d.join();
    EXPECT_EQ(same.load(), drawn.load());
    // 8 threads with 6 reports each make 48.
    EXPECT_EQ(drawn.load(), 48);
}

TEST(Output, FileNamesAndWriteFailures) {
    // Each part is padded to a fixed width, so 9 becomes 09 and 45 milliseconds become 045.
    EXPECT_EQ(outputFileName(".pdf", 9, 30, 12, 45), "R-093012.045.pdf");
    EXPECT_EQ(outputFileName(".csv", 23, 5, 0, 999), "R-230500.999.csv");
    testsupport::TempDir dir;
    std::filesystem::path p = outputPath(dir.path(), ".csv");
    EXPECT_EQ(p.parent_path(), dir.path());
    std::string name = p.filename().string();
    // The length is asserted first, because the index and substr below rely on it: the point
    // follows "R-" and six digits at index 8, and the extension begins at 12.
    ASSERT_EQ(name.size(), std::string("R-hhmmss.zzz.csv").size());
    EXPECT_EQ(name.substr(0, 2), "R-");
    EXPECT_EQ(name[8], '.');
    EXPECT_EQ(name.substr(12), ".csv");

    PreparedReport prepared = reporttest::reportOf(R"(<TfrxReportTitle Name="T" Height="20"/>)").prepare();
    // replace_extension changes p itself, so the next line reads the PDF just written, not the
    // .csv path. The band holds no objects, yet a PDF still comes out.
    exportPdf(prepared, p.replace_extension(".pdf"));
    EXPECT_EQ(readFile(p).substr(0, 5), "%PDF-");
    // The exporters do not create a missing folder; both report it with the module's own error
    // type.
    EXPECT_THROW(exportPdf(prepared, dir.path() / "missing" / "x.pdf"), report::Error);
    EXPECT_THROW(exportCsv(prepared, dir.path() / "missing" / "x.csv"), report::Error);
}
