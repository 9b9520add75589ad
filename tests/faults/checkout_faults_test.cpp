// Check-outs failed at each of their statements and at their commit: a stay closed alone, with its
// dues kept, collected or paid back by the voucher that holds the closing, and the units of a group
// rent, the last of which closes the group's header too.

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "board/master_layout.h"
#include "board/rent_form.h"
#include "cash/voucher_book.h"
#include "cash/voucher_collect.h"
#include "checkout/checkout_close.h"
#include "checkout/checkout_form.h"
#include "checkout/checkout_forms.h"
#include "checkout/group_checkout.h"
#include "checkout/group_checkout_close.h"
#include "checkout/group_unit_picker.h"
#include "fault_helpers.h"
#include "foundation/dates.h"
#include "platform/web/user_error.h"
#include "session/bill_figures.h"
#include "session/session_test_fixture.h"
#include "session/settings.h"
#include "shell/main_form.h"
#include "shell/master_fixture.h"
#include "support/currency_print.h"

using db::Currency;

namespace {

using faulttest::attempt;
using faulttest::expectEveryFaultFails;

TCheckOutPost postOf(int bill, int dateOut, int timeOut) {
    TCheckOutPost p;
    p.BillId = Currency::fromInt(bill);
    p.RowId = 1;
    p.DateOut = dateOut;
    p.DateOutH = SwitchCalendarDate(dateOut);
    p.TimeOut = timeOut;
    return p;
}

// The voucher that settles a closing's dues, as the check-out opens it: a collection of what is due
// or an outlay of what is owed back, in cash out of (or into) the session user's box.
TVouchers settlingVoucher(int user, int date, Currency bill, Currency cust, Currency remaining) {
    TVouchers v;
    v.Hotel_id = 1;
    v.Voucher_date = date;
    v.Cust_id = cust;
    v.Bill_id = bill;
    v.Credits = remaining.abs();
    v.De = remaining < Currency();
    v.Pay_method = kPayCash;
    v.User_id = user;
    return v;
}

// Guest 5 in unit 101 on bill 1: two days at 100 from 1 March 15:00 to 3 March 12:00 at 15 % tax, a
// bill of 230, paid in cash by the cashier's earlier voucher.
class CheckOutFaults : public billtest::BillSessionTest {
protected:
    CheckOutFaults() {
        connectTo(tdb_, link.wrap());
        m().LoggedIn = true;
        sql().exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name, Debits, Credits) VALUES (1, 5, 'G', 0, 0)");
        sql().exec(
            "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id, Bill_id, Row_id, UCurrCapacity, "
            "UCapacityMax) VALUES (1, '101', 1, 1, 1, 1, 1, 2)");
        addBill(1);
        addRow({});
        seeded.take();
    }
    // The guest has paid `amount` in cash; the bill is recalculated with it.
    void paid(int amount) {
        sql().exec(
            "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Cust_id, Bill_id, Debits, "
            "Credits, Pay_method, User_id, Deleted, Is_Transfer, Is_insTransfer) VALUES (1, 0, 1, ?, 5, 1, 0, ?, 0, 7, "
            "0, 0, 0)",
            {billtest::kToday, Currency::fromInt(amount)});
        run([&] { ReCalcBill(m(), billtest::kHotel, Currency::fromInt(1)); });
        restore.take();
    }

    // What the form does on "Check out": the preview, then the closing at once or by its voucher.
    void checkOut(bool byVoucher, bool allowDues) {
        const TCheckOutPost p = postOf(1, 20240303, 1200);
        const TCheckOutClosing preview = PreviewCheckOut(m(), p);
        if (!byVoucher) {
            CloseStay(m(), p, allowDues);
            return;
        }
        TVouchers v =
            settlingVoucher(billtest::kUser, billtest::kToday, p.BillId, Currency::fromInt(5), preview.Remaining);
        TCheckOutClosing closing;
        SaveVoucher(m(), v.De ? kOutlayVoucher : kCollectVoucher, v,
                    [&](db::Connection& conn, const TVouchers&) { closing = PostCheckOut(m(), conn, p, true, false); });
        FinishClosing(m(), p, closing);
    }

