/*
 * Checks the figures gathered for a bill or a reservation before they go to a platform. The
 * constructor writes a guest, a unit, a bill and the reservation it came from; a test then chooses
 * what to gather by setting fields on a TUnitSBills inside gather, which runs RecalcUnitInfo and
 * returns the filled object. A bill and row with ISSCTH fill RentInfo with the platform's details,
 * IsMunicipality fills RentInfos with the stay rows, and ResBill_ID fills the reservation parts.
 * The bill tests' expected amounts follow from the constructor's rows, so a changed rate, date or
 * code there moves them.
 */
#include "session/sender_bill_data.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "session_test_fixture.h"

using billtest::kHotel;
using db::Currency;
using sessiontest::money;

namespace {

// Guest 5 (a nationality without a platform code, gender 1 coded 2) in unit 101 of a suite type;
// bill 1 of two stay rows (300 and 200), a discount of 50, 100 paid by cheque and services of 101, made
// from reservation 15.
class SenderBillDataTest : public billtest::BillSessionTest {
protected:
    SenderBillDataTest() {
        sql().exec(
            "INSERT INTO Customers (Hotel_id, Cust_id, Cust_name, National_id, Gender, CustomerTypeId, "
            "PurposeOfVisit_ID, Birth_Date) VALUES (1, 5, 'Guest Five', 3, 1, 2, 4, 19800101)");
        // Each tuple is a list, an item and the platform's code for it. The -1 entries stand for
        // items without a code, so the tests can see what is sent instead: nationality 3 becomes
        // 901 and service 3 becomes type 1.
        for (auto [list, item, code] : {std::tuple{3, 3, -1}, {8, 1, 2}, {5, 2, 7}, {5, 3, -1}})
            sql().exec(
                "INSERT INTO Lists (Hotel_id, List_Id, Item_Id, Name_a, Name_e, SCTH_ID) VALUES (1, ?, ?, 'x', 'x', ?)",
                {list, item, code});
        sql().exec(
            "INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e, UCapacityMin, UCapacityMax, RoomType_Id) "
            "VALUES (1, 1, 'جناح', 'Suite', 1, 3, 6)");
        sql().exec("INSERT INTO Units (Hotel_id, Unit_id, Unit_type) VALUES (1, '101', 1)");
        // Same unit number but type 2, which has no UnitTypes row here: a lookup that left out
        // Hotel_id could pick it up and lose the suite's name and room type.
        sql().exec("INSERT INTO Units (Hotel_id, Unit_id, Unit_type) VALUES (2, '101', 2)");  // another hotel's

        addBill(1, false, money("50"));
        // The bill's own credit total has to match the cheque voucher below, since the dues test
        // subtracts this 100.
        sql().exec("UPDATE Bills_a SET Credits = 100 WHERE Bill_id = 1");
        addRow({.dateOut = 20240304, .freq = 3});
        addRow({.rowId = 2, .dateIn = 20240304, .dateOut = 20240306});
        // No WHERE, so both stay rows get a cost from their own days: 100 x 3 = 300 and 100 x 2 =
        // 200.
        sql().exec("UPDATE Bills_b SET Cost = Rate * Freq, RentedCapacity = 2");
        // One service already sent and charged to the guest, one unsent and for house use, so that
        // each flag shows in a different expense item.
        service(1, 2, 20240302, "100", true);
        service(2, 3, 20240303, "1", false, true);
        // Pay_method 1 on a voucher of this bill is what the platform's payment type 4 is derived
        // from.
        sql().exec(
            "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Bill_id, Cust_id, Credits, "
            "Pay_method) VALUES (1, 0, 1, 20240301, 1, 5, 100, 1)");
        reservation("Reservations", 15, 100, 3, 300, "R15");
        // The converted reservation is marked deleted, yet its ids must still be found through
        // Converted_Rent_BillID.
        sql().exec("UPDATE Reservations SET Converted_Rent_BillID = 1, Deleted = 1 WHERE Trans_id = 15");
    }

