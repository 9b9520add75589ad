#include "reservations/group_res_form.h"

#include "reservations/group_availability.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "../reports/reports_fixture.h"
#include "database/schema.h"
#include "foundation/dates.h"
#include "integrations/scth_history.h"
#include "res_list_fixture.h"
#include "reservations/res_list.h"
#include "session/change_journal.h"
#include "session/reservation_to_rent.h"
#include "session/row_writer.h"
#include "session/session_text.h"

using db::Currency;
using mastertest::rights;
using reslisttest::Res;

namespace {

// Hotel 1 (units 101 to 103 of type 1, two persons each) books whole units; hotel 2 has unit 201
// of its own type 1. A single reservation 1 and a backup reservation 4 already hold numbers.
class GroupResTest : public reslisttest::ResListTest {
protected:
    // The reservation list print's date texts.
    static void SetUpTestSuite() { registerSchemaFunctions(); }
    GroupResTest() {
        m().SetupData.RoomHasSingleBillCustomer = true;
        add({.id = 1, .unit = "102", .dateIn = 20240801});
        add({.id = 4, .unit = "103", .dateIn = 20240901}, "BackupReservations");
        addSecondHotel();
    }
    // Chain 9, entered in hotel 2 by its user 2, with reservation 20 of hotel 1 on unit 101 for one night
    // from today, for guest 5 there.
    void chainOfHotelTwo() {
        exec(
            "INSERT INTO Res_All_Hotel_Main (User_Hotel_ID, Unique_Trans_ID, Trans_date, Trans_dateH, Trans_time, "
            "Voucher_id, Cust_id, User_id, Date_in) VALUES (2, 9, ?, 0, 900, 0, 9, 2, ?)",
            {TodayDateInt(), TodayDateInt()});
        exec(
            "INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Voucher_id, Cust_id, "
            "RequiredCapacity, Unit_id, Date_in, Date_out, Rate_type, Rate, Freq, Credits, Main_Trans_id, "
            "Unique_Trans_ID, Unique_Row_ID, User_id, Deleted, Converted_TRent) "
            "VALUES (1, 20, ?, 0, 900, 0, 5, 1, '101', ?, ?, 0, 100, 1, 0, 0, 9, 1, 2, ?, ?)",
            {TodayDateInt(), TodayDateInt(), IncDaysDateInt(TodayDateInt(), 1), false, false});
    }
    // Guest cust's stay on unit 101 since three days, due out yesterday and not checked out.
    void overdueStayOn101(int cust) {
        exec("INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id) VALUES (1, 900, ?, 0, ?)",
             {IncDaysDateInt(TodayDateInt(), -3), cust});
        exec(
            "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Time_in, Date_out, Time_out, "
            "RentedCapacity, Checked_out) VALUES (1, 900, 1, ?, '101', ?, 1500, ?, 1200, 1, ?)",
            {cust, IncDaysDateInt(TodayDateInt(), -3), IncDaysDateInt(TodayDateInt(), -1), false});
    }
    // One search element of type 1 in the hotel with its picked units.
    static TReservationListGroupInfoRec element(std::vector<std::string> units, int hotel = 0, int wanted = 0,
                                                int cust = 5, int dateIn = 20240701) {
        TReservationListGroupInfoRec e;
        e.Hotel_ID = hotel;
        e.Cust_ID = Currency::fromInt(cust);
        e.Unit_type = 1;
        e.Date_in = dateIn;
        e.Rate_type = 0;
        e.Freq = 2;
        e.Rate = Currency::fromInt(100);
        e.RequiredUnits = wanted ? wanted : static_cast<int>(units.size());
        e.RequiredCapacity = e.RequiredUnits;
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
    template <class F>
    F& open(void (*opener)()) {
        ts().run([&] { opener(); });
        F* f = shown<F>();
        EXPECT_NE(f, nullptr);
        return *f;
    }
    bool write(TResGroupBase& f, Currency group, std::vector<TReservationListGroupInfoRec> elements) {
        TReservationListGroupInfoRecArr sel;
        sel.resList = std::move(elements);
        bool ok = false;
        ts().run([&] { ok = f.WriteSelection(group, sel); });
        return ok;
    }
    // The group's unit rows as "hotel/Trans_id:unit@line".
    std::string members(const char* key = "Main_Trans_id", const char* row = "Main_Trans_Row",
                        const char* table = "Reservations") {
        db::Recordset rs = conn().query(std::string("SELECT Hotel_id, Trans_id, Unit_id, ") + row + " AS L FROM " +
                                        table + " WHERE " + key + " > 0 AND Deleted = 0 ORDER BY Hotel_id, Trans_id");
        std::string out;
        for (rs.first(); !rs.eof(); rs.next())
            out += (out.empty() ? "" : " ") + rs.field("Hotel_id").toString() + "/" +
                   rs.field("Trans_id").toCurrency().toString() + ":" + rs.field("Unit_id").toString() + "@" +
                   rs.field("L").toString();
        return out;
    }
};

}  // namespace

// A group is a header, a line per unit type and a reservation per unit, numbered after every single
// and backup reservation of the hotel; the total and the guest's ledger carry rate x periods per
// unit. More lines join the same group; a second group takes the next number.
TEST_P(GroupResTest, SavesAGroupWithItsLinesAndUnits) {
    auto& f = open<TResGroup>(&OpenResGroup);
    const Currency before = balance();
    ASSERT_TRUE(write(f, {}, {element({"101", "103"})})) << lastMessage();
    EXPECT_EQ(members(), "1/5:101@1 1/6:103@1");
    EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations_Group_Main WHERE Hotel_id = 1 AND Main_Trans_id = 1 AND "
                    "Cust_id = 5 AND Total_Cost = 400 AND Date_out = 20240703"),
              1);
    EXPECT_EQ(
        count("SELECT RequiredRentedUnits FROM Reservations_Group WHERE Main_Trans_id = 1 AND Main_Trans_Row = 1"), 2);
    EXPECT_EQ(balance() - before, Currency::fromInt(400));
    EXPECT_EQ(f.xMain_Trans_id.text(), "1");
    EXPECT_EQ(ids(f.dsUnits), "5,6");

    ASSERT_TRUE(write(f, Currency::fromInt(1), {element({"102"}, 0, 1, 5, 20240705)})) << lastMessage();
    EXPECT_EQ(members(), "1/5:101@1 1/6:103@1 1/7:102@2");
    // The header's period spans its lines, in days where they differ.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations_Group_Main WHERE Main_Trans_id = 1 AND Date_in = 20240701 AND "
                    "Rate_type = 0 AND Freq = 6 AND Date_out = 20240707"),
              1);
    EXPECT_EQ(scalar("SELECT Total_Cost FROM Reservations_Group_Main WHERE Main_Trans_id = 1").toCurrency(),
              Currency::fromInt(600));

    ASSERT_TRUE(write(f, {}, {element({"101"}, 0, 1, 6, 20240710)}));
    EXPECT_EQ(f.xMain_Trans_id.text(), "2");
}

// Every refusal leaves nothing of the group: a unit taken between the search and the save, a guest
// missing or blocked, fewer free units than wanted on a line that is not a backup line.
TEST_P(GroupResTest, RefusalsWriteNothing) {
    auto& f = open<TResGroup>(&OpenResGroup);
    exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name, Is_blocked) VALUES (1, 7, 'Blocked', ?)", {true});
    struct Case {
        const char* name;
        TReservationListGroupInfoRec e;
        const char* message;
    };
    const Case cases[] = {
        {"no guest", element({"101"}, 0, 1, 0), "Please, enter correct guest information."},
        {"blocked guest", element({"101"}, 0, 1, 7), "This guest is blocked."},
        {"too few units", element({"101", "103"}, 0, 3), "The required no of Units is invalid,Only Avalable 2"},
        {"held unit", element({"102"}, 0, 1, 5, 20240801), "The required no of Units is invalid,Only Avalable 0"},
    };
    const Currency before = balance();
    for (const Case& c : cases) {
        EXPECT_FALSE(write(f, {}, {c.e})) << c.name;
        EXPECT_EQ(lastMessage(), c.message) << c.name;
    }

    // Planned while free, taken by another session before the save: the save reads it again.
    TReservationListGroupInfoRecArr sel;
    sel.resList = {element({"101", "103"})};
    std::vector<TGroupLinePlan> plan;
    ts().run([&] { ASSERT_FALSE(PlanGroupLines(m(), kHotelGroupBook, {}, sel, {}, plan)); });
    add({.id = 20, .unit = "103", .dateIn = 20240702});
    TGroupBookResult r;
    ts().run([&] { r = SaveGroupLines(m(), kHotelGroupBook, {}, plan); });
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Why.English, "The unit 103 was just booked by another user.");

    EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations_Group_Main"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations_Group"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations WHERE Main_Trans_id > 0"), 0);
    EXPECT_EQ(balance(), before);
}

