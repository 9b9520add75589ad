#include "board/change_room_save.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "../shell/master_fixture.h"
#include "board/change_room.h"
#include "board/master_layout.h"
#include "cash/voucher_collect.h"
#include "foundation/dates.h"
#include "refusing_connection.h"
#include "session/bill_figures.h"
#include "shell/form_setup.h"

using db::Currency;
using sessiontest::money;

namespace {

// Hotel 1, business day 06:00 to 14:00, 15 % tax. Units 101 to 104 at a day price of 100 to 150, 105
// at 120 to 150, 106 being prepared; guest 5 checked in on 101 at 09:05 on 1 July 2024 for 3 days.
class ChangeRoomTest : public mastertest::MasterFormTest {
protected:
    ChangeRoomTest() {
        m().SetupData.UseDayCheck = true;
        m().SetupData.DayStart = 600;
        m().SetupData.DayEnd = 1400;
        m().SetupData.Taxpercentage = Currency::fromInt(15);
        exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (1, 'H')");
        exec(
            "INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e, Image_id, UCapacityMax) "
            "VALUES (1, 1, 'مفرد', 'Single', 7, 2)");
        for (const char* unit : {"101", "102", "103", "104"}) addUnit(unit, 100);
        addUnit("105", 120);
        addUnit("106", 100, 3);
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 5, 'Guest')");
        bill = checkIn("101");
    }

    void addUnit(const char* unit, int least, int status = 0) {
        exec(
            "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id, UCurrCapacity, UCapacityMax, Use_day, "
            "Rate_day, RMax_day) VALUES (1, ?, 1, ?, 1, 1, ?, ?, 150)",
            {unit, status, true, least});
    }
    static void at(int day, int hhmm) {
        SetClock([t = sessiontest::moment(2024, 7, day, hhmm / 100, hhmm % 100)] { return t; });
    }
    Currency checkIn(const char* unit, int freq = 3, int day = 1, int hhmm = 905) {
        at(day, hhmm);
        TRentRow r;
        ts().run([&] {
            r = NewRentRow(m(), unit);
            r.Cust_id = Currency::fromInt(5);
            r.Freq = freq;
            ApplyDateOut(m(), r);
        });
        TRentSaveResult saved;
        ts().run([&] { saved = SaveRent(m(), r, false, {}, {}); });
        EXPECT_TRUE(saved.Ok) << saved.English;
        return saved.BillId;
    }

    // The form's road without the screen: the open row read now, the unit chosen, the checks; then
    // the move.
    struct Prepared {
        TRoomChangeCurrent Cur;
        TRoomChangeNew New;
        std::optional<TRentRefusal> Refused;
    };
    struct Move {
        std::optional<TRentRefusal> Refused;
        TRoomChangeResult Result;
    };
    static Prepared prepare(TUniMainModule& mm, Currency billId, const std::string& unit,
                            std::optional<Currency> rate = std::nullopt) {
        Prepared p;
        const int row = static_cast<int>(
            mm.Conn.Connection()
                ->scalar("SELECT Row_id FROM Bills_b WHERE Hotel_ID = 1 AND Bill_id = ? AND Checked_out = 0", {billId})
                .toInt());
        p.Cur = LoadRoomChangeCurrent(mm, billId, row);
        p.New = NewRoomChangeRow(mm, p.Cur);
        p.Refused = ChooseRoomChangeUnit(mm, p.Cur, p.New, unit + ": Single");
        if (rate) {
            p.New.Rate = *rate;
            p.New.Cost = RoomChangeNewCost(mm, p.Cur, p.New);
        }
        if (!p.Refused) p.Refused = CheckRoomChange(mm, p.Cur, p.New);
        return p;
    }
    static TRoomChangeResult save(TUniMainModule& mm, const Prepared& p) {
        return SaveRoomChange(mm, p.Cur, p.New,
                              DefaultCalcLastDay(DaySettingsOf(mm.SetupData), p.Cur, TodayDateInt(), NowTimeInt()),
                              Currency());
    }
    static Move move(TUniMainModule& mm, Currency billId, const std::string& unit,
                     std::optional<Currency> rate = std::nullopt) {
        Move out;
        const Prepared p = prepare(mm, billId, unit, rate);
        out.Refused = p.Refused;
        if (!out.Refused) out.Result = save(mm, p);
        return out;
    }
    Move moveHere(const std::string& unit, std::optional<Currency> rate = std::nullopt) {
        Move out;
        ts().run([&] { out = move(m(), bill, unit, rate); });
        return out;
    }
    Currency billField(const char* field) {
        return scalar(std::string("SELECT ") + field + " FROM Bills_a WHERE Bill_id = ?", {bill}).toCurrency();
    }

