/*
 * Covers three steps of getting a report ready to print: choosing the layout file for a language,
 * turning the firm's setup into header values, and LoadReport, which combines both. The first
 * tests call the functions directly on temporary folders and hand-filled setup records, without a
 * session. The LoadReportTest cases write layouts into the fixture's report folder, open a session
 * and call LoadReport inside its run, then look at the layout name, the printed texts, the
 * messages and the log. memoLayout makes the layouts and printed reads the result back, so texts
 * can be compared memo by memo.
 */
#include "reports/report_loading.h"

#include <gtest/gtest.h>

#include "platform/report/report.h"
#include "reports_fixture.h"

using reportstest::readFile;
using reportstest::writeFile;

namespace {

// A one-band layout whose memos print the given texts, one memo per text.
std::string memoLayout(const std::vector<std::string>& texts, const std::string& name = "Test") {
    std::string memos;
    int top = 0;
    // Each memo starts 20 below the previous one so that none overlap. Eight texts get tops 0 to
    // 140 and leave top at 160, which then serves as the band's height. Texts enter the attribute
    // unescaped, so they must not contain a double quote, an ampersand or a less-than sign.
    for (std::size_t i = 0; i < texts.size(); ++i, top += 20)
        memos += "<TfrxMemoView Name=\"M" + std::to_string(i) + "\" Left=\"0\" Top=\"" + std::to_string(top) +
                 "\" Width=\"700\" Height=\"20\" Text=\"" + texts[i] + "\"/>";
    return R"(<?xml version="1.0" encoding="utf-8"?><TfrxReport ReportOptions.Name=")" + name +
           R"("><TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297">)"
           R"(<TfrxReportTitle Name="Title" Top="0" Width="718" Height=")" +
           std::to_string(top) + "\">" + memos + "</TfrxReportTitle></TfrxReportPage></TfrxReport>";
}

std::vector<std::string> printed(const report::Report& rep) {
    std::vector<std::string> out;
    // Kept in a local because texts() hands out pointers: a prepared report made inside the for
    // header could be destroyed before the loop body reads them. Only the first page is read, and
    // at(0) throws if there is none.
    const report::PreparedReport pages = rep.prepare();
    for (const report::TextItem* t : pages.pages.at(0).texts()) out.push_back(report::visibleText(t->text));
    return out;
}

}  // namespace

TEST(ChooseReportFile, PicksTheVariantOfTheLanguage) {
    struct Case {
        std::vector<std::string> files;
        const char* name;
        // rlmSession follows the arabic flag, while rlmEnglish and rlmArabic override it:
        // rlmEnglish with arabic true still picks Re.fr3.
        int mode;
        bool arabic;
        const char* expected;  // "" : no file
        // Tells whether the language had its own layout, not whether a file was returned. English
        // falling back to R.fr3 gives a usable file with found false; for Arabic the same R.fr3 is
        // the proper layout and found stays true.
        bool found;
    } cases[] = {
        // English: "_e", then "e", then the plain layout, which clears found.
        {{"R.fr3", "R_e.fr3", "Re.fr3"}, "R", rlmSession, false, "R_e.fr3", true},
        {{"R.fr3", "Re.fr3"}, "R", rlmSession, false, "Re.fr3", true},
        {{"R.fr3"}, "R", rlmSession, false, "R.fr3", false},
        {{"R.fr3", "Re.fr3"}, "R", rlmEnglish, true, "Re.fr3", true},
        {{"R.fr3", "R_e.fr3"}, "R", rlmEnglish, true, "R_e.fr3", true},
        // Arabic: always the plain layout.
        {{"R.fr3", "R_e.fr3", "Re.fr3"}, "R", rlmSession, true, "R.fr3", true},
        {{"R.fr3", "R_e.fr3"}, "R", rlmArabic, false, "R.fr3", true},
        // A catalogue key in capitals finds its file.
        {{"Money_transactions.fr3", "Money_transactions_e.fr3"},
         "MONEY_TRANSACTIONS",
         rlmEnglish,
         false,
         "Money_transactions_e.fr3",
         true},
        // Nothing there: the plain name, which will not load.
        {{}, "R", rlmArabic, true, "R.fr3", false},
        {{"R_e.fr3"}, "R", rlmArabic, false, "R.fr3", false},
        // A name that is not a plain file name names no file at all.
        {{"R.fr3"}, "../R", rlmArabic, true, "", false},
        {{"R.fr3"}, "sub/R", rlmSession, false, "", false},
        {{"R.fr3"}, "", rlmSession, false, "", false},
    };
    for (const Case& c : cases) {
        // A new folder for each case, since a file left by an earlier one would change which
        // variant is picked.
        testsupport::TempDir dir;
        for (const auto& f : c.files) writeFile(dir.path() / f, "x");
        // Starts as true so that the cases expecting false prove the function clears it.
        bool found = true;
        auto file = ChooseReportFile(dir.path(), c.name, c.mode, c.arabic, found);
        std::string label = std::string(c.name) + " mode " + std::to_string(c.mode) + (c.arabic ? " ar" : " en");
        // An empty expected name needs its own branch, because joining it to the folder would give
        // the folder's path and not an empty one.
        if (*c.expected)
            EXPECT_EQ(file, dir.path() / c.expected) << label;
        else
            EXPECT_TRUE(file.empty()) << label;
        EXPECT_EQ(found, c.found) << label;
    }
}

