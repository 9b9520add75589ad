/*
 * Exercises the check-in path against a seeded hotel: a row is built for a unit, priced and dated
 * by the hotel's rules, checked, saved with an optional payment, and its guest and manager notices
 * are composed. The helpers run the calls inside the test session, since the code under test reads
 * its settings and connection from there. CheckRentRow answers with a refusal or nothing, while
 * SaveRent writes bill, stay, unit status, voucher and ledgers together, so the tests read the
 * tables and the journal file afterwards. A row that has been saved carries its numbers, which is
 * what lets a test edit it or compose notices from it. Settings live in memory and rows in the
 * database, so a test that varies both has to reset both.
 */
#include "board/rent_save.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "../shell/master_fixture.h"
#include "cash/voucher_book.h"
#include "foundation/dates.h"
#include "session/change_journal.h"
#include "session/settings.h"

using db::Currency;
using sessiontest::money;

namespace {

// Hotel 1 with two single units (101: day 100 to 150, week 700; 102 likewise), a suite 201 with its
// attached unit 202, guests 5 and 6 (6 blocked), logged in at 09:05 on 1 July 2024 with 15 % tax.
class RentSaveTest : public mastertest::MasterFormTest {
protected:
    // Times are integers in hhmm form, so 600 and 1400 are 06:00 and 14:00. These values are what
    // the expected amounts and dates of the tests rest on: with 15 percent tax a day at 100 costs
    // 115. Guest 5 has two numbers in one phone field because the notices test expects the first
    // of them to be picked out.
    RentSaveTest() {
        m().SetupData.UseDayCheck = true;
        m().SetupData.DayStart = 600;
        m().SetupData.DayEnd = 1400;
        m().SetupData.Taxpercentage = Currency::fromInt(15);
        exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (1, 'H')");
        exec(
            "INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e, Image_id, UCapacityMax) "
            "VALUES (1, 1, 'مفرد', 'Single', 7, 2)");
        for (const char* unit : {"101", "102"}) addUnit(unit, 2);
        addUnit("201", 2, true, "202");
        addUnit("202", 2);
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name, Phone_1) VALUES (1, 5, 'Guest', '0501 0502')");
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name, Is_blocked) VALUES (1, 6, 'Blocked', ?)", {true});
    }

    // The values bound are, in order, the unit, its capacity, the day and week price switches, the
    // suite flag and the attached unit. The prices are fixed in the text: 100 to 150 a day, 700 to
    // 900 a week. Each unit also gets the suite prices 300 and 400, which count once a row is
    // marked as a suite. Status_id 0 means free, and a check-in is expected to turn it to 1.
    void addUnit(const char* unit, int capacityMax, bool suite = false, const char* attached = "") {
        exec(
            "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id, UCurrCapacity, UCapacityMax, Use_day, "
            "Rate_day, RMax_day, Use_week, Rate_week, RMax_week, Is_Suite_Unit, Attached_Unit_Id, Su_Rate_day, "
            "Su_RMax_day) VALUES (1, ?, 1, 0, 1, ?, ?, 100, 150, ?, 700, 900, ?, ?, 300, 400)",
            {unit, capacityMax, true, true, suite, attached});
    }

    // NewRentRow needs the session, so it runs inside it; the guest is then set by hand because a
    // row without one is refused. A test that wants another guest changes Cust_id afterwards.
    TRentRow newRow(const char* unit = "101") {
        TRentRow r;
        ts().run([&] { r = NewRentRow(m(), unit); });
        r.Cust_id = Currency::fromInt(5);
        return r;
    }
    // Fills in what a test leaves out, so that a refusal comes from the point under test:
    // questions are answered yes, and dues of zero become 100000, far above what the tests pay. A
    // case with dues of exactly zero therefore can't be expressed through this helper. The input
    // is taken by value, so the caller's copy keeps its own values.
    std::optional<TRentRefusal> check(TRentRow& row, TRentCheckInput in = {}) {
        std::optional<TRentRefusal> out;
        if (!in.Confirm) in.Confirm = [](const std::string&) { return true; };
        if (in.BillDues.isZero()) in.BillDues = Currency::fromInt(100000);
        ts().run([&] { out = CheckRentRow(m(), row, in); });
        return out;
    }
    // The row goes in by reference because a successful save puts the new numbers into it; an edit
    // must be given that same row. Pay method 0 is cash, 1 a cheque and 2 a card. For an edit,
    // oldCust names the guest whose ledger carries the bill so far.
    TRentSaveResult save(TRentRow& row, Currency paid = {}, int payMethod = 0, bool edit = false,
                         Currency oldCust = {}) {
        TRentSaveResult out;
        TRentPayment p;
        p.Paid = paid;
        p.Record.Pay_method = payMethod;
        ts().run([&] { out = SaveRent(m(), row, edit, oldCust, p); });
        return out;
    }
    // Another open stay of one person on the unit from yesterday to tomorrow.
    void otherStay(const char* unit, int bill = 900) {
        // The stay is not checked out and runs from 30 June 15:00 to 2 July 12:00, so it overlaps
        // a one-day row starting on 1 July at 09:05. It takes one of the unit's two places. Bill
        // 900 lies far from the low numbers a save hands out.
        exec("INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id) VALUES (1, ?, 20240630, 0, 5)",
             {bill});
        exec(
            "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Time_in, Date_out, Time_out, "
            "RentedCapacity, Checked_out) VALUES (1, ?, 1, 5, ?, 20240630, 1500, 20240702, 1200, 1, ?)",
            {bill, unit, false});
    }
    // The table name is pasted into the statement, as a name can't be bound like a value; pass
    // literals.
    long long rows(const char* table) { return count(std::string("SELECT COUNT(*) FROM ") + table); }
};

