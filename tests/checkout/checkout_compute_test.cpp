#include "checkout/checkout_compute.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "platform/web/user_error.h"
#include "session/bill_figures.h"
#include "session/session_test_fixture.h"
#include "session/settings.h"
#include "support/calls_database.h"

using db::Currency;
using sessiontest::money;

namespace {

using billtest::kHotel;

// Bill 1 of guest 5 (who owes 150) with its open row: two days at 100 from 1 March 15:00 to 3 March
// 12:00, in a session at 15 % value-added tax.
class CheckOutComputeTest : public billtest::BillSessionTest {
protected:
    CheckOutComputeTest() {
        sql().exec("Insert Into Customers (Hotel_id, Cust_id, Cust_name, Debits, Credits) Values (1, 5, 'G', 150, 0)");
        addBill(1);
        addRow({});
        setCredits(Currency());
    }

    static TCheckOutRow openRow() {
        TCheckOutRow r;
        r.Bill_id = Currency::fromInt(1);
        r.Row_id = 1;
        r.Cust_id = Currency::fromInt(5);
        r.Date_in = 20240301;
        r.Time_in = 1500;
        r.Date_out = 20240303;
        r.Time_out = 1200;
        r.Rate = Currency::fromInt(100);
        r.Freq = 2;
        return r;
    }
    void setCredits(Currency c) {
        sql().exec("Update Bills_a Set Credits = ?, Deleted = ? Where Bill_id = 1", {c, false});
    }
    void addService(int billId, int date, int time, const char* cost, const char* qty = "1", int hotel = kHotel) {
        sql().exec(
            "Insert Into Bills_c (Hotel_id, Bill_id, Row_id, Service_date, Service_time, Qty, Cost) "
            "Values (?, ?, ?, ?, ?, ?, ?)",
            {hotel, billId, ++serviceRow_, date, time, money(qty), money(cost)});
    }
    TCheckOutTotals compute(const TCheckOutRow& row, std::string_view discount = "0") {
        return call([&] { return CalcCheckOutTotals(m(), row, discount); });
    }

    int serviceRow_ = 0;
};

TEST_P(CheckOutComputeTest, TaxesDiscountRoundingAndCreditsGiveTheDues) {
    struct Case {
        const char* name;
        std::function<void(TAppSetupDataRec&)> settings;
        const char* discount;
        const char* services;  // one service inside the stay; "0" for none
        const char* credits;
        const char* net;
        const char* vat;
        const char* tourism;
        const char* municipality;
        const char* grand;
        const char* dues;
        bool payBack;
    } cases[] = {
        {"value-added tax alone, blank discount", {}, " ", "0", "0", "200", "30", "0", "0", "230", "230", false},
        {"the discount comes off before the taxes; the municipality fee is on the stay alone; each tax is kept to "
         "the halala",
         [](TAppSetupDataRec& s) { s.TaxbaladyPercent = Currency::fromInt(2); }, "25.5", "40", "0", "214.5", "32.18",
         "0", "3.49", "250.17", "250.17", false},
        {"all three taxes count in the dues",
         [](TAppSetupDataRec& s) {
             s.Taxpercentage2 = Currency::fromInt(10);
             s.TaxbaladyPercent = money("2.5");
         },
         "0", "0", "0", "200", "30", "20", "5", "255", "255", false},
        {"nearest whole: a half goes up",
         [](TAppSetupDataRec& s) {
             s.Taxpercentage = Currency();
             s.UseTotalsAproxNearstInt = true;
         },
         "0", "0.5", "0", "200.5", "0", "0", "0", "201", "201", false},
        {"nearest whole: under a half goes down",
         [](TAppSetupDataRec& s) {
             s.Taxpercentage = Currency();
             s.UseTotalsAproxNearstInt = true;
         },
         "0", "0.49", "0", "200.49", "0", "0", "0", "200", "200", false},
        {"up to a half",
         [](TAppSetupDataRec& s) {
             s.Taxpercentage = Currency();
             s.UseTotalsAproxHieghtHalf = true;
         },
         "0", "0.01", "0", "200.01", "0", "0", "0", "200.5", "200.5", false},
        {"a half stays a half",
         [](TAppSetupDataRec& s) {
             s.Taxpercentage = Currency();
             s.UseTotalsAproxHieghtHalf = true;
         },
         "0", "0.5", "0", "200.5", "0", "0", "0", "200.5", "200.5", false},
        {"over a half goes to the next whole",
         [](TAppSetupDataRec& s) {
             s.Taxpercentage = Currency();
             s.UseTotalsAproxHieghtHalf = true;
         },
         "0", "0.51", "0", "200.51", "0", "0", "0", "201", "201", false},
        {"both switches: the whole amount stays",
         [](TAppSetupDataRec& s) {
             s.Taxpercentage = Currency();
             s.UseTotalsAproxNearstInt = s.UseTotalsAproxHieghtHalf = true;
         },
         "0", "0.2", "0", "200.2", "0", "0", "0", "200", "200", false},
        {"a total below zero is not rounded",
         [](TAppSetupDataRec& s) {
             s.Taxpercentage = Currency();
             s.UseTotalsAproxNearstInt = s.UseTotalsAproxHieghtHalf = true;
         },
         "250", "0.3", "0", "-49.7", "0", "0", "0", "-49.7", "49.7", true},
        {"credits above the total are paid back", {}, "0", "0", "300", "200", "30", "0", "0", "230", "70", true},
        {"credits equal to the total leave nothing due", {}, "0", "0", "230", "200", "30", "0", "0", "230", "0", false},
        {"credits below the total", {}, "0", "0", "100", "200", "30", "0", "0", "230", "130", false},
    };
    const TAppSetupDataRec base = m().SetupData;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m().SetupData = base;
        if (c.settings) c.settings(m().SetupData);
        sql().exec("Delete From Bills_c");
        if (money(c.services) != Currency()) addService(1, 20240302, 1000, c.services);
        setCredits(money(c.credits));

        const TCheckOutTotals t = compute(openRow(), c.discount);
        EXPECT_EQ(t.RowRent, Currency::fromInt(200));
        EXPECT_EQ(t.RowServices, money(c.services));
        EXPECT_EQ(t.NetTotal, money(c.net));
        EXPECT_EQ(t.VatAmount, money(c.vat));
        EXPECT_EQ(t.TourismFee, money(c.tourism));
        EXPECT_EQ(t.MunicipalityFee, money(c.municipality));
        EXPECT_EQ(t.GrandTotal, money(c.grand));
        EXPECT_EQ(t.Credits, money(c.credits));
        EXPECT_EQ(t.Dues, money(c.dues));
        EXPECT_EQ(t.PayBack, c.payBack);
        EXPECT_EQ(t.DuesLabel, c.payBack ? "Pay-back :" : "Dues :");
    }
}