// The shared-units allocation: persons spread over the free places in list order, a partly used
// unit only when the operator agrees; a backup line books its overflow on the units that are not
// free.
TEST(GroupResPlan, PlacesPersonsAndOverflow) {
    auto unit = [](const char* id, int status, int used = 0) {
        TunitCheck u;
        u.Unit_id = id;
        u.UnitStatus = status;
        u.CurrResCapacity = used;
        u.UCapacityMax = 3;
        u.UCurrCapacity = 3;
        return u;
    };
    TunitsCheck list{{unit("1", uaFree), unit("2", uaPartlyReserved, 1), unit("3", uaFullByReservations, 3)}};
    auto plan = [&](TGroupLineWish w, bool agree) {
        std::vector<TGroupPlacement> out;
        auto refused = PlanGroupLine(
            w, list, list, [agree](const TunitCheck&) { return agree; }, out);
        if (refused) return refused->English;
        std::string text;
        for (const TGroupPlacement& p : out)
            text +=
                (text.empty() ? "" : " ") + p.Unit.Unit_id + ":" + std::to_string(p.Persons) + (p.Backup ? "b" : "");
        return text;
    };
    EXPECT_EQ(plan({.Units = 2, .Persons = 5, .SingleBill = false}, true), "1:3 2:2");
    EXPECT_EQ(plan({.Units = 2, .Persons = 5, .SingleBill = false}, false), "1:3");
    EXPECT_EQ(plan({.Units = 2, .Persons = 6, .SingleBill = false}, true),
              "The required no of person is invalid,Only Avalable 5");
    EXPECT_EQ(plan({.Units = 2, .Persons = 6, .SingleBill = false, .BackupLine = true}, true), "1:3 2:2 3:1b");
    EXPECT_EQ(plan({.Units = 3, .Persons = 3, .SingleBill = true, .BackupLine = true}, true), "1:1 2:1b 3:1b");
    EXPECT_EQ(plan({.Units = 0, .Persons = 3, .SingleBill = true}, true), "Determine units count");
}

// Editing: the header's remarks and credits; a line's new rate and periods reprice its units, move
// the ledger and the total; a converted group refuses both.
TEST_P(GroupResTest, EditsHeaderAndLine) {
    auto& f = open<TResGroup>(&OpenResGroup);
    ASSERT_TRUE(write(f, {}, {element({"101", "103"})}));
    const Currency before = balance();
    ts().type(f.xRemarks, "VIP");
    ts().click(f.btnSave);
    EXPECT_EQ(scalar("SELECT Remarks FROM Reservations_Group_Main WHERE Main_Trans_id = 1").toString(), "VIP");

    ts().type(f.xLineRate, "150");
    ts().type(f.xLineFreq, "3");
    ts().click(f.btnSave2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations WHERE Main_Trans_id = 1 AND Rate = 150 AND Freq = 3 AND "
                    "Date_out = 20240704"),
              2);
    EXPECT_EQ(scalar("SELECT Total_Cost FROM Reservations_Group_Main WHERE Main_Trans_id = 1").toCurrency(),
              Currency::fromInt(900));
    EXPECT_EQ(balance() - before, Currency::fromInt(500));

    exec("UPDATE Reservations_Group_Main SET Converted_TRent = 1");
    ts().run([&] {
        EXPECT_EQ(UpdateGroupHeader(m(), kHotelGroupBook, Currency::fromInt(1), "x", {}, 900)->English,
                  "This group converted to rent can not be edited ");
    });
}

// A line lengthened or moved onto a unit another guest booked before is refused as a conflict with
// that unit's reservations, in both languages; a booking made after the form read the unit is another
// user's. Either way the line keeps its period.
TEST_P(GroupResTest, ALineOntoAnotherBookingNamesTheConflict) {
    auto& f = open<TResGroup>(&OpenResGroup);
    ASSERT_TRUE(write(f, {}, {element({"101", "103"})}));
    add({.id = 30, .unit = "103", .dateIn = 20240705, .cust = 6});
    auto edit = [](int dateIn, int freq) {
        TGroupLineEdit e;
        e.Rate = Currency::fromInt(100);
        e.Freq = freq;
        e.DateIn = dateIn;
        e.UnitType = 1;
        e.Units = 2;
        e.Persons = 2;
        return e;
    };
    for (auto [name, dateIn, freq] : {std::tuple{"lengthened", 20240701, 5}, std::tuple{"moved", 20240704, 2}}) {
        TGroupLineEdit e = edit(dateIn, freq);
        std::optional<TGroupBookText> refused;
        ts().run([&] { refused = PlanGroupLineEdit(m(), kHotelGroupBook, Currency::fromInt(1), 1, e, {}); });
        ASSERT_TRUE(refused) << name;
        EXPECT_EQ(refused->English, "Exist conflict with reservation to unit 103") << name;
        EXPECT_EQ(refused->Arabic, "يوجد تعارض مع حجوزات الوحدة 103") << name;
    }
    ts().type(f.xLineFreq, "5");
    ts().click(f.btnSave2);
    EXPECT_EQ(lastMessage(), "Exist conflict with reservation to unit 103");
    EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations WHERE Main_Trans_id = 1 AND Freq = 2"), 2);

    // Read free up to the other booking, then 101 taken by another session before the save.
    TGroupLineEdit e = edit(20240701, 3);
    ts().run([&] { ASSERT_FALSE(PlanGroupLineEdit(m(), kHotelGroupBook, Currency::fromInt(1), 1, e, {})); });
    // The line's day rates are refused below nothing, as their boxes refuse them.
    for (const auto& [negative, why] :
         {std::pair{&TGroupLineEdit::ExtraDay, "The value of \"Extra day :\" must be at least 0."},
          std::pair{&TGroupLineEdit::PayBack, "The value of \"Day pay-back :\" must be at least 0."}}) {
        TGroupLineEdit less = e;
        less.*negative = Currency::fromInt(-1);
        std::optional<TGroupBookText> refused;
        ts().run([&] { refused = PlanGroupLineEdit(m(), kHotelGroupBook, Currency::fromInt(1), 1, less, {}); });
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->English, why);
    }
    add({.id = 31, .unit = "101", .dateIn = 20240703, .cust = 6});
    TGroupBookResult r;
    ts().run([&] { r = EditGroupLine(m(), kHotelGroupBook, Currency::fromInt(1), 1, e); });
    EXPECT_EQ(r.Why.English, "The unit 101 was just booked by another user.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations WHERE Main_Trans_id = 1 AND Freq = 2"), 2);
}

