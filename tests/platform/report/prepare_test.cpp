// Preparing reports: band order, repetition, page breaks, groups, aggregates, details, stretching,
// variables, the before-print hook and QR objects, checked on the prepared pages.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "platform/report/errors.h"
#include "report_fixture.h"
#include "support/test_db.h"

using namespace report;
using db::Currency;
using db::Variant;
using reporttest::LogCapture;
using reporttest::reportOf;
using reporttest::textsOf;
using reporttest::textValues;

namespace {

// Ten millimetres in page pixels. The expected positions below start from it, so it has to agree
// with the page margins of the fixture's layout.
const double kMargin = 10 * kPixelsPerMm;

// Builds an in-memory data set: each inner vector is one row, its values in the order of the field
// names. Row order matters, because the group tests rely on equal keys lying next to each other.
std::shared_ptr<RowSource> rows(std::vector<std::string> fields, std::vector<std::vector<Variant>> values) {
    return std::make_shared<RowSource>(std::move(fields), std::move(values));
}

// Builds the XML of one text box at a fixed place inside its band. The text goes into the
// attribute as it is, so callers write quotes and angle brackets as entities. The extra string is
// raw attributes and must not repeat one already set here, since XML forbids duplicate attributes.
std::string memo(const char* name, const char* text, const char* extra = "") {
    return std::string(R"(<TfrxMemoView Name=")") + name + R"(" Left="5" Top="0" Width="200" Height="16" )" + extra +
           " Text=\"" + text + "\"/>";
}

// One printed text reduced to what the order test compares. It holds copies, so it doesn't depend
// on the page after it is built.
struct Placed {
    std::string name, text;
    double top;
};

// Lists the page's texts in the order the page returns them. The text goes through visibleText,
// which drops the isolation marks put around values, so expectations can be written as a reader
// sees them.
std::vector<Placed> placed(const PreparedPage& page) {
    std::vector<Placed> out;
    for (const TextItem* t : page.texts()) out.push_back({t->objectName, visibleText(t->text), t->rect.top});
    return out;
}

}  // namespace

TEST(Prepare, BandsPrintInOrderAndDataBandsRepeat) {
    // Bands are listed out of order on purpose: their designer position decides.
    Report r = reportOf(R"(
        <TfrxPageFooter Name="PageFooter1" Top="900" Height="15">)" +
                        memo("PF", "Page [Page#] of [TotalPages#]") + R"(</TfrxPageFooter>
        <TfrxReportSummary Name="Summary1" Top="700" Height="25">)" +
                        memo("Sum", "Sum [SUM(&lt;db.&quot;Qty&quot;&gt;,MasterData1)]") + R"(</TfrxReportSummary>
        <TfrxReportTitle Name="Title1" Top="10" Height="30">)" +
                        memo("Title", "Title") + R"(</TfrxReportTitle>
        <TfrxPageHeader Name="PageHeader1" Top="60" Height="20">)" +
                        memo("PH", "PH") + R"(</TfrxPageHeader>
        <TfrxHeader Name="Header1" Top="100" Height="20">)" +
                        memo("Head", "Name") + R"(</TfrxHeader>
        <TfrxMasterData Name="MasterData1" Top="140" Height="18" DataSet="dr1">)" +
                        memo("Row", "[Line#]. [db.&quot;Name&quot;]") + R"(</TfrxMasterData>
        <TfrxFooter Name="Footer1" Top="180" Height="20">)" +
                        memo("Foot", "Count [COUNT(MasterData1)]") + R"(</TfrxFooter>)");
    // The quantities add up to 6, which the summary band prints, and the three rows give the
    // footer its count. The bands name dr1 while the data is set and read as db; both have to lead
    // to these rows.
    r.setDataSet("db", rows({"Name", "Qty"}, {{"a", 1}, {"b", 2}, {"c", 3}}));
    PreparedReport rep = r.prepare();
    ASSERT_EQ(rep.pages.size(), 1u);
    const double m = kMargin;
    // The page footer hangs from the bottom margin instead of following the last band, so its
    // position is worked out from the paper height of 297 mm.
    const double pageBottom = 297 * kPixelsPerMm - m;
    // Each top is the margin plus the heights of the bands above. Title 30 puts the page header at
    // 30, its 20 puts the column header at 50, and another 20 puts the first row at 70. Rows of 18
    // follow at 88 and 106, the footer at 124 and the summary at 144. The gaps between the Top
    // values in the layout leave no trace; only their order counts.
    std::vector<Placed> expected = {
        {"Title", "Title", m},        {"PH", "PH", m + 30},      {"Head", "Name", m + 50},
        {"Row", "1. a", m + 70},      {"Row", "2. b", m + 88},   {"Row", "3. c", m + 106},
        {"Foot", "Count 3", m + 124}, {"Sum", "Sum 6", m + 144}, {"PF", "Page 1 of 1", pageBottom - 15},
    };
    std::vector<Placed> got = placed(rep.pages[0]);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].name, expected[i].name) << i;
        EXPECT_EQ(got[i].text, expected[i].text) << i;
        EXPECT_NEAR(got[i].top, expected[i].top, 1e-6) << i;
    }
    // An object's Left counts from the left margin, not from the paper edge.
    EXPECT_NEAR(rep.pages[0].findText("Row")->rect.left, m + 5, 1e-9);
}

