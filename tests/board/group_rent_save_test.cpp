#include "board/group_rent_save.h"

#include "board/change_room_save.h"
#include "board/group_rent_form.h"
#include "board/group_rent_search.h"
#include "board/rent_save.h"
#include "board/session_board.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "../shell/master_fixture.h"
#include "foundation/dates.h"
#include "reports/invoice_prints.h"
#include "session/bill_figures.h"
#include "session/group_dues.h"
#include "session/ledgers.h"
#include "session/session_text.h"
#include "session/settings.h"
#include "shell/calendar_picker.h"
#include "shell/pickers.h"
#include "support/currency_print.h"

using db::Currency;

namespace {

// Hotel 1 on 1 July 2024 at 09:05, 15 % VAT: four single units of type 1 for up to two persons (101
// to 104, 104 out of service), two of type 2 for up to four (201, 202), guest 5 and blocked guest 6.
class GroupRentSaveTest : public mastertest::MasterFormTest {
protected:
    GroupRentSaveTest() {
        useDefaultBusinessDay();
        m().SetupData.Taxpercentage = Currency::fromInt(15);
        m().SetupData.RoomHasSingleBillCustomer = true;
        exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (1, 'H')");
        exec(
            "INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e, UCapacityMax) VALUES (1, 1, 'مفرد', 'Single', "
            "2)");
        exec(
            "INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e, UCapacityMax) VALUES (1, 2, 'جناح', 'Suite', "
            "4)");
        for (const char* u : {"101", "102", "103"}) addUnit(u, 1, 2);
        addUnit("104", 1, 2, 4);
        for (const char* u : {"201", "202"}) addUnit(u, 2, 4);
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 5, 'Guest')");
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name, Is_blocked) VALUES (1, 6, 'Blocked', ?)", {true});
    }
    void addUnit(const char* unit, int type, int capacityMax, int status = 0) {
        exec(
            "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id, UCurrCapacity, UCapacityMax, Use_day, "
            "Rate_day, "
            "RMax_day) VALUES (1, ?, ?, ?, 1, ?, ?, 100, 150)",
            {unit, type, status, capacityMax, true});
    }
    TGroupRentHeader header(int cust = 5) {
        TGroupRentHeader h;
        h.Cust_id = Currency::fromInt(cust);
        h.Date_in = 20240701;
        return h;
    }
    TGroupRentLine line(int type, int units, int persons = 0, int rate = 100) {
        TGroupRentLine l;
        l.Unit_type = type;
        l.Rate = Currency::fromInt(rate);
        l.Freq = 2;
        l.RequiredRentedUnits = units;
        l.RequiredRentedCapacity = persons;
        l.Date_in = 20240701;
        l.Time_in = 905;
        return l;
    }
    std::optional<TGroupRentRefusal> plan(std::vector<TGroupRentLine>& lines, TGroupRentHeader h = {},
                                          bool raise = false) {
        if (h.Cust_id.isZero()) h = header();
        std::optional<TGroupRentRefusal> out;
        ts().run([&] { out = PlanGroupRent(m(), h, lines, [raise](const std::string&) { return raise; }); });
        return out;
    }
    TGroupRentSaveResult save(const std::vector<TGroupRentLine>& lines, TGroupRentHeader h = {}) {
        if (h.Cust_id.isZero()) h = header();
        TGroupRentSaveResult out;
        ts().run([&] { out = SaveGroupRent(m(), h, lines); });
        return out;
    }
    // Another guest's open stay on the unit over today.
    void otherStay(const char* unit, int bill = 900, int persons = 1) {
        exec("INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id) VALUES (1, ?, 20240630, 0, 5)",
             {bill});
        exec(
            "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Time_in, Date_out, Time_out, "
            "RentedCapacity, Checked_out) VALUES (1, ?, 1, 5, ?, 20240630, 1500, 20240705, 1200, ?, ?)",
            {bill, unit, persons, false});
    }
    long long rows(const char* table) { return count(std::string("SELECT COUNT(*) FROM ") + table); }
    void expectNothingWritten() {
        EXPECT_EQ(rows("Bills_AMainGroups"), 0);
        EXPECT_EQ(rows("Bills_AGroups"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_a WHERE Main_Bill_id <> 0"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Main_Bill_id <> 0"), 0);
        EXPECT_EQ(rows("Cust_ledger"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM Units WHERE Status_id = 1"), 0);
    }
};

TEST_P(GroupRentSaveTest, AGroupOfSeveralUnitsIsWrittenWhole) {
    std::vector<TGroupRentLine> lines = {line(1, 2), line(2, 1)};
    ASSERT_FALSE(plan(lines)) << plan(lines)->English;
    ASSERT_EQ(lines[0].Placed.size(), 2u);
    const TGroupRentSaveResult r = save(lines);
    ASSERT_TRUE(r.Ok) << r.English;
    EXPECT_EQ(r.Main_Bill_id, Currency::fromInt(1));
    ASSERT_EQ(r.Stays.size(), 3u);
    EXPECT_EQ(r.Stays[0].Unit_id, "101");
    EXPECT_EQ(r.Stays[1].Unit_id, "102");
    EXPECT_EQ(r.Stays[2].Unit_id, "201");

    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_AMainGroups WHERE Main_Bill_id = 1 AND Cust_id = 5"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_AGroups WHERE Main_Bill_id = 1"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_a WHERE Main_Bill_id = 1 AND Cust_id = 5"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Main_Bill_id = 1 AND Main_Row_id = 1 AND Freq = 2 AND "
                    "Checked_out = ? AND Bill_id IN (SELECT Bill_id FROM Bills_a WHERE Main_Row_id = 1)",
                    {false}),
              2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Main_Bill_id = 1 AND Main_Row_id = 2 AND Unit_id = '201'"), 1);
    // Each bill: two days at 100 with 15 % VAT; the group: three such bills.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_a WHERE Main_Bill_id = 1 AND Total_cost = 230"), 3);
    EXPECT_EQ(scalar("SELECT Total_Cost FROM Bills_AMainGroups WHERE Main_Bill_id = 1").toCurrency(),
              Currency::fromInt(690));
    EXPECT_EQ(scalar("SELECT End_debits FROM Cust_ledger WHERE Cust_id = 5").toCurrency(), Currency::fromInt(690));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Units WHERE Status_id = 1 AND Unit_id IN ('101', '102', '201')"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Units WHERE Unit_id = '104' AND Status_id = 4"), 1);

    // A second group takes the next number and the units left; the out-of-service one is never offered.
    std::vector<TGroupRentLine> more = {line(1, 2)};
    const auto refused = plan(more);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->English, "Not enough free units of the unit type 1 for the group.");
    more = {line(1, 1)};
    ASSERT_FALSE(plan(more));
    const TGroupRentSaveResult second = save(more);
    ASSERT_TRUE(second.Ok) << second.English;
    EXPECT_EQ(second.Main_Bill_id, Currency::fromInt(2));
    EXPECT_EQ(second.Stays.at(0).Unit_id, "103");

    // A further line joins the first group under the next line number, and the group's total follows.
    TGroupRentHeader first = header();
    first.Main_Bill_id = Currency::fromInt(1);
    more = {line(2, 1)};
    ASSERT_FALSE(plan(more, first));
    const TGroupRentSaveResult joined = save(more, first);
    ASSERT_TRUE(joined.Ok) << joined.English;
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Main_Bill_id = 1 AND Main_Row_id = 3 AND Unit_id = '202'"), 1);
    EXPECT_EQ(scalar("SELECT Total_Cost FROM Bills_AMainGroups WHERE Main_Bill_id = 1").toCurrency(),
              Currency::fromInt(920));
    first.Main_Bill_id = Currency::fromInt(9);
    EXPECT_EQ(save(more, first).English, "Incorrect group no ");
}

// Money is stored to the halala: two nights at 250.01 with 15 % VAT charge 500.02 and a tax of 75.00,
// not 75.003, on the bill, on the group and on the guest's ledger, as the invoice prints them.
TEST_P(GroupRentSaveTest, AGroupsTaxesTotalsAndLedgerAreKeptToTheHalala) {
    exec("UPDATE Units SET RMax_day = 300");
    std::vector<TGroupRentLine> lines = {line(1, 1)};
    lines[0].Rate = *Currency::parse("250.01");
    ASSERT_FALSE(plan(lines));
    const TGroupRentSaveResult r = save(lines);
    ASSERT_TRUE(r.Ok) << r.English;
    const Currency cost = *Currency::parse("500.02"), vat = *Currency::parse("75"), total = *Currency::parse("575.02");
    for (const char* table : {"Bills_a", "Bills_AMainGroups"}) {
        SCOPED_TRACE(table);
        const db::Recordset figures =
            conn().query(std::string("SELECT Added_Tax_amount, Total_Cost FROM ") + table + " WHERE Main_Bill_id = 1");
        ASSERT_EQ(figures.recordCount(), 1u);
        EXPECT_EQ(figures.value(0, 0).toCurrency(), vat);
        EXPECT_EQ(figures.value(0, 1).toCurrency(), total);
    }
    EXPECT_EQ(scalar("SELECT End_debits FROM Cust_ledger WHERE Cust_id = 5").toCurrency(), total);
    TBillFigures stored;
    stored.Total = total;
    stored.VAT = vat;
    const TInvoiceTotals printed = InvoiceTotals(stored);
    EXPECT_EQ(printed.BeforeTaxes, cost);
    EXPECT_EQ(printed.Total, total);
}