// Follows one row through pricing: day price, week price, staff use, then a price that already
// contains its taxes.
TEST_P(RentSaveTest, ANewRowTakesTheUnitsDayPriceTheTaxesAndTheDayRules) {
    TRentRow r = newRow();
    EXPECT_EQ(r.Row_id, 1);
    EXPECT_EQ(r.Date_in, 20240701);
    EXPECT_EQ(r.Time_in, 905);
    EXPECT_EQ(r.Rate_type, 0);
    EXPECT_EQ(r.Freq, 1);
    EXPECT_EQ(r.RentedCapacity, 1);
    EXPECT_EQ(r.Rate, Currency::fromInt(100));
    EXPECT_EQ(r.Added_Tax_Perc, Currency::fromInt(15));
    EXPECT_EQ(r.Added_Tax_amount, Currency::fromInt(15));
    EXPECT_EQ(r.Date_out, 20240702) << "a day from 09:05 ends at the next day's end";
    EXPECT_EQ(StayAmount(m(), r), Currency::fromInt(115));

    // Changing the rate type alone leaves the old price in the row, so both steps are run again.
    // The unit's rate comes first because the extra day is worked out from it: 700 / 7 = 100.
    r.Rate_type = 1;
    ts().run([&] {
        ApplyUnitRate(m(), r);
        ApplyExtraDayRates(m(), r);
    });
    EXPECT_EQ(r.Rate, Currency::fromInt(700));
    EXPECT_EQ(r.Rate_Extra_day, Currency::fromInt(100)) << "a week of 700 gives 100 a day";
    // A staff stay is priced at zero. The tax is not recalculated separately here, so
    // ApplyUnitRate has to bring the tax amount down along with the rate.
    r.EmpHouseUse = true;
    ts().run([&] { ApplyUnitRate(m(), r); });
    EXPECT_EQ(r.Rate, Currency());
    EXPECT_EQ(r.Added_Tax_amount, Currency());

    // The settings and the unit's price must be in place before newRow, which prices the row as it
    // builds it. The two percentages are added, not compounded: 1175 / (1 + 0.15 + 0.025) = 1000,
    // whereas 1.15 times 1.025 would give about 996.82.
    m().SetupData.RoomCost_include_taxs = true;
    m().SetupData.TaxbaladyPercent = money("2.5");
    TRentRow inclusive;
    exec("UPDATE Units SET Rate_day = 1175 WHERE Unit_id = '102'");
    inclusive = newRow("102");
    EXPECT_EQ(inclusive.Rate, Currency::fromInt(1000)) << "1175 with 15 and 2.5 percent";
}