// The two spaces between the parts appear only when both are present, and a number made of blanks
// counts as missing, so two blank ones give an empty line without labels.
TEST(ReportHeader, PhoneLineJoinsPhoneAndFax) {
    struct Case {
        const char* phone;
        const char* fax;
        const char* english;
        const char* arabic;
    } cases[] = {
        {"011 1", "011 2", "Phone: 011 1  Fax: 011 2", "هاتف: 011 1  فاكس: 011 2"},
        {"011 1", "", "Phone: 011 1", "هاتف: 011 1"},
        {"", "011 2", "Fax: 011 2", "فاكس: 011 2"},
        {"  ", " ", "", ""},
    };
    for (const Case& c : cases) {
        TFirmInfo firm;
        firm.Phone = c.phone;
        firm.Fax = c.fax;
        EXPECT_EQ(ReportPhoneLine(firm, false), c.english) << c.phone << "|" << c.fax;
        EXPECT_EQ(ReportPhoneLine(firm, true), c.arabic) << c.phone << "|" << c.fax;
    }
}

TEST(ReportHeader, ValuesPrintAsTextWithQuotesAndBrackets) {
    TAppSetupDataRec setup;
    setup.FirmInfo.FirmName = "فندق 'النخيل' [1]";
    setup.FirmInfo.FirmNameE = "O'Brien [Suites] 'x'+1";
    // A value that looks like an expression must print as it stands. If values were evaluated
    // again, this address would come out as the firm's name.
    setup.FirmInfo.AddressE = "[FirmName]";
    setup.FirmInfo.Phone = "011";
    setup.FirmInfo.CRFooter.Footer3 = "Thank you";
    setup.FirmInfo.DebFoorer.Footer5 = "Paid out";
    setup.Snapchat = "@oasis";
    report::Report rep(
        report::Layout::fromString(memoLayout({"[FirmName]", "[_FirmNamee]", "[Addresse_]", "[Phone]|[Phonee_]",
                                               "[CRFooter3]/[DebFooter5]", "[Snapchat]", "[Note]", "[FirmNamee]"})));
    // The caller's values win over the header's: FirmNamee prints as Overridden, while _FirmNamee
    // still gives the name from the setup. Phone and Phonee_ come from the same number, one with
    // the Arabic label and one with the English.
    SetReportHeader(rep, setup, {{"Note", "a ']' [b] 'c'"}, {"FirmNamee", "Overridden"}});
    EXPECT_EQ(printed(rep), (std::vector<std::string>{"فندق 'النخيل' [1]", "O'Brien [Suites] 'x'+1", "[FirmName]",
                                                      "هاتف: 011|Phone: 011", "Thank you/Paid out", "@oasis",
                                                      "a ']' [b] 'c'", "Overridden"}));
}

TEST(ReportHeader, ValueHandlerAnswersHeaderNamesAndTaxes) {
    TAppSetupDataRec setup;
    setup.FirmInfo.FirmNameE = "Oasis";
    setup.FirmInfo.Fax = "9";
    // Percentages are expected back as currency values, not as text, so the comparisons below
    // build the same type.
    setup.Taxpercentage = db::Currency::fromInt(15);
    setup.Taxpercentage2 = *db::Currency::parse("2.5");
    setup.TaxbaladyPercent = db::Currency::fromInt(5);
    setup.VatNumber = "300012345600003";
    setup.FirmInfo.CRFooter.Footer1 = "F1";
    EXPECT_EQ(ReportHeaderValue(setup, "_FirmNamee"), db::Variant("Oasis"));
    EXPECT_EQ(ReportHeaderValue(setup, "Phonee_"), db::Variant("Fax: 9"));
    EXPECT_EQ(ReportHeaderValue(setup, "CRFooter1"), db::Variant("F1"));
    EXPECT_EQ(ReportHeaderValue(setup, "Taxpercentage"), db::Variant(db::Currency::fromInt(15)));
    EXPECT_EQ(ReportHeaderValue(setup, "Taxpercentage2"), db::Variant(*db::Currency::parse("2.5")));
    EXPECT_EQ(ReportHeaderValue(setup, "TaxbaladyPercent"), db::Variant(db::Currency::fromInt(5)));
    EXPECT_EQ(ReportHeaderValue(setup, "VatNumber"), db::Variant("300012345600003"));
    EXPECT_FALSE(ReportHeaderValue(setup, "firmnamee"));  // names are exact
    EXPECT_FALSE(ReportHeaderValue(setup, "Unknown"));
    EXPECT_FALSE(SetReportHeaderValue("FirmNamee"));  // no session here
}