TEST_P(GroupRentSaveTest, APlanIsRefusedBeforeAnythingIsWritten) {
    exec("UPDATE Units SET RMax_day = 120 WHERE Unit_id = '101'");
    struct Case {
        const char* expected;
        std::function<void(TGroupRentHeader&, TGroupRentLine&)> change;
    };
    const std::vector<Case> cases = {
        {"Incorrect Customer name", [](TGroupRentHeader& h, TGroupRentLine&) { h.Cust_id = Currency::fromInt(-1); }},
        {"The specified guest is blocked.",
         [](TGroupRentHeader& h, TGroupRentLine&) { h.Cust_id = Currency::fromInt(6); }},
        // A number that names no guest of the hotel.
        {"Please enter correct guest information.",
         [](TGroupRentHeader& h, TGroupRentLine&) { h.Cust_id = Currency::fromInt(4242); }},
        {"Future rent is not avalable", [](TGroupRentHeader&, TGroupRentLine& l) { l.Date_in = 20240702; }},
        {"Incorrect check-in date.", [](TGroupRentHeader&, TGroupRentLine& l) { l.Date_in = 0; }},
        {"Stay [rate] out of range. Value must be between 100.00 and 120.00.",
         [](TGroupRentHeader&, TGroupRentLine& l) { l.Rate = Currency::fromInt(130); }},
        {"Incorrect stay charge.", [](TGroupRentHeader&, TGroupRentLine& l) { l.Rate = Currency::fromInt(-1); }},
        // As its edit refuses it.
        {"The advance payment cannot be negative.",
         [](TGroupRentHeader& h, TGroupRentLine&) { h.Credits = Currency::fromInt(-5); }},
        {"No selected data", [](TGroupRentHeader&, TGroupRentLine& l) { l.RequiredRentedUnits = 0; }},
    };
    for (const Case& c : cases) {
        TGroupRentHeader h = header();
        std::vector<TGroupRentLine> lines = {line(1, 1)};
        c.change(h, lines[0]);
        if (h.Cust_id == Currency::fromInt(-1)) h.Cust_id = Currency();
        std::optional<TGroupRentRefusal> r;
        ts().run([&] { r = PlanGroupRent(m(), h, lines, {}); });
        ASSERT_TRUE(r) << c.expected;
        EXPECT_EQ(r->English, c.expected);
        EXPECT_FALSE(r->Arabic.empty());
    }
    // A unit type whose greatest rate is 0 takes no rate at all.
    exec("UPDATE Units SET RMax_day = 0 WHERE Unit_id = '101'");
    std::vector<TGroupRentLine> lines = {line(1, 1)};
    const auto r = plan(lines);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->English, "Stay [rate] out of range. Value must be between 100.00 and 0.00.");
    expectNothingWritten();
}

TEST_P(GroupRentSaveTest, AUnitTakenOrClosedAfterThePlanRefusesTheWholeSave) {
    struct Case {
        const char* meanwhile;
        const char* expected;
    };
    for (const Case& c :
         {Case{"UPDATE Units SET Status_id = 4 WHERE Unit_id = '102'", "The unit 102 is out of service."},
          Case{"", "The unit 102 was just taken by another check-in."}}) {
        std::vector<TGroupRentLine> lines = {line(1, 2), line(2, 1)};
        ASSERT_FALSE(plan(lines));
        // The second unit of the plan goes to someone else before the save: the first is undone too.
        if (*c.meanwhile)
            exec(c.meanwhile);
        else
            otherStay("102");
        const TGroupRentSaveResult r = save(lines);
        EXPECT_FALSE(r.Ok);
        EXPECT_EQ(r.English, c.expected);
        EXPECT_TRUE(r.Stays.empty());
        EXPECT_EQ(rows("Bills_AMainGroups"), 0);
        EXPECT_EQ(rows("Bills_AGroups"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_a WHERE Main_Bill_id <> 0"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM Units WHERE Unit_id = '101' AND Status_id = 0"), 1);
        exec("UPDATE Units SET Status_id = 0 WHERE Unit_id = '102'");
        exec("DELETE FROM Bills_b");
        exec("DELETE FROM Bills_a");
    }
}

