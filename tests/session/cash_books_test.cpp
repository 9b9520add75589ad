/*
 * Checks the cash book functions against a real database: balances by book, pay method, period and
 * cashier, the rule that cash may not fall below zero, and the cancelling of vouchers. Tests place
 * vouchers with voucher(), which writes the row alone, or with book(), which also moves the bill,
 * reservation and ledgers. They call the functions inside the session through call() and compare
 * sums or a text snapshot of the money tables. Cancelling takes back what booking added, so a
 * hand-made voucher of the normal book needs book() before its cancellation can balance.
 */
#include "session/cash_books.h"

#include <gtest/gtest.h>

#include "database/sample_database.h"
#include "session/ledgers.h"
#include "session_test_fixture.h"

using db::Currency;

namespace {

using sessiontest::kToday;
// The days on either side of D separate the sums before the day, on the day and up to the day: a
// voucher on kAfter must appear in none of them.
constexpr int D = 20240310;
constexpr int kBefore = 20240309;
constexpr int kAfter = 20240311;

using sessiontest::money;

// A logged-in session of user 5 on a company database of its own, hotels 1 and 2, on a fixed clock.
class CashBooksTest : public sessiontest::CompanySessionTest {
protected:
    CashBooksTest() : CompanySessionTest(sessiontest::moment(2024, 3, 3, 9, 5)) {
        conn().exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (1, 'One'), (2, 'Two')");
        m().UserInfo.User_id = 5;
    }

    // Types 0 to 4 are the normal book (collection, outlay, adjustment, deposit, draw), 5 to 8 the
    // insurance book, 9 and 10 the cheque and card draws. Pay method 0 is cash, 1 cheque, 2 card.
    // Credits come before debits in the parameters but after them in the column list, so the value
    // list swaps the two. Bills, reservations and ledgers stay untouched.
    void voucher(int type, int id, int date, int user, int payMethod, const char* credits, const char* debits,
                 int cust = 0, int bill = 0, bool deleted = false, int hotel = 1) {
        conn().exec(
            "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Cust_id, Bill_id, Debits, "
            "Credits, Pay_method, User_id, Deleted) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {hotel, type, id, date, cust, bill, money(debits), money(credits), payMethod, user, deleted});
    }
    // A voucher as the voucher forms write it: the row, the bill's or reservation's credits, and
    // the customer's and the hotel's ledgers.
    void book(int type, int id, int date, int user, int payMethod, const char* credits, const char* debits, int cust,
              int bill) {
        voucher(type, id, date, user, payMethod, credits, debits, cust, bill);
        // A voucher counts for a bill as credits less debits: an outlay of 100 gives -100 and
        // lowers the bill's credits.
        const Currency net = money(credits) - money(debits);
        if (bill > 0)
            conn().exec("UPDATE Bills_a SET Credits = Credits + ? WHERE Hotel_id = 1 AND Bill_id = ?", {net, bill});
        // A negative bill number stands for a reservation, so -5 is Trans_id 5. Deposits and draws
        // (types 3 and 4) are left out here, although on a real bill they do count.
        if (bill < 0 && type <= 2)
            conn().exec("UPDATE Reservations SET Credits = Credits + ? WHERE Hotel_id = 1 AND Trans_id = ?",
                        {net, -bill});
        // A failed ASSERT leaves just this lambda: the failure is recorded, but book() and the
        // test that called it go on.
        session_->run([&] {
            if (cust > 0) {
                ASSERT_TRUE(
                    DoUpdateCustLedger(m(), 5, 1, Currency::fromInt(cust), date, money(debits), money(credits)));
            }
            // Cheques and cards never reach the cash ledger, and neither does an adjustment, even
            // one with pay method 0.
            if (payMethod == 0 && type != 2) {
                // Cash comes in on a collection's credit: the hotel's cash ledger takes it as a debit.
                ASSERT_TRUE(DoUpdateCashLedger(m(), 5, 1, date, money(credits), money(debits)));
            }
        });
    }
    void customer(int cust) {
        conn().exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, ?, 'Guest')", {cust});
    }
    // Credits starts at 0 rather than NULL, because book() adds to the stored value and NULL plus
    // an amount stays NULL in SQL. The reservation helper does the same.
    void bill(int bill, int cust, const char* total, bool checkedOut = false) {
        conn().exec(
            "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Total_Cost, Credits, Checked_out) "
            "VALUES (1, ?, 20240301, 0, ?, ?, 0, ?)",
            {bill, cust, money(total), checkedOut});
    }
    void reservation(int trans, int cust) {
        conn().exec(
            "INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Cust_id, Credits, "
            "Voucher_id) VALUES (1, ?, 20240301, 0, 900, ?, 0, 0)",
            {trans, cust});
    }

