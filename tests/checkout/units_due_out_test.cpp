#include "checkout/units_due_out.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "checkout/checkedout_dues.h"
#include "checkout/checkout_lists.h"
#include "checkout/insurance_invoices.h"
#include "checkout_lists_fixture.h"
#include "shell/main_form.h"

using checkoutliststest::Stay;
using db::Currency;
using mastertest::rights;
namespace fs = std::filesystem;

namespace {

// Two hotels that use the same unit, unit type, guest and bill numbers. In hotel 1: unit 101 is
// rented with its stay ending today; 102 is rented until 5 July; 103's row ending today is checked
// out; 104 has an open row ending today but is not marked rented.
class UnitsDueOutTest : public checkoutliststest::CheckoutListsTest {
protected:
    UnitsDueOutTest() {
        for (int hotel : {1, 2}) {
            exec("INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e) VALUES (?, 1, 'مفرد', 'Single')",
                 {hotel});
            for (const char* unit : {"101", "102", "103", "104"})
                exec("INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id) VALUES (?, ?, 1, ?)",
                     {hotel, unit, std::string(unit) == "104" ? 0 : 1});
        }
        customer(1, 5, "O'Brien Sami");
        customer(2, 5, "Elsewhere");
        bill({.id = 1, .total = 900, .credits = 400});
        stay({.bill = 1, .unit = "101", .dateOut = 20240701});
        bill({.id = 2, .total = 500});
        stay({.bill = 2, .unit = "102", .dateOut = 20240705});
        bill({.id = 3, .checkedOut = true, .total = 500});
        stay({.bill = 3, .unit = "103", .dateOut = 20240701, .checkedOut = true});
        bill({.id = 4, .total = 100});
        stay({.bill = 4, .unit = "104", .dateOut = 20240701});
        // Hotel 2's bill 1 is another guest's stay in its own unit 101.
        bill({.hotel = 2, .id = 1, .total = 300});
        stay({.hotel = 2, .bill = 1, .unit = "101", .dateOut = 20240701});
    }
    TRep480* open() { return CheckoutListsTest::open<TRep480>(OpenRep480); }
    std::string units(TRep480& f, int from, int to) {
        std::string out = "-";
        ts().run([&] {
            f.From.SetDate(from);
            f.To.SetDate(to);
            if (auto rows = f.DueOutRows()) {
                web::DataSet ds;
                ds.open(std::move(*rows));
                out = column(ds, "AUnitID") + "|" + column(ds, "eCustName") + "|" + column(ds, "FinalDues");
            }
        });
        return out;
    }
};

// Today's rented units with an open stay ending in the range, each once, with its own hotel's bill
// and guest; the range decides.
TEST_P(UnitsDueOutTest, ListsTheRentedUnitsWhoseOpenStayEndsInTheRangeOnce) {
    TRep480* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->From.Gregorian(), 20240701);
    EXPECT_EQ(f->To.Gregorian(), 20240701);
    EXPECT_FALSE(f->chArabic.checked());
    EXPECT_EQ(units(*f, 20240701, 20240701), "101|O'Brien Sami|500");
    EXPECT_EQ(units(*f, 20240701, 20240705), "101,102|O'Brien Sami,O'Brien Sami|500,500");
    EXPECT_EQ(units(*f, 20240702, 20240701), "||") << "From after To";

    stay({.bill = 1, .row = 2, .unit = "101", .dateOut = 20240701});
    EXPECT_EQ(units(*f, 20240701, 20240701), "101,101|O'Brien Sami,O'Brien Sami|500,500")
        << "two open rows of a unit are two lines";
}

// Print refuses an empty end of the range; otherwise the layout of the session's language shows
// the units as a PDF.
TEST_P(UnitsDueOutTest, PrintsTheRangeOrRefusesAnEmptyEnd) {
    const fs::path reports = fs::path(m().FilesPath) / "Reports";
    fs::create_directories(reports);
    const char* source = std::getenv("VW_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    for (const char* name : {"Checkout_units_today.fr3", "Checkout_units_today_e.fr3"})
        fs::copy_file(fs::path(source) / "files" / "Reports" / name, reports / name,
                      fs::copy_options::overwrite_existing);
    TRep480* f = open();
    ASSERT_NE(f, nullptr);
    ts().run([&] { f->To.Clear(); });
    ts().click(f->btnPRint);
    EXPECT_EQ(lastMessage(), "Incorrect date range.");

    ts().run([&] { f->To.SetDate(20240701); });
    ts().click(f->btnPRint);
    fs::path pdf;
    for (auto& e : fs::recursive_directory_iterator(ts().session().folder()))
        if (e.path().extension() == ".pdf") pdf = e.path();
    ASSERT_FALSE(pdf.empty()) << "no PDF was made";
    EXPECT_FALSE(f->lblLoading.visible());
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
    const fs::path txt = pdf.string() + ".txt";
    ASSERT_EQ(std::system(("pdftotext -layout -enc UTF-8 '" + pdf.string() + "' '" + txt.string() + "'").c_str()), 0);
    std::stringstream text;
    text << std::ifstream(txt).rdbuf();
    EXPECT_NE(text.str().find("O'Brien Sami"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("500.00"), std::string::npos) << text.str();
    EXPECT_EQ(text.str().find("Elsewhere"), std::string::npos) << text.str();
}

TEST_P(UnitsDueOutTest, RefusedWithoutItsRight) {
    permissions({rights("Rep_480", false)});
    EXPECT_EQ(open(), nullptr);
    permissions({});
    TRep480* f = open();
    ASSERT_NE(f, nullptr);
    permissions({rights("Rep_480", false)});
    ts().click(f->btnPRint);
    EXPECT_EQ(lastMessage(), mastertest::closedForRights("Today Check out  units"));
    EXPECT_EQ(shown<TRep480>(), nullptr);
}

// The main page's "Check out Today" button and the two menu items reach the lists.
TEST_P(UnitsDueOutTest, TheMainPageOpensTheLists) {
    RegisterCheckedOutLists();
    ts().run([] { MainForm().show(); });
    ts().run([] { MainForm().MenueClick(MainForm().btCheckOut); });
    EXPECT_NE(shown<TRep480>(), nullptr);
    ts().run([] { MainForm().MenueClick(MainForm().get<web::MenuItem>("mInsuranceDues")); });
    EXPECT_NE(shown<TListInsuranceInvoices>(), nullptr);
    ts().run([] { MainForm().MenueClick(MainForm().get<web::MenuItem>("mPayCheckedoutDues")); });
    EXPECT_NE(shown<TPayingCheckedoutDues>(), nullptr);
}

}  // namespace

VW_INSTANTIATE_ENGINES(UnitsDueOutTest);
