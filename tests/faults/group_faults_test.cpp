// Group writes failed at each of their statements and at their commit: a group rent, a group
// reservation and a group reservation's conversion to a group rent are written whole or not at all,
// and the clerk is told.

#include <gtest/gtest.h>

#include <iostream>

#include "board/group_rent_save.h"
#include "faults/fault_runner.h"
#include "reservations/group_res_form.h"
#include "reservations/res_list_fixture.h"

using db::Currency;

namespace {

// The hotel of the reservation lists' fixture (units 101 to 103 of type 1 for two persons, guest 5,
// 09:05 on 1 July 2024), whole units per guest, the session talking through a connection that fails
// on cue.
class GroupFaultsTest : public reslisttest::ResListTest {
protected:
    GroupFaultsTest() {
        m().SetupData.RoomHasSingleBillCustomer = true;
        m().SetupData.Taxpercentage = Currency::fromInt(15);
        connectTo(tdb_, link.wrap());
    }

    // Everything a group's booking, rent or conversion writes goes.
    void wipe() {
        for (const char* t : {"Bills_b", "Bills_a", "Bills_AGroups", "Bills_AMainGroups", "Reservations",
                              "Reservations_Group", "Reservations_Group_Main", "Cust_ledger", "Vouchers"})
            exec(std::string("DELETE FROM ") + t);
        exec("UPDATE Units SET Status_id = 0, Bill_id = 0, Row_id = 0");
        exec("UPDATE Customers SET Debits = 0, Credits = 0");
    }
    static TReservationListGroupInfoRec element(std::vector<std::string> units) {
        TReservationListGroupInfoRec e;
        e.Cust_ID = Currency::fromInt(5);
        e.Unit_type = 1;
        e.Date_in = 20240701;
        e.Freq = 2;
        e.Rate = Currency::fromInt(100);
        e.RequiredUnits = e.RequiredCapacity = static_cast<int>(units.size());
        for (const std::string& u : units) {
            TunitCheck c;
            c.Unit_id = u;
            c.RequiredCapacity = 1;
            c.UCapacityMax = 2;
            e.UList.unitCheck.push_back(c);
        }
        return e;
    }
    TResGroup& groupForm() {
        ts().run([] { OpenResGroup(); });
        TResGroup* f = shown<TResGroup>();
        EXPECT_NE(f, nullptr);
        return *f;
    }
    // The group of 101 and 103 through the form, as the operator books it.
    faulttest::Outcome book(TResGroup& f) {
        TReservationListGroupInfoRecArr sel;
        sel.resList = {element({"101", "103"})};
        ts().clearSent();
        bool ok = false;
        ts().run([&] { ok = f.WriteSelection({}, sel); });
        return {ok, ok ? "" : lastMessage()};
    }
    void report(const char* what, const faulttest::FaultReport& r) {
        std::cout << what << ": " << r.statements << " statements, " << r.failures << " failed, " << r.late << " late, "
                  << r.survived << " survived\n";
    }

    faulttest::FaultySession link;
};

TEST_P(GroupFaultsTest, AGroupReservationIsWholeOrLeavesNoTrace) {
    TResGroup& f = groupForm();
    faulttest::FaultCase c;
    c.sameAsCleanRun = true;
    c.run = [&] { return book(f); };
    c.whole = [&] {
        EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations WHERE Main_Trans_id = 1 AND Unit_id IN ('101', '103')"), 2);
        EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations_Group_Main WHERE Main_Trans_id = 1 AND Total_Cost = 400"),
                  1);
        EXPECT_EQ(balance(), Currency::fromInt(400));
    };
    c.reset = [&] { wipe(); };
    const auto r = faulttest::failEachStatement(link.conn(), conn(), c);
    report("group reservation", r);
    EXPECT_GT(r.failures, 5);
    faulttest::failCommit(link.conn(), conn(), c);
}

