/*
 * Writes bill headers and stay rows through the functions that insert and update them, then reads
 * the tables, the journal and the daily log back to see what was stored and reported. Two helpers
 * supply filled-in values, and a test changes the few fields it is about before a statement is
 * built and run. Failures are forced with a view, a duplicate row, an unknown column and a removed
 * folder. The session text tests first pass language and settings as plain arguments, then take
 * them from the session.
 */
#include "session/bill_statements.h"

#include <gtest/gtest.h>

#include "session/session_text.h"
#include "session_test_fixture.h"

using billtest::kHotel;
using billtest::kUser;
using billtest::money;
using db::Currency;

namespace {

using BillStatementsTest = billtest::BillSessionTest;

// Leaves the Hijri date, the total and the credits out, so what the header test reads in those
// columns comes from the insert itself. The customer is a parameter so that a second header can be
// told from the first.
TBillsaValues header(int custId = 5) {
    TBillsaValues v;
    v.HotelId = kHotel;
    v.UserId = kUser;
    v.RentedCapacity = 2;
    v.CustId = Currency::fromInt(custId);
    v.BillDate = 20240701;
    v.AddedTaxAmount = Currency::fromInt(15);
    v.AddedTaxPerc = Currency::fromInt(15);
    v.TaxBaladyPerc = money("2.5");
    v.hospitalityUse = true;
    return v;
}

// The row number is not set here, so a test that updates a row must set it first. The cost agrees
// with the rest: two days at 150.5 are 301.
TBillsbValues stayRow(Currency billId) {
    TBillsbValues v;
    v.HotelId = kHotel;
    v.UserId = kUser;
    v.BillId = billId;
    v.CustId = Currency::fromInt(5);
    // An apostrophe would end an SQL text literal early if it were pasted in as it is. The insert
    // test expects it whole in the table and doubled in the journal.
    v.UnitId = "O'Neil";
    v.DateIn = 20240701;
    v.TimeIn = 1500;
    v.DateOut = 20240703;
    v.TimeOut = 1200;
    v.Freq = 2;
    v.Rate = money("150.5");
    v.Cost = Currency::fromInt(301);
    v.RateExtraDay = Currency::fromInt(120);
    v.AddedTaxPerc = Currency::fromInt(15);
    v.Is_Suite = true;
    v.Att_Units_Id = "102";
    v.SCTH_totalAdults = 2;
    return v;
}

}  // namespace

TEST_P(BillStatementsTest, BillHeadersTakeTheHotelsNextNumberAndAreJournalled) {
    Currency id;
    EXPECT_EQ(InsertBillA(m(), header(), id), Currency::fromInt(1));
    EXPECT_EQ(id, Currency::fromInt(1));
    // Another hotel's bills do not count.
    sql().exec("Insert Into Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id) Values (2, 40, 0, 0, 1)");
    // Counting hotel 2's bill 40 would give 41 here; hotel 1's highest number is 1, so the next is
    // 2.
    EXPECT_EQ(InsertBillA(m(), header(6), id), Currency::fromInt(2));

    db::Recordset rs = sql().query(
        "Select Bill_date, Bill_dateH, Cust_id, Checked_out, Total_cost, Credits, Deleted, User_id, RentedCapacity, "
        "Added_Tax_amount, Tax_Balady_Perc, EmpHouseUse, hospitalityUse From Bills_a Where Hotel_id = 1 And Bill_id "
        "= 2");
    ASSERT_EQ(rs.recordCount(), 1u);
    EXPECT_EQ(rs.field("Bill_date").toInt(), 20240701);
    // The values carry one date, and its twin in the other calendar is worked out on the way to
    // the table.
    EXPECT_EQ(rs.field("Bill_dateH").toInt(), SwitchCalendarDate(20240701));
    EXPECT_EQ(rs.field("Cust_id").toCurrency(), Currency::fromInt(6));
    for (const char* zero : {"Checked_out", "Total_cost", "Credits", "Deleted", "EmpHouseUse"})
        EXPECT_EQ(rs.field(zero).toCurrency(), Currency()) << zero;
    EXPECT_EQ(rs.field("User_id").toInt(), kUser);
    EXPECT_EQ(rs.field("RentedCapacity").toInt(), 2);
    EXPECT_EQ(rs.field("Added_Tax_amount").toCurrency(), Currency::fromInt(15));
    EXPECT_EQ(rs.field("Tax_Balady_Perc").toCurrency(), money("2.5"));
    EXPECT_TRUE(rs.field("hospitalityUse").toBool());

    const std::string j = journal();
    // Searching backwards from position 0 can match only at the very start, so this entry must be
    // the journal's first.
    EXPECT_EQ(j.rfind("7@1:20240701:905|InsertBillA|Insert Into Bills_a (Hotel_Id, ", 0), 0u) << j;
    // The journal shows the bound values in place, not parameter marks: the 2.5 percent from the
    // helper, then 0 and 1, closed by a line end.
    EXPECT_NE(j.find(", 2.5, 0, 1)\r\n"), std::string::npos) << j;
    EXPECT_EQ(j.find("Fail"), std::string::npos);
}

