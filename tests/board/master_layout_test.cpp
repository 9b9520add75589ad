#include "board/master_layout.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "../shell/master_fixture.h"
#include "board/form_helpers.h"
#include "database/kzv_connection.h"
#include "platform/db/connection_pool.h"
#include "session/bill_figures.h"
#include "session/reservation_to_rent.h"
#include "shell/main_form.h"
#include "shell/unit_editor.h"
#include "support/counting_connection.h"

using mastertest::rights;

namespace board {
namespace {

// ---- The start-up decision ------------------------------------------------------------------------

TEST(BoardLoadDecision, FollowsTheSharedStamps) {
    const TDaySettings day{600, 1400, true};
    using D = TLoadDecision;
    struct Case {
        TRecalcStamps stamps;
        int today, now;
        D want;
        const char* why;
    } cases[] = {
        {{0, 0, 0, 0, 5}, 20240701, 1500, D::Recalc, "no stamp: the first board recomputes"},
        {{20240702, 900, 20240702, 905, 5}, 20240701, 1500, D::ClockChanged, "a start dated tomorrow"},
        {{20240701, 1600, 0, 0, 5}, 20240701, 1500, D::ClockChanged, "a start later today"},
        {{20240628, 900, 20240628, 905, 5}, 20240701, 1500, D::Recalc, "three days old"},
        {{20240701, 1000, 20240701, 1000, 5}, 20240701, 1500, D::Recalc, "the day end's boundary 14:01 lies between"},
        {{20240701, 1000, 20240701, 1000, 5}, 20240701, 1330, D::Recalc, "an hour before it, 13:01, lies between"},
        {{20240701, 1400, 20240701, 1405, 5}, 20240701, 1430, D::LoadOnly, "no boundary since 14:05"},
        {{20240630, 1500, 20240630, 1510, 5}, 20240701, 500, D::LoadOnly, "yesterday's, before the day start"},
        {{20240701, 1458, 0, 0, 5}, 20240701, 1500, D::Wait, "another session started 2 minutes ago"},
        {{20240701, 1455, 0, 0, 5}, 20240701, 1500, D::Recalc, "its time-out has passed"},
        {{20240630, 2359, 0, 0, 5}, 20240701, 1, D::Wait, "started a minute before midnight"},
    };
    for (const auto& c : cases) EXPECT_EQ(DecideBoardLoad(c.stamps, c.today, c.now, day), c.want) << c.why;

    const TDaySettings noCheck{600, 1400, false};
    EXPECT_TRUE(DayBoundaryPassed(2200, 2330, noCheck)) << "23:00 without the day check";
    EXPECT_FALSE(DayBoundaryPassed(1000, 1500, noCheck));
}

TEST(RecalcRegistry, TellsARecomputeThatNoLongerRunsFromOneToWaitFor) {
    TRecalcRegistry r;
    const TRecalcStamps open{20240701, 905, 0, 0, 5};
    EXPECT_FALSE(r.Abandoned("Demo", 1, open)) << "a server that never looked knows nothing of it";
    r.Seen("Demo", 1, 20240701, 905);
    r.Seen("Demo", 1, 20240701, 930);  // only the first look counts
    EXPECT_TRUE(r.Abandoned("Demo", 1, open)) << "stamped before (or as) this server first looked";
    EXPECT_TRUE(r.Abandoned("Demo", 1, {20240630, 2359, 0, 0, 5}));
    EXPECT_FALSE(r.Abandoned("Demo", 1, {20240701, 906, 0, 0, 5})) << "another server's, newer";
    EXPECT_FALSE(r.Abandoned("Demo", 1, {20240701, 900, 20240701, 901, 5})) << "ended: nothing to wait for anyway";
    EXPECT_FALSE(r.Abandoned("Demo", 2, open)) << "another hotel";
    EXPECT_FALSE(r.Abandoned("Other", 1, open)) << "another database";

    // This server's own recompute: waited for while it runs, not once it ended without its stamp.
    r.Started("Demo", 1, 20240701, 912);
    r.Started("Demo", 1, 20240701, 912);
    const TRecalcStamps mine{20240701, 912, 0, 0, 5};
    EXPECT_FALSE(r.Abandoned("Demo", 1, mine));
    EXPECT_FALSE(r.Abandoned("Demo", 1, open)) << "nothing is taken for over while one runs here";
    r.Finished("Demo", 1);
    EXPECT_FALSE(r.Abandoned("Demo", 1, mine)) << "the second still runs";
    r.Finished("Demo", 1);
    r.Finished("Demo", 1);  // one too many changes nothing
    EXPECT_TRUE(r.Abandoned("Demo", 1, mine));
    r.Started("Demo", 1, 20240701, 913);
    EXPECT_FALSE(r.Abandoned("Demo", 1, {20240701, 913, 0, 0, 5}));
}

// ---- The unit menu ---------------------------------------------------------------------------------

TUnitTile tileWith(std::vector<std::pair<int, std::uint8_t>> rents, int maxCapacity = 2, int future = 0) {
    TUnitTile t;
    t.UnitId = "101";
    t.Unit.MaxCapacity = maxCapacity;
    t.FutureCount = future;
    for (auto [bill, code] : rents) {
        TRentEntry e;
        e.BillId = Currency::fromInt(bill);
        e.Status.StatusID = code;
        e.Capacity = bill ? 1 : 0;
        t.Rents.push_back(e);
    }
    t.EffectiveStatus = !rents.empty() && rents.front().first ? 1 : 0;
    return t;
}

TEST(UnitMenu, EnablesItemsByTheStateOfTheFirstRent) {
    const TUnitTile free = tileWith({{0, scAvailable}});
    const TUnitTile preparing = tileWith({{0, scPreparing}});
    const TUnitTile rented = tileWith({{7, scRented}});
    const TUnitTile due = tileWith({{7, scDueAtDayEnd}}, 2, 1);
    struct Case {
        const TUnitTile* tile;
        const char* item;
        bool single, want;
    } cases[] = {
        {&free, "opCheckIn", true, true},
        {&rented, "opCheckIn", true, false},
        {&rented, "opCheckIn", false, true},
        {&free, "opCheckOut", false, false},
        {&rented, "opCheckOut", false, true},
        {&due, "opPayments", false, true},
        {&free, "opDelete", false, true},
        {&rented, "opDelete", false, false},
        {&preparing, "opChangeToFree", false, true},
        {&preparing, "opChangeToPreparing", false, false},
        {&free, "opChangeToNA", false, true},
        {&free, "opReservations", false, false},
        {&due, "opReservations", false, true},
        {&rented, "opEditUnit", false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnitMenuItemEnabled(c.item, *c.tile, c.single), c.want)
            << c.item << " on state " << int(c.tile->Rents[0].Status.StatusID) << (c.single ? " single" : "");
    EXPECT_FALSE(UnitMenuItemEnabled("opCheckIn", tileWith({{7, scRented}, {8, scRented}}), false))
        << "two persons fill a unit for two";

    EXPECT_EQ(TileBillOf(free), Currency());
    EXPECT_EQ(TileBillOf(rented), Currency::fromInt(7));
    EXPECT_EQ(TileBillOf(tileWith({{7, scRented}, {8, scRented}})), Currency::fromInt(-1));
}

// What a tile shows against its unit's rows read again: only what changes the menu or the double
// click makes the tile behind.
TEST(UnitMenu, ATileIsBehindItsUnitWhenItsMenuWouldActOnAnotherGround) {
    const TUnitTile rented = tileWith({{7, scRented}});
    TUnitTile paid = rented;
    paid.Rents[0].Credits = Currency::fromInt(120);
    paid.Rents[0].CustE = "Renamed";
    TUnitTile booked = tileWith({{0, scBooked}});
    booked.Reservation.TransId = Currency::fromInt(31);
    TUnitTile bookedElse = booked;
    bookedElse.Reservation.TransId = Currency::fromInt(32);
    TUnitTile secondRow = rented;
    secondRow.Rents[0].RowId = 2;
    struct Case {
        const char* what;
        TUnitTile shown, now;
        bool same;
    } cases[] = {
        {"paid and renamed", rented, paid, true},
        {"fell due", rented, tileWith({{7, scDueAtDayEnd}}), true},
        {"extended", rented, tileWith({{7, scExtended}}), true},
        {"booked, then converted by another hotel's desk", booked, tileWith({{9, scRented}}), false},
        {"checked out", rented, tileWith({{0, scPreparing}}), false},
        {"another guest since", rented, tileWith({{8, scRented}}), false},
        {"the stay went on in a row of its own", rented, secondRow, false},
        {"a second guest", rented, tileWith({{7, scRented}, {8, scRented}}), false},
        {"another booking", booked, bookedElse, false},
        {"put out of service", tileWith({{0, scAvailable}}), tileWith({{0, scNotAllowed}}), false},
    };
    for (const auto& c : cases) EXPECT_EQ(SameMenuGround(c.shown, c.now), c.same) << c.what;
}

// ---- The board in a session ------------------------------------------------------------------------

class MasterLayoutTest : public mastertest::MasterFormTest {
protected:
    MasterLayoutTest() {
        m().SetupData.UseDayCheck = true;
        m().SetupData.DayStart = 600;
        m().SetupData.DayEnd = 1400;
        exec(
            "INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e, Image_id, UCapacityMax) "
            "VALUES (1, 1, 'مفرد', 'Single', 1, 2)");
        for (auto [unit, status, gx, gy] : {std::tuple{"101", 0, 4, 4}, {"102", 1, 92, 4}, {"103", 0, 180, 4}})
            exec(
                "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id, UCapacityMax, Gx, Gy, BuildNo) "
                "VALUES (1, ?, 1, ?, 2, ?, ?, 1)",
                {unit, status, gx, gy});
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 9, 'Guest')");
        exec(
            "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Total_Cost, Credits) "
            "VALUES (1, 600, 20240629, 0, 9, 300, 0)");
        exec(
            "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Date_out, Time_in, "
            "Time_out, Rate_type, Rate, Freq, Cost, Checked_out) "
            "VALUES (1, 600, 1, 9, '102', 20240629, 20240704, 1500, 1200, 0, 100, 5, 500, 0)");
        // A closed stay keeps 103 from being deleted.
        exec(
            "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Date_out, Time_in, "
            "Time_out, Rate_type, Rate, Freq, Cost, Checked_out) "
            "VALUES (1, 500, 1, 9, '103', 20240601, 20240603, 1500, 1200, 0, 100, 2, 200, 1)");
        RegisterRoomBoard();
        ts().run([] { MainForm().show(); });
    }

    TMasterLayout& board() {
        TMasterLayout* b = nullptr;
        ts().run([&] {
            if (!MainForm().Board()) MainForm().CreateBoard(false);
            b = dynamic_cast<TMasterLayout*>(MainForm().Board());
        });
        if (!b) throw std::runtime_error("no board");
        return *b;
    }
    TVireltanUnit& tile(TMasterLayout& b, const char* unit) {
        auto* t = dynamic_cast<TVireltanUnit*>(b.FindUnit(unit));
        if (!t) throw std::runtime_error(std::string("no tile ") + unit);
        return *t;
    }
    web::MenuItem& item(TMasterLayout& b, const char* name) { return b.opMenu.get<web::MenuItem>(name); }
    // A chain's booking 31 of unit 103, from today.
    void book103() {
        exec(
            "INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Cust_id, "
            "RequiredCapacity, Unit_id, Date_in, Date_out, Rate_type, Rate, Freq, Rate_Extra_day, Credits, "
            "Voucher_id, Att_Bill_id, Is_Suite, Main_Trans_id, Deleted, SCTH_totalAdults) VALUES (1, 31, 20240620, 0, "
            "1000, 9, 1, '103', 20240701, 20240703, 0, 100, 2, 0, 0, 0, 0, 0, 0, 0, 1)");
    }
    // Hotel 2's desk converts hotel 1's booking into a stay, as a chain's conversion does; gives the bill.
    Currency convertAtHotel2(int transId) {
        auto desk = openDesk({});
        desk->m().CurrentHotelID = 2;
        Currency bill;
        desk->run([&] { bill = ReservationToRent(desk->m(), 1, 2, Currency::fromInt(transId), false); });
        return bill;
    }
    // Another desk of the hotel showing the main page, through the wrap on its connection; with a
    // database name of its own it stands for a desk of another server, which shares nothing with
    // this process but the database.
    std::unique_ptr<sessiontest::SessionHost> openDesk(sessiontest::SessionHost::ConnectionWrap wrap,
                                                       const std::string& database = {}) {
        auto d = std::make_unique<sessiontest::SessionHost>(std::nullopt);
        d->connectTo(tdb_, std::move(wrap));
        d->m().CurrentHotelID = 1;
        d->m().LoggedIn = true;
        d->m().UserInfo = m().UserInfo;
        d->m().SetupData = m().SetupData;
        if (!database.empty()) d->m().CurrentDBName = database;
        d->run([] { MainForm().show(); });
        return d;
    }
};

TEST_P(MasterLayoutTest, TheFirstBoardRecomputesAndStampsTheNextLoadsTheCache) {
    TMasterLayout& b = board();
    ASSERT_EQ(b.Tiles().size(), 3u);
    EXPECT_EQ(tile(b, "102").Data.State().StatusID, scRented);
    EXPECT_EQ(tile(b, "102").left(), 92);
    EXPECT_EQ(tile(b, "101").prop("icon"), "/files/Graphics/Normal/Room_01.ico");
    EXPECT_EQ(b.FindBill(600), b.FindUnit("102"));
    EXPECT_EQ(b.FindBill(500), nullptr) << "a closed stay is no rent";
    EXPECT_EQ(count("SELECT COUNT(*) FROM UserUnitsInfo WHERE Hotel_id = 1 AND User_id = 2"), 3)
        << "each unit's place is the user's own from now on";
    auto setting = [&](int id) {
        return scalar("SELECT Setting_value FROM Settings WHERE Hotel_id = 1 AND Setting_id = ? AND User_ID = 2", {id})
            .toString();
    };
    EXPECT_EQ(setting(110), "20240701");
    EXPECT_EQ(setting(112), "20240701") << "the end stamp is written";

    // A second board of the same day takes the cache, with the change made behind its back since: its
    // mark has the unit computed before the board shows.
    exec("UPDATE Units SET Status_id = 3 WHERE Unit_id = '101'");
    ts().run([] { MainForm().CreateBoard(false); });
    TMasterLayout& again = board();
    EXPECT_EQ(tile(again, "101").Data.State().StatusID, scPreparing);
    EXPECT_EQ(tile(again, "101").prop("icon"), "/files/Graphics/Preparing/Room_01.ico");
    // Refreshing the tile reads its unit again.
    exec("UPDATE Units SET Status_id = 4 WHERE Unit_id = '101'");
    ts().run([&] { again.UpdateUnit("101"); });
    EXPECT_EQ(tile(again, "101").Data.State().StatusID, scNotAllowed);
    EXPECT_EQ(tile(again, "101").prop("icon"), "/files/Graphics/NA/Room_01.ico");
}

TEST_P(MasterLayoutTest, ABoardWaitsForAnotherSessionsRecomputeAndTakesItsCache) {
    board();  // the cache of the first board
    exec("UPDATE Units SET Status_id = 3 WHERE Unit_id = '101'");
    // Another server began recomputing a minute ago, after this one first looked at the board; it
    // ends a moment after this board looks.
    SetClock([] { return sessiontest::moment(2024, 7, 1, 9, 8); });
    auto setting = [&](db::Connection& c, int id, const std::string& value) {
        c.exec("UPDATE Settings SET Setting_value = ? WHERE Hotel_id = 1 AND Setting_id = ? AND User_ID = 2",
               {value, id});
    };
    setting(conn(), 110, "20240701");
    setting(conn(), 111, "907");
    setting(conn(), 112, "0");
    std::unique_ptr<db::Connection> other = tdb_.openAnother();
    std::thread otherSession([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        // Its recompute took the marks of the units it computed.
        other->exec("DELETE FROM UnitChanges");
        setting(*other, 112, "20240701");
        setting(*other, 113, "906");
    });
    ts().run([] { MainForm().CreateBoard(false); });
    otherSession.join();
    TMasterLayout& b = board();
    EXPECT_EQ(tile(b, "101").Data.State().StatusID, scAvailable) << "the cache, not a recompute of its own";
    EXPECT_EQ(
        scalar("SELECT Setting_value FROM Settings WHERE Hotel_id = 1 AND Setting_id = 111 AND User_ID = 2").toString(),
        "907");
}

TEST_P(MasterLayoutTest, AStampLeftByAServerThatEndedIsNotWaitedFor) {
    // A recompute began at 9:04 and never ended: its server was killed. This server first looks at
    // 9:05, within the stamp's time-out, and recomputes at once instead of waiting it out.
    ts().run([&] {
        m().SetupData.Recalc_StartDate = 20240701;
        m().SetupData.Recalc_StartTime = 904;
        m().SetupData.Recalc_EndDate = 0;
        SaveDesktopLockSettings(conn(), TSettingsContext{2, m().StartFolder, {}, {}}, m().SetupData, 1, 2);
    });
    exec("UPDATE Units SET Status_id = 3 WHERE Unit_id = '101'");
    const auto t0 = std::chrono::steady_clock::now();
    TMasterLayout& b = board();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20)) << "no wait for the time-out";
    EXPECT_EQ(tile(b, "101").Data.State().StatusID, scPreparing) << "recomputed, not the cache";
    auto setting = [&](int id) {
        return scalar("SELECT Setting_value FROM Settings WHERE Hotel_id = 1 AND Setting_id = ? AND User_ID = 2", {id})
            .toString();
    };
    EXPECT_EQ(setting(111), "905");
    EXPECT_EQ(setting(112), "20240701") << "and ended with its own stamp";
}

