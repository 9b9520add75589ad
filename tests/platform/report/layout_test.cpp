// Reading .fr3 layouts: the subset, what is skipped, broken files, and the language adaptations.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "platform/report/errors.h"
#include "platform/report/layout.h"
#include "report_fixture.h"
#include "support/test_db.h"

using namespace report;
using reporttest::layoutXml;
using reporttest::LogCapture;

TEST(LayoutReader, ReadsPagesBandsAndObjects) {
    // Inside an attribute a double quote has to be written as &#34;, so the expected texts below
    // show it decoded.
    const char* xml = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport ReportOptions.Name="Sample">
  <Datasets><item DataSet="dr1" DataSetName="db"/></Datasets>
  <Variables><item Name=" Header"/><item Name="Firm" Value="'Palm'"/></Variables>
  <TfrxDataPage Name="Data"/>
  <TfrxReportPage Name="Page1" PaperWidth="148" PaperHeight="210" Orientation="poLandscape"
                  LeftMargin="5" RightMargin="6" TopMargin="7" BottomMargin="8">
    <TfrxMasterData Name="MasterData1" Top="100" Height="20" DataSet="dr1" Stretched="True">
      <TfrxMemoView Name="Amount" Left="10.5" Top="2" Width="100" Height="18" Text="[db.&#34;Credits&#34;]"
        Font.Name="Tahoma" Font.Height="-16" Font.Style="1" Font.Color="255" HAlign="haRight" VAlign="vaCenter"
        Frame.Typ="5" Frame.Width="2" Fill.BackColor="16711680" RTLReading="True" WordWrap="False"
        StretchMode="smActualHeight" DisplayFormat.FormatStr="%2.2n" DisplayFormat.Kind="fkNumeric"/>
      <TfrxLineView Name="Rule" Left="0" Top="19" Width="200" Height="0" Frame.Style="fsDot"/>
      <TfrxShapeView Name="Box" Left="0" Top="0" Width="50" Height="20" Shape="skEllipse"/>
      <TfrxQRcode Name="QR" Left="300" Top="0" Width="60" Height="60" Text="x" CodeParams.PixelSize="2"
        CodeParams.Margin="1" CodeParams.Level="QualityHigh" DataSet="dr1" DataField="Payload"/>
    </TfrxMasterData>
    <TfrxGroupHeader Name="GroupHeader1" Top="60" Height="22" Condition="db.&#34;Voucher_date&#34;"/>
    <TfrxReportTitle Name="ReportTitle1" Top="20" Height="30"/>
  </TfrxReportPage>
</TfrxReport>)";
    Layout l = Layout::fromString(xml);
    EXPECT_EQ(l.name(), "Sample");
    ASSERT_EQ(l.variables().size(), 1u);  // the category entry is not a variable
    // The value is kept as written, quotes included; reading a layout does not evaluate it.
    EXPECT_EQ(l.variables()[0].value, "'Palm'");

    // The data page does not count as a page of the report, so one page is left.
    ASSERT_EQ(l.pages().size(), 1u);
    const Page& p = l.pages()[0];
    EXPECT_EQ(p.orientation, Orientation::Landscape);
    EXPECT_DOUBLE_EQ(p.paperWidthMm, 210);  // landscape puts the long side across
    EXPECT_DOUBLE_EQ(p.paperHeightMm, 148);
    EXPECT_DOUBLE_EQ(p.leftMarginMm, 5);
    EXPECT_DOUBLE_EQ(p.bottomMarginMm, 8);

    // Bands in the designer's top-to-bottom order, whatever the order in the file.
    ASSERT_EQ(p.bands.size(), 3u);
    // The tops are 20, 60 and 100, the reverse of the order in which the file lists these bands.
    EXPECT_EQ(p.bands[0].kind, BandKind::ReportTitle);
    EXPECT_EQ(p.bands[1].kind, BandKind::GroupHeader);
    EXPECT_EQ(p.bands[1].condition, "db.\"Voucher_date\"");
    const Band& data = p.bands[2];
    EXPECT_EQ(data.dataSet, "db");  // the component dr1 is named db in the data set list
    EXPECT_TRUE(data.stretched);
    // Across the landscape page that is 210 - 5 - 6 = 199 mm, turned into pixels.
    EXPECT_NEAR(data.width, p.printableWidthPx(), 1e-9);  // a missing width is the printable width

    ASSERT_EQ(data.objects.size(), 4u);
    const ReportObject& amount = data.objects[0];
    const MemoData& m = *amount.memo();
    EXPECT_EQ(m.text, "[db.\"Credits\"]");
    EXPECT_DOUBLE_EQ(amount.left, 10.5);
    EXPECT_EQ(m.font.family, "Tahoma");
    // The file stores the height as -16; the sign is dropped and the size is 16 pixels.
    EXPECT_DOUBLE_EQ(m.font.sizePx, 16);
    EXPECT_TRUE(m.font.bold);
    // 255 is 0x0000FF, with red in the low byte; the fill's 16711680 is 0xFF0000, with blue in the
    // high byte.
    EXPECT_EQ(m.font.color, (Color{255, 0, 0}));  // colours are stored blue-green-red
    EXPECT_EQ(amount.fill, (Color{0, 0, 255}));
    EXPECT_EQ(m.hAlign, HAlign::Right);
    EXPECT_EQ(m.vAlign, VAlign::Center);
    // Frame.Typ adds up one bit for each side: 1 left, 2 right, 4 top, 8 bottom. Here 5 is 4 + 1,
    // top and left.
    EXPECT_TRUE(amount.frame.left && amount.frame.top && !amount.frame.right && !amount.frame.bottom);
    EXPECT_DOUBLE_EQ(amount.frame.width, 2);
    EXPECT_TRUE(m.rightToLeft);
    EXPECT_FALSE(m.wordWrap);
    EXPECT_EQ(m.stretch, StretchMode::ActualHeight);
    EXPECT_EQ(m.displayFormat.kind, FormatKind::Numeric);
    EXPECT_EQ(m.displayFormat.format, "%2.2n");

    EXPECT_EQ(data.objects[1].kind(), ObjectKind::Line);
    EXPECT_EQ(data.objects[1].frame.style, LineStyle::Dot);
    // std::get throws when the object holds another kind of data, so a wrong kind fails the test
    // here.
    EXPECT_EQ(std::get<ShapeData>(data.objects[2].data).shape, ShapeKind::Ellipse);
    const QrData& qr = *data.objects[3].qr();
    EXPECT_EQ(qr.pixelSize, 2);
    EXPECT_EQ(qr.margin, 1);
    EXPECT_EQ(qr.level, QrLevel::High);
    // The QR code names its data set by component too, and gets the same translation from dr1 to
    // db as the band.
    EXPECT_EQ(qr.dataSet, "db");
    EXPECT_EQ(qr.dataField, "Payload");
}