    Currency bill;
};

// What the guest owes after a move is the stay as if it had been one: each business day charged
// once (the day of the move at the new unit's rate), with the bill's discount and services kept.
TEST_P(ChangeRoomTest, TheBillChargesEachDayOnceWhateverTheMoment) {
    struct Case {
        const char* name;
        int day, hhmm;
        const char* unit;
        Currency disc, services;
        Currency total;
    } cases[] = {
        {"mid-day on the second day", 2, 1600, "102", {}, {}, money("345")},
        {"after midnight, before the day starts", 2, 300, "102", {}, {}, money("345")},
        {"in the day's overlap window", 2, 1000, "102", {}, {}, money("345")},
        {"with a discount", 2, 1600, "102", money("50"), {}, money("287.5")},
        {"with services", 2, 1600, "102", {}, money("50"), money("402.5")},
        {"to a dearer unit: its lower bound for the days left", 2, 1600, "105", {}, {}, money("391")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM Bills_a");
        exec("DELETE FROM Bills_b");
        exec("DELETE FROM Bills_c");
        exec("DELETE FROM Cust_ledger");
        exec("UPDATE Units SET Status_id = 0, Bill_id = 0, Row_id = 0 WHERE Status_id = 1");
        bill = checkIn("101");
        if (!c.disc.isZero()) exec("UPDATE Bills_a SET Special_disc = ? WHERE Bill_id = ?", {c.disc, bill});
        if (!c.services.isZero())
            exec(
                "INSERT INTO Bills_c (Hotel_id, Bill_id, Row_id, Service_id, Qty, Cost, Service_date, Service_time) "
                "VALUES (1, ?, 1, 1, 2, ?, 20240701, 1000)",
                {bill, c.services / 2});
        ts().run([&] { ReCalcBill(m(), 1, bill); });
        const Currency ledgerBefore = scalar("SELECT End_debits FROM Cust_ledger WHERE Cust_id = 5").toCurrency();
        const Currency totalBefore = billField("Total_cost");
        at(c.day, c.hhmm);
        const Move r = moveHere(c.unit);
        ASSERT_FALSE(r.Refused) << r.Refused->English;
        ASSERT_TRUE(r.Result.Ok) << r.Result.English;
        EXPECT_EQ(billField("Total_cost"), c.total);
        EXPECT_EQ(r.Result.Total, c.total);
        EXPECT_EQ(billField("Special_disc"), c.disc) << "the discount stays";
        EXPECT_EQ(scalar("SELECT End_debits FROM Cust_ledger WHERE Cust_id = 5").toCurrency(),
                  ledgerBefore - totalBefore + c.total)
            << "the guest's ledger moves from the old total to the new one";
        // ReCalcBill from any later form keeps the same figures.
        ts().run([&] { ReCalcBill(m(), 1, bill); });
        EXPECT_EQ(billField("Total_cost"), c.total) << "a later recalculation agrees";
    }
}

// A guest moved on the day he arrived, the very minute or an hour later: the row he leaves closes at
// its check-in or after it, never before, and leaves that day to the new unit, so the bill charges one
// day and every paper counts one.
TEST_P(ChangeRoomTest, AMoveOnTheArrivalDayChargesAndCountsItsOneDay) {
    for (const int moved : {1500, 1600}) {
        SCOPED_TRACE(moved);
        exec("DELETE FROM Bills_a");
        exec("DELETE FROM Bills_b");
        exec("UPDATE Units SET Status_id = 0, Bill_id = 0, Row_id = 0 WHERE Status_id = 1");
        bill = checkIn("103", 1, 2, 1500);
        at(2, moved);
        const Move r = moveHere("104");
        ASSERT_FALSE(r.Refused) << r.Refused->English;
        ASSERT_TRUE(r.Result.Ok) << r.Result.English;
        auto left = conn().query("SELECT Date_out, Time_out FROM Bills_b WHERE Bill_id = ? AND Row_id = 1", {bill});
        EXPECT_EQ(left.field("Date_out").toInt(), 20240702);
        EXPECT_EQ(left.field("Time_out").toInt(), moved == 1500 ? 1500 : 1559);
        EXPECT_EQ(billField("Total_cost"), money("115"));
        int days = 0;
        ts().run([&] {
            for (const auto& [row, d] :
                 BillsChargedStayDays(conn(), 1, std::span(&bill, 1), DaySettingsOf(m().SetupData)))
                days += d.DaysCount;
        });
        EXPECT_EQ(days, 1);
    }
}

TEST_P(ChangeRoomTest, EachMoveClosesTheRowAndOpensTheBillsNextOnTheNewUnit) {
    at(2, 1600);
    ASSERT_TRUE(moveHere("102").Result.Ok);
    at(3, 1000);
    m().SetupData.AutoPreparing = true;
    const Move second = moveHere("103");
    ASSERT_TRUE(second.Result.Ok) << second.Result.English;
    EXPECT_EQ(second.Result.NewRowId, 3);

    auto rs = conn().query(
        "SELECT Row_id, Unit_id, Checked_out, Remark_id, Rate_type FROM Bills_b WHERE Bill_id = ? ORDER BY Row_id",
        {bill});
    std::vector<std::string> rows;
    for (; !rs.eof(); rs.next())
        rows.push_back(rs.field("Row_id").toString() + " " + rs.field("Unit_id").toString() +
                       (rs.field("Checked_out").toBool() ? " closed " : " open ") + rs.field("Remark_id").toString());
    EXPECT_EQ(rows, (std::vector<std::string>{"1 101 closed 3", "2 102 closed 3", "3 103 open 0"}));
    // The unit first left is free, the one left with AutoPreparing on is being prepared.
    auto unit = [&](const char* id) {
        auto u = conn().query("SELECT Status_id, Bill_id, Row_id FROM Units WHERE Unit_id = ?", {id});
        return u.field("Status_id").toString() + "/" + u.field("Bill_id").toString() + "/" +
               u.field("Row_id").toString();
    };
    EXPECT_EQ(unit("101"), "0/0/0");
    EXPECT_EQ(unit("102"), "3/0/0");
    EXPECT_EQ(unit("103"), "1/" + bill.toString(0) + "/3");
    EXPECT_EQ(billField("Total_cost"), money("345"));
    // Housekeeping sees the unit being prepared as dirty since the guest moved out of it, as it sees
    // one a guest checked out of; the unit left without AutoPreparing keeps its cleaning status.
    auto cleaning = [&](const char* id) {
        auto u = conn().query(
            "SELECT CleanStatus_ID, CleanLastUpdateDate, CleanLastUpdateTime FROM Units WHERE Unit_id = ?", {id});
        return u.field("CleanStatus_ID").toString() + " " + u.field("CleanLastUpdateDate").toString() + " " +
               u.field("CleanLastUpdateTime").toString();
    };
    auto left = conn().query("SELECT Date_out, Time_out FROM Bills_b WHERE Bill_id = ? AND Row_id = 2", {bill});
    EXPECT_EQ(left.field("Date_out").toInt(), 20240703);
    EXPECT_EQ(cleaning("102"), "3 " + left.field("Date_out").toString() + " " + left.field("Time_out").toString())
        << "stamped with the moment the row of 102 closed";
    EXPECT_EQ(cleaning("101"), cleaning("104"));
}

TEST_P(ChangeRoomTest, TheChecksRefuseInTheirOrder) {
    checkIn("104");  // another guest's stay
    at(2, 1600);
    struct Case {
        const char* unit;
        std::optional<Currency> rate;
        const char* english;
    } cases[] = {
        {"", {}, "Please choose room."},
        {"999", {}, "Please choose room."},
        {"101", {}, "Can't Change to the same unit"},
        {"104", {}, "Unit (104) is (Rented)."},
        {"106", {}, "Unit (106) is ("},
        {"102", money("99"), "Incorrect new rate. It must be within 100.00 and 150.00."},
        {"102", money("151"), "Incorrect new rate. It must be within 100.00 and 150.00."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        const Move r = moveHere(c.unit, c.rate);
        ASSERT_TRUE(r.Refused);
        EXPECT_EQ(r.Refused->English.rfind(c.english, 0), 0u) << r.Refused->English;
        EXPECT_FALSE(r.Refused->Arabic.empty());
    }
    // The extra day's price, which no bound of the unit's holds, is refused below nothing as its box refuses it.
    ts().run([&] {
        Prepared p = prepare(m(), bill, "102");
        ASSERT_FALSE(p.Refused);
        p.New.Rate_Extra_day = Currency::fromInt(-1);
        const std::optional<TRentRefusal> r = CheckRoomChange(m(), p.Cur, p.New);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->English, "The value of \"Extra Day Charge\" must be at least 0.");
        EXPECT_EQ(r->Focus, "xRate_Extra_Day2");
    });
    EXPECT_TRUE(moveHere("102", money("150")).Result.Ok) << "a bound itself is allowed";
}

TEST_P(ChangeRoomTest, AFailureLeavesTheStayWhereItWas) {
    at(2, 1600);
    // The new unit cannot be marked rented, after the old row was closed and the new one written.
    connectTo(tdb_, [](std::unique_ptr<db::Connection> inner) -> std::unique_ptr<db::Connection> {
        return std::make_unique<boardtest::RefusingConnection>(std::move(inner), "UPDATE Units SET Status_id = 1");
    });
    const Move r = moveHere("102");
    ASSERT_FALSE(r.Refused);
    EXPECT_FALSE(r.Result.Ok);
    EXPECT_EQ(r.Result.English.rfind("The change of room could not be saved", 0), 0u) << r.Result.English;
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Unit_id = '101' AND Checked_out = 0"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Units WHERE Status_id = 1"), 1);
    EXPECT_EQ(billField("Total_cost"), money("345"));
}