// Typed work is never dropped unasked. Closing (the button or the window's box) and Refresh ask
// "Save changes?": Cancel keeps the typed values, No shows the stored ones, Yes saves the line and
// the header. The line's save keeps the header's typed values, and the header's save the line's.
TEST_P(GroupResTest, TypedWorkIsAskedAboutAndOutlivesTheOtherPartsSave) {
    auto& f = open<TResGroup>(&OpenResGroup);
    ASSERT_TRUE(write(f, {}, {element({"101", "103"})}));
    auto stored = [&](const char* sql) { return scalar(sql).toString(); };
    const char* remarks = "SELECT COALESCE(Remarks, '') FROM Reservations_Group_Main WHERE Main_Trans_id = 1";
    const char* headerTime = "SELECT Trans_time FROM Reservations_Group_Main WHERE Main_Trans_id = 1";
    const char* lineFreq = "SELECT Freq FROM Reservations_Group WHERE Main_Trans_id = 1";
    // A day rate the boxes show rounded is nothing typed.
    exec("UPDATE Reservations_Group SET Rate_Extra_day = 14.2857");
    ts().run([&] { f.LoadGroups(); });
    ts().click(f.btnRefresh);
    EXPECT_TRUE(ts().openDialog().is_null()) << "nothing typed, nothing asked";

    ts().type(f.xRemarks, "VIP").type(f.xTrans_time, 1030);
    ts().click(f.btnClose);
    EXPECT_EQ(dialogText(), "Save changes?");
    ts().answer(web::mrCancel);
    ts().closeForm(f);
    EXPECT_EQ(dialogText(), "Save changes?");
    ts().answer(web::mrCancel);
    ASSERT_TRUE(f.showing());

    ts().type(f.xLineRate, "150");
    ts().click(f.btnSave2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations WHERE Main_Trans_id = 1 AND Rate = 150"), 2) << lastMessage();
    EXPECT_EQ(f.xRemarks.text(), "VIP");
    EXPECT_EQ(f.xTrans_time.time(), 1030);
    EXPECT_EQ(stored(remarks), "");

    ts().type(f.xLineFreq, "3");
    ts().click(f.btnSave);
    EXPECT_EQ(stored(remarks), "VIP");
    EXPECT_EQ(stored(headerTime), "1030");
    EXPECT_EQ(f.xLineFreq.text(), "3");
    EXPECT_EQ(stored(lineFreq), "2");

    ts().click(f.btnRefresh);
    EXPECT_EQ(dialogText(), "Save changes?");
    ts().answer(web::mrCancel);
    EXPECT_EQ(f.xLineFreq.text(), "3");
    ts().click(f.btnRefresh);
    ts().answer(web::mrNo);
    EXPECT_EQ(f.xLineFreq.text(), "2");
    EXPECT_EQ(stored(lineFreq), "2");

    ts().type(f.xLineFreq, "4").type(f.xRemarks, "VIP 2");
    ts().click(f.btnClose);
    EXPECT_EQ(dialogText(), "Save changes?");
    ts().answer(web::mrYes);
    EXPECT_EQ(shown<TResGroup>(), nullptr);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations WHERE Main_Trans_id = 1 AND Freq = 4"), 2) << lastMessage();
    EXPECT_EQ(stored(remarks), "VIP 2");
}

// Every typed box counts: a number typed alone (the header's Frequency, which moves its Date out, a
// line's Frequency or Units) makes Close ask. A click on another line of the grid while a line is typed
// asks: Cancel stays on the typed line, No shows the other line as stored, Yes saves the typed one; the
// header's typed remark outlives both.
TEST_P(GroupResTest, TypedNumbersCountAndAnotherLineAsksFirst) {
    auto& f = open<TResGroup>(&OpenResGroup);
    ASSERT_TRUE(write(f, {}, {element({"101"}), element({"103"})}));
    ASSERT_EQ(f.dsLines.recordCount(), 2u);
    const std::string dateOut = f.xDate_out.text();
    for (web::NumberEdit* box : {&f.xFreq, &f.xLineFreq, &f.xLineUnits}) {
        SCOPED_TRACE(box->name());
        ts().type(*box, "3").fire(*box, "change");
        if (box == &f.xFreq) {
            EXPECT_NE(f.xDate_out.text(), dateOut) << "the date out follows the period typed";
        }
        ts().click(f.btnClose);
        EXPECT_EQ(dialogText(), "Save changes?");
        ts().answer(web::mrCancel);
        ASSERT_TRUE(f.showing());
        EXPECT_EQ(box->text(), "3");
        ts().click(f.btnCancel);
        ts().click(f.btnCancel2);
        EXPECT_FALSE(f.unsavedChanges());
    }

    auto lineFreqs = [&] {
        db::Recordset rs =
            conn().query("SELECT Freq FROM Reservations_Group WHERE Main_Trans_id = 1 ORDER BY Main_Trans_Row");
        std::string out;
        for (rs.first(); !rs.eof(); rs.next()) out += (out.empty() ? "" : ",") + rs.field("Freq").toString();
        return out;
    };
    ts().type(f.xRemarks, "VIP").type(f.xLineFreq, "3").fire(f.xLineFreq, "change");
    ts().fire(f.GLines, "click", {{"row", 1}});
    EXPECT_EQ(dialogText(), "Save changes?");
    ts().answer(web::mrCancel);
    EXPECT_EQ(f.dsLines.recNo(), 0u);
    EXPECT_EQ(f.xLineFreq.text(), "3");
    ts().fire(f.GLines, "click", {{"row", 1}});
    ts().answer(web::mrNo);
    EXPECT_EQ(f.dsLines.recNo(), 1u);
    EXPECT_EQ(f.xLineFreq.text(), "2");
    EXPECT_EQ(lineFreqs(), "2,2");

    ts().type(f.xLineFreq, "4").fire(f.xLineFreq, "change");
    ts().fire(f.GLines, "click", {{"row", 0}});
    ts().answer(web::mrYes);
    EXPECT_EQ(lineFreqs(), "2,4") << lastMessage();
    EXPECT_EQ(f.dsLines.recNo(), 0u);
    EXPECT_EQ(f.xLineFreq.text(), "2");
    EXPECT_EQ(f.xRemarks.text(), "VIP");
    EXPECT_TRUE(f.unsavedChanges());
    ts().fire(f.GLines, "click", {{"row", 1}});
    EXPECT_TRUE(ts().openDialog().is_null()) << "no line typed, no question";
    EXPECT_EQ(f.xLineFreq.text(), "4");
}

// A saved line's units, persons and period: a unit more is allocated beside those it holds, the
// persons spread over its units, a line lengthened over the group's own later line is not refused,
// and each row's charge moves in the month it was booked.
TEST_P(GroupResTest, ALineTakesMoreUnitsPersonsAndDays) {
    auto& f = open<TResGroup>(&OpenResGroup);
    ASSERT_TRUE(write(f, {}, {element({"101"})}));
    ASSERT_TRUE(write(f, Currency::fromInt(1), {element({"101"}, 0, 1, 5, 20240704)})) << lastMessage();
    exec("UPDATE Reservations SET Trans_date = 20240615 WHERE Main_Trans_id = 1");
    auto edit = [&](int units, int persons, int freq) {
        TGroupLineEdit e;
        e.Rate = Currency::fromInt(100);
        e.Freq = freq;
        e.DateIn = 20240701;
        e.UnitType = 1;
        e.Units = units;
        e.Persons = persons;
        TGroupBookResult r;
        ts().run([&] {
            if (auto refused = PlanGroupLineEdit(m(), kHotelGroupBook, Currency::fromInt(1), 1, e, {}))
                r.Why = *refused;
            else
                r = EditGroupLine(m(), kHotelGroupBook, Currency::fromInt(1), 1, e);
        });
        return r;
    };
    const Currency before = balance();
    TGroupBookResult r = edit(1, 1, 3);
    ASSERT_TRUE(r.Ok) << r.Why.English;
    EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations WHERE Unit_id = '101' AND Freq = 3 AND Date_out = 20240704"), 1);
    EXPECT_EQ(balance() - before, Currency::fromInt(100));
    EXPECT_EQ(scalar("SELECT Trans_debits FROM Cust_ledger WHERE Cust_id = 5 AND Month_id = 6").toCurrency(),
              Currency::fromInt(100))
        << "the booking month carries the change";

    r = edit(2, 4, 3);
    ASSERT_TRUE(r.Ok) << r.Why.English;
    EXPECT_EQ(members(), "1/5:101@1 1/6:101@2 1/7:102@1");
    EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations WHERE Main_Trans_Row = 1 AND RequiredCapacity = 2"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations_Group WHERE Main_Trans_Row = 1 AND RequiredRentedUnits = 2 AND "
                    "RequiredCapacity = 4"),
              1);
    EXPECT_EQ(scalar("SELECT Total_Cost FROM Reservations_Group_Main WHERE Main_Trans_id = 1").toCurrency(),
              Currency::fromInt(800));
    EXPECT_EQ(edit(4, 4, 3).Why.English, "The required no of Units is invalid,Only Avalable 1");
    // Saved again as it is, the line adds nothing.
    ASSERT_TRUE(edit(2, 4, 3).Ok);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations WHERE Main_Trans_Row = 1 AND Deleted = 0"), 2);
    // A type the hotel has no free unit of is refused before anything is asked or cancelled.
    TGroupLineEdit other;
    other.Rate = Currency::fromInt(100);
    other.DateIn = 20240701;
    other.UnitType = 2;
    other.Units = 2;
    std::optional<TGroupBookText> refused;
    ts().run([&] { refused = PlanGroupLineEdit(m(), kHotelGroupBook, Currency::fromInt(1), 1, other, {}); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->English, "The required no of Units is invalid,Only Avalable 0");
    EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations WHERE Main_Trans_Row = 1 AND Deleted = 0"), 2);
}

