/*
 * Checks CopyCustomer, which carries a guest from one hotel's Customers rows to another's and
 * hands back the number he has there. Each test puts guests in hotel 1, copies them to hotel 2
 * through the fixture's session, then compares the returned number with the rows in the table. The
 * guest's name decides whether hotel 2 already has him, so the names chosen by the tests steer the
 * outcome.
 */
#include "session/customer_copy.h"

#include <gtest/gtest.h>

#include "session_test_fixture.h"

using db::Currency;

namespace {

// The guest's columns that travel with a copy.
constexpr const char* kGuestColumns =
    "Cust_name, Cust_Email, Gender, Birth_Date, Birth_DateH, ID_type, ID_number, ID_date, ID_dateH, ID_Exp_Date, "
    "ID_Exp_DateH, ID_office, SP_name, SP_address, SP_Phone, National_id, Job_id, Religion_id, Phone_1, Phone_2, "
    "Phone_3, Address, Is_blocked, Remarks, Acc_Cust_ID, User_id, IS_Company, Group_Cust_ID, Photo, Comp_id, "
    "Comp_name, Comp_Phone_1, Comp_Address";

// A session on a company database of its own with hotels 1 and 2; hotel 2 has customers 1 to 4.
class CustomerCopyTest : public sessiontest::CompanySessionTest {
protected:
    // Residents 1 to 4 make 5 the number a first copy gets.
    CustomerCopyTest() : CompanySessionTest(sessiontest::moment(2024, 3, 3, 9, 5)) {
        for (int id = 1; id <= 4; ++id)
            conn().exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (2, ?, ?)",
                        {id, "Resident " + std::to_string(id)});
    }

    // Debits of 500 and credits of 20 are set so that a copy which took the money along would show
    // it.
    void guest(int id, const std::string& name) {
        conn().exec(
            "INSERT INTO Customers (Hotel_id, Cust_id, Cust_name, Cust_Email, Gender, Birth_Date, ID_type, ID_number, "
            "ID_Exp_Date, SP_name, National_id, Job_id, Phone_1, Address, Is_blocked, Remarks, Debits, Credits, "
            "Acc_Cust_ID, User_id, IS_Company, Photo, Comp_name) VALUES (1, ?, ?, 'g@example.org', 2, 19800412, 1, "
            "1012345678, 20270101, 'Sponsor', 966, 4, '0550000000', 'Riyadh', 1, 'Quiet room', 500, 20, 3101, 5, 0, "
            "'p.png', 'Company')",
            {id, name});
    }
    // The target starts at 99, a number no customer here bears, so a target left untouched can be
    // told from one set to zero.
    Currency copy(int custId, Currency start = Currency::fromInt(99)) {
        Currency target = start;
        session_->run([&] { CopyCustomer(m(), 1, 2, Currency::fromInt(custId), target); });
        return target;
    }
    int customersOf(int hotel) {
        return static_cast<int>(conn().scalar("SELECT COUNT(*) FROM Customers WHERE Hotel_id = ?", {hotel}).toInt());
    }
    // Column names cannot be bound as parameters, so they are joined into the SQL text; the row
    // must exist.
    std::vector<db::Variant> row(int hotel, Currency id, const std::string& columns) {
        return conn()
            .query("SELECT " + columns + " FROM Customers WHERE Hotel_id = ? AND Cust_id = ?", {hotel, id})
            .rows()
            .at(0);
    }
};

}  // namespace

TEST_P(CustomerCopyTest, CopiesTheGuestOnceWithoutItsMoney) {
    guest(7, "Hala Saad");
    const Currency target = copy(7);
    EXPECT_EQ(target, Currency::fromInt(5));
    EXPECT_EQ(row(2, target, kGuestColumns), row(1, Currency::fromInt(7), kGuestColumns));
    EXPECT_EQ(row(2, target, "Debits, Credits"), (std::vector<db::Variant>{Currency(), Currency()}));

    // Found again by name: not copied twice.
    EXPECT_EQ(copy(7), target);
    EXPECT_EQ(customersOf(2), 5);
}

TEST_P(CustomerCopyTest, AGuestOfTheSameNameIsTakenAsItIs) {
    guest(7, "Resident 3");
    guest(8, "O'Neil");
    // Hotel 2's customer 3 already bears this name, so his number comes back and no row is added.
    EXPECT_EQ(copy(7), Currency::fromInt(3));
    EXPECT_EQ(customersOf(2), 4);
    // A quote in the name neither breaks the look-up nor copies the guest twice.
    EXPECT_EQ(copy(8), Currency::fromInt(5));
    EXPECT_EQ(copy(8), Currency::fromInt(5));
    EXPECT_EQ(customersOf(2), 5);
}

TEST_P(CustomerCopyTest, BlankOrMissingGuestsAreNotCopied) {
    guest(7, "   ");
    // The target goes from 99 to zero, and no error is recorded.
    EXPECT_EQ(copy(7), Currency());
    EXPECT_EQ(copy(42), Currency());
    EXPECT_EQ(customersOf(2), 4);
    EXPECT_TRUE(m().LastErrorMsg.empty());
}

TEST_P(CustomerCopyTest, AFailureIsKeptAndLogged) {
    guest(7, "Hala Saad");
    // With the table renamed, statements on Customers fail; the target then keeps its 99 instead
    // of becoming zero.
    conn().exec("ALTER TABLE Customers RENAME TO Customers_away");
    EXPECT_EQ(copy(7, Currency::fromInt(99)), Currency::fromInt(99));
    EXPECT_FALSE(m().LastErrorMsg.empty());
    EXPECT_NE(dailyLog().find("CopyCustomer:"), std::string::npos);
}

// GoogleTest runs TEST_P bodies only for an instantiated suite.
VW_INSTANTIATE_ENGINES(CustomerCopyTest);
