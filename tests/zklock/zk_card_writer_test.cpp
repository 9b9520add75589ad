/*
 * Sends card records through the ZK card writer to a fake driver and compares the calls the driver
 * wrote down, the returned flag and the log. The driver library keeps its record and preset
 * answers in globals shared by its handles, so making another FakeZk wipes both and has to come
 * before answers are set. Settings reach the writer through a callback and the INI file, which
 * lets a test change them between two sends. The date and hex helpers are checked on their own at
 * the end.
 */
#include "zklock/zk_card_writer.h"

#include <gtest/gtest.h>

#include "foundation/ini_file.h"
#include "foundation/paths.h"
#include "platform/web/user_error.h"
#include "session/session_test_fixture.h"
#include "zk_fake_driver.h"

namespace {

// The clock stands at 2024-07-01 09:05; the encoder is on USB (port 0) at 9600 and the INI file
// names the fake driver.
class ZkWriterTest : public ::testing::Test, public sessiontest::SessionHost {
protected:
    ZkWriterTest() : SessionHost(sessiontest::moment(2024, 7, 1, 9, 5)) {
        zk.ComNo = 5;
        zk.BaudRate = 9600;
        WriteIniText("ZK", "DriverPath", FAKE_ZK_PATH);
    }

    // Clears only the two read-back texts. DoSendData has to start the log anew on each call: the
    // exact comparisons over many cases in a row would fail if the texts piled up.
    bool send(const TCardInfoRec& r) {
        lockinfo.clear();
        retstr.clear();
        return writer.DoSendData(r, log, lockinfo, retstr);
    }
    static TCardInfoRec card(TCardTypes kind, int endDate = 0, int endTime = 0) {
        TCardInfoRec r;
        r.CardType = kind;
        r.EndDate = endDate;
        r.EndTime = endTime;
        return r;
    }

