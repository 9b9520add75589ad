#include "board/rent_services.h"

#include <gtest/gtest.h>

#include "refusing_connection.h"
#include "rent_rows_fixture.h"
#include "session/bill_figures.h"

using db::Currency;
using sessiontest::money;

namespace {

// Hotel 1, guest 5 with bill 1: a two-night stay at 100 from 1 July 2024 and 15 % tax; services
// 1 (laundry) and 2 (food) in the hotel's list, 3 only in another hotel's.
class RentServicesTest : public boardtest::RentRowsTest<TRentServices> {
protected:
    RentServicesTest() {
        m().SetupData.Taxpercentage = Currency::fromInt(15);
        for (const auto& [hotel, item, name] : {std::tuple{1, 1, "Laundry"}, {1, 2, "Food"}, {2, 3, "Parking"}})
            exec("INSERT INTO Lists (Hotel_id, List_Id, Item_Id, Name_a, Name_e) VALUES (?, 5, ?, ?, ?)",
                 {hotel, item, name, name});
        exec(
            "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Checked_out) "
            "VALUES (1, 1, 20240701, 0, 5, ?)",
            {false});
        exec(
            "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Time_in, Date_out, Time_out, "
            "Rate_type, Rate, Freq, Checked_out) VALUES (1, 1, 1, 5, '101', 20240701, 905, 20240703, 1200, 0, 100, 2, "
            "?)",
            {false});
        ts().run([&] { ASSERT_TRUE(ReCalcBill(m(), 1, Currency::fromInt(1))); });
        stayTotal = total();
        // The bill's first recalculation books its total on the guest's ledger.
        EXPECT_EQ(ledger(), stayTotal);
        open([](TRentRowsChanged changed) { OpenRentServices(Currency::fromInt(1), std::move(changed)); });
    }

    Currency total() { return scalar("SELECT Total_Cost FROM Bills_a WHERE Bill_id = 1").toCurrency(); }
    // The guest's closing balance of July 2024 in the customer ledger.
    Currency ledger() {
        return scalar("SELECT COALESCE(SUM(End_debits - End_credits), 0) FROM Cust_ledger WHERE Cust_id = 5")
            .toCurrency();
    }
    // What the ledger holds beyond the stay: the services with their tax.
    Currency ledgerOfServices() { return ledger() - stayTotal; }
    long long services() { return count("SELECT COUNT(*) FROM Bills_c"); }

    struct Row {
        int service = 1;
        int date = 20240701;
        const char* qty = "1";
        const char* cost = "10";
    };
    void fill(const Row& r) {
        ts().run([&] {
            f->ds.setField("Service_id", r.service);
            f->ds.setField("Service_date", r.date);
            f->ds.setField("Qty", money(r.qty));
            f->ds.setField("Cost", money(r.cost));
        });
    }
    std::string add(const Row& r) {
        return addRow([&] { fill(r); });
    }