// Each case spoils one thing in an otherwise acceptable row and names the English words expected
// back. The words are compared whole, spelling and spaces included, so a changed message must be
// changed here too.
TEST_P(RentSaveTest, TheChecksRefuseInTheirOrder) {
    struct Case {
        const char* name;
        std::function<void(TRentRow&, TRentCheckInput&)> setUp;
        const char* want;  // the English words; "" for a refusal without words
    } cases[] = {
        {"a future date in", [](TRentRow& r, TRentCheckInput&) { r.Date_in = 20240702; },
         "Future rent is not avalable"},
        {"nothing paid where payment is required",
         [this](TRentRow&, TRentCheckInput&) { m().SetupData.CustMustPayBeforeCheckIN = true; },
         "Payed amount Must be greater than zero"},
        {"part paid where the whole is required",
         [this](TRentRow&, TRentCheckInput& in) {
             // 200 of 300 is more than nothing, so the rule that some payment is needed would
             // pass; the stricter rule for the whole amount is the one that refuses.
             m().SetupData.CustMustPayFullBeforeCheckIN = true;
             in.Paid = Currency::fromInt(200);
             in.BillDues = Currency::fromInt(300);
         },
         "Payed amount Must be  same as bill dues "},
        {"more paid than due",
         [](TRentRow&, TRentCheckInput& in) {
             // Neither payment switch is on here: paying 400 against dues of 300 is refused
             // whatever the hotel requires.
             in.Paid = Currency::fromInt(400);
             in.BillDues = Currency::fromInt(300);
         },
         "Payed amount greater than bill dues "},
        {"no guest", [](TRentRow& r, TRentCheckInput&) { r.Cust_id = Currency(); }, "Incorrect customet name"},
        {"a blocked guest", [](TRentRow& r, TRentCheckInput&) { r.Cust_id = Currency::fromInt(6); },
         "This customer is blocked"},
        {"two persons beside another's one in a unit for two",
         [this](TRentRow& r, TRentCheckInput&) {
             // The unit takes two and the other stay holds one, leaving 2 - 1 = 1, which is the
             // number the message quotes. A row for one person would fit.
             otherStay("101");
             r.RentedCapacity = 2;
         },
         "Max allowed no of person is :1"},
        {"any overlap in a one-bill-per-unit hotel",
         [this](TRentRow&, TRentCheckInput&) {
             // One person beside another fits by capacity, 1 + 1 = 2, so the refusal comes from
             // the switch alone.
             otherStay("101");
             m().SetupData.RoomHasSingleBillCustomer = true;
         },
         "Exist Conflict With the Rents of the Unit (101)"},
        {"a reservation the clerk will not override",
         [this](TRentRow&, TRentCheckInput& in) {
             // With room for one, the reservation of one person from 1 to 3 July collides with the
             // new stay. Unlike a clash with a rent this is put to the clerk as a question. A no
             // is still a refusal, but with empty words, as the clerk has already seen the reason.
             exec("UPDATE Units SET UCapacityMax = 1 WHERE Unit_id = '101'");
             exec(
                 "INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Unit_id, Cust_id, "
                 "Date_in, Date_out, RequiredCapacity, Deleted, Voucher_id, Credits) "
                 "VALUES (1, 3, 20240601, 0, 900, '101', 5, 20240701, 20240703, 1, ?, 0, 0)",
                 {false});
             in.Confirm = [](const std::string& q) {
                 EXPECT_EQ(q, "Exist Conflict With the Reservations of the Unit (101)");
                 return false;
             };
         },
         ""},
        // A price below nothing is refused as its box refuses it, whatever bounds the unit gives.
        {"a negative extra day charge", [](TRentRow& r, TRentCheckInput&) { r.Rate_Extra_day = Currency::fromInt(-1); },
         "The value of \"Extra day charge\" must be at least 0."},
        {"a negative rate of a staff stay, which the unit's prices do not bound",
         [](TRentRow& r, TRentCheckInput&) {
             // The bounds of 100 to 150 are lifted for staff use, yet the floor of zero stays.
             // That is why the message is the one of the box and not the one about the range.
             r.EmpHouseUse = true;
             r.Rate = Currency::fromInt(-10);
         },
         "The value of \"Day rate :\" must be at least 0."},
        {"a rate under the unit's least", [](TRentRow& r, TRentCheckInput&) { r.Rate = Currency::fromInt(90); },
         "Stay [rate] out of range. Value must be between 100.00 and 150.00."},
        {"a rate over the unit's most", [](TRentRow& r, TRentCheckInput&) { r.Rate = Currency::fromInt(160); },
         "Stay [rate] out of range. Value must be between 100.00 and 150.00."},
    };
    // The row and the defaults are made before setUp runs, so a case can override them, as the
    // reservation case does with Confirm. It also means that settings changed by a case affect the
    // check and not the building of its row.
    for (const auto& c : cases) {
        TRentRow row = newRow();
        TRentCheckInput in;
        in.Confirm = [](const std::string&) { return true; };
        in.BillDues = Currency::fromInt(100000);
        c.setUp(row, in);
        auto refused = check(row, in);
        ASSERT_TRUE(refused.has_value()) << c.name;
        EXPECT_EQ(refused->English, c.want) << c.name;
        // Each case starts from a clean hotel.
        exec("DELETE FROM Bills_b");
        exec("DELETE FROM Bills_a");
        exec("DELETE FROM Reservations");
        exec("UPDATE Units SET UCapacityMax = 2");
        // The settings are in memory and are not touched by the deletes above, so they are put
        // back by hand. Left on, the switch that demands a payment would hold for the later cases,
        // which pay nothing.
        m().SetupData.CustMustPayBeforeCheckIN = m().SetupData.CustMustPayFullBeforeCheckIN = false;
        m().SetupData.RoomHasSingleBillCustomer = false;
    }

    // What passes: a free-use row is not held to the price bounds; a unit of capacity 0 takes one.
    TRentRow free = newRow();
    // The rate of 0 is below the unit's least of 100 and would be refused in an ordinary row.
    free.hospitalityUse = true;
    free.Rate = Currency();
    EXPECT_FALSE(check(free).has_value());
    exec("UPDATE Units SET UCapacityMax = 0 WHERE Unit_id = '101'");
    TRentRow one = newRow();
    EXPECT_FALSE(check(one).has_value());
    // The same row with one person passed just before, so the second person is what gets it
    // refused.
    one.RentedCapacity = 2;
    EXPECT_TRUE(check(one).has_value()) << "capacity 0 counts as 1";
}