// Two clerks move the same stay, or two guests into one free unit, at the same moment: one move
// goes through, the other is told why.
TEST_P(ChangeRoomTest, OfTwoMovesAtOnceOneWinsAndTheOtherIsTold) {
    const Currency other = checkIn("104");
    at(2, 1600);
    sessiontest::SessionHost second(sessiontest::moment(2024, 7, 2, 16, 0));
    second.connectTo(tdb_);
    second.m().CurrentHotelID = 1;
    second.m().LoggedIn = true;
    second.m().UserInfo.User_id = 3;
    second.m().SetupData = m().SetupData;

    // Both clerks passed the form's checks and answer Yes at the same moment.
    auto race = [&](Currency billA, const char* unitA, Currency billB, const char* unitB) {
        Prepared pa, pb;
        ts().run([&] { pa = prepare(m(), billA, unitA); });
        second.run([&] { pb = prepare(second.m(), billB, unitB); });
        EXPECT_FALSE(pa.Refused || pb.Refused);
        TRoomChangeResult a, b;
        std::atomic<int> ready{0};
        auto go = [&ready] {
            ++ready;
            while (ready < 2) std::this_thread::yield();
        };
        std::thread t1([&] { ts().run([&] { go(), a = save(m(), pa); }); });
        std::thread t2([&] { second.run([&] { go(), b = save(second.m(), pb); }); });
        t1.join();
        t2.join();
        return std::pair{a, b};
    };

    auto [a, b] = race(bill, "102", bill, "103");
    ASSERT_NE(a.Ok, b.Ok) << a.English << " / " << b.English;
    EXPECT_NE((a.Ok ? b : a).English.find("just changed by another user"), std::string::npos);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Bill_id = 1"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Units WHERE Status_id = 1"), 2);

    auto [c, d] = race(bill, "105", other, "105");
    ASSERT_NE(c.Ok, d.Ok) << c.English << " / " << d.English;
    EXPECT_NE((c.Ok ? d : c).English.find("was just taken"), std::string::npos);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Unit_id = '105'"), 1);
}