    faulttest::FaultySession link;
    faulttest::RestorePoint seeded{conn()}, restore{conn()};
};

TEST_P(CheckOutFaults, AClosingHappensWholeOrLeavesNothing) {
    struct Case {
        const char* name;
        int paid;
        bool byVoucher, allowDues;
        int vouchers;   // after the closing
        int remaining;  // Total_cost - Credits after the closing
    } cases[] = {
        {"paid up", 230, false, false, 1, 0},
        {"dues kept", 100, false, true, 1, 130},
        {"dues collected", 100, true, false, 2, 0},
        {"paid back", 300, true, false, 2, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        seeded.restore();
        paid(k.paid);
        faulttest::FaultCase c;
        c.run = [&] { return attempt(*this, [&] { checkOut(k.byVoucher, k.allowDues); }); };
        c.reset = [&] { restore.restore(); };
        c.whole = [&] {
            EXPECT_EQ(conn().scalar("SELECT Checked_out FROM Bills_b WHERE Bill_id = 1").toInt(), 1);
            EXPECT_NE(conn().scalar("SELECT Checked_out FROM Bills_a WHERE Bill_id = 1").toInt(), 0);
            EXPECT_EQ(conn().scalar("SELECT Bill_id FROM Units WHERE Unit_id = '101'").toInt(), 0);
            EXPECT_EQ(conn().scalar("SELECT COUNT(*) FROM Vouchers").toInt(), k.vouchers);
            EXPECT_EQ(conn().scalar("SELECT Total_cost - Credits FROM Bills_a WHERE Bill_id = 1").toCurrency(),
                      Currency::fromInt(k.remaining));
            // The guest's ledger holds the bill's total (its first recalculation booked the 230, the closing the
            // change) and the settling voucher, no more.
            EXPECT_EQ(conn().scalar("SELECT Debits - Credits FROM Customers WHERE Cust_id = 5").toCurrency(),
                      conn().scalar("SELECT Total_cost FROM Bills_a WHERE Bill_id = 1").toCurrency() +
                          (k.byVoucher ? Currency::fromInt(k.remaining - (230 - k.paid)) : Currency()));
        };
        expectEveryFaultFails(faulttest::failEachStatement(link.conn(), conn(), c));
        faulttest::failCommit(link.conn(), conn(), c);
    }
}

// Group rent 70 of customer 9: units 201, 202 and 203 on bills 701, 702 and 703 of their guests 11,
// 12 and 13, from 29 June for three days at 100 (345 with the tax, as the bills' recalculation stores
// them); nothing paid. Checked out on 1 July at 09:05.
class GroupCheckOutFaults : public mastertest::MasterFormTest {
protected:
    GroupCheckOutFaults() {
        connectTo(tdb_, link.wrap());
        m().CurrentHotelID = 1;
        m().SetupData.UseDayCheck = true;
        m().SetupData.DayStart = 600;
        m().SetupData.DayEnd = 1400;
        m().SetupData.AutoPreparing = true;
        m().SetupData.Taxpercentage = Currency::fromInt(15);
        exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (1, 'H')");
        exec(
            "INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e, Image_id, UCapacityMax) "
            "VALUES (1, 1, 'S', 'Single', 0, 2)");
        for (int cust : {9, 11, 12, 13})
            exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name, Debits, Credits) VALUES (1, ?, 'G', 0, 0)",
                 {cust});
        exec(
            "INSERT INTO Bills_AMainGroups (Hotel_id, Main_Bill_id, Bill_date, Bill_dateH, Cust_id, Freq, Rate, "
            "Date_in, Date_out, Time_in, Time_out, User_id) VALUES (1, 70, 20240629, 0, 9, 3, 100, 20240629, "
            "20240702, 1500, 1200, 2)");
        for (int i = 1; i <= 3; ++i) {
            const std::string unit = "20" + std::to_string(i);
            const int bill = 700 + i;
            exec(
                "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id, UCurrCapacity, UCapacityMax, Bill_id, "
                "Row_id) VALUES (1, ?, 1, 1, 1, 2, ?, 1)",
                {unit, bill});
            exec(
                "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Total_Cost, Credits, "
                "Main_Bill_id) VALUES (1, ?, 20240629, 0, ?, 300, 0, 70)",
                {bill, 10 + i});
            exec(
                "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Date_out, Time_in, "
                "Time_out, Rate_type, Rate, Freq, Cost, Checked_out, RentedCapacity, Calc_First_Day, Calc_last_Day, "
                "Main_Bill_id) VALUES (1, ?, 1, ?, ?, 20240629, 20240702, 1500, 1200, 0, 100, 3, 300, 0, 1, 1, 1, 70)",
                {bill, 10 + i, unit});
        }
        ts().run([&] {
            for (int bill : {701, 702, 703}) ASSERT_TRUE(ReCalcBill(m(), 1, Currency::fromInt(bill)));
        });
        start = books();
        restore.take();
    }

    Currency money(const std::string& sql, const db::Params& params = {}) {
        const db::Variant v = scalar(sql, params);
        return v.isNull() ? Currency() : v.toCurrency();
    }
    // Each guest's money: his bills' stored totals, what his live vouchers paid, his balance.
    struct Books {
        Currency totals, paid, balance;
    };
    std::map<int, Books> books() {
        std::map<int, Books> out;
        for (int cust : {9, 11, 12, 13})
            out[cust] = {money("SELECT SUM(Total_cost) FROM Bills_a WHERE Cust_id = ?", {cust}),
                         money("SELECT SUM(Credits - Debits) FROM Vouchers WHERE Cust_id = ? AND Deleted = ? AND "
                               "Voucher_type IN (0, 1, 2)",
                               {cust, false}),
                         money("SELECT Debits - Credits FROM Customers WHERE Cust_id = ?", {cust})};
        return out;
    }
    // Each guest's balance moved by what his bills' totals moved, less what his vouchers paid meanwhile.
    void expectLedgersFollowTheBills() {
        for (const auto& [cust, now] : books()) {
            const Books& was = start[cust];
            EXPECT_EQ(now.balance - was.balance, (now.totals - was.totals) - (now.paid - was.paid)) << "guest " << cust;
        }
    }

    // What the group check-out does for one picked unit: the preview, then the unit's closing at once
    // (dues allowed or none) or by the voucher that settles its dues.
    bool closeUnit(int bill) {
        const TCheckOutPost p = postOf(bill, 20240701, 905);
        const Currency group = Currency::fromInt(70);
        const TCheckOutClosing preview = PreviewCheckOut(m(), p);
        if (preview.Remaining.isZero() || m().SetupData.AllowDues)
            return CloseGroupUnit(m(), group, p, m().SetupData.AllowDues).GroupClosed;
        TVouchers v = settlingVoucher(2, 20240701, p.BillId, Currency::fromInt(10 + bill - 700), preview.Remaining);
        TGroupUnitClosing g;
        SaveVoucher(m(), kCollectVoucher, v,
                    [&](db::Connection& conn, const TVouchers&) { g = PostGroupUnit(m(), conn, group, p, false); });
        FinishClosing(m(), p, g.Closing);
        return g.GroupClosed;
    }
    bool stayOpen(int bill) {
        return count("SELECT COUNT(*) FROM Bills_b WHERE Bill_id = ? AND Checked_out = 0", {bill}) == 1;
    }

    // The form's run over every unit with a discount of 90 over the group, failed at each statement in
    // turn, the tables `kept` put back before each run. A run that says it is done without naming a
    // failure ends as the run without a fault does; any other is told, leaves no transaction open,
    // leaves each unit closed whole or open, and passes `check`. Gives the statements of the whole run.
    std::int64_t failEachStatementOfTheRun(const std::set<std::string>& kept, const std::function<void()>& check) {
        std::set<std::string> others;
        for (std::string t : conn().tables()) {
            for (char& ch : t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            if (!kept.count(t)) others.insert(t);
        }
        // One run of the form from the seeded group: what it said at the end.
        faulttest::RestorePoint seeded(conn(), kept);
        auto checkOutAll = [&](std::int64_t failAt) {
            seeded.restore();
            // Only this run's boxes are read: the session's record of every earlier run would cost each
            // run more than the one before.
            ts().clearSent();
            ts().run([] { OpenCheckoutGroup(); });
            TRentGroupCheckout* f = shown<TRentGroupCheckout>();
            if (!f) return std::string("no form");
            f->GroupPayment = [](TGrVoucherCallback, const std::vector<Currency>&, std::int64_t, std::int64_t,
                                 std::int64_t, std::int64_t) {};
            ts().type(f->edDisc, "90");
            const std::size_t before = ts().messages().size();
            link.conn().arm(failAt);
            ts().click(f->btnCheckOut);
            if (TCheckoutUnitsSelect* p = shown<TCheckoutUnitsSelect>()) ts().click(p->btnOKFinish);
            link.conn().disarm();
            const std::vector<std::string> said = ts().messages();
            if (TCheckoutUnitsSelect* p = shown<TCheckoutUnitsSelect>()) ts().closeForm(*p);
            if (shown<TRentGroupCheckout>()) ts().closeForm(*f);
            return said.size() > before ? said.back() : std::string();
        };
        EXPECT_EQ(checkOutAll(0), "check out  Done");
        const testsupport::DbSnapshot clean = testsupport::takeSnapshot(conn(), others);
        for (int bill : {701, 702, 703}) EXPECT_FALSE(stayOpen(bill));
        std::int64_t n = 1;
        for (; n < 2000; ++n) {
            const std::string said = checkOutAll(n);
            if (!link.conn().fired) break;
            SCOPED_TRACE("statement " + std::to_string(n) + ": " + said);
            EXPECT_FALSE(link.conn().inTransaction());
            if (said == "check out  Done") {
                EXPECT_EQ(testsupport::snapshotDifference(clean, testsupport::takeSnapshot(conn(), others)), "")
                    << "a failure went untold";
                continue;
            }
            EXPECT_FALSE(said.empty()) << "the failure was not reported";
            for (int bill : {701, 702, 703}) {
                const bool open = stayOpen(bill);
                EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_a WHERE Bill_id = ? AND Checked_out = 0", {bill}),
                          open ? 1 : 0)
                    << bill;
                EXPECT_EQ(count("SELECT COUNT(*) FROM Units WHERE Bill_id = ?", {bill}), open ? 1 : 0) << bill;
            }
            check();
        }
        return n - 1;
    }

    faulttest::FaultySession link;
    faulttest::RestorePoint restore{conn()};
    std::map<int, Books> start;  // the guests' money before the check-out
};