    // User 5 of hotel 1 does the cancelling, while the vouchers mostly belong to other cashiers.
    // The cash check therefore has to look at the voucher's own cashier.
    bool cancel(int type, int id) {
        return call([&] { return DeleteVoucher(m(), 5, 1, type, id); });
    }
    bool cancelInsurance(int type, int id) {
        return call([&] { return DeleteInsuranceVoucher(m(), 1, type, id); });
    }
    bool isDeleted(int type, int id) {
        return conn()
            .scalar("SELECT Deleted FROM Vouchers WHERE Hotel_id = 1 AND Voucher_type = ? AND Voucher_id = ?",
                    {type, id})
            .toBool();
    }
    Currency value(const std::string& sql, const db::Params& params = {}) {
        return conn().scalar(sql, params).toCurrency();
    }
    // Every money row a cancellation may touch, as text, to see that a refused one changes nothing.
    std::string moneySnapshot() {
        std::string out;
        for (const char* sql : {"SELECT * FROM Vouchers ORDER BY Voucher_type, Voucher_id",
                                "SELECT * FROM Cust_ledger ORDER BY Cust_id, Year_id, Month_id",
                                "SELECT * FROM Cash_ledger ORDER BY Year_id, Month_id",
                                "SELECT Bill_id, Credits, InsuranceCredits FROM Bills_a ORDER BY Bill_id",
                                "SELECT Trans_id, Credits FROM Reservations ORDER BY Trans_id",
                                "SELECT Cust_id, Debits, Credits FROM Customers ORDER BY Cust_id"}) {
            const db::Recordset rs = conn().query(sql);
            for (const auto& row : rs.rows()) {
                for (const auto& v : row) out += v.toString() + "|";
                out += "\n";
            }
        }
        return out;
    }
};

}  // namespace

