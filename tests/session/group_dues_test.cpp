#include "session/group_dues.h"

#include <gtest/gtest.h>

#include "session_test_fixture.h"

using billtest::kHotel;
using billtest::kUser;
using db::Currency;
using sessiontest::money;

namespace {

// Daily rates of 100 (and 80) at 15 % value-added tax, the default business day 06:00 to 14:00.
class GroupDuesTest : public billtest::BillSessionTest {
protected:
    void groupRow(int group, Row r) {
        addRow(r);
        sql().exec("UPDATE Bills_b SET Main_Bill_id = ? WHERE Bill_id = ? AND Row_id = ?", {group, r.billId, r.rowId});
    }
    void service(int bill, int date, int time, const char* cost, int qty = 1) {
        const int row = static_cast<int>(scalar("SELECT COUNT(*) FROM Bills_c").toInt()) + 1;
        sql().exec(
            "INSERT INTO Bills_c (Hotel_id, Bill_id, Row_id, Service_id, Service_date, Service_dateH, Service_time, "
            "Qty, Cost) VALUES (1, ?, ?, 2, ?, 0, ?, ?, ?)",
            {bill, row, date, time, Currency::fromInt(qty), money(cost)});
    }
    // A payment of the bill and the credits it leaves on the header.
    void paid(int bill, const char* amount) {
        sql().exec(
            "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Bill_id, Cust_id, Debits, "
            "Credits, Deleted) VALUES (1, 0, ?, 20240301, ?, 5, 0, ?, 0)",
            {bill, bill, money(amount)});
        sql().exec("UPDATE Bills_a SET Credits = ? WHERE Bill_id = ?", {money(amount), bill});
    }
    TGroupDues dues(int group, const char* discount = "0", int dateOut = 0, int timeOut = 0,
                    bool writeDiscount = false) {
        TGroupDues d;
        run([&] {
            CalcGroupDues(m(), kHotel, kUser, Currency::fromInt(group), money(discount), dateOut, timeOut,
                          writeDiscount, d);
        });
        return d;
    }
    Currency specialDisc(int bill) {
        return scalar("SELECT Special_disc FROM Bills_a WHERE Bill_id = ?", {bill}).toCurrency();
    }
};

}  // namespace

TEST_P(GroupDuesTest, EveryRowWithItsServicesDiscountTaxesAndItsBillsCredits) {
    // Bill 1: two rows, its own discount of 20 and 50 paid; bill 2: a stay within one day, 30 paid.
    addBill(1, false, money("20"));
    addBill(2);
    groupRow(9, {.billId = 1, .rowId = 1});  // 1 Mar 15:00 to 3 Mar 12:00: 2 days, 200
    groupRow(9, {.billId = 1, .rowId = 2, .dateIn = 20240310, .dateOut = 20240311, .freq = 1});  // 1 day, 100
    groupRow(9, {.billId = 2,
                 .dateIn = 20240305,
                 .timeIn = 1000,
                 .dateOut = 20240305,
                 .timeOut = 1300,
                 .rate = money("80"),
                 .freq = 1});  // 80
    paid(1, "50");
    paid(2, "30");
    service(1, 20240301, 1500, "7");
    service(1, 20240302, 300, "10", 2);
    service(1, 20240303, 1200, "3");
    service(2, 20240305, 1300, "4");
    addBill(3);
    addRow({.billId = 3});  // not of the group

    // Bill 1: 300 + 30 − 20 = 310, total 356.5, owing 356.5 − 50 once = 306.5 although it has two rows;
    // bill 2: 84, total 96.6, dues 66.6.
    const TGroupDues d = dues(9);
    EXPECT_EQ(d.RentCost, Currency::fromInt(380));
    EXPECT_EQ(d.Services, Currency::fromInt(34));
    EXPECT_EQ(d.Services2, Currency::fromInt(34));
    EXPECT_EQ(d.NetBeforeTaxes, Currency::fromInt(394));
    EXPECT_EQ(d.NetBeforeTaxes2, Currency::fromInt(394));
    EXPECT_EQ(d.VAT, money("59.1"));
    EXPECT_EQ(d.VATPerc, Currency::fromInt(15));
    EXPECT_EQ(d.VAT2, Currency());
    EXPECT_EQ(d.BaladyTax, Currency());
    EXPECT_EQ(d.TotalAfterTaxes, money("453.1"));
    EXPECT_EQ(d.Credits, Currency::fromInt(80));
    EXPECT_EQ(d.Dues, money("373.1"));  // the totals less the 80 paid
    EXPECT_EQ(specialDisc(1), money("20"));

    // The stored totals did not fit: both bills were recalculated, to what the dues say.
    EXPECT_EQ(scalar("SELECT SUM(Total_Cost) FROM Bills_a WHERE Bill_id IN (1, 2)").toCurrency(), d.TotalAfterTaxes);
    EXPECT_EQ(scalar("SELECT Total_Cost FROM Bills_a WHERE Bill_id = 3").toCurrency(), Currency());

    // Each bill's total is rounded up to the half: 96.6 becomes 97.
    m().SetupData.UseTotalsAproxHieghtHalf = true;
    const TGroupDues rounded = dues(9);
    EXPECT_EQ(rounded.TotalAfterTaxes, money("453.5"));
    EXPECT_EQ(rounded.Dues, money("373.5"));

    // Figures are added to what the record holds.
    TGroupDues twice = rounded;
    run([&] { CalcGroupDues(m(), kHotel, kUser, Currency::fromInt(9), {}, 0, 0, false, twice); });
    EXPECT_EQ(twice.RentCost, Currency::fromInt(760));
}