TEST_P(GroupCheckOutFaults, AUnitClosesWholeOrStaysOpenAndTheLastClosesTheGroupWithIt) {
    struct Case {
        const char* name;
        bool allowDues;
        std::vector<int> closedBefore;
        int bill;
    } cases[] = {
        {"one unit of three, dues kept", true, {}, 701},
        {"one unit of three, dues collected", false, {}, 702},
        {"the last unit", true, {701, 702}, 703},
        {"the last unit, dues collected", false, {701, 702}, 703},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        restore.restore();
        m().SetupData.AllowDues = true;
        for (int bill : k.closedBefore) ASSERT_TRUE(attempt(*this, [&] { closeUnit(bill); }).ok);
        m().SetupData.AllowDues = k.allowDues;
        faulttest::RestorePoint start(conn());
        const bool last = !k.closedBefore.empty();
        bool groupClosed = false;
        faulttest::FaultCase c;
        c.run = [&] { return attempt(*this, [&] { groupClosed = closeUnit(k.bill); }); };
        c.reset = [&] { start.restore(); };
        c.whole = [&] {
            EXPECT_FALSE(stayOpen(k.bill));
            EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_a WHERE Bill_id = ? AND Checked_out <> 0", {k.bill}), 1);
            EXPECT_EQ(count("SELECT COUNT(*) FROM Units WHERE Bill_id = 0 AND Status_id = 3"),
                      static_cast<long long>(k.closedBefore.size()) + 1);
            EXPECT_EQ(groupClosed, last);
            EXPECT_EQ(scalar("SELECT Date_out FROM Bills_AMainGroups WHERE Main_Bill_id = 70").toInt(),
                      last ? 20240701 : 20240702);
            const Currency owed =
                scalar("SELECT Total_cost - Credits FROM Bills_a WHERE Bill_id = ?", {k.bill}).toCurrency();
            EXPECT_EQ(owed.isZero(), !k.allowDues) << owed.toString();
        };
        expectEveryFaultFails(faulttest::failEachStatement(link.conn(), conn(), c));
        faulttest::failCommit(link.conn(), conn(), c);
    }
}

