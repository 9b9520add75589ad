#include "reports/invoice_prints.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "database/schema.h"
#include "foundation/amount_words.h"
#include "reports/report_output.h"
#include "reports_fixture.h"
#include "session/bill_figures.h"
#include "session/session_test_fixture.h"
#include "session/stay_cost.h"
#include "support/calls_database.h"
#include "support/db_snapshot.h"
#include "support/qr_items.h"
#include "support/test_db.h"

namespace fs = std::filesystem;

namespace {

using reportstest::expectHas;
using reportstest::squeeze;
using sessiontest::money;
using testsupport::qrItems;

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

struct Printed {
    std::string text;  // squeezed
    std::string qr;    // the decoded code, empty when none was read
};

// Hotel 1 with a guest, units 101 and 102 of one type, a laundry service, a breakage cost type and
// the open bill 55: unit 101 from 8 to 10 March 2024 at 300 a day, two laundries of 25, a
// collection of 500, a deleted collection and an insurance collection. VAT 15 %, municipality 2 %.
class InvoicePrintTest : public sessiontest::CompanySessionTest {
protected:
    static void SetUpTestSuite() { registerSchemaFunctions(); }

    InvoicePrintTest() : CompanySessionTest(sessiontest::moment(2024, 3, 10, 10, 0)) {
        useDefaultBusinessDay();
        m().LoggedIn = true;
        m().UserInfo.User_id = 3;
        m().SetupData.ShowHijriInReport = true;
        m().SetupData.Taxpercentage = db::Currency::fromInt(15);
        m().SetupData.TaxbaladyPercent = db::Currency::fromInt(2);
        m().SetupData.FirmInfo.FirmName = "فندق الواحة";
        m().SetupData.FirmInfo.FirmNameE = "Oasis Hotel";
        m().SetupData.FirmInfo.Address = "الرياض، شارع الملك فهد";
        m().SetupData.FirmInfo.AddressE = "King Fahd Road, Riyadh";
        m().SetupData.FirmInfo.Phone = "011 456 7890";
        m().SetupData.FirmInfo.TaxNumber = "300123456700003";
        const fs::path reports = fs::path(m().FilesPath) / "Reports";
        fs::create_directories(reports);
        if (const char* source = std::getenv("VW_SOURCE_DIR"))
            for (auto& f : fs::directory_iterator(fs::path(source) / "files" / "Reports"))
                fs::copy_file(f.path(), reports / f.path().filename(), fs::copy_options::overwrite_existing);
        // The upgrade adds the guest's VAT number to every company database.
        exec("ALTER TABLE Customers ADD VAT_NO VARCHAR(50)");
        exec(
            "INSERT INTO Customers (Hotel_id, Cust_id, Cust_name, National_id, VAT_NO) "
            "VALUES (1, 7, 'Mohammed Abdullah', 966, '310987654300003')");
        exec("INSERT INTO Lists (Hotel_id, List_Id, Item_Id, Name_a, Name_e) VALUES (1, 3, 966, 'سعودي', 'Saudi')");
        exec("INSERT INTO Lists (Hotel_id, List_Id, Item_Id, Name_a, Name_e) VALUES (1, 5, 1, 'مغسلة', 'Laundry')");
        exec("INSERT INTO Lists (Hotel_id, List_Id, Item_Id, Name_a, Name_e) VALUES (1, 10, 1, 'كسر', 'Breakage')");
        exec("INSERT INTO secUsers (Hotel_id, User_id, User_name) VALUES (1, 3, 'cashier1')");
        exec("INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e) VALUES (1, 4, 'غرفة مفردة', 'Single room')");
        exec("INSERT INTO Units (Hotel_id, Unit_id, Unit_type) VALUES (1, '101', 4)");
        exec("INSERT INTO Units (Hotel_id, Unit_id, Unit_type) VALUES (1, '102', 4)");
        exec(
            "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, User_id) "
            "VALUES (1, 55, 20240308, 14450827, 7, 3)");
        addStay(1, "101", 20240308, 1400, 20240310, 1200, false);
        exec(
            "INSERT INTO Bills_c (Hotel_id, Bill_id, Row_id, Service_id, Service_date, Service_time, Qty, Cost) "
            "VALUES (1, 55, 1, 1, 20240309, 2000, 2, 25)");
        addVoucher(0, 11, "500", false);
        addVoucher(0, 12, "999", true);
        addVoucher(5, 13, "200", false);
    }