TEST(Prepare, PageBreaksRepeatPageBandsAndHeaders) {
    // Body: 100 mm paper minus margins and the 20 px page footer; rows of 25 px under 50 px of headers.
    Report r = reportOf(R"(
        <TfrxPageHeader Name="PageHeader1" Top="0" Height="30">)" +
                            memo("PH", "PH") + R"(</TfrxPageHeader>
        <TfrxHeader Name="Header1" Top="40" Height="20" ReprintOnNewPage="True">)" +
                            memo("Head", "Head") + R"(</TfrxHeader>
        <TfrxMasterData Name="MasterData1" Top="70" Height="25" DataSet="dr1">)" +
                            memo("Row", "[db.&quot;N&quot;]") + R"(</TfrxMasterData>
        <TfrxPageFooter Name="PageFooter1" Top="200" Height="20">)" +
                            memo("PF", "Page [Page#] of [TotalPages#]") + R"(</TfrxPageFooter>)",
                        R"(PaperHeight="100")");
    std::vector<std::vector<Variant>> values;
    // Twenty rows are enough to fill two pages and leave a remainder for the third. Each row
    // prints its own number, so a lost or repeated row shows up.
    for (int i = 1; i <= 20; ++i) values.push_back({i});
    r.setDataSet("db", rows({"N"}, values));
    PreparedReport rep = r.prepare();
    // A fatal check, because the loop below indexes three pages.
    ASSERT_EQ(rep.pages.size(), 3u);
    // The 80 mm between the margins lose 20 px to the footer and 50 px to the headers. Nine rows
    // take 225 px of the rest and a tenth would need 250, so the 20 rows split into 9, 9 and 2.
    const std::size_t perPage[] = {9, 9, 2};
    // Runs on across the pages instead of restarting, so a row dropped or printed twice at a break
    // fails the comparison.
    int next = 1;
    for (std::size_t p = 0; p < 3; ++p) {
        auto texts = textsOf(rep.pages[p]);
        // The three extra texts are the page header, the column header and the page footer. The
        // column header is on each page because its band asks for ReprintOnNewPage.
        ASSERT_EQ(texts.size(), perPage[p] + 3);
        EXPECT_EQ(texts.front().second, "PH");
        EXPECT_EQ(texts[1].second, "Head");
        for (std::size_t i = 0; i < perPage[p]; ++i) EXPECT_EQ(texts[2 + i].second, std::to_string(next++));
        // Page 1 already has to say "of 3", so the total can't be settled until the last page is
        // laid out.
        EXPECT_EQ(texts.back().second, "Page " + std::to_string(p + 1) + " of 3");
        // Nothing runs into the page footer.
        for (const TextItem* t : rep.pages[p].texts()) {
            if (t->objectName == "Row") {
                EXPECT_LE(t->rect.bottom(), rep.pages[p].findText("PF")->rect.top + 1e-6);
            }
        }
    }
}

TEST(Prepare, GroupsAndAggregates) {
    // The expression is pasted into XML attributes, hence the entities. Once parsed it reads
    // SUM(<db."Amount">,MasterData1), with the field in angle brackets inside the call and the
    // band whose rows are summed as the second argument.
    const char* sumAmount = "SUM(&lt;db.&quot;Amount&quot;&gt;,MasterData1)";
    Report r = reportOf(
        std::string(R"(
        <TfrxGroupHeader Name="GroupHeader1" Top="10" Height="20" Condition="db.&quot;Day&quot;">)") +
        memo("GH", "[db.&quot;Day&quot;]") + R"(</TfrxGroupHeader>
        <TfrxMasterData Name="MasterData1" Top="40" Height="20" DataSet="dr1">)" +
        memo("Amount", "[db.&quot;Amount&quot;]") +
        R"(<TfrxMemoView Name="Running" Left="300" Width="80" Height="16" Text="[SUM(&lt;db.&quot;Amount&quot;&gt;,MasterData1,2)]"/>
        </TfrxMasterData>
        <TfrxGroupFooter Name="GroupFooter1" Top="70" Height="20">)" +
        memo("GF", (std::string("[db.&quot;Day&quot;]: [") + sumAmount + "] / [COUNT(MasterData1)]").c_str()) +
        R"(</TfrxGroupFooter>
        <TfrxReportSummary Name="Summary1" Top="100" Height="20">)" +
        memo("Total",
             "[SUM(&lt;db.&quot;Amount&quot;&gt;,MasterData1)] [AVG(&lt;db.&quot;Amount&quot;&gt;,MasterData1)] "
             "[MIN(&lt;db.&quot;Amount&quot;&gt;,MasterData1)] [MAX(&lt;db.&quot;Amount&quot;&gt;,MasterData1)] "
             "[COUNT(MasterData1)]") +
        "</TfrxReportSummary>");
    // Currency units are ten-thousandths, so 105000 is 10.5 and 45000 is 4.5. The days have two,
    // one and two rows, which covers a group of a single row as well.
    r.setDataSet("db", rows({"Day", "Amount"}, {{"d1", Currency::fromUnits(105000)},
                                                {"d1", Currency::fromUnits(45000)},
                                                {"d2", Currency::fromInt(7)},
                                                {"d3", Currency::fromUnits(12500)},
                                                {"d3", Currency::fromUnits(27500)}}));
    // Each row prints its amount and then the running sum. The extra argument 2 keeps that sum
    // going over group ends: 10.5, 15, 22, 23.25, 26. The same SUM without it starts afresh in
    // each group, giving 15, 7 and 4 in the footers. In the summary it covers all five rows: sum
    // 26, average 26 / 5 = 5.2, smallest 1.25, largest 10.5, count 5.
    std::vector<std::string> expected = {
        "d1",   "10.5",  "10.5", "4.5", "15",        "d1: 15 / 2",        "d2", "7", "22", "d2: 7 / 1", "d3",
        "1.25", "23.25", "2.75", "26",  "d3: 4 / 2", "26 5.2 1.25 10.5 5"};
    EXPECT_EQ(textValues(r.prepare().pages[0]), expected);
}