// The amounts are chosen so that a voucher counted by mistake shows in the sum. For cashier 1,
// cash up to D is 1000 - 200 = 800; the 7 of the next day, the 5000 adjustment, the cancelled 400
// and the 9000 of hotel 2 would each change it. For all cashiers it is 800 + 50 - 30 = 820.
TEST_P(CashBooksTest, BalanceOperationsCountTheirBookPayMethodPeriodAndCashier) {
    // Cash of the normal book. Adjustments, cancelled vouchers and other hotels count nowhere.
    voucher(0, 1, kBefore, 1, 0, "1000", "0");
    voucher(1, 1, D, 1, 0, "0", "200");
    voucher(3, 1, D, 2, 0, "50", "0");
    voucher(4, 1, kBefore, 2, 0, "0", "30");
    voucher(0, 2, kAfter, 1, 0, "7", "0");
    voucher(2, 1, D, 1, 0, "5000", "0");
    voucher(0, 3, D, 1, 0, "400", "0", 0, 0, true);
    voucher(0, 1, D, 1, 0, "9000", "0", 0, 0, false, 2);
    // Cheques, with a cheque draw; cards, with a card draw and a cheque draw that does not count.
    voucher(0, 4, kBefore, 1, 1, "300", "0");
    // Cashier 1 holds 300 - 100 = 200 in cheques up to D. The 60 taken by cashier 2 shows in the
    // day's total for everybody, but not here.
    voucher(9, 1, D, 1, 1, "0", "100");
    voucher(0, 5, D, 2, 1, "60", "0");
    voucher(0, 6, D, 1, 2, "500", "0");
    voucher(10, 1, kBefore, 2, 2, "0", "20");
    // A type 9 draw with the card pay method has to stay out of the card sums: cashier 1 keeps
    // 500, not 497.
    voucher(9, 2, D, 1, 2, "0", "3");
    // The insurance book in its three pay methods.
    voucher(5, 1, kBefore, 1, 0, "800", "0");
    // Cash of the insurance book up to D is 800 - 100 = 700 for cashier 1 and 40 - 10 = 30 for
    // cashier 2, together 730.
    voucher(6, 1, D, 1, 0, "0", "100");
    voucher(7, 1, D, 2, 0, "40", "0");
    voucher(8, 1, kBefore, 2, 0, "0", "10");
    voucher(5, 2, kBefore, 1, 1, "250", "0");
    voucher(6, 2, D, 2, 1, "0", "25");
    voucher(5, 3, kBefore, 2, 2, "120", "0");
    voucher(6, 3, D, 1, 2, "0", "12");

    TUniMainModule& s = m();
    // The expected balance is text, turned into an amount by money(). The value that means "all
    // cashiers" differs between functions: CashAmount is called with 0 and CashInsuranceAmount
    // with -1, while for CheckAmount 0 is a cashier without vouchers.
    struct Balance {
        const char* name;
        std::function<Currency()> fn;
        const char* expected;
    } balances[] = {
        {"CashAmount user", [&] { return CashAmount(s, 1, 1, D); }, "800"},
        {"CashAmount all", [&] { return CashAmount(s, 1, 0, D); }, "820"},
        {"UntilDayCashAmount", [&] { return UntilDayCashAmount(s, 1, 2, D); }, "20"},
        {"PreviousCashAmount", [&] { return PreviousCashAmount(s, 1, D); }, "970"},
        {"PreviousCashAmountUser", [&] { return PreviousCashAmountUser(s, 1, D, 2); }, "-30"},
        {"PreviousCheckAmount", [&] { return PreviousCheckAmount(s, 1, D); }, "300"},
        {"PreviousCheckAmountUser", [&] { return PreviousCheckAmountUser(s, 1, D, 2); }, "0"},
        {"CheckAmount", [&] { return CheckAmount(s, 1, D, 1); }, "200"},
        {"CheckAmount user 0 is nobody", [&] { return CheckAmount(s, 1, D, 0); }, "0"},
        {"PreviousCreditCardAmount", [&] { return PreviousCreditCardAmount(s, 1, D); }, "-20"},
        {"PreviousCreditCardAmountUser", [&] { return PreviousCreditCardAmountUser(s, 1, D, 1); }, "0"},
        {"CreditCardAmount", [&] { return CreditCardAmount(s, 1, D, 1); }, "500"},
        {"CashInsuranceAmount user", [&] { return CashInsuranceAmount(s, 1, 1, D); }, "700"},
        {"CashInsuranceAmount all", [&] { return CashInsuranceAmount(s, 1, -1, D); }, "730"},
        {"UntilDayCashInsuranceAmount", [&] { return UntilDayCashInsuranceAmount(s, 1, 2, D); }, "30"},
        {"PreviousCashInsuranceAmount", [&] { return PreviousCashInsuranceAmount(s, 1, D); }, "790"},
        {"PreviousCashInsuranceAmountUser", [&] { return PreviousCashInsuranceAmountUser(s, 1, D, 2); }, "-10"},
        {"PreviousCheckInsuranceAmount", [&] { return PreviousCheckInsuranceAmount(s, 1, D); }, "250"},
        {"PreviousCheckInsuranceAmountUser", [&] { return PreviousCheckInsuranceAmountUser(s, 1, D, 2); }, "0"},
        {"PreviousCreditCardInsuranceAmount", [&] { return PreviousCreditCardInsuranceAmount(s, 1, D); }, "120"},
        {"PreviousCreditCardInsuranceAmountUser", [&] { return PreviousCreditCardInsuranceAmountUser(s, 1, D, 2); },
         "120"},
    };
    for (const Balance& b : balances) EXPECT_EQ(call(b.fn), money(b.expected)) << b.name;

    using Sums = std::function<bool(Currency&, Currency&)>;
    // These functions return the day's two sides separately instead of a net amount, and report
    // success through the result. Cash on D is 50 in and 200 out, with nothing from the day
    // before.
    struct Day {
        const char* name;
        Sums fn;
        const char *credits, *debits;
    } days[] = {
        {"CurrentCashAmount", [&](Currency& c, Currency& d) { return CurrentCashAmount(s, 1, D, c, d); }, "50", "200"},
        {"CurrentCashAmountUser", [&](Currency& c, Currency& d) { return CurrentCashAmountUser(s, 1, D, 2, c, d); },
         "50", "0"},
        {"CurrentCheckAmount", [&](Currency& c, Currency& d) { return CurrentCheckAmount(s, 1, D, c, d); }, "60",
         "100"},
        {"CurrentCheckAmountUser", [&](Currency& c, Currency& d) { return CurrentCheckAmountUser(s, 1, D, 1, c, d); },
         "0", "100"},
        {"CurrentCreditCardAmount", [&](Currency& c, Currency& d) { return CurrentCreditCardAmount(s, 1, D, c, d); },
         "500", "0"},
        {"CurrentCreditCardAmountUser",
         [&](Currency& c, Currency& d) { return CurrentCreditCardAmountUser(s, 1, D, 2, c, d); }, "0", "0"},
        {"CurrentCashInsuranceAmount",
         [&](Currency& c, Currency& d) { return CurrentCashInsuranceAmount(s, 1, D, c, d); }, "40", "100"},
        {"CurrentCashInsuranceAmountUser",
         [&](Currency& c, Currency& d) { return CurrentCashInsuranceAmountUser(s, 1, D, 1, c, d); }, "0", "100"},
        {"CurrentCheckInsuranceAmount",
         [&](Currency& c, Currency& d) { return CurrentCheckInsuranceAmount(s, 1, D, c, d); }, "0", "25"},
        {"CurrentCheckInsuranceAmountUser",
         [&](Currency& c, Currency& d) { return CurrentCheckInsuranceAmountUser(s, 1, D, 2, c, d); }, "0", "25"},
        {"CurrentCreditCardInsuranceAmount",
         [&](Currency& c, Currency& d) { return CurrentCreditCardInsuranceAmount(s, 1, D, c, d); }, "0", "12"},
        {"CurrentCreditCardInsuranceAmountUser",
         [&](Currency& c, Currency& d) { return CurrentCreditCardInsuranceAmountUser(s, 1, D, 1, c, d); }, "0", "12"},
    };
    for (const Day& d : days) {
        // Starting from -1 makes an output that was never written fail, even where the expected
        // sum is 0.
        Currency credits = money("-1"), debits = money("-1");
        EXPECT_TRUE(call([&] { return d.fn(credits, debits); })) << d.name;
        EXPECT_EQ(credits, money(d.credits)) << d.name;
        EXPECT_EQ(debits, money(d.debits)) << d.name;
    }
    // The table holds every operation once, named as called.
    ASSERT_EQ(CashBalanceRules().size(), 30u);
    for (const TCashBalanceRule& r : CashBalanceRules()) EXPECT_EQ(&CashBalanceRule(r.Op), &r) << r.Name;
}

