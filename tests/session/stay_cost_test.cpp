/*
 * Checks what a stay costs: how many business days lie between arrival and departure, how the
 * rates and the fixed first and last day turn them into a price, and what the taxes add. The first
 * tests pass settings and rows straight in and need no database. The later ones store bills and
 * rows through the session fixture, to see which rows and tax percents are read from there and
 * what a failed read gives.
 */
#include "session/stay_cost.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "session_test_fixture.h"

using billtest::money;
using db::Currency;

namespace {

// Times are written as hours and minutes in one number. A business day runs from 06:00 to 14:00 of
// the next day, so two days overlap between 06:00 and 14:00: an arrival in that window begins the
// new day, a departure in it still ends the day before.
const TDaySettings kDefaults{600, 1400, true};

// Rate 100 a day, 80 an extra day, 60 off a day not stayed; two days from 15:00 on the 1st.
TStayRow twoDays() {
    TStayRow r;
    r.Rate_type = 0;
    r.Rate = Currency::fromInt(100);
    // Freq counts periods of the rate type, here days, so the contract is 2 × 100 = 200.
    r.Freq = 2;
    r.Rate_Extra_Day = Currency::fromInt(80);
    r.Rate_Decreased_Day = Currency::fromInt(60);
    r.Date_in = 20240301;
    r.Time_in = 1500;
    r.Date_out = 20240303;
    // 12:00 is before the day end of 14:00, so the last business day is the 2nd and the stay fills
    // its contract exactly.
    r.Time_out = 1200;
    return r;
}

// One change to the two-day stay and the result it must give. The extra days are signed: 1 is a
// day past the contract, -1 a day short of it.
struct CostCase {
    const char* name;
    std::function<void(TStayRow&)> change;
    int days, extra;
    int cost;
    // A case that names no settings gets the defaults, which works because this member stands
    // last.
    TDaySettings day = kDefaults;
};

}  // namespace