    // Adds a service to bill 1 with Qty 1, so the cost given is also the unit price the tests
    // expect.
    void service(int row, int serviceId, int date, const char* cost, bool sent, bool houseUse = false) {
        sql().exec(
            "INSERT INTO Bills_c (Hotel_id, Bill_id, Row_id, Service_id, Service_date, Service_dateH, Service_time, "
            "Qty, Cost, sent, EmpHouseUse) VALUES (1, 1, ?, ?, ?, 0, 1000, 1, ?, ?, ?)",
            {row, serviceId, date, money(cost), sent, houseUse});
    }
    // Writes the same booking into either table, as Reservations and BackupReservations share
    // these columns. The dates are fixed at three nights whatever freq says, which lets a test
    // tell the stored count from the one worked out from the dates. The correlation id is the
    // transaction id with "-c" added.
    void reservation(const char* table, int trans, int rate, int freq, int credits, const char* transactionId,
                     bool deleted = false) {
        sql().exec(std::string("INSERT INTO ") + table +
                       " (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Voucher_id, Cust_id, Unit_id, "
                       "RequiredCapacity, Date_in, Date_out, Rate_type, Rate, Freq, Credits, Deleted, "
                       "Last_TransactionID, Last_CorrelationID, Cancel_Reason_Id, cancelWithCharges) VALUES (1, ?, "
                       "20240620, 0, 900, 3, 5, '101', 2, 20240710, 20240713, 0, ?, ?, ?, ?, ?, ?, 2, 1)",
                   {trans, rate, freq, credits, deleted, transactionId, std::string(transactionId) + "-c"});
    }

    // Builds the request, lets the caller choose what to gather, and recalculates inside a session
    // event. The hotel is set before the callback runs, so a callback only has to name the bill or
    // reservation. A failed recalculation is reported with the session's last error, and the
    // object is still returned.
    TUnitSBills gather(std::function<void(TUnitSBills&)> set) {
        TUnitSBills u = TUnitSBills::CreateBillUnit();
        u.Hotel_ID = kHotel;
        set(u);
        // Starts false so that an event which ends before the assignment also fails the check
        // below.
        bool ok = false;
        run([&] { ok = u.RecalcUnitInfo(m()); });
        EXPECT_TRUE(ok) << m().GetLastErrorMsg();
        return u;
    }
};

}  // namespace