// The unit editor opened from a tile may outlive the board that opened it: the page remakes its board (a
// rebuild after a failed operation, a Refresh) while the editor is open. Its save finds the board the page
// holds then, and the unit's tile there takes what was saved.
TEST_P(MasterLayoutTest, TheUnitEditorsSaveRefreshesTheBoardThePageHoldsThen) {
    TMasterLayout& b = board();
    ts().run([&] {
        b.SelectTile(tile(b, "101"));
        b.Menu_Click("opEditUnit");
    });
    auto* editor = shown<TUniTuniEdit>();
    ASSERT_NE(editor, nullptr);
    ts().run([] { MainForm().CreateBoard(false); });
    EXPECT_EQ(tile(board(), "101").Data.Unit.MaxCapacity, 2);
    ts().type(editor->xCapacityMax, "3").click(editor->btnSave);
    EXPECT_FALSE(editor->dsUnit.editing()) << lastMessage();
    EXPECT_EQ(tile(board(), "101").Data.Unit.MaxCapacity, 3);
}

TEST_P(MasterLayoutTest, AFormThatPaidABillReTotalsItsEntryAndStoresTheTile) {
    TMasterLayout& b = board();
    exec("UPDATE Bills_a SET Credits = 120 WHERE Bill_id = 600");
    TBoardTile* t = nullptr;
    ts().run([&] {
        t = BoardFindBill(600);
        ASSERT_NE(t, nullptr);
        const int entry = t->IndexOfBill(Currency::fromInt(600));
        ASSERT_EQ(entry, 0);
        t->CalcRentTotals(entry);
        t->SaveUnitInfo();
    });
    EXPECT_EQ(tile(b, "102").Data.Rents[0].Credits, Currency::fromInt(120));
    EXPECT_EQ(scalar("SELECT miTotalCredits FROM CurrentUnitsRentInfo WHERE Unit_id = '102'").toCurrency(),
              Currency::fromInt(120));
    EXPECT_EQ(t->IndexOfBill(Currency::fromInt(601)), -1);
}