// The form's run over every unit with a discount over the group, failed at each statement: a unit
// closes whole (its stay, bill, unit and guest's ledger) or stays open, each guest's balance follows his
// bills, and a run that says it is done without naming a failure ends as the run without a fault does.
TEST_P(GroupCheckOutFaults, EachPickedUnitClosesWholeAndAFailureIsNamed) {
    m().SetupData.AllowDues = true;
    const std::int64_t statements = failEachStatementOfTheRun(
        {"bills_a", "bills_b", "bills_amaingroups", "units", "customers", "cust_ledger", "cash_ledger", "bills_c"},
        [&] { expectLedgersFollowTheBills(); });
    EXPECT_GT(statements, 20) << "statements of the whole run";
    expectLedgersFollowTheBills();
}

// The same group with every bill the group's customer's, as the group rent form writes them, and 500
// paid on the first: left on 1 July at 09:05 after two days, 230 a bill, the first holds 270 beyond
// its cost, which settles the second bill and 40 of the third.
class GroupSettlementFaults : public GroupCheckOutFaults {
protected:
    GroupSettlementFaults() {
        m().SetupData.AllowDues = true;
        exec("UPDATE Bills_a SET Cust_id = 9, Credits = CASE WHEN Bill_id = 701 THEN 500 ELSE 0 END");
        exec("UPDATE Bills_b SET Cust_id = 9");
        exec(
            "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Cust_id, Bill_id, Debits, "
            "Credits, "
            "Pay_method, User_id, Deleted, Is_Transfer, Is_insTransfer) VALUES (1, 0, 1, 20240629, 9, 701, 0, 500, 0, "
            "2, 0, 0, 0)");
        start = books();
        restore.take();
    }
    // Each bill's paid column is its live vouchers, the surplus moved in whole pairs, the guest's balance
    // follows his bills, and no money moved.
    void expectMoneyAgrees() {
        for (int bill : {701, 702, 703})
            EXPECT_EQ(
                money("SELECT Credits FROM Bills_a WHERE Bill_id = ?", {bill}),
                money("SELECT SUM(Credits - Debits) FROM Vouchers WHERE Bill_id = ? AND Deleted = ?", {bill, false}))
                << bill;
        EXPECT_EQ(money("SELECT SUM(Credits - Debits) FROM Vouchers WHERE Voucher_type = 2"), Currency())
            << "a half of a pair";
        EXPECT_EQ(count("SELECT COUNT(*) FROM Vouchers WHERE Voucher_type = 2") % 2, 0);
        expectLedgersFollowTheBills();
        EXPECT_EQ(money("SELECT SUM(Credits - Debits) FROM Vouchers WHERE Pay_method = 0 AND Voucher_type IN (0, 1)"),
                  Currency::fromInt(500))
            << "no money moved";
    }
};