TEST_P(CheckOutComputeTest, OnlyTheBillsServicesInsideTheStayCount) {
    addService(1, 20240301, 1459, "1");   // the first day before the time in
    addService(1, 20240301, 1500, "10");  // at the time in
    addService(1, 20240302, 300, "50", "2");
    addService(1, 20240302, 1000, "1000");
    addService(1, 20240302, 1001, "20000");
    addService(1, 20240303, 1200, "100000");     // at the time out
    addService(1, 20240303, 1201, "2");          // the last day after the time out
    addService(2, 20240302, 1000, "4");          // another bill
    addService(1, 20240302, 1000, "8", "1", 2);  // another hotel
    EXPECT_EQ(compute(openRow()).RowServices, Currency::fromInt(121110));

    // A one-day stay: only between its two times, both included.
    TCheckOutRow sameDay = openRow();
    sameDay.Date_in = sameDay.Date_out = 20240302;
    sameDay.Time_in = 300;
    sameDay.Time_out = 1000;
    EXPECT_EQ(compute(sameDay).RowServices, Currency::fromInt(1100));
}

TEST_P(CheckOutComputeTest, TheDaysBeyondOrShortOfTheBookingAreTextAndRemark) {
    TCheckOutRow longer = openRow();
    longer.Date_out = 20240305;  // four days of two booked, the two beyond at 80
    longer.Rate_Extra_Day = Currency::fromInt(80);
    TCheckOutRow shorter = openRow();
    // Two days of five booked: a row left early is charged the days it was used, as the bill is priced
    // once it is closed (the decreased-day rate of an open row does not count any more).
    shorter.Freq = 5;
    shorter.Rate_Decreased_Day = Currency::fromInt(90);
    struct Case {
        TCheckOutRow row;
        int rent, days, diff;
        const char *english, *arabic;
        int remark;
    } cases[] = {
        {longer, 360, 4, 2, "Stayed 2 more days", "خروج متأخر بـ 2 أيام", 2},
        {shorter, 200, 2, -3, "Early Leave by 3 days", "خروج مبكر بـ 3 أيام", 4},
        {openRow(), 200, 2, 0, "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        for (bool arabic : {false, true}) {
            m().IsRTL = arabic;
            const TCheckOutTotals t = compute(c.row);
            EXPECT_EQ(t.RowRent, Currency::fromInt(c.rent));
            EXPECT_EQ(t.DaysCount, c.days);
            EXPECT_EQ(t.DaysDiff, c.diff);
            EXPECT_EQ(t.DaysIncText, arabic ? c.arabic : c.english);
            EXPECT_EQ(t.Remark_id, c.remark);
        }
    }
}

