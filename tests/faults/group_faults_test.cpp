// Group writes failed at each of their statements and at their commit: a group rent, a group
// reservation, the edit of a line of either and a group reservation's conversion to a group rent are
// written whole or not at all, and the clerk is told. A conversion whose connection is lost part-way (a
// restart of the database server) leaves nothing half-done: a hotel's group nothing at all, a chain the
// units it converted with every rule of the data kept, and the next try converts the booking whole.

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

#include "board/group_rent_save.h"
#include "faults/fault_runner.h"
#include "reservations/group_res_form.h"
#include "reservations/res_list_fixture.h"
#include "session/reservation_to_rent.h"
#include "soak/invariants.h"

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
        // A rent's day rate needs its bounds: a greatest rate of 0 takes none.
        exec("UPDATE Units SET RMax_day = 150");
        connectTo(tdb_, link.wrap());
    }

    // Everything a group's booking, rent or conversion writes goes.
    void wipe() {
        for (const char* t :
             {"Bills_b", "Bills_a", "Bills_AGroups", "Bills_AMainGroups", "Reservations", "Reservations_Group",
              "Reservations_Group_Main", "Res_All_Hotel_Main", "Res_All_Hotel_Groups", "Cust_ledger", "Vouchers"})
            exec(std::string("DELETE FROM ") + t);
        exec("UPDATE Units SET Status_id = 0, Bill_id = 0, Row_id = 0");
        exec("UPDATE Customers SET Debits = 0, Credits = 0");
    }
    // A line of units of type 1 in the hotel (0: the session's).
    static TReservationListGroupInfoRec element(std::vector<std::string> units, int hotel = 0) {
        TReservationListGroupInfoRec e;
        e.Hotel_ID = hotel;
        e.Cust_ID = Currency::fromInt(5);
        e.Unit_type = 1;
        e.Date_in = 20240701;
        e.Freq = 2;
        e.Rate = Currency::fromInt(100);
        e.RequiredUnits = e.RequiredCapacity = static_cast<int>(units.size());
        for (const std::string& u : units) {
            TunitCheck c;
            c.Hotel_ID = hotel;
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
    // Every rule of the soak holds, and each guest's balance is his live bookings and his bills: a unit
    // converted without its ledger's move, or moved twice, shows here.
    void expectRulesHold() {
        EXPECT_EQ(soak::checkInvariants(conn()), std::vector<std::string>{});
        EXPECT_EQ(count("SELECT COUNT(*) FROM Customers C WHERE ABS(COALESCE(C.Debits, 0) - COALESCE(C.Credits, 0) - "
                        "COALESCE((SELECT SUM(R.Rate * R.Freq) FROM Reservations R WHERE R.Hotel_id = C.Hotel_id AND "
                        "R.Cust_id = C.Cust_id AND R.Deleted = 0 AND R.Converted_TRent = 0), 0) - "
                        "COALESCE((SELECT SUM(B.Total_cost) FROM Bills_a B WHERE B.Hotel_id = C.Hotel_id AND "
                        "B.Cust_id = C.Cust_id), 0)) > 0.005"),
                  0)
            << "a guest's balance is not his live bookings and his bills";
    }

    // The group of 101 and 103 booked through its form (again, after a conversion went through), shown,
    // and Rent clicked: the question is open; the answer Yes converts it.
    faulttest::FaultCase groupConversion(TResGroup& f) {
        faulttest::FaultCase c;
        c.sameAsCleanRun = true;
        // The board's tile cache, which the board rewrites from the stays after the conversion; a failed
        // refresh leaves it for the next one.
        c.skip = {"currentunitsinfo", "currentunitsrentinfo"};
        c.prepare = [this, &f] {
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
        c.run = [this] {
            ts().answer(web::mrYes);
            const std::string told = lastMessage();
            return faulttest::Outcome{told.rfind("Reservasion converted to rent", 0) == 0, told};
        };
        c.whole = [this] {
            EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_AMainGroups"), 1);
            EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Unit_id IN ('101', '103') AND Main_Bill_id = 1"), 2);
            EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations WHERE Main_Trans_id = 1 AND Converted_TRent <> 0"), 2);
            EXPECT_EQ(count("SELECT Converted_TRent FROM Reservations_Group_Main WHERE Main_Trans_id = 1"), 1);
            EXPECT_EQ(count("SELECT COUNT(*) FROM Units WHERE Status_id = 1"), 2);
            EXPECT_EQ(balance(), scalar("SELECT SUM(Total_cost) FROM Bills_a").toCurrency())
                << "the reserved 400 left the ledger, the rents' cost came in";
        };
        c.reset = [this] { wipe(); };
        return c;
    }

    // Chain 1 of this hotel's 101 and 103 and hotel 2's 201, booked through its form.
    void bookChain() {
        ts().run([] { OpenResGroupAllHotels(); });
        auto* f = shown<TResGroupAllHotels>();
        ASSERT_NE(f, nullptr);
        TReservationListGroupInfoRecArr sel;
        sel.resList = {element({"101", "103"}, 1), element({"201"}, 2)};
        bool ok = false;
        ts().run([&] { ok = f->WriteSelection({}, sel); });
        ASSERT_TRUE(ok) << lastMessage();
        ASSERT_EQ(count("SELECT COUNT(*) FROM Reservations WHERE Unique_Trans_ID = 1 AND Deleted = 0"), 3);
    }

    void report(const char* what, const faulttest::FaultReport& r) {
        std::cout << what << ": " << r.statements << " statements, " << r.failures << " failed, " << r.late << " late, "
                  << r.survived << " survived\n";
    }

    // Two units of type 1 for two nights, planned for a new group (mainRow 0) or as line mainRow's edit.
    TGroupRentLine rentLine(int units, int freq, int mainRow = 0) {
        TGroupRentLine l;
        l.Main_Row_id = Currency::fromInt(mainRow);
        l.Unit_type = 1;
        l.Rate = Currency::fromInt(100);
        l.Freq = freq;
        l.RequiredRentedUnits = units;
        l.Date_in = 20240701;
        l.Time_in = 905;
        return l;
    }

    // The group of 101 and 103 booked through the form, then its line's edit (shaped from an arrival on
    // 1 July) planned and written at each failing statement and at the commit.
    faulttest::FaultReport lineEditWalk(const std::function<void(TGroupLineEdit&)>& shape,
                                        const std::function<void()>& whole) {
        TResGroup& f = groupForm();
        TGroupLineEdit edit;
        faulttest::FaultCase c;
        c.sameAsCleanRun = true;
        c.prepare = [&] {
            if (count("SELECT COUNT(*) FROM Reservations_Group_Main") == 0) {
                ASSERT_TRUE(book(f).ok);
            }
            edit = {};
            edit.DateIn = 20240701;
            shape(edit);
            ts().run([&] {
                ASSERT_FALSE(PlanGroupLineEdit(m(), kHotelGroupBook, Currency::fromInt(1), 1, edit, {}).has_value());
            });
        };
        c.run = [&] {
            TGroupBookResult r;
            ts().run([&] { r = EditGroupLine(m(), kHotelGroupBook, Currency::fromInt(1), 1, edit); });
            return faulttest::Outcome{r.Ok, r.Why.English};
        };
        c.whole = whole;
        c.reset = [&] { wipe(); };
        const auto r = faulttest::failEachStatement(link.conn(), conn(), c);
        EXPECT_GT(r.failures, 5);
        faulttest::failCommit(link.conn(), conn(), c);
        return r;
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
    const faulttest::FaultCase c = groupConversion(f);
    const auto r = faulttest::failEachStatement(link.conn(), conn(), c);
    report("group reservation to group rent", r);
    EXPECT_GT(r.failures, 5);
    faulttest::failCommit(link.conn(), conn(), c);
}

// The connection lost at any statement of the conversion, its commit included: the group is not left
// marked converted beside its live reservations (the mark is written in the conversion's own
// transaction), and the next try converts it.
TEST_P(GroupFaultsTest, AGroupConversionThatLosesItsConnectionLeavesNothingAndConvertsOnTheNextTry) {
    TResGroup& f = groupForm();
    faulttest::FaultCase c = groupConversion(f);
    c.loseConnection = true;
    const auto whole = c.whole;
    c.whole = [&, whole] {
        whole();
        expectRulesHold();
    };
    const auto r = faulttest::failEachStatement(link.conn(), conn(), c);
    report("group conversion, connection lost", r);
    EXPECT_GT(r.failures, 5);
    faulttest::failCommit(link.conn(), conn(), c);
}

// A member of the group of 101 and 103 converted alone makes his group's rent, its header and line, in
// his conversion's transaction; the other member converted alone then joins it. Each is written whole or
// not at all: a rent left without its member, or a member under a rent that is not his group's, is a trace.
TEST_P(GroupFaultsTest, AMemberConvertedAloneMakesOrJoinsHisGroupsRentWholeOrNotAtAll) {
    TResGroup& f = groupForm();
    auto convertAlone = [&](int trans) {
        Currency bill;
        ts().run([&] {
            m().LastErrorMsg.clear();
            bill = ReservationToRent(m(), 1, 2, Currency::fromInt(trans), false);
        });
        return faulttest::Outcome{bill > Currency(), bill > Currency() ? "" : "not converted: " + m().LastErrorMsg};
    };
    auto booked = [&] {
        if (count("SELECT COUNT(*) FROM Reservations_Group_Main") == 0) {
            ASSERT_TRUE(book(f).ok);
        }
    };
    for (int trans : {1, 2}) {
        SCOPED_TRACE(trans);
        faulttest::FaultCase c;
        c.sameAsCleanRun = true;
        c.prepare = [&, trans] {
            booked();
            if (trans == 2 && count("SELECT COUNT(*) FROM Bills_a") == 0) {
                ASSERT_TRUE(convertAlone(1).ok);
            }
        };
        c.run = [&, trans] { return convertAlone(trans); };
        c.whole = [&, trans] {
            expectRulesHold();
            EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_AMainGroups WHERE Main_Bill_id = 1"), 1);
            EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_AGroups WHERE Main_Bill_id = 1 AND Main_Row_id = 1"), 1);
            EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Main_Bill_id = 1 AND Main_Row_id = 1"), trans);
            EXPECT_EQ(scalar("SELECT Total_Cost FROM Bills_AMainGroups").toCurrency(),
                      scalar("SELECT SUM(Total_cost) FROM Bills_a").toCurrency());
        };
        c.reset = [&] { wipe(); };
        const auto r = faulttest::failEachStatement(link.conn(), conn(), c);
        report(trans == 1 ? "group member alone, making the group's rent" : "group member alone, joining it", r);
        EXPECT_GT(r.failures, 5);
        faulttest::failCommit(link.conn(), conn(), c);
    }
}

// A chain converts unit by unit, each unit in its own transaction and hotel. The connection lost at any
// statement keeps the units converted before it, each with its bill, its stay, its rented unit and its
// ledger, and the chain is marked converted only by the transaction of the unit that leaves none live;
// the next try converts the rest, none twice.
TEST_P(GroupFaultsTest, AChainConversionThatLosesItsConnectionConvertsTheRestOnTheNextTry) {
    addSecondHotel();
    faulttest::FaultCase c;
    c.prepare = [&] {
        if (count("SELECT COUNT(*) FROM Res_All_Hotel_Main") == 0) bookChain();
    };
    c.run = [&] {
        TGroupConvertResult r;
        std::string lost;
        ts().run([&] {
            // A lost connection ends the event; the session's handle of the pool tells the clerk.
            try {
                r = ConvertChainGroupToRent(m(), Currency::fromInt(1));
            } catch (const std::exception& e) {
                lost = e.what();
            }
        });
        if (!lost.empty()) return faulttest::Outcome{false, lost};
        return faulttest::Outcome{r.Ok && r.Why.English.empty(), r.Why.English};
    };
    c.afterLoss = [&] {
        expectRulesHold();
        EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations R WHERE R.Unique_Trans_ID = 1 AND R.Converted_TRent <> 0 "
                        "AND NOT EXISTS (SELECT 1 FROM Bills_b B WHERE B.Hotel_id = R.Hotel_id AND B.Bill_id = "
                        "R.Converted_Rent_BillID AND B.Row_id = 1 AND B.Unit_id = R.Unit_id)"),
                  0)
            << "a unit marked converted without its stay";
        EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b"),
                  count("SELECT COUNT(*) FROM Reservations WHERE Unique_Trans_ID = 1 AND Converted_TRent <> 0"))
            << "a stay without its unit marked converted";
    };
    c.whole = [&] {
        expectRulesHold();
        EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations WHERE Unique_Trans_ID = 1 AND Converted_TRent <> 0"), 3);
        EXPECT_EQ(count("SELECT COUNT(*) FROM Res_All_Hotel_Main WHERE Unique_Trans_ID = 1 AND Converted_TRent <> 0"),
                  1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE (Hotel_id = 1 AND Unit_id IN ('101', '103')) OR "
                        "(Hotel_id = 2 AND Unit_id = '201')"),
                  3)
            << "each unit one stay, none converted twice";
        EXPECT_EQ(count("SELECT COUNT(*) FROM Units WHERE Status_id = 1"), 3);
    };
    c.reset = [&] { wipe(); };
    const auto r = faulttest::loseConnectionAtEachStatement(link.conn(), conn(), c);
    report("chain conversion, connection lost", r);
    EXPECT_GT(r.failures, 20) << "three units, each in its own transaction";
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
        lines = {rentLine(2, 2)};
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