TEST_P(BillStatementsTest, AFailedHeaderKeepsItsChosenNumberAndReportsTheFailure) {
    // A table that answers the look-up of the next number but takes no rows.
    sql().exec("Drop Table Bills_a");
    // The constants make 41 the highest number of hotel 1, so 42 is chosen; with no table behind
    // it the view cannot take the insert that follows.
    sql().exec("Create View Bills_a As Select 1 As Hotel_Id, 41 As Bill_id");
    Currency id;
    EXPECT_EQ(InsertBillA(m(), header(), id), Currency());
    // The number comes back even though nothing was stored, so a caller has to judge success by
    // the returned value, which is 0 here, and not by this one.
    EXPECT_EQ(id, Currency::fromInt(42));
    EXPECT_FALSE(m().LastErrorMsg.empty());
    EXPECT_NE(dailyLog().find("InsertBillA:"), std::string::npos);
    EXPECT_NE(journal().find("|InsertBillAFail|Insert Into Bills_a"), std::string::npos);
    EXPECT_NE(journal().find(", 42, 20240701, "), std::string::npos) << journal();
}

TEST_P(BillStatementsTest, StayRowsAreInsertedAndRewrittenWithTheirValuesBound) {
    TBillsbValues v = stayRow(Currency::fromInt(9));
    v.DateOut = 14460101;  // a Hijri date gets its Gregorian twin
    ASSERT_TRUE(InsertBillB(m(), kHotel, kUser, BuildBillsbInsertSql(v)));
    // A second bill's row stays untouched by the update.
    v.BillId = Currency::fromInt(10);
    ASSERT_TRUE(InsertBillB(m(), kHotel, kUser, GetInsertBillBSql(m(), v)));

    auto read = [&](int bill) {
        return sql().query(
            "Select Row_id, Unit_id, Date_inH, Date_outH, Rate, Cost, Checked_out, Calc_First_Day, Calc_last_Day, "
            "Calc_First_Day_Amount, Is_Suite, Att_Units_Id, SCTH_totalAdults, Freq From Bills_b Where Hotel_id = 1 "
            "And Bill_id = ?",
            {bill});
    };
    db::Recordset rs = read(9);
    ASSERT_EQ(rs.recordCount(), 1u);
    EXPECT_EQ(rs.field("Row_id").toInt(), 1);
    EXPECT_EQ(rs.field("Unit_id").toString(), "O'Neil");
    EXPECT_EQ(rs.field("Date_inH").toInt(), SwitchCalendarDate(20240701));
    // The twin column takes whichever calendar the date was not given in, so despite its name it
    // holds a Gregorian date for this row.
    EXPECT_EQ(rs.field("Date_outH").toInt(), SwitchCalendarDate(14460101));
    EXPECT_FALSE(IsHijriDate(rs.field("Date_outH").toInt()));
    EXPECT_EQ(rs.field("Rate").toCurrency(), money("150.5"));
    EXPECT_FALSE(rs.field("Checked_out").toBool());
    EXPECT_TRUE(rs.field("Calc_First_Day").toBool());
    EXPECT_TRUE(rs.field("Calc_last_Day").toBool());
    EXPECT_TRUE(rs.field("Is_Suite").toBool());
    EXPECT_EQ(rs.field("Att_Units_Id").toString(), "102");
    EXPECT_EQ(rs.field("SCTH_totalAdults").toInt(), 2);

    // Starts again from the helper because v still carries bill 10 and the Hijri departure date.
    v = stayRow(Currency::fromInt(9));
    // Hotel, bill and row number together pick the row in the update's Where clause.
    v.RowId = 1;
    v.Freq = 3;
    v.Cost = money("451.5");
    v.CheckedOut = true;
    v.Calc_First_Day = false;
    v.Calc_First_Day_Amount = Currency::fromInt(50);
    ASSERT_TRUE(UpdateBillB(m(), kHotel, kUser, GetUpdateBillBSql(m(), v)));
    rs = read(9);
    EXPECT_EQ(rs.field("Freq").toInt(), 3);
    EXPECT_EQ(rs.field("Cost").toCurrency(), money("451.5"));
    EXPECT_TRUE(rs.field("Checked_out").toBool());
    EXPECT_FALSE(rs.field("Calc_First_Day").toBool());
    EXPECT_EQ(rs.field("Calc_First_Day_Amount").toCurrency(), Currency::fromInt(50));
    EXPECT_EQ(read(10).field("Freq").toInt(), 2);

    const std::string j = journal();
    EXPECT_NE(j.find("|InsertBillB|Insert Into Bills_b (Hotel_Id, Bill_id, Row_id, "), std::string::npos) << j;
    EXPECT_NE(j.find("'O''Neil'"), std::string::npos) << j;
    EXPECT_NE(j.find("|UpdateBillB|Update Bills_b Set "), std::string::npos) << j;
    EXPECT_NE(j.find("Where Hotel_Id = 1 And Bill_id = 9 And Row_id = 1\r\n"), std::string::npos) << j;
}