TEST_P(CheckOutComputeTest, AnArabicSessionReadsTheLabelsAndTheGuestsBalanceInArabic) {
    m().IsRTL = true;
    TCheckOutTotals t = compute(openRow());
    EXPECT_EQ(t.DuesLabel, "المستحق :");
    EXPECT_EQ(t.CustBalanceText, "150.00 مدين");
    setCredits(Currency::fromInt(500));
    EXPECT_EQ(compute(openRow()).DuesLabel, "المرتجع :");
    m().IsRTL = false;
    EXPECT_EQ(compute(openRow()).CustBalanceText, "150.00 Debitor");
}

TEST(CheckOutDiscount, TheBoxTextBecomesAnAmountOrIsRefused) {
    EXPECT_EQ(CheckOutDiscount(""), Currency());
    EXPECT_EQ(CheckOutDiscount("0"), Currency());
    EXPECT_EQ(CheckOutDiscount(" 25 "), Currency::fromInt(25));
    EXPECT_EQ(CheckOutDiscount("25.5"), money("25.5"));
    // As every amount box reads them: the digits and the decimal separator of an Arabic keyboard, and
    // the Persian digits.
    EXPECT_EQ(CheckOutDiscount("\u0665\u0660"), Currency::fromInt(50));
    EXPECT_EQ(CheckOutDiscount("\u0661\u0662\u066b\u0665"), money("12.5"));
    EXPECT_EQ(CheckOutDiscount("\u06f2\u06f5"), Currency::fromInt(25));
    for (const char* wrong : {"abc", "25,5", "2.5.1", "\u0665x"})
        EXPECT_THROW(CheckOutDiscount(wrong), web::UserError) << wrong;
}

TEST_P(CheckOutComputeTest, AWrongDiscountStopsTheComputationWithAnErrorBox) {
    bool finished = false;
    ts().run([&] {
        CalcCheckOutTotals(m(), openRow(), "1x");
        finished = true;
    });
    EXPECT_FALSE(finished);
    ASSERT_FALSE(ts().messages().empty());
    EXPECT_EQ(ts().messages().back(), "'1x' is not a valid discount amount.");
}

// The amount shown is the amount the recalculated bill asks for.
TEST_P(CheckOutComputeTest, ThePreviewIsWhatTheRecalculatedBillAsks) {
    TAppSetupDataRec& s = m().SetupData;
    s.Taxpercentage2 = Currency::fromInt(5);
    s.TaxbaladyPercent = money("2.5");
    s.UseTotalsAproxHieghtHalf = true;
    addService(1, 20240302, 1000, "40.3");
    const TCheckOutTotals t = compute(openRow(), "20");
    ASSERT_TRUE(call([&] { return ReCalcBill(m(), kHotel, Currency::fromInt(1), Currency::fromInt(20)); }));
    EXPECT_EQ(t.GrandTotal, scalar("Select Total_cost From Bills_a Where Bill_id = 1").toCurrency());
    // 220.3 with 15 % and 5 % of it and 2.5 % of the stay less the discount: 268.86, up to 269.
    EXPECT_EQ(t.GrandTotal, Currency::fromInt(269));
}

// The bill's own discount comes off in the summary as it does in the bill's recalculation (a desk saw
// 80 due and then a voucher paying 150 back); a discount typed at the check-out takes its place.
TEST_P(CheckOutComputeTest, TheBillsOwnDiscountCountsUnlessTheCheckOutGivesAnother) {
    sql().exec("Update Bills_a Set Special_disc = 50 Where Bill_id = 1");
    for (const auto& [typed, grand] : {std::pair{"0", "172.5"}, {"20", "207"}}) {
        SCOPED_TRACE(typed);
        const TCheckOutTotals t = compute(openRow(), typed);
        EXPECT_EQ(t.GrandTotal, money(grand));
        ASSERT_TRUE(call([&] { return ReCalcBill(m(), kHotel, Currency::fromInt(1), money(typed)); }));
        EXPECT_EQ(t.GrandTotal, scalar("Select Total_cost From Bills_a Where Bill_id = 1").toCurrency());
    }
}