// From the board: the unit menu opens the form on the tile's stay; Ok asks, moves and redraws both
// tiles; without the right nothing opens.
TEST_P(ChangeRoomTest, TheBoardsMenuItemMovesTheGuestAndRedrawsBothTiles) {
    at(2, 1600);
    std::vector<std::string> calls;
    ts().run([&] {
        OpenChangeRoom(
            1, [&calls](const db::Variant& u) { calls.push_back(u.toString()); }, bill);
    });
    TChangeRoom* f = shown<TChangeRoom>();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->xUnit_id.text(), "101");
    EXPECT_EQ(f->lActual.text(), "1");
    EXPECT_EQ(f->xFreq2.text(), "2") << "the days still booked";
    EXPECT_EQ(f->xUnitID2.items().size(), 4u) << "the free units only";
    ts().run([&] {
        SelectComboByCode(f->xUnitID2, "102");
        f->UnitExit(false);
    });
    ts().click(f->btnOk);
    ASSERT_FALSE(ts().openDialog().is_null());
    EXPECT_EQ(ts().openDialog()["text"], "Attempt to transfer the guest to the new unit.");
    ts().answer(web::mrYes);
    EXPECT_EQ(calls, (std::vector<std::string>{"101", "102"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Units WHERE Unit_id = '102' AND Status_id = 1"), 1);

    permissions({mastertest::rights("Change_Room", false)});
    ts().run([&] { OpenChangeRoom(2, {}, bill); });
    EXPECT_EQ(shown<TChangeRoom>(), nullptr);
}

// A unit booked for part of the rest of the stay is not offered; typed in all the same, the move asks
// the check-in's question first, and only a Yes double-books it. A booking after the stay's end is no
// conflict.
TEST_P(ChangeRoomTest, AUnitReservedDuringTheRestOfTheStayIsNotOfferedAndAsksFirst) {
    for (auto [trans, unit, dateIn, dateOut] :
         {std::tuple{7, "103", 20240703, 20240705}, {8, "104", 20240705, 20240707}})
        exec(
            "INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Unit_id, Cust_id, "
            "Date_in, Date_out, RequiredCapacity, Deleted, Voucher_id, Credits) VALUES (1, ?, 20240601, 0, 900, ?, 5, "
            "?, ?, 1, ?, 0, 0)",
            {trans, unit, dateIn, dateOut, false});
    at(2, 1600);

    Prepared p;
    std::set<std::string> taken;
    ts().run([&] {
        p = prepare(m(), bill, "103");
        taken = RoomChangeTakenUnits(m(), p.Cur, p.New);
    });
    EXPECT_EQ(taken, (std::set<std::string>{"103"}));
    ASSERT_TRUE(p.Refused) << "without a Yes the reservation holds";
    EXPECT_EQ(p.Refused->English, "");
    std::vector<std::string> asked;
    for (bool yes : {false, true}) {
        std::optional<TRentRefusal> refused;
        ts().run([&] {
            refused = CheckRoomChange(m(), p.Cur, p.New, [&](const std::string& q) {
                asked.push_back(q);
                return yes;
            });
        });
        EXPECT_EQ(refused.has_value(), !yes);
    }
    EXPECT_EQ(asked, (std::vector<std::string>(2, "Exist Conflict With the Reservations of the Unit (103)")));
    ts().run([&] { EXPECT_FALSE(prepare(m(), bill, "104").Refused) << "booked after the stay"; });

    // The form: 103 is left out of the list; typed, No keeps the guest where he is, Yes moves him.
    ts().run([&] { OpenChangeRoom(1, {}, bill); });
    TChangeRoom* f = shown<TChangeRoom>();
    ASSERT_NE(f, nullptr);
    std::vector<std::string> codes;
    for (const std::string& item : f->xUnitID2.items()) codes.push_back(item.substr(0, item.find(':')));
    EXPECT_EQ(codes, (std::vector<std::string>{"102", "104", "105"}));
    ts().run([&] {
        f->xUnitID2.setItemIndex(-1);
        f->xUnitID2.setText("103");
        f->UnitExit(false);
    });
    ts().click(f->btnOk);
    EXPECT_EQ(ts().openDialog()["text"], "Exist Conflict With the Reservations of the Unit (103)");
    ts().answer(web::mrNo);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Unit_id = '103'"), 0);
    EXPECT_TRUE(f->showing());
    ts().click(f->btnOk);
    ts().answer(web::mrYes);
    EXPECT_EQ(ts().openDialog()["text"], "Attempt to transfer the guest to the new unit.");
    ts().answer(web::mrYes);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Unit_id = '103' AND Checked_out = 0"), 1);
}

// Where room prices include their taxes the rows keep rates of four decimals (150 at 15 % is 130.4348).
// The form shows and takes prices: Ok on boxes nobody touched moves the guest at the price he was
// billed (never the two-decimal text of his rate), and a price typed is the price billed for the days
// left. Checked in at 09:05 on the 1st for three days, moved at 16:00 on the 2nd.
TEST_P(ChangeRoomTest, WherePricesIncludeTheirTaxesTheBoxesShowAndTakeThePrice) {
    m().SetupData.RoomCost_include_taxs = true;
    struct Case {
        const char* fee;
        const char* price;
        const char* typed;  // the new rate box, nullptr when left alone
        const char* total;
    } cases[] = {
        {"0", "150", nullptr, "450"},
        {"2.5", "333.33", nullptr, "999.99"},
        {"2.5", "333.33", "400.5", "1134.33"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.price) + (c.typed ? " typed " + std::string(c.typed) : ""));
        for (const char* table : {"Bills_a", "Bills_b", "Cust_ledger", "Units WHERE Unit_id IN ('201', '202')"})
            exec(std::string("DELETE FROM ") + table);
        exec("UPDATE Units SET Status_id = 0, Bill_id = 0, Row_id = 0 WHERE Status_id = 1");
        m().SetupData.TaxbaladyPercent = money(c.fee);
        for (const char* unit : {"201", "202"})
            exec(
                "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id, UCurrCapacity, UCapacityMax, Use_day, "
                "Rate_day, RMax_day) VALUES (1, ?, 1, 0, 1, 1, ?, ?, ?)",
                {unit, true, money(c.price), money(c.price) * 2});
        bill = checkIn("201");
        at(2, 1600);
        ts().run([&] { OpenChangeRoom(1, {}, bill); });
        TChangeRoom* f = shown<TChangeRoom>();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->xRate.text(), money(c.price).toString(2)) << "the stay being left shows its price";
        ts().run([&] {
            SelectComboByCode(f->xUnitID2, "202");
            f->UnitExit(false);
        });
        EXPECT_EQ(f->xRate2.text(), money(c.price).toString(2)) << "the guest keeps his price";
        EXPECT_EQ(f->xRate_Extra_Day2.text(), money(c.price).toString(2));
        if (c.typed) ts().type(f->xRate2, c.typed);
        ts().click(f->btnOk);
        ASSERT_FALSE(ts().openDialog().is_null()) << lastMessage();
        EXPECT_EQ(ts().openDialog()["text"], "Attempt to transfer the guest to the new unit.");
        ts().answer(web::mrYes);
        EXPECT_EQ(billField("Total_cost"), money(c.total));
        const Currency newPrice = money(c.typed ? c.typed : c.price);
        Currency rate;
        ts().run([&] { rate = StayRate(SessionStayPricing(m()), newPrice); });
        EXPECT_EQ(scalar("SELECT Rate FROM Bills_b WHERE Bill_id = ? AND Row_id = 2", {bill}).toCurrency(), rate)
            << "the new row keeps the rate of the price to its four decimals";
        if (auto* collect = shown<TVoucherCollect>()) ts().closeForm(*collect);
    }
}