class LoadReportTest : public reportstest::ReportsSessionTest {};

TEST_F(LoadReportTest, LoadsTheVariantAndSetsTheHeader) {
    writeFile(reports / "Taxes.fr3", memoLayout({"ar [FirmName] [Taxpercentage]"}, "Arabic"));
    writeFile(reports / "Taxese.fr3", memoLayout({"en [FirmNamee] [Taxpercentage]% [AppName] [Who]"}, "English"));
    auto ts = openSession(false);
    // Set before the run because LoadReport takes the header from the session's setup data; the
    // percent sign in the printed 15% belongs to the layout's text.
    ts->session().module<TUniMainModule>().SetupData.Taxpercentage = db::Currency::fromInt(15);
    ts->run([&] {
        report::Report rep;
        // Loading drops variables set earlier, so a caller has to pass its own values to
        // LoadReport or set them after it.
        rep.setVariable("Stale", "from an earlier print");
        bool found = true;
        ASSERT_TRUE(LoadReport(rep, "Taxes", {{"Who", "O'Neil"}}, found));
        EXPECT_TRUE(found);
        EXPECT_EQ(rep.layout().name(), "English");
        EXPECT_EQ(rep.variable("Stale"), nullptr);
        EXPECT_EQ(printed(rep), std::vector<std::string>{"en Oasis Hotel 15% VireltanWeb O'Neil"});

        // The shipped receipt has an English file; a name without one falls back and says so.
        ASSERT_TRUE(LoadReport(rep, "402-1", {}, found));
        EXPECT_TRUE(found);
        EXPECT_EQ(rep.layout().name(), "Receipt voucher");
        // Without the English file the same name loads the plain layout. The call still returns
        // true and only found turns false, and the check after the run shows that the user gets no
        // message about it.
        std::filesystem::remove(reports / "Taxese.fr3");
        ASSERT_TRUE(LoadReport(rep, "Taxes", {}, found));
        EXPECT_FALSE(found);
        EXPECT_EQ(rep.layout().name(), "Arabic");
    });
    EXPECT_TRUE(ts->messages().empty());
}

TEST_F(LoadReportTest, MissingOrBrokenLayoutShowsTheNameAndLogsTheFolder) {
    writeFile(reports / "Broken.fr3", "<not a report");
    for (bool arabic : {false, true}) {
        auto ts = openSession(arabic);
        ts->run([&] {
            report::Report rep;
            EXPECT_FALSE(LoadReport(rep, "NoSuch"));
            EXPECT_FALSE(LoadReport(rep, "Broken"));
            // A name containing a path is refused just like a missing file, and the message
            // repeats it as given with the extension added.
            EXPECT_FALSE(LoadReport(rep, "../Reports/402-1"));
        });
        std::string text = arabic ? "لم يمكن تحميل ملف التقرير." : "Can't load report file.";
        // One message for each failed load, in call order. The user sees the bare file name, while
        // the full path goes only to the log, which is checked below.
        EXPECT_EQ(ts->messages(), (std::vector<std::string>{text + "\r\nNoSuch.fr3", text + "\r\nBroken.fr3",
                                                            text + "\r\n../Reports/402-1.fr3"}));
    }
    // The log files are joined into one string, so the checks don't depend on how they are named
    // or split.
    std::string log;
    for (auto& f : std::filesystem::directory_iterator(dir.path() / "files" / "Logs")) log += readFile(f.path());
    EXPECT_NE(log.find("LoadReport:" + (reports / "NoSuch.fr3").string()), std::string::npos) << log;
    EXPECT_NE(log.find("LoadReport:" + (reports / "Broken.fr3").string()), std::string::npos) << log;
}