TEST(Prepare, GroupHeaderCanStartANewPage) {
    // The condition stands in square brackets here and without them in the test above; both forms
    // have to group the rows.
    Report r = reportOf(R"(
        <TfrxGroupHeader Name="GroupHeader1" Top="10" Height="20" StartNewPage="True" Condition="[db.&quot;G&quot;]">)" +
                        memo("GH", "[db.&quot;G&quot;]") + R"(</TfrxGroupHeader>
        <TfrxMasterData Name="MasterData1" Top="40" Height="20" DataSet="dr1">)" +
                        memo("Row", "[db.&quot;G&quot;][db.&quot;N&quot;]") + "</TfrxMasterData>");
    r.setDataSet("db", rows({"G", "N"}, {{"a", 1}, {"a", 2}, {"b", 3}, {"c", 4}}));
    PreparedReport rep = r.prepare();
    // Three groups give exactly three pages: the first group must not break before its header, or
    // an empty page would come first.
    ASSERT_EQ(rep.pages.size(), 3u);
    EXPECT_EQ(textValues(rep.pages[0]), (std::vector<std::string>{"a", "a1", "a2"}));
    EXPECT_EQ(textValues(rep.pages[2]), (std::vector<std::string>{"c", "c4"}));
    // With no page header in this layout, the group header is the first thing under the top margin
    // of its new page.
    EXPECT_NEAR(rep.pages[1].findText("GH")->rect.top, kMargin, 1e-6);
}

TEST(Prepare, DetailRowsFollowTheirMaster) {
    // Which footer belongs to which band follows from position: the first one after the detail
    // band closes the detail rows of each bill, and the next one closes the master rows once at
    // the end.
    Report r = reportOf(R"(
        <TfrxMasterData Name="MasterData1" Top="10" Height="20" DataSet="dr1">)" +
                        memo("Bill", "Bill [db.&quot;Bill&quot;]") + R"(</TfrxMasterData>
        <TfrxDetailData Name="DetailData1" Top="40" Height="20" DataSetName="lines">)" +
                        memo("Line", "[Line#]. [lines.&quot;Item&quot;]") + R"(</TfrxDetailData>
        <TfrxFooter Name="DetailFooter" Top="70" Height="20">)" +
                        memo("Sub", "[SUM(&lt;lines.&quot;Cost&quot;&gt;)]") + R"(</TfrxFooter>
        <TfrxFooter Name="MasterFooter" Top="100" Height="20">)" +
                        memo("All", "[COUNT(MasterData1)] bills") + "</TfrxFooter>");
    r.setDataSet("db", rows({"Bill"}, {{1}, {2}, {3}}));
    // The lines of bill 1 are split by a line of bill 2, so the link has to pick rows by the value
    // of Bill; reading on until the value changes would miss the tax line.
    r.setDataSet("lines", rows({"Bill", "Item", "Cost"}, {{1, "room", 100}, {2, "tea", 5}, {1, "tax", 15}}),
                 DetailLink{"db", {{"Bill", "Bill"}}});
    // Bill 3 has no lines: its detail band, and the detail footer with it, are left out.
    std::vector<std::string> expected = {"Bill 1", "1. room", "2. tax", "115",    "Bill 2",
                                         "1. tea", "5",       "Bill 3", "3 bills"};
    EXPECT_EQ(textValues(r.prepare().pages[0]), expected);
}

TEST(Prepare, VariablesAreValuesNeverExpressions) {
    // The log has to be captured before prepare runs, since the unknown and the failing variable
    // are reported while the text is being evaluated.
    LogCapture log;
    std::string xml = reporttest::layoutXml(R"(<TfrxReportTitle Name="T" Height="20">)" +
                                            memo("M", "[Firm]|[Asked]|[Declared]|[Boom]|[Nobody]|[ShowHijri]") +
                                            "</TfrxReportTitle>");
    // A replacement of length zero is an insertion: the variables go in just ahead of the page
    // element. Declared is an expression with a quoted string, so it prints without its quotes.
    xml.replace(
        xml.find("<TfrxReportPage"), 0,
        R"(<Variables><item Name="Declared" Value="'from layout'"/><item Name="Asked" Value="'layout loses'"/></Variables>)");
    Report r(Layout::fromString(xml));
    // The value holds brackets, quotes and markup that would mean something in a layout text. It
    // has to come out letter for letter, without a second round of evaluation.
    r.setVariable("firm", "O'Neil [db.\"X\"] & <Sons>");  // names ignore case
    r.setVariable("ShowHijri", "1");
    std::vector<std::string> asked;
    // The callback shows all three outcomes: an answer, no answer, and an exception. The name is
    // recorded before the throw, so Boom still appears among the names asked for.
    r.onValueRequest([&](std::string_view name) -> std::optional<Variant> {
        asked.emplace_back(name);
        if (name == "Boom") throw std::runtime_error("no such setting");
        if (name == "Asked") return Variant("answered");
        return std::nullopt;
    });
    PreparedReport rep = r.prepare();
    // Asked comes from the callback although the layout declares it too, and Declared falls back
    // to the layout because the callback has no answer. Boom and Nobody both print as empty text,
    // which leaves three bars in a row; a variable that fails doesn't stop the report.
    EXPECT_EQ(visibleText(rep.pages[0].findText("M")->text), "O'Neil [db.\"X\"] & <Sons>|answered|from layout|||1");
    // Firm and ShowHijri are missing because values set by the program are found first and the
    // callback isn't asked for them. The others are asked once each, in the order they stand in
    // the text.
    EXPECT_EQ(asked, (std::vector<std::string>{"Asked", "Declared", "Boom", "Nobody"}));
    EXPECT_TRUE(log.contains("unknown variable Nobody"));
    EXPECT_TRUE(log.contains("no such setting"));
}