TEST_P(CashBooksTest, AFailingBalanceGivesZeroAndNamesItself) {
    // With the table gone each query fails. A balance then comes back as zero, so the caller can
    // tell the failure from an empty book by LastErrorMsg alone.
    conn().exec("ALTER TABLE Vouchers RENAME TO Vouchers_away");
    EXPECT_EQ(call([&] { return PreviousCheckAmountUser(m(), 1, D, 1); }), Currency());
    EXPECT_FALSE(m().LastErrorMsg.empty());
    // The two outputs start unequal and above zero, so that clearing, overwriting or swapping them
    // on failure would show. The result is the sign not to use them.
    Currency credits = money("3"), debits = money("4");
    EXPECT_FALSE(call([&] { return CurrentCashInsuranceAmount(m(), 1, D, credits, debits); }));
    EXPECT_EQ(credits, money("3"));
    EXPECT_EQ(debits, money("4"));
    const std::string log = dailyLog();
    EXPECT_NE(log.find("PreviousCheckAmountUser:"), std::string::npos);
    EXPECT_NE(log.find("CurrentCashInsuranceAmount:"), std::string::npos);
}

// Cashier 1's cash runs 100, then 50 from the 3rd, then 70 from the 5th. An outlay of 40 on the
// 1st leaves 60, 10 and 30 and passes; one of 60 leaves 40 and then -10 on the 3rd, so a later day
// refuses it. Exactly zero is allowed.
TEST_P(CashBooksTest, ValidationKeepsTheCashiersCashAboveZeroOnEveryDay) {
    // Cashier 1: +100 on the 1st, -50 on the 3rd, +20 on the 5th; cashier 2: +500 on the 1st.
    // Card money and the insurance book are apart.
    voucher(0, 1, 20240301, 1, 0, "100", "0");
    voucher(1, 1, 20240303, 1, 0, "0", "50");
    voucher(3, 1, 20240305, 1, 0, "20", "0");
    voucher(0, 2, 20240301, 2, 0, "500", "0");
    voucher(0, 3, 20240302, 1, 2, "1000", "0");
    voucher(5, 1, 20240301, 1, 0, "80", "0");
    // ChangedDay and LaterDay pick the expected message: cash falls short on the first day the
    // change touches, or on one after it. Refused means the function returns false without setting
    // a message, as for types outside its book.
    enum Result { Pass, ChangedDay, LaterDay, Refused };
    // A date of 0 means that side is absent: no old date is a new voucher, no new date a cancelled
    // one, and both given a changed one. User 0 checks all cashiers together. Moving the outlay
    // from the 3rd to the 9th and raising it to 500 gives 120 - 500 = -380 on the 9th, reported as
    // a later day because the change begins on the 3rd.
    struct Case {
        const char* name;
        int user, newDate;
        const char* newAmount;
        int oldDate;
        const char* oldAmount;
        int type;
        Result expected;
    } cases[] = {
        {"new outlay the day can bear", 1, 20240301, "40", 0, "0", 1, Pass},
        {"new outlay a later day cannot bear", 1, 20240301, "60", 0, "0", 1, LaterDay},
        {"new draw beyond the day's cash", 1, 20240305, "71", 0, "0", 4, ChangedDay},
        {"new outlay of all cashiers", 0, 20240301, "60", 0, "0", 1, Pass},
        {"new collection", 1, 20240301, "1000000", 0, "0", 0, Pass},
        {"cancelled outlay", 1, 0, "0", 20240303, "50", 1, Pass},
        {"cancelled collection a later day cannot spare", 1, 0, "0", 20240301, "100", 0, LaterDay},
        {"cancelled deposit", 1, 0, "0", 20240305, "20", 3, Pass},
        {"collection moved past the outlay", 1, 20240304, "100", 20240301, "100", 0, LaterDay},
        {"collection moved a day, before the outlay", 1, 20240302, "100", 20240301, "100", 0, Pass},
        {"outlay moved earlier", 1, 20240302, "50", 20240303, "50", 1, Pass},
        {"outlay moved earlier and raised", 1, 20240301, "101", 20240303, "50", 1, ChangedDay},
        {"outlay moved beyond every voucher and raised", 1, 20240309, "500", 20240303, "50", 1, LaterDay},
        {"outlay lowered", 1, 20240303, "10", 20240303, "50", 1, Pass},
        {"unchanged", 1, 20240303, "50", 20240303, "50", 1, Pass},
        {"neither date", 1, 0, "0", 0, "0", 1, Pass},
        {"adjustment", 1, 20240301, "1", 0, "0", 2, Refused},
        {"insurance type", 1, 20240301, "1", 0, "0", 6, Refused},
    };
    for (const Case& c : cases) {
        // The marker shows whether the call wrote a message: after a pass or a plain refusal it
        // must still be there.
        m().LastErrorMsg = "before";
        const bool ok = call([&] {
            return ValidateCashLedger(m(), 1, c.user, c.newDate, money(c.newAmount), c.oldDate, money(c.oldAmount),
                                      c.type, true);
        });
        EXPECT_EQ(ok, c.expected == Pass) << c.name;
        const std::string expected = c.expected == ChangedDay ? std::string(kCashBelowZeroE)
                                     : c.expected == LaterDay ? std::string(kCashBelowZeroLaterE)
                                                              : "before";
        EXPECT_EQ(m().LastErrorMsg, expected) << c.name;
    }

    // The insurance twin counts its own book only.
    EXPECT_TRUE(call([&] { return ValidateInsuranceCashLedger(m(), 1, 1, 20240301, money("80"), 0, {}, 6, true); }));
    EXPECT_FALSE(call([&] { return ValidateInsuranceCashLedger(m(), 1, 1, 20240301, money("81"), 0, {}, 8, true); }));
    EXPECT_EQ(m().LastErrorMsg, kCashBelowZeroE);
    EXPECT_FALSE(call([&] { return ValidateInsuranceCashLedger(m(), 1, 1, 20240301, money("1"), 0, {}, 1, true); }));

    // Without SetMessage the refusal leaves the last error alone; an Arabic session gets Arabic.
    m().LastErrorMsg = "before";
    EXPECT_FALSE(call([&] { return ValidateCashLedger(m(), 1, 1, 20240301, money("60"), 0, {}, 1, false); }));
    EXPECT_EQ(m().LastErrorMsg, "before");
    m().IsRTL = true;
    EXPECT_FALSE(call([&] { return ValidateCashLedger(m(), 1, 1, 20240301, money("60"), 0, {}, 1, true); }));
    EXPECT_EQ(m().LastErrorMsg, kCashBelowZeroLaterA);
}

