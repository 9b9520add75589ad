/*
 * Drives the card form through its controls and checks both what the screen shows and what reaches
 * the fake driver. The fixture fills a database with three units and their stays and points the
 * INI file at the fake; its helpers open the form, pick a card kind or type a room and fire the
 * change event, after which the tests click a button. A refusal by the form itself leaves the
 * driver's record empty, while one by the card writer can leave an open and a close in it.
 */
#include "zklock/zk_forms.h"

#include <gtest/gtest.h>

#include <string_view>

#include "board/unit_picker.h"
#include "foundation/ini_file.h"
#include "shell/master_fixture.h"
#include "support/test_db.h"
#include "zk_fake_driver.h"

namespace {

// Unit 101 (building 1, floor 2) has an open stay of the guest "Salem" although its status was never
// set to rented; unit 102 (building 3, floor 4) was checked out; unit A12 has an open stay of "Nora".
// The encoder is on USB at 9600; the INI file names the fake driver.
class ZkFormTest : public mastertest::MasterFormTest {
protected:
    ZkFormTest() {
        exec("INSERT INTO UnitTypes (Hotel_ID, Unit_type, Name_a, Name_e) VALUES (1, 1, 'Room', 'Room')");
        for (auto [unit, build, floor] : {std::tuple{"101", 1, 2}, {"102", 3, 4}, {"A12", 1, 1}})
            exec(
                "INSERT INTO Units (Hotel_ID, Unit_id, Unit_type, Status_id, BuildNo, FloorNo) VALUES (1, ?, 1, 0, ?, "
                "?)",
                {unit, build, floor});
        exec(
            "INSERT INTO Customers (Hotel_ID, Cust_id, Cust_name) VALUES (1, 5, 'Salem'), (1, 6, 'Nora'), (1, 7, "
            "'Old')");
        // The units all have Status_id 0, so a guest shown by the form has to come from a row here
        // whose Checked_out is 0.
        for (auto [bill, unit, cust, out] : {std::tuple{10, "101", 5, 0}, {11, "102", 7, 1}, {12, "A12", 6, 0}})
            exec(
                "INSERT INTO Bills_b (Hotel_ID, Bill_id, Row_id, Unit_id, Cust_ID, Checked_out) VALUES (1, ?, 1, ?, ?, "
                "?)",
                {bill, unit, cust, out});
        run([] { WriteIniText("ZK", "DriverPath", FAKE_ZK_PATH); });
        m().SetupData.zk.BaudRate = 9600;
    }

    TZKManCard& open() {
        run([] { OpenZkManCard(); });
        return ts().form<TZKManCard>();
    }
    // Finds the kind by its caption, so the tests do not depend on the order of the items. FAIL
    // leaves only this helper: the calling test goes on with the former choice still set.
    void choose(TZKManCard& f, const char* caption) {
        const auto items = f.rgCardType.prop("items");
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i] == caption) {
                ts().type(f.rgCardType, static_cast<int>(i));
                ts().fire(f.rgCardType, "change");
                return;
            }
        FAIL() << caption;
    }
    void room(TZKManCard& f, const char* unit) {
        ts().type(f.Room1, unit);
        ts().fire(f.Room1, "change");
    }
    // The names come out in this fixed order, each followed by a space, which is why the expected
    // strings end in one.
    std::string shownGroups(TZKManCard& f) {
        std::string s;
        for (web::GroupBox* g : {&f.G1, &f.G2, &f.G4, &f.G5, &f.g6})
            if (g->visible()) s += g->name() + " ";
        return s;
    }

    zktest::FakeZk fake;
};

TEST_P(ZkFormTest, TheOpenerAndEveryActionNeedTheScreensRight) {
    permissions({mastertest::rights("Zk_Man_Card", false)});
    // Another right stays granted, so the refusal has to come from the missing Zk_Man_Card right
    // and not from an empty list.
    m().Permissions.push_back(mastertest::rights("Other", true));
    run([] { OpenZkManCard(); });
    EXPECT_EQ(shown<TZKManCard>(), nullptr);

    // Taken away while the form is open, the right is missed at the next action, which closes it.
    for (const char* action : {"choose", "btnOk", "btnClear"}) {
        SCOPED_TRACE(action);
        // Granted anew on each pass, because the pass before ended with the right gone and the
        // form closed.
        permissions({mastertest::rights("Zk_Man_Card", true)});
        TZKManCard& f = open();
        permissions({mastertest::rights("Zk_Man_Card", false), mastertest::rights("Other", true)});
        if (std::string_view(action) == "choose")
            choose(f, "Close card");
        else
            ts().click(std::string_view(action) == "btnOk" ? f.btnOk : f.btnClear);
        EXPECT_EQ(lastMessage(), mastertest::closedForRights("New card"));
        EXPECT_EQ(shown<TZKManCard>(), nullptr);
    }
    EXPECT_EQ(fake.calls(), "");
}

TEST_P(ZkFormTest, EachChoiceShowsItsGroups) {
    TZKManCard& f = open();
    EXPECT_EQ(shownGroups(f), "G1 G2 G4 ");  // the guest card, chosen at start
    const std::pair<const char*, const char*> cases[] = {
        {"Room number card", "G1 G4 "}, {"Authorizing card", ""},    {"Time sync card", "G2 "},
        {"Floor card", "G4 "},          {"Lost card", "G5 "},        {"Record card", "g6 "},
        {"Check out card", "G2 "},      {"Building card", "G4 G5 "}, {"Master card", "G2 "},
    };
    // One form goes through all the choices, so each must also hide the groups that the choice
    // before it had shown.
    for (auto [caption, groups] : cases) {
        choose(f, caption);
        EXPECT_EQ(shownGroups(f), groups) << caption;
    }
}