TEST_P(SenderBillDataTest, ARentRowForTheTourismPlatform) {
    const TUnitSBills u = gather([](TUnitSBills& u) {
        u.Bill_ID = Currency::fromInt(1);
        u.RowID = 1;
        u.ISSCTH = true;
    });
    const RentInfoRec& r = u.RentInfo;
    EXPECT_EQ(r.mcurRentCust, Currency::fromInt(5));
    EXPECT_EQ(r.mstrRentCuste, "Guest Five");
    EXPECT_EQ(r.miRentDateIn, 20240301);
    EXPECT_EQ(r.miRentTimeOut, 1200);
    EXPECT_EQ(r.RequiredCapacity, 2);
    EXPECT_EQ(r.miRentFirstDate, 20240301);
    EXPECT_EQ(r.miRentLastDate, 20240304);
    // 300 from 15:00 on the 1st to 12:00 on the 4th: three days of 100.
    EXPECT_EQ(r.TotalDurationDays, 3);
    // The row's cost spread over its days: 300 / 3.
    EXPECT_EQ(r.DailyRoomRate, Currency::fromInt(100));
    EXPECT_EQ(r.miRenTfrxeq, 3);
    EXPECT_EQ(r.mCurRentRate, Currency::fromInt(100));
    EXPECT_EQ(r.TotalRoomRate, Currency::fromInt(300));
    // 15 % of the daily 100; taken on the row's whole cost of 300 it would be 45.
    EXPECT_EQ(r.Added_Tax_amount, Currency::fromInt(15));  // on the row's rate
    EXPECT_EQ(r.Added_Tax_Perc, Currency::fromInt(15));

    EXPECT_EQ(r.CustData.Cust_ID, Currency::fromInt(5));
    // Nationality 3 is listed with code -1, and 901 is reported in its place. Gender 1 does have a
    // code, so it goes out as 2.
    EXPECT_EQ(r.CustData.nationalityCode, 901);
    EXPECT_EQ(r.CustData.gender, 2);
    EXPECT_EQ(r.CustData.customerType, 2);
    EXPECT_EQ(r.CustData.purposeOfVisit, 4);
    EXPECT_EQ(r.CustData.dateOfBirth, 19800101);
    EXPECT_EQ(r.unitData.mUnit_Type, 1);
    EXPECT_EQ(r.unitData.mUnit_TypeNameE, "Suite");
    EXPECT_EQ(r.unitData.mSCTHRoomType_Id, 6);
    EXPECT_EQ(r.unitData.Capacity, 3);
    EXPECT_EQ(r.unitData.maxCapacity, 1);
    EXPECT_EQ(r.SCTH_RentTypeId, 1);

    // No ids on the bill yet: those of the reservation it came from.
    EXPECT_EQ(r.TransactionID, "");
    EXPECT_EQ(r.ConvertedRes_TransactionID, "R15");
    EXPECT_EQ(r.ConvertedRes_CorrelationID, "R15-c");
    EXPECT_EQ(r.SCTH_PaymentType, 4);  // cheque
    EXPECT_TRUE(r.cancelWithCharges);

    // An ASSERT, because the lines below index both items and would read past the end of a shorter
    // list.
    ASSERT_EQ(r.expenseItems.ex.size(), 2u);
    const texpenseItem& sent = r.expenseItems.ex[0];
    EXPECT_EQ(sent.RowNumber, 1);
    EXPECT_EQ(sent.expenseDate, 20240302);
    EXPECT_EQ(sent.itemNumber, 2);
    // Service 2 is listed with code 7; service 3, listed with -1, is reported as type 1 further
    // down.
    EXPECT_EQ(sent.expenseTypeId, 7);
    EXPECT_EQ(sent.unitPrice, Currency::fromInt(100));
    EXPECT_EQ(sent.VAT, Currency::fromInt(15));
    // The guest pays the price and its tax: 100 + 15.
    EXPECT_EQ(sent.GrandTotal, Currency::fromInt(115));
    EXPECT_EQ(sent.paymentType, 4);
    // This row was stored as sent and gets 2; the unsent house row gets 1.
    EXPECT_EQ(sent.CUFlag, 2);
    const texpenseItem& house = r.expenseItems.ex[1];
    EXPECT_EQ(house.expenseTypeId, 1);
    // The row costs 1 in Bills_c, but a service for house use is reported with no price and no
    // payment type.
    EXPECT_EQ(house.unitPrice, Currency());
    EXPECT_EQ(house.GrandTotal, Currency());
    EXPECT_EQ(house.paymentType, 0);
    EXPECT_EQ(house.CUFlag, 1);

    // A stay of one hour still counts one day.
    sql().exec("UPDATE Bills_b SET Date_out = 20240301, Time_out = 1600 WHERE Row_id = 1");
    const TUnitSBills hour = gather([](TUnitSBills& u) {
        u.Bill_ID = Currency::fromInt(1);
        u.RowID = 1;
        u.ISSCTH = true;
    });
    EXPECT_EQ(hour.RentInfo.TotalDurationDays, 1);
    // The stored cost is still 300, so the single counted day carries all of it: 300 / 1.
    EXPECT_EQ(hour.RentInfo.DailyRoomRate, Currency::fromInt(300));
}

TEST_P(SenderBillDataTest, TheRentDuesOfTheBill) {
    // Stay 500 − 50, services 101, 15 %: 450 + 101 + 82.65.
    struct {
        bool nearest, half;
        const char* total;
    } cases[] = {{false, false, "633.65"}, {true, false, "634"}, {false, true, "634"}};
    // The base is 551 and its tax 82.65, so 633.65 unrounded. Rounding to the nearest whole gives
    // 634. The half setting goes up to the next half, also 634, where the nearest half would have
    // been 633.5.
    for (const auto& c : cases) {
        // Both switches live on the session's module and must be set before gather, which hands
        // that module to RecalcUnitInfo. Setting both on each pass keeps one case from leaking
        // into the next.
        m().SetupData.UseTotalsAproxNearstInt = c.nearest;
        m().SetupData.UseTotalsAproxHieghtHalf = c.half;
        const TUnitSBills u = gather([](TUnitSBills& u) {
            u.Bill_ID = Currency::fromInt(1);
            u.RowID = 1;
        });
        EXPECT_EQ(u.RentInfo.mSpecial_disc, Currency::fromInt(50));
        EXPECT_EQ(u.RentInfo.miTotalCost_b, Currency::fromInt(450));
        // The house service's 1 counts here, although the platform's expense item reports it as
        // zero.
        EXPECT_EQ(u.RentInfo.miTotalCost_c, Currency::fromInt(101));
        EXPECT_EQ(u.RentInfo.miTotalCost_a, money(c.total)) << c.total;
        EXPECT_EQ(u.RentInfo.miTotalCredits, Currency::fromInt(100));
        // The rounding is applied before the credits come off: 633.65 - 100 = 533.65, or 534 when
        // rounded.
        EXPECT_EQ(u.RentInfo.miTotalDues, money(c.total) - Currency::fromInt(100));
        // Without the platform's details the row's own rate stays.
        EXPECT_EQ(u.RentInfo.mCurRentRate, Currency::fromInt(100));
        EXPECT_TRUE(u.RentInfo.expenseItems.ex.empty());
    }
}