// The bill's credits start at 600 + 300.25 - 100 + 50 + 200 = 1050.25. Cancelling the 300.25 gives
// 750, and the later cancellations of 50, 200 and -100 end at 600. The deposit of 70 has neither
// customer nor bill, so it moves the cash ledger alone.
TEST_P(CashBooksTest, CancellingAVoucherUndoesItsMoneyOnce) {
    customer(7);
    bill(1, 7, "1000");
    // Stands for the rent: 1000 on the customer's debit side with no voucher behind it. The
    // invariants add the same 1000 to the voucher debits.
    session_->run([&] { ASSERT_TRUE(DoUpdateCustLedger(m(), 5, 1, Currency::fromInt(7), D, money("1000"), {})); });
    book(0, 1, D, 1, 0, "600", "0", 7, 1);
    book(0, 2, D, 1, 0, "300.25", "0", 7, 1);
    book(1, 1, kAfter, 1, 0, "0", "100", 7, 1);
    book(2, 1, D, 1, 0, "50", "0", 7, 1);
    book(0, 3, D, 1, 1, "200", "0", 7, 1);
    book(3, 1, D, 1, 0, "70", "0", 0, 0);

    // Money invariants: the customer's totals are its live vouchers against its rent; the bill
    // holds the net of its live vouchers; the hotel's cash ledger the net of its live cash.
    auto expectInvariants = [&](const char* step) {
        SCOPED_TRACE(step);
        const Currency custDebits =
            money("1000") + value("SELECT SUM(Debits) FROM Vouchers WHERE Cust_id = 7 AND Deleted = 0");
        const Currency custCredits = value("SELECT SUM(Credits) FROM Vouchers WHERE Cust_id = 7 AND Deleted = 0");
        EXPECT_EQ(value("SELECT SUM(Trans_debits) FROM Cust_ledger WHERE Cust_id = 7"), custDebits);
        EXPECT_EQ(value("SELECT SUM(Trans_credits) FROM Cust_ledger WHERE Cust_id = 7"), custCredits);
        const TLedgerSide totals = SplitLedgerBalance(custDebits, custCredits);
        EXPECT_EQ(value("SELECT Debits FROM Customers WHERE Cust_id = 7"), totals.Debit);
        EXPECT_EQ(value("SELECT Credits FROM Customers WHERE Cust_id = 7"), totals.Credit);
        EXPECT_EQ(value("SELECT Credits FROM Bills_a WHERE Bill_id = 1"),
                  value("SELECT SUM(Credits) - SUM(Debits) FROM Vouchers WHERE Bill_id = 1 AND Deleted = 0"));
        // Debits and credits are the other way round in the cash ledger, since money received is a
        // debit there. Adjustments are excluded, as in book().
        EXPECT_EQ(value("SELECT SUM(Trans_debits) - SUM(Trans_credits) FROM Cash_ledger WHERE Hotel_id = 1"),
                  value("SELECT SUM(Credits) - SUM(Debits) FROM Vouchers WHERE Deleted = 0 AND Pay_method = 0 AND "
                        "Voucher_type <> 2"));
    };
    expectInvariants("booked");

    ASSERT_TRUE(cancel(0, 2));
    EXPECT_TRUE(isDeleted(0, 2));
    EXPECT_EQ(value("SELECT Credits FROM Bills_a WHERE Bill_id = 1"), money("750"));
    expectInvariants("collection cancelled");

    // A second cancellation is refused and changes nothing.
    const std::string before = moneySnapshot();
    EXPECT_FALSE(cancel(0, 2));
    EXPECT_EQ(m().LastErrorMsg, "Voucher number (2) is already cancelled.");
    EXPECT_EQ(moneySnapshot(), before);

    // An adjustment, a cheque, an outlay and a deposit without a customer.
    for (auto [type, id] : std::initializer_list<std::pair<int, int>>{{2, 1}, {0, 3}, {1, 1}, {3, 1}}) {
        ASSERT_TRUE(cancel(type, id)) << type << "/" << id << " " << m().LastErrorMsg;
        expectInvariants("another cancelled");
    }
    EXPECT_EQ(value("SELECT Credits FROM Bills_a WHERE Bill_id = 1"), money("600"));
    // The deposit with customer 0 must not have left a ledger row for a customer that does not
    // exist.
    EXPECT_EQ(value("SELECT COUNT(*) FROM Cust_ledger WHERE Cust_id <> 7"), Currency());
}

