#include "session/ledgers.h"

#include <gtest/gtest.h>

#include "session_test_fixture.h"

using db::Currency;

namespace {

using sessiontest::kToday;

using sessiontest::fileText;
using sessiontest::money;

struct LedgerRow {
    int month = 0;  // yyyymm
    TLedgerSide start, trans, end;
};

// A logged-in session of user 5 on a company database of its own, hotels 1 and 2, on a fixed clock.
class LedgersTest : public sessiontest::CompanySessionTest {
protected:
    LedgersTest() : CompanySessionTest(sessiontest::moment(2024, 3, 3, 9, 5)) {
        conn().exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (1, 'One'), (2, 'Two')");
        conn().exec(
            "INSERT INTO Customers (Hotel_id, Cust_id, Cust_name, Debits, Credits) VALUES (1, 7, 'Guest', 0, 0), (1, "
            "8, 'Other', 0, 0), (2, 7, 'Elsewhere', 0, 0)");
        m().UserInfo.User_id = 5;
    }

    bool cust(int hotel, int custId, int date, const char* debit, const char* credit) {
        bool ok = false;
        session_->run([&] {
            ok = DoUpdateCustLedger(m(), 5, hotel, Currency::fromInt(custId), date, money(debit), money(credit));
        });
        return ok;
    }
    bool cash(int hotel, int date, const char* debit, const char* credit) {
        bool ok = false;
        session_->run([&] { ok = DoUpdateCashLedger(m(), 5, hotel, date, money(debit), money(credit)); });
        return ok;
    }

    std::vector<LedgerRow> rows(const std::string& table, const std::string& key, const db::Params& params) {
        db::Recordset rs = conn().query(
            "SELECT Year_id, Month_id, Start_debits, Start_credits, Trans_debits, "
            "Trans_credits, End_debits, End_credits FROM " +
                table + " WHERE " + key + " ORDER BY Year_id, Month_id",
            params);
        std::vector<LedgerRow> out;
        for (rs.first(); !rs.eof(); rs.next()) {
            auto c = [&](std::size_t i) { return rs.field(i).toCurrency(); };
            out.push_back({static_cast<int>(rs.field(std::size_t{0}).toInt() * 100 + rs.field(std::size_t{1}).toInt()),
                           {c(2), c(3)},
                           {c(4), c(5)},
                           {c(6), c(7)}});
        }
        return out;
    }
    std::vector<LedgerRow> custRows(int hotel, int custId) {
        return rows("Cust_ledger", "Hotel_id = ? AND Cust_id = ?", {hotel, custId});
    }
    TLedgerSide customerTotals(int hotel, int custId) {
        db::Recordset rs =
            conn().query("SELECT Debits, Credits FROM Customers WHERE Hotel_id = ? AND Cust_id = ?", {hotel, custId});
        return {rs.field("Debits").toCurrency(), rs.field("Credits").toCurrency()};
    }

    // Every month opens with what the month before closed, closes with its opening plus its
    // movements, holds each balance on one side, and the months' movements add up to what was booked.
    static void expectChain(const std::vector<LedgerRow>& ledger, Currency bookedDebits, Currency bookedCredits) {
        TLedgerSide carried;
        Currency debits, credits;
        for (const LedgerRow& r : ledger) {
            SCOPED_TRACE(r.month);
            EXPECT_EQ(r.start, carried);
            EXPECT_EQ(r.end, SplitLedgerBalance(r.start.Debit + r.trans.Debit, r.start.Credit + r.trans.Credit));
            EXPECT_TRUE(r.end.Debit.isZero() || r.end.Credit.isZero());
            carried = r.end;
            debits += r.trans.Debit;
            credits += r.trans.Credit;
        }
        EXPECT_EQ(debits, bookedDebits);
        EXPECT_EQ(credits, bookedCredits);
        EXPECT_EQ(carried, SplitLedgerBalance(bookedDebits, bookedCredits));
    }
};

}  // namespace

TEST(LedgerSplit, KeepsABalanceOnOneSide) {
    struct Case {
        const char *debits, *credits, *debit, *credit;
    } cases[] = {{"300", "100.5", "199.5", "0"}, {"100", "250", "0", "150"}, {"42.42", "42.42", "0", "0"}};
    for (const Case& c : cases)
        EXPECT_EQ(SplitLedgerBalance(money(c.debits), money(c.credits)), (TLedgerSide{money(c.debit), money(c.credit)}))
            << c.debits << " " << c.credits;
}