    void exec(const std::string& sql, const db::Params& params = {}) { conn().exec(sql, params); }
    void addStay(int row, const char* unit, int dateIn, int timeIn, int dateOut, int timeOut, bool out,
                 int remark = 0) {
        exec(
            "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Time_in, Date_out, "
            "Time_out, Rate_type, Rate, Freq, Rate_Extra_day, Rate_Decreased_day, Checked_out, Remark_id) "
            "VALUES (1, 55, ?, 7, ?, ?, ?, ?, ?, 0, 300, 2, 300, 300, ?, ?)",
            {row, unit, dateIn, timeIn, dateOut, timeOut, out, remark});
    }
    void addVoucher(int type, int id, const char* credits, bool deleted) {
        exec(
            "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Voucher_dateH, Voucher_time, "
            "Cust_id, Bill_id, Debits, Credits, Pay_method, User_id, Deleted) "
            "VALUES (1, ?, ?, 20240309, 14450828, 930, 7, 55, 0, ?, 0, 3, ?)",
            {type, id, money(credits), deleted});
    }
    db::Currency figure(const char* sql) { return conn().scalar(sql).toCurrency(); }

    // Prints and answers the PDF's text and its QR code read from a rendered page.
    Printed printed(const std::function<void()>& print) {
        const fs::path folder = ts().session().folder();
        for (auto& f : fs::directory_iterator(folder))
            if (f.path().extension() == ".pdf" || f.path().extension() == ".png") fs::remove(f.path());
        run(print);
        Printed out;
        for (auto& f : fs::directory_iterator(folder)) {
            if (f.path().extension() != ".pdf") continue;
            const std::string pdf = f.path().string();
            if (std::system(("pdftotext -enc UTF-8 '" + pdf + "' '" + pdf + ".txt'").c_str()) != 0) return out;
            out.text = squeeze(reportstest::readFile(pdf + ".txt"));
            const std::string page = (folder / "page").string();
            const std::string code = (folder / "code.txt").string();
            if (std::system(("pdftoppm -png -r 200 -f 1 -l 1 '" + pdf + "' '" + page + "' && zbarimg -q --raw '" +
                             page + "'-*1.png > '" + code + "'")
                                .c_str()) == 0)
                out.qr = trimmed(reportstest::readFile(code));
            break;
        }
        return out;
    }

    static bool toolsMissing() {
        return std::system(
                   "command -v pdftotext >/dev/null && command -v pdftoppm >/dev/null && "
                   "command -v zbarimg >/dev/null") != 0;
    }
};

// The amount in words; in Arabic up to the currency's name, whose lam-alef pdftotext spells apart.
std::string words(db::Currency amount, bool arabic) {
    TCurrency riyal;
    InitRiyalCurrency(riyal);
    const std::string w = std::string(arabic ? "فقط" : "ONLY") + " " + AmountInWords(amount, arabic, riyal);
    return arabic ? w.substr(0, w.find("ريال")) : w;
}

std::string shown(db::Currency c) {
    return c.toString(2);
}

}  // namespace

// An invoice prints its bill's figures; what the total holds besides its taxes is the figure before them.
TEST(InvoiceTotals, TheBillsFiguresWithWhatTheTotalHoldsBesidesItsTaxes) {
    TBillFigures f;
    f.Total = money("711.5");
    f.VAT = money("82.5");
    f.VAT2 = money("27.5");
    f.Balady = money("11");
    const TInvoiceTotals t = InvoiceTotals(f);
    EXPECT_EQ(t.Total, money("711.5"));
    EXPECT_EQ(t.Vat, money("82.5"));
    EXPECT_EQ(t.Vat2, money("27.5"));
    EXPECT_EQ(t.Balady, money("11"));
    EXPECT_EQ(t.BeforeTaxes, money("590.5"));
}