TEST_P(GroupFaultsTest, AGroupRentLineEditIsWholeOrLeavesNoTrace) {
    TGroupRentHeader header;
    header.Cust_id = Currency::fromInt(5);
    header.Date_in = 20240701;
    TGroupRentLine line;
    faulttest::FaultCase c;
    c.sameAsCleanRun = true;
    // A saved group of 101 and 102; its line asks a night and a unit more: two bills rewritten, one added.
    c.prepare = [&] {
        header.Main_Bill_id = {};
        std::vector<TGroupRentLine> lines{rentLine(2, 2)};
        if (count("SELECT COUNT(*) FROM Bills_AMainGroups") == 0)
            ts().run([&] {
                ASSERT_FALSE(PlanGroupRent(m(), header, lines, {}).has_value());
                ASSERT_TRUE(SaveGroupRent(m(), header, lines).Ok);
            });
        header.Main_Bill_id = Currency::fromInt(1);
        line = rentLine(3, 3, 1);
        ts().run([&] { ASSERT_FALSE(PlanGroupLineEdit(m(), header, line, {}).has_value()); });
    };
    c.run = [&] {
        TGroupEditResult r;
        ts().run([&] { r = SaveGroupLineEdit(m(), header, line); });
        return faulttest::Outcome{r.Ok, r.English};
    };
    c.whole = [&] {
        EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Main_Bill_id = 1 AND Freq = 3"), 3);
        EXPECT_EQ(count("SELECT COUNT(*) FROM Units WHERE Status_id = 1"), 3);
        EXPECT_EQ(scalar("SELECT Total_Cost FROM Bills_AMainGroups").toCurrency(), Currency::fromInt(1035));
        EXPECT_EQ(scalar("SELECT End_debits FROM Cust_ledger WHERE Cust_id = 5").toCurrency(),
                  scalar("SELECT SUM(Total_cost) FROM Bills_a").toCurrency());
    };
    c.reset = [&] { wipe(); };
    const auto r = faulttest::failEachStatement(link.conn(), conn(), c);
    report("group rent line edit", r);
    EXPECT_GT(r.failures, 5);
    faulttest::failCommit(link.conn(), conn(), c);
}