TEST(Prepare, BeforePrintHookChangesOnePrintingOnly) {
    Report r = reportOf(R"(
        <TfrxMasterData Name="MasterData1" Top="10" Height="20" DataSet="dr1">)" +
                        memo("Unit", "[db.&quot;Unit&quot;]") + memo("Secret", "hidden") +
                        R"(<TfrxQRcode Name="QR" Left="300" Width="10" Height="10"/></TfrxMasterData>)");
    // The second row has an empty Att, so the hook leaves that row's text alone while it changes
    // the first.
    r.setDataSet("db", rows({"Unit", "Att"}, {{"101", "102"}, {"103", ""}}));
    std::vector<std::string> seen;
    // The hook runs for each object of each row before its expressions are evaluated. It therefore
    // reads the layout's text, and a text it sets may hold expressions of its own: [db."Att"]
    // becomes 102 in the first row. The fields read through value are those of the current row.
    r.onBeforePrint([&](PrintObject& o) {
        seen.push_back(o.name() + ":" + o.text());
        if (o.name() == "Secret") o.setVisible(false);
        if (o.kind() == ObjectKind::QrCode) o.setText("payload " + o.value("db", "Unit").toString());
        if (o.name() == "Unit" && !o.value("db", "Att").toString().empty())
            o.setText(o.text() + " attached [db.\"Att\"]");
    });
    PreparedReport rep = r.prepare();
    // Secret is absent from both rows because the hook hides it at each printing.
    EXPECT_EQ(textValues(rep.pages[0]), (std::vector<std::string>{"101 attached 102", "103"}));
    // The hook sees the layout's own text each time, not the text of the previous row.
    EXPECT_EQ(seen[0], "Unit:[db.\"Unit\"]");
    // The band has three objects, so entry 3 is Unit again, in the second row.
    EXPECT_EQ(seen[3], "Unit:[db.\"Unit\"]");
    // These point into the items of rep, which has to stay alive and unchanged while they are
    // used.
    std::vector<const QrItem*> codes;
    for (auto& item : rep.pages[0].items)
        if (auto* q = std::get_if<QrItem>(&item)) codes.push_back(q);
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_NE(codes[0]->matrix.dark, codes[1]->matrix.dark);  // a code per row
}

TEST(Prepare, StretchingMemosGrowTheirBandAndPushObjectsDown) {
    // Forty letters without a space followed by twelve short words: far more than one line in a
    // box 100 px wide, so the box has to grow.
    std::string longText(40, 'x');
    for (int i = 0; i < 12; ++i) longText += " word" + std::to_string(i);
    // Makes the same band twice, differing only in Stretched, with the band name as prefix of its
    // object names. Grow takes the height of its text, Below starts where Grow ends in the layout,
    // Cell follows the height of the band, and Fixed has no stretch mode. The Top values put the
    // stretching band first.
    auto band = [&](const char* name, bool stretched) {
        return std::string("<TfrxMasterData Name=\"") + name + "\" Top=\"" + (stretched ? "10" : "200") +
               "\" Height=\"40\" RowCount=\"1\" Stretched=\"" + (stretched ? "True" : "False") + R"(">
          <TfrxMemoView Name=")" +
               name + R"(Grow" Left="0" Top="0" Width="100" Height="20" StretchMode="smActualHeight" Text=")" +
               longText + R"("/>
          <TfrxMemoView Name=")" +
               name + R"(Below" Left="10" Top="20" Width="50" Height="20" Text="below"/>
          <TfrxMemoView Name=")" +
               name + R"(Cell" Left="200" Top="0" Width="50" Height="20" StretchMode="smMaxHeight" Text="cell"/>
          <TfrxMemoView Name=")" +
               name + R"(Fixed" Left="300" Top="0" Width="50" Height="20" Text="fixed"/>
        </TfrxMasterData>)";
    };
    Report r = reportOf(band("S", true) + band("N", false));
    // The page is copied out, because the report returned by prepare is gone at the end of this
    // statement. The pointers below refer to this copy.
    const PreparedPage page = r.prepare().pages[0];
    const TextItem* grow = page.findText("SGrow");
    const TextItem* below = page.findText("SBelow");
    EXPECT_GT(grow->rect.height, 60);  // several lines of text
    // What the text needed beyond the designed 20 px. The other expectations follow from it: if
    // Grow became 100 px high, growth is 80, Below starts 100 px under the band's top, and the
    // band and Cell are 120 px high.
    double growth = grow->rect.height - 20;
    EXPECT_NEAR(below->rect.top, grow->rect.top + 20 + growth, 1e-6);
    double bandHeight = 40 + growth;
    EXPECT_NEAR(page.findText("SCell")->rect.height, bandHeight, 1e-6);
    // An object without a stretch mode keeps its height even when its band grows.
    EXPECT_NEAR(page.findText("SFixed")->rect.height, 20, 1e-6);
    // The next band starts below the grown one; in a band that does not stretch nothing grows.
    EXPECT_NEAR(page.findText("NGrow")->rect.top, grow->rect.top + bandHeight, 1e-6);
    EXPECT_NEAR(page.findText("NGrow")->rect.height, 20, 1e-6);
    EXPECT_NEAR(page.findText("NBelow")->rect.top, page.findText("NGrow")->rect.top + 20, 1e-6);
}