// A total is rounded by the hotel's switches (the whole unit first, then up to the next half) when the
// bill is recalculated, which is the total its invoices print.
TEST(RoundTotal, ByTheHotelsSwitches) {
    struct Case {
        const char* net;
        bool nearest, half;
        const char* total;
    } cases[] = {{"100.20", false, true, "100.50"},  {"100.50", false, true, "100.50"},
                 {"100.70", false, true, "101.00"},  {"100.00", false, true, "100.00"},
                 {"100.20", true, true, "100.00"},   {"100.70", true, false, "101.00"},
                 {"100.20", false, false, "100.20"}, {"-3.20", true, true, "-3.20"}};
    for (const Case& c : cases)
        EXPECT_EQ(RoundTotal({c.nearest, c.half}, money(c.net)), money(c.total)) << c.net << " " << c.nearest << c.half;
}

// A row closed by a change of room shows its remark and no day rate; others the days beyond
// (0 included) at the extra-day rate or short of the booking at the decreased-day rate.
TEST(StayRowNote, ByRemarkAndDays) {
    const TStayRowNote moved = StayRowNote(3, 4, "تغيير غرفة", "Change room", money("50"), money("40"));
    EXPECT_EQ(moved.NoteE, "Change room");
    EXPECT_EQ(moved.DayCost.toString(), "");
    const TStayRowNote onTime = StayRowNote(0, 0, "", "", money("50"), money("40"));
    EXPECT_EQ(onTime.NoteE, "Extra days : 0");
    EXPECT_EQ(onTime.NoteA, "خروج متأخر : 0");
    EXPECT_EQ(onTime.DayCost.toCurrency(), money("50"));
    EXPECT_FALSE(onTime.Short);
    const TStayRowNote early = StayRowNote(1, -2, "", "", money("50"), money("40"));
    EXPECT_EQ(early.NoteE, "Checkout early by : 2");
    EXPECT_EQ(early.NoteA, " خروج مبكر : 2");
    EXPECT_EQ(early.DayCost.toCurrency(), money("40"));
    EXPECT_TRUE(early.Short);
}

// The open-bill invoice in both languages: the bill recalculated, its stored figures (a discount of 30
// and a second VAT of 5 % on it) printed as the bill holds them, the total in figures and words, the
// live vouchers only, and a QR code with seller, VAT number, time, the total with every tax and the VAT,
// each as printed, in that order.
TEST_P(InvoicePrintTest, OpenInvoiceShowsTheBillAndItsCode) {
    if (toolsMissing()) GTEST_SKIP() << "pdftotext, pdftoppm or zbarimg is not installed";
    m().SetupData.Taxpercentage2 = db::Currency::fromInt(5);
    exec("UPDATE Bills_a SET Special_disc = 30 WHERE Bill_id = 55");
    for (bool arabic : {true, false}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        m().IsRTL = arabic;
        const Printed p = printed([] { PrintRep403(false, 55); });
        EXPECT_TRUE(ts().messages().empty());
        // 600 of stay less 30, 50 of services: VAT 15 % and 5 % on 620, the municipality's 2 % on 570.
        ASSERT_EQ(figure("SELECT SUM(Cost) FROM Bills_b WHERE Bill_id = 55"), money("600"));
        const db::Currency total = money("755.4");
        ASSERT_EQ(figure("SELECT Total_Cost FROM Bills_a WHERE Bill_id = 55"), total);
        ASSERT_EQ(figure("SELECT Added_Tax_amount FROM Bills_a WHERE Bill_id = 55"), money("93"));
        expectHas(p.text, {"55", "Mohammed Abdullah", "300123456700003", "620.00", "93.00", "11.40", shown(total),
                           "500.00", "255.40", "200.00", words(total, arabic), arabic ? "فاتورة ضريبية" : "TAX INVOICE",
                           arabic ? "غرفة مفردة" : "Single room", arabic ? "مغسلة" : "Laundry",
                           arabic ? "2024-03-08" : "08-03-2024"});
        EXPECT_EQ(p.text.find("999"), std::string::npos) << "a deleted voucher is listed";
        const std::vector<std::string> qr = qrItems(p.qr);
        EXPECT_EQ(qr[1], "فندق الواحة") << p.qr;
        EXPECT_EQ(qr[2], "300123456700003");
        EXPECT_EQ(qr[3], "2024-03-10 10:00:00") << "the moment of the print";
        EXPECT_EQ(qr[4], "755.40");
        EXPECT_EQ(qr[5], "93.00");
    }
}