// The netting alone, failed at each statement and at its commit: both vouchers of every move with the
// bills' paid columns and the guest's ledger, or nothing.
TEST_P(GroupSettlementFaults, TheNettingIsWrittenWholeOrNotAtAll) {
    std::vector<TGroupClosingBill> closing;
    for (int bill : {701, 702, 703}) {
        TCheckOutClosing preview;
        ts().run([&] { preview = PreviewCheckOut(m(), postOf(bill, 20240701, 905)); });
        closing.push_back({Currency::fromInt(bill), preview.Total});
    }
    ASSERT_EQ(closing[0].Total, Currency::fromInt(230));
    faulttest::FaultCase c;
    c.run = [&] {
        return attempt(*this, [&] { NetGroupAtCheckOut(m(), Currency::fromInt(70), closing, 20240701, 905); });
    };
    c.reset = [&] { restore.restore(); };
    c.whole = [&] {
        EXPECT_EQ(count("SELECT COUNT(*) FROM Vouchers WHERE Voucher_type = 2 AND Is_Transfer <> 0"), 4);
        for (const auto& [bill, credits] : {std::pair{701, 230}, std::pair{702, 230}, std::pair{703, 40}})
            EXPECT_EQ(money("SELECT Credits FROM Bills_a WHERE Bill_id = ?", {bill}), Currency::fromInt(credits))
                << bill;
        expectMoneyAgrees();
    };
    expectEveryFaultFails(faulttest::failEachStatement(link.conn(), conn(), c));
    faulttest::failCommit(link.conn(), conn(), c);
}