// The hover, Edit Rent and the Payments choice owe one figure: the bill's total after its discount,
// with the taxes on what is left, less what was paid.
TEST_P(MasterLayoutTest, TheHoverAndThePaymentsChoiceOweTheDiscountedTotalLessThePaid) {
    m().SetupData.Taxpercentage = Currency::fromInt(15);
    m().SetupData.TaxbaladyPercent = Currency::fromInt(5);
    exec("UPDATE Bills_a SET Special_disc = 120 WHERE Bill_id = 600");
    exec(
        "INSERT INTO Bills_c (Hotel_id, Bill_id, Row_id, Service_id, Qty, Cost, Service_date, Service_time) "
        "VALUES (1, 600, 1, 1, 2, 20, 20240630, 1000)");
    exec(
        "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Voucher_time, Cust_id, Bill_id, "
        "Debits, Credits, Pay_method, Deleted) VALUES (1, 0, 1, 20240630, 1000, 9, 600, 0, 100, 0, 0)");
    ts().run([&] { ASSERT_TRUE(ReCalcBill(m(), 1, Currency::fromInt(600))); });
    // 500 less 120; 40 of services; 15 % of 420 and 5 % of 380.
    const Currency total = scalar("SELECT Total_cost FROM Bills_a WHERE Bill_id = 600").toCurrency();
    ASSERT_EQ(total, Currency::fromInt(502));
    const Currency dues = total - Currency::fromInt(100);

    TMasterLayout& b = board();
    TVireltanUnit& rented = tile(b, "102");
    ts().fire(rented, "mouseenter");
    EXPECT_EQ(b.HoverValues.at("lblTotal")->caption(), "502.00");
    EXPECT_EQ(b.HoverValues.at("lblCredits")->caption(), "100.00");
    EXPECT_EQ(b.HoverValues.at("lblDues")->caption(), "402.00");
    // What the Payments choice decides on.
    ts().run([&] { rented.CalcRentTotals(0); });
    EXPECT_EQ(rented.Data.Rents[0].Dues, dues);
    EXPECT_EQ(rented.Data.Rents[0].TotalA, total);
}

