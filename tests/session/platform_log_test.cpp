/*
 * Checks where the last transaction and correlation ids of a reservation or bill are found, and
 * how a row of SCTH_Loger is saved. The lookups prefer the record's own ids and fall back to its
 * successful log rows; a bill can also take them from the reservation converted into it. Tests
 * seed the tables by SQL, call the functions inside the session's run, and read the outcome from
 * the output arguments or the table.
 */
#include "session/platform_log.h"

#include <gtest/gtest.h>

#include "session_test_fixture.h"

using db::Currency;
using sessiontest::money;

// Numbers are true when they are not zero, so -1 and even 0.5 give "1" and a fraction is not cut
// to 0 first. Among strings, "True" and "-1" give "1"; null, empty and unknown words give "0".
TEST(PlatformLog, VariantBoolToText) {
    const struct {
        db::Variant value;
        const char* text;
    } cases[] = {
        {true, "1"}, {false, "0"},         {-1, "1"}, {0, "0"},       {"True", "1"},       {"false", "0"}, {"-1", "1"},
        {"0", "0"},  {db::Variant(), "0"}, {"", "0"}, {"maybe", "0"}, {money("0.5"), "1"},
    };
    for (const auto& c : cases) EXPECT_EQ(VariantBoolToText(c.value), c.text) << c.value.toString();
}

namespace {

class PlatformLogTest : public billtest::BillSessionTest {
protected:
    // The table name is a parameter because live and backup reservations take the same columns
    // here. The correlation id is the transaction id plus "-c", so a reservation without a
    // transaction id still holds "-c": a lookup has to judge by the transaction id.
    void reservation(const char* table, int trans, const char* transactionId, int convertedBill = 0) {
        sql().exec(std::string("INSERT INTO ") + table +
                       " (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Voucher_id, Last_TransactionID, "
                       "Last_CorrelationID, Converted_Rent_BillID) VALUES (1, ?, 20240701, 0, 900, 0, ?, ?, ?)",
                   {trans, transactionId, std::string(transactionId) + "-c", convertedBill});
    }
    // All rows share one send date and time, so only SCTH_Id tells which call is the latest.
    void logRow(int hotel, int id, const char* errorCode, const char* transactionId, int booking, int bill) {
        sql().exec(
            "INSERT INTO SCTH_Loger (Hotel_id, SCTH_Id, Row_id, Send_date, Send_Time, ErrorCode, TransactionID, "
            "CorrelationID, BookingNo, Bill_id) VALUES (?, ?, 0, 20240701, 900, ?, ?, ?, ?, ?)",
            {hotel, id, errorCode, transactionId, std::string(transactionId) + "-c", booking, bill});
    }
    struct Ids {
        bool found;
        std::string transaction, correlation;
        Currency reservation;
    };
    Ids reservationIds(int trans) {
        Ids ids{};
        run([&] {
            ids.found = GetReservationLastScthIds(m(), Currency::fromInt(trans), ids.transaction, ids.correlation);
        });
        return ids;
    }
    Ids billIds(int bill) {
        Ids ids{};
        run([&] {
            ids.found =
                GetBillLastScthIds(m(), Currency::fromInt(bill), ids.transaction, ids.correlation, ids.reservation);
        });
        return ids;
    }
};

}  // namespace

// Reservation 10 has ids of its own. Reservation 11 has none: of its log rows, 3 failed and 4 is
// another hotel's, so 2 wins over the older 1. Reservation 12 holds "0", which counts as no id,
// and its one call failed. Reservation 99 has no row at all.
TEST_P(PlatformLogTest, ReservationIdsFromItsRowElseFromItsLatestSuccessfulCall) {
    reservation("Reservations", 10, "T10");
    reservation("Reservations", 11, "");
    reservation("Reservations", 12, "0");
    logRow(1, 1, "0", "L11-old", 11, 0);
    logRow(1, 2, "0", "L11-new", 11, 0);
    logRow(1, 3, "29", "L11-failed", 11, 0);  // a failed call is never the source
    logRow(2, 4, "0", "L11-other-hotel", 11, 0);
    logRow(1, 5, "29", "L12-failed", 12, 0);

    Ids own = reservationIds(10);
    EXPECT_TRUE(own.found);
    EXPECT_EQ(own.transaction, "T10");
    EXPECT_EQ(own.correlation, "T10-c");

    Ids logged = reservationIds(11);
    EXPECT_TRUE(logged.found);
    EXPECT_EQ(logged.transaction, "L11-new");
    EXPECT_EQ(logged.correlation, "L11-new-c");

    Ids none = reservationIds(12);
    EXPECT_FALSE(none.found);
    // When nothing is found both ids come out as "0", not empty, even though Ids started with
    // empty strings.
    EXPECT_EQ(none.transaction, "0");
    EXPECT_EQ(none.correlation, "0");
    EXPECT_FALSE(reservationIds(99).found);
}