// The form's run with the netting, failed at each statement: whatever stops it, the money still agrees.
TEST_P(GroupSettlementFaults, ARunWithTheNettingKeepsTheMoneyWhateverFails) {
    failEachStatementOfTheRun({"bills_a", "bills_b", "bills_amaingroups", "units", "customers", "cust_ledger",
                               "cash_ledger", "bills_c", "vouchers"},
                              [&] { expectMoneyAgrees(); });
    EXPECT_EQ(count("SELECT COUNT(*) FROM Vouchers WHERE Voucher_type = 2"), 4) << "the clean run settled the group";
}

// The clerk's own path from the board: the check-out form opens the collection voucher for the dues,
// and its Save, failed at each statement and at the commit, closes the stay with the money or
// leaves both out and says so.
class CheckOutFormFaults : public mastertest::MasterFormTest {
protected:
    CheckOutFormFaults() {
        connectTo(tdb_, link.wrap());
        m().CurrentHotelID = 1;
        m().SetupData.UseDayCheck = true;
        m().SetupData.DayStart = 600;
        m().SetupData.DayEnd = 1400;
        m().SetupData.Taxpercentage = Currency::fromInt(15);
        m().SetupData.AutoPreparing = true;
        exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (1, 'H')");
        exec(
            "INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e, Image_id, UCapacityMax) "
            "VALUES (1, 1, 'S', 'Single', 0, 2)");
        exec(
            "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id, UCurrCapacity, UCapacityMax, Gx, Gy, "
            "Bill_id, Row_id) VALUES (1, '102', 1, 1, 1, 2, 4, 4, 600, 1)");
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 9, 'Guest')");
        exec(
            "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Total_Cost, Credits) "
            "VALUES (1, 600, 20240629, 0, 9, 345, 100)");
        exec(
            "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Date_out, Time_in, Time_out, "
            "Rate_type, Rate, Freq, Cost, Checked_out, RentedCapacity, Calc_First_Day, Calc_last_Day) "
            "VALUES (1, 600, 1, 9, '102', 20240629, 20240702, 1500, 1200, 0, 100, 3, 300, 0, 1, 1, 1)");
        exec(
            "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Cust_id, Bill_id, Debits, "
            "Credits, Pay_method, User_id, Deleted, Is_Transfer, Is_insTransfer) "
            "VALUES (1, 0, 1, 20240629, 9, 600, 0, 100, 2, 1, 0, 0, 0)");
        SetVoucherPrinter([](int, int, bool) {});
        RegisterRoomBoard();
        RegisterCheckOutForms();
        ts().run([] { MainForm().show(); });
        restore.take();
    }
    ~CheckOutFormFaults() override {
        SetVoucherPrinter({});
        for (const char* item : {"opCheckOut", "AskCheckOutOrExtend"}) SetUnitMenuAction(item, {});
    }
    void closeAll() {
        for (int i = 0; i < 3; ++i) {
            if (TVoucherCollect* v = shown<TVoucherCollect>()) ts().closeForm(*v);
            answerNo();
            if (TCheckOut* f = shown<TCheckOut>()) ts().closeForm(*f);
            answerNo();
        }
    }
    bool stayOpen() { return count("SELECT COUNT(*) FROM Bills_b WHERE Bill_id = 600 AND Checked_out = 0") == 1; }

    faulttest::FaultySession link;
    faulttest::RestorePoint restore{conn()};
};