TEST(Prepare, QrObjectTakesTheSizeOfItsCode) {
    Report r = reportOf(R"(
        <TfrxReportTitle Name="T" Height="120">
          <TfrxQRcode Name="Fixed" Left="0" Width="10" Height="10" Text="HELLO"/>
          <TfrxQRcode Name="Big" Left="200" Width="10" Height="10" Text="HELLO" CodeParams.PixelSize="5" CodeParams.Margin="2"/>
          <TfrxQRcode Name="Empty" Left="400" Width="30" Height="30" Text="" Frame.Typ="15"/>
        </TfrxReportTitle>
        <TfrxMasterData Name="MasterData1" Top="150" Height="100" DataSet="dr1">
          <TfrxQRcode Name="Bound" Left="0" Width="10" Height="10" DataSet="dr1" DataField="Payload"/>
        </TfrxMasterData>)");
    r.setDataSet("db", rows({"Payload"}, {{"first invoice"}, {"second invoice"}}));
    PreparedReport rep = r.prepare();
    // Codes are gathered by object name, since the data band prints its object once per row. The
    // pointers lead into rep, so it must outlive them.
    std::map<std::string, std::vector<const QrItem*>> codes;
    int boxes = 0;
    for (auto& item : rep.pages[0].items) {
        if (auto* q = std::get_if<QrItem>(&item)) codes[q->objectName].push_back(q);
        if (std::holds_alternative<BoxItem>(item)) ++boxes;
    }
    ASSERT_EQ(codes["Fixed"].size(), 1u);
    const QrItem& fixed = *codes["Fixed"][0];
    EXPECT_EQ(fixed.matrix.size, 21);                      // version 1
    // The code sets the size, not the 10 px in the layout: 21 modules plus 4 on either side are
    // 29, and at 3 px each that makes 87 px.
    EXPECT_DOUBLE_EQ(fixed.rect.width, (21 + 2 * 4) * 3);  // 4 modules of margin, 3 pixels a module
    EXPECT_DOUBLE_EQ(fixed.rect.height, fixed.rect.width);
    // Both parameters replace the defaults: 21 modules plus 2 on either side are 25, and at 5 px
    // each that makes 125 px.
    EXPECT_DOUBLE_EQ(codes["Big"][0]->rect.width, (21 + 2 * 2) * 5);
    EXPECT_EQ(codes["Empty"].size(), 0u);  // an empty text draws only its frame
    EXPECT_EQ(boxes, 1);
    ASSERT_EQ(codes["Bound"].size(), 2u);
    // The two rows carry different payloads, so equal matrices would mean that the field was read
    // only once.
    EXPECT_NE(codes["Bound"][0]->matrix.dark, codes["Bound"][1]->matrix.dark);
}

TEST(Prepare, FieldsFormatsAndBuiltIns) {
    Report r = reportOf(R"(
        <TfrxMasterData Name="MasterData1" Top="10" Height="20" DataSet="dr1">
          <TfrxMemoView Name="Bound" Width="80" Height="16" DataSet="dr1" DataField="Amount" DisplayFormat.FormatStr="%2.2n" DisplayFormat.Kind="fkNumeric"/>
          <TfrxMemoView Name="Zero" Left="100" Width="80" Height="16" HideZeros="True" Text="[db.&quot;Zero&quot;]"/>
          <TfrxMemoView Name="Date" Left="200" Width="80" Height="16" Text="[db.&quot;Day&quot;]" DisplayFormat.FormatStr="dd/mm/yyyy" DisplayFormat.Kind="fkDateTime"/>
          <TfrxMemoView Name="Plain" Left="300" Width="80" Height="16" AllowExpressions="False" Text="[not an expression]"/>
          <TfrxMemoView Name="Now" Left="400" Width="120" Height="16" Text="[Date] [Time]"/>
          <TfrxMemoView Name="Rows" Left="550" Width="50" Height="16" Text="[db.&quot;Missing&quot;][Line#]"/>
          <TfrxMemoView Name="Day" Left="600" Width="80" Height="16" DataSet="db" DataField="Day" DisplayFormat.Kind="fkDateTime"/>
        </TfrxMasterData>)");
    // The amount is 1234.5678, which the format rounds to two decimals and groups by thousands.
    // The day is a plain integer in yyyymmdd form; the box's date format is what turns it into a
    // date.
    r.setDataSet("db", rows({"Amount", "Zero", "Day"}, {{Currency::fromUnits(12345678), 0, 20240312}}));
    // Fixes the clock, so that [Date] and [Time] give the same text on each run.
    r.setNow(db::DateTime{2024, 3, 12, 9, 5, 0});
    LogCapture log;
    const PreparedPage page = r.prepare().pages[0];
    EXPECT_EQ(page.findText("Bound")->text, "1,234.57");
    EXPECT_EQ(page.findText("Zero")->text, "");
    EXPECT_EQ(page.findText("Date")->text, "12/03/2024");
    EXPECT_EQ(page.findText("Plain")->text, "[not an expression]");
    // Two values with a space between them count as values among text and carry isolation marks,
    // so this is compared through visibleText. A box that is nothing but one value is compared
    // directly.
    EXPECT_EQ(visibleText(page.findText("Now")->text), "12/03/2024 09:05");
    EXPECT_EQ(visibleText(page.findText("Rows")->text), "1");
    // A missing field prints as nothing and is logged; the line number next to it in the same box
    // still appears.
    EXPECT_TRUE(log.contains("has no field Missing"));
    EXPECT_EQ(page.findText("Day")->text, "12/03/2024");

    // The reader's own way of writing dates and times replaces the engine's, but not a box's own format.
    r.setClockTexts({[](int d) { return "D" + std::to_string(d); }, [](int t) { return "T" + std::to_string(t); }});
    // Preparing the same report again has to start from the first row once more; had the data set
    // stayed at its end, these boxes would be missing.
    const PreparedPage own = r.prepare().pages[0];
    EXPECT_EQ(visibleText(own.findText("Now")->text), "D20240312 T905");
    // This box is marked as a date but has no format string, so it follows the reader's way. The
    // box named Date has its own dd/mm/yyyy and keeps it.
    EXPECT_EQ(own.findText("Day")->text, "D20240312");
    EXPECT_EQ(own.findText("Date")->text, "12/03/2024");
}