// A saved line takes another unit type while it holds units of the old one: the clerk is asked as
// for any reservation's cancellation, then the old units are cancelled (their charges leave the
// guest's ledger) and the new type's are booked, in one save. A No, a closed cancellation dialog or
// an old unit holding a payment leaves the line as it was.
TEST_P(GroupResTest, ALineChangesItsUnitTypeByCancellingTheOldUnits) {
    addSuites({"104", "105"}, 250);
    auto& f = open<TResGroup>(&OpenResGroup);
    ASSERT_TRUE(write(f, {}, {element({"101", "103"})}));
    const Currency before = balance();
    auto change = [&] {
        ts().type(f.xUnit_Type, "2");
        ts().fire(f.xUnit_Type, "change");
        ts().type(f.xLineUnits, "1");
        ts().click(f.btnSave2);
    };
    const std::string unchanged = "1/5:101@1 1/6:103@1";

    voucher(1, 6, 50);
    change();
    EXPECT_EQ(lastMessage(), "Reservation number (6) has credit, plz adjust it before delete.");
    EXPECT_EQ(members(), unchanged);
    exec("DELETE FROM Vouchers");

    change();
    EXPECT_EQ(dialogText(), "System  will delete Reservation no:5,6");
    ts().answer(web::mrNo);
    EXPECT_EQ(shown<TSCTHCancelBookingParForm>(), nullptr);
    change();
    ts().answer(web::mrYes);
    ASSERT_NE(shown<TSCTHCancelBookingParForm>(), nullptr);
    ts().closeForm(*shown<TSCTHCancelBookingParForm>());
    EXPECT_EQ(members(), unchanged);
    EXPECT_EQ(balance(), before);

    change();
    ts().answer(web::mrYes);
    ts().click(shown<TSCTHCancelBookingParForm>()->btnOk);
    EXPECT_EQ(members(), "1/7:104@1");
    EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations WHERE Unit_id IN ('101', '103') AND Deleted <> 0"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations_Group WHERE Main_Trans_Row = 1 AND Unit_Type = 2 AND "
                    "RequiredRentedUnits = 1 AND Rate = 250"),
              1);
    EXPECT_EQ(scalar("SELECT Total_Cost FROM Reservations_Group_Main WHERE Main_Trans_id = 1").toCurrency(),
              Currency::fromInt(500));
    EXPECT_EQ(balance(), before - Currency::fromInt(400) + Currency::fromInt(500));
    EXPECT_EQ(ids(f.dsUnits), "7");
}

// The type change is one transaction: a new unit taken by another session between the question and
// the save refuses it, and the old units stay booked.
TEST_P(GroupResTest, ATypeChangeThatCannotBookKeepsTheOldUnits) {
    addSuites({"104"});
    auto& f = open<TResGroup>(&OpenResGroup);
    ASSERT_TRUE(write(f, {}, {element({"101", "103"})}));
    const Currency before = balance();
    TGroupLineEdit e;
    e.Rate = Currency::fromInt(300);
    e.Freq = 2;
    e.DateIn = 20240701;
    e.UnitType = 2;
    e.Units = 1;
    ts().run([&] { ASSERT_FALSE(PlanGroupLineEdit(m(), kHotelGroupBook, Currency::fromInt(1), 1, e, {})); });
    add({.id = 20, .unit = "104", .dateIn = 20240702});
    TGroupBookResult r;
    ts().run([&] { r = EditGroupLine(m(), kHotelGroupBook, Currency::fromInt(1), 1, e); });
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Why.English, "The unit 104 was just booked by another user.");
    EXPECT_EQ(members(), "1/5:101@1 1/6:103@1");
    EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations_Group WHERE Unit_Type = 1 AND Rate = 100"), 1);
    EXPECT_EQ(balance(), before);
}

// The units tab's "Print" is the hotel's reservation list: a single reservation outside the group and
// a cancelled one are on it beside the group's unit.
TEST_P(GroupResTest, TheUnitsTabPrintsTheHotelsReservationList) {
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
    reportstest::copyShippedLayouts(std::filesystem::path(m().FilesPath) / "Reports");
    add({.id = 2, .unit = "103", .dateIn = 20240715, .cust = 6, .deleted = true});
    auto& f = open<TResGroup>(&OpenResGroup);
    ASSERT_TRUE(write(f, {}, {element({"101"})}));
    ASSERT_TRUE(f.btnPrint.enabled());
    const std::string text = reportstest::printedPdfText(ts().session().folder(), [&] { ts().click(f.btnPrint); });
    for (const char* w : {"101", "102", "103", "Sara_Nour", "Ahmed Saleh"})
        EXPECT_NE(text.find(w), std::string::npos) << w << "\n" << lastMessage() << "\n" << text;
}

// A line's period takes no number below one as typed; the line keeps its period.
TEST_P(GroupResTest, ALineFrequencyBelowOneIsRefusedAsTyped) {
    auto& f = open<TResGroup>(&OpenResGroup);
    ASSERT_TRUE(write(f, {}, {element({"101", "103"})}));
    for (const char* typed : {"0", "-1"}) {
        SCOPED_TRACE(typed);
        ts().type(f.xLineFreq, typed);
        ts().click(f.btnSave2);
        EXPECT_EQ(lastMessage(), "The value of \"Frequency :\" must be at least 1.");
        EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations WHERE Main_Trans_id = 1 AND Freq = 2"), 2);
    }
}

// The conversion: refused for an arrival after today before anything is written; a group arriving
// today becomes one group rent with a stay per unit and the mark; a form that still shows the group
// unconverted (another session converted it meanwhile) is refused and makes no second group rent.
TEST_P(GroupResTest, ConvertsOnceOnly) {
    permissions({rights("Res_Group", true)});
    auto& f = open<TResGroup>(&OpenResGroup);
    ASSERT_TRUE(write(f, {}, {element({"102"}, 0, 1, 5, 20240702)}));
    ts().click(f.btnRent);
    EXPECT_TRUE(ts().openDialog().is_null()) << "refused before the question";
    EXPECT_EQ(lastMessage(), "Future rent not allowed (02-07-2024)");
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_AMainGroups"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations_Group_Main WHERE Converted_TRent <> 0"), 0);

    ASSERT_TRUE(write(f, {}, {element({"101", "103"})}));
    ts().click(f.btnRent);
    EXPECT_EQ(dialogText(), "Reservation number (2) will be converted to rent.");
    ts().answer(web::mrYes);
    EXPECT_EQ(lastMessage().rfind("Reservasion converted to rent  : ", 0), 0u) << lastMessage();
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_AMainGroups"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Unit_id IN ('101', '103')"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations WHERE Main_Trans_id = 2 AND Converted_TRent <> 0"), 2);
    EXPECT_EQ(count("SELECT Converted_TRent FROM Reservations_Group_Main WHERE Main_Trans_id = 2"), 1);
    EXPECT_FALSE(f.btnRent.enabled());

    // The same group through a form loaded before the other session's conversion.
    exec("UPDATE Reservations_Group_Main SET Converted_TRent = 0 WHERE Main_Trans_id = 2");
    ts().run([&] { f.LoadGroups(); });
    exec("UPDATE Reservations_Group_Main SET Converted_TRent = 1 WHERE Main_Trans_id = 2");
    ts().click(f.btnRent);
    EXPECT_TRUE(ts().openDialog().is_null()) << "refused before the question";
    EXPECT_EQ(lastMessage(), "This group converted to rent can not be edited ");
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_AMainGroups"), 1);

    // Without the edit right the button changes nothing.
    permissions({rights("Res_Group", true, true, false)});
    ts().run([&] { ASSERT_TRUE(f.dsMain.locate("Main_Trans_id", 1)); });
    ts().click(f.btnRent);
    EXPECT_EQ(lastMessage(), mastertest::kNoRight);
}