TEST_P(GroupFaultsTest, AGroupReservationBecomesAGroupRentWholeOrNotAtAll) {
    TResGroup& f = groupForm();
    faulttest::FaultCase c;
    c.sameAsCleanRun = true;
    // The board's tile cache, which the board rewrites from the stays after the conversion; a failed
    // refresh leaves it for the next one.
    c.skip = {"currentunitsinfo", "currentunitsrentinfo"};
    // The group booked (again, after a conversion went through), shown, and Rent clicked: the
    // question is open.
    c.prepare = [&] {
        if (count("SELECT COUNT(*) FROM Reservations_Group_Main") == 0) {
            ASSERT_TRUE(book(f).ok);
        }
        ts().run([&] {
            f.LoadGroups();
            ASSERT_TRUE(f.dsMain.locate("Main_Trans_id", 1));
        });
        ts().click(f.btnRent);
        ASSERT_EQ(dialogText(), "Reservation number (1) will be converted to rent.");
        ts().clearSent();
    };
    c.run = [&] {
        ts().answer(web::mrYes);
        const std::string told = lastMessage();
        return faulttest::Outcome{told.rfind("Reservasion converted to rent", 0) == 0, told};
    };
    c.whole = [&] {
        EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_AMainGroups"), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Unit_id IN ('101', '103') AND Main_Bill_id = 1"), 2);
        EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations WHERE Main_Trans_id = 1 AND Converted_TRent <> 0"), 2);
        EXPECT_EQ(count("SELECT Converted_TRent FROM Reservations_Group_Main WHERE Main_Trans_id = 1"), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM Units WHERE Status_id = 1"), 2);
        EXPECT_EQ(balance(), scalar("SELECT SUM(Total_cost) FROM Bills_a").toCurrency())
            << "the reserved 400 left the ledger, the rents' cost came in";
    };
    c.reset = [&] { wipe(); };
    const auto r = faulttest::failEachStatement(link.conn(), conn(), c);
    report("group reservation to group rent", r);
    EXPECT_GT(r.failures, 5);
    faulttest::failCommit(link.conn(), conn(), c);
}

TEST_P(GroupFaultsTest, AGroupRentIsWholeOrLeavesNoTrace) {
    TGroupRentHeader header;
    header.Cust_id = Currency::fromInt(5);
    header.Date_in = 20240701;
    std::vector<TGroupRentLine> lines;
    faulttest::FaultCase c;
    c.sameAsCleanRun = true;
    // The form's road up to the save: two units of type 1 for two nights, planned.
    c.prepare = [&] {
        TGroupRentLine l;
        l.Unit_type = 1;
        l.Rate = Currency::fromInt(100);
        l.Freq = 2;
        l.RequiredRentedUnits = 2;
        l.Date_in = 20240701;
        l.Time_in = 905;
        lines = {l};
        std::optional<TGroupRentRefusal> refused;
        ts().run([&] {
            ApplyGroupLineRules(m(), lines[0]);
            refused = PlanGroupRent(m(), header, lines, [](const std::string&) { return false; });
        });
        ASSERT_FALSE(refused.has_value()) << refused->English;
    };
    c.run = [&] {
        TGroupRentSaveResult r;
        ts().run([&] { r = SaveGroupRent(m(), header, lines); });
        return faulttest::Outcome{r.Ok, r.English};
    };
    c.whole = [&] {
        EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_AMainGroups WHERE Main_Bill_id = 1"), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Main_Bill_id = 1"), 2);
        EXPECT_EQ(count("SELECT COUNT(*) FROM Units WHERE Status_id = 1"), 2);
        EXPECT_EQ(scalar("SELECT End_debits FROM Cust_ledger WHERE Cust_id = 5").toCurrency(),
                  scalar("SELECT SUM(Total_cost) FROM Bills_a").toCurrency());
    };
    c.reset = [&] { wipe(); };
    const auto r = faulttest::failEachStatement(link.conn(), conn(), c);
    report("group rent", r);
    EXPECT_GT(r.failures, 5);
    faulttest::failCommit(link.conn(), conn(), c);
}

INSTANTIATE_TEST_SUITE_P(Engines, GroupFaultsTest, ::testing::ValuesIn(testsupport::testEngines()));

}  // namespace