// The telephone calls not yet billed are a service of the open bill with their taxes, as its check-out
// books them: 10 of calls on 600 of stay and 50 of services make VAT 15 % of 660 and a total of 771,
// on the paper as in its code. The code's time is the print's own clock reading, as the paper prints it.
TEST_P(InvoicePrintTest, TheOpenInvoiceAddsTheCallsWithTheirTaxes) {
    if (toolsMissing()) GTEST_SKIP() << "pdftotext, pdftoppm or zbarimg is not installed";
    testsupport::TempDir dir;
    m().SetupData.TelvarinPath = (dir.path() / "calls.db").string();
    {
        auto calls = db::openSqlite(m().SetupData.TelvarinPath);
        testsupport::createCallsTables(*calls);
        calls->exec("INSERT INTO Table_04 (Rule_id, Active, Priority) VALUES (1, 1, 1)");
        calls->exec(
            "INSERT INTO Calls (Call_id, Call_type, Call_date, Ext, Duration, Tariff, Tariff_Type, Invoice_id) "
            "VALUES (1, 3, ?, 101, 60, 10, 2, 0)",
            {db::DateTime{2024, 3, 9, 9, 0, 0}});
    }
    exec("UPDATE Units SET Phone_ext = '101' WHERE Unit_id = '101'");
    m().SetupData.LinkToTelvarin = true;
    m().IsRTL = false;
    const Printed p = printed([] { PrintRep403(false, 55); });
    EXPECT_TRUE(ts().messages().empty());
    expectHas(p.text, {"Phone Service", "99.00", "12.00", "771.00", "271.00", words(money("771"), false)});
    EXPECT_EQ(p.text.find("769.50"), std::string::npos) << p.text;
    const std::vector<std::string> qr = qrItems(p.qr);
    EXPECT_EQ(qr[3], "2024-03-10 10:00:00") << "the moment printed";
    EXPECT_EQ(qr[4], "771.00");
    EXPECT_EQ(qr[5], "99.00");
    EXPECT_EQ(figure("SELECT Total_Cost FROM Bills_a WHERE Bill_id = 55"), money("759.5")) << "the calls stay unbilled";
}

// The final invoice: stay rows newest first with the first arrival taken from row 1 even when it
// was closed by a change of room, the guest's VAT number and nationality, the credits of the live
// non-insurance vouchers, an attached room named beside its unit, and the code of a bill without
// VAT carrying its total with the municipality tax and a VAT of 0.
TEST_P(InvoicePrintTest, FinalInvoiceListsNewestFirst) {
    if (toolsMissing()) GTEST_SKIP() << "pdftotext, pdftoppm or zbarimg is not installed";
    m().SetupData.Taxpercentage = db::Currency();
    exec("UPDATE Bills_b SET Date_out = 20240309, Time_out = 1000, Checked_out = 1, Remark_id = 3 WHERE Row_id = 1");
    addStay(2, "102", 20240309, 1000, 20240311, 1100, true);
    exec("UPDATE Bills_b SET Att_Units_Id = '101' WHERE Row_id = 2");
    exec(
        "INSERT INTO Damages (Hotel_id, Bill_id, Damage_id, InsuranceCostID, Damage_date, DamageDescription_a, "
        "DamageDescription_e, Qty, Cost) VALUES (1, 55, 1, 1, 20240310, 'مرآة', 'Mirror', 1, 80)");
    exec(
        "INSERT INTO Damages (Hotel_id, Bill_id, Damage_id, InsuranceCostID, Damage_date, DamageDescription_a, "
        "DamageDescription_e, Qty, Cost) VALUES (1, 55, 2, 9, 20240310, 'باب', 'Door', 1, 70)");
    // Priced and closed as its check-out leaves a bill: the final invoice prints what it holds.
    run([this] { ASSERT_TRUE(ReCalcBill(m(), 1, db::Currency::fromInt(55))); });
    exec("UPDATE Bills_a SET Checked_out = 1 WHERE Bill_id = 55");
    for (bool arabic : {true, false}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        m().IsRTL = arabic;
        const Printed p = printed([] { PrintRep467(false, 55); });
        EXPECT_TRUE(ts().messages().empty());
        const db::Currency stay = figure("SELECT SUM(Cost) FROM Bills_b WHERE Bill_id = 55");
        const db::Currency net = stay + money("50");
        expectHas(p.text, {"310987654300003", arabic ? "سعودي" : "Saudi", shown(net), "500.00",
                           arabic ? "غرفة مرفقة 101" : "Attached 101", arabic ? "مرآة" : "Mirror", "cashier1",
                           arabic ? "فاتورة نهائية" : "Final stay invoice"});
        EXPECT_EQ(p.text.find(arabic ? "باب" : "Door"), std::string::npos) << "a damage of another cost type";
        const std::size_t row2 = p.text.find(arabic ? ":102غرفة" : "102:Single"),
                          row1 = p.text.find(arabic ? ":101غرفة" : "101:Single");
        ASSERT_NE(row1, std::string::npos) << p.text;
        EXPECT_LT(row2, row1) << p.text;
        // The code carries the bill's total with its municipality tax, and a VAT of 0.
        const db::Currency total = figure("SELECT Total_Cost FROM Bills_a WHERE Bill_id = 55");
        EXPECT_EQ(total, net + figure("SELECT Tax_Balady_amount FROM Bills_a WHERE Bill_id = 55"));
        expectHas(p.text, {shown(total), words(total, arabic)});
        const std::vector<std::string> qr = qrItems(p.qr);
        EXPECT_EQ(qr[3], "2024-03-11 11:00:00") << "the closing moment printed on it";
        EXPECT_EQ(qr[4], shown(total));
        EXPECT_EQ(qr[5], "0.00");
    }
    // A reprint later carries the same code.
    const std::string first = printed([] { PrintRep467(false, 55); }).qr;
    SetClock([] { return sessiontest::moment(2024, 3, 12, 16, 45); });
    EXPECT_EQ(printed([] { PrintRep467(false, 55); }).qr, first);
}