// A closed bill (its notices are composed after the stay is closed) keeps the percent and the figures
// it was closed with, whatever the hotel's are now.
TEST_P(CheckOutComputeTest, AClosedBillKeepsItsOwnPercents) {
    addBill(2, /*checkedOut=*/true);
    addRow({.billId = 2, .checkedOut = true, .taxPerc = Currency::fromInt(10)});
    sql().exec("Update Bills_a Set Total_cost = 220, Added_Tax_amount = 20, Added_Tax_Perc = 10 Where Bill_id = 2");
    sql().exec("Update Bills_b Set Cost = 200 Where Bill_id = 2");
    TCheckOutRow row = openRow();
    row.Bill_id = Currency::fromInt(2);
    const TCheckOutTotals t = compute(row);
    EXPECT_EQ(t.Percents.Taxpercentage, Currency::fromInt(10));
    EXPECT_EQ(t.GrandTotal, Currency::fromInt(220));
}

// The calls of the stay not yet billed are services of the check-out, only while the link is on.
TEST_P(CheckOutComputeTest, TheStaysUnbilledCallsAreServicesWhileTheLinkIsOn) {
    testsupport::TempDir dir;
    const std::string file = (dir.path() / "calls.db").string();
    {
        auto calls = db::openSqlite(file);
        testsupport::createCallsTables(*calls);
        calls->exec("INSERT INTO Table_04 (Rule_id, Active, Priority) VALUES (1, 1, 1)");
        // Priced at their tariff: 2.3 and 4.5 in the stay (7 in whole units), one already billed.
        for (auto [id, tariff, invoice] : {std::tuple{1, "2.3", 0}, {2, "4.5", 0}, {3, "50", 9}})
            calls->exec(
                "INSERT INTO Calls (Call_id, Call_type, Call_date, Ext, Duration, Tariff, Tariff_Type, Invoice_id) "
                "VALUES (?, 3, ?, 101, 60, ?, 2, ?)",
                {id, db::DateTime{2024, 3, 2, 9, 0, 0}, money(tariff), invoice});
    }
    sql().exec("Insert Into Units (Hotel_id, Unit_id, Unit_type, Phone_ext) Values (1, '101', 1, '101')");
    addService(1, 20240302, 1000, "10");
    m().SetupData.TelvarinPath = file;

    EXPECT_EQ(compute(openRow()).RowServices, Currency::fromInt(10));
    m().SetupData.LinkToTelvarin = true;
    const TCheckOutTotals t = compute(openRow());
    EXPECT_EQ(t.RowServices, Currency::fromInt(17));
    EXPECT_EQ(t.NetTotal, Currency::fromInt(217));
}

// After a change of room the summary adds the bill's earlier rows: their rent, and the services
// outside the open row's stay, which the recalculated bill charges too. Its dues are what the bill
// asks once the row is closed.
TEST_P(CheckOutComputeTest, TheBillsEarlierRowsAreInTheSummary) {
    sql().exec("Update Bills_b Set Date_out = 20240302, Time_out = 1000, Freq = 1, Checked_out = ? Where Row_id = 1",
               {true});
    addRow({.rowId = 2, .dateIn = 20240302, .timeIn = 1000, .dateOut = 20240304, .timeOut = 1200});
    addService(1, 20240301, 1600, "50");  // on the first room
    addService(1, 20240303, 900, "20");   // on the second
    ASSERT_TRUE(call([&] { return ReCalcBill(m(), kHotel, Currency::fromInt(1)); }));
    setCredits(Currency::fromInt(100));
    TCheckOutRow row = openRow();
    row.Row_id = 2;
    row.Date_in = 20240302;
    row.Time_in = 1000;
    row.Date_out = 20240304;
    const TCheckOutTotals t = compute(row, "10");
    const Currency firstRoom = scalar("Select Cost From Bills_b Where Row_id = 1").toCurrency();
    EXPECT_EQ(t.RowServices, Currency::fromInt(20));
    EXPECT_EQ(t.ServicesTotal, Currency::fromInt(70));
    EXPECT_EQ(t.RentTotal, t.RowRent + firstRoom);
    EXPECT_EQ(t.NetTotal, t.RentTotal + t.ServicesTotal - Currency::fromInt(10));

    sql().exec("Update Bills_b Set Checked_out = ? Where Row_id = 2", {true});
    ASSERT_TRUE(call([&] { return ReCalcBill(m(), kHotel, Currency::fromInt(1), Currency::fromInt(10)); }));
    EXPECT_EQ(t.GrandTotal, scalar("Select Total_cost From Bills_a Where Bill_id = 1").toCurrency());
    EXPECT_EQ(t.Dues, t.GrandTotal - Currency::fromInt(100));
}

VW_INSTANTIATE_ENGINES(CheckOutComputeTest);

}  // namespace