TEST(Prepare, ValuesAmongTextAreIsolatedForBidi) {
    Report r = reportOf(R"(<TfrxReportTitle Name="T" Height="40">)" +
                        memo("Label", "التاريخ: [db.&quot;D&quot;]", R"(RTLReading="True")") +
                        memo("Alone", "[db.&quot;D&quot;]") + "</TfrxReportTitle>");
    r.setDataSet("db", rows({"D"}, {{"2024-03-10"}}));
    const PreparedPage page = r.prepare().pages[0];
    // The value sits between U+2068 and U+2069, which make it a unit of its own for the bidi
    // algorithm. Without them, digits after Arabic letters count as Arabic numbers and the hyphens
    // no longer bind them, so a right-to-left line would show the parts of the date in reverse
    // order.
    EXPECT_EQ(page.findText("Label")->text, "التاريخ: \u20682024-03-10\u2069");
    // A box that holds only the value has no surrounding text to be reordered with, so it gets no
    // marks.
    EXPECT_EQ(page.findText("Alone")->text, "2024-03-10");
    EXPECT_EQ(visibleText(page.findText("Label")->text), "التاريخ: 2024-03-10");
}

TEST(Prepare, BandsWithoutRowsOrData) {
    LogCapture log;
    Report r = reportOf(R"(
        <TfrxMasterData Name="Fixed" Top="10" Height="20" RowCount="3">)" +
                        memo("F", "[Line#]") + R"(</TfrxMasterData>
        <TfrxMasterData Name="Unbound" Top="40" Height="20" DataSetName="nothing">)" +
                        memo("U", "u") + R"(</TfrxMasterData>
        <TfrxHeader Name="EmptyHeader" Top="60" Height="20">)" +
                        memo("EH", "header") + R"(</TfrxHeader>
        <TfrxMasterData Name="Empty" Top="80" Height="20" DataSet="dr1">)" +
                        memo("E", "e") + "</TfrxMasterData>");
    // The data set is bound but has no rows, which differs from the band whose data set isn't
    // bound at all.
    r.setDataSet("db", rows({"X"}, {}));
    // Only the band with a RowCount prints, numbering its rows 1 to 3 without any data. The band
    // without rows prints nothing and takes the header before it along.
    EXPECT_EQ(textValues(r.prepare().pages[0]), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_TRUE(log.contains("data set nothing is not bound"));
}

TEST(Prepare, StopsAtThePageLimit) {
    // Two rows 500 px high fit on a page, so 1000 of them would need about 500 pages, far beyond
    // the limit set below. Going over it throws instead of returning a report cut short.
    Report r = reportOf(R"(<TfrxMasterData Name="D" Top="10" Height="500" RowCount="1000">)" + memo("X", "x") +
                        "</TfrxMasterData>");
    r.setMaxPages(5);
    EXPECT_THROW(r.prepare(), report::Error);
}

// The example layout of docs/reports.md, so that the documentation stays true.
TEST(Prepare, DocumentedExampleLayout) {
    std::ifstream in(reporttest::sourceDir() / "docs/reports.md");
    ASSERT_TRUE(in) << "docs/reports.md not found";
    std::stringstream doc;
    doc << in.rdbuf();
    std::string text = doc.str();
    // The opening fence with its language and line break is 7 characters long, so start + 7 is the
    // first character of the layout, and the search for the closing fence begins there.
    std::size_t start = text.find("```xml\n"), end = text.find("```", start + 7);
    ASSERT_NE(start, std::string::npos);
    Report r(Layout::fromString(text.substr(start + 7, end - start - 7), "example.fr3"));
    // The field names here and the variable name below have to match those used in the documented
    // layout. Rows of one nationality stand together, because a group ends as soon as the value
    // changes.
    r.setDataSet("db", rows({"Nationality", "Cust_name", "Credits"}, {{"Saudi", "Fahd", Currency::fromInt(1200)},
                                                                      {"Saudi", "Sara", Currency::fromInt(300)},
                                                                      {"Egyptian", "Omar", Currency::fromInt(50)}}));
    r.setVariable("FirmNamee", "Golden Palm Hotel");
    // The line number runs on over the groups, so Omar is 3, while the group sums start again:
    // 1,500.00 and 50.00. The total of 1550 comes from a box that mixes text and values and shows
    // no thousands separator.
    std::vector<std::string> expected = {"Golden Palm Hotel – Guests",
                                         "Saudi",
                                         "1. Fahd",
                                         "1,200.00",
                                         "2. Sara",
                                         "300.00",
                                         "1,500.00",
                                         "Egyptian",
                                         "3. Omar",
                                         "50.00",
                                         "50.00",
                                         "3 guests, 1550",
                                         "Page 1 of 1"};
    EXPECT_EQ(textValues(r.prepare().pages[0]), expected);
}