// A guest in and out inside one overlap window (10:00 to 13:00) is charged one day: the final
// invoice says one day with no days short of the booking, as the bill charges it.
TEST_P(InvoicePrintTest, TheFinalInvoiceShowsTheDaysItCharges) {
    if (toolsMissing()) GTEST_SKIP() << "pdftotext, pdftoppm or zbarimg is not installed";
    exec(
        "UPDATE Bills_b SET Date_in = 20240310, Time_in = 1000, Date_out = 20240310, Time_out = 1300, Freq = 1, "
        "Cost = 300, Checked_out = 1 WHERE Row_id = 1");
    exec("UPDATE Bills_a SET Checked_out = 1 WHERE Bill_id = 55");
    m().IsRTL = false;
    const Printed p = printed([] { PrintRep467(false, 55); });
    EXPECT_EQ(figure("SELECT Cost FROM Bills_b WHERE Bill_id = 55"), money("300"));
    expectHas(p.text, {"Days1", "Extra days : 0"});
    EXPECT_EQ(p.text.find("Checkoutearly"), std::string::npos) << p.text;
}

// A guest moved to 102 the minute he arrived in 101 (8 March 15:00) and left the next day: the row of
// 101 leaves its day to 102 at no charge, so the invoice says one day, the one day the bill charges.
TEST_P(InvoicePrintTest, AStayMovedOnItsArrivalDayShowsTheOneDayItCharges) {
    if (toolsMissing()) GTEST_SKIP() << "pdftotext, pdftoppm or zbarimg is not installed";
    exec(
        "UPDATE Bills_b SET Date_in = 20240308, Time_in = 1500, Date_out = 20240308, Time_out = 1500, Freq = 0, "
        "Cost = 0, Checked_out = 1, Remark_id = 3, Calc_last_Day = 0, Calc_Last_Day_Amount = 0 WHERE Row_id = 1");
    addStay(2, "102", 20240308, 1500, 20240309, 1200, true);
    exec("UPDATE Bills_b SET Freq = 1 WHERE Row_id = 2");
    run([this] { ASSERT_TRUE(ReCalcBill(m(), 1, db::Currency::fromInt(55))); });
    exec("UPDATE Bills_a SET Checked_out = 1 WHERE Bill_id = 55");
    ASSERT_EQ(figure("SELECT SUM(Cost) FROM Bills_b WHERE Bill_id = 55"), money("300"));
    m().IsRTL = false;
    const Printed p = printed([] { PrintRep467(false, 55); });
    expectHas(p.text, {"Days1"});
    EXPECT_EQ(p.text.find("Days2"), std::string::npos) << p.text;
}