TEST_P(LedgersTest, CustomerMovementsRollThroughTheMonthsAndIntoTheCustomer) {
    // The first movement makes the month with nothing carried in; a month whose movements net out
    // closes on neither side.
    ASSERT_TRUE(cust(1, 7, 20240315, "100.1", "0"));
    auto ledger = custRows(1, 7);
    ASSERT_EQ(ledger.size(), 1u);
    EXPECT_EQ(ledger[0].start, TLedgerSide{});
    EXPECT_EQ(ledger[0].end, (TLedgerSide{money("100.1"), {}}));
    ASSERT_TRUE(cust(1, 7, 20240320, "0", "100.1"));
    EXPECT_EQ(custRows(1, 7)[0].end, TLedgerSide{});

    // Binary fractions must not leave dust: 0.1 + 0.2 against 0.3.
    ASSERT_TRUE(cust(1, 7, 20240502, "0.3", "0"));
    ASSERT_TRUE(cust(1, 7, 20240503, "0", "0.1"));
    ASSERT_TRUE(cust(1, 7, 20240504, "0", "0.2"));
    ledger = custRows(1, 7);
    ASSERT_EQ(ledger.size(), 2u);
    EXPECT_EQ(ledger[1].end, TLedgerSide{});
    const auto before = custRows(1, 7);

    // A movement in a month before all others, and one in a month between two, shift every later
    // month by the same amount.
    ASSERT_TRUE(cust(1, 7, 20240110, "0", "0.1"));
    ASSERT_TRUE(cust(1, 7, 20240401, "25", "0"));
    ledger = custRows(1, 7);
    ASSERT_EQ(ledger.size(), 4u);
    EXPECT_EQ(ledger[1].start, (TLedgerSide{{}, money("0.1")}));
    EXPECT_EQ(ledger[2].start, (TLedgerSide{{}, money("0.1")}));
    EXPECT_EQ(ledger[3].end, (TLedgerSide{money("24.9"), {}}));
    expectChain(ledger, money("125.4"), money("100.5"));
    EXPECT_EQ(customerTotals(1, 7), ledger.back().end);

    // Cancelling both restores the months that were there exactly.
    ASSERT_TRUE(cust(1, 7, 20240110, "0", "-0.1"));
    ASSERT_TRUE(cust(1, 7, 20240401, "-25", "0"));
    ledger = custRows(1, 7);
    ASSERT_EQ(ledger.size(), 4u);
    for (int i : {0, 1}) {
        EXPECT_EQ(ledger[i == 0 ? 1 : 3].start, before[i].start);
        EXPECT_EQ(ledger[i == 0 ? 1 : 3].end, before[i].end);
    }
    expectChain(ledger, money("100.4"), money("100.4"));
    EXPECT_EQ(customerTotals(1, 7), TLedgerSide{});

    // A customer with debts: the customer's row follows the latest month, not the month booked.
    ASSERT_TRUE(cust(1, 7, 20240215, "80", "30"));
    EXPECT_EQ(customerTotals(1, 7), (TLedgerSide{money("50"), {}}));

    // Other customers and hotels are left alone.
    EXPECT_TRUE(custRows(1, 8).empty());
    EXPECT_TRUE(custRows(2, 7).empty());
    EXPECT_EQ(customerTotals(2, 7), TLedgerSide{});

    // Each booking leaves its note in the change journal.
    EXPECT_NE(fileText(HotelLogFileName(m().FilesPath))
                  .find("5@1:20240303:905|DoUpdateCustLedger (7, 15-03-2024, 100.1, "
                        "0):03/03/2024\r\n"),
              std::string::npos);
}

TEST_P(LedgersTest, CashMovementsRollThroughTheHotelsMonths) {
    conn().exec("INSERT INTO Cash_ledger (Hotel_id, Year_id, Month_id, End_debits) VALUES (0, 2024, 1, 5)");
    ASSERT_TRUE(cash(1, 20240315, "0", "250"));
    ASSERT_TRUE(cash(1, 20240105, "40.25", "0"));
    ASSERT_TRUE(cash(1, 20240620, "300", "0"));
    ASSERT_TRUE(cash(2, 20240315, "0", "999"));
    const auto ledger = rows("Cash_ledger", "Hotel_id = ?", {1});
    ASSERT_EQ(ledger.size(), 3u);
    expectChain(ledger, money("340.25"), money("250"));
    EXPECT_EQ(ledger[1].end, (TLedgerSide{{}, money("209.75")}));
    EXPECT_EQ(rows("Cash_ledger", "Hotel_id = ?", {0}).size(), 0u);
    EXPECT_EQ(rows("Cash_ledger", "Hotel_id = ?", {2}).size(), 1u);
    EXPECT_EQ(customerTotals(1, 7), TLedgerSide{});
    const std::string journal = fileText(HotelLogFileName(m().FilesPath));
    EXPECT_NE(journal.find("|DoUpdateCashLedger (15-03-2024, 0, 250):03/03/2024"), std::string::npos);
    // The session works in hotel 1: a note on another hotel's ledger names that hotel.
    EXPECT_NE(journal.find("@1:20240303:905|DoUpdateCashLedger (hotel 2, 15-03-2024, 0, 999):"), std::string::npos)
        << journal;
}