TEST_P(BillStatementsTest, AStayRowThatCannotBeWrittenIsReported) {
    // Built once and run twice: the first run proves the statement itself is sound, so the second
    // fails on the duplicate alone.
    const db::Statement insert = BuildBillsbInsertSql(stayRow(Currency::fromInt(9)));
    ASSERT_TRUE(InsertBillB(m(), kHotel, kUser, insert));
    EXPECT_FALSE(InsertBillB(m(), kHotel, kUser, insert));  // the row exists
    EXPECT_FALSE(m().LastErrorMsg.empty());
    EXPECT_NE(dailyLog().find("InsertBillB:"), std::string::npos);
    EXPECT_NE(journal().find("|InsertBillBFail|Insert Into Bills_b"), std::string::npos);

    EXPECT_FALSE(UpdateBillB(m(), kHotel, kUser, {"Update Bills_b Set NoSuchColumn = ?", {1}}));
    EXPECT_NE(dailyLog().find("UpdateBillB:"), std::string::npos);
    EXPECT_NE(journal().find("|UpdateBillBFail|Update Bills_b Set NoSuchColumn = 1"), std::string::npos);
}

TEST_P(BillStatementsTest, AJournalThatCannotBeWrittenDoesNotFailAStatementThatRan) {
    std::filesystem::remove_all(m().FilesPath);
    Currency id;
    // A filled error message does not mean that the insert failed: the number is returned and the
    // row is stored, while the message tells of the journal.
    EXPECT_EQ(InsertBillA(m(), header(), id), Currency::fromInt(1));
    EXPECT_EQ(scalar("Select Count(*) From Bills_a").toInt(), 1);
    EXPECT_FALSE(m().LastErrorMsg.empty());
}

// GoogleTest joins parameters and tests when the program starts, so the test of this suite further
// down is covered too.
VW_INSTANTIATE_ENGINES(BillStatementsTest);

// --- Session texts ---------------------------------------------------------------------------------