// A bill a chain booking's conversion wrote from another hotel names its writer there, with his hotel,
// not this hotel's user of the same number.
TEST_P(InvoicePrintTest, TheFinalInvoiceNamesItsWriterInHisOwnHotel) {
    if (toolsMissing()) GTEST_SKIP() << "pdftotext, pdftoppm or zbarimg is not installed";
    exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (2, 'Two')");
    exec("INSERT INTO secUsers (Hotel_id, User_id, User_name) VALUES (2, 3, 'nightclerk')");
    exec("UPDATE Bills_a SET User_Hotel_ID = 2, Checked_out = 1 WHERE Bill_id = 55");
    m().IsRTL = false;
    const Printed p = printed([] { PrintRep467(false, 55); });
    expectHas(p.text, {"nightclerk", "Two"});
    EXPECT_EQ(p.text.find("cashier1"), std::string::npos) << p.text;
}

// Bill 55 was closed under an older rule, which charged its stay of 8 March 14:00 to 10 March 12:00
// three days: its row, its header and the guest's ledger hold 1,110.50 (stay 900, services 50, VAT
// 142.50, municipality 18). Each print of it, the final invoice and the open-bill invoice, shows
// those figures and writes nothing: today's rules would charge two days.
TEST_P(InvoicePrintTest, AClosedBillPrintsWhatItHoldsAndWritesNothing) {
    if (toolsMissing()) GTEST_SKIP() << "pdftotext, pdftoppm or zbarimg is not installed";
    exec(
        "UPDATE Bills_b SET Checked_out = 1, Freq = 3, Cost = 900, Added_Tax_Perc = 15, Added_Tax_amount = 45, "
        "Tax_Balady_Perc = 2, Tax_Balady_amount = 6 WHERE Bill_id = 55");
    exec(
        "UPDATE Bills_a SET Checked_out = 1, Credits = 500, Added_Tax_Perc = 15, Added_Tax_amount = 142.5, "
        "Tax_Balady_Perc = 2, Tax_Balady_amount = 18, Total_Cost = 1110.5 WHERE Bill_id = 55");
    exec(
        "INSERT INTO Cust_ledger (Hotel_id, Cust_id, Year_id, Month_id, Trans_debits, Trans_credits, End_debits) "
        "VALUES (1, 7, 2024, 3, 1110.5, 500, 610.5)");
    m().IsRTL = false;
    const testsupport::DbSnapshot before = testsupport::takeSnapshot(conn());
    for (auto print : {PrintRep467, PrintRep403}) {
        const Printed p = printed([print] { print(false, 55); });
        EXPECT_TRUE(ts().messages().empty());
        EXPECT_EQ(testsupport::snapshotDifference(before, testsupport::takeSnapshot(conn())), "");
        expectHas(p.text, {"900.00", words(money("1110.5"), false)});
        const std::vector<std::string> qr = qrItems(p.qr);
        EXPECT_EQ(qr[4], "1110.50") << "the stored total, with every tax";
        EXPECT_EQ(qr[5], "142.50");
    }
}

// A refused right says so and leaves the bill as it was.
TEST_P(InvoicePrintTest, RefusalLeavesTheBillAlone) {
    m().IsRTL = false;
    for (const char* key : {"Rep_403", "Rep_467"}) {
        m().Permissions = {TzSecUsersFormPreviliges{key, "", "", false, true, true, true}};
        const std::size_t before = ts().messages().size();
        EXPECT_EQ(printed([&] { key[5] == '0' ? PrintRep403(false, 55) : PrintRep467(false, 55); }).text, "");
        ASSERT_EQ(ts().messages().size(), before + 1);
        EXPECT_EQ(ts().messages().back(), "You have no permission to show Stay Invoice.");
        EXPECT_EQ(figure("SELECT Total_Cost FROM Bills_a WHERE Bill_id = 55"), db::Currency()) << key;
    }
}

// The design flag hands the layout of the session's language to the browser instead of printing.
TEST_P(InvoicePrintTest, DesignOffersTheLayout) {
    m().IsRTL = false;
    EXPECT_EQ(printed([] { PrintRep467(true, 55); }).text, "");
    std::string ops;
    for (const web::Json& op : ts().sent()) ops += op.dump();
    EXPECT_NE(ops.find("467_e.fr3"), std::string::npos) << ops;
}

VW_INSTANTIATE_ENGINES(InvoicePrintTest);
