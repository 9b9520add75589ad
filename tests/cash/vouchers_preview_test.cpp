#include "cash/vouchers_preview.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "cash_fixture.h"
#include "database/schema.h"
#include "session/print_gate.h"

using cashtest::money;
namespace fs = std::filesystem;

namespace {

// Hotel 1's vouchers of every kind, two cashiers and a user group, the customers "Guest" (5) and
// "O'Hara" (6), bills 40 and 41 of groups 12 and 15, and one voucher of hotel 2 that is never listed.
class VouchersPreviewTest : public cashtest::CashTest {
protected:
    // The date texts come from a stored routine, which the program registers at start.
    static void SetUpTestSuite() { registerSchemaFunctions(); }

    VouchersPreviewTest() {
        m().IsRTL = false;
        exec("INSERT INTO secUsers (Hotel_id, User_id, User_name, Parent_ID) VALUES (1, 1, 'Cashiers', 0)");
        exec("INSERT INTO secUsers (Hotel_id, User_id, User_name, Parent_ID) VALUES (1, 2, 'Admin', 1)");
        exec("INSERT INTO secUsers (Hotel_id, User_id, User_name, Parent_ID) VALUES (1, 3, 'Sara', 1)");
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 6, 'O''Hara')");
        exec(
            "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Main_Bill_id, Cust_id, Total_Cost, "
            "Credits) "
            "VALUES (1, 40, 20240701, 14460125, 12, 5, 300, 100)");
        exec(
            "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Main_Bill_id, Cust_id, Total_Cost, "
            "Credits) "
            "VALUES (1, 41, 20240701, 14460125, 15, 6, 300, 0)");
        // type, id, date, user, customer, bill, debits, credits, deleted
        voucher(0, 1, 20240701, 2, 5, 10, "0", "100");
        voucher(3, 5, 20240702, 3, 0, 0, "0", "500");
        voucher(2, 1, 20240702, 2, 5, 40, "0", "100");
        voucher(1, 2, 20240630, 3, 6, 41, "20", "0");
        voucher(7, 4, 20240629, 2, 0, 0, "0", "50");
        voucher(0, 3, 20240703, 2, 5, 10, "0", "10", true);
        exec(
            "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Voucher_dateH, Voucher_time, "
            "Cust_id, Bill_id, Debits, Credits, Pay_method, User_id, Deleted) "
            "VALUES (2, 0, 9, 20240701, 0, 900, 5, 10, 0, 5, 0, 2, 0)");
    }

    void voucher(int type, int id, int date, int user, int cust, int bill, const char* debits, const char* credits,
                 bool deleted = false) {
        exec(
            "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Voucher_dateH, Voucher_time, "
            "Cust_id, Bill_id, Debits, Credits, Pay_method, Remarks, User_id, Deleted, Posted) "
            "VALUES (1, ?, ?, ?, 14460125, 900, ?, ?, ?, ?, 0, 'note', ?, ?, 0)",
            {type, id, date, cust, bill, money(debits), money(credits), user, deleted ? 1 : 0});
    }

    TVouchersPreview& open() {
        ts().run([] { OpenVouchersPreview(); });
        return ts().form<TVouchersPreview>();
    }
    // The listed vouchers as "type:id", in the list's order.
    std::string listed(const TVouchersPreview& f) {
        std::string out;
        if (!f.db.active()) return "(closed)";
        const web::DataSet& d = f.db;
        for (std::size_t r = 0; r < d.recordCount(); ++r)
            out += (out.empty() ? "" : " ") + std::to_string(FieldAsIntSafe(d.value(r, d.fieldIndex("Voucher_type")))) +
                   ":" + std::to_string(FieldAsIntSafe(d.value(r, d.fieldIndex("Voucher_id"))));
        return out;
    }
    // The PDFs the session has produced.
    int pdfs() { return printtest::pdfCount(ts().session().folder()); }
    void select(TVouchersPreview& f, int type, int id) {
        ts().run([&] {
            for (f.db.first(); !f.db.eof(); f.db.next())
                if (FieldAsIntSafe(f.db.field("Voucher_type")) == type &&
                    FieldAsIntSafe(f.db.field("Voucher_id")) == id)
                    return;
            ADD_FAILURE() << "voucher " << type << ":" << id << " is not listed";
        });
    }
};

}  // namespace