TEST(SessionText, TimesFollowTheTwelveHourWishAndTheAmPmSetting) {
    // Noon stays 12 and the hour after midnight stays 00, so 30 gives 00:30a and not 12:30a.
    // Without the letter setting 1430 is a bare 02:30, and on the 24-hour clock that setting has
    // no effect. 0 is a real time, midnight, while -1 gives an empty text.
    struct {
        int time;
        bool twelveHour, ampm, arabic;
        const char* expected;
    } cases[] = {
        {1430, true, true, false, "02:30p"}, {1430, true, true, true, "02:30م"}, {930, true, true, true, "09:30ص"},
        {1200, true, true, false, "12:00p"}, {30, true, true, false, "00:30a"},  {1430, true, false, false, "02:30"},
        {1430, false, true, false, "14:30"}, {0, true, true, false, "00:00a"},   {0, false, false, true, "00:00"},
        {-1, false, false, false, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(TimeIntToText(c.time, c.twelveHour, c.ampm, c.arabic), c.expected) << c.time;
}

TEST(SessionText, DatesInTheSessionsLanguage) {
    EXPECT_EQ(DateIntToDashText(20230705, false), "05-07-2023");
    EXPECT_EQ(DateIntToDashText(20230705, true), "2023-07-05");
    EXPECT_EQ(DateIntToLongText(20230705, true, false), "Wed. 5 July, 2023");
    // Without the weekday the space that would follow it remains, so the text begins with a blank.
    EXPECT_EQ(DateIntToLongText(20230705, false, false), " 5 July, 2023");
    EXPECT_EQ(DateIntToLongText(20230705, false, true), " 5 يوليو, 2023");
    // A Hijri date: its own month name, the weekday of its Gregorian twin.
    const int hijri = SwitchCalendarDate(20230705);
    // Dates are whole numbers of year, month and day: 20230705 % 100 is 5, 20230705 / 100 % 100 is
    // 7 and 20230705 / 10000 is 2023. The Hijri number is taken apart the same way.
    EXPECT_EQ(DateIntToLongText(hijri, true, false), "Wed. " + std::to_string(hijri % 100) + " " +
                                                         std::string(HijriMonthName(hijri / 100 % 100, false)) + ", " +
                                                         std::to_string(hijri / 10000));
}

TEST(SessionText, PlaceholdersFollowTheLanguageAndTheAmPmSetting) {
    const std::string sql = "Select @A, @a, @8, @T, @9, @0 From X Where @Arabic";
    // Marks are replaced wherever they occur, even at the head of a longer word, so @Arabic turns
    // into 1rabic. No name beginning with one of these marks can be used in such a statement.
    EXPECT_EQ(ApplySqlPlaceholders(sql, true, true), "Select 1, 1, 1, hh:mm AMPM, 1, 1 From X Where 1rabic");
    EXPECT_EQ(ApplySqlPlaceholders(sql, false, false), "Select 2, 2, 0, hh:mm, 0, 0 From X Where 2rabic");
}

TEST_P(BillStatementsTest, SessionTextsTakeTheSessionsLanguageAndSettings) {
    EXPECT_EQ(BoolToSqlText(m(), true), "1");
    EXPECT_EQ(BoolToSqlText(m(), false), "0");
    // The text for true is read from the session at each call, so a changed value shows at once.
    m().EngineState.SqlTrueValue = "-1";
    EXPECT_EQ(BoolToSqlText(m(), true), "-1");
    // Stays on to the end of the test: it gives the Arabic letters, the date with the year first
    // and the 1 for @A.
    m().IsRTL = true;
    m().SetupData.TimeAM_PM = true;
    EXPECT_EQ(TimeIntToSessionText(m(), 1430), "02:30م");
    EXPECT_EQ(TimeIntToSessionText(m(), 0), "00:00ص") << "a hotel whose day ends at midnight checks out at 00:00";
    EXPECT_EQ(DateIntToDashText(m(), 20230705), "2023-07-05");
    EXPECT_EQ(ApplySqlPlaceholders(m(), "@A@8"), "11");
    m().SetupData.TimeAM_PM = false;
    // One session setting governs both the twelve-hour clock and the letter: switching it off
    // gives 14:30, not 02:30.
    EXPECT_EQ(TimeIntToSessionText(m(), 1430), "14:30");
}