TEST_P(GroupRentSaveTest, AFailingStepLeavesNoPartOfTheGroup) {
    std::vector<TGroupRentLine> lines = {line(1, 2)};
    ASSERT_FALSE(plan(lines));
    exec("DROP TABLE Cust_ledger");
    const TGroupRentSaveResult r = save(lines);
    EXPECT_FALSE(r.Ok);
    EXPECT_NE(r.English.find("ledger"), std::string::npos) << r.English;
    EXPECT_EQ(rows("Bills_AMainGroups"), 0);
    EXPECT_EQ(rows("Bills_AGroups"), 0);
    EXPECT_EQ(rows("Bills_a"), 0);
    EXPECT_EQ(rows("Bills_b"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Units WHERE Status_id = 1"), 0);
}

TEST_P(GroupRentSaveTest, GroupNumbersNeverMeetSingleRentsOrBillsOfAVanishedGroup) {
    // A single rent (group 0) and the bill of a group whose header is gone (7).
    exec(
        "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Main_Bill_id) VALUES (1, 40, "
        "20240630, 0, 5, 0)");
    exec(
        "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Main_Bill_id) VALUES (1, 41, "
        "20240630, 0, 5, 7)");
    std::vector<TGroupRentLine> lines = {line(1, 1)};
    ASSERT_FALSE(plan(lines));
    const TGroupRentSaveResult r = save(lines);
    ASSERT_TRUE(r.Ok) << r.English;
    EXPECT_EQ(r.Main_Bill_id, Currency::fromInt(8));
    EXPECT_EQ(r.Stays.at(0).Bill_id, Currency::fromInt(42));
}

TEST_P(GroupRentSaveTest, TwoSessionsPlacingTheSameUnitAtOnceDoNotBothGetIt) {
    sessiontest::SessionHost other(sessiontest::moment(2024, 7, 1, 9, 5));
    other.connectTo(tdb_);
    other.m().CurrentHotelID = 1;
    other.m().LoggedIn = true;
    other.m().UserInfo.User_id = 3;
    other.m().SetupData = m().SetupData;

    auto race = [&](int unitsA, int unitsB) {
        std::vector<TGroupRentLine> a = {line(1, unitsA)}, b = {line(1, unitsB)};
        // Both plan before either saves: both see the same free units.
        EXPECT_FALSE(plan(a));
        other.run([&] { EXPECT_FALSE(PlanGroupRent(other.m(), header(), b, {})); });
        TGroupRentSaveResult ra, rb;
        std::atomic<int> ready{0};
        auto go = [&ready] {
            ++ready;
            while (ready < 2) std::this_thread::yield();
        };
        std::thread t1([&] {
            ts().run([&] {
                go();
                ra = SaveGroupRent(m(), header(), a);
            });
        });
        std::thread t2([&] {
            other.run([&] {
                go();
                rb = SaveGroupRent(other.m(), header(), b);
            });
        });
        t1.join();
        t2.join();
        return std::pair{ra, rb};
    };
    auto [a, b] = race(2, 1);
    EXPECT_NE(a.Ok, b.Ok) << a.English << " / " << b.English;
    const TGroupRentSaveResult& lost = a.Ok ? b : a;
    EXPECT_EQ(lost.English, "The unit 101 was just taken by another check-in.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Unit_id = '101'"), 1);
    EXPECT_EQ(rows("Bills_AMainGroups"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_a WHERE Main_Bill_id NOT IN (SELECT Main_Bill_id FROM "
                    "Bills_AMainGroups)"),
              0)
        << "no bill of the losing group is left";
}

TEST_P(GroupRentSaveTest, TheFormSavesTheSearchsPicksRefreshesTheTilesAndChecksItsRights) {
    useRecordingBoard();
    TReservationListGroupInfoRecArr picked;
    TReservationListGroupInfoRec& rec = picked.resList.emplace_back();
    rec.Unit_type = 1;
    rec.Rate_type = 0;
    rec.Freq = 1;
    rec.Rate = Currency::fromInt(100);
    rec.RequiredUnits = 2;
    rec.Date_in = 20240701;
    rec.Cust_ID = Currency::fromInt(5);
    for (const char* id : {"103", "101"}) {
        TunitCheck& u = rec.UList.unitCheck.emplace_back();
        u.Unit_id = id;
        u.Unit_type = 1;
        u.UCapacityMax = 2;
        u.RequiredCapacity = 2;
    }

    permissions({mastertest::rights("Rent_Group_Edit", true, false)});
    ts().run([&] {
        OpenRentGroupEdit();
        auto* f = shown<TRentGroupEdit>();
        ASSERT_NE(f, nullptr);
        EXPECT_FALSE(f->AddFromSearch(picked, Currency()));
    });
    EXPECT_EQ(lastMessage(), mastertest::kNoRight);
    EXPECT_EQ(rows("Bills_AMainGroups"), 0);

    permissions({mastertest::rights("Rent_Group_Edit", true)});
    ts().run([&] {
        auto* f = shown<TRentGroupEdit>();
        ASSERT_TRUE(f->AddFromSearch(picked, Currency()));
        EXPECT_EQ(f->CurrentGroup(), Currency::fromInt(1));
        EXPECT_EQ(f->xMain_Bill_id.text(), "1");
        EXPECT_EQ(f->Units.recordCount(), 2u) << "the line's two unit bills are shown";
    });
    EXPECT_EQ(boardCalls, (std::vector<std::string>{"update:103", "update:101"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Main_Bill_id = 1 AND RentedCapacity = 2"), 2);

    // A group with lines is not deleted.
    ts().run([&] { EXPECT_THROW(shown<TRentGroupEdit>()->DeleteGroupHeader(), web::UserError); });
    EXPECT_EQ(rows("Bills_AGroups"), 1);
}

TEST_P(GroupRentSaveTest, TheSearchOffersTheFreeUnitsAndHandsThePicksToItsCaller) {
    otherStay("102");
    TReservationListGroupInfoRecArr got;
    int result = 0;
    permissions({mastertest::rights("Rent_Group_Edit", true, false)});
    ts().run([&] { EXPECT_THROW(OpenRentUnitsSearch({}), web::UserError); });
    permissions({mastertest::rights("Rent_Group_Edit", true)});
    ts().run([&] {
        OpenRentUnitsSearch([&](int r, const TReservationListGroupInfoRecArr& picked) {
            result = r;
            got = picked;
        });
        auto* f = shown<TRentUnitsOperationSearch>();
        ASSERT_NE(f, nullptr);
        f->xRequiredRentedUnits.setText("2");
        f->SetCustomer(Currency::fromInt(5));
        f->Find();
        ASSERT_EQ(f->Sel.Types.size(), 2u);
        EXPECT_EQ(f->Sel.Types[0].Units_ID, "101,103") << "neither the rented 102 nor the closed 104";
        f->edUnit.setText("103");
        f->FindRoom();
        EXPECT_EQ(f->cdsD.field("Units_ID").toString(), "103");
        f->edUnit.setText("999");
        EXPECT_THROW(f->FindRoom(), web::UserError);
        f->OkFinish();
    });
    EXPECT_EQ(result, web::mrOk);
    ASSERT_EQ(got.resList.size(), 1u);
    EXPECT_EQ(got.resList[0].Cust_ID, Currency::fromInt(5));
    ASSERT_EQ(got.resList[0].UList.unitCheck.size(), 2u);
    EXPECT_EQ(got.resList[0].UList.unitCheck[1].Unit_id, "103");
}

// A type row's rate is held to its type's bounds as it is posted in the search, before any save.
TEST_P(GroupRentSaveTest, TheSearchRefusesATypeRateOutOfItsBoundsWhenTheRowIsPosted) {
    permissions({mastertest::rights("Rent_Group_Edit", true)});
    ts().run([&] {
        OpenRentUnitsSearch({});
        auto* f = shown<TRentUnitsOperationSearch>();
        ASSERT_NE(f, nullptr);
        f->SetCustomer(Currency::fromInt(5));
        f->Find();
        ASSERT_TRUE(f->CDS.locate("Unit_Type", 1));
        f->CDS.edit();
        f->CDS.setField("Rate", Currency::fromInt(200));
        try {
            f->CDS.post();
            ADD_FAILURE() << "the rate was taken";
        } catch (const web::UserError& e) {
            EXPECT_STREQ(e.what(), "Stay [rate] out of range. Value must be between 100.00 and 150.00.");
        }
    });
}

// A type row's persons are held to its units' reservable places (one each here), not to the most the
// units can hold (two each): with single bills the clerk is asked, with shared units it is refused.
TEST_P(GroupRentSaveTest, TheSearchHoldsATypeRowsPersonsToTheReservablePlaces) {
    permissions({mastertest::rights("Rent_Group_Edit", true)});
    ts().run([&] {
        OpenRentUnitsSearch({});
        auto* f = shown<TRentUnitsOperationSearch>();
        ASSERT_NE(f, nullptr);
        f->xRequiredRentedUnits.setText("2");
        f->SetCustomer(Currency::fromInt(5));
        f->Find();
        ASSERT_TRUE(f->CDS.locate("Unit_Type", 1));
        EXPECT_EQ(f->CDS.field("Avail_Res_Capacity").toInt(), 3);
        f->CDS.edit();
        f->CDS.setField("RequiredCapacity", 4);
    });
    auto* f = shown<TRentUnitsOperationSearch>();
    ASSERT_NE(f, nullptr);
    ts().click(f->btnSave);
    EXPECT_EQ(ts().openDialog()["text"], "Person count  is greater than avalable  Are you sure?");
    ts().answer(web::mrNo);
    EXPECT_TRUE(f->CDS.editing()) << "No leaves the row unposted";
    EXPECT_EQ(f->Sel.Types[0].RequiredCapacity, 2);

    m().SetupData.RoomHasSingleBillCustomer = false;
    ts().run([&] {
        f->CDS.cancel();
        f->xRequiredCapacity.setText("2");
        f->Find();
        ASSERT_TRUE(f->CDS.locate("Unit_Type", 1));
        for (int persons : {3, 4}) {
            f->CDS.edit();
            f->CDS.setField("RequiredCapacity", persons);
            f->CDS.setField("Rate", Currency::fromInt(100));
            if (persons == 3) {
                EXPECT_NO_THROW(f->CDS.post()) << "as many persons as places";
                continue;
            }
            try {
                f->CDS.post();
                ADD_FAILURE() << "four persons were taken";
            } catch (const web::UserError& e) {
                EXPECT_STREQ(e.what(), "Person count  is greater than avalable ");
            }
        }
    });
}

// The search's date in and date to each have a Gregorian and a Hijri calendar. A date to picked on a
// day rate takes the nights that reach it, so that Find keeps it; one before the date in is refused
// by Find, and no day after today may be the date in.
TEST_P(GroupRentSaveTest, TheSearchPicksItsDatesOnBothCalendars) {
    permissions({mastertest::rights("Rent_Group_Edit", true)});
    ts().run([] { OpenRentUnitsSearch({}); });
    auto* f = shown<TRentUnitsOperationSearch>();
    ASSERT_NE(f, nullptr);
    auto pick = [&](web::Button& button, int date, bool hijri) {
        ts().click(button);
        auto* c = shown<TTUniFormCalendar>();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->IsHijri, hijri) << "a Hijri button picks on the Hijri calendar";
        ts().run([c, hijri, date] {
            c->SelectDate(hijri ? SwitchCalendarDate(date) : date);
            c->close(web::mrOk);
        });
    };
    pick(f->btn_fromH, 20240629, true);
    EXPECT_EQ(f->DateIn, 20240629);
    EXPECT_EQ(f->DateOut, 20240630);
    pick(f->btn_ToH, 20240703, true);
    EXPECT_EQ(f->DateOut, 20240703);
    EXPECT_EQ(f->xFreq.text(), "4");
    EXPECT_EQ(f->btn_to.caption(), DateIntToDashText(20240703, false));
    EXPECT_EQ(f->btn_ToH.caption(), DateIntToDashText(SwitchCalendarDate(20240703), false));
    ts().run([f] { f->SetCustomer(Currency::fromInt(5)); });
    ts().click(f->btnFind);
    ASSERT_FALSE(f->Sel.Types.empty()) << lastMessage();
    EXPECT_EQ(f->DateOut, 20240703) << "Find keeps the picked date to";
    EXPECT_EQ(f->Sel.Types[0].Freq, 4);

    pick(f->btn_to, 20240628, false);
    ts().click(f->btnFind);
    EXPECT_EQ(lastMessage(), "Incorrect date out.");
    pick(f->btn_From, 20240702, false);
    EXPECT_EQ(lastMessage(), "You can not rent for future");
    EXPECT_EQ(f->DateIn, 20240629);
}

// The unit grid saves, cancels and deletes its own rows: a unit's persons are held to what it holds
// as a posted type row's are, and a deleted unit leaves the offer with its place in its type's figures.
TEST_P(GroupRentSaveTest, TheSearchsUnitGridSavesCancelsAndDeletesItsRows) {
    exec("UPDATE UnitTypes SET Rate_day = 100");
    TReservationListGroupInfoRecArr got;
    permissions({mastertest::rights("Rent_Group_Edit", true)});
    ts().run([&] { OpenRentUnitsSearch([&](int, const TReservationListGroupInfoRecArr& picked) { got = picked; }); });
    auto* f = shown<TRentUnitsOperationSearch>();
    ASSERT_NE(f, nullptr);
    f->xRequiredRentedUnits.setText("2");
    ts().run([f] { f->SetCustomer(Currency::fromInt(5)); });
    ts().click(f->btnFind);
    ASSERT_TRUE(f->CDS.locate("Unit_Type", 1));
    ASSERT_TRUE(f->cdsD.locate("Units_ID", "103"));
    EXPECT_FALSE(f->btnSave2.enabled());
    EXPECT_TRUE(f->btnDelete2.enabled());

    auto type = [&] { return f->Sel.Types[0]; };
    auto edit = [&](int units, int persons) {
        ts().run([&] {
            f->cdsD.edit();
            f->cdsD.setField("RequiredUnits", units);
            f->cdsD.setField("RequiredCapacity", persons);
        });
    };
    edit(1, 3);
    EXPECT_TRUE(f->btnSave2.enabled());
    EXPECT_FALSE(f->btnDelete2.enabled());
    ts().click(f->btnSave2);
    EXPECT_EQ(ts().openDialog()["text"], "Person count  is greater than avalable  Are you sure?");
    ts().answer(web::mrNo);
    EXPECT_TRUE(f->cdsD.editing()) << "No keeps the row in editing";
    ts().click(f->btnCancel2);
    EXPECT_FALSE(f->cdsD.editing());
    EXPECT_EQ(f->cdsD.field("RequiredCapacity").toInt(), 0);

    edit(1, 1);  // the unit's reservable places
    ts().click(f->btnSave2);
    EXPECT_EQ(f->cdsD.field("Units_ID").toString(), "103") << "the saved row stays current";
    EXPECT_TRUE(f->cdsD.field("Checked").toBool());

    ASSERT_TRUE(f->cdsD.locate("Units_ID", "101"));
    ts().click(f->btnDelete2);
    EXPECT_EQ(f->cdsD.recordCount(), 2u);
    EXPECT_EQ(type().Units_ID, "102,103");
    EXPECT_EQ(type().Avail_Res_Units, 2);
    EXPECT_TRUE(type().Checked);
    ts().click(f->btnOKFinish);
    ASSERT_EQ(got.resList.size(), 1u) << lastMessage();
    ASSERT_EQ(got.resList[0].UList.unitCheck.size(), 2u);
    EXPECT_EQ(got.resList[0].UList.unitCheck[1].Unit_id, "103");
    EXPECT_EQ(got.resList[0].UList.unitCheck[1].RequiredCapacity, 1);
}

// A suite placed in a group is rented with its attached unit, as its single check-in is: the
// attached unit gets a bill and a stay of its own, free and outside the group, linked both ways;
// a stay already on the attached unit refuses the group by that unit's number, and deleting the
// suite from the group gives both back.
TEST_P(GroupRentSaveTest, ASuiteTakesItsAttachedUnitAlong) {
    addUnit("205", 5, 2);
    exec("UPDATE Units SET Is_Suite_Unit = ?, Attached_Unit_Id = '205' WHERE Unit_id = '201'", {true});
    otherStay("205");
    std::vector<TGroupRentLine> lines = {line(2, 1)};
    ASSERT_FALSE(plan(lines));
    EXPECT_EQ(save(lines).English, "Exist Conflict With the Rents of the Unit (205)");
    EXPECT_EQ(rows("Bills_AMainGroups"), 0);

    exec("DELETE FROM Bills_b");
    exec("DELETE FROM Bills_a");
    const TGroupRentSaveResult r = save(lines);
    ASSERT_TRUE(r.Ok) << r.English;
    const Currency suite = scalar("SELECT Bill_id FROM Bills_b WHERE Unit_id = '201'").toCurrency();
    const Currency attached = scalar("SELECT Bill_id FROM Bills_b WHERE Unit_id = '205'").toCurrency();
    ASSERT_GT(attached, suite);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Unit_id = '201' AND Is_Suite = ? AND Att_Units_Id = '205' "
                    "AND Att_Bill_id = ?",
                    {true, attached}),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Unit_id = '205' AND Is_AttchedRoom = ? AND MainSu_Units_Id = "
                    "'201' AND MainSu_Bill_id = ? AND Rate = 0 AND Main_Bill_id = 0 AND Date_out = 20240703",
                    {true, suite}),
              1);
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM Bills_a WHERE Bill_id = ? AND Main_Bill_id = 0 AND Total_cost = 0", {attached}), 1);
    EXPECT_EQ(scalar("SELECT Total_Cost FROM Bills_AMainGroups").toCurrency(), Currency::fromInt(230));

    TGroupEditResult gone;
    ts().run([&] { gone = DeleteGroupUnit(m(), Currency::fromInt(1), suite); });
    ASSERT_TRUE(gone.Ok) << gone.English;
    EXPECT_EQ(gone.Released, (std::vector<std::string>{"201", "205"}));
    EXPECT_EQ(rows("Bills_b"), 0);
}

// The advance and remarks typed into a group's header are not dropped on Close without a question:
// Cancel keeps them, Yes saves them as the header's Save does.
TEST_P(GroupRentSaveTest, ClosingOverATypedHeaderAsksToSaveIt) {
    std::vector<TGroupRentLine> lines{line(1, 1)};
    ASSERT_FALSE(plan(lines));
    ASSERT_TRUE(save(lines).Ok);
    ts().run([] { OpenRentGroupEdit(); });
    TRentGroupEdit* f = shown<TRentGroupEdit>();
    ASSERT_NE(f, nullptr);
    ts().type(f->xRemarks, "late arrival");
    ts().fire(f->xRemarks, "change");
    ts().click(f->btnClose);
    EXPECT_EQ(ts().openDialog()["text"], "Save changes?");
    ts().answer(web::mrCancel);
    ASSERT_EQ(shown<TRentGroupEdit>(), f) << "Cancel keeps the form";
    EXPECT_EQ(f->xRemarks.text(), "late arrival");
    ts().closeForm(*f);
    ts().answer(web::mrYes);
    EXPECT_EQ(shown<TRentGroupEdit>(), nullptr);
    EXPECT_EQ(scalar("SELECT Remarks FROM Bills_AMainGroups").toString(), "late arrival");
}

INSTANTIATE_TEST_SUITE_P(Engines, GroupRentSaveTest, ::testing::ValuesIn(testsupport::testEngines()));

// ---- Corrections of a saved group ----------------------------------------------------------------------

class GroupRentEditTest : public GroupRentSaveTest {
protected:
    // A saved group 1 of one line of type 1: units 101, 102 for two nights at 100 (230 a bill).
    void saveGroup(int units = 2) {
        std::vector<TGroupRentLine> lines = {line(1, units)};
        ASSERT_FALSE(plan(lines));
        ASSERT_TRUE(save(lines).Ok);
    }
    TGroupRentHeader group() {
        TGroupRentHeader h = header();
        h.Main_Bill_id = Currency::fromInt(1);
        return h;
    }
    TGroupRentLine saved(int type, int units, int freq = 2) {
        TGroupRentLine l = line(type, units);
        l.Main_Row_id = Currency::fromInt(1);
        l.Freq = freq;
        return l;
    }
    TGroupEditResult edit(TGroupRentLine l) {
        TGroupEditResult out;
        ts().run([&] {
            if (auto r = PlanGroupLineEdit(m(), group(), l, {})) {
                out.English = r->English;
                return;
            }
            out = SaveGroupLineEdit(m(), group(), l);
        });
        return out;
    }
    TGroupEditResult deleteUnit(const char* unit) {
        const Currency bill = scalar("SELECT Bill_id FROM Bills_b WHERE Unit_id = ?", {unit}).toCurrency();
        TGroupEditResult out;
        ts().run([&] { out = DeleteGroupUnit(m(), Currency::fromInt(1), bill); });
        return out;
    }
    Currency money(const std::string& sql) { return scalar(sql).toCurrency(); }
    Currency ledger() { return money("SELECT End_debits FROM Cust_ledger WHERE Cust_id = 5"); }
    Currency groupTotal() { return money("SELECT Total_Cost FROM Bills_AMainGroups WHERE Main_Bill_id = 1"); }
    Currency billsTotal() { return money("SELECT SUM(Total_cost) FROM Bills_a WHERE Main_Bill_id = 1"); }
    static void at(int day, int hhmm) {
        SetClock([t = sessiontest::moment(2024, 7, day, hhmm / 100, hhmm % 100)] { return t; });
    }
    // The guest of the unit's open stay moves to another unit now, as the change of room does.
    void changeRoom(const char* from, const char* to) {
        const db::Recordset open =
            conn().query("SELECT Bill_id, Row_id FROM Bills_b WHERE Unit_id = ? AND Checked_out = ?", {from, false});
        ASSERT_FALSE(open.empty());
        TRoomChangeResult r;
        ts().run([&] {
            const TRoomChangeCurrent cur =
                LoadRoomChangeCurrent(m(), open.value(0, 0).toCurrency(), static_cast<int>(open.value(0, 1).toInt()));
            TRoomChangeNew nw = NewRoomChangeRow(m(), cur);
            ASSERT_FALSE(ChooseRoomChangeUnit(m(), cur, nw, std::string(to) + ": Single"));
            r = SaveRoomChange(m(), cur, nw,
                               DefaultCalcLastDay(DaySettingsOf(m().SetupData), cur, TodayDateInt(), NowTimeInt()),
                               Currency());
        });
        ASSERT_TRUE(r.Ok) << r.English;
    }
};

TEST_P(GroupRentEditTest, ALineEditMovesItsBillsLedgerTotalsAndUnitsTogether) {
    saveGroup();
    // A night more: both bills, the guest's ledger and the group follow.
    TGroupEditResult r = edit(saved(1, 2, 3));
    ASSERT_TRUE(r.Ok) << r.English;
    EXPECT_EQ(r.Stays.size(), 2u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Main_Bill_id = 1 AND Freq = 3 AND Date_out = 20240704"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_a WHERE Main_Bill_id = 1 AND Total_cost = 345"), 2);
    EXPECT_EQ(ledger(), Currency::fromInt(690));
    EXPECT_EQ(groupTotal(), Currency::fromInt(690));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_AGroups WHERE Freq = 3 AND Date_out = 20240704"), 1);

    // One unit more is placed beside the two the line holds.
    r = edit(saved(1, 3, 3));
    ASSERT_TRUE(r.Ok) << r.English;
    ASSERT_EQ(r.Stays.size(), 3u);
    EXPECT_EQ(r.Stays.back().Unit_id, "103");
    EXPECT_EQ(ledger(), Currency::fromInt(1035));
    EXPECT_EQ(groupTotal(), Currency::fromInt(1035));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Units WHERE Status_id = 1"), 3);

    // Another unit type gives the line's units back and places the new type's.
    r = edit(saved(2, 1, 3));
    ASSERT_TRUE(r.Ok) << r.English;
    EXPECT_EQ(r.Released, (std::vector<std::string>{"101", "102", "103"}));
    ASSERT_EQ(r.Stays.size(), 1u);
    EXPECT_EQ(r.Stays[0].Unit_id, "201");
    EXPECT_EQ(count("SELECT COUNT(*) FROM Units WHERE Status_id = 1"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_a"), 1);
    EXPECT_EQ(ledger(), Currency::fromInt(345));
    EXPECT_EQ(groupTotal(), Currency::fromInt(345));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_AGroups WHERE Unit_type = 2"), 1);
}

// A line of five nights whose guest changed room on the third day, then one night added: the days
// before the move stay billed once, on the row that was left; the new unit's row keeps its own date
// in and takes the added night.
TEST_P(GroupRentEditTest, ALineEditAfterAChangeOfRoomBillsEveryDayOnce) {
    std::vector<TGroupRentLine> lines = {line(1, 1)};
    lines[0].Freq = 5;
    ASSERT_FALSE(plan(lines));
    ASSERT_TRUE(save(lines).Ok);
    at(3, 1000);
    changeRoom("101", "103");
    const Currency left = money("SELECT Cost FROM Bills_b WHERE Unit_id = '101'");
    const Currency moved = money("SELECT Cost FROM Bills_b WHERE Unit_id = '103'");
    const long long movedNights = count("SELECT Freq FROM Bills_b WHERE Unit_id = '103'");
    const Currency before = billsTotal();
    ASSERT_EQ(ledger(), before);

    const TGroupEditResult r = edit(saved(1, 1, 6));
    ASSERT_TRUE(r.Ok) << r.English;
    EXPECT_EQ(money("SELECT Cost FROM Bills_b WHERE Unit_id = '101'"), left);
    EXPECT_EQ(count("SELECT Date_in FROM Bills_b WHERE Unit_id = '103'"), 20240703);
    EXPECT_EQ(count("SELECT Freq FROM Bills_b WHERE Unit_id = '103'"), movedNights + 1);
    EXPECT_EQ(count("SELECT Date_out FROM Bills_b WHERE Unit_id = '103'"), 20240707);
    EXPECT_EQ(money("SELECT Cost FROM Bills_b WHERE Unit_id = '103'"), moved + Currency::fromInt(100));
    EXPECT_EQ(billsTotal(), before + Currency::fromInt(115));
    EXPECT_EQ(ledger(), billsTotal());
    EXPECT_EQ(groupTotal(), billsTotal());
}

// A guest moved to a unit of another type is still the line's: a night added reaches the new unit
// rather than refusing the edit over the unit that was left.
TEST_P(GroupRentEditTest, ALineEditReachesAGuestMovedToAnotherUnitType) {
    saveGroup(1);
    at(2, 1000);
    changeRoom("101", "201");
    const TGroupEditResult r = edit(saved(1, 1, 3));
    ASSERT_TRUE(r.Ok) << r.English;
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Unit_id = '201' AND Date_in = 20240702 AND Freq = 2 AND "
                    "Date_out = 20240704"),
              1);
    EXPECT_EQ(ledger(), billsTotal());
    EXPECT_EQ(groupTotal(), billsTotal());
}