TEST_P(LedgersTest, AFailedBookingLeavesNothingHalfDone) {
    ASSERT_TRUE(cust(1, 7, 20240301, "10", "0"));
    ASSERT_TRUE(cust(1, 7, 20240501, "20", "0"));
    const auto before = custRows(1, 7);

    // The customer's row cannot be written after the months were: the months are not left changed.
    conn().exec("ALTER TABLE Customers RENAME TO Customers_away");
    EXPECT_FALSE(cust(1, 7, 20240201, "5", "0"));
    EXPECT_FALSE(m().LastErrorMsg.empty());
    EXPECT_NE(fileText(DailyLogFileName(m().FilesPath, kToday)).find("UpdateCustLedger:"), std::string::npos);
    // Inside a caller's transaction the failed roll goes, and what the caller wrote before it stays.
    session_->run([&] {
        db::Connection& c = *m().Conn.Connection();
        db::Transaction tx(c);
        c.exec("INSERT INTO Cash_ledger (Hotel_id, Year_id, Month_id) VALUES (1, 2023, 12)");
        EXPECT_FALSE(DoUpdateCustLedger(m(), 5, 1, Currency::fromInt(7), 20240201, money("5"), {}));
        tx.commit();
    });
    EXPECT_EQ(rows("Cash_ledger", "Hotel_id = ?", {1}).size(), 1u);
    conn().exec("DELETE FROM Cash_ledger");
    conn().exec("ALTER TABLE Customers_away RENAME TO Customers");
    const auto after = custRows(1, 7);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].start, before[i].start);
        EXPECT_EQ(after[i].end, before[i].end);
    }

    // Without its journal note nothing is booked.
    m().FilesPath = dir_.str() + "/missing/";
    m().LastErrorMsg.clear();
    EXPECT_FALSE(cash(1, 20240301, "1", "0"));
    EXPECT_FALSE(m().LastErrorMsg.empty());
    EXPECT_TRUE(rows("Cash_ledger", "Hotel_id = ?", {1}).empty());
}

// A booking inside a save that is rolled back afterwards (a lost connection, a refusal half-way) is
// undone with it: its note gets its failed twin, as a journalled statement does; a committed one's
// note stands alone, and so does one booked outside any transaction.
TEST_P(LedgersTest, ARolledBackBookingIsJournalledAsFailed) {
    session_->run([&] {
        db::Connection& c = *m().Conn.Connection();
        {
            db::Transaction tx(c);
            EXPECT_TRUE(DoUpdateCustLedger(m(), 5, 1, Currency::fromInt(7), 20240201, money("5"), {}));
            EXPECT_TRUE(DoUpdateCashLedger(m(), 5, 1, 20240201, {}, money("5")));
        }
        db::Transaction tx(c);
        EXPECT_TRUE(DoUpdateCustLedger(m(), 5, 1, Currency::fromInt(7), 20240202, money("6"), {}));
        tx.commit();
    });
    ASSERT_TRUE(cust(1, 7, 20240203, "7", "0"));
    EXPECT_EQ(custRows(1, 7).size(), 1u);
    const std::string journal = fileText(HotelLogFileName(m().FilesPath));
    for (const auto& [note, failed] : {std::pair<std::string, bool>{"DoUpdateCustLedger (7, 01-02-2024, 5, 0)", true},
                                       {"DoUpdateCashLedger (01-02-2024, 0, 5)", true},
                                       {"DoUpdateCustLedger (7, 02-02-2024, 6, 0)", false},
                                       {"DoUpdateCustLedger (7, 03-02-2024, 7, 0)", false}}) {
        const std::size_t space = note.find(' ');
        const std::string twin = note.substr(0, space) + "Fail" + note.substr(space);
        EXPECT_NE(journal.find("|" + note + ":03/03/2024"), std::string::npos) << note;
        EXPECT_EQ(journal.find("|" + twin + ":03/03/2024") != std::string::npos, failed) << note << "\n" << journal;
    }
}

VW_INSTANTIATE_ENGINES(LedgersTest);