// Reservation 5 gets 300 in cash and 200 by card. Cancelling the first must subtract its own
// amount and leave 200, not clear the field, and must not touch the 90 of reservation 6.
TEST_P(CashBooksTest, CancellingOneOfTwoDepositsKeepsTheOther) {
    customer(7);
    reservation(5, 7);
    reservation(6, 7);
    book(0, 1, kBefore, 1, 0, "300", "0", 7, -5);
    book(0, 2, D, 1, 2, "200", "0", 7, -5);
    book(0, 3, D, 1, 0, "90", "0", 7, -6);
    ASSERT_TRUE(cancel(0, 1));
    EXPECT_EQ(value("SELECT Credits FROM Reservations WHERE Trans_id = 5"), money("200"));
    EXPECT_EQ(value("SELECT Credits FROM Reservations WHERE Trans_id = 6"), money("90"));
    ASSERT_TRUE(cancel(0, 2));
    EXPECT_EQ(value("SELECT Credits FROM Reservations WHERE Trans_id = 5"), Currency());
}

// Cashier 3 took 100 and paid out 20, so losing the 100 would leave -20, although cashier 1 has 80
// in hand: cashiers do not cover for each other. Cancelling voucher 0/1 would also leave its
// cashier short (40 - 60), but the closed bill is what gets reported.
TEST_P(CashBooksTest, RefusedCancellationsChangeNothing) {
    customer(7);
    bill(1, 7, "500", true);
    book(0, 1, D, 1, 0, "100", "0", 7, 1);
    book(3, 1, D, 1, 0, "40", "0", 7, 1);
    book(1, 1, D, 1, 0, "0", "60", 0, 0);
    book(0, 2, D, 3, 0, "100", "0", 7, 0);
    book(1, 2, D, 3, 0, "0", "20", 0, 0);
    const std::string before = moneySnapshot();

    struct Case {
        const char* name;
        int type, id;
        bool arabic;
        std::string message;
    } cases[] = {
        {"missing", 0, 99, false, "Voucher number (99) not found."},
        {"missing, Arabic", 0, 99, true, "السند رقم (99) غير موجود."},
        {"of a checked-out bill", 0, 1, false, std::string(kVoucherBillClosedE)},
        {"cash the cashier no longer has", 0, 2, false, std::string(kCashBelowZeroE)},
        {"an insurance type", 5, 1, false, "before"},
    };
    for (const Case& c : cases) {
        m().IsRTL = c.arabic;
        m().LastErrorMsg = "before";
        EXPECT_FALSE(cancel(c.type, c.id)) << c.name;
        EXPECT_EQ(m().LastErrorMsg, c.message) << c.name;
    }
    // Back to English before the last cancellation, whose message is printed if it fails.
    m().IsRTL = false;
    EXPECT_EQ(moneySnapshot(), before);

    // A deposit booked on a checked-out bill can still be cancelled.
    EXPECT_TRUE(cancel(3, 1)) << m().LastErrorMsg;
}