// Guests already in the house keep their arrival when the line's date in moves, unless the clerk
// agreed to move them with it; a unit placed on the saved line later starts when it is placed.
TEST_P(GroupRentEditTest, StaysKeepTheirOwnStartWhenTheLineMovesOrGrows) {
    saveGroup();
    at(2, 1000);
    TGroupRentLine l = saved(1, 2);
    l.Date_in = 20240702;
    TGroupEditResult r = edit(l);
    ASSERT_TRUE(r.Ok) << r.English;
    // Two nights from 2 July end on 4 July; the stays that began on 1 July run to then: three nights.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Date_in = 20240701 AND Time_in = 905 AND Freq = 3 AND "
                    "Date_out = 20240704"),
              2);
    EXPECT_EQ(ledger(), Currency::fromInt(690));
    EXPECT_EQ(groupTotal(), Currency::fromInt(690));

    l.MoveRunningStays = true;
    r = edit(l);
    ASSERT_TRUE(r.Ok) << r.English;
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Date_in = 20240702 AND Freq = 2 AND Date_out = 20240704"), 2);
    EXPECT_EQ(ledger(), Currency::fromInt(460));

    at(3, 1000);
    l = saved(1, 3);
    l.Date_in = 20240702;
    r = edit(l);
    ASSERT_TRUE(r.Ok) << r.English;
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Unit_id = '103' AND Date_in = 20240703 AND Time_in = 1000 "
                    "AND Freq = 1 AND Date_out = 20240704"),
              1);
    EXPECT_EQ(money("SELECT Total_cost FROM Bills_a WHERE Bill_id = (SELECT Bill_id FROM Bills_b WHERE Unit_id = "
                    "'103')"),
              Currency::fromInt(115));
    EXPECT_EQ(ledger(), Currency::fromInt(575));
    EXPECT_EQ(groupTotal(), Currency::fromInt(575));
}