TEST_P(PlatformLogTest, BillIdsFromItsRowItsReservationOrItsLog) {
    // One bill for each source: 1 has ids in its own row, 2 takes those of live reservation 20, 3
    // has a backup reservation without an id and so uses its own log row, and 4 has nothing.
    for (int bill : {1, 2, 3, 4}) addBill(bill);
    sql().exec("UPDATE Bills_a SET Last_TransactionID = 'B1', Last_CorrelationID = 'B1-c' WHERE Bill_id = 1");
    reservation("Reservations", 20, "R20", 2);
    reservation("BackupReservations", 30, "", 3);
    logRow(1, 1, "0", "L3", 0, 3);

    Ids own = billIds(1);
    EXPECT_TRUE(own.found);
    EXPECT_EQ(own.transaction, "B1");
    EXPECT_EQ(own.reservation, Currency());

    Ids converted = billIds(2);
    EXPECT_TRUE(converted.found);
    EXPECT_EQ(converted.transaction, "R20");
    EXPECT_EQ(converted.correlation, "R20-c");
    EXPECT_EQ(converted.reservation, Currency::fromInt(20));

    Ids logged = billIds(3);
    EXPECT_TRUE(logged.found);
    EXPECT_EQ(logged.transaction, "L3");
    EXPECT_EQ(logged.reservation, Currency::fromInt(30));  // the backup reservation converted into it

    EXPECT_FALSE(billIds(4).found);
    // Both start at the opposite of what is expected, so a handler that ended early would fail the
    // checks.
    bool sent1 = false, sent4 = true;
    run([&] {
        sent1 = BillCheckInSent(m(), Currency::fromInt(1));
        sent4 = BillCheckInSent(m(), Currency::fromInt(4));
    });
    EXPECT_TRUE(sent1);
    EXPECT_FALSE(sent4);
}

TEST_P(PlatformLogTest, ALogRowIsInsertedUnderTheHotelsNextIdAndUpdatedInPlace) {
    // The hotels' last ids are 4 and 9. Numbering by hotel gives 5 and later 10; numbering over
    // the whole table would give 10 to the first new row.
    logRow(1, 4, "0", "x", 0, 0);
    logRow(2, 9, "0", "y", 0, 0);
    sql().exec("ALTER TABLE SCTH_Loger ADD CancelID INTEGER DEFAULT 0");  // as the upgrade adds it

    TSCTH_Loger row;
    row.Bill_id = Currency::fromInt(42);
    row.bookingNo = Currency::fromInt(15);
    row.Row_id = Currency::fromInt(1);
    row.CUFlag = 1;
    row.DailyRoomRate = money("100.5");
    row.ServiceName = "CreateBooking";
    row.Request = "{\"a\":1}";
    // Stored trimmed, as "0", the code that the id lookups above take for a successful call.
    row.ErrorCode = " 0 ";
    row.TransactionID = "T1";
    row.Is_RentCheckIN_Cr = true;
    row.SCTH_totalAdults = 2;
    row.CancelId = 3;
    bool ok = false;
    run([&] { ok = saveSCTH_Loger(m(), row); });
    ASSERT_TRUE(ok);
    // The new id is written back into the row object, and this is what makes the second save below
    // an update.
    EXPECT_EQ(row.SCTH_Id, Currency::fromInt(5));

    db::Recordset r = sql().query("SELECT * FROM SCTH_Loger WHERE Hotel_id = 1 AND SCTH_Id = 5");
    ASSERT_EQ(r.recordCount(), 1u);
    EXPECT_EQ(r.field("Bill_id").toCurrency(), Currency::fromInt(42));
    EXPECT_EQ(r.field("BookingNo").toCurrency(), Currency::fromInt(15));
    // The row object was given no send date or time; both come from the session's clock.
    EXPECT_EQ(r.field("Send_date").toInt(), billtest::kToday);
    EXPECT_EQ(r.field("Send_Time").toInt(), 905);
    EXPECT_EQ(r.field("DailyRoomRate").toCurrency(), money("100.5"));
    EXPECT_EQ(r.field("ErrorCode").toString(), "0");
    EXPECT_EQ(r.field("request").toString(), "{\"a\":1}");
    EXPECT_EQ(r.field("IS_RentCheckIN_Cr").toInt(), 1);
    EXPECT_EQ(r.field("IS_Res_CR").toInt(), 0);
    EXPECT_EQ(r.field("SCTH_totalAdults").toInt(), 2);
    EXPECT_EQ(r.field("CancelID").toInt(), 3);

    row.ErrorCode = "29";
    row.Response = "refused";
    run([&] { ok = saveSCTH_Loger(m(), row); });
    ASSERT_TRUE(ok);
    EXPECT_EQ(row.SCTH_Id, Currency::fromInt(5));
    // The two seeded rows and the one saved twice.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SCTH_Loger").toInt(), 3);
    EXPECT_EQ(scalar("SELECT Response FROM SCTH_Loger WHERE Hotel_id = 1 AND SCTH_Id = 5").toString(), "refused");

    // Another hotel's row numbers on its own.
    TSCTH_Loger other;
    other.Hotel_id = 2;
    run([&] { ok = saveSCTH_Loger(m(), other); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(other.SCTH_Id, Currency::fromInt(10));

    // A failure writes nothing and says so in the log only.
    sql().exec("DROP TABLE SCTH_Loger");
    TSCTH_Loger lost;
    run([&] { ok = saveSCTH_Loger(m(), lost); });
    EXPECT_FALSE(ok);
    EXPECT_NE(dailyLog().find("saveSCTH_Loger:"), std::string::npos);
    EXPECT_TRUE(session_->messages().empty());
}

// A TEST_P body runs only through an instantiation of its suite, so the cases above depend on this
// line.
VW_INSTANTIATE_ENGINES(PlatformLogTest);