TEST(Prepare, PicturesComeFromTheLayoutFolderOnly) {
    testsupport::TempDir dir;
    // A picture of known size: a code of 21 modules with a margin of 1 and 2 px a module.
    std::string png = qrPng("logo", 1, 2, QrLevel::Low);
    // Binary mode keeps the PNG bytes as they are on platforms that translate line ends. The
    // stream is a temporary, so the file is closed and complete before the layout is loaded.
    std::ofstream(dir.path() / "logo.png", std::ios::binary) << png;
    std::ofstream(dir.path() / "layout.fr3") << reporttest::layoutXml(R"(
        <TfrxReportTitle Name="T" Height="100">
          <TfrxPictureView Name="Logo" Width="40" Height="40" FileLink="logo.png" Frame.Typ="15"/>
          <TfrxPictureView Name="Up" Left="50" Width="40" Height="40" FileLink="../logo.png"/>
          <TfrxPictureView Name="Absolute" Left="100" Width="40" Height="40" FileLink="/etc/passwd"/>
          <TfrxPictureView Name="Given" Left="150" Width="40" Height="40"/>
        </TfrxReportTitle>)");
    LogCapture log;
    // Loading from a file gives the layout a folder, which is what the relative FileLink of Logo
    // is resolved against. A layout made from a string has no such place of its own.
    Report r(Layout::fromFile(dir.path() / "layout.fr3"));
    r.onBeforePrint([&](PrintObject& o) {
        // Given has no FileLink; its picture comes from the program and doesn't go through the
        // folder rule.
        if (o.name() == "Given") o.setPicture(Picture::fromPng(png));
    });
    std::map<std::string, const PictureItem*> pictures;
    int empty = 0;
    const PreparedReport rep = r.prepare();
    for (auto& item : rep.pages[0].items) {
        if (auto* p = std::get_if<PictureItem>(&item)) pictures[p->objectName] = p;
        if (std::holds_alternative<BoxItem>(item)) ++empty;
    }
    // Only Logo and Given become pictures. The link that climbs out of the folder and the absolute
    // one are left out and logged, and the rest of the report still prints.
    ASSERT_EQ(pictures.size(), 2u);
    // 21 modules plus 1 on either side are 23, and at 2 px each that makes 46 px.
    EXPECT_EQ(pictures["Logo"]->picture->width(), (21 + 2) * 2);
    EXPECT_EQ(pictures["Given"]->picture->png(), png);
    EXPECT_EQ(empty, 2);
    EXPECT_TRUE(log.contains("../logo.png lies outside"));
    EXPECT_TRUE(log.contains("/etc/passwd lies outside"));
}

TEST(Prepare, GroupHeaderStaysWithItsFirstRow) {
    // 80 mm of body: group A's header and ten rows leave room for B's header but not for its row.
    Report r = reportOf(R"(
        <TfrxGroupHeader Name="GroupHeader1" Top="10" Height="20" Condition="db.&quot;G&quot;">)" +
                            memo("GH", "[db.&quot;G&quot;]") + R"(</TfrxGroupHeader>
        <TfrxMasterData Name="MasterData1" Top="40" Height="25" DataSet="dr1">)" +
                            memo("Row", "[db.&quot;N&quot;]") + "</TfrxMasterData>",
                        R"(PaperHeight="100")");
    std::vector<std::vector<Variant>> values;
    for (int i = 1; i <= 10; ++i) values.push_back({"A", i});
    // Group A takes 20 + 10 * 25 = 270 px. B's header would end at 290 and still fit, but its row
    // would end at 315 and doesn't, so header and row move to page 2 together.
    values.push_back({"B", 11});
    r.setDataSet("db", rows({"G", "N"}, values));
    PreparedReport rep = r.prepare();
    ASSERT_EQ(rep.pages.size(), 2u);
    EXPECT_EQ(textValues(rep.pages[0]).back(), "10");
    EXPECT_EQ(textValues(rep.pages[1]), (std::vector<std::string>{"B", "11"}));
}