// Each criterion narrows the list of the hotel's live vouchers (newest date first, then the highest
// number); typed and picked values are bound, so a quote in a name is a name.
TEST_P(VouchersPreviewTest, CriteriaNarrowTheList) {
    TVouchersPreview& f = open();
    EXPECT_EQ(listed(f), "(closed)") << "the list is empty until a search";
    struct Case {
        const char* name;
        std::function<void(TVouchersPreview&)> set;
        const char* listed;
    } cases[] = {
        {"everything live", [](TVouchersPreview&) {}, "3:5 2:1 0:1 1:2 7:4"},
        {"cancelled only", [this](TVouchersPreview& p) { ts().type(p.chDeleted, true); }, "0:3"},
        {"a cashier", [](TVouchersPreview& p) { p.FilterUserId = 3; }, "3:5 1:2"},
        {"groups 12 and 15", [this](TVouchersPreview& p) { ts().type(p.xGroups, " 12, 15 "); }, "2:1 1:2"},
        {"a customer", [](TVouchersPreview& p) { p.FilterCustName = "Guest"; }, "2:1 0:1"},
        {"a quoted name", [](TVouchersPreview& p) { p.FilterCustName = "O'Hara"; }, "1:2"},
        {"a bill", [this](TVouchersPreview& p) { ts().type(p.xBillId, "10"); }, "0:1"},
        {"a type, collection being 0", [](TVouchersPreview& p) { p.FilterType = 0; }, "0:1"},
        {"a date range",
         [](TVouchersPreview& p) {
             p.DateFrom.SetDate(20240630);
             p.DateTo.SetDate(14451225);  // 2024-07-01 on the Hijri calendar
         },
         "0:1 1:2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ts().click(f.btnClear);
        ts().type(f.chDeleted, false);
        ts().run([&] { c.set(f); });
        ts().click(f.btnFind);
        EXPECT_EQ(listed(f), c.listed);
    }
    // The cash deposit, without a bill, shows both its dates.
    ts().click(f.btnClear);
    ts().click(f.btnFind);
    select(f, 3, 5);
    EXPECT_EQ(FieldAsStrSafe(f.db.field("Voucherdate")), "02-07-2024");
    EXPECT_EQ(FieldAsStrSafe(f.db.field("VoucherdateH")), "25-01-1446");
    // Clear closes the list.
    ts().click(f.btnClear);
    EXPECT_EQ(listed(f), "(closed)");
}

// A bill or group box holding anything but whole numbers is refused, and nothing is listed.
TEST_P(VouchersPreviewTest, TypedTextNeverReachesTheStatement) {
    TVouchersPreview& f = open();
    for (const char* typed : {"10 OR 1=1", "10; DELETE FROM Vouchers", "1,,x"}) {
        SCOPED_TRACE(typed);
        ts().click(f.btnClear);
        ts().type(f.xGroups, typed);
        ts().click(f.btnFind);
        EXPECT_EQ(listed(f), "(closed)");
        EXPECT_NE(lastMessage().find("whole numbers"), std::string::npos) << lastMessage();
    }
    EXPECT_EQ(vouchers(), 7);
}

// The cashier menu: "All users" searches at once over every cashier; users are offered, groups not.
TEST_P(VouchersPreviewTest, CashierMenuSearchesAtOnce) {
    TVouchersPreview& f = open();
    std::string items;
    for (const auto& c : f.UserMenu.children()) items += c->name() + " ";
    EXPECT_EQ(items, "mUser0  mUser2 mUser3 ");
    ts().run([&] { f.SelectUser(3, "Sara"); });
    EXPECT_EQ(listed(f), "3:5 1:2");
    ts().run([&] { f.SelectUser(0, "All users"); });
    EXPECT_EQ(listed(f), "3:5 2:1 0:1 1:2 7:4");
}

// Delete is offered on adjustment vouchers only; it cancels the voucher, takes its credit off the
// bill and books the opposite in the customer's ledger, once: a second cancel, a posted voucher and a
// user without the adjustment voucher's Delete right are refused and change nothing.
TEST_P(VouchersPreviewTest, DeletingAnAdjustmentReversesItOnce) {
    TVouchersPreview& f = open();
    ts().click(f.btnFind);
    select(f, 0, 1);
    EXPECT_FALSE(f.btnDelete.enabled());
    select(f, 2, 1);
    ASSERT_TRUE(f.btnDelete.enabled());
    ts().click(f.btnDelete);
    ts().answer(web::mrYes);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Vouchers WHERE Voucher_type = 2 AND Deleted <> 0"), 1);
    EXPECT_EQ(billCredits(40), money("0"));
    EXPECT_EQ(custLedger(), "0/-100");
    EXPECT_EQ(listed(f), "3:5 0:1 1:2 7:4") << "the list is read again";

    voucher(2, 2, 20240702, 2, 5, 40, "0", "30", false);
    exec("UPDATE Vouchers SET Posted = 1 WHERE Voucher_type = 2 AND Voucher_id = 2");
    struct Refusal {
        const char* name;
        int id;
        std::function<void()> before;
        const char* message;
    } refusals[] = {
        {"a second time", 1, [] {}, "This record is deleted"},
        {"posted", 2, [] {}, "This voucher is posted to the accounts and cannot be changed."},
        {"without the right", 2,
         [this] {
             exec("UPDATE Vouchers SET Posted = 0");
             permissions({TzSecUsersFormPreviliges{"Voucher_Adjust", "", "", true, true, true, false}});
         },
         "You do not have permission to do this task"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        r.before();
        ts().run([&] { CancelAdjustVoucher(r.id); });
        EXPECT_EQ(lastMessage(), r.message);
    }
    EXPECT_EQ(billCredits(40), money("0"));
    EXPECT_EQ(custLedger(), "0/-100");
    EXPECT_EQ(count("SELECT COUNT(*) FROM Vouchers WHERE Deleted <> 0"), 2);
}

// Print Selected prints the receipt of the voucher's type (the insurance deposit's for type 7).
TEST_P(VouchersPreviewTest, PrintSelectedPrintsTheVouchersReceipt) {
    TVouchersPreview& f = open();
    ts().click(f.btnFind);
    select(f, 7, 4);
    ts().click(f.btnPrintSelected);
    select(f, 3, 5);
    ts().click(f.btnPrintSelected);
    EXPECT_EQ(prints, (std::vector<std::string>{"7:4", "3:5"}));
}

// The list print names the cashier listed, or "All users", shows the Hijri dates only when the
// setting asks for them, and without the right of "Rep_432" says so.
TEST_P(VouchersPreviewTest, ListPrintNamesTheCashier) {
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
    copyLayouts({"432.fr3", "432_e.fr3"});
    m().IsRTL = false;
    auto printed = [this](const std::function<void()>& print) {
        const fs::path folder = ts().session().folder();
        for (auto& e : fs::directory_iterator(folder))
            if (e.path().extension() == ".pdf") fs::remove(e.path());
        ts().run(print);
        for (auto& e : fs::directory_iterator(folder)) {
            if (e.path().extension() != ".pdf") continue;
            const std::string txt = e.path().string() + ".txt";
            if (std::system(("pdftotext -layout '" + e.path().string() + "' '" + txt + "'").c_str()) != 0)
                return std::string();
            return sessiontest::fileText(txt);
        }
        return std::string();
    };
    TVouchersCriteria sara;
    sara.UserId = 3;
    const std::string one = printed([&] { PrintRep432(sara, 3); });
    EXPECT_NE(one.find("User: Sara"), std::string::npos) << one;
    EXPECT_NE(one.find("500.00"), std::string::npos) << one;
    EXPECT_EQ(one.find("100.00"), std::string::npos) << "another cashier's voucher: " << one;
    EXPECT_NE(one.find("20.00"), std::string::npos) << one;
    EXPECT_EQ(one.find("25/01/1446"), std::string::npos) << "the Hijri date only when the setting asks: " << one;
    m().SetupData.ShowHijriInReport = true;
    const std::string all = printed([] { PrintRep432({}, 0); });
    EXPECT_NE(all.find("User: All users"), std::string::npos) << all;
    EXPECT_NE(all.find("25-01-1446"), std::string::npos) << all;

    permissions({TzSecUsersFormPreviliges{"Rep_432", "", "", false, true, true, true}});
    EXPECT_EQ(printed([] { PrintRep432({}, 0); }), "");
    EXPECT_EQ(lastMessage(), "You do not have permission to do this task");
}

// Print List takes the slot every print takes: refused while another session of the user prints or
// while the server prints as many as it may, leaving no file; a print inside another print of the
// same action goes through.
TEST_P(VouchersPreviewTest, PrintListTakesAPrintSlot) {
    if (!std::getenv("VW_SOURCE_DIR")) GTEST_SKIP() << "VW_SOURCE_DIR is not set";
    copyLayouts({"432.fr3", "432_e.fr3"});
    TVouchersPreview& f = open();
    ts().click(f.btnFind);
    {
        TReportSlot other(m().CurrentHotelID, m().CurrentUserID());  // another session of this user
        ts().click(f.btnPrintList);
        EXPECT_EQ(lastMessage(), "A report of yours is being prepared. Please wait until it is shown.");
        EXPECT_EQ(pdfs(), 0);
    }
    const std::size_t capacity = TReportSlot::Capacity();
    TReportSlot::SetCapacity(2);
    {
        TReportSlot first(m().CurrentHotelID, 901), second(m().CurrentHotelID, 902);
        ts().click(f.btnPrintList);
        EXPECT_EQ(lastMessage(), "The server is preparing other reports. Please try again in a moment.");
        EXPECT_EQ(pdfs(), 0);
    }
    TReportSlot::SetCapacity(capacity);
    ts().clearSent();
    ts().run([&] {
        TReportSlot outer(m().CurrentHotelID, m().CurrentUserID());
        f.PrintList();
    });
    EXPECT_TRUE(ts().messages().empty()) << lastMessage();
    EXPECT_EQ(pdfs(), 1);
}

// A clerk's list of 35,000 vouchers holds its first rows only, in the data set and in the grid, says
// in the session's language how many the filter matches, and totals the whole filter.
TEST_P(VouchersPreviewTest, ALongListHoldsItsFirstRowsAndTotalsTheWholeFilter) {
    exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 35000) "
        "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Voucher_dateH, Voucher_time, "
        "Cust_id, Bill_id, Debits, Credits, Pay_method, Remarks, User_id, Deleted, Posted) "
        "SELECT 1, 0, 1000 + i, 20240801 + i % 28, 14450619, 900, 5, 10, i % 3, i % 7, 0, 'a generated voucher', 2, "
        "0, 0 FROM n");
    // The list's memory: its values in the data set and the rows the grid keeps to send.
    auto heldBytes = [](const TVouchersPreview& f) {
        std::size_t bytes = f.G.prop("rows").dump().size();
        for (std::size_t r = 0; r < f.db.recordCount(); ++r)
            for (std::size_t c = 0; c < f.db.fields().size(); ++c) {
                const db::Variant& v = f.db.value(r, c);
                bytes += sizeof v + (v.type() == db::VariantType::Text ? v.toString().size() : 0);
            }
        return bytes;
    };
    constexpr std::size_t kHeldRows = 2000;
    constexpr std::size_t kHeldBytes = 4'000'000;
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        m().IsRTL = arabic;
        TVouchersPreview& f = open();
        ts().click(f.btnFind);
        ASSERT_TRUE(f.db.active());
        EXPECT_EQ(f.db.recordCount(), kHeldRows);
        const web::Json& rows = f.G.prop("rows");
        EXPECT_EQ(rows.size(), f.db.recordCount());
        EXPECT_LT(heldBytes(f), kHeldBytes);
        // Newest first: the rows held are the head of the whole list.
        EXPECT_EQ(FieldAsIntSafe(f.db.value(0, static_cast<std::size_t>(f.db.fieldIndex("Voucher_date")))), 20240828);
        EXPECT_EQ(f.G.prop("notice"),
                  arabic ? "يعرض أول 2,000 من 35,005 سجلاً. ضيّق شروط البحث لعرض الباقي."
                         : "Showing the first 2,000 of 35,005 rows. Narrow the filter to see the rest.");
        web::Control* totals = f.find("lblTotals");
        ASSERT_NE(totals, nullptr);
        const std::string credits =
            web::fmt::number(2)(scalar("SELECT SUM(Credits) FROM Vouchers WHERE Hotel_id = 1 AND Deleted = 0"));
        const std::string debits =
            web::fmt::number(2)(scalar("SELECT SUM(Debits) FROM Vouchers WHERE Hotel_id = 1 AND Deleted = 0"));
        EXPECT_EQ(totals->prop("caption"), arabic ? "عدد السندات: 35,005   دائن: " + credits + "   مدين: " + debits
                                                  : "Vouchers: 35,005   Credits: " + credits + "   Debits: " + debits);
        // A narrow filter is held whole, without the notice.
        ts().type(f.xBillId, "40");
        ts().click(f.btnFind);
        EXPECT_EQ(listed(f), "2:1");
        EXPECT_TRUE(f.G.prop("notice").is_null() || f.G.prop("notice") == "") << f.G.prop("notice");
        ts().run([&] { f.close(); });
    }
}

// The opener needs the screen's right.
TEST_P(VouchersPreviewTest, RefusedOpenShowsNothing) {
    permissions({TzSecUsersFormPreviliges{"Vouchers_Preview", "", "", false, true, true, true}});
    ts().run([] { OpenVouchersPreview(); });
    EXPECT_EQ(shown<TVouchersPreview>(), nullptr);
    EXPECT_TRUE(ts().messages().empty());
}

VW_INSTANTIATE_ENGINES(VouchersPreviewTest);