TEST_P(GroupRentEditTest, ARefusedLineEditLeavesTheGroupAsItWas) {
    saveGroup();
    // Another guest arrives in 102 on the day the group leaves: a night more collides there, after
    // 101 was already rewritten.
    exec("INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id) VALUES (1, 900, 20240703, 0, 5)");
    exec(
        "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Time_in, Date_out, Time_out, "
        "RentedCapacity, Checked_out) VALUES (1, 900, 1, 5, '102', 20240703, 1400, 20240705, 1200, 1, ?)",
        {false});
    const TGroupEditResult r = edit(saved(1, 2, 3));
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.English, "Exist Conflict With the Rents of the Unit (102)");
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Main_Bill_id = 1 AND Freq = 2"), 2);
    EXPECT_EQ(ledger(), Currency::fromInt(460));
    EXPECT_EQ(groupTotal(), Currency::fromInt(460));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_AGroups WHERE Freq = 2"), 1);
    // More units than are free are refused before anything is written.
    EXPECT_EQ(edit(saved(1, 4)).English, "Not enough free units of the unit type 1 for the group.");
}

// A line whose guests have all checked out is settled: F12 with a new period and rate says why it is
// refused and changes neither the line nor its closed stay, nor the group's totals; the save itself
// refuses it too, when the last guest left after the plan.
TEST_P(GroupRentEditTest, ALineWhoseUnitsHaveAllLeftIsNotChanged) {
    saveGroup(1);
    exec("UPDATE Bills_b SET Checked_out = ?", {true});
    exec("UPDATE Bills_a SET Checked_out = ?", {true});
    exec("UPDATE Units SET Status_id = 0, Bill_id = 0, Row_id = 0");
    const std::string english = "The units of this line have all checked out; the line cannot be changed.";
    auto unchanged = [&] {
        EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_AGroups WHERE Freq = 2 AND Rate = 100 AND Cost = 200"), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Freq = 2 AND Cost = 200 AND Checked_out = ?", {true}), 1);
        EXPECT_EQ(groupTotal(), Currency::fromInt(230));
        EXPECT_EQ(billsTotal(), Currency::fromInt(230));
        EXPECT_EQ(ledger(), Currency::fromInt(230));
    };
    TGroupRentLine l = saved(1, 1, 5);
    l.Rate = Currency::fromInt(120);
    EXPECT_EQ(edit(l).English, english);
    unchanged();
    TGroupEditResult r;
    ts().run([&] { r = SaveGroupLineEdit(m(), group(), l); });
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.English, english);
    EXPECT_EQ(r.Arabic, "غادرت كل وحدات هذا السطر؛ لا يمكن تعديله.");
    unchanged();

    ts().run([] { OpenRentGroupEdit(); });
    TRentGroupEdit* f = shown<TRentGroupEdit>();
    ASSERT_NE(f, nullptr);
    ts().type(f->xTypeFreq, "5").fire(f->xTypeFreq, "change");
    ts().click(f->btnSaveType);
    EXPECT_EQ(lastMessage(), english);
    unchanged();
}