// A group header marked ReprintOnNewPage is printed again under the page header of each page its group runs
// on to, with the group's values; a group that has ended is not. Page 2 breaks inside hotel a, unit type x;
// page 3 starts with hotel b, so neither of a's headers belongs there.
TEST(Prepare, GroupHeadersReprintOnPagesTheirGroupRunsOn) {
    struct Case {
        const char *outer, *inner;             // ReprintOnNewPage of the hotel's and the unit type's headers
        std::vector<std::string> secondStart;  // the first texts of page 2
    } cases[] = {
        {"False", "False", {"PH", "9"}},
        {"True", "True", {"PH", "a", "x", "9"}},
        {"False", "True", {"PH", "x", "9"}},
    };
    for (const Case& c : cases) {
        // Names the case in each failure message, since the same checks run for all three.
        SCOPED_TRACE(std::string(c.outer) + "/" + c.inner);
        Report r = reportOf(R"(
        <TfrxPageHeader Name="PageHeader1" Top="0" Height="30">)" +
                                memo("PH", "PH") + R"(</TfrxPageHeader>
        <TfrxGroupHeader Name="Hotel" Top="40" Height="20" Condition="db.&quot;H&quot;" ReprintOnNewPage=")" +
                                c.outer + R"(">)" + memo("GH", "[db.&quot;H&quot;]") + R"(</TfrxGroupHeader>
        <TfrxGroupHeader Name="Type" Top="70" Height="20" Condition="db.&quot;T&quot;" ReprintOnNewPage=")" +
                                c.inner + R"(">)" + memo("GT", "[db.&quot;T&quot;]") + R"(</TfrxGroupHeader>
        <TfrxMasterData Name="MasterData1" Top="100" Height="25" DataSet="dr1">)" +
                                memo("Row", "[db.&quot;N&quot;]") + R"(</TfrxMasterData>
        <TfrxGroupFooter Name="TypeFooter" Top="130" Height="20">)" +
                                memo("GF", "end [db.&quot;T&quot;]") + R"(</TfrxGroupFooter>
        <TfrxPageFooter Name="PageFooter1" Top="200" Height="20">)" +
                                memo("PF", "[Page#]") + R"(</TfrxPageFooter>)",
                            R"(PaperHeight="100")");
        std::vector<std::vector<Variant>> values;
        // Rows 1 to 12 are hotel a with type x, 13 and 14 are a with y, and 15 and 16 are b with
        // z. On page 1 the page header and two group headers take 70 px and eight rows another
        // 200, so page 2 starts with row 9, inside a and x.
        for (int n = 1; n <= 16; ++n) values.push_back({n <= 14 ? "a" : "b", n <= 12 ? "x" : n <= 14 ? "y" : "z", n});
        r.setDataSet("db", rows({"H", "T", "N"}, values));
        PreparedReport rep = r.prepare();
        // Page 2 needs 240 px without reprints and 280 with both, which still fits above the
        // footer. Hotel b with its two headers and first row needs 65 more and never fits, so the
        // count of pages is the same in all cases.
        ASSERT_EQ(rep.pages.size(), 3u);

        std::vector<std::string> second = textValues(rep.pages[1]);
        // Has to stop the test when the page is too short, because the next line steps that far
        // from the beginning.
        ASSERT_GE(second.size(), c.secondStart.size());
        EXPECT_EQ(std::vector<std::string>(second.begin(), second.begin() + c.secondStart.size()), c.secondStart);
        // The continued rows start right under whatever was printed above them.
        EXPECT_NEAR(rep.pages[1].findText("Row")->rect.top, kMargin + 30 + 20 * (c.secondStart.size() - 2), 1e-6);
        EXPECT_EQ(textValues(rep.pages[2]), (std::vector<std::string>{"PH", "b", "z", "15", "16", "end z", "3"}));

        // Every row once, in order, and each group's header printed fresh once besides its reprints.
        std::vector<std::string> rowsPrinted;
        // Counts headers by their text, which is enough here because no hotel shares its name with
        // a unit type.
        std::map<std::string, int> heads;
        for (const PreparedPage& page : rep.pages)
            for (auto& [object, text] : textsOf(page)) {
                if (object == "Row") rowsPrinted.push_back(text);
                if (object == "GH" || object == "GT") ++heads[text];
            }
        std::vector<std::string> expectedRows;
        for (int n = 1; n <= 16; ++n) expectedRows.push_back(std::to_string(n));
        EXPECT_EQ(rowsPrinted, expectedRows);
        // Turned into 0 or 1 to be added to the expected counts. Only a and x are open at a page
        // break, and only at one, so each can gain a single reprint.
        const int outerAgain = std::string(c.outer) == "True", innerAgain = std::string(c.inner) == "True";
        EXPECT_EQ(heads, (std::map<std::string, int>{
                             {"a", 1 + outerAgain}, {"b", 1}, {"x", 1 + innerAgain}, {"y", 1}, {"z", 1}}));
    }
}

// Every prepare passes the program's print gate first: a refusal prepares nothing, and what the gate
// gives is held by the pages, so that it stays taken until they are written out and dropped.
TEST(Prepare, EveryPreparePassesThePrintGate) {
    auto slot = std::make_shared<int>(0);
    // The gate returns a pointer that shares ownership with slot, so use_count shows who is still
    // holding it. The lambda's own copy counts as well.
    setPrintGate([slot] { return std::shared_ptr<const void>(slot); });
    const Report r = reportOf(R"(<TfrxReportTitle Name="Title1" Top="10" Height="30">)" + memo("Title", "Title") +
                              R"(</TfrxReportTitle>)");
    {
        // The inner block ends the life of the prepared pages, so that the count after it shows
        // whether they gave their share back.
        const PreparedReport pages = r.prepare();
        EXPECT_EQ(pages.pages.size(), 1u);
        EXPECT_EQ(slot.use_count(), 3) << "the hook, the pages and this test hold it";
    }
    EXPECT_EQ(slot.use_count(), 2);
    // Setting a new gate replaces the old one. An exception from the gate leaves prepare as it is,
    // before there is a report to return.
    setPrintGate([]() -> std::shared_ptr<const void> { throw Error("busy"); });
    EXPECT_THROW(r.prepare(), Error);
    // The gate belongs to the whole program, not to this report, so it must be cleared here or
    // later tests in the same process would be refused too. Without a gate prepare works and the
    // pages hold nothing.
    setPrintGate({});
    EXPECT_EQ(r.prepare().gateHold, nullptr);
}