TEST_P(GroupFaultsTest, AGroupReservationLineEditIsWholeOrLeavesNoTrace) {
    // The group of 101 and 103; its line asks a night and a unit more.
    const auto r = lineEditWalk(
        [](TGroupLineEdit& e) {
            e.Rate = Currency::fromInt(100);
            e.Freq = 3;
            e.UnitType = 1;
            e.Units = e.Persons = 3;
        },
        [&] {
            EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations WHERE Main_Trans_id = 1 AND Freq = 3 AND Deleted = 0"),
                      3);
            EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations_Group_Main WHERE Total_Cost = 900"), 1);
            EXPECT_EQ(balance(), Currency::fromInt(900));
        });
    report("group reservation line edit", r);
}

TEST_P(GroupFaultsTest, AGroupReservationLineTypeChangeIsWholeOrLeavesNoTrace) {
    addSuites({"104"});
    // The group of 101 and 103 of type 1; its line takes one unit of type 2: both cancelled, 104 booked.
    const auto r = lineEditWalk(
        [](TGroupLineEdit& e) {
            e.Rate = Currency::fromInt(250);
            e.Freq = 2;
            e.UnitType = 2;
            e.Units = e.Persons = 1;
        },
        [&] {
            EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations WHERE Unit_id IN ('101', '103') AND Deleted <> 0"), 2);
            EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations WHERE Unit_id = '104' AND Deleted = 0"), 1);
            EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations_Group WHERE Unit_Type = 2"), 1);
            EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations_Group_Main WHERE Total_Cost = 500"), 1);
            EXPECT_EQ(balance(), Currency::fromInt(500));
        });
    report("group reservation line type change", r);
}

INSTANTIATE_TEST_SUITE_P(Engines, GroupFaultsTest, ::testing::ValuesIn(testsupport::testEngines()));

}  // namespace