TEST_P(GroupRentEditTest, AUnitOrALineLeavesWithItsBillsUnlessMoneyHoldsIt) {
    saveGroup(3);
    exec("UPDATE Bills_a SET Credits = 50 WHERE Bill_id = (SELECT Bill_id FROM Bills_b WHERE Unit_id = '103')");
    TGroupEditResult r = deleteUnit("103");
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.English,
              "The unit 103 has payments, services, a change of room or a stay continued by a booking; it cannot "
              "be removed from the group.");

    r = deleteUnit("102");
    ASSERT_TRUE(r.Ok) << r.English;
    EXPECT_EQ(r.Released, std::vector<std::string>{"102"});
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Unit_id = '102'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Units WHERE Unit_id = '102' AND Status_id = 0 AND Bill_id = 0"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_AGroups WHERE RequiredRentedUnits = 2"), 1);
    EXPECT_EQ(ledger(), Currency::fromInt(460));
    EXPECT_EQ(groupTotal(), Currency::fromInt(460));

    // The line goes whole or not at all.
    ts().run([&] { r = DeleteGroupRentLine(m(), Currency::fromInt(1), Currency::fromInt(1)); });
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Unit_id = '101'"), 1);
    exec("UPDATE Bills_a SET Credits = 0");
    ts().run([&] { r = DeleteGroupRentLine(m(), Currency::fromInt(1), Currency::fromInt(1)); });
    ASSERT_TRUE(r.Ok) << r.English;
    EXPECT_EQ(rows("Bills_AGroups"), 0);
    EXPECT_EQ(rows("Bills_a"), 0);
    EXPECT_EQ(ledger(), Currency());
    EXPECT_EQ(groupTotal(), Currency());
    EXPECT_EQ(count("SELECT COUNT(*) FROM Units WHERE Status_id = 1"), 0);
}

// The header's Date in, Rate type and Frequency are its lines': shown from them (a header an earlier build
// saved apart from its line too) in read-only boxes that take nothing typed, and written anew by the line's
// own save. A group whose units have all checked out is settled: its header's own boxes take nothing either,
// it takes no line more, and a header's save sent anyway is refused with words, nothing written. In English
// and in Arabic.
TEST_P(GroupRentEditTest, TheHeadersPeriodIsItsLinesAndASettledGroupSavesNothing) {
    saveGroup(1);
    // Typed on the header alone by an earlier build: three weeks from the 5th, against two nights from the 1st.
    exec("UPDATE Bills_AMainGroups SET Date_in = 20240705, Rate_type = 1, Freq = 3, Date_out = 20240726");
    auto header = [&] {
        const db::Recordset h = conn().query("SELECT Date_in, Rate_type, Freq, Date_out FROM Bills_AMainGroups");
        std::string out;
        for (const db::Variant& v : h.rows().at(0)) out += (out.empty() ? "" : " ") + v.toString();
        return out;
    };
    auto openForm = [&](bool arabic) {
        ts().run([&] { ts().session().setArabic(arabic); });
        m().IsRTL = arabic;
        ts().run([] { OpenRentGroupEdit(); });
        return shown<TRentGroupEdit>();
    };
    for (bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        TRentGroupEdit* f = openForm(arabic);
        ASSERT_NE(f, nullptr);
        for (web::Control* box : std::initializer_list<web::Control*>{&f->xDate_in, &f->xRate_type, &f->xFreq})
            EXPECT_EQ(box->prop("readOnly"), true) << box->name();
        EXPECT_EQ(f->xDate_in.date(), 20240701);
        EXPECT_EQ(f->xRate_type.value().toInt(), 0);
        EXPECT_EQ(f->xFreq.value(), 2);
        EXPECT_EQ(f->xDate_out.text(), DateIntToDashText(20240703, arabic));
        ts().type(f->xFreq, "9").fire(f->xFreq, "change");
        EXPECT_EQ(f->xFreq.value(), 2) << "the box keeps the lines' periods";
        EXPECT_FALSE(f->btnSave.enabled());
        EXPECT_FALSE(f->unsavedChanges());
        ts().closeForm(*f);
    }
    EXPECT_EQ(header(), "20240705 1 3 20240726") << "nothing typed was saved";

    // The line's save writes the header's period from the lines.
    TRentGroupEdit* f = openForm(false);
    ASSERT_NE(f, nullptr);
    ts().type(f->xTypeFreq, "3").fire(f->xTypeFreq, "change");
    ts().click(f->btnSaveType);
    EXPECT_EQ(header(), "20240701 0 3 20240704") << lastMessage();
    EXPECT_EQ(f->xFreq.value(), 3);
    ts().closeForm(*f);

    exec("UPDATE Bills_b SET Checked_out = ?", {true});
    exec("UPDATE Bills_a SET Checked_out = ?", {true});
    for (bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        f = openForm(arabic);
        ASSERT_NE(f, nullptr);
        for (web::Control* box : std::initializer_list<web::Control*>{&f->xCredits, &f->xRemarks, &f->xBill_time})
            EXPECT_EQ(box->prop("readOnly"), true) << box->name();
        ts().type(f->xRemarks, "late").fire(f->xRemarks, "change");
        EXPECT_EQ(f->xRemarks.text(), "");
        EXPECT_FALSE(f->btnSave.enabled());
        EXPECT_FALSE(f->btnAddType.enabled()) << "a settled group takes no line more";
        std::optional<TGroupRentRefusal> r;
        TGroupHeaderEdit late;
        late.Bill_time = 1000;
        late.Remarks = "late";
        ts().run([&] { r = UpdateGroupRentHeader(m(), Currency::fromInt(1), late); });
        ASSERT_TRUE(r);
        EXPECT_EQ(arabic ? r->Arabic : r->English,
                  arabic ? "غادرت كل وحدات هذه المجموعة؛ لا يمكن تعديلها."
                         : "The units of this group have all checked out; the group cannot be changed.");
        ts().closeForm(*f);
    }
    EXPECT_EQ(header(), "20240701 0 3 20240704");
    // Nor does a search's pick add a line to it.
    std::vector<TGroupRentLine> more = {line(2, 1)};
    ASSERT_FALSE(plan(more));
    TGroupRentHeader h = group();
    EXPECT_EQ(save(more, h).English, "The units of this group have all checked out; the group cannot be changed.");
    EXPECT_EQ(rows("Bills_AGroups"), 1);
}

TEST_P(GroupRentEditTest, TheFormEditsALineAndDeletesAUnitRow) {
    saveGroup();
    useRecordingBoard();
    ts().run([] { OpenRentGroupEdit(); });
    TRentGroupEdit* f = shown<TRentGroupEdit>();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->btnSaveType.enabled());
    ts().type(f->xTypeFreq, "3").fire(f->xTypeFreq, "change");
    EXPECT_TRUE(f->btnSaveType.enabled());
    ts().click(f->btnSaveType);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Freq = 3"), 2) << lastMessage();
    EXPECT_EQ(boardCalls, (std::vector<std::string>{"update:101", "update:102"}));
    EXPECT_EQ(f->xTotal_Cost.text(), "690.00");

    boardCalls.clear();
    ts().click(f->btnDeleteUnit);
    EXPECT_EQ(ts().openDialog()["text"], "Delete this record Are you sure?");
    ts().answer(web::mrYes);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b"), 1);
    EXPECT_EQ(boardCalls, std::vector<std::string>{"update:101"});
    EXPECT_EQ(f->Units.recordCount(), 1u);
}