TEST(LayoutReader, SkipsWhatItDoesNotKnowWithALogLine) {
    // The capture has to be in place before the layout is read, because the skipped parts are
    // logged during reading.
    LogCapture log;
    Layout l = Layout::fromString(layoutXml(R"(
        <TfrxChild Name="Child1" Height="10"/>
        <TfrxReportTitle Name="T" Height="20" OnBeforePrint="TOnBeforePrint">
          <TfrxMemoView Name="M" Width="10" Height="10" Text="a" Blink="True"/>
          <TfrxRichView Name="R" Width="10" Height="10"/>
        </TfrxReportTitle>)"),
                                  "odd.fr3");
    ASSERT_EQ(l.pages()[0].bands.size(), 1u);
    // The rich view is dropped, but the memo stays: an unknown attribute such as Blink costs the
    // object nothing but a log line.
    EXPECT_EQ(l.pages()[0].bands[0].objects.size(), 1u);
    EXPECT_TRUE(log.contains("skipped element TfrxChild"));
    EXPECT_TRUE(log.contains("skipped element TfrxRichView"));
    EXPECT_TRUE(log.contains("Blink"));
    EXPECT_TRUE(log.contains("TOnBeforePrint") || log.contains("OnBeforePrint"));
    // The name passed to fromString appears in the log, so a skipped part can be traced to its
    // layout.
    EXPECT_TRUE(log.contains("odd.fr3"));
}

TEST(LayoutReader, ScriptTextIsNeverRun) {
    LogCapture log;
    Layout l = Layout::fromString(R"(<TfrxReport ScriptText.Text="begin DeleteFile('x'); end.">
        <TfrxReportPage><TfrxReportTitle Name="T" Height="10"/></TfrxReportPage></TfrxReport>)");
    // A script does not make the layout unreadable; the page loads as if the script were absent.
    EXPECT_EQ(l.pages().size(), 1u);
    EXPECT_TRUE(log.contains("script text ignored"));
}