TEST_P(MasterLayoutTest, AStampInTheFutureSaysTheClockChangedAndLeavesTheBoardEmpty) {
    ts().run([&] {
        m().SetupData.Recalc_StartDate = 20240702;
        m().SetupData.Recalc_StartTime = 900;
        SaveDesktopLockSettings(conn(), TSettingsContext{2, m().StartFolder, {}, {}}, m().SetupData, 1, 2);
    });
    TMasterLayout& b = board();
    EXPECT_TRUE(b.Tiles().empty());
    const auto msgs = ts().messages();
    ASSERT_GE(msgs.size(), 2u);
    EXPECT_EQ(msgs[msgs.size() - 2], "System Data/Time Changed");
    EXPECT_EQ(msgs.back(), "Error while loading units,please restart the application.");
}

TEST_P(MasterLayoutTest, HoveringAndTheMenuOnlyRead) {
    TMasterLayout& b = board();
    TVireltanUnit& rented = tile(b, "102");
    const long long before = count("SELECT COUNT(*) FROM CurrentUnitsRentInfo");
    exec("UPDATE CurrentUnitsInfo SET LastUpdate_Date = 1 WHERE Unit_id = '102'");
    ts().fire(rented, "mouseenter");
    EXPECT_TRUE(b.HinTUniPanel.visible());
    EXPECT_TRUE(b.RenTUniPanel1.visible()) << "a rented unit shows its rents";
    EXPECT_FALSE(b.UniTUniPanel.visible());
    EXPECT_EQ(b.lblStatusText1.caption(), "Rented to");
    // Each panel of figures says what it shows.
    auto heading = [](const web::Panel& panel) {
        const auto& first = panel.children().front();
        const auto* label = dynamic_cast<const web::Label*>(first.get());
        return label ? label->caption() : std::string("(no label first)");
    };
    EXPECT_EQ(heading(b.RenTUniPanel2), "Rent Information");
    EXPECT_EQ(heading(b.UniTUniPanel), "Unit Information");
    EXPECT_EQ(count("SELECT LastUpdate_Date FROM CurrentUnitsInfo WHERE Unit_id = '102'"), 1) << "nothing rewritten";
    EXPECT_EQ(count("SELECT COUNT(*) FROM CurrentUnitsRentInfo"), before);

    exec("UPDATE Units SET Rate_day = 1250.5 WHERE Unit_id = '101'");
    ts().fire(tile(b, "101"), "mouseenter");
    EXPECT_TRUE(b.UniTUniPanel.visible()) << "a free unit shows its rates";
    EXPECT_EQ(b.HoverValues.at("lblDailyRate")->caption(), "1,250.50") << "money as every screen shows it";
    EXPECT_EQ(b.HoverHeight(), 480 - 24 - 121 - 3 * 24) << "only status line 3 shows";

    // The right button selects the tile and opens the menu with the rented unit's items.
    ts().fire(rented, "contextmenu", {{"x", 10}, {"y", 10}});
    EXPECT_EQ(b.Selected(), &rented);
    EXPECT_FALSE(b.HinTUniPanel.visible());
    EXPECT_TRUE(item(b, "opCheckOut").enabled());
    EXPECT_FALSE(item(b, "opDelete").enabled());
    EXPECT_FALSE(item(b, "opDamages").visible()) << "the insurance items wait for the insurance cash book";

    // Another session deletes the unit: the hover says so.
    exec("DELETE FROM CurrentUnitsInfo WHERE Unit_id = '101'");
    ts().fire(tile(b, "101"), "mouseenter");
    EXPECT_EQ(lastMessage(), "This Unit has been deleted by another user!");
    EXPECT_FALSE(b.HinTUniPanel.visible());
}