// A header an earlier build saved apart from its lines (its arrival tomorrow, its lines' today) does not
// hold the conversion back: the group's arrival is its lines', on the hotel's group and on a chain alike.
// A line booked for tomorrow still does.
TEST_P(GroupResTest, AHeaderSavedApartFromItsLinesIsNoFutureArrival) {
    permissions({rights("Res_Group", true)});
    auto& f = open<TResGroup>(&OpenResGroup);
    ASSERT_TRUE(write(f, {}, {element({"101"})})) << lastMessage();
    exec("UPDATE Reservations_Group_Main SET Date_in = 20240702 WHERE Main_Trans_id = 1");
    exec(
        "INSERT INTO Res_All_Hotel_Main (User_Hotel_ID, Unique_Trans_ID, Trans_date, Trans_dateH, Trans_time, "
        "Voucher_id) VALUES (2, 7, 20240601, 0, 900, 0)");
    auto& chain = open<TResGroupAllHotels>(&OpenResGroupAllHotels);
    ASSERT_TRUE(write(chain, {}, {element({"103"}, 1)})) << lastMessage();
    exec("UPDATE Res_All_Hotel_Main SET Date_in = 20240702 WHERE Unique_Trans_ID = 8");
    std::optional<TGroupBookText> hotelGroup, chainGroup;
    ts().run([&] {
        hotelGroup = GroupConvertRefusal(m(), kHotelGroupBook, Currency::fromInt(1));
        chainGroup = GroupConvertRefusal(m(), kChainGroupBook, Currency::fromInt(8));
    });
    EXPECT_FALSE(hotelGroup) << hotelGroup->English;
    EXPECT_FALSE(chainGroup) << chainGroup->English;

    exec("UPDATE Reservations_Group SET Date_in = 20240702 WHERE Main_Trans_id = 1");
    ts().run([&] { hotelGroup = GroupConvertRefusal(m(), kHotelGroupBook, Currency::fromInt(1)); });
    ASSERT_TRUE(hotelGroup);
    EXPECT_EQ(hotelGroup->English, "Future rent not allowed (02-07-2024)");
}

// A group arrives on the server clock's date, in every hotel it books, as a member converted alone does:
// before the day start (a hotel's day from 02:00 or 06:00) a group or a chain's line of that date converts,
// and a day earlier it does not.
TEST_P(GroupResTest, AGroupArrivesOnTheCalendarsDateInEveryHotel) {
    permissions({rights("Res_Group", true)});
    auto& f = open<TResGroup>(&OpenResGroup);
    ASSERT_TRUE(write(f, {}, {element({"101"}, 0, 1, 5, 20240702)})) << lastMessage();
    exec(
        "INSERT INTO Res_All_Hotel_Main (User_Hotel_ID, Unique_Trans_ID, Trans_date, Trans_dateH, Trans_time, "
        "Voucher_id) VALUES (2, 7, 20240601, 0, 900, 0)");
    auto& chain = open<TResGroupAllHotels>(&OpenResGroupAllHotels);
    ASSERT_TRUE(write(chain, {}, {element({"103"}, 1, 1, 5, 20240702), element({"201"}, 2, 1, 5, 20240702)}))
        << lastMessage();
    const std::string future = "Future rent not allowed (02-07-2024)";
    const struct {
        int day, hhmm, hotelOneDayStart;
        std::string refusal;  // of both, or "" when both may convert
    } cases[] = {
        {1, 2330, 600, future},
        {2, 300, 600, ""},
        {2, 300, 200, ""},
        {2, 600, 600, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.day) + " July at " + std::to_string(c.hhmm) + ", hotel 1's day from " +
                     std::to_string(c.hotelOneDayStart));
        SetClock([t = sessiontest::moment(2024, 7, c.day, c.hhmm / 100, c.hhmm % 100)] { return t; });
        m().SetupData.DayStart = c.hotelOneDayStart;
        std::optional<TGroupBookText> hotelGroup, chainGroup;
        ts().run([&] {
            hotelGroup = GroupConvertRefusal(m(), kHotelGroupBook, Currency::fromInt(1));
            chainGroup = GroupConvertRefusal(m(), kChainGroupBook, Currency::fromInt(8));
        });
        EXPECT_EQ(hotelGroup ? hotelGroup->English : "", c.refusal);
        EXPECT_EQ(chainGroup ? chainGroup->English : "", c.refusal);
    }
}