TEST(StayRowCost, DaysAndCostFollowTheBusinessDayAndTheFirstAndLastDayRules) {
    const CostCase cases[] = {
        {"out before the day end: two days", [](TStayRow&) {}, 2, 0, 200},
        {"out after the day end: an extra day", [](TStayRow& r) { r.Time_out = 1600; }, 3, 1, 280},
        {"a day short", [](TStayRow& r) { r.Date_out = 20240302; }, 1, -1, 140},
        {"a day short, whatever the extra-day rate",
         [](TStayRow& r) {
             // The contract's 200 less 60 for the day not stayed is 140; a short stay does not
             // look at the extra-day rate, even a negative one.
             r.Date_out = 20240302;
             r.Rate_Extra_Day = Currency::fromInt(-5);
         },
         1, -1, 140},
        {"a day short, fixed first day, no extra-day rate",
         [](TStayRow& r) {
             r.Date_out = 20240302;
             r.Calc_First_Day = false;
             r.Calc_First_Day_Amount = Currency::fromInt(50);
             // With no extra-day rate the whole contract stays in and the fixed amount comes on
             // top: 200 + 50 = 250.
             r.Rate_Extra_Day = Currency();
         },
         1, 0, 250},
        {"a day short, fixed first day, an extra-day rate takes a period off",
         [](TStayRow& r) {
             r.Date_out = 20240302;
             r.Calc_First_Day = false;
             // The extra-day rate of 80 is still set here, so one period gives way to the fixed
             // amount: 200 - 100 + 50 = 150.
             r.Calc_First_Day_Amount = Currency::fromInt(50);
         },
         1, 0, 150},
        {"in before the day start belongs to the day before",
         [](TStayRow& r) { r.Time_in = 300; },  // the first day is 29 February
         3, 1, 280},
        {"in and out in one overlap window still count a day",
         [](TStayRow& r) {
             // In at 10:00 belongs to the 1st, but out at 12:00 belongs to the day before, so the
             // bare difference is no day at all; one is charged all the same.
             r.Date_out = r.Date_in;
             r.Time_in = 1000;
             r.Freq = 1;
         },
         1, 0, 100},
        {"...unless another row charges that day",
         [](TStayRow& r) {
             r.Date_out = r.Date_in;
             r.Time_in = 1000;
             r.Freq = 1;
             // The day is left to the other row: 0 days on a contract of 1 is a day short, 100 -
             // 60 = 40.
             r.LastDayPaid = true;
         },
         0, -1, 40},
        {"...or the row is closed by a change of room",
         [](TStayRow& r) {
             r.Date_out = r.Date_in;
             r.Time_in = 1000;
             r.Freq = 1;
             r.RoomChanged = true;
         },
         0, -1, 40},
        {"a change of room after the day end does not charge the day out",
         [](TStayRow& r) {
             r.Time_out = 1600;
             // Out at 16:00 alone gives 3 days and 280; with the change of room the 3rd drops out
             // and the contract's 200 remains.
             r.RoomChanged = true;
         },
         2, 0, 200},
        {"fixed first day on a full contract",
         [](TStayRow& r) {
             r.Calc_First_Day = false;
             r.Calc_First_Day_Amount = Currency::fromInt(50);
         },
         2, 0, 150},
        {"fixed last day after an extra day",
         [](TStayRow& r) {
             r.Time_out = 1600;
             r.Calc_last_Day = false;
             // The extra day costs the fixed 30 in place of the rate of 80, 200 + 30 = 230, and is
             // not reported as an extra day.
             r.Calc_Last_Day_Amount = Currency::fromInt(30);
         },
         3, 0, 230},
        {"fixed last day after an extra day at a negative extra-day rate",
         [](TStayRow& r) {
             r.Time_out = 1600;
             r.Calc_last_Day = false;
             r.Calc_Last_Day_Amount = Currency::fromInt(30);
             // A negative extra-day rate also takes a period off: 200 - 100 + 30 = 130.
             r.Rate_Extra_Day = Currency::fromInt(-5);
         },
         3, 0, 130},
        {"one day, both days fixed: the amounts alone",
         [](TStayRow& r) {
             r.Date_out = 20240302;
             r.Freq = 1;
             // The first and the last day are the same day, yet both amounts are charged: 50 + 30
             // = 80, with nothing left of the rate.
             r.Calc_First_Day = r.Calc_last_Day = false;
             r.Calc_First_Day_Amount = Currency::fromInt(50);
             r.Calc_Last_Day_Amount = Currency::fromInt(30);
         },
         1, 0, 80},
        {"day check off counts calendar days", [](TStayRow&) {}, 3, 1, 280, TDaySettings{600, 1400, false}},
        {"a week",
         [](TStayRow& r) {
             // Type 1 has periods of seven days. Out at 12:00 on the 8th still belongs to the 7th,
             // so one week is filled exactly.
             r.Rate_type = 1;
             r.Freq = 1;
             r.Rate = Currency::fromInt(700);
             r.Date_out = 20240308;
         },
         7, 0, 700},
        {"a year is 365 days",
         [](TStayRow& r) {
             r.Rate_type = 3;
             r.Freq = 1;
             // One day short of 365 takes the 60 off: 36500 - 60 = 36440.
             r.Rate = Currency::fromInt(36500);
             r.Date_in = 20230301;
             r.Date_out = 20240228;  // the last day is 27 February, 364 days
         },
         364, -1, 36440},
        {"an unknown rate type is charged as contracted",
         [](TStayRow& r) {
             r.Rate_type = 9;
             r.Time_out = 1600;
         },
         3, 0, 200},
        // Day start 06:00 and end 23:00: a gap lies between 23:00 and 06:00.
        {"a gap: a later row begun in the gap gives back a day and a day of contract",
         [](TStayRow& r) {
             // In at 03:00 counts from 29 February and out at 12:00 falls on the 2nd, three days.
             // A later row gives one back and its contract shrinks from 2 days to 1, so one day is
             // still extra: 200 + 80 = 280.
             r.Row_id = 2;
             r.Time_in = 300;
             r.Date_out = 20240302;
         },
         2, 1, 280, TDaySettings{600, 2300, true}},
        {"a gap: the first row begun in the gap keeps it",
         [](TStayRow& r) {
             // The same times as in the case above with Row_id left alone: all three days count,
             // against the full contract of two.
             r.Time_in = 300;
             r.Date_out = 20240302;
         },
         3, 1, 280, TDaySettings{600, 2300, true}},
        // Day start equal to day end: business days as long as calendar days.
        {"whole days: a change of room off the day end drops the day out",
         [](TStayRow& r) {
             r.Time_out = 1600;
             r.RoomChanged = true;
         },
         2, 0, 200, TDaySettings{1200, 1200, true}},
    };
    const TTaxPercents noTax;
    for (const CostCase& c : cases) {
        TStayRow row = twoDays();
        c.change(row);
        const TStayCost cost = StayRowCost(c.day, noTax, row);
        EXPECT_EQ(cost.DaysCount, c.days) << c.name;
        EXPECT_EQ(cost.ExtraDays, c.extra) << c.name;
        EXPECT_EQ(cost.Cost, Currency::fromInt(c.cost)) << c.name;
        // The plain day count is compared just for rows without a fixed day. With one, the cost
        // reports 0 extra days even when the stay misses its contract, such as 1 day on a contract
        // of 2.
        if (row.Calc_First_Day && row.Calc_last_Day) {
            const TStayDays days = StayRowDays(c.day, row);
            EXPECT_EQ(days.DaysCount, c.days) << c.name;
            EXPECT_EQ(days.ExtraDays, c.extra) << c.name;
        }
    }
}

