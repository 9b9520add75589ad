/*
 * Opens the window of customers who are renting now and checks its two linked lists: selecting a
 * customer in the first fills the second with that customer's units. The fixture's stays cover a
 * blocked customer, a customer who checked out and a second hotel that reuses the same ids. The
 * find window and `SelectCustomer` both move the selection, and the units have to follow it.
 */
#include "shell/renting_customers.h"

#include <gtest/gtest.h>

#include "customer_fixture.h"
#include "shell/customer_list.h"

using customertest::rights;

namespace {

// The third argument of `addStay` is the customer and the fourth the unit. In hotel 1, customer 1
// holds 101 and 102, customer 2 holds 102, and customer 3 has checked out.
class RentingCustomersTest : public customertest::CustomerFormTest {
protected:
    RentingCustomersTest() {
        addCustomer({.id = 1, .name = "Sara Ali"});
        addCustomer({.id = 2, .name = "Omar Hadi", .blocked = true});
        addCustomer({.id = 3, .name = "Basma"});
        // The same id as Sara in hotel 2. Lookups by id alone would mix the two customers.
        addCustomer({.id = 1, .name = "Other hotel", .hotel = 2});
        for (int h : {1, 2}) {
            exec("INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e) VALUES (?, 1, 'غرفة', ?)",
                 {h, h == 1 ? "Room" : "Suite of hotel 2"});
            for (const char* u : {"101", "102"})
                exec("INSERT INTO Units (Hotel_id, Unit_id, Unit_type) VALUES (?, ?, 1)", {h, u});
        }
        addStay(1, 1, 1, "101");
        addStay(1, 2, 1, "101");  // the same unit, dates and times again
        addStay(2, 1, 1, "102", false, 1, 20240701, 1000);
        addStay(3, 1, 2, "102");
        addStay(4, 1, 3, "101", /*checkedOut*/ true);
        // An open stay of customer 1 in hotel 2, which must add nothing to the lists of hotel 1.
        addStay(5, 1, 1, "101", false, /*hotel*/ 2);
    }

    // Gives null when the opener refuses to show the window.
    TRentingCustomers* open() {
        ts().run([] { OpenRentingCustomers(); });
        return shown<TRentingCustomers>();
    }
    std::vector<std::string> column(const web::DataSet& ds, const char* field) {
        std::vector<std::string> out;
        const auto col = static_cast<std::size_t>(ds.fieldIndex(field));
        for (std::size_t r = 0; r < ds.recordCount(); ++r) out.push_back(ds.value(r, col).toString());
        return out;
    }
};

}  // namespace

TEST_P(RentingCustomersTest, ListsCustomersWithOpenStaysAndTheirUnits) {
    permissions({rights("Renting_Customers", false)});
    EXPECT_EQ(open(), nullptr);
    // An empty list of permissions lets the window open: a right withholds it just when its entry
    // says so.
    permissions({});
    TRentingCustomers* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(column(f->dsCustomers, "Cust_id"), (std::vector<std::string>{"1", "2"}))
        << "a blocked customer with an open stay is listed; a checked-out one is not";
    EXPECT_EQ(column(f->dsUnits, "Unit_id"), (std::vector<std::string>{"101", "102"})) << "one row per unit stay";
    // Both hotels have unit type 1, so "Room" shows that the type's name is taken from hotel 1.
    EXPECT_EQ(column(f->dsUnits, "Name_e"), (std::vector<std::string>{"Room", "Room"}));
    EXPECT_EQ(f->grdUnits.columns()[2].format(db::Variant(20240630)), "2024-06-30");

    // Row 1 is customer 2, whose one open stay is in 102, so the units of customer 1 must be gone.
    ts().fire(f->grdCustomers, "click", {{"row", 1}});
    EXPECT_EQ(column(f->dsUnits, "Unit_id"), (std::vector<std::string>{"102"}));
}

TEST_P(RentingCustomersTest, FindOffersOnlyNonBlockedRentingCustomers) {
    TRentingCustomers* f = open();
    ASSERT_NE(f, nullptr);
    // Starts from customer 2, so that a later selection of customer 1 can be put down to the find
    // window.
    ts().fire(f->grdCustomers, "click", {{"row", 1}});
    ts().click(f->btnFind);
    TCustFind* find = shown<TCustFind>();
    ASSERT_NE(find, nullptr);
    ts().click(find->btnRun);
    ASSERT_EQ(find->dsFound.recordCount(), 1u) << "Omar is blocked, Basma checked out";
    ts().click(find->btnOk);
    // Picking a customer there moves the list to the matching row, and the units are loaded again
    // for it.
    EXPECT_EQ(f->dsCustomers.field("Cust_id").toInt(), 1);
    EXPECT_EQ(column(f->dsUnits, "Unit_id"), (std::vector<std::string>{"101", "102"}));

    // A customer who checked out meanwhile is not in the list.
    ts().run([&] { f->SelectCustomer(db::Currency::fromInt(3)); });
    EXPECT_EQ(lastMessage(), "No matched name found.");
    // A customer who is not found leaves the selection where it was.
    EXPECT_EQ(f->dsCustomers.field("Cust_id").toInt(), 1);
}

VW_INSTANTIATE_ENGINES(RentingCustomersTest);