TEST_P(ZkFormTest, TheRoomBringsItsGuestBuildingAndFloorAndTheGuestCardIsWritten) {
    TZKManCard& f = open();
    room(f, "102");  // checked out: no guest, the unit's place still shows
    EXPECT_EQ(f.GuestName.text(), "");
    EXPECT_EQ(f.build_no.text(), "3");
    EXPECT_EQ(f.Floor_no.text(), "4");
    // No unit has this whole text as its id, so the building 3 left by unit 102 goes back to 0.
    room(f, "101' OR '1'='1");  // a typed quote is only a value
    EXPECT_EQ(f.GuestName.text(), "");
    EXPECT_EQ(f.build_no.text(), "0");

    room(f, "101");
    EXPECT_EQ(f.GuestName.text(), "Salem");
    ts().type(f.DateEnd, 20240705);
    ts().type(f.TimeEnd, 1400);
    ts().click(f.btnOk);
    EXPECT_EQ(lastMessage(), "Operation done");
    // Building 1, floor 2, room 101 in hex as 65, then 1 and 0 make 126510, six characters.
    EXPECT_EQ(fake.calls(), "OpenPort(0,9600,1)\nWriteCard(6,66,202407051400,126510,6,1)\nClosePort(0)\n");

    // A room id that is no number goes as room 0, its guest found all the same.
    zktest::FakeZk fresh;
    room(f, "A12");
    EXPECT_EQ(f.GuestName.text(), "Nora");
    // The end date and time typed for unit 101 are still in the form, hence the same 202407051400.
    // Building 1, floor 1 and room 0, then 1 and 0, make 11010.
    ts().click(f.btnOk);
    EXPECT_EQ(fresh.calls(), "OpenPort(0,9600,1)\nWriteCard(6,66,202407051400,11010,5,1)\nClosePort(0)\n");
}

TEST_P(ZkFormTest, GuestAndRoomNumberCardsNeedAnOccupiedRoomAndAnEndDate) {
    TZKManCard& f = open();
    ts().click(f.btnOk);
    EXPECT_EQ(lastMessage(), "You must enter room number one.");
    choose(f, "Room number card");
    // Unit 102 exists but its stay is checked out, so no guest is found and the form refuses
    // before the driver is called.
    room(f, "102");
    ts().click(f.btnOk);
    EXPECT_EQ(lastMessage(), "Incorrect guest name or the first room is not occupied.");
    EXPECT_EQ(fake.calls(), "");

    choose(f, "Guest card");
    room(f, "101");
    // The form lets the missing end date through; the writer notices it once the port is open, so
    // the record holds an open and a close.
    ts().click(f.btnOk);  // no end date
    EXPECT_EQ(lastMessage(), "Operation Failed");
    EXPECT_EQ(fake.calls(), "OpenPort(0,9600,1)\nClosePort(0)\n");
}

TEST_P(ZkFormTest, ALostCardWritesTheTypedNumberAndARecordCardFillsTheMemo) {
    TZKManCard& f = open();
    choose(f, "Lost card");
    ts().click(f.btnOk);
    EXPECT_EQ(lastMessage(), "Enter the number of the lost card.");
    ts().type(f.card_no, "31");
    ts().click(f.btnOk);
    EXPECT_EQ(lastMessage(), "Operation done");
    // 31 goes out in hex as 1F. The search ignores the open and close around the write.
    EXPECT_NE(fake.calls().find("WriteCard(4,66,202407020,1F00,4,1)"), std::string::npos) << fake.calls();
    EXPECT_EQ(f.Memo1.text(), "");

    fake.cardHolds("lock info", "records");
    choose(f, "Record card");
    ts().click(f.btnOk);
    EXPECT_EQ(f.Memo1.text(), "lock info\r\nrecords");
}

TEST_P(ZkFormTest, AFailedClearShowsTheWritersLogAndAMissingDriverIsNamed) {
    TZKManCard& f = open();
    fake.answer("OpenPort", 1);
    ts().click(f.btnClear);
    EXPECT_EQ(lastMessage(), "Operation Failed \r\nopen port fail,error code：1");

    // OpenPort is still set to fail, but the path is checked before the port is opened, so the
    // message is about the path. The form stays open throughout: the INI file is read again at
    // each press.
    run([] { WriteIniText("ZK", "DriverPath", "fake_zk.so"); });
    ts().click(f.btnClear);
    EXPECT_NE(lastMessage().find("must be a full path"), std::string::npos) << lastMessage();
}

TEST_P(ZkFormTest, TheUnitPickerOffersTheUnitsWithAnOpenStay) {
    TZKManCard& f = open();
    ts().click(f.btnRoom1);
    TSelectUnit& picker = ts().form<TSelectUnit>();
    const auto items = picker.cbUnits.prop("items");
    // Unit 102 is left out because its stay is checked out. ASSERT ends the test on a wrong count,
    // before items[1] is read.
    ASSERT_EQ(items.size(), 2u) << items.dump();
    EXPECT_EQ(items[0].get<std::string>().substr(0, 4), "101:");
    EXPECT_EQ(items[1].get<std::string>().substr(0, 4), "A12:");
    ts().type(picker.cbUnits, 0);
    // Confirming the picker fills Room1 and brings the guest with it; the test fires no change
    // event on the form itself.
    ts().click(picker.btnOk);
    EXPECT_EQ(f.Room1.text(), "101");
    EXPECT_EQ(f.GuestName.text(), "Salem");
}

// Each TEST_P above runs once per engine: on SQLite always, and on PostgreSQL too when PGHOST
// names a server.
VW_INSTANTIATE_ENGINES(ZkFormTest);

}  // namespace