TEST_P(SenderBillDataTest, EveryStayRowOfTheBillForTheMunicipality) {
    // No RowID is set: the municipality's request covers the whole bill, and the rows land in
    // RentInfos rather than in RentInfo.
    const TUnitSBills u = gather([](TUnitSBills& u) {
        u.Bill_ID = Currency::fromInt(1);
        u.IsMunicipality = true;
    });
    EXPECT_EQ(u.BillDate, billtest::kToday);
    // The booking number is the reservation converted to this bill, not the bill's own number.
    EXPECT_EQ(u.BookingNumber, Currency::fromInt(15));
    ASSERT_EQ(u.RentInfos.size(), 2u);
    EXPECT_EQ(u.RentInfos[0].ResRoomDaysNo, 3);
    EXPECT_EQ(u.RentInfos[0].MunicipalityTotalRate, Currency::fromInt(300));
    EXPECT_EQ(u.RentInfos[1].mcurRentRow_ID, Currency::fromInt(2));
    // 4 to 6 March is two days, at 100 a day the 200 expected below.
    EXPECT_EQ(u.RentInfos[1].ResRoomDaysNo, 2);
    EXPECT_EQ(u.RentInfos[1].MunicipalityTotalRate, Currency::fromInt(200));
    EXPECT_EQ(u.RentInfos[1].unitData.Capacity, 3);
    EXPECT_EQ(u.RentInfo.miTotalCost_b, Currency::fromInt(450));  // the dues still come with it
}

// A stay begun and ended inside one overlap window (10:00 to 13:00) is charged a day, and both platforms
// are told the day the bill charges, not the none between the two moments.
TEST_P(SenderBillDataTest, ASameDayStayIsTheDayItIsCharged) {
    // Leaves one stay row, so the update below needs no WHERE and the municipality's list has
    // exactly one entry.
    sql().exec("DELETE FROM Bills_b WHERE Row_id = 2");
    sql().exec(
        "UPDATE Bills_b SET Date_in = 20240304, Time_in = 1000, Date_out = 20240304, Time_out = 1300, Freq = 1, "
        "Cost = 100, Checked_out = 1");
    const TUnitSBills municipality = gather([](TUnitSBills& u) {
        u.Bill_ID = Currency::fromInt(1);
        u.IsMunicipality = true;
    });
    ASSERT_EQ(municipality.RentInfos.size(), 1u);
    EXPECT_EQ(municipality.RentInfos[0].ResRoomDaysNo, 1);
    const TUnitSBills tourism = gather([](TUnitSBills& u) {
        u.Bill_ID = Currency::fromInt(1);
        u.RowID = 1;
        u.ISSCTH = true;
    });
    EXPECT_EQ(tourism.RentInfo.TotalDurationDays, 1);
    EXPECT_EQ(tourism.RentInfo.DailyRoomRate, Currency::fromInt(100));
}