TEST_P(GroupDuesTest, AGroupDiscountIsHandedOutRowByRowAndStoredPerBill) {
    addBill(1, false, money("5"));
    addBill(2);
    addBill(3);
    groupRow(8, {.billId = 1, .dateOut = 20240302, .freq = 1});                       // 100
    groupRow(8, {.billId = 2, .dateOut = 20240302, .rate = money("80"), .freq = 1});  // 80
    groupRow(8, {.billId = 3, .dateOut = 20240302, .rate = money("60"), .freq = 1});  // 60
    const TGroupDues d = dues(8, "150", 0, 0, true);
    EXPECT_EQ(d.RentCost, Currency::fromInt(240));
    EXPECT_EQ(d.NetBeforeTaxes, Currency::fromInt(90));  // 100 − 100, 80 − 50, 60 − 0
    EXPECT_EQ(specialDisc(1), Currency::fromInt(100));
    EXPECT_EQ(specialDisc(2), Currency::fromInt(50));
    EXPECT_EQ(specialDisc(3), Currency());

    // A bill of two rows keeps the discount both its rows took.
    addBill(4);
    groupRow(7, {.billId = 4, .dateOut = 20240302, .freq = 1});
    groupRow(7, {.billId = 4, .rowId = 2, .dateIn = 20240310, .dateOut = 20240311, .rate = money("80"), .freq = 1});
    const TGroupDues two = dues(7, "150", 0, 0, true);
    EXPECT_EQ(two.NetBeforeTaxes, Currency::fromInt(30));
    EXPECT_EQ(specialDisc(4), Currency::fromInt(150));
    EXPECT_EQ(scalar("SELECT Total_Cost FROM Bills_a WHERE Bill_id = 4").toCurrency(), money("34.5"));

    // Without WriteDiscount nothing is stored.
    dues(7, "20");
    EXPECT_EQ(specialDisc(4), Currency::fromInt(150));
}

TEST_P(GroupDuesTest, TheCheckOutMomentEndsTheRowsStillInTheHouse) {
    addBill(1);
    addBill(2);
    groupRow(6, {.billId = 1, .extraDay = money("100")});  // own end 3 Mar 12:00, 100 a day beyond
    groupRow(6, {.billId = 2, .dateOut = 20240302, .freq = 1, .checkedOut = true});  // left on 2 Mar at 12:00
    service(1, 20240304, 1000, "9");
    service(2, 20240302, 1300, "9");
    EXPECT_EQ(dues(6).RentCost, Currency::fromInt(300));  // 200 + 100
    const TGroupDues out = dues(6, "0", 20240305, 1200);
    EXPECT_EQ(out.RentCost, Currency::fromInt(500));  // 1 to 4 March: 200 and 2 days beyond; the checked-out 100
    // Every service the bills charge, as their check-outs book them.
    EXPECT_EQ(out.Services, Currency::fromInt(18));
    EXPECT_EQ(out.TotalAfterTaxes, money("595.7"));
    // The moment is only looked at: the open stay still ends when it did.
    EXPECT_EQ(scalar("SELECT Date_out FROM Bills_b WHERE Bill_id = 1").toInt(), 20240303);
}

TEST_P(GroupDuesTest, AFailureKeepsWhatWasAddedAndIsLogged) {
    sql().exec("DROP TABLE Bills_c");
    addBill(1);
    groupRow(5, {.billId = 1});
    const TGroupDues d = dues(5);
    EXPECT_EQ(d.RentCost, Currency());
    EXPECT_NE(dailyLog().find("CalcGroupDues:"), std::string::npos);
    EXPECT_FALSE(m().GetLastErrorMsg().empty());
}

VW_INSTANTIATE_ENGINES(GroupDuesTest);