    Tzk zk;
    zktest::FakeZk fake;
    // The callback reads the live zk member and the INI keys, so edits made after the writer is
    // constructed reach the next send.
    TKZ_Sharp writer{[this] { return TZkConfig{zk, ReadZkKeys()}; }};
    std::string log, lockinfo, retstr;
};

// The third WriteCard argument is the date followed by the time as a plain number: 09:05 on 1 July
// gives 20240701905, and midnight adds a single 0. Without an end date a card takes the clock's
// moment or, for lost and group-setting cards, the start of the next day, 202407020. The time sync
// card ending on 31 July is stamped 202408010, the day after, and carries the end itself as data.
TEST_F(ZkWriterTest, EachKindWritesItsDataAndDateTimeBetweenOpenAndClose) {
    struct Case {
        TCardInfoRec rec;
        const char* write;   // the WriteCard call
        const char* logged;  // the entry after "open port success！"
    };
    // Subcode 1 is the digit after the room number in the expected data: building 1, floor 2 and
    // room 5 give 1251, and a guest card adds a 0.
    auto room = [](TCardTypes kind, int build, int floor, int number, int endDate, int endTime) {
        TCardInfoRec r = card(kind, endDate, endTime);
        r.BuildNo = build;
        r.FloorNo = floor;
        r.RoomNo = number;
        r.RoomSubcode = 1;
        return r;
    };
    // 31 is written in hex as 1F and followed by 00. The second kind writes 7 without a leading
    // zero and then 01, so its data is only 3 characters long.
    TCardInfoRec lost = card(TCardTypes::ctlost_1);
    lost.cardnum = 31;
    TCardInfoRec lost2 = card(TCardTypes::ctlost_2);
    lost2.cardnum = 7;
    // The number after the data is its length in characters. It varies with the end time, which is
    // not padded here either: 1230 gives 001230 before the kind's own digits, 800 gives only
    // 00800. Floor 11 ends its data as hex B.
    const Case cases[] = {
        {card(TCardTypes::ctAnthorizing), "WriteCard(0,66,20240701905,00147F80,8,1)",
         "operation success!card type is：0"},
        {card(TCardTypes::ctClose), "WriteCard(0,66,20240701905,0100,4,1)", "operation success!card type is：0"},
        {card(TCardTypes::ctTimeSync, 20240731, 1400), "WriteCard(3,66,202408010,202407311400,12,1)",
         "operation success!card type is：3"},
        {lost, "WriteCard(4,66,202407020,1F00,4,1)", "operation success!card type is：4"},
        {lost2, "WriteCard(4,66,202407020,701,3,1)", "operation success!card type is：4"},
        {room(TCardTypes::CTRoomNumber, 1, 2, 5, 0, 0), "WriteCard(2,66,20240701905,1251,4,1)",
         "operation success!card type：2"},
        {room(TCardTypes::ctGuest, 1, 2, 5, 20240705, 1400), "WriteCard(6,66,202407051400,12510,5,1)",
         "operation success，data：\r\n66:201305051200:0F12500100"},
        // Room 300 on floor 12: C and 12C run together; 09:05 ends the date-time in 905.
        {room(TCardTypes::ctGuest, 1, 12, 300, 20240705, 905), "WriteCard(6,66,20240705905,1C12C10,7,1)",
         "operation success，data：\r\n66:201305051200:0F12500100"},
        {card(TCardTypes::ctCheckOut, 20240705, 1200), "WriteCard(7,66,202407051200,,0,1)",
         "operation success!card type is ：7"},
        {card(TCardTypes::ctGroupNumberSetting), "WriteCard(5,66,202407020,01010101010101,14,1)",
         "operation succuss!card type is：5"},
        {card(TCardTypes::ctGroupNumber, 20240705, 1230), "WriteCard(9,66,202407051230,0012300101,10,1)",
         "operation success!card type is：9"},
        {card(TCardTypes::ctBuilding, 20240705, 1230), "WriteCard(13,66,202407051230,0012300100,10,1)",
         "operation success!card type is：13"},
        {room(TCardTypes::ctFloor, 0, 11, 0, 20240705, 1230), "WriteCard(12,66,202407051230,001230B,7,1)",
         "opeartion success!card type：12"},
        {card(TCardTypes::ctEmergency, 20240705, 800), "WriteCard(10,66,20240705800,008000000,9,1)",
         "operation success!card typs is：10"},
        {card(TCardTypes::ctMaster, 20240705, 0), "WriteCard(11,66,202407050,0000000,7,1)",
         "operation success!card type is：11"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.write);
        zktest::FakeZk again;  // a fresh record for each case
        EXPECT_TRUE(send(c.rec));
        EXPECT_EQ(again.calls(), std::string("OpenPort(0,9600,1)\n") + c.write + "\nClosePort(0)\n");
        EXPECT_EQ(log, std::string("\r\nopen port success！\r\n") + c.logged + "\r\nclose port！");
    }
}

TEST_F(ZkWriterTest, TheSerialEncoderUsesItsPortAndTheIniKeysReplaceTheBuiltInOnes) {
    // One send of any kind is enough to store the built-in keys; the empty fallback in the reads
    // below shows that they come from the file.
    ASSERT_TRUE(send(card(TCardTypes::ctClose)));
    const IniFile ini(ProgramIniFile());
    EXPECT_EQ(ini.ReadString("ZK", "CardNo", ""), "66");
    EXPECT_EQ(ini.ReadString("ZK", "AuthorizingData", ""), "00147F80");
    EXPECT_EQ(ini.ReadString("ZK", "GroupSettingData", ""), "01010101010101");

    zktest::FakeZk fresh;
    // The port now comes from ComNo, 5 instead of 0, and the two edited keys replace 66 and
    // 00147F80, all with the same writer object.
    zk.IsSerialConn = true;
    WriteIniText("ZK", "CardNo", "70");
    WriteIniText("ZK", "AuthorizingData", "00AABBCC");
    EXPECT_TRUE(send(card(TCardTypes::ctAnthorizing)));
    EXPECT_EQ(fresh.calls(), "OpenPort(5,9600,1)\nWriteCard(0,70,20240701905,00AABBCC,8,1)\nClosePort(5)\n");
}

TEST_F(ZkWriterTest, DeviceAnswersDecideTheResultAndThePortIsClosedEveryTime) {
    struct Case {
        const char* name;
        TCardInfoRec rec;
        std::vector<std::pair<const char*, int>> answers;
        bool ok;
        const char* calls;
        const char* lastLogged;
    };
    // For a blank card the second clear decides: -1 from the first still ends in success, -3 from
    // the second does not, and both are tried either way. The three bad end dates or times are
    // noticed after the port is open, so they leave an open and a close with no write between.
    const Case cases[] = {
        {"open below 4",
         card(TCardTypes::ctClose),
         {{"OpenPort", 3}},
         false,
         "OpenPort(0,9600,1)\nClosePort(0)\n",
         "open port fail,error code：3"},
        {"write refused",
         card(TCardTypes::ctClose),
         {{"WriteCard", 2}},
         false,
         "OpenPort(0,9600,1)\nWriteCard(0,66,20240701905,0100,4,1)\nClosePort(0)\n",
         "close port！"},
        {"clear: type fails, data clears",
         card(TCardTypes::ctBlank),
         {{"ClearCard1", -1}},
         true,
         "OpenPort(0,9600,1)\nClearCard(1,1)\nClearCard(2,1)\nClosePort(0)\n",
         "close port！"},
        {"clear: data fails",
         card(TCardTypes::ctBlank),
         {{"ClearCard2", -3}},
         false,
         "OpenPort(0,9600,1)\nClearCard(1,1)\nClearCard(2,1)\nClosePort(0)\n",
         "close port！"},
        {"record card unread",
         card(TCardTypes::CtRecord),
         {{"ReadCardS70", 0}},
         false,
         "OpenPort(0,9600,1)\nReadCardS70(2048,7680,1)\nClosePort(0)\n",
         "close port！"},
        {"guest card without an end date",
         card(TCardTypes::ctGuest, 0, 1400),
         {},
         false,
         "OpenPort(0,9600,1)\nClosePort(0)\n",
         "close port！"},
        {"check-out card ending on 31 June",
         card(TCardTypes::ctCheckOut, 20240631, 1200),
         {},
         false,
         "OpenPort(0,9600,1)\nClosePort(0)\n",
         "close port！"},
        {"emergency card ending at 24:00",
         card(TCardTypes::ctEmergency, 20240705, 2400),
         {},
         false,
         "OpenPort(0,9600,1)\nClosePort(0)\n",
         "close port！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zktest::FakeZk fresh;
        // Answers go in after fresh is built, because its constructor clears the table of results.
        for (auto [call, r] : c.answers) fresh.answer(call, r);
        EXPECT_EQ(send(c.rec), c.ok);
        EXPECT_EQ(fresh.calls(), c.calls);
        EXPECT_TRUE(log.ends_with(std::string("\r\n") + c.lastLogged)) << log;
    }
    // The failure texts carry the device's code.
    zktest::FakeZk fresh;
    fresh.answer("WriteCard", 2);
    send(card(TCardTypes::ctClose));
    EXPECT_NE(log.find("operation fail，error code：2"), std::string::npos) << log;
    // The answer set for WriteCard is still in force but plays no part, since clearing a card
    // writes nothing. The log shows the first clear's success before the second one's code.
    fresh.answer("ClearCard2", -3);
    send(card(TCardTypes::ctBlank));
    EXPECT_NE(log.find("clear card success！\r\noperation fail,error code：-3"), std::string::npos) << log;
}

TEST_F(ZkWriterTest, ARecordCardHandsBackWhatTheCardHolds) {
    // This text reaches the writer because the driver it loads from the same path is the library
    // already in memory, with the same globals.
    fake.cardHolds("lock 7 build 1", "0701 opened 202407010800");
    ASSERT_TRUE(send(card(TCardTypes::CtRecord)));
    EXPECT_EQ(lockinfo, "lock 7 build 1");
    EXPECT_EQ(retstr, "0701 opened 202407010800");
    EXPECT_NE(log.find("\r\nlock 7 build 1\r\n0701 opened 202407010800\r\n"), std::string::npos) << log;
}

// The card sent here needs no ClearCard, yet a driver without that function is refused: the
// functions are looked up before the first call is made.
TEST_F(ZkWriterTest, AMissingOrUnsafeDriverIsRefusedBeforeAnythingIsSent) {
    const std::string missing = dir_.str() + "/no_such_driver.so";
    struct Case {
        std::string path;
        const char* says;
    } cases[] = {
        {"", "is not set"},
        {"libfake_zk.so", "must be a full path"},
        {missing, "was not found"},
        {FAKE_ZK_PARTIAL_PATH, "has no function ClearCard"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        WriteIniText("ZK", "DriverPath", c.path);
        try {
            send(card(TCardTypes::ctClose));
            ADD_FAILURE() << "no error";
        } catch (const web::UserError& e) {
            EXPECT_NE(e.english().find(c.says), std::string::npos) << e.english();
            EXPECT_FALSE(e.arabic().empty());
        }
    }
    EXPECT_EQ(fake.calls(), "");
}

TEST(ZkDateTime, TextsAndCombinedBytes) {
    EXPECT_EQ(GetFullDateTimeString(CombineDate_Time(1305, 20240102)), "202401021305");
    EXPECT_EQ(GetFullDateTimeString(CombineDate_Time(0, 20240229)), "202402290");
    // 2023 has no 29 February and 1260 has 60 minutes; both throw instead of rolling over to a
    // later moment.
    EXPECT_THROW(CombineDate_Time(0, 20230229), std::invalid_argument);
    EXPECT_THROW(CombineDate_Time(1260, 20240101), std::invalid_argument);
    EXPECT_EQ(CombineintAndByte(20, 127, 128), "147F80");
    // Only the low byte of the first value is kept, so 257 becomes 01. Each value takes two digits
    // here, while ZkHex does not pad.
    EXPECT_EQ(CombineintAndByte(256 + 1, 0, 255), "0100FF");
    EXPECT_EQ(ZkHex(0), "0");
}

}  // namespace