// The line's planned check-out: its date and its time each in a box of its own, the time one read-only.
TEST_P(GroupRentEditTest, TheLinesCheckOutShowsItsDateAndTimeInBoxesOfTheirOwn) {
    saveGroup();
    ts().run([] { OpenRentGroupEdit(); });
    TRentGroupEdit* f = shown<TRentGroupEdit>();
    ASSERT_NE(f, nullptr);
    const int dateOut = static_cast<int>(f->Types.field("Date_out").toInt());
    const int timeOut = static_cast<int>(f->Types.field("Time_out").toInt());
    ASSERT_GT(dateOut, 0);
    EXPECT_EQ(f->xTypeDate_out.text(), DateIntToDashText(dateOut, false));
    EXPECT_EQ(f->xTypeTime_out.time(), timeOut);
    EXPECT_EQ(f->xTypeTime_out.prop("readOnly"), true);
}

// A new date in on the form asks before it moves the guests already in the house; No keeps their arrival.
TEST_P(GroupRentEditTest, TheFormAsksBeforeMovingTheGuestsArrival) {
    saveGroup();
    at(2, 1000);
    ts().run([] { OpenRentGroupEdit(); });
    TRentGroupEdit* f = shown<TRentGroupEdit>();
    ASSERT_NE(f, nullptr);
    ts().run([&] { f->xTypeDate_in.setDate(20240702); });
    ts().fire(f->xTypeDate_in, "change");
    ts().click(f->btnSaveType);
    const web::Json question = ts().openDialog()["text"];
    ASSERT_TRUE(question.is_string());
    EXPECT_EQ(question.get<std::string>().rfind("Move the date in of the guests already staying to ", 0), 0u);
    ts().answer(web::mrNo);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Date_in = 20240701 AND Freq = 3"), 2) << lastMessage();
    EXPECT_EQ(count("SELECT Date_in FROM Bills_AGroups"), 20240702);
}

// An edited line is unsaved work: Close and the close box ask, Yes saves the line, Cancel keeps the
// form with the typed values, No drops them.
TEST_P(GroupRentEditTest, ClosingOverAnEditedLineAsksToSaveIt) {
    saveGroup();
    ts().run([] { OpenRentGroupEdit(); });
    TRentGroupEdit* f = shown<TRentGroupEdit>();
    ASSERT_NE(f, nullptr);
    ts().type(f->xTypeFreq, "3").fire(f->xTypeFreq, "change");
    ts().click(f->btnClose);
    EXPECT_EQ(ts().openDialog()["text"], "Save changes?");
    ts().answer(web::mrCancel);
    ASSERT_EQ(shown<TRentGroupEdit>(), f) << "Cancel keeps the form";
    EXPECT_EQ(f->xTypeFreq.value(), 3);
    ts().closeForm(*f);
    EXPECT_EQ(ts().openDialog()["text"], "Save changes?");
    ts().answer(web::mrYes);
    EXPECT_EQ(shown<TRentGroupEdit>(), nullptr);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Freq = 3"), 2) << lastMessage();

    ts().run([] { OpenRentGroupEdit(); });
    f = shown<TRentGroupEdit>();
    ASSERT_NE(f, nullptr);
    ts().type(f->xTypeFreq, "4").fire(f->xTypeFreq, "change");
    ts().closeForm(*f);
    ts().answer(web::mrNo);
    EXPECT_EQ(shown<TRentGroupEdit>(), nullptr);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Freq = 3"), 2);

    // A line's edits cancelled leave nothing to ask about.
    ts().run([] { OpenRentGroupEdit(); });
    f = shown<TRentGroupEdit>();
    ASSERT_NE(f, nullptr);
    ts().type(f->xTypeFreq, "4").fire(f->xTypeFreq, "change");
    ts().click(f->btnCancelType);
    ts().click(f->btnClose);
    EXPECT_TRUE(ts().openDialog().is_null());
    EXPECT_EQ(shown<TRentGroupEdit>(), nullptr);
}

// Typed header values count and outlive a line's work: a remark typed alone makes Close ask; a line
// saved (its Save, F12) keeps the header's typed remark; a click on another line of the grid while a line
// is typed asks (Cancel stays on it, No shows the other line as stored, Yes saves the typed one).
TEST_P(GroupRentEditTest, TypedHeaderValuesOutliveTheLinesAndAnotherLineAsksFirst) {
    // Group 2, shown as the last, has two lines; a reload passes group 1 on its way.
    for (std::vector<TGroupRentLine> lines : {std::vector{line(1, 1)}, std::vector{line(1, 1), line(2, 1)}}) {
        ASSERT_FALSE(plan(lines));
        ASSERT_TRUE(save(lines).Ok);
    }
    ts().run([] { OpenRentGroupEdit(); });
    TRentGroupEdit* f = shown<TRentGroupEdit>();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->Types.recordCount(), 2u);
    ts().type(f->xRemarks, "quiet floor").fire(f->xRemarks, "change");
    ts().click(f->btnClose);
    EXPECT_EQ(ts().openDialog()["text"], "Save changes?");
    ts().answer(web::mrCancel);
    ASSERT_EQ(shown<TRentGroupEdit>(), f);
    EXPECT_EQ(f->xRemarks.text(), "quiet floor");
    ts().click(f->btnCancel);
    EXPECT_FALSE(f->unsavedChanges());
    EXPECT_EQ(f->xRemarks.text(), "");

    auto lineFreqs = [&] {
        db::Recordset rs = conn().query("SELECT Freq FROM Bills_AGroups WHERE Main_Bill_id = 2 ORDER BY Main_Row_id");
        std::string out;
        for (rs.first(); !rs.eof(); rs.next()) out += (out.empty() ? "" : ",") + rs.field("Freq").toString();
        return out;
    };
    ts().type(f->xRemarks, "late arrival").fire(f->xRemarks, "change");
    ts().type(f->xTypeFreq, "3").fire(f->xTypeFreq, "change");
    ts().click(f->btnSaveType);
    EXPECT_EQ(lineFreqs(), "3,2") << lastMessage();
    EXPECT_EQ(f->xRemarks.text(), "late arrival");
    EXPECT_TRUE(f->btnSave.enabled());
    EXPECT_TRUE(f->unsavedChanges());

    ts().type(f->xTypeFreq, "4").fire(f->xTypeFreq, "change");
    ts().fire(f->GTypes, "click", {{"row", 1}});
    EXPECT_EQ(ts().openDialog()["text"], "Save changes?");
    ts().answer(web::mrCancel);
    EXPECT_EQ(f->Types.recNo(), 0u);
    EXPECT_EQ(f->xTypeFreq.text(), "4");
    ts().fire(f->GTypes, "click", {{"row", 1}});
    ts().answer(web::mrNo);
    EXPECT_EQ(f->Types.recNo(), 1u);
    EXPECT_EQ(f->xTypeFreq.text(), "2");
    EXPECT_EQ(lineFreqs(), "3,2");

    ts().type(f->xTypeFreq, "5").fire(f->xTypeFreq, "change");
    ts().fire(f->GTypes, "click", {{"row", 0}});
    ts().answer(web::mrYes);
    EXPECT_EQ(lineFreqs(), "3,5") << lastMessage();
    EXPECT_EQ(f->Types.recNo(), 0u);
    EXPECT_EQ(f->xTypeFreq.text(), "3");
    EXPECT_EQ(f->xRemarks.text(), "late arrival");

    ts().closeForm(*f);
    EXPECT_EQ(ts().openDialog()["text"], "Save changes?");
    ts().answer(web::mrYes);
    EXPECT_EQ(shown<TRentGroupEdit>(), nullptr);
    EXPECT_EQ(scalar("SELECT Remarks FROM Bills_AMainGroups WHERE Main_Bill_id = 2").toString(), "late arrival");
}

// A line saved while the header is typed shows the group anew and puts the header's boxes back: the
// advance payment nobody touched keeps its stored amount to the last decimal.
TEST_P(GroupRentEditTest, ALineSavedUnderATypedHeaderKeepsItsUntouchedAdvancePayment) {
    saveGroup(1);
    const Currency credits = *Currency::parse("100.1234");
    exec("UPDATE Bills_AMainGroups SET Credits = ? WHERE Main_Bill_id = 1", {credits});
    ts().run([] { OpenRentGroupEdit(); });
    TRentGroupEdit* f = shown<TRentGroupEdit>();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->xCredits.text(), "100.12");
    ts().type(f->xRemarks, "late arrival").fire(f->xRemarks, "change");
    ts().type(f->xTypeFreq, "3").fire(f->xTypeFreq, "change");
    ts().click(f->btnSaveType);
    ASSERT_EQ(money("SELECT Freq FROM Bills_AGroups WHERE Main_Bill_id = 1"), Currency::fromInt(3)) << lastMessage();
    ts().click(f->btnSave);
    EXPECT_EQ(scalar("SELECT Remarks FROM Bills_AMainGroups WHERE Main_Bill_id = 1").toString(), "late arrival");
    EXPECT_EQ(money("SELECT Credits FROM Bills_AMainGroups WHERE Main_Bill_id = 1"), credits);
}