TEST(LayoutReader, BrokenFilesGiveALoadErrorNamingTheFile) {
    struct Case {
        const char* what;
        const char* xml;
    };
    // The inputs fail at different stages: as XML, at the root element, for want of a report page,
    // and on geometry. In the last one 20 - 10 - 10 leaves a printable width of 0 mm.
    const Case cases[] = {
        {"empty", ""},
        {"not XML", "this is not a layout"},
        {"unclosed", "<TfrxReport><TfrxReportPage>"},
        {"wrong root", "<Report><TfrxReportPage/></Report>"},
        {"no page", "<TfrxReport><TfrxDataPage/></TfrxReport>"},
        {"no printable area",
         R"(<TfrxReport><TfrxReportPage PaperWidth="20" LeftMargin="10" RightMargin="10"/></TfrxReport>)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            Layout::fromString(c.xml, "402-1.fr3");
            // ADD_FAILURE records the failure and lets the loop go on to the remaining cases,
            // which FAIL would cut short.
            ADD_FAILURE() << "loaded";
        } catch (const LoadError& e) {
            // The message is the same whatever went wrong; the cause is kept apart in reason().
            EXPECT_EQ(std::string(e.what()), "Can't load report file. 402-1.fr3");
            EXPECT_EQ(e.fileName(), "402-1.fr3");
            EXPECT_FALSE(e.reason().empty());
        }
    }
}

TEST(LayoutReader, MissingFileNamesTheFileAndLogsTheFolder) {
    testsupport::TempDir dir;
    LogCapture log;
    try {
        // The temporary folder is empty, so neither the Reports folder nor the file in it exists.
        Layout::fromFile(dir.path() / "Reports" / "Jobs.fr3");
        FAIL() << "loaded";
    } catch (const LoadError& e) {
        EXPECT_EQ(std::string(e.what()), "Can't load report file. Jobs.fr3");
        EXPECT_EQ(std::string(e.what()).find(dir.str()), std::string::npos);  // the folder stays out of the message
    }
    // The full location goes to the log, where it helps to find the missing file.
    EXPECT_TRUE(log.contains(dir.str()));
}