// One guest at one moment is judged alike by the group and by the list: at 03:00 on 2 July (the day starting
// at 06:00) a group arriving that day converts, as its member alone does from the list, and each question
// says once that the stays begin in the business day of the 1st and are charged a day more than booked,
// as the hotel's day rule charges them; after the day start neither question warns and neither stay is
// charged beyond its booking. The member converted alone and the one the group converts share one rent.
TEST_P(GroupResTest, TheGroupAndAMemberAloneAgreeBeforeAndAfterTheDayStart) {
    const std::string memberEarly =
        "\nThis reservation arrives on 02-07-2024, after the current business day of 01-07-2024. Converted now, the "
        "stay starts in the business day of 01-07-2024 and is charged 1 more day(s) than booked, until 04-07-2024.";
    const std::string groupEarly =
        "\nThis group arrives on 02-07-2024, after the current business day of 01-07-2024. Converted now, its stays "
        "start in the business day of 01-07-2024 and are charged 1 more day(s) than booked.";
    const struct {
        int hhmm;
        int freq;  // the periods each stay is charged
        std::string memberNote, groupNote;
    } moments[] = {{300, 3, memberEarly, groupEarly}, {700, 2, "", ""}};
    auto& f = open<TResGroup>(&OpenResGroup);
    Currency group;
    for (const auto& c : moments) {
        SCOPED_TRACE("2 July at " + std::to_string(c.hhmm));
        for (const char* table : {"Bills_a", "Bills_b", "Bills_AMainGroups", "Bills_AGroups"})
            exec(std::string("DELETE FROM ") + table);
        exec("UPDATE Units SET Status_id = 0, Bill_id = 0, Row_id = 0");
        SetClock([t = sessiontest::moment(2024, 7, 2, c.hhmm / 100, c.hhmm % 100)] { return t; });
        ASSERT_TRUE(write(f, {}, {element({"101", "103"}, 0, 2, 5, 20240702)})) << lastMessage();
        group = scalar("SELECT MAX(Main_Trans_id) FROM Reservations_Group_Main").toCurrency();
        auto memberOn = [&](const char* unit) {
            return scalar("SELECT Trans_id FROM Reservations WHERE Main_Trans_id = ? AND Unit_id = ?", {group, unit})
                .toCurrency();
        };
        TMasterLayout& desk = board();
        ts().run([&] { desk.RecalcAllUnits(false); });

        // The member on 101 alone, from the list.
        ts().run([] { OpenListReservations("", {}); });
        TListRes* list = shown<TListRes>();
        ASSERT_NE(list, nullptr);
        select(list->db, static_cast<int>(memberOn("101").truncated()));
        ASSERT_TRUE(list->btnRent.enabled());
        ts().click(list->btnRent);
        ASSERT_TRUE(ts().openDialog().is_object()) << "refused: " << lastMessage();
        EXPECT_EQ(dialogText(),
                  "Reservation number (" + memberOn("101").toString() + ") will be converted to rent." + c.memberNote);
        ts().answer(web::mrYes);
        ts().closeForm(*list);

        // The group, with its member on 103, at the same moment.
        ts().run([&] { f.LoadGroups(); });
        ts().run([&] { ASSERT_TRUE(f.dsMain.locate("Main_Trans_id", group)); });
        ts().click(f.btnRent);
        ASSERT_TRUE(ts().openDialog().is_object()) << "refused: " << lastMessage();
        EXPECT_EQ(dialogText(),
                  "Reservation number (" + group.toString() + ") will be converted to rent." + c.groupNote);
        ts().answer(web::mrYes);
        EXPECT_EQ(lastMessage().rfind("Reservasion converted to rent  : ", 0), 0u) << lastMessage();

        const db::Recordset stays = conn().query(
            "SELECT Unit_id, Freq, Main_Bill_id FROM Bills_b WHERE Unit_id IN ('101', '103') ORDER BY "
            "Unit_id");
        ASSERT_EQ(stays.recordCount(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(stays.value(i, 1).toInt(), c.freq) << stays.value(i, 0).toString();
            EXPECT_EQ(stays.value(i, 2).toCurrency(), stays.value(0, 2).toCurrency()) << "one group rent";
        }
    }
    // The group's note in Arabic, as its question shows it.
    exec("UPDATE Reservations SET Deleted = 0, Converted_TRent = 0 WHERE Main_Trans_id = ? AND Unit_id = '103'",
         {group});
    SetClock([] { return sessiontest::moment(2024, 7, 2, 3, 0); });
    m().IsRTL = true;
    std::string arabic;
    ts().run([&] { arabic = GroupEarlyArrivalNote(m(), kHotelGroupBook, group); });
    EXPECT_EQ(arabic,
              "تاريخ وصول هذه المجموعة 2024-07-02 بعد يوم العمل الحالي 2024-07-01. عند التحويل الآن تبدأ "
              "إقاماتها في يوم العمل 2024-07-01 وتحتسب 1 يوم زيادة على الحجز.");
}

// The header's period follows its lines: dates typed on the header of a group with lines are refused
// with words, its lines and units left where they are (a header saved on its own told other dates than
// the units it holds); the line's own move, with its check of the units, moves the group, and a line added
// stretches it. A group booked for tomorrow whose line moves to today converts. A unit held by a stay
// refuses a line's new period as a conflict with its rent, not as another user's booking.
TEST_P(GroupResTest, TheHeaderFollowsItsLinesWhichMoveTheGroupToTodayToConvert) {
    permissions({rights("Res_Group", true)});
    auto& f = open<TResGroup>(&OpenResGroup);
    ASSERT_TRUE(write(f, {}, {element({"101", "103"}, 0, 2, 5, 20240702)}));
    auto period = [&] {
        const db::Recordset rs = conn().query(
            "SELECT Date_in, Rate_type, Freq, Date_out FROM Reservations_Group_Main WHERE Main_Trans_id = 1");
        std::string out;
        for (const db::Variant& v : rs.rows().at(0)) out += (out.empty() ? "" : " ") + v.toString();
        return out;
    };
    EXPECT_EQ(period(), "20240702 0 2 20240704");

    ts().run([&] { f.xDate_in.setDate(0); });
    ts().click(f.btnSave);
    EXPECT_EQ(lastMessage(), "Incorrect check in date.");
    for (bool arabic : {false, true}) {
        ts().run([&] { ts().session().setArabic(arabic); });
        ts().run([&] { f.xDate_in.setDate(20240701); });
        ts().type(f.xFreq, "3").fire(f.xFreq, "change");
        ts().type(f.xRemarks, "VIP");
        EXPECT_EQ(f.xDate_out.text(), "04-07-2024");
        ts().click(f.btnSave);
        EXPECT_EQ(lastMessage(), arabic ? "تواريخ المجموعة تتبع أسطرها: عدّل تاريخ دخول السطر أو مدته لنقل المجموعة."
                                        : "The group's dates follow its lines: change a line's arrival or periods to "
                                          "move the group.");
    }
    ts().run([&] { ts().session().setArabic(false); });
    EXPECT_EQ(period(), "20240702 0 2 20240704");
    EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations_Group_Main WHERE Remarks = 'VIP'"), 0) << "nothing saved";
    EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations WHERE Main_Trans_id = 1 AND Date_in = 20240702"), 2);
    EXPECT_EQ(f.xFreq.text(), "3") << "the typed values stay for the clerk to take back";
    ts().click(f.btnCancel);
    ts().click(f.btnRent);
    EXPECT_EQ(lastMessage(), "Future rent not allowed (02-07-2024)");

    // Another guest's stay in 103 until the 3rd: the line's new period meets the rent.
    exec("INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id) VALUES (1, 900, 20240630, 0, 5)");
    exec(
        "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Time_in, Date_out, Time_out, "
        "RentedCapacity, Checked_out) VALUES (1, 900, 1, 5, '103', 20240630, 1500, 20240702, 1200, 1, ?)",
        {false});
    TGroupLineEdit e;
    e.Rate = Currency::fromInt(100);
    e.Freq = 2;
    e.DateIn = 20240701;
    e.UnitType = 1;
    e.Units = 2;
    e.Persons = 2;
    TGroupBookResult r;
    ts().run([&] { r = EditGroupLine(m(), kHotelGroupBook, Currency::fromInt(1), 1, e); });
    EXPECT_EQ(r.Why.English, "Exist conflict with rent of unit 103");
    exec("UPDATE Bills_b SET Checked_out = ?, Date_out = 20240630, Time_out = 1800 WHERE Bill_id = 900", {true});
    exec("UPDATE Units SET Status_id = 0 WHERE Unit_id = '103'");
    ts().run([&] { r = EditGroupLine(m(), kHotelGroupBook, Currency::fromInt(1), 1, e); });
    ASSERT_TRUE(r.Ok) << r.Why.English;
    EXPECT_EQ(period(), "20240701 0 2 20240703");

    ts().run([&] { f.LoadGroups(); });
    ts().click(f.btnRent);
    EXPECT_EQ(dialogText(), "Reservation number (1) will be converted to rent.");
    ts().answer(web::mrYes);
    EXPECT_EQ(lastMessage().rfind("Reservasion converted to rent  : ", 0), 0u) << lastMessage();
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Main_Bill_id = 1 AND Unit_id IN ('101', '103')"), 2);
}

// The group's conversion converts the members due and free and names each one it leaves, in both
// languages, as the chain's conversion names its units. The group's mark closes its header and lines, not
// that member: he keeps his Delete, and once his unit is free he converts alone into the same group rent.
TEST_P(GroupResTest, AMemberTheGroupsConversionLeavesIsNamedAndJoinsTheSameRentLater) {
    auto& f = open<TResGroup>(&OpenResGroup);
    ASSERT_TRUE(write(f, {}, {element({"101", "103"})})) << lastMessage();
    exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 77, 'Late Guest')");
    overdueStayOn101(77);
    TGroupConvertResult r;
    ts().run([&] { r = ConvertHotelGroupToRent(m(), Currency::fromInt(1)); });
    ASSERT_TRUE(r.Ok) << r.Why.English;
    const int out = IncDaysDateInt(TodayDateInt(), -1);
    EXPECT_EQ(r.Why.English, "101: held by the stay of invoice 900 (Late Guest), due out on " +
                                 DateIntToDashText(out, false) + "; reservation 5 stays booked");
    EXPECT_EQ(r.Why.Arabic, "101: مشغولة بإقامة الفاتورة 900 (Late Guest)، وموعد مغادرتها " +
                                DateIntToDashText(out, true) + "؛ ويبقى الحجز 5 قائماً");
    EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations WHERE Trans_id = 6 AND Converted_TRent <> 0"), 1);

    ts().run([&] { f.LoadGroups(); });
    EXPECT_FALSE(f.btnRent.enabled());
    EXPECT_FALSE(f.btnSave.enabled());
    select(f.dsUnits, 5);
    EXPECT_TRUE(f.btnDel.enabled()) << "the member left keeps his Delete";
    select(f.dsUnits, 6);
    EXPECT_FALSE(f.btnDel.enabled()) << "a converted member has his stay";

    exec("UPDATE Bills_b SET Checked_out = ? WHERE Bill_id = 900", {true});
    ts().run([&] { EXPECT_GT(ReservationToRent(m(), 1, 2, Currency::fromInt(5), false), Currency()); });
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_AMainGroups"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_a WHERE Main_Bill_id = ?", {r.GroupBill}), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Main_Bill_id = ? AND Main_Row_id = 1", {r.GroupBill}), 2);
}