TEST_P(SenderBillDataTest, AReservationAndItsBackupBooking) {
    // The three rows differ in what is still owed: 120 x 2 - 100 = 140 here, 100 - 100 = 0 for 21,
    // and 100 for 22, which is deleted.
    reservation("Reservations", 20, 120, 2, 100, "T20");
    reservation("Reservations", 21, 100, 1, 100, "T21");      // paid up
    reservation("Reservations", 22, 100, 1, 0, "T22", true);  // cancelled
    // Shares Trans_id 20 with the reservation above but has its own rate and days, so a mix-up of
    // the two tables shows at once.
    reservation("BackupReservations", 20, 90, 3, 0, "B20");
    // 40.5 is 15 % of the backup's 90 x 3 = 270.
    sql().exec("UPDATE BackupReservations SET Added_Tax_amount = 40.5, Added_Tax_Perc = 15, Tax_Balady_Perc = 2");
    // A reservation's voucher carries the negated Trans_id as its Bill_id, here -20; the payment
    // type checked below is found through it.
    sql().exec(
        "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Bill_id, Cust_id, Credits, "
        "Pay_method) VALUES (1, 0, 2, 20240620, -20, 5, 100, 2)");

    // Setting ResBill_ID instead of Bill_ID asks for a reservation; scth switches the platform's
    // details on.
    const auto of = [&](int trans, bool scth) {
        return gather([&](TUnitSBills& u) {
            u.ResBill_ID = Currency::fromInt(trans);
            u.ISSCTH = scth;
        });
    };
    const TUnitSBills plain = of(20, false);
    const ReservationInfoRec& r = plain.ReservationInfo;
    EXPECT_EQ(r.mcurReservationTransID, Currency::fromInt(20));
    EXPECT_EQ(r.mstrReservationCusta, "Guest Five");
    EXPECT_EQ(r.miReservationDateIn, 20240710);
    EXPECT_EQ(r.miReservationFreq, 2);
    EXPECT_EQ(r.mCurReservationRate, Currency::fromInt(120));
    EXPECT_EQ(r.mCurReservationCredit, Currency::fromInt(100));
    EXPECT_EQ(r.miReservationVoucherID, 3);
    EXPECT_EQ(r.SCTH_RentTypeId, 1);
    EXPECT_EQ(r.Added_Tax_Perc, Currency::fromInt(15));
    EXPECT_EQ(r.TransactionID, "");  // the platform's details only when asked
    EXPECT_TRUE(plain.BackupReservationInfo.IsBackup);
    EXPECT_EQ(plain.BackupReservationInfo.mCurReservationRate, Currency::fromInt(90));
    EXPECT_EQ(plain.BackupReservationInfo.Added_Tax_amount, money("40.5"));
    EXPECT_EQ(plain.BackupReservationInfo.Tax_Balady_Perc, Currency::fromInt(2));

    // Without the platform's details only live reservations with a balance are gathered.
    EXPECT_EQ(of(21, false).ReservationInfo.mcurReservationTransID, Currency());
    EXPECT_EQ(of(22, false).ReservationInfo.mcurReservationTransID, Currency());
    // With the platform's details asked for, paid up and cancelled reservations are gathered too.
    EXPECT_EQ(of(21, true).ReservationInfo.mcurReservationTransID, Currency::fromInt(21));
    EXPECT_EQ(of(22, true).ReservationInfo.mcurReservationTransID, Currency::fromInt(22));

    const TUnitSBills scth = of(20, true);
    const ReservationInfoRec& s = scth.ReservationInfo;
    EXPECT_EQ(s.TransactionID, "T20");
    EXPECT_EQ(s.CorrelationID, "T20-c");
    EXPECT_EQ(s.cancelReason, 2);
    EXPECT_TRUE(s.cancelWithCharges);
    EXPECT_EQ(s.SCTH_PaymentType, 2);  // card
    EXPECT_EQ(s.CustData.nationalityCode, 901);
    EXPECT_EQ(s.unitData.mUnit_TypeNameE, "Suite");
    // 10 July from the day start to 13 July at the day end: three business days.
    EXPECT_EQ(s.TotalDurationDays, 3);
    // The stored count of 2 is replaced by the three days of the dates, and the rate follows so
    // that the total holds: 120 x 2 = 240 = 80 x 3.
    EXPECT_EQ(s.miReservationFreq, 3);
    EXPECT_EQ(s.DailyRoomRate, Currency::fromInt(80));
    EXPECT_EQ(s.mCurReservationRate, Currency::fromInt(80));
    EXPECT_EQ(s.totalRoomRate, Currency::fromInt(240));
}

VW_INSTANTIATE_ENGINES(SenderBillDataTest);