// The line's guest "....": the picked guest takes the line's unit bills over when the line is saved,
// their totals leaving the group's guest's ledger for his; a blocked guest is refused.
TEST_P(GroupRentEditTest, TheLinesGuestButtonGivesItsUnitsToThePickedGuest) {
    exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 7, 'Visitor')");
    saveGroup();
    ts().run([] { OpenRentGroupEdit(); });
    TRentGroupEdit* f = shown<TRentGroupEdit>();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->xTypeCust_name.text(), "Guest");
    auto pickGuest = [&](const char* name) {
        ts().click(f->btnTypeCust);
        TGeneralSearch* search = shown<TGeneralSearch>();
        ASSERT_NE(search, nullptr);
        ts().type(search->edtSearch, name);
        ts().fire(search->edtSearch, "key", {{"key", "Enter"}});
    };
    pickGuest("blocked");
    EXPECT_TRUE(f->btnSaveType.enabled());
    ts().click(f->btnSaveType);
    EXPECT_EQ(lastMessage(), "The specified guest is blocked.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_a WHERE Cust_id = 5"), 2);

    pickGuest("visit");
    EXPECT_EQ(f->xTypeCust_name.text(), "Visitor");
    ts().click(f->btnSaveType);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_a WHERE Cust_id = 7"), 2) << lastMessage();
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Cust_id = 7"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_AGroups WHERE Cust_id = 7"), 1);
    EXPECT_EQ(ledger(), Currency());
    EXPECT_EQ(money("SELECT End_debits FROM Cust_ledger WHERE Cust_id = 7"), Currency::fromInt(460));
    EXPECT_EQ(f->xTypeCust_name.text(), "Visitor");
    EXPECT_EQ(f->Types.field("Cust_name").toString(), "Visitor") << "the grid's Guest column";
}

// Guest 5 holds a group stay on 101 to 103 and single stays on 201 to 203, all from 1 to 3 July, and
// has booked each unit again himself: from the day the stay ends, the day after, or five days later.
// Computing the tiles on 2 July leaves every stay running. After the day end of 3 July a stay is
// continued by the booking that adjoins it, under the stay's own keys; the others, their guests
// still in, run on a night; every figure of the money still agrees.
TEST_P(GroupRentEditTest, AGuestsOwnBookingContinuesHisStayOnlyFromTheDayItEnds) {
    addUnit("203", 2, 4);
    saveGroup(3);
    for (const char* unit : {"201", "202", "203"}) {
        TRentRow row;
        TRentSaveResult saved;
        ts().run([&] {
            row = NewRentRow(m(), unit);
            row.Cust_id = Currency::fromInt(5);
            row.Freq = 2;
            ApplyDateOut(m(), row);
            saved = SaveRent(m(), row, false, {}, {});
        });
        ASSERT_TRUE(saved.Ok) << saved.English;
    }
    struct Case {
        const char* unit;
        int bookedFrom;  // July
        bool joined;
        int mainBill;
    };
    const Case cases[] = {{"101", 3, true, 1}, {"102", 4, false, 1}, {"103", 8, false, 1},
                          {"201", 3, true, 0}, {"202", 4, false, 0}, {"203", 8, false, 0}};
    int trans = 40;
    for (const Case& c : cases) {
        // Booked at 90 a night, charged to the guest's ledger as a booking is.
        exec(
            "INSERT INTO Reservations (Hotel_id, Unique_Trans_ID, Unique_Row_ID, Trans_id, Trans_date, Trans_dateH, "
            "Trans_time, Cust_id, Unit_id, Date_in, Date_out, Rate_type, Rate, Freq, Credits, Voucher_id, Deleted) "
            "VALUES (1, ?, 1, ?, 20240701, 0, 900, 5, ?, ?, ?, 0, 90, 2, 0, 0, 0)",
            {trans, trans, c.unit, 20240700 + c.bookedFrom, 20240702 + c.bookedFrom});
        ++trans;
        RollLedgerMonth(conn(), TLedgerAccount::Cust(1, Currency::fromInt(5)), 20240701, Currency::fromInt(180), {});
    }
    at(2, 1000);
    ts().run([&] { board::RecomputeSessionBoard(m()); });
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b"), 6) << "no stay is continued while it runs";
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Checked_out = ? AND Date_out = 20240703", {false}), 6);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations WHERE Deleted = ?", {false}), 6);

    at(3, 1500);
    ts().run([&] { board::RecomputeSessionBoard(m()); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        const db::Params unit{c.unit};
        const long long rowsOfStay = count(
            "SELECT COUNT(*) FROM Bills_b WHERE Bill_id = (SELECT Bill_id FROM Bills_b WHERE Unit_id = ? AND Row_id = "
            "1)",
            unit);
        EXPECT_EQ(rowsOfStay, c.joined ? 2 : 1);
        // One open row, with the stay's group keys, named by the unit.
        const db::Recordset open = conn().query(
            "SELECT Row_id, Date_in, Date_out, Rate, Main_Bill_id, Main_Row_id FROM Bills_b WHERE Unit_id = ? AND "
            "Checked_out = ?",
            {c.unit, false});
        ASSERT_EQ(open.recordCount(), 1u);
        EXPECT_EQ(open.value(0, 0).toInt(), c.joined ? 2 : 1);
        EXPECT_EQ(open.value(0, 1).toInt(), c.joined ? 20240703 : 20240701);
        EXPECT_EQ(open.value(0, 2).toInt(), c.joined ? 20240705 : 20240704);
        EXPECT_EQ(open.value(0, 3).toCurrency(), Currency::fromInt(c.joined ? 90 : 100));
        EXPECT_EQ(open.value(0, 4).toInt(), c.mainBill);
        EXPECT_EQ(open.value(0, 5).toInt(), c.mainBill);
        EXPECT_EQ(count("SELECT Row_id FROM Units WHERE Unit_id = ?", unit), open.value(0, 0).toInt());
        // The nights billed are those stayed and those booked, each once.
        EXPECT_EQ(count("SELECT SUM(Freq) FROM Bills_b WHERE Unit_id = ?", unit), c.joined ? 4 : 2);
        EXPECT_EQ(count("SELECT Deleted FROM Reservations WHERE Unit_id = ?", unit), c.joined ? 1 : 0);
    }

    // The header, the group invoice and the group's bills: three units of 2 x 100, one booking of
    // 2 x 90 continued and the night 102 and 103 stayed on, with 15 % VAT.
    TGroupDues invoice;
    ts().run([&] { CalcGroupDues(m(), 1, m().CurrentUserID(), Currency::fromInt(1), {}, 0, 0, false, invoice); });
    EXPECT_EQ(groupTotal(), Currency::fromInt(897 + 2 * 115));
    EXPECT_EQ(invoice.TotalAfterTaxes, groupTotal());
    EXPECT_EQ(billsTotal(), groupTotal());
    // Every bill already holds what its recalculation gives, and the guest's ledger is his bills and
    // the bookings still waiting.
    const db::Recordset bills = conn().query("SELECT Bill_id, Total_cost FROM Bills_a WHERE Cust_id = 5");
    ASSERT_EQ(bills.recordCount(), 6u);
    Currency owed = Currency::fromInt(4 * 180);
    for (std::size_t r = 0; r < bills.recordCount(); ++r) {
        const Currency bill = bills.value(r, 0).toCurrency();
        ts().run([&] { ASSERT_TRUE(ReCalcBill(m(), 1, bill)); });
        EXPECT_EQ(money("SELECT Total_cost FROM Bills_a WHERE Bill_id = " + bill.toString(0)),
                  bills.value(r, 1).toCurrency())
            << "bill " << bill.toString(0);
        owed += bills.value(r, 1).toCurrency();
    }
    EXPECT_EQ(ledger(), owed);

    // A night added to the line reaches the stays it holds, paying the night they stayed on; the nights
    // the guest booked himself stay his.
    const TGroupEditResult r = edit(saved(1, 3, 3));
    ASSERT_TRUE(r.Ok) << r.English;
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Unit_id IN ('102', '103') AND Freq = 3 AND Date_out = "
                    "20240704"),
              2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Unit_id = '101' AND Row_id = 2 AND Date_in = 20240703 AND "
                    "Freq = 2 AND Date_out = 20240705"),
              1);
    EXPECT_EQ(groupTotal(), Currency::fromInt(897 + 2 * 115));
    EXPECT_EQ(billsTotal(), groupTotal());
    EXPECT_EQ(ledger(), owed);

    // Another unit type would give the line's units back: the stay the booking continued, still in,
    // cannot go, and the refusal says why.
    for (const char* unit : {"204", "205", "206"}) addUnit(unit, 2, 4);
    const TGroupEditResult retyped = edit(saved(2, 3, 3));
    EXPECT_FALSE(retyped.Ok);
    EXPECT_EQ(retyped.English,
              "The unit 101 has payments, services, a change of room or a stay continued by a booking; it cannot be "
              "removed from the group.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Main_Bill_id = 1"), 4) << "nothing is written";
}

INSTANTIATE_TEST_SUITE_P(Engines, GroupRentEditTest, ::testing::ValuesIn(testsupport::testEngines()));

}  // namespace