// The conversion marks the group inside its own transaction: a save of the group's line that comes while
// that transaction is under way waits for it and is then refused, never written over the group's rents.
TEST_P(GroupResTest, ALineSaveDuringAConversionWaitsForItAndIsRefused) {
    if (GetParam() != "postgres") GTEST_SKIP() << "row locks of the server engine";
    auto& f = open<TResGroup>(&OpenResGroup);
    ASSERT_TRUE(write(f, {}, {element({"101", "103"})})) << lastMessage();
    TGroupLineEdit e;
    e.Rate = Currency::fromInt(120);
    e.Freq = 2;
    e.DateIn = 20240701;
    e.UnitType = 1;
    e.Units = e.Persons = 2;
    ts().run([&] { ASSERT_FALSE(PlanGroupLineEdit(m(), kHotelGroupBook, Currency::fromInt(1), 1, e, {})); });
    sessiontest::SessionHost other(sessiontest::moment(2024, 7, 1, 9, 5));
    other.connectTo(tdb_);
    other.m().CurrentHotelID = 1;
    other.m().LoggedIn = true;
    other.m().UserInfo.User_id = 2;
    other.m().SetupData = m().SetupData;

    // Another desk holds unit 103: the conversion stops there, inside its transaction, its mark written.
    auto holder = tdb_.openAnother();
    holder->begin();
    holder->query("SELECT Unit_id FROM Units WHERE Hotel_id = 1 AND Unit_id = '103' FOR UPDATE");
    auto waitingOnLocks = [&](int n) {
        for (int i = 0; i < 1000; ++i) {
            if (count("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                      "wait_event_type = 'Lock'") >= n)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };
    TGroupConvertResult converted;
    std::thread conversion([&] { ts().run([&] { converted = ConvertHotelGroupToRent(m(), Currency::fromInt(1)); }); });
    EXPECT_TRUE(waitingOnLocks(1));
    TGroupBookResult edited;
    std::thread edit(
        [&] { other.run([&] { edited = EditGroupLine(other.m(), kHotelGroupBook, Currency::fromInt(1), 1, e); }); });
    EXPECT_TRUE(waitingOnLocks(2));
    holder->rollback();
    conversion.join();
    edit.join();
    EXPECT_TRUE(converted.Ok) << converted.Why.English;
    EXPECT_EQ(edited.Why.English, "This group converted to rent can not be edited ");
    EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations WHERE Main_Trans_id = 1 AND Rate = 120"), 0);
}

// The chain: one booking over two hotels; each unit row keeps its own hotel, its number from that
// hotel's count and the chain's number; the guest is copied to the other hotel once. Its conversion
// turns each row into a rent of its own hotel; only the session hotel's rows are listed on its form.
TEST_P(GroupResTest, ChainKeepsEachUnitWithItsHotel) {
    exec(
        "INSERT INTO Res_All_Hotel_Main (User_Hotel_ID, Unique_Trans_ID, Trans_date, Trans_dateH, Trans_time, "
        "Voucher_id) VALUES (2, 7, 20240601, 0, 900, 0)");
    auto& f = open<TResGroupAllHotels>(&OpenResGroupAllHotels);
    ASSERT_TRUE(write(f, {}, {element({"101"}, 1), element({"201"}, 2)})) << lastMessage();
    EXPECT_EQ(members("Unique_Trans_ID", "Unique_Row_ID"), "1/5:101@1 2/1:201@2");
    EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations WHERE Unique_Trans_ID = 8 AND Main_Trans_id = 0"), 2);
    EXPECT_EQ(count("SELECT Hotel_id FROM Res_All_Hotel_Groups WHERE Unique_Trans_ID = 8 AND Unique_Row_ID = 2"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Customers WHERE Hotel_id = 2 AND Cust_name = 'Ahmed Saleh'"), 1);
    EXPECT_EQ(f.dsMain.recordCount(), 1u) << "another hotel's chain bookings stay off this hotel's list";

    ASSERT_TRUE(write(f, Currency::fromInt(8), {element({"103"}, 1, 1, 5, 20240705)}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Customers WHERE Hotel_id = 2 AND Cust_name = 'Ahmed Saleh'"), 1);

    // The later arrival leaves; the rest arrives today.
    exec("DELETE FROM Reservations WHERE Unit_id = '103' AND Unique_Trans_ID = 8");
    exec("DELETE FROM Res_All_Hotel_Groups WHERE Unique_Row_ID = 3");
    ts().click(f.btnRent);
    ts().answer(web::mrYes);
    EXPECT_EQ(lastMessage(), "Reservasion converted to rent ");
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Hotel_id = 1 AND Unit_id = '101'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Hotel_id = 2 AND Unit_id = '201'"), 1);
    EXPECT_EQ(count("SELECT Converted_TRent FROM Res_All_Hotel_Main WHERE Unique_Trans_ID = 8"), 1);
}

// A chain books a unit of another hotel from the day its guest leaves: they share no night.
TEST_P(GroupResTest, AChainBooksAUnitFromTheDayAStayOnItEnds) {
    exec("INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id) VALUES (2, 900, 20240629, 0, 9)");
    exec(
        "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Time_in, Date_out, Time_out, "
        "RentedCapacity, Checked_out) VALUES (2, 900, 1, 9, '201', 20240629, 1500, 20240701, 1400, 1, ?)",
        {false});
    auto& f = open<TResGroupAllHotels>(&OpenResGroupAllHotels);
    ASSERT_TRUE(write(f, {}, {element({"201"}, 2)})) << lastMessage();
    EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations WHERE Hotel_id = 2 AND Unit_id = '201' AND Date_in = 20240701"),
              1);
}

// A chain entered in hotel 2 books unit 101 of hotel 1; user 2 is Admin in hotel 1 and Omar in hotel 2.
// Omar converts it from hotel 2: the bill and stay row written in hotel 1 name him with his hotel, and
// so does the journal of the guest's ledger there.
TEST_P(GroupResTest, AChainConvertedFromAnotherHotelNamesItsWriterWithHisHotel) {
    exec("INSERT INTO secUsers (Hotel_id, User_id, User_name) VALUES (2, 2, 'Omar')");
    chainOfHotelTwo();
    m().CurrentHotelID = 2;
    TGroupConvertResult r;
    ts().run([&] { r = ConvertChainGroupToRent(m(), Currency::fromInt(9)); });
    m().CurrentHotelID = 1;
    ASSERT_TRUE(r.Ok) << r.Why.English;
    for (const char* table : {"Bills_a", "Bills_b"}) {
        db::Recordset rs = conn().query(std::string("SELECT ") + WriterName("SU", BillWriterHotel("B"), "B.Hotel_id") +
                                        " AS Writer FROM " + table + " B LEFT JOIN secUsers SU ON " +
                                        BillWriterOn("B", "SU") + " WHERE B.Hotel_id = 1");
        ASSERT_EQ(rs.recordCount(), 1u) << table;
        EXPECT_EQ(rs.field("Writer").toString(), "Omar – Second") << table;
    }
    const std::string journal = sessiontest::fileText(HotelLogFileName(m().FilesPath));
    EXPECT_NE(journal.find("2@2:"), std::string::npos) << journal;
    EXPECT_NE(journal.find("DoUpdateCustLedger (hotel 1, 5, "), std::string::npos) << journal;
}

// A chain's conversion over a unit whose guest has not left on his day names that stay, in the
// session's language, not another user's check-in; the row stays a reservation.
TEST_P(GroupResTest, AChainsConversionOverAnOverdueStayNamesThatStay) {
    exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 77, 'Late Guest')");
    overdueStayOn101(77);
    chainOfHotelTwo();
    m().CurrentHotelID = 2;
    const int out = IncDaysDateInt(TodayDateInt(), -1);
    for (bool arabic : {false, true}) {
        m().IsRTL = arabic;
        TGroupConvertResult r;
        ts().run([&] { r = ConvertChainGroupToRent(m(), Currency::fromInt(9)); });
        EXPECT_FALSE(r.Ok);
        EXPECT_EQ(r.Why.English, arabic ? "101: الوحدة 101 مشغولة بإقامة الفاتورة 900 (Late Guest)، وموعد مغادرتها " +
                                              DateIntToDashText(out, true) + "."
                                        : "101: The unit 101 is occupied by the stay of invoice 900 (Late Guest), due "
                                          "out on " +
                                              DateIntToDashText(out, false) + ".");
    }
    m().CurrentHotelID = 1;
    EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations WHERE Trans_id = 20 AND Converted_TRent = 0"), 1);
}

// Whether a unit takes a second bill is its own hotel's setting, whichever desk writes for it. Unit 101 of
// hotel 1 holds another guest's stay of one of its two persons; the chain, booked and converted at the
// desk of hotel 2, asks for one more person there. A hotel of one bill per room refuses both the booking
// and the conversion; a hotel of several bills per room takes them, whatever the desk's own setting.
TEST_P(GroupResTest, AChainWritesAnotherHotelsUnitByThatHotelsOneBillSetting) {
    exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 77, 'Guest There')");
    m().CurrentHotelID = 2;
    auto& f = open<TResGroupAllHotels>(&OpenResGroupAllHotels);
    for (const bool hotelOneSingle : {true, false}) {
        SCOPED_TRACE(hotelOneSingle ? "hotel 1 takes one bill per room" : "hotel 1 takes several");
        exec("DELETE FROM Reservations WHERE Unique_Trans_ID > 0");
        for (const char* table : {"Res_All_Hotel_Main", "Res_All_Hotel_Groups", "Bills_a", "Bills_b"})
            exec(std::string("DELETE FROM ") + table);
        exec("DELETE FROM Settings WHERE Hotel_id = 1 AND Setting_id = 245");
        exec(
            "INSERT INTO Settings (Hotel_id, Setting_id, Dept_ID, User_ID, Setting_name, Setting_value) VALUES (1, "
            "245, 0, -1, 'RoomHasSingleBillCustomer', ?)",
            {hotelOneSingle ? "True" : "False"});
        m().SetupData.RoomHasSingleBillCustomer = !hotelOneSingle;
        exec("INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id) VALUES (1, 900, ?, 0, 77)",
             {TodayDateInt()});
        exec(
            "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Time_in, Date_out, "
            "Time_out, RentedCapacity, Checked_out) VALUES (1, 900, 1, 77, '101', ?, 800, ?, 1200, 1, ?)",
            {TodayDateInt(), IncDaysDateInt(TodayDateInt(), 3), false});

        EXPECT_EQ(write(f, {}, {element({"101"}, 1, 1, 9, IncDaysDateInt(TodayDateInt(), 1))}), !hotelOneSingle)
            << lastMessage();
        EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations WHERE Unique_Trans_ID > 0"), hotelOneSingle ? 0 : 1);

        chainOfHotelTwo();
        TGroupConvertResult r;
        ts().run([&] { r = ConvertChainGroupToRent(m(), Currency::fromInt(9)); });
        EXPECT_EQ(r.Ok, !hotelOneSingle) << r.Why.English;
        EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Unit_id = '101' AND Checked_out = 0"),
                  hotelOneSingle ? 1 : 2);
        if (hotelOneSingle) {
            EXPECT_EQ(r.Why.English.rfind("101: The unit 101 is occupied by the stay of invoice 900", 0), 0u)
                << r.Why.English;
        }
    }
    m().CurrentHotelID = 1;
}

// A chain is marked converted by the conversion of its last live unit, never before: a unit an open stay
// holds stays a reservation and the chain open, and the next try converts it and marks the chain.
TEST_P(GroupResTest, AChainLeftPartWayStaysOpenUntilItsLastUnitIsConverted) {
    chainOfHotelTwo();
    exec(
        "INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Voucher_id, Cust_id, "
        "RequiredCapacity, Unit_id, Date_in, Date_out, Rate_type, Rate, Freq, Credits, Main_Trans_id, "
        "Unique_Trans_ID, Unique_Row_ID, User_id, Deleted, Converted_TRent) "
        "VALUES (1, 21, ?, 0, 900, 0, 5, 1, '103', ?, ?, 0, 100, 1, 0, 0, 9, 1, 2, ?, ?)",
        {TodayDateInt(), TodayDateInt(), IncDaysDateInt(TodayDateInt(), 1), false, false});
    overdueStayOn101(6);
    m().CurrentHotelID = 2;
    TGroupConvertResult r;
    ts().run([&] { r = ConvertChainGroupToRent(m(), Currency::fromInt(9)); });
    EXPECT_TRUE(r.Ok);
    EXPECT_EQ(r.Why.English.rfind("101: The unit 101 is occupied", 0), 0u) << r.Why.English;
    EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations WHERE Trans_id = 21 AND Converted_TRent <> 0"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Res_All_Hotel_Main WHERE Unique_Trans_ID = 9 AND Converted_TRent <> 0"), 0);

    exec("UPDATE Bills_b SET Checked_out = ? WHERE Bill_id = 900", {true});
    ts().run([&] { r = ConvertChainGroupToRent(m(), Currency::fromInt(9)); });
    m().CurrentHotelID = 1;
    EXPECT_TRUE(r.Ok && r.Why.English.empty()) << r.Why.English;
    EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations WHERE Unique_Trans_ID = 9 AND Converted_TRent <> 0"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Unit_id = '103'"), 1) << "converted once";
    EXPECT_EQ(count("SELECT COUNT(*) FROM Res_All_Hotel_Main WHERE Unique_Trans_ID = 9 AND Converted_TRent <> 0"), 1);
}

