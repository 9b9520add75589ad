/*
 * Checks the wording and the arithmetic of balance texts: debits minus credits, shown as an
 * unsigned amount with a debtor or creditor word in English or Arabic, or as an empty string. One
 * table feeds amounts straight to the formatter; the database tests insert customers, ledger
 * months and bills, then read them back through the session's model. Rows of a second hotel and a
 * deleted bill are planted so that a query with too loose a filter gives a different figure.
 */
#include "session/balance_texts.h"

#include <gtest/gtest.h>

#include "session_test_fixture.h"

using db::Currency;

namespace {

using sessiontest::money;

// A logged-in session of hotel 1 on a company database of its own.
class BalanceTextsTest : public sessiontest::CompanySessionTest {
protected:
    BalanceTextsTest() : CompanySessionTest(std::nullopt) {}

    void customer(int hotel, int cust, const char* debits, const char* credits) {
        conn().exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name, Debits, Credits) VALUES (?, ?, 'G', ?, ?)",
                    {hotel, cust, money(debits), money(credits)});
    }
    // Each bill belongs to customer 7 and carries insurance debits of 100 against credits of 250,
    // so its insurance balance is -150 whatever the other arguments are. The group argument is
    // stored as Main_Bill_id.
    void bill(int hotel, int bill, int group, const char* total, const char* credits, bool deleted = false) {
        conn().exec(
            "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Main_Bill_id, Total_Cost, "
            "Credits, InsuranceDebits, InsuranceCredits, Deleted) VALUES (?, ?, 20240301, 0, 7, ?, ?, ?, 100, 250, ?)",
            {hotel, bill, group, money(total), money(credits), deleted});
    }
};

}  // namespace

// A balance reads as every money figure of a screen, to the halala with both decimals.
TEST(BalanceText, NamesWhoOwesWhom) {
    // The sign only picks the word. Emptiness follows the rounded amount: 0.0001 gives no text,
    // while 0.005 rounds up to 0.01 and keeps its word.
    struct Case {
        const char* value;
        bool arabic;
        const char* expected;
    } cases[] = {
        {"150.5", false, "150.50 Debitor"},
        {"-150.5", false, "150.50 Creditor"},
        {"-150.5", true, "150.50 دائن"},
        {"0.0001", true, ""},
        {"0.005", true, "0.01 مدين"},
        {"-1200", false, "1,200.00 Creditor"},
        {"-333.3333", false, "333.33 Creditor"},
        {"0", false, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(BalanceText(money(c.value), c.arabic), c.expected) << c.value;
}

TEST_P(BalanceTextsTest, BalancesOfTheSessionsHotel) {
    // Customer 8 is settled in hotel 1 (50 - 50), but the same id in hotel 2 would read as 10.00
    // Creditor.
    customer(1, 7, "300", "100");
    customer(1, 8, "50", "50");
    customer(2, 8, "0", "10");
    conn().exec(
        "INSERT INTO Cust_ledger (Hotel_id, Cust_id, Year_id, Month_id, End_debits, End_credits) VALUES (1, 7, 2024, "
        "2, 0, 75), (2, 7, 2024, 2, 9, 0)");
    // Group 10 of hotel 1 comes to (1000 - 400) + (200 - 300) = 500. Counting the deleted bill
    // would make it 1000, and counting hotel 2's bill 570.
    bill(1, 1, 10, "1000", "400");
    bill(1, 2, 10, "200", "300");
    bill(1, 3, 10, "500", "0", true);
    bill(2, 4, 10, "70", "0");

    struct Case {
        const char* name;
        // Deferred, so that m() is evaluated inside call() and not while the table is built.
        std::function<std::string()> fn;
        const char* expected;
    } cases[] = {
        {"customer now", [&] { return CustomerBalanceText(m(), 0, 0, Currency::fromInt(7)); }, "200.00 Debitor"},
        {"customer settled", [&] { return CustomerBalanceText(m(), 0, 0, Currency::fromInt(8)); }, ""},
        {"customer at a month's end", [&] { return CustomerBalanceText(m(), 2024, 2, Currency::fromInt(7)); },
         "75.00 Creditor"},
        {"a month without a row", [&] { return CustomerBalanceText(m(), 2024, 3, Currency::fromInt(7)); }, ""},
        {"bill", [&] { return BillBalanceText(m(), Currency::fromInt(1)); }, "600.00 Debitor"},
        {"bill id 0", [&] { return BillBalanceText(m(), Currency()); }, ""},
        {"insurance", [&] { return InsuranceBalanceText(m(), Currency::fromInt(2)); }, "150.00 Creditor"},
        {"insurance of bill id 0", [&] { return InsuranceBalanceText(m(), Currency()); }, ""},
        // Every live member of the group, not whichever one a look-up meets first.
        {"group", [&] { return GroupBalanceText(m(), Currency::fromInt(10)); }, "500.00 Debitor"},
        {"group id 0", [&] { return GroupBalanceText(m(), Currency()); }, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(call(c.fn), c.expected) << c.name;
    // Zero ids, a settled customer and a month without a row give empty text without raising a
    // message.
    EXPECT_TRUE(session_->messages().empty());

    // Switched only after the table, whose expected words are English.
    m().IsRTL = true;
    EXPECT_EQ(call([&] { return BillBalanceText(m(), Currency::fromInt(2)); }), "100.00 دائن");
    EXPECT_EQ(call([&] { return CustomerBalanceText(m(), 0, 0, Currency::fromInt(7)); }), "200.00 مدين");
}

TEST_P(BalanceTextsTest, AYearWithoutAMonthIsRefused) {
    customer(1, 7, "300", "100");
    // Starts non-zero so that the zero checked below must come from the refused call.
    Currency balance = money("1");
    session_->run([&] { balance = GetCustomerBalance(m(), 2024, 0, Currency::fromInt(7)); });
    EXPECT_EQ(balance, Currency());
    ASSERT_EQ(session_->messages().size(), 1u);
    EXPECT_EQ(session_->messages()[0], "[CustBalance]\nYou can ignore both year and month or specify both of them.");
    m().IsRTL = true;
    // The opposite half, a month without a year, is refused too. Messages accumulate, so this one
    // lands at index 1.
    EXPECT_EQ(call([&] { return CustomerBalanceText(m(), 0, 2, Currency::fromInt(7)); }), "");
    ASSERT_EQ(session_->messages().size(), 2u);
    EXPECT_EQ(session_->messages()[1], "[CustBalance]\nيجب إهمال إدخال رقم العام والشهر أو إدخالهما معاً.");
}

VW_INSTANTIATE_ENGINES(BalanceTextsTest);