TEST_P(CheckOutFormFaults, TheVoucherThatSettlesTheDuesClosesTheStayOrNothing) {
    TVoucherCollect* v = nullptr;
    std::size_t told = 0;
    faulttest::FaultCase c;
    c.prepare = [&] {
        // Only this try's boxes are read: the session's record of every earlier try would cost each try
        // more than the one before.
        ts().clearSent();
        closeAll();
        TMasterLayout* b = nullptr;
        ts().run([&] {
            // A board of its own each time: the last try may have closed the stay on the old one.
            MainForm().CreateBoard(false);
            b = dynamic_cast<TMasterLayout*>(MainForm().Board());
        });
        ts().fire(*dynamic_cast<TVireltanUnit*>(b->FindUnit("102")), "contextmenu", {{"x", 1}, {"y", 1}});
        ts().click(b->opMenu.get<web::MenuItem>("opCheckOut"));
        if (TCheckOut* f = shown<TCheckOut>()) ts().click(f->btnOk);
        v = shown<TVoucherCollect>();
        told = ts().messages().size();
    };
    c.run = [&] {
        faulttest::Outcome o;
        if (!v) return faulttest::Outcome{false, "no voucher form"};
        ts().click(v->btnSave);
        const std::vector<std::string> said = ts().messages();
        o.ok = !stayOpen();
        if (said.size() > told) o.told = said.back();
        closeAll();
        return o;
    };
    c.reset = [&] { restore.restore(); };
    c.whole = [&] {
        EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_a WHERE Bill_id = 600 AND Checked_out <> 0"), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM Vouchers"), 2);
        EXPECT_EQ(count("SELECT Status_id FROM Units WHERE Unit_id = '102'"), 3);
        EXPECT_TRUE(scalar("SELECT Total_cost - Credits FROM Bills_a WHERE Bill_id = 600").toCurrency().isZero());
    };
    const faulttest::FaultReport r = faulttest::failEachStatement(link.conn(), conn(), c);
    EXPECT_GT(r.failures, 10) << r.survived << " survived";
    faulttest::failCommit(link.conn(), conn(), c);
}

VW_INSTANTIATE_ENGINES(CheckOutFormFaults);
VW_INSTANTIATE_ENGINES(CheckOutFaults);
VW_INSTANTIATE_ENGINES(GroupCheckOutFaults);
VW_INSTANTIATE_ENGINES(GroupSettlementFaults);

}  // namespace