TEST_P(MasterLayoutTest, MenuActionsCheckTheirRights) {
    TMasterLayout& b = board();
    ts().fire(tile(b, "101"), "contextmenu", {{"x", 1}, {"y", 1}});
    permissions({rights("Unit_Edit", true, true, false, false)});
    ts().click(item(b, "opChangeToPreparing"));
    EXPECT_EQ(lastMessage(), "You do not have permission to do this task");
    EXPECT_EQ(count("SELECT Status_id FROM Units WHERE Unit_id = '101'"), 0);
    ts().click(item(b, "opDelete"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Units WHERE Unit_id = '101'"), 1);

    permissions({});
    ts().click(item(b, "opChangeToPreparing"));
    EXPECT_EQ(count("SELECT Status_id FROM Units WHERE Unit_id = '101'"), 3);
    EXPECT_EQ(tile(b, "101").Data.State().StatusID, scPreparing) << "the tile follows";
    EXPECT_EQ(tile(b, "101").prop("icon"), "/files/Graphics/Preparing/Room_01.ico");

    // A form of a later part says it is not there yet.
    ts().fire(tile(b, "102"), "contextmenu", {{"x", 1}, {"y", 1}});
    ts().click(item(b, "opCheckOut"));
    EXPECT_EQ(lastMessage(), "This part of the program is not available yet.");
    // A registered one gets the tile and its bill.
    std::string got;
    SetUnitMenuAction("opCheckOut", [&](TVireltanUnit& t, Currency bill) { got = t.UnitId() + ":" + bill.toString(); });
    ts().click(item(b, "opCheckOut"));
    SetUnitMenuAction("opCheckOut", {});
    EXPECT_EQ(got, "102:600");
}

TEST_P(MasterLayoutTest, CheckInOnABookedUnitOffersToConvertItsReservation) {
    exec(
        "INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Cust_id, "
        "RequiredCapacity, Unit_id, Date_in, Date_out, Rate_type, Rate, Freq, Rate_Extra_day, Credits, Voucher_id, "
        "Att_Bill_id, Is_Suite, Main_Trans_id, Deleted, SCTH_totalAdults) VALUES (1, 31, 20240620, 0, 1000, 9, 1, "
        "'103', 20240701, 20240703, 0, 100, 2, 0, 0, 0, 0, 0, 0, 0, 1)");
    TMasterLayout& b = board();
    EXPECT_EQ(tile(b, "103").Data.State().StatusID, scBooked);
    ts().fire(tile(b, "103"), "contextmenu", {{"x", 1}, {"y", 1}});
    ts().click(item(b, "opCheckIn"));
    ASSERT_FALSE(ts().openDialog().is_null());
    EXPECT_EQ(ts().openDialog()["text"], "Convert reservation to rent?");
    ts().answer(web::mrNo);
    EXPECT_EQ(lastMessage(), "This part of the program is not available yet.") << "No opens an empty check-in";
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Unit_id = '103' AND Checked_out = 0"), 0);

    ts().fire(tile(b, "103"), "contextmenu", {{"x", 1}, {"y", 1}});
    ts().click(item(b, "opCheckIn"));
    ts().answer(web::mrYes);
    EXPECT_EQ(lastMessage(), "done") << "the tourism platform took the check-in";
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Unit_id = '103' AND Checked_out = 0"), 1);
    EXPECT_EQ(tile(b, "103").Data.EffectiveStatus, 1) << "the tile shows the new rent";
    EXPECT_GT(tile(b, "103").Data.Rents.front().BillId, Currency());
}

// The menu's actions of later parts, recorded for the test and let go after it.
class RecordedActions {
public:
    explicit RecordedActions(std::initializer_list<const char*> items) : items_(items) {
        for (const char* item : items_)
            SetUnitMenuAction(item, [this, item](TVireltanUnit& t, Currency bill) {
                acted.push_back(std::string(item) + " " + t.UnitId() + ":" + bill.toString());
            });
    }
    ~RecordedActions() {
        for (const char* item : items_) SetUnitMenuAction(item, {});
    }
    std::vector<std::string> acted;

private:
    std::vector<const char*> items_;
};

// Hotel 2's desk converts a chain's booking of hotel 1's unit 103. A clerk of hotel 1 who logs in
// afterwards gets the board from the cache (the first board of the day computed it), with the stay
// that desk began: Check Out opens on it.
TEST_P(MasterLayoutTest, ABoardLoadedFromTheCacheShowsTheStayAnotherHotelsDeskBegan) {
    book103();
    ASSERT_EQ(tile(board(), "103").Data.State().StatusID, scBooked);
    const Currency bill = convertAtHotel2(31);
    ASSERT_GT(bill, Currency());
    RecordedActions actions{"opCheckOut", "opPreviewInvoice"};
    ts().run([] { MainForm().CreateBoard(false); });
    TMasterLayout& b = board();
    EXPECT_EQ(b.FindBill(bill.truncated()), b.FindUnit("103"));
    ts().fire(tile(b, "103"), "contextmenu", {{"x", 1}, {"y", 1}});
    ASSERT_TRUE(item(b, "opCheckOut").enabled());
    ts().click(item(b, "opCheckOut"));
    ts().click(item(b, "opPreviewInvoice"));
    EXPECT_EQ(actions.acted, (std::vector<std::string>{"opCheckOut 103:" + bill.toString(),
                                                       "opPreviewInvoice 103:" + bill.toString()}));
    EXPECT_TRUE(ts().messages().empty()) << ::testing::PrintToString(ts().messages());
    EXPECT_EQ(count("SELECT COUNT(*) FROM UnitChanges WHERE Unit_id = '103'"), 0) << "the load took the marks";
}

// An open board follows what other desks do: its poll takes their changes in. A menu or a double
// click on a tile whose unit moved on meanwhile brings the tile up to date and says so, and never
// acts on what the tile showed; the clerk then chooses on the tile as it is.
TEST_P(MasterLayoutTest, AnOpenBoardFollowsOtherDesksAndNeverActsOnATileBehindItsUnit) {
    book103();
    TMasterLayout& b = board();
    RecordedActions actions{"opCheckOut", "opEditRent"};
    const std::string changed = "This unit changed; the board was brought up to date.";
    auto newMessages = [this, seen = std::size_t{0}]() mutable {
        const auto all = ts().messages();
        std::vector<std::string> out(all.begin() + static_cast<std::ptrdiff_t>(std::min(seen, all.size())), all.end());
        seen = all.size();
        return out;
    };

    // The poll: another hotel's desk converted 103's booking.
    const Currency bill = convertAtHotel2(31);
    ts().fire(b.UniTimer1, "timer");
    EXPECT_EQ(b.FindBill(bill.truncated()), b.FindUnit("103"));
    EXPECT_TRUE(newMessages().empty());

    // Check Out on the menu that stood open on 102 while another desk checked its guest out.
    ts().fire(tile(b, "102"), "contextmenu", {{"x", 1}, {"y", 1}});
    ASSERT_TRUE(item(b, "opCheckOut").enabled());
    exec("UPDATE Bills_b SET Checked_out = 1 WHERE Bill_id = 600");
    exec("UPDATE Units SET Status_id = 3, Bill_id = 0, Row_id = 0 WHERE Unit_id = '102'");
    ts().click(item(b, "opCheckOut"));
    EXPECT_EQ(newMessages(), std::vector<std::string>{changed});
    EXPECT_EQ(tile(b, "102").Data.State().StatusID, scPreparing);

    // The menu of 101, which another desk checked a guest into: no menu, the box, the stay on the tile;
    // the menu opened again checks the guest out.
    exec(
        "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Total_Cost, Credits) "
        "VALUES (1, 700, 20240701, 0, 9, 100, 0)");
    exec(
        "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Date_out, Time_in, Time_out, "
        "Rate_type, Rate, Freq, Cost, Checked_out) VALUES (1, 700, 1, 9, '101', 20240701, 20240703, 900, 1200, 0, "
        "50, 2, 100, 0)");
    exec("UPDATE Units SET Status_id = 1, Bill_id = 700, Row_id = 1 WHERE Unit_id = '101'");
    const web::Json answer = ts().fire(tile(b, "101"), "contextmenu", {{"x", 1}, {"y", 1}});
    EXPECT_EQ(answer.dump().find("\"popup\""), std::string::npos) << "no menu on the old tile";
    EXPECT_EQ(newMessages(), std::vector<std::string>{changed});
    EXPECT_EQ(b.FindBill(700), b.FindUnit("101"));
    ts().fire(tile(b, "101"), "contextmenu", {{"x", 1}, {"y", 1}});
    ts().click(item(b, "opCheckOut"));

    // A double click on 101 after another desk checked that guest out opens nothing of his.
    exec("UPDATE Bills_b SET Checked_out = 1 WHERE Bill_id = 700");
    exec("UPDATE Units SET Status_id = 3, Bill_id = 0, Row_id = 0 WHERE Unit_id = '101'");
    ts().fire(tile(b, "101"), "dblclick");
    EXPECT_EQ(newMessages(), std::vector<std::string>{changed});
    EXPECT_EQ(tile(b, "101").Data.State().StatusID, scPreparing);

    EXPECT_EQ(actions.acted, std::vector<std::string>{"opCheckOut 101:700"}) << "only on a tile as its unit is";
}

// The board extends 101's overdue stay when it is built. The extension's notice stands through the
// poll after a service another desk added, a Refresh and another desk's board, with the figures of
// now; once a clerk opens the unit's menu the tile shows the stay running, there and at the other
// desks' next poll.
TEST_P(MasterLayoutTest, AnExtensionsNoticeStaysUntilAClerkOpensTheUnitsMenu) {
    exec(
        "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Total_Cost, Credits) "
        "VALUES (1, 700, 20240627, 0, 9, 300, 0)");
    exec(
        "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Date_out, Time_in, Time_out, "
        "Rate_type, Rate, Freq, Cost, Checked_out, Rate_Extra_day) VALUES (1, 700, 1, 9, '101', 20240627, 20240630, "
        "1500, 1200, 0, 100, 3, 300, 0, 80)");
    exec("UPDATE Units SET Status_id = 1, Bill_id = 700, Row_id = 1 WHERE Unit_id = '101'");
    TMasterLayout& b = board();
    ASSERT_EQ(tile(b, "101").Data.State().StatusID, scExtended);
    const std::string notice = tile(b, "101").Data.State().NameE;

    exec("INSERT INTO Bills_c (Hotel_id, Bill_id, Row_id, Service_id, Qty, Cost) VALUES (1, 700, 1, 1, 1, 25)");
    ts().fire(b.UniTimer1, "timer");
    EXPECT_EQ(tile(b, "101").Data.State().StatusID, scExtended);
    EXPECT_EQ(tile(b, "101").Data.Rents[0].TotalC, Currency::fromInt(25)) << "the poll took the service in";
    EXPECT_EQ(tile(b, "101").prop("hint"), notice);
    ts().run([&] { b.RecalcAllUnits(true); });
    EXPECT_EQ(tile(b, "101").Data.State().StatusID, scExtended);

    auto other = openDesk({});
    TMasterLayout* otherBoard = nullptr;
    other->run([&] {
        MainForm().CreateBoard(false);
        otherBoard = dynamic_cast<TMasterLayout*>(MainForm().Board());
    });
    ASSERT_NE(otherBoard, nullptr);
    other->run([&] { EXPECT_EQ(tile(*otherBoard, "101").Data.State().StatusID, scExtended); });

    ts().fire(tile(b, "101"), "contextmenu", {{"x", 1}, {"y", 1}});
    EXPECT_EQ(tile(b, "101").Data.State().StatusID, scRented);
    EXPECT_TRUE(item(b, "opCheckOut").enabled());
    other->ts().fire(otherBoard->UniTimer1, "timer");
    other->run([&] { EXPECT_EQ(tile(*otherBoard, "101").Data.State().StatusID, scRented); });
    ts().fire(b.UniTimer1, "timer");
    EXPECT_EQ(tile(b, "101").Data.State().StatusID, scRented);
    EXPECT_EQ(count("SELECT Cost FROM Bills_b WHERE Bill_id = 700"), 380) << "extended once";
}

TEST_P(MasterLayoutTest, DeletingRefusesAUnitWithStaysAndAsksForAFreeOne) {
    TMasterLayout& b = board();
    ts().run([&] { b.DeleteUnit("103", true, true); });
    EXPECT_EQ(lastMessage(), "There are transactions for this unit.");
    EXPECT_NE(b.FindUnit("103"), nullptr);

    // Another desk checks a guest into the unit, or books it, while the question is open.
    for (const char* meanwhile : {"INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Checked_out) "
                                  "VALUES (1, 700, 1, 9, '101', 0)",
                                  "INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, "
                                  "Voucher_id, Cust_id, Unit_id, "
                                  "Deleted) "
                                  "VALUES (1, 41, 20240620, 0, 1000, 0, 9, '101', 0)"}) {
        ts().run([&] { b.DeleteUnit("101", true, true); });
        ASSERT_FALSE(ts().openDialog().is_null());
        exec(meanwhile);
        ts().answer(web::mrYes);
        EXPECT_EQ(lastMessage(), "There are transactions for this unit.");
        EXPECT_EQ(count("SELECT COUNT(*) FROM Units WHERE Unit_id = '101'"), 1);
        EXPECT_NE(b.FindUnit("101"), nullptr);
        exec("DELETE FROM Bills_b WHERE Bill_id = 700");
        exec("DELETE FROM Reservations WHERE Trans_id = 41");
    }

    ts().run([&] { b.DeleteUnit("101", true, true); });
    ASSERT_FALSE(ts().openDialog().is_null());
    EXPECT_EQ(ts().openDialog()["text"], "Attempt to delete this unit: 101");
    ts().answer(web::mrYes);
    EXPECT_EQ(b.FindUnit("101"), nullptr);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Units WHERE Unit_id = '101'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM UserUnitsInfo WHERE Unit_id = '101'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CurrentUnitsInfo WHERE Unit_id = '101'"), 0);
}

TEST_P(MasterLayoutTest, DraggingStaysOnTheBoardAndIsStoredUnlessTheDesktopIsLocked) {
    TMasterLayout& b = board();
    TVireltanUnit& t = tile(b, "101");
    const int width = b.Desk.width();
    ts().fire(t, "moved", {{"x", width + 500}, {"y", -30}});
    EXPECT_EQ(t.GX, width - TMasterLayout::kBoxWidth) << "dropped beyond the right edge";
    EXPECT_EQ(t.GY, 5);
    EXPECT_EQ(count("SELECT Gx FROM UserUnitsInfo WHERE Unit_id = '101' AND User_id = 2"), width - 84);
    EXPECT_EQ(t.prop("drag"), TMasterLayout::kGrid);

    ts().run([&] {
        m().SetupData.LockDesktop = true;
        b.DesktopLockChanged(true);
    });
    EXPECT_EQ(t.prop("drag"), 0);
    ts().fire(t, "moved", {{"x", 240}, {"y", 240}});
    EXPECT_EQ(t.GX, width - 84) << "a locked desktop keeps the tile";
    EXPECT_EQ(t.left(), width - 84);
}

TEST_P(MasterLayoutTest, ArrangingByBuildingStartsARowPerBuilding) {
    exec("UPDATE Units SET BuildNo = 2 WHERE Unit_id = '103'");
    TMasterLayout& b = board();
    ts().run(
        [&] { b.Arrangbydb(" order by  BuildNo,FloorNo,Unit_type,Unit_id,Status_id", true, false, false, false); });
    EXPECT_EQ(tile(b, "101").GY, 4);
    EXPECT_EQ(tile(b, "102").GY, 4);
    EXPECT_EQ(tile(b, "102").GX, 4 + TMasterLayout::kBoxWidth + 4);
    EXPECT_EQ(tile(b, "103").GY, 4 + TMasterLayout::kBoxHeight + 4) << "building 2 starts a row";
    EXPECT_EQ(tile(b, "103").GX, 4);
    EXPECT_EQ(count("SELECT Gy FROM UserUnitsInfo WHERE Unit_id = '103' AND User_id = 2"), 101);

    // Thirteen tiles fill the first row exactly: building 2 still starts the second one.
    for (int n = 110; n < 121; ++n)
        exec("INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id, BuildNo) VALUES (1, ?, 1, 0, 1)",
             {std::to_string(n)});
    ts().run([&] {
        for (int n = 110; n < 121; ++n) b.AddOrUpdateUnit(std::to_string(n));
        b.Arrangbydb(" order by  BuildNo,FloorNo,Unit_type,Unit_id,Status_id", true, false, false, false);
    });
    EXPECT_EQ(tile(b, "120").GY, 4);
    EXPECT_EQ(tile(b, "103").GY, 4 + TMasterLayout::kBoxHeight + 4) << "no empty row between";
}

// Holds every read of the board's units until all the refreshing desks have come to it or a while
// has passed, so that the desks' refreshes overlap whatever the machine's speed.
struct OverlappingReads {
    std::mutex mutex;
    std::condition_variable arrivedMore;
    int arrived = 0;
    int desks = 0;
};

class OverlappingConnection : public testsupport::CountingConnection {
public:
    OverlappingConnection(std::unique_ptr<db::Connection> inner, OverlappingReads& reads)
        : CountingConnection(std::move(inner)), reads_(reads) {}
    using db::Connection::query;
    db::Recordset query(std::string_view sql, std::span<const db::Variant> params) override {
        if (sql.find("FROM Units u LEFT JOIN UnitTypes") != std::string_view::npos) {
            std::unique_lock lk(reads_.mutex);
            ++reads_.arrived;
            reads_.arrivedMore.notify_all();
            reads_.arrivedMore.wait_for(lk, std::chrono::seconds(3), [&] { return reads_.arrived >= reads_.desks; });
        }
        return CountingConnection::query(sql, params);
    }

private:
    OverlappingReads& reads_;
};

// A storm of Refreshes: desks of one hotel that refresh while another desk's recompute runs wait
// for it and show its tiles, so the hotel is recomputed once.
TEST_P(MasterLayoutTest, RefreshesAtOnceRecomputeTheHotelOnceAndAllShowItsTiles) {
    board();  // the cache as a first desk left it
    exec("UPDATE Units SET Status_id = 3 WHERE Unit_id = '101'");
    OverlappingReads reads;
    reads.desks = 4;
    std::vector<std::unique_ptr<sessiontest::SessionHost>> desks;
    for (int i = 0; i < reads.desks; ++i)
        desks.push_back(openDesk([&reads](std::unique_ptr<db::Connection> c) -> std::unique_ptr<db::Connection> {
            return std::make_unique<OverlappingConnection>(std::move(c), reads);
        }));
    std::vector<std::thread> clicks;
    for (auto& desk : desks) clicks.emplace_back([&desk] { desk->run([] { MainForm().CreateBoard(true); }); });
    for (auto& t : clicks) t.join();

    EXPECT_EQ(reads.arrived, 1) << "one recompute for the hotel";
    for (auto& desk : desks) {
        desk->run([&] {
            auto* b = dynamic_cast<TMasterLayout*>(MainForm().Board());
            ASSERT_NE(b, nullptr);
            ASSERT_EQ(b->Tiles().size(), 3u);
            EXPECT_EQ(dynamic_cast<TVireltanUnit*>(b->FindUnit("101"))->Data.State().StatusID, scPreparing)
                << "the recomputed tile, not the old cache";
            EXPECT_EQ(b->FindBill(600), b->FindUnit("102"));
        });
        EXPECT_TRUE(desk->ts().messages().empty());
    }
}

// Counts what a desk's connection is asked for: the tiles it computes (the units its recomputes
// read) and the statements that write.
struct DeskCounts {
    std::atomic<int> computed{0}, writes{0};
    std::atomic<int> waitingBegins{0};  // transactions begun however long the writers' turn takes
};

class TileCountingConnection : public testsupport::CountingConnection {
public:
    TileCountingConnection(std::unique_ptr<db::Connection> inner, DeskCounts& counts)
        : CountingConnection(std::move(inner)), counts_(counts) {}
    using db::Connection::exec;
    using db::Connection::query;
    std::int64_t exec(std::string_view sql, std::span<const db::Variant> params) override {
        ++counts_.writes;
        return CountingConnection::exec(sql, params);
    }
    void begin() override {
        ++counts_.waitingBegins;
        CountingConnection::begin();
    }
    db::Recordset query(std::string_view sql, std::span<const db::Variant> params) override {
        auto rs = CountingConnection::query(sql, params);
        if (sql.find("FROM Units u LEFT JOIN UnitTypes") != std::string_view::npos)
            counts_.computed += static_cast<int>(rs.recordCount());
        return rs;
    }

private:
    DeskCounts& counts_;
};

class RefreshDeltaTest : public MasterLayoutTest {
protected:
    // Two more free units, so that a change of two units leaves most of the board as it was; 102
    // marked with its stay as a check-in leaves it (a recompute that marks it changes its unit).
    RefreshDeltaTest() {
        exec("UPDATE Units SET Bill_id = 600, Row_id = 1 WHERE Unit_id = '102'");
        for (const char* unit : {"104", "105"})
            exec(
                "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id, UCapacityMax, Gx, Gy, BuildNo) "
                "VALUES (1, ?, 1, 0, 2, 268, 4, 1)",
                {unit});
    }
    // A desk of the hotel on this server, or on another one.
    std::unique_ptr<sessiontest::SessionHost> desk(DeskCounts& counts, bool anotherServer) {
        return openDesk(
            [&counts](std::unique_ptr<db::Connection> c) -> std::unique_ptr<db::Connection> {
                return std::make_unique<TileCountingConnection>(std::move(c), counts);
            },
            anotherServer ? "another server's " + m().CurrentDBName : std::string());
    }
    static TMasterLayout& refresh(sessiontest::SessionHost& d) {
        TMasterLayout* b = nullptr;
        d.run([&] {
            MainForm().CreateBoard(true);
            b = dynamic_cast<TMasterLayout*>(MainForm().Board());
        });
        if (!b) throw std::runtime_error("no board");
        return *b;
    }
};

TEST_P(RefreshDeltaTest, ARefreshWithNothingChangedComputesAndWritesNothingOnAnyServer) {
    board();  // the cache as a first desk left it
    for (bool anotherServer : {false, true}) {
        DeskCounts counts;
        auto d = desk(counts, anotherServer);
        counts.writes = 0;
        TMasterLayout& b = refresh(*d);
        EXPECT_EQ(counts.computed, 0) << "another server: " << anotherServer;
        EXPECT_EQ(counts.writes, 0) << "another server: " << anotherServer;
        d->run([&] {
            ASSERT_EQ(b.Tiles().size(), 5u);
            EXPECT_EQ(tile(b, "102").Data.State().StatusID, scRented);
            EXPECT_EQ(b.FindBill(600), b.FindUnit("102"));
        });
        EXPECT_TRUE(d->ts().messages().empty());
    }
}

// Each kind of change reaches the next Refresh of a desk on this server and of one on another
// server: the first of them computes only the changed units' tiles, the second finds them cached.
TEST_P(RefreshDeltaTest, ARefreshComputesOnlyTheChangedUnitsAndEveryDeskSeesTheChange) {
    board();
    DeskCounts here, there;
    std::unique_ptr<sessiontest::SessionHost> desks[] = {desk(here, false), desk(there, true)};
    DeskCounts* counts[] = {&here, &there};
    for (auto& d : desks) refresh(*d);
    using Check = std::function<void(TMasterLayout&)>;
    auto state = [this](const char* unit, std::uint8_t code) -> Check {
        return [=, this](TMasterLayout& b) { EXPECT_EQ(tile(b, unit).Data.State().StatusID, code) << unit; };
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        int units;  // whose tiles the first desk computes
        Check check;
    } cases[] = {
        {"a payment", [&] { exec("UPDATE Bills_a SET Credits = 120 WHERE Bill_id = 600"); }, 1,
         [&](TMasterLayout& b) { EXPECT_EQ(tile(b, "102").Data.Rents[0].Credits, Currency::fromInt(120)); }},
        {"a service",
         [&] {
             exec(
                 "INSERT INTO Bills_c (Hotel_id, Bill_id, Row_id, Service_id, Qty, Cost) VALUES (1, 600, 1, 1, 2, 15)");
         },
         1, [&](TMasterLayout& b) { EXPECT_EQ(tile(b, "102").Data.Rents[0].TotalA, Currency::fromInt(500 + 30)); }},
        {"the guest's name", [&] { exec("UPDATE Customers SET Cust_name = 'Renamed' WHERE Cust_id = 9"); }, 1,
         [&](TMasterLayout& b) { EXPECT_EQ(tile(b, "102").Data.Rents[0].CustE, "Renamed"); }},
        {"a change of room",
         [&] {
             exec("UPDATE Bills_b SET Unit_id = '101' WHERE Bill_id = 600");
             exec("UPDATE Units SET Status_id = 1, Bill_id = 600, Row_id = 1 WHERE Unit_id = '101'");
             exec("UPDATE Units SET Status_id = 3, Bill_id = 0, Row_id = 0 WHERE Unit_id = '102'");
         },
         2,
         [&](TMasterLayout& b) {
             EXPECT_EQ(b.FindBill(600), b.FindUnit("101"));
             state("102", scPreparing)(b);
         }},
        {"cleaning done", [&] { exec("UPDATE Units SET Status_id = 0 WHERE Unit_id = '102'"); }, 1,
         state("102", scAvailable)},
        {"a check-out",
         [&] {
             exec("UPDATE Bills_b SET Checked_out = 1 WHERE Bill_id = 600");
             exec("UPDATE Units SET Status_id = 3, Bill_id = 0, Row_id = 0 WHERE Unit_id = '101'");
         },
         1,
         [&](TMasterLayout& b) {
             EXPECT_EQ(b.FindBill(600), nullptr);
             state("101", scPreparing)(b);
         }},
        {"a reservation",
         [&] {
             exec(
                 "INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Cust_id, "
                 "Unit_id, Date_in, Date_out, Rate_type, Rate, Freq, Credits, Voucher_id, Deleted) "
                 "VALUES (1, 77, 20240701, 0, 900, 9, '103', 20240701, 20240703, 0, 100, 2, 0, 0, 0)");
         },
         1, state("103", scBooked)},
        {"a check-in",
         [&] {
             exec(
                 "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Total_Cost, Credits) "
                 "VALUES (1, 700, 20240701, 0, 9, 100, 0)");
             exec(
                 "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Date_out, Time_in, "
                 "Time_out, Rate_type, Rate, Freq, Cost, Checked_out) "
                 "VALUES (1, 700, 1, 9, '102', 20240701, 20240703, 900, 1200, 0, 50, 2, 100, 0)");
             exec("UPDATE Units SET Status_id = 1, Bill_id = 700, Row_id = 1 WHERE Unit_id = '102'");
         },
         1, [&](TMasterLayout& b) { EXPECT_EQ(b.FindBill(700), b.FindUnit("102")); }},
        {"out of service", [&] { exec("UPDATE Units SET Status_id = 4 WHERE Unit_id = '103'"); }, 1,
         state("103", scNotAllowed)},
        {"the day's end passed",
         [&] {
             SetClock([] { return sessiontest::moment(2024, 7, 1, 14, 30); });
             exec("UPDATE Units SET Status_id = 0 WHERE Unit_id = '103'");
         },
         5, state("103", scBooked)},
    };
    int turn = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        // Each time another of the two desks refreshes first.
        for (int i : {turn % 2, 1 - turn % 2}) {
            counts[i]->computed = 0;
            TMasterLayout& b = refresh(*desks[i]);
            EXPECT_EQ(counts[i]->computed, i == turn % 2 ? c.units : 0) << "desk " << i;
            desks[i]->run([&] { c.check(b); });
            EXPECT_TRUE(desks[i]->ts().messages().empty());
        }
        ++turn;
    }
}

// Fifty desks press Refresh while others save. On the file engine, whose writers take turns, a
// Refresh shows what changed without queuing behind another desk's save to store it; the marks it
// leaves make the next Refresh compute and store those units once the save is done.
TEST_P(RefreshDeltaTest, ARefreshDoesNotQueueBehindAnotherDesksSaveToStoreItsTiles) {
    board();
    DeskCounts counts;
    auto d = desk(counts, false);
    refresh(*d);
    exec("UPDATE Bills_a SET Credits = 120 WHERE Bill_id = 600");
    const bool fileEngine = GetParam() == "sqlite";
    {
        db::Transaction otherDesk(conn());
        exec("UPDATE Units SET Status_id = 4 WHERE Unit_id = '104'");
        counts.computed = 0;
        counts.writes = 0;
        counts.waitingBegins = 0;
        TMasterLayout& b = refresh(*d);
        EXPECT_EQ(counts.computed, 1);
        // Neither its tiles nor its recompute's stamps wait for the writers' turn.
        if (fileEngine) {
            EXPECT_EQ(counts.waitingBegins, 0);
            EXPECT_EQ(counts.writes, 0);
        }
        d->run([&] {
            EXPECT_EQ(tile(b, "102").Data.Rents[0].Credits, Currency::fromInt(120));
            EXPECT_EQ(tile(b, "104").Data.State().StatusID, scAvailable) << "the other desk's save is not done";
        });
        EXPECT_TRUE(d->ts().messages().empty());
        otherDesk.commit();
    }
    counts.computed = 0;
    TMasterLayout& b = refresh(*d);
    EXPECT_EQ(counts.computed, fileEngine ? 2 : 1) << "the stored tiles are not computed again";
    d->run([&] {
        EXPECT_EQ(tile(b, "102").Data.Rents[0].Credits, Currency::fromInt(120));
        EXPECT_EQ(tile(b, "104").Data.State().StatusID, scNotAllowed);
    });
    counts.computed = 0;
    refresh(*d);
    EXPECT_EQ(counts.computed, 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM UnitChanges"), 0);
}

TEST_P(MasterLayoutTest, AHotelWithoutUnitsShowsAHint) {
    exec("DELETE FROM Bills_b");
    exec("DELETE FROM Units");
    TMasterLayout& b = board();
    EXPECT_TRUE(b.Tiles().empty());
    EXPECT_TRUE(b.lblEmpty.visible());
    EXPECT_TRUE(ts().messages().empty()) << "no error";
}

// A connection whose server can be made to go away: its statements then fail and it counts as
// broken, as a connection to a stopped server does.
class AwayConnection : public testsupport::CountingConnection {
public:
    AwayConnection(std::unique_ptr<db::Connection> inner, std::shared_ptr<const std::atomic<bool>> away)
        : CountingConnection(std::move(inner)), away_(std::move(away)) {}
    using db::Connection::exec;
    using db::Connection::query;
    bool isOpen() const override { return !*away_ && CountingConnection::isOpen(); }
    std::int64_t exec(std::string_view sql, std::span<const db::Variant> params) override {
        check();
        return CountingConnection::exec(sql, params);
    }
    db::Recordset query(std::string_view sql, std::span<const db::Variant> params) override {
        check();
        return CountingConnection::query(sql, params);
    }

private:
    void check() const {
        if (*away_) throw db::Error("server closed the connection unexpectedly");
    }
    std::shared_ptr<const std::atomic<bool>> away_;
};

TEST_P(MasterLayoutTest, ARefreshWhileTheServerIsAwaySaysSoOnceAndKeepsTheBoard) {
    auto away = std::make_shared<std::atomic<bool>>(false);
    auto pool = std::make_shared<db::ConnectionPool>(
        [this, away]() -> std::unique_ptr<db::Connection> {
            if (*away) throw db::Error("could not connect to server: Connection refused");
            return std::make_unique<AwayConnection>(tdb_.openAnother(), away);
        },
        db::PoolOptions{2, std::chrono::milliseconds(500)});
    m().Conn.Close();
    m().Conn.SetOpener([pool](const std::optional<Tx11AdoConnection::Credentials>&) {
        return OpenSessionServerConnection(pool, false);
    });
    m().Conn.Open();
    // The pool's connections go before the test's database does.
    struct LetGo {
        Tx11AdoConnection& conn;
        ~LetGo() {
            conn.Close();
            conn.SetOpener({});
        }
    } letGo{m().Conn};
    pool.reset();
    auto& page = ts().form<TMainForm>();
    ts().run([&] { page.AfterLogin(); });
    TMasterLayout& b = board();
    ASSERT_EQ(b.Tiles().size(), 3u);
    ts().clearSent();

    *away = true;
    ts().click(page.btnRefresh);
    EXPECT_EQ(ts().messages(), std::vector<std::string>{std::string(kConnectionLostEnglish)});
    ASSERT_EQ(page.Board(), &b) << "the board shown stays";
    EXPECT_EQ(b.Tiles().size(), 3u);

    // Back again, the next Refresh builds the board as ever.
    *away = false;
    ts().clearSent();
    ts().click(page.btnRefresh);
    EXPECT_TRUE(ts().messages().empty()) << ::testing::PrintToString(ts().messages());
    auto* again = dynamic_cast<TMasterLayout*>(page.Board());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Tiles().size(), 3u);
}

VW_INSTANTIATE_ENGINES(MasterLayoutTest);
VW_INSTANTIATE_ENGINES(RefreshDeltaTest);

}  // namespace
}  // namespace board