// Truncated and garbled copies of a shipped layout: each either loads or fails with LoadError,
// and whatever loads can be prepared.
TEST(LayoutReader, SurvivesTruncatedAndGarbledFiles) {
    // Binary mode keeps the bytes as they are on disk, so cuts and edits fall at the same offsets
    // on any platform.
    std::ifstream in(reporttest::sourceDir() / "files/Reports/402-1.fr3", std::ios::binary);
    ASSERT_TRUE(in) << "402-1.fr3 not found";
    std::stringstream buf;
    buf << in.rdbuf();
    const std::string original = buf.str();
    report::setLogger({});

    std::vector<std::string> inputs;
    // The lengths are 0, 97, 194 and so on, which takes in the empty file and stops short of the
    // whole one.
    for (std::size_t cut = 0; cut < original.size(); cut += 97) inputs.push_back(original.substr(0, cut));
    // The seed is fixed and the sequence of mt19937 is set by the standard, so an input that fails
    // once fails again on the next run.
    std::mt19937 rng(12345);
    // Markup characters, a control byte that XML does not allow, and bytes that break UTF-8. The
    // blank after \xd8 also ends the hex escape, which would otherwise take in the 0.
    const std::string noise = "<>\"'&;[]=/\x01\xff\xd8 0-9e";
    for (int round = 0; round < 300; ++round) {
        std::string s = original;
        // Between 1 and 8 bytes are overwritten in place, so the length stays that of the
        // original; two edits may hit the same byte.
        int edits = 1 + static_cast<int>(rng() % 8);
        for (int k = 0; k < edits; ++k) s[rng() % s.size()] = noise[rng() % noise.size()];
        inputs.push_back(std::move(s));
    }
    // Attribute values gone wild, in a file that stays well formed.
    const char* values[] = {"1e308", "-5", "nan", "99999999", "0", "x"};
    std::string wild = original;
    int next = 0;
    // These are plain substrings, so "Width=" also matches inside PaperWidth and any other
    // attribute name that ends that way.
    for (std::string from : {"Height=\"", "Width=\"", "Top=\"", "PaperWidth=\"", "GapX=\""}) {
        // Searching on from p + 1 moves past the attribute just changed; without that step the
        // same match would be found for ever.
        for (std::size_t p = wild.find(from); p != std::string::npos; p = wild.find(from, p + 1)) {
            std::size_t start = p + from.size(), end = wild.find('"', start);
            // next runs on across attributes, so the six values are dealt out in turn over the
            // whole file.
            wild.replace(start, end - start, values[next++ % 6]);
        }
    }
    inputs.push_back(wild);

    int loaded = 0, refused = 0;
    // An input may load, be refused with LoadError, or end in another report error. Any other
    // exception leaves the loop and fails the test.
    for (const std::string& s : inputs) {
        try {
            Report r(Layout::fromString(s, "402-1.fr3"));
            // The limit bounds the work when a garbled height or margin would otherwise spread the
            // report over a huge number of pages.
            r.setMaxPages(50);
            r.prepare();
            ++loaded;
        } catch (const LoadError& e) {
            EXPECT_EQ(std::string(e.what()), "Can't load report file. 402-1.fr3");
            ++refused;
        } catch (const report::Error&) {
            ++loaded;  // a page limit reached by a garbled size is a clear error too
        }
    }
    // Both counts must be above zero, or the loop would have tested one outcome alone, for example
    // because every input was refused.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}

TEST(LayoutAdaptation, MirrorMovesBandObjectsAndSwapsSides) {
    Layout l = Layout::fromString(layoutXml(R"(
        <TfrxMasterData Name="D" Width="700" Height="20" RowCount="1">
          <TfrxMemoView Name="Left" Left="10" Width="100" Height="20" HAlign="haLeft" Frame.Typ="1" GapX="2"/>
          <TfrxMemoView Name="Both" Left="200" Width="50" Height="20" HAlign="haCenter" Frame.Typ="15"/>
          <TfrxMemoView Name="Right" Left="600" Width="100" Height="20" HAlign="haRight" Frame.Typ="10"/>
          <TfrxLineView Name="Line" Left="0" Width="300" Height="0"/>
          <TfrxMemoView Name="Amount" Left="300" Width="80" Height="20" DisplayFormat.Kind="fkNumeric"/>
        </TfrxMasterData>
        <TfrxMemoView Name="OnPage" Left="5" Width="50" Height="20" HAlign="haLeft"/>)"));
    // Mirroring puts an object at band width - left - width: 700 - 10 - 100 = 590 for Left, 700 -
    // 200 - 50 = 450 for Both, 700 - 600 - 100 = 0 for Right and 700 - 0 - 300 = 400 for Line.
    l.mirror();
    auto* left = l.findObject("Left");
    EXPECT_DOUBLE_EQ(left->left, 590);
    EXPECT_EQ(left->memo()->hAlign, HAlign::Right);
    EXPECT_TRUE(left->frame.right && !left->frame.left);
    EXPECT_DOUBLE_EQ(left->memo()->gapX, 4);

    auto* both = l.findObject("Both");
    EXPECT_DOUBLE_EQ(both->left, 450);
    EXPECT_EQ(both->memo()->hAlign, HAlign::Center);
    // Frame.Typ 15 sets all four sides, so exchanging left and right changes nothing.
    EXPECT_TRUE(both->frame.left && both->frame.right && both->frame.top && both->frame.bottom);

    auto* right = l.findObject("Right");  // right and bottom lines: the bottom one stays
    EXPECT_DOUBLE_EQ(right->left, 0);
    EXPECT_EQ(right->memo()->hAlign, HAlign::Left);
    EXPECT_TRUE(right->frame.left && !right->frame.right && right->frame.bottom);

    EXPECT_DOUBLE_EQ(l.findObject("Line")->left, 400);
    EXPECT_DOUBLE_EQ(l.findObject("OnPage")->left, 5);  // objects on the page itself stay

    // This step is separate from mirror() and sets the reading direction of memos in bands; the
    // memo on the page itself is passed over again, and so is the one with a numeric format.
    l.markRightToLeft();
    EXPECT_TRUE(l.findObject("Left")->memo()->rightToLeft);
    EXPECT_FALSE(l.findObject("OnPage")->memo()->rightToLeft);
    EXPECT_FALSE(l.findObject("Amount")->memo()->rightToLeft);  // "-500.00", never "500.00-"
}
