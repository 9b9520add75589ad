#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "database/schema.h"
#include "foundation/amount_words.h"
#include "reports/insurance_statement_print.h"
#include "reports/rent_contract_print.h"
#include "reports_fixture.h"
#include "session/guarded_data.h"
#include "session/session_test_fixture.h"

namespace fs = std::filesystem;

namespace {

using reportstest::expectHas;
using reportstest::squeeze;
using sessiontest::money;

void expectLacks(const std::string& text, const std::vector<std::string>& unwanted) {
    for (const std::string& w : unwanted) EXPECT_EQ(text.find(squeeze(w)), std::string::npos) << w << "\n" << text;
}

std::size_t countOf(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The amount in words; in Arabic up to the currency's name, whose lam-alef pdftotext spells apart.
std::string words(const char* amount, bool arabic) {
    TCurrency riyal;
    InitRiyalCurrency(riyal);
    const std::string w = std::string(arabic ? "فقط" : "ONLY") + " " + AmountInWords(money(amount), arabic, riyal);
    return arabic ? w.substr(0, w.find("ريال")) : w;
}

// Hotel 1 with the guest 7 (a Saudi teacher with his sponsor), units 101 (single room) and 102
// (suite), and bill 55 entered by clerk 9: row 1 in unit 101 at 300 a day from 8 to 10 March 2024,
// row 2 in unit 102 at 450 from 10 to 12 March, two attendants, 1500 paid of 1650, a 30 discount,
// a laundry of 2 × 25, a collection of 500 and a deleted insurance collection. The session's user
// is cashier 3.
class RentPapersTest : public sessiontest::CompanySessionTest {
protected:
    static void SetUpTestSuite() { registerSchemaFunctions(); }

    RentPapersTest() : CompanySessionTest(sessiontest::moment(2024, 3, 10, 10, 0)) {
        m().LoggedIn = true;
        m().UserInfo.User_id = 3;
        m().SetupData.ShowHijriInReport = true;
        m().SetupData.FirmInfo.FirmName = "فندق الواحة";
        m().SetupData.FirmInfo.FirmNameE = "Oasis Hotel";
        const fs::path reports = fs::path(m().FilesPath) / "Reports";
        fs::create_directories(reports);
        if (const char* source = std::getenv("VW_SOURCE_DIR"))
            for (auto& f : fs::directory_iterator(fs::path(source) / "files" / "Reports"))
                fs::copy_file(f.path(), reports / f.path().filename(), fs::copy_options::overwrite_existing);
        exec(
            "INSERT INTO Customers (Hotel_id, Cust_id, Cust_name, ID_type, ID_number, National_id, Job_id, "
            "SP_name, Phone_1) VALUES (1, 7, 'Mohammed Abdullah', 1, '1029384756', 966, 2, 'Gulf Trading', "
            "'0551234567')");
        for (const char* list :
             {"(1, 3, 966, 'سعودي', 'Saudi')", "(1, 4, 1, 'هوية وطنية', 'National ID')", "(1, 7, 2, 'معلم', 'Teacher')",
              "(1, 5, 1, 'مغسلة', 'Laundry')", "(1, 10, 1, 'كسر', 'Breakage')"})
            exec(std::string("INSERT INTO Lists (Hotel_id, List_Id, Item_Id, Name_a, Name_e) VALUES ") + list);
        exec("INSERT INTO secUsers (Hotel_id, User_id, User_name) VALUES (1, 3, 'cashier1')");
        exec("INSERT INTO secUsers (Hotel_id, User_id, User_name) VALUES (1, 9, 'clerk9')");
        exec("INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e) VALUES (1, 4, 'غرفة مفردة', 'Single room')");
        exec("INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e) VALUES (1, 5, 'جناح', 'Suite')");
        exec("INSERT INTO Units (Hotel_id, Unit_id, Unit_type) VALUES (1, '101', 4)");
        exec("INSERT INTO Units (Hotel_id, Unit_id, Unit_type) VALUES (1, '102', 5)");
        exec(
            "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, User_id, Total_Cost, Credits, "
            "Special_disc, InsuranceCredits) VALUES (1, 55, 20240308, 14450827, 7, 9, 1650, 1500, 30, 0)");
        addStay(1, "101", 20240308, 20240310, "300", "600");
        addStay(2, "102", 20240310, 20240312, "450", "900");
        exec("INSERT INTO Bills_d (Hotel_id, Bill_id, Row_id, Attend_name) VALUES (1, 55, 1, 'Sara Mohammed')");
        exec("INSERT INTO Bills_d (Hotel_id, Bill_id, Row_id, Attend_name) VALUES (1, 55, 2, 'Omar Mohammed')");
        exec(
            "INSERT INTO Bills_c (Hotel_id, Bill_id, Row_id, Service_id, Service_date, Service_time, Qty, Cost) "
            "VALUES (1, 55, 1, 1, 20240309, 2000, 2, 25)");
        addVoucher(0, 11, "500", false);
        addVoucher(5, 13, "777", true);
    }

    void exec(const std::string& sql, const db::Params& params = {}) { conn().exec(sql, params); }
    void addStay(int row, const char* unit, int dateIn, int dateOut, const char* rate, const char* cost) {
        exec(
            "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Time_in, Date_out, Time_out, "
            "Rate_type, Rate, Freq, Cost, User_id, Checked_out) VALUES (1, 55, ?, 7, ?, ?, 1400, ?, 1200, 0, ?, 2, ?, "
            "9, 0)",
            {row, unit, dateIn, dateOut, money(rate), money(cost)});
    }
    void addVoucher(int type, int id, const char* credits, bool deleted) {
        exec(
            "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Voucher_dateH, Voucher_time, "
            "Cust_id, Bill_id, Debits, Credits, Pay_method, User_id, Deleted, Remarks) "
            "VALUES (1, ?, ?, 20240309, 14450828, 930, 7, 55, 0, ?, 0, 3, ?, 'Deposit')",
            {type, id, money(credits), deleted});
    }
    void addDamage(int id, int costType, const char* description, const char* cost) {
        exec(
            "INSERT INTO Damages (Hotel_id, Bill_id, Damage_id, InsuranceCostID, Damage_date, DamageDescription_a, "
            "DamageDescription_e, Qty, Cost) VALUES (1, 55, ?, ?, 20240310, ?, ?, 1, ?)",
            {id, costType, description, description, money(cost)});
    }

    // Prints and answers the PDF's text, squeezed; empty when nothing was printed.
    std::string printed(const std::function<void()>& print) {
        const fs::path folder = ts().session().folder();
        for (auto& f : fs::directory_iterator(folder))
            if (f.path().extension() == ".pdf") fs::remove(f.path());
        run(print);
        for (auto& f : fs::directory_iterator(folder)) {
            if (f.path().extension() != ".pdf") continue;
            const std::string pdf = f.path().string();
            if (std::system(("pdftotext -enc UTF-8 '" + pdf + "' '" + pdf + ".txt'").c_str()) != 0) return "?";
            return squeeze(reportstest::readFile(pdf + ".txt"));
        }
        return "";
    }

    static bool toolsMissing() { return std::system("command -v pdftotext >/dev/null") != 0; }
};

}  // namespace

// The contract of a guest's second stay period in both languages: the guest, the sponsor and the
// looked-up names, the suite with its rate, the unit the guest moved from with its type, the paid
// amount and the rate in words, the user printing (not the clerk who entered the rent), and the
// body once for each of the bill's two attendants.
TEST_P(RentPapersTest, ContractOfALaterRowNamesTheUnitMovedFrom) {
    if (toolsMissing()) GTEST_SKIP() << "pdftotext is not installed";
    for (bool arabic : {true, false}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        m().IsRTL = arabic;
        const std::string text = printed([] { PrintRep434(2, false, 55); });
        EXPECT_TRUE(ts().messages().empty());
        expectHas(text, {"Mohammed Abdullah",
                         "1029384756",
                         "Gulf Trading",
                         arabic ? "سعودي" : "Saudi",
                         arabic ? "معلم" : "Teacher",
                         arabic ? "هوية وطنية" : "National ID",
                         "450.00",
                         "900.00",
                         "1,650.00",
                         "1,500.00",
                         "600.00",
                         arabic ? "غرفة مفردة" : "Single room",
                         arabic ? "جناح" : "Suite",
                         arabic ? "2024-03-10" : "10-03-2024",
                         arabic ? "2024-03-12" : "12-03-2024",
                         words("1500", arabic),
                         words("450", arabic),
                         "cashier1",
                         "Sara Mohammed",
                         "Omar Mohammed"});
        expectLacks(text, {"clerk9"});
        EXPECT_EQ(countOf(text, "1029384756"), 2u) << "one contract for each attendant";
    }
}

// The first row came from nowhere: the moved-from cell says so; a zero rate leaves the rate in
// words empty.
TEST_P(RentPapersTest, ContractOfTheFirstRow) {
    if (toolsMissing()) GTEST_SKIP() << "pdftotext is not installed";
    exec("UPDATE Bills_b SET Rate = 0 WHERE Row_id = 1");
    m().IsRTL = false;
    const std::string text = printed([] { PrintRep434(1, false, 55); });
    expectHas(text, {"None", "Single room"});
    expectLacks(text, {"Suite", words("0", false)});
}

// The insurance statement in both languages: the live insurance vouchers and the damages of a cost
// type of the hotel's list, the rent cost without taxes (stay rows + services − discount).
TEST_P(RentPapersTest, StatementShowsTheInsuranceVouchersAndDamages) {
    if (toolsMissing()) GTEST_SKIP() << "pdftotext is not installed";
    exec("UPDATE Bills_a SET InsuranceCredits = 200, Added_Tax_amount = 999 WHERE Bill_id = 55");
    addVoucher(5, 14, "200", false);
    addDamage(1, 1, "Mirror", "80");
    addDamage(2, 9, "Door", "70");
    for (bool arabic : {true, false}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        m().IsRTL = arabic;
        const std::string text = printed([] { PrintRep445(55); });
        EXPECT_TRUE(ts().messages().empty());
        expectHas(text, {"Mohammed Abdullah", "200.00", "Mirror", arabic ? "كسر" : "Breakage", "80.00", "1,520.00",
                         arabic ? "كشف التأمين" : "INSURANCE STATEMENT"});
        expectLacks(text, {"Door", "777", "500.00", "999"});
    }
}

// The summary tells what the guest paid in, what refund vouchers gave back and what damages took
// as deductions; a balance below nothing is what the guest still owes, not a deposit held.
TEST_P(RentPapersTest, StatementSeparatesRefundsFromDeductionsAndReadsANegativeBalanceAsOwed) {
    if (toolsMissing()) GTEST_SKIP() << "pdftotext is not installed";
    addVoucher(5, 14, "250", false);
    exec(
        "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Voucher_dateH, Voucher_time, "
        "Cust_id, Bill_id, Debits, Credits, Pay_method, User_id, Deleted, Remarks) VALUES (1, 6, 15, 20240310, "
        "14450829, 1000, 7, 55, 50, 0, 0, 3, 0, 'Refund')");
    addDamage(1, 1, "Mirror", "80");
    struct Case {
        const char* debits;
        std::vector<std::string> english, arabic;
    };
    // The deposit held is 250 paid in less the 50 given back.
    const Case cases[] = {
        {"80",
         {"Insurance paid 250.00", "Insurance paid back 50.00", "Deducted for damages 80.00",
          "Insurance balance 120.00"},
         {"التأمين المدفوع 250.00", "التأمين المسترد 50.00", "المخصوم للتلفيات 80.00", "رصيد التأمين 120.00"}},
        {"230",
         {"Insurance paid back 50.00", "Deducted for damages 230.00", "Still owed by the guest 30.00"},
         {"التأمين المسترد 50.00", "المخصوم للتلفيات 230.00", "المبلغ المستحق 30.00"}},
    };
    for (const Case& c : cases) {
        exec("UPDATE Bills_a SET InsuranceCredits = 200, InsuranceDebits = ? WHERE Bill_id = 55", {money(c.debits)});
        for (bool arabic : {false, true}) {
            SCOPED_TRACE(std::string(c.debits) + (arabic ? " Arabic" : " English"));
            m().IsRTL = arabic;
            const std::string text = printed([] { PrintRep445(55); });
            expectHas(text, arabic ? c.arabic : c.english);
        }
    }
}

// Whether a bill has insurance to show: its insurance credits plus its damages above 0. A bill with
// nothing to show prints nothing and says nothing.
TEST_P(RentPapersTest, StatementOnlyWhenThereIsInsuranceOrDamage) {
    struct Case {
        const char* credits;
        const char* damage;  // nullptr: none
        bool shown;
    } cases[] = {{"0", nullptr, false}, {"0", "50", true}, {"-100", "50", false}, {"100", nullptr, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.credits) + " / " + (c.damage ? c.damage : "-"));
        exec("DELETE FROM Damages");
        exec("UPDATE Bills_a SET InsuranceCredits = ? WHERE Bill_id = 55", {money(c.credits)});
        if (c.damage) addDamage(1, 9, "Lamp", c.damage);
        bool has = false;
        run([&] { has = HasInsuranceToShow(55); });
        EXPECT_EQ(has, c.shown);
        if (!c.shown && !toolsMissing()) {
            EXPECT_EQ(printed([] { PrintRep445(55); }), "");
            EXPECT_TRUE(ts().messages().empty());
        }
    }
}