TEST_P(CashBooksTest, AFailedCancellationIsUndoneWhole) {
    customer(7);
    bill(1, 7, "500");
    book(0, 1, D, 1, 0, "100", "0", 7, 1);
    const std::string before = moneySnapshot();
    // Makes the cancellation fail at the cash ledger step. Whatever was already done to the
    // voucher, the bill and the customer's ledger has to be rolled back with it.
    conn().exec("ALTER TABLE Cash_ledger RENAME TO Cash_ledger_away");
    EXPECT_FALSE(cancel(0, 1));
    EXPECT_FALSE(m().LastErrorMsg.empty());
    EXPECT_NE(dailyLog().find("UpdateCashLedger:"), std::string::npos);
    // The name must be restored before the snapshot, which reads this table.
    conn().exec("ALTER TABLE Cash_ledger_away RENAME TO Cash_ledger");
    EXPECT_EQ(moneySnapshot(), before);
    // Succeeds just because the failed attempt left the voucher uncancelled.
    EXPECT_TRUE(cancel(0, 1));
}

TEST_P(CashBooksTest, CancellingInsuranceVouchersGivesTheDepositBack) {
    customer(7);
    bill(1, 7, "500");
    voucher(5, 1, kBefore, 1, 0, "500", "0", 7, 1);
    voucher(6, 1, D, 1, 0, "0", "200", 7, 1);
    // voucher() leaves the bill alone, so the deposit held is set by hand to 500 - 200 = 300.
    conn().exec("UPDATE Bills_a SET InsuranceCredits = 300 WHERE Bill_id = 1");
    auto held = [&] { return value("SELECT InsuranceCredits FROM Bills_a WHERE Bill_id = 1"); };

    // The collection cannot go while the refund paid out of it stands.
    EXPECT_FALSE(cancelInsurance(5, 1));
    EXPECT_EQ(m().LastErrorMsg, kCashBelowZeroLaterE);
    EXPECT_FALSE(cancelInsurance(0, 1));
    ASSERT_TRUE(cancelInsurance(6, 1)) << m().LastErrorMsg;
    EXPECT_EQ(held(), money("500"));
    EXPECT_FALSE(cancelInsurance(6, 1));
    EXPECT_EQ(held(), money("500"));
    ASSERT_TRUE(cancelInsurance(5, 1)) << m().LastErrorMsg;
    EXPECT_EQ(held(), Currency());
    // The insurance book has no ledgers.
    EXPECT_EQ(value("SELECT COUNT(*) FROM Cust_ledger"), Currency());
    EXPECT_EQ(value("SELECT COUNT(*) FROM Cash_ledger"), Currency());
}