TEST(StayRowCost, EachTaxIsOnTheCostAlone) {
    TStayRow row = twoDays();
    row.Time_out = 1600;  // 280
    // Each percent is taken of 280: 42, 14 and 7. Were the second tax taken on top of the first,
    // it would be 5 % of 322, or 16.1.
    const TStayCost c = StayRowCost(kDefaults, {Currency::fromInt(15), Currency::fromInt(5), money("2.5")}, row);
    EXPECT_EQ(c.Cost, Currency::fromInt(280));
    EXPECT_EQ(c.AddedTaxPerc, Currency::fromInt(15));
    EXPECT_EQ(c.AddedTaxAmount, Currency::fromInt(42));
    EXPECT_EQ(c.AddedTaxPerc2, Currency::fromInt(5));
    EXPECT_EQ(c.AddedTaxAmount2, Currency::fromInt(14));
    EXPECT_EQ(c.TaxBaladyPerc, money("2.5"));
    EXPECT_EQ(c.TaxBaladyAmount, Currency::fromInt(7));
}

TEST(PercentOf, RoundsToFourDecimalsWithTiesToEven) {
    // Half of 0.0003 is 0.00015 and half of 0.0005 is 0.00025; both are ties and both go to
    // 0.0002, the even neighbour. 15 % of -33.3337 is -5.000055, no tie, and goes to the nearer
    // -5.0001.
    struct {
        const char *percent, *amount, *expected;
    } cases[] = {
        {"15", "100", "15"},           {"50", "0.0001", "0"},
        {"50", "0.0003", "0.0002"},    {"50", "0.0005", "0.0002"},
        {"15", "33.3333", "5"},        {"15", "-0.0001", "0"},
        {"15", "-33.3337", "-5.0001"}, {"12.5", "1000000000", "125000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PercentOf(money(c.percent), money(c.amount)), money(c.expected)) << c.percent << "% of " << c.amount;
}

TEST(OverlapDayPaid, OnlyARowEndingOnTheSameBusinessDayPaysTheOverlap) {
    // The row out at 12:00 on the 3rd: its last business day is the 2nd.
    const TStayMoments endsOnThe2nd{2, 20240302, 1500, 20240303, 1000};
    // Out at 12:00 on the 4th is before the day end, so this row's last business day is the 3rd.
    const TStayMoments endsOnThe3rd{2, 20240302, 1500, 20240304, 1200};
    // Ends on the 2nd just as endsOnThe2nd does; its row id, the 1 passed to OverlapDayPaidAmong
    // below, is what keeps it from counting.
    const TStayMoments self{1, 20240301, 1500, 20240303, 1000};
    struct {
        const char* name;
        int timeOut;
        std::vector<TStayMoments> rows;
        bool window, paid;
    } cases[] = {
        {"out after the day end", 1600, {endsOnThe2nd}, false, false},
        {"another row ends on the same day", 1200, {endsOnThe3rd, endsOnThe2nd}, true, true},
        {"another row ends a day later", 1200, {endsOnThe3rd}, true, false},
        {"the row itself does not count", 1200, {self}, true, false},
    };
    for (const auto& c : cases) {
        const TOverlapDayPaid r = OverlapDayPaidAmong(kDefaults, 1, 20240303, c.timeOut, c.rows);
        EXPECT_EQ(r.InOverlapWindow, c.window) << c.name;
        EXPECT_EQ(r.PaidByOtherRow, c.paid) << c.name;
        EXPECT_EQ(r.LastDayPaid(), c.window && c.paid) << c.name;
    }
}

namespace {
using StayCostDbTest = billtest::BillSessionTest;
}  // namespace

TEST_P(StayCostDbTest, OverlapIsAskedOfTheBillsOtherRows) {
    addBill(1);
    addRow({.billId = 1, .rowId = 1, .dateOut = 20240303, .timeOut = 1200});
    addRow({.billId = 1, .rowId = 2, .dateIn = 20240302, .dateOut = 20240303, .timeOut = 1000});
    // The one row of bill 2. Asked from here, row 2 of bill 1 ends on the same business day but
    // must not count, so the search has to keep to the bill.
    addRow({.billId = 2, .rowId = 1, .dateIn = 20240301, .dateOut = 20240303, .timeOut = 1000});
    TOverlapDayPaid r = IsOverLapDayPaid(m(), billtest::kHotel, 1, Currency::fromInt(1), 20240303, 1200);
    EXPECT_TRUE(r.InOverlapWindow);
    EXPECT_TRUE(r.PaidByOtherRow);
    r = IsOverLapDayPaid(m(), billtest::kHotel, 1, Currency::fromInt(2), 20240303, 1200);
    EXPECT_TRUE(r.InOverlapWindow);
    EXPECT_FALSE(r.PaidByOtherRow);
}

TEST_P(StayCostDbTest, ACheckedOutBillIsPricedWithItsOwnPercentsAndTheSettingsStay) {
    addBill(1, /*checkedOut=*/true);
    addRow({.billId = 1, .rowId = 1, .checkedOut = true, .taxPerc = Currency::fromInt(5)});
    // The two rows disagree on purpose: the closed bill is priced at the 10 of row 2, not the 5 of
    // row 1.
    addRow({.billId = 1, .rowId = 2, .checkedOut = true, .taxPerc = Currency::fromInt(10)});
    addBill(2);
    // An open bill's stored 5 must be passed over in favour of the hotel's 15.
    addRow({.billId = 2, .rowId = 1, .taxPerc = Currency::fromInt(5)});

    const TStayRow row = twoDays();
    const TStayCost closed = CalcBillsbCost(m(), billtest::kHotel, Currency::fromInt(1), row);
    EXPECT_EQ(closed.Cost, Currency::fromInt(200));
    EXPECT_EQ(closed.AddedTaxPerc, Currency::fromInt(10));
    EXPECT_EQ(closed.AddedTaxAmount, Currency::fromInt(20));
    EXPECT_EQ(m().SetupData.Taxpercentage, Currency::fromInt(15));

    // Later prices see the hotel's percents, not the closed bill's.
    for (int bill : {2, 0}) {
        // Bill 0 was never added, and a price without a stored bill takes the hotel's percents as
        // well: 15 % of 200 is 30.
        const TStayCost open = CalcBillsbCost(m(), billtest::kHotel, Currency::fromInt(bill), row);
        EXPECT_EQ(open.AddedTaxPerc, Currency::fromInt(15)) << bill;
        EXPECT_EQ(open.AddedTaxAmount, Currency::fromInt(30)) << bill;
    }
}

TEST_P(StayCostDbTest, AFailureIsLoggedAndGivesNoCost) {
    addBill(1, /*checkedOut=*/true);
    // Both calls below need this table, one for the closed bill's percents and the other for its
    // other rows, so both reads fail.
    sql().exec("Drop Table Bills_b");
    const TStayCost c = CalcBillsbCost(m(), billtest::kHotel, Currency::fromInt(1), twoDays());
    EXPECT_EQ(c.Cost, Currency());
    EXPECT_NE(dailyLog().find("CalcBillsbCost:"), std::string::npos);
    const TOverlapDayPaid r = IsOverLapDayPaid(m(), billtest::kHotel, 1, Currency::fromInt(1), 20240303, 1200);
    // The window follows from the time out alone, so it is still reported when the rows cannot be
    // read.
    EXPECT_TRUE(r.InOverlapWindow);
    EXPECT_FALSE(r.PaidByOtherRow);
    EXPECT_FALSE(m().LastErrorMsg.empty());
    EXPECT_NE(dailyLog().find("IsOverLapDayPaid:"), std::string::npos);
}

VW_INSTANTIATE_ENGINES(StayCostDbTest);