// A stay of no days or less, or one that ends before it begins, is refused on a new check-in and on an
// edit alike; nothing is written.
TEST_P(RentSaveTest, AStayOfNoDaysOrEndingBeforeItBeginsIsRefused) {
    // The first two cases spoil the duration, the third spoils the date out and leaves the
    // duration at 1. Focus is the name of the field the refusal points to.
    struct Case {
        int freq;
        int dateOutShift;  // days added to the date out the rules give
        const char* english;
        const char* arabic;
        const char* focus;
    } cases[] = {
        {0, 0, "Incorrect duration of the stay.", "مدة الإقامة غير صحيحة.", "xFreq"},
        {-1, 0, "Incorrect duration of the stay.", "مدة الإقامة غير صحيحة.", "xFreq"},
        {1, -2, "Incorrect [date out].", "تاريخ الخروج غير صحيح.", "xDate_out"},
    };
    // Runs the same cases as a new check-in and as an edit, since both must be refused in the same
    // way.
    for (bool edit : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.freq) + (edit ? " edit" : " new"));
            TRentRow row = newRow();
            row.Freq = c.freq;
            // The date out is derived from the duration first and shifted afterwards; the other
            // way round the rules would overwrite the shift.
            ts().run([&] { ApplyDateOut(m(), row); });
            // Dates are yyyymmdd integers, so days must go through the calendar: 20240702 less two
            // days is 20240630, before the date in, where plain subtraction would give 20240700.
            row.Date_out = IncDaysDateInt(row.Date_out, c.dateOutShift);
            TRentCheckInput in;
            in.Edit = edit;
            const auto refused = check(row, in);
            ASSERT_TRUE(refused.has_value());
            EXPECT_EQ(refused->English, c.english);
            EXPECT_EQ(refused->Arabic, c.arabic);
            EXPECT_EQ(refused->Focus, c.focus);
        }
    EXPECT_EQ(rows("Bills_b"), 0);
    TRentRow one = newRow();
    EXPECT_FALSE(check(one).has_value()) << "one day passes";
}