    Currency stayTotal;
};

TEST_P(RentServicesTest, ASavedServiceIsBookedAndTotalledWithTheBill) {
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->CustName.caption(), "Guest");
    EXPECT_EQ(stayTotal, Currency::fromInt(230));
    struct Case {
        const char* name;
        Row row;
        const char* refusal;  // "" when the row is saved
        const char* amount;   // what the bill rises by: the service and its 15 % tax, to the halala
    } cases[] = {
        {"two at 10 inside the stay", {1, 20240702, "2", "10"}, "", "23"},
        {"a fraction of a unit", {2, 20240701, "1.5", "12.5"}, "", "21.56"},  // 18.75 and 2.8125
        {"a free service", {1, 20240701, "1", "0"}, "", "0"},
        {"a day after the stay ended", {1, 20240705, "1", "10"}, "", "11.5"},
        {"a day before the stay began", {1, 20240630, "1", "10"}, "Illegal service date.", "0"},
        {"no quantity", {1, 20240701, "0", "10"}, "Incorrect quantity.", "0"},
        {"a negative price", {1, 20240701, "1", "-1"}, "Incorrect cost.", "0"},
        {"no service", {0, 20240701, "1", "10"}, "Incorrect service.", "0"},
        {"another hotel's service", {3, 20240701, "1", "10"}, "Incorrect service.", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Currency before = total(), ledgerBefore = ledger();
        const long long rowsBefore = services();
        const int changesBefore = changes;
        EXPECT_EQ(add(c.row), c.refusal);
        const bool saved = *c.refusal == 0;
        EXPECT_EQ(services(), rowsBefore + (saved ? 1 : 0));
        EXPECT_EQ(total() - before, money(c.amount));
        EXPECT_EQ(ledger() - ledgerBefore, total() - before) << "the ledger moves by the service and its tax";
        EXPECT_EQ(changes, changesBefore + (saved ? 1 : 0));
        // A refused row stays in edit with what was typed.
        EXPECT_EQ(f->ds.editing(), !saved);
        if (!saved) ts().click(f->btnCancel);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_c WHERE Row_id BETWEEN 1 AND 4 AND User_id = 2 AND Hotel_id = 1"), 4);
}

TEST_P(RentServicesTest, EditingReplacesTheOldAmountAndDeletingTakesItOut) {
    ASSERT_EQ(add({1, 20240701, "2", "10"}), "");
    ASSERT_EQ(add({2, 20240701, "1", "40"}), "");
    EXPECT_EQ(ledgerOfServices(), money("69"));

    // Two at 10 becomes three at 10: the ledger takes out 23 and books 34.5, the tax with each.
    ts().run([&] { ASSERT_TRUE(f->ds.locate("Row_id", 1)); });
    ts().run([&] { f->ds.edit(); });
    fill({1, 20240701, "3", "10"});
    ts().click(f->btnSave);
    EXPECT_EQ(ledgerOfServices(), money("80.5"));
    EXPECT_EQ(total(), stayTotal + money("80.5"));
    EXPECT_EQ(scalar("SELECT Qty FROM Bills_c WHERE Row_id = 1").toCurrency(), Currency::fromInt(3));

    // The delete asks first; the bill and the ledger follow at once, not at the next save.
    ts().run([&] { ASSERT_TRUE(f->ds.locate("Row_id", 2)); });
    ts().click(f->btnDel);
    EXPECT_EQ(ts().openDialog()["text"], "Delete this record");
    ts().answer(web::mrNo);
    EXPECT_EQ(services(), 2);
    ts().click(f->btnDel);
    ts().answer(web::mrYes);
    EXPECT_EQ(services(), 1);
    EXPECT_EQ(total(), stayTotal + money("34.5"));
    EXPECT_EQ(ledgerOfServices(), money("34.5"));
    EXPECT_EQ(changes, 4);
}

TEST_P(RentServicesTest, ABillThatCannotBeRecalculatedKeepsNoneOfTheSave) {
    connectTo(tdb_, [](std::unique_ptr<db::Connection> inner) -> std::unique_ptr<db::Connection> {
        return std::make_unique<boardtest::RefusingConnection>(std::move(inner), "Update Bills_a Set Added_Tax_Perc");
    });
    EXPECT_EQ(add({1, 20240701, "2", "10"}).rfind("The bill could not be recalculated", 0), 0u);
    EXPECT_TRUE(f->ds.editing()) << "the typed row stays for another try";
    EXPECT_EQ(services(), 0);
    EXPECT_EQ(ledgerOfServices(), Currency());
    EXPECT_EQ(total(), stayTotal);
    EXPECT_EQ(changes, 0);
}

TEST_P(RentServicesTest, ActionsWithoutTheirRightAreRefused) {
    ASSERT_EQ(add({}), "");
    expectChangesRefused("Rent_Services");
    EXPECT_EQ(services(), 1);

    // Without the right to open, the opener shows nothing.
    permissions({mastertest::rights("Rent_Services", false)});
    ts().run([] { OpenRentServices(Currency::fromInt(1)); });
    int shownForms = 0;
    for (auto& form : ts().session().forms())
        if (dynamic_cast<TRentServices*>(form.get()) && form->showing()) ++shownForms;
    EXPECT_EQ(shownForms, 1);
}

}  // namespace

VW_INSTANTIATE_ENGINES(RentServicesTest);