// The managers' mail after a move, where prices include their taxes: its rates are the prices the form's
// boxes show (333.33 left alone, 400.50 typed), not the rates the stay row keeps before its taxes, and its
// cost is the one beside them, in the session's language.
TEST_P(ChangeRoomTest, TheMailPrintsTheRatesAsTheBoxesShowThem) {
    m().SetupData.RoomCost_include_taxs = true;
    m().SetupData.TaxbaladyPercent = money("2.5");
    m().SetupData.AllowMailSender = true;
    m().SetupData.Mail.SendMfterChangeRoom = true;
    m().SetupData.Mail.ManagerEmails = "manager@hotel.test";
    for (const char* unit : {"201", "202"})
        exec(
            "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id, UCurrCapacity, UCapacityMax, Use_day, "
            "Rate_day, RMax_day) VALUES (1, ?, 1, 0, 1, 1, ?, 333.33, 999)",
            {unit, true});
    bill = checkIn("201");
    at(2, 1600);
    struct Case {
        bool arabic;
        const char* typed;  // the new rate box, nullptr when left alone
        const char* rate;
        const char* extraDay;
        const char* cost;
    } cases[] = {
        {false, nullptr, "333.33", "333.33", "567.37"},
        {true, "400.5", "400.50", "333.33", "681.70"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arabic ? "Arabic" : "English");
        m().IsRTL = c.arabic;
        ts().run([&] { OpenChangeRoom(1, {}, bill); });
        TChangeRoom* f = shown<TChangeRoom>();
        ASSERT_NE(f, nullptr);
        ts().run([&] {
            SelectComboByCode(f->xUnitID2, "202");
            f->UnitExit(false);
        });
        if (c.typed) ts().type(f->xRate2, c.typed).fire(f->xRate2, "exit");
        TRoomChangeNotices notices;
        ts().run([&] { notices = ComposeRoomChangeNotices(m(), f->Current, f->New, "202: Single", "0: Daily"); });
        EXPECT_EQ(f->xRate2.text(), c.rate);
        EXPECT_EQ(f->xRate_Extra_Day2.text(), c.extraDay);
        EXPECT_EQ(f->lCost2.text(), c.cost);
        const std::string& mail = notices.ManagersMail;
        for (const std::string& line :
             {std::string(c.arabic ? "قيمة اليوم الاضافى :" : "Extra Day Charge :") + c.extraDay + "\n\r",
              std::string(c.arabic ? "تكلفة المدة :" : "Period cost :") + c.rate + "\n\r",
              std::string(c.arabic ? "تكلفة الإيجار :" : "Total cost :") + c.cost})
            EXPECT_NE(mail.find(line), std::string::npos) << line << "\n" << mail;
        ts().closeForm(*f);
    }
}

VW_INSTANTIATE_ENGINES(ChangeRoomTest);

}  // namespace