// Looks at each place a paid check-in must reach: bill, stay, unit, voucher, both ledgers and the
// journal.
TEST_P(RentSaveTest, ACheckInWritesTheWholeRentAndTheTypedPaymentInOneGo) {
    TRentRow row = newRow();
    // A changed duration doesn't move the date out by itself, so the date rules are run again
    // before saving.
    row.Freq = 3;
    ts().run([&] { ApplyDateOut(m(), row); });
    const TRentSaveResult r = save(row, Currency::fromInt(200));  // cash, part of 345
    ASSERT_TRUE(r.Ok) << r.English;
    EXPECT_EQ(r.BillId, Currency::fromInt(1));
    EXPECT_EQ(r.RowId, 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Bill_id = 1 AND Unit_id = '101' AND Freq = 3"), 1);
    // Three days at 100 plus 15 tax each: 3 x 115 = 345.
    EXPECT_EQ(scalar("SELECT Total_cost FROM Bills_a WHERE Bill_id = 1").toCurrency(), Currency::fromInt(345));
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM Units WHERE Unit_id = '101' AND Status_id = 1 AND Bill_id = 1 AND Row_id = 1"), 1);
    // The typed amount is what was taken, not the whole bill.
    EXPECT_EQ(scalar("SELECT Credits FROM Vouchers WHERE Voucher_type = 0 AND Voucher_id = 1").toCurrency(),
              Currency::fromInt(200));
    EXPECT_EQ(scalar("SELECT Remarks FROM Vouchers WHERE Voucher_id = 1").toString(), "Auto Pay Bill  (1)");
    EXPECT_EQ(scalar("SELECT Credits FROM Bills_a WHERE Bill_id = 1").toCurrency(), Currency::fromInt(200));
    // The ledger nets the two bookings: 345 for the bill less the 200 paid leaves 145.
    EXPECT_EQ(scalar("SELECT End_debits FROM Cust_ledger WHERE Cust_id = 5").toCurrency(), Currency::fromInt(145))
        << "the guest owes the bill less the payment";
    EXPECT_EQ(count("SELECT COUNT(*) FROM Cash_ledger WHERE Hotel_id = 1"), 1);
    const std::string journal = sessiontest::fileText(HotelLogFileName(m().FilesPath));
    EXPECT_NE(journal.find("InsertBillA|"), std::string::npos);
    EXPECT_NE(journal.find("Rent_Edit|INSERT INTO Vouchers ("), std::string::npos) << "the money taken is journalled";

    // Paid by card: no cash-ledger movement.
    TRentRow second = newRow("102");
    // Pay method 2 still takes money, but the sum must stay at the 200 of the first, cash payment;
    // 250 would mean the card payment had been booked as cash.
    ASSERT_TRUE(save(second, Currency::fromInt(50), 2).Ok);
    EXPECT_EQ(scalar("SELECT SUM(Trans_debits) FROM Cash_ledger WHERE Hotel_id = 1").toCurrency(),
              Currency::fromInt(200));
}

// A cheque taken in the check-in's payment dialog is stored as a collection voucher stores it: its
// bank (by number, and by name for the receipt) and its maturity date in both calendars.
TEST_P(RentSaveTest, AChequeTakenAtCheckInKeepsItsBankAndMaturity) {
    exec("INSERT INTO Banks (Hotel_id, Bank_id, name_a, name_e) VALUES (1, 3, 'بنك الخليج', 'Gulf Bank')");
    // The first pass runs in English on unit 101, the second in Arabic on 102, so that the stays
    // don't share a unit. The language decides which of the bank's two names is stored.
    for (bool arabic : {false, true}) {
        m().IsRTL = arabic;
        TRentRow row = newRow(arabic ? "102" : "101");
        TRentPayment p;
        p.Paid = Currency::fromInt(100);
        p.Record.Pay_method = 1;
        p.Record.Check_id = "7788";
        p.Record.Check_date = 20240715;
        // The second calendar's date is supplied by the caller along with the first, as the
        // payment dialog would; the test expects the pair to come back unchanged.
        p.Record.Check_dateH = SwitchCalendarDate(20240715);
        p.Record.Bank_id = 3;
        TRentSaveResult r;
        ts().run([&] { r = SaveRent(m(), row, false, {}, p); });
        ASSERT_TRUE(r.Ok) << r.English;
        // Voucher type 0 is the one a check-in's payment is stored under, and the number comes
        // from the save's result.
        const std::optional<TVouchers> v = ReadVoucher(conn(), 1, 0, r.VoucherId);
        ASSERT_TRUE(v);
        EXPECT_EQ(v->Pay_method, 1);
        EXPECT_EQ(v->Check_id, "7788");
        EXPECT_EQ(v->Bank_id, 3);
        EXPECT_EQ(v->Check_bank, arabic ? "بنك الخليج" : "Gulf Bank");
        EXPECT_EQ(v->Check_date, 20240715);
        EXPECT_EQ(v->Check_dateH, SwitchCalendarDate(20240715));
        EXPECT_EQ(v->Credits, Currency::fromInt(100));
        EXPECT_EQ(v->Bill_id, r.BillId);
    }
    // Money taken without a cheque names no bank.
    TRentRow cash = newRow("201");
    // Uses a third unit, as 101 and 102 are taken by now. The bank number is left unset, so the
    // stored bank name must be empty.
    const TRentSaveResult r = save(cash, Currency::fromInt(50));
    ASSERT_TRUE(r.Ok) << r.English;
    EXPECT_EQ(ReadVoucher(conn(), 1, 0, r.VoucherId)->Check_bank, "");
}

// Breaks a late step on purpose: by the time the cash ledger is needed the bill, the stay and the
// voucher have been written, so their absence afterwards shows that they were rolled back
// together.
TEST_P(RentSaveTest, AFailureAnywhereLeavesNothingBehind) {
    // The cash ledger cannot be written: the stay, the bill, the voucher and the unit stay as they were.
    exec("DROP TABLE Cash_ledger");
    // The payment must be cash and above zero, or the missing cash ledger would not be reached and
    // the save would succeed.
    TRentRow row = newRow();
    const TRentSaveResult r = save(row, Currency::fromInt(100));
    EXPECT_FALSE(r.Ok);
    EXPECT_NE(r.English.find("cash ledger"), std::string::npos) << r.English;
    EXPECT_EQ(rows("Bills_a"), 0);
    EXPECT_EQ(rows("Bills_b"), 0);
    EXPECT_EQ(rows("Vouchers"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Units WHERE Unit_id = '101' AND Status_id = 0"), 1);
    EXPECT_EQ(rows("Cust_ledger"), 0);
    EXPECT_EQ(row.Bill_id, Currency()) << "the form's row is given back as it was";
    // The journal is a file and doesn't roll back with the database, so the lines written before
    // the failure remain and have to be answered by further lines.
    const std::string journal = sessiontest::fileText(HotelLogFileName(m().FilesPath));
    EXPECT_NE(journal.find("Rent_EditRollback|"), std::string::npos);
    // Each statement the journal names before the failure is marked undone by a second line, so that a
    // save tried again is not read as a second voucher.
    for (const char* undone : {"InsertBillAFail|Insert Into Bills_a", "Rent_EditFail|INSERT INTO Vouchers ("})
        EXPECT_NE(journal.find(undone), std::string::npos) << undone << "\n" << journal;
}

// One save must produce two bills that point at each other: the suite's row names bill 2 as
// attached, and the attached row names unit 201 and bill 1 as its main one.
TEST_P(RentSaveTest, ASuiteRentsItsAttachedUnitAtNoCharge) {
    TRentRow row = newRow("201");
    row.Is_Suite = true;
    row.Att_Units_Id = "202";
    // The row was priced as an ordinary unit at 100 when it was made. Once it is marked as a suite
    // it has to be priced again to take the suite's 300.
    ts().run([&] { ApplyUnitRate(m(), row); });
    EXPECT_EQ(row.Rate, Currency::fromInt(300)) << "the suite's price";
    const TRentSaveResult r = save(row);
    ASSERT_TRUE(r.Ok) << r.English;
    EXPECT_EQ(r.AttBillId, Currency::fromInt(2));
    EXPECT_EQ(rows("Bills_a"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Bill_id = 2 AND Unit_id = '202' AND Rate = 0 AND Cost = 0 AND "
                    "Is_AttchedRoom = ? AND MainSu_Units_Id = '201' AND MainSu_Bill_id = 1",
                    {true}),
              1)
        << "the attached row is kept";
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Bill_id = 1 AND Att_Bill_id = 2"), 1);
}

// Without taking the old total off, the ledger would end at 115 + 138 = 253 instead of 138.
TEST_P(RentSaveTest, AnEditMovesTheLedgerAndIsJournalled) {
    TRentRow row = newRow();
    ASSERT_TRUE(save(row).Ok);
    EXPECT_EQ(scalar("SELECT End_debits FROM Cust_ledger WHERE Cust_id = 5").toCurrency(), Currency::fromInt(115));
    row.Rate = Currency::fromInt(120);
    // The rate was typed over, so the tax amount in the row is still the 15 of the old price until
    // this runs: 120 x 0.15 = 18, and 138 in all.
    RecalcRentTaxes(m(), row);
    // Reuses the row of the first save, which now holds the bill and row numbers the update needs.
    // Guest 5 is passed as the previous guest, so the old total comes off the same ledger the new
    // one goes on.
    const TRentSaveResult r = save(row, {}, 0, true, Currency::fromInt(5));
    ASSERT_TRUE(r.Ok) << r.English;
    EXPECT_EQ(scalar("SELECT Total_cost FROM Bills_a WHERE Bill_id = 1").toCurrency(), Currency::fromInt(138));
    EXPECT_EQ(scalar("SELECT End_debits FROM Cust_ledger WHERE Cust_id = 5").toCurrency(), Currency::fromInt(138))
        << "the old total off, the new one on";
    EXPECT_EQ(rows("Vouchers"), 0);
    EXPECT_NE(sessiontest::fileText(HotelLogFileName(m().FilesPath)).find("Rent_Edit|Update Bills_b"),
              std::string::npos);
}

// Two clerks check guests into one unit at the same moment: exactly one gets it. Two clerks checking
// into two units both succeed with distinct bill numbers.
TEST_P(RentSaveTest, ConcurrentCheckInsNeitherDoubleBookNorShareNumbers) {
    // A second session at the same clock time, joined to the same database, stands for the other
    // clerk. It logs in as user 3 and copies the settings, so both sides work by the same
    // capacity, price and day rules.
    sessiontest::SessionHost other(sessiontest::moment(2024, 7, 1, 9, 5));
    other.connectTo(tdb_);
    other.m().CurrentHotelID = 1;
    other.m().LoggedIn = true;
    other.m().UserInfo.User_id = 3;
    other.m().SetupData = m().SetupData;

    // Both rows are built before the threads start, so what runs at once is the saving. Each
    // thread works in its own session and writes its own row and result; the results are read
    // after both joins.
    auto race = [&](const char* unitA, const char* unitB) {
        // Two persons each: either fills the unit for two.
        TRentRow a = newRow(unitA), b = newRow(unitB);
        a.RentedCapacity = b.RentedCapacity = 2;
        TRentSaveResult ra, rb;
        std::atomic<int> ready{0};
        // Holds each thread until the other has arrived. It is called inside run, so both sessions
        // are already entered and the two saves start as close together as possible. The count is
        // never reset, so each race needs a fresh one.
        auto go = [&ready] {
            ++ready;
            while (ready < 2) std::this_thread::yield();
        };
        std::thread t1([&] {
            ts().run([&] {
                go();
                ra = SaveRent(m(), a, false, {}, {});
            });
        });
        std::thread t2([&] {
            other.run([&] {
                go();
                rb = SaveRent(other.m(), b, false, {}, {});
            });
        });
        t1.join();
        t2.join();
        return std::pair{ra, rb};
    };

    // Which clerk wins is left open: the test asks that the outcomes differ and then looks at
    // whichever lost.
    auto [a, b] = race("101", "101");
    EXPECT_NE(a.Ok, b.Ok) << a.English << " / " << b.English;
    const TRentSaveResult& lost = a.Ok ? b : a;
    EXPECT_NE(lost.English.find("was just taken"), std::string::npos) << lost.English;
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Unit_id = '101'"), 1);

    // The row for 201 isn't marked as a suite here, so unit 202 gets no bill. The distinct numbers
    // are then the first race's winner plus these two, which makes 3.
    auto [c, d] = race("102", "201");
    ASSERT_TRUE(c.Ok && d.Ok) << c.English << " / " << d.English;
    EXPECT_NE(c.BillId, d.BillId);
    EXPECT_EQ(count("SELECT COUNT(DISTINCT Bill_id) FROM Bills_a"), 3);
}

// The stay costs 115 and 15 is paid, so the text must show dues of 100. The saved row supplies the
// invoice number.
TEST_P(RentSaveTest, TheNoticesFollowTheSwitches) {
    TRentRow row = newRow();
    ASSERT_TRUE(save(row, Currency::fromInt(15)).Ok);
    // A reference and not a copy: the switches set through it are the ones the composer reads from
    // the session.
    TAppSetupDataRec& s = m().SetupData;
    s.SMSAllow = true;
    s.SMSLang = 1;
    s.SMSISSendSTomanger = s.SMSManAfterRent = true;
    s.SMSManNumbers = "0555";
    s.SMSManSendHeader = s.SMSManSendCustomer = s.SMSManSendUnitData = s.SMSManSendInvData = true;
    // The reservations switch is on, but the guest has no reservation, so that part adds nothing
    // to the expected text.
    s.SMSManSendReservations = s.SMSManSendFooter = true;
    s.SMSManHeaderStr = "Hotel";
    s.SMSManfooterStr = "Thanks";
    s.SMSISSendSToCust = s.SMSCustAfterRent = true;
    s.SMSCustSendCustomer = true;
    TRentNotices n;
    ts().run([&] { n = ComposeRentNotices(m(), row, "Single"); });
    EXPECT_EQ(n.ManagersText,
              "Hotel-Guest Guest-Unit 101 Single-Invoice no 1\n\r-Rental cost 100\n\r-Services 0\n\r"
              "-Total cost 115\n\r-Credits  15\n\r-Dues 100\n\r-Stay Period  IN 01-07-2024 Out 02-07-2024-Thanks");
    EXPECT_EQ(n.GuestNumber, "0501") << "the first of two numbers";
    // The dash belongs to the part that follows it, so a text without a header begins with one.
    EXPECT_EQ(n.GuestText, "-Guest Guest");

    // Language 2 is Arabic. A number field holding just a blank counts as empty, so the managers'
    // text is dropped although their switches are still on.
    s.SMSLang = 2;
    s.SMSManNumbers = " ";
    ts().run([&] { n = ComposeRentNotices(m(), row, "Single"); });
    EXPECT_EQ(n.ManagersText, "") << "no managers' numbers";
    EXPECT_EQ(n.GuestText, "-النزيل Guest");
    // The general switch overrides the others, which are all left as they were.
    s.SMSAllow = false;
    ts().run([&] { n = ComposeRentNotices(m(), row, "Single"); });
    EXPECT_EQ(n.GuestText, "");
}

// Runs every test above once for each database engine the test support offers, so the statements
// here must be valid on all of them.
INSTANTIATE_TEST_SUITE_P(Engines, RentSaveTest, ::testing::ValuesIn(testsupport::testEngines()));

}  // namespace