// A refused right: the contract says so, the statement stays silent (the check-out calls it on
// every closing); a bill (or stay period) that is not the hotel's is told as such.
TEST_P(RentPapersTest, RefusalsAndMissingBills) {
    m().IsRTL = false;
    exec("UPDATE Bills_a SET InsuranceCredits = 200 WHERE Bill_id = 55");
    struct Case {
        const char* key;
        std::function<void()> print;
        const char* message;  // nullptr: none
    } refused[] = {{"Rep_434", [] { PrintRep434(1, false, 55); }, kNoPermissionText},
                   {"Rep_445", [] { PrintRep445(55); }, nullptr}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.key);
        m().Permissions = {TzSecUsersFormPreviliges{c.key, "", "", false, true, true, true}};
        const std::size_t before = ts().messages().size();
        EXPECT_EQ(printed(c.print), "");
        ASSERT_EQ(ts().messages().size(), before + (c.message ? 1 : 0));
        if (c.message) {
            EXPECT_EQ(ts().messages().back(), c.message);
        }
    }
    m().Permissions.clear();
    const Case missing[] = {
        {"434 bill", [] { PrintRep434(1, false, 56); }, "The bill or its stay period was not found."},
        {"434 row", [] { PrintRep434(3, false, 55); }, "The bill or its stay period was not found."},
        {"445", [] { PrintRep445(56); }, "The bill was not found."}};
    for (const Case& c : missing) {
        SCOPED_TRACE(c.key);
        const std::size_t before = ts().messages().size();
        EXPECT_EQ(printed(c.print), "");
        ASSERT_EQ(ts().messages().size(), before + 1);
        EXPECT_EQ(ts().messages().back(), c.message);
    }
    // Another hotel's bill of the same number is not this hotel's.
    m().CurrentHotelID = 2;
    EXPECT_EQ(printed([] { PrintRep445(55); }), "");
    EXPECT_EQ(ts().messages().back(), "The bill was not found.");
}

// The design button hands the contract's layout of the session's language to the browser, also for
// a rent not yet saved.
TEST_P(RentPapersTest, DesignOffersTheContractLayout) {
    m().IsRTL = false;
    EXPECT_EQ(printed([] { PrintRep434(0, true, 0); }), "");
    std::string ops;
    for (const web::Json& op : ts().sent()) ops += op.dump();
    EXPECT_NE(ops.find("434_e.fr3"), std::string::npos) << ops;
}

VW_INSTANTIATE_ENGINES(RentPapersTest);