// An earlier action's error left in the session is no failure of the guest's copy to another hotel.
TEST_P(GroupResTest, AChainBooksAnotherHotelsUnitAfterAnEarlierFailure) {
    auto& f = open<TResGroupAllHotels>(&OpenResGroupAllHotels);
    m().LastErrorMsg = "an earlier conversion failed";
    EXPECT_TRUE(write(f, {}, {element({"201"}, 2)})) << lastMessage();
}

// Rights: each form checks its own screen's key; without "Open" nothing opens.
TEST_P(GroupResTest, EachFormChecksItsOwnScreen) {
    permissions({rights("Res_Group", false), rights("Res_Group_AllHotels", true, false)});
    ts().run([] { OpenResGroup(); });
    EXPECT_EQ(shown<TResGroup>(), nullptr);
    ts().run([] { OpenResGroupAllHotels(); });
    auto* chain = shown<TResGroupAllHotels>();
    ASSERT_NE(chain, nullptr);
    ts().click(chain->btnAdd);
    EXPECT_EQ(shown<TUnitsOperationAllHotelsSearch>(), nullptr) << "no search without the chain's Add right";
    permissions({rights("Res_Group", true), rights("Res_Group_AllHotels", true)});
    ts().run([] { OpenResGroup(); });
    auto* group = shown<TResGroup>();
    ASSERT_NE(group, nullptr);
    ts().click(group->btnAdd);
    EXPECT_NE(shown<TUnitsOperationSearch>(), nullptr);
}

VW_INSTANTIATE_ENGINES(GroupResTest);