TEST_P(CashBooksTest, CancellingThroughASampleHotelKeepsEveryBillAndReservationTrue) {
    SampleHotelOptions o;
    o.AdminUserPass = "pw";
    o.Units = 12;
    o.Stays = 30;
    o.Reservations = 10;
    o.Today = kToday;
    // Clears the way for the generated hotel, whose vouchers are read below under the same id.
    conn().exec("DELETE FROM Hotels WHERE Hotel_id = 1");
    GenerateSampleHotel(m().Conn, o);
    const db::Recordset vouchers = conn().query(
        "SELECT Voucher_type, Voucher_id, Deleted, Bill_id FROM Vouchers WHERE Hotel_id = 1 AND Voucher_type < 5 ORDER "
        "BY Voucher_type, Voucher_id");
    ASSERT_GT(vouchers.recordCount(), 20u);
    int cancelled = 0;
    // The list was read before the first cancellation, so row[2] is the state at the start. The
    // expected result has no term for the cash check: the generated cashiers must have enough cash
    // at every step of this order, and a change to the sample data that breaks this fails here.
    for (const auto& row : vouchers.rows()) {
        const int type = static_cast<int>(row[0].toInt()), id = static_cast<int>(row[1].toInt());
        const bool wasDeleted = row[2].toBool();
        const bool closed =
            conn()
                .scalar("SELECT Checked_out FROM Bills_a WHERE Hotel_id = 1 AND Bill_id = ?", {row[3].toCurrency()})
                .toBool();
        const bool ok = cancel(type, id);
        EXPECT_EQ(ok, !wasDeleted && !closed) << type << "/" << id << " " << m().LastErrorMsg;
        EXPECT_TRUE(isDeleted(type, id) || !ok);
        cancelled += ok;
    }
    EXPECT_GT(cancelled, 0);
    // Counts bills whose stored credits differ from the net of their live vouchers. COALESCE turns
    // the missing sum of a bill without vouchers into 0; without it the comparison would be NULL
    // and skip that bill. Insurance vouchers have a field of their own and stay out.
    EXPECT_EQ(conn()
                  .scalar("SELECT COUNT(*) FROM Bills_a b WHERE b.Hotel_id = 1 AND COALESCE(b.Credits, 0) <> (SELECT "
                          "COALESCE(SUM(v.Credits), 0) - COALESCE(SUM(v.Debits), 0) FROM Vouchers v WHERE v.Hotel_id = "
                          "1 AND v.Bill_id = b.Bill_id AND v.Deleted = 0 AND v.Voucher_type < 5)")
                  .toInt(),
              0);
    // The same count for reservations, found through the negated Trans_id and limited to types 0
    // to 2, which is the rule book() follows.
    EXPECT_EQ(conn()
                  .scalar("SELECT COUNT(*) FROM Reservations r WHERE r.Hotel_id = 1 AND COALESCE(r.Credits, 0) <> "
                          "(SELECT COALESCE(SUM(v.Credits), 0) - COALESCE(SUM(v.Debits), 0) FROM Vouchers v WHERE "
                          "v.Hotel_id = 1 AND v.Bill_id = 0 - r.Trans_id AND v.Deleted = 0 AND v.Voucher_type IN (0, "
                          "1, 2))")
                  .toInt(),
              0);
}

// Supplies the engine names as test parameters; without it the TEST_P bodies above would have no
// values to run with.
VW_INSTANTIATE_ENGINES(CashBooksTest);
