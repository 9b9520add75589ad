#include "database/upgrade.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "database/connection_settings.h"
#include "database/password_hash.h"
#include "foundation/dates.h"
#include "foundation/paths.h"
#include "foundation/text_utils.h"
#include "upgrade_test_support.h"

using upgradetest::RecordingProgress;
using upgradetest::UpgradeDbTest;

namespace {

// The program paths point at a folder of the test's own: the default administrator password is
// read from (and written back to) its program INI file.
class UpgradeLadderTest : public UpgradeDbTest {
protected:
    UpgradeLadderTest() : previousPaths_(GetProgramPaths()) { SetSessionPaths(dir_.str()); }
    ~UpgradeLadderTest() override {
        if (previousClock_) SetClock(*previousClock_);
        SetProgramPaths(previousPaths_);
    }
    void fixClock(int year, int month, int day, int hour, int minute) {
        const DateTimeValue t = EncodeDateValue(year, month, day) + EncodeTimeValue(hour, minute);
        auto previous = SetClock([t] { return t; });
        if (!previousClock_) previousClock_ = std::move(previous);
    }
    TUpgradeResult upgrade(RecordingProgress* progress = nullptr) { return UpgradeDatabase(conn, progress); }
    void expectNoProblems() { EXPECT_EQ(log.count("Update Problem"), 0u) << log.all(); }

    testsupport::TempDir dir_;
    ProgramPaths previousPaths_;
    std::optional<ClockFunction> previousClock_;
};

TEST(UpgradeVersion, ParsesThreeWholeNumbers) {
    const TSchemaVersion v = ParseSchemaVersion("4.0.169");
    EXPECT_EQ(v.Major, 4);
    EXPECT_EQ(v.Minor, 0);
    EXPECT_EQ(v.Build, 169);
    for (const char* bad : {"4.0", "4.0.x", "", "4..1", "a.b.c"})
        EXPECT_THROW(ParseSchemaVersion(bad), std::invalid_argument) << bad;
}

TEST_P(UpgradeLadderTest, ACurrentDatabaseGetsOnlyTheStepsOfEveryCall) {
    createCurrent();
    EXPECT_FALSE(hasTable("Municipality_Loger"));
    RecordingProgress progress;
    const TUpgradeResult first = upgrade(&progress);
    EXPECT_FALSE(first.Upgraded);
    EXPECT_EQ(progress.shows, 1);
    EXPECT_EQ(progress.frees, 1) << "the form goes again";
    EXPECT_EQ(storedVersion(), "4.0.172");

    EXPECT_TRUE(hasTable("Municipality_Loger"));
    for (const char* table : {"Bills_a", "Bills_b"}) {
        EXPECT_TRUE(hasColumn(table, "Last_Municipality_Id")) << table;
        EXPECT_TRUE(hasColumn(table, "Last_Municipality_RequestId")) << table;
    }
    EXPECT_TRUE(hasColumn("Customers", "VAT_NO"));
    for (const char* column : {"Recovered", "CancelId", "DaycloseDay", "UseOLdRoom", "DelteWithCharge"})
        EXPECT_TRUE(hasColumn("SCTH_Loger", column)) << column;
    EXPECT_EQ(count("ErrorCodeList"), 85 + 6);
    EXPECT_EQ(count("ErrorCodeList", "servicename = 'GetTransactionIDByBookingNo' AND ErrorCode = 304"), 1);
    EXPECT_FALSE(hasColumn("Reservations", "chargeableDays")) << "only a checkpoint adds it";
    expectNoProblems();

    // A second login changes nothing; code rate types emptied by hand come back.
    const auto snapshot = schemaSnapshot();
    sql().exec("DELETE FROM RateTypes");
    EXPECT_FALSE(upgrade().Upgraded);
    EXPECT_EQ(schemaSnapshot(), snapshot);
    EXPECT_EQ(count("ErrorCodeList"), 85 + 6);
    EXPECT_EQ(count("RateTypes"), 4);
    EXPECT_EQ(scalar("SELECT SCTH_RentTypeId FROM RateTypes WHERE Rate_type = 1").toInt(), 3);
    expectNoProblems();
}

// A database made before the board kept change marks gets the table, the triggers and the cached
// tiles' rules key at the next login, and its changes leave marks from then on.
TEST_P(UpgradeLadderTest, ADatabaseWithoutTheBoardsChangeMarksGetsThemAtTheNextLogin) {
    createCurrent();
    const bool server = sql().engine() == db::Engine::Server;
    for (const char* table : {"units", "unittypes", "bills_a", "bills_b", "bills_c", "reservations", "customers"}) {
        if (server) {
            sql().exec(std::string("DROP TRIGGER IF EXISTS vw_uc_") + table + " ON " + table);
        } else {
            for (const char* op : {"insert", "update", "delete"})
                sql().exec(std::string("DROP TRIGGER IF EXISTS vw_uc_") + table + "_" + op);
        }
    }
    sql().exec("DROP TABLE UnitChanges");
    sql().exec("ALTER TABLE CurrentUnitsInfo DROP COLUMN Rules_key");
    EXPECT_FALSE(upgrade().Upgraded);
    EXPECT_TRUE(hasTable("UnitChanges"));
    EXPECT_TRUE(hasColumn("CurrentUnitsInfo", "Rules_key"));
    sql().exec(
        "INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Voucher_id, Unit_id, "
        "Deleted) VALUES "
        "(1, 1, 20240701, 0, 900, 0, '101', 0)");
    sql().exec("UPDATE Reservations SET Deleted = 1 WHERE Trans_id = 1");
    EXPECT_EQ(count("UnitChanges", "Hotel_id = 1 AND Unit_id = '101'"), 3)
        << "the insert, and the update as it was and is";
    expectNoProblems();
}

// A database made before sessions followed their user's rights gets the version at the next login, 0
// in the rows it holds.
TEST_P(UpgradeLadderTest, ADatabaseWithoutTheRightsVersionGetsItAtTheNextLogin) {
    createCurrent();
    sql().exec("ALTER TABLE secUsers DROP COLUMN Rights_version");
    sql().exec("INSERT INTO secUsers (Hotel_id, User_id, Parent_id, User_name) VALUES (1, 7, 1, 'Sara')");
    EXPECT_FALSE(upgrade().Upgraded);
    ASSERT_TRUE(hasColumn("secUsers", "Rights_version"));
    EXPECT_EQ(sql().scalar("SELECT Rights_version FROM secUsers WHERE User_id = 7").toInt(), 0);
    expectNoProblems();
}

// A database made before device cookies were bound to a trust epoch gets the column at the next login:
// empty in the rows it holds, which is a key as good as any other until the user's browsers are
// forgotten, and wide enough for the keys written then.
TEST_P(UpgradeLadderTest, ADatabaseWithoutTheTrustKeyGetsItAtTheNextLogin) {
    createCurrent();
    sql().exec("ALTER TABLE secUsers DROP COLUMN Trust_key");
    sql().exec("INSERT INTO secUsers (Hotel_id, User_id, Parent_id, User_name) VALUES (1, 7, 1, 'Sara')");
    EXPECT_FALSE(upgrade().Upgraded);
    auto key = [&] { return sql().scalar("SELECT Trust_key FROM secUsers WHERE User_id = 7").toString(); };
    EXPECT_EQ(key(), "");
    sql().exec("UPDATE secUsers SET Trust_key = ? WHERE User_id = 7", {std::string(32, 'f')});
    EXPECT_EQ(key(), std::string(32, 'f'));
    expectNoProblems();
}

// A database made before bills named a writer of another hotel gets the column at the next login.
TEST_P(UpgradeLadderTest, ADatabaseWithoutTheBillWritersHotelGetsItAtTheNextLogin) {
    createCurrent();
    for (const char* table : {"Bills_a", "Bills_b"})
        sql().exec(std::string("ALTER TABLE ") + table + " DROP COLUMN User_Hotel_ID");
    EXPECT_FALSE(upgrade().Upgraded);
    for (const char* table : {"Bills_a", "Bills_b"}) EXPECT_TRUE(hasColumn(table, "User_Hotel_ID")) << table;
    expectNoProblems();
}

// A database of 4.0.170 gets each group reservation's link to its rent: the one its conversion made, read
// from the members it converted (their stay rows carry the rent's line). Group 5 was converted into rent 2.
// Earlier builds put a member converted alone under his reservation group's number: member 61 of group 6
// under 6, which no group rent has yet (the rent that next took it would count him), leaves it; member 71
// of group 7 under rent 7 of another group is named in the daily log and left as it was, his papers and
// payments with him. Group 8's conversion made rent 8 (member 81 carries its line), and member 82, converted
// alone, stands under his group's number, which is that rent's: he sits where he belongs, unnamed.
TEST_P(UpgradeLadderTest, GroupReservationsGetTheirRentsAndMembersLeaveNumbersNoRentHas) {
    createCurrent();
    setVersion("4.0.170");
    sql().exec("ALTER TABLE Reservations_Group_Main DROP COLUMN Converted_Rent_BillID");
    for (int rent : {2, 7, 8})
        sql().exec(
            "INSERT INTO Bills_AMainGroups (Hotel_id, Main_Bill_id, Bill_date, Bill_dateH, Cust_id) VALUES (1, ?, "
            "20240701, 0, 3)",
            {rent});
    for (auto [group, trans, bill, mainBill, line] :
         {std::tuple{5, 51, 10, 2, 1}, {6, 61, 11, 6, 0}, {7, 71, 12, 7, 0}, {8, 81, 13, 8, 1}, {8, 82, 14, 8, 0}}) {
        if (trans != 82)
            sql().exec(
                "INSERT INTO Reservations_Group_Main (Hotel_id, Main_Trans_id, Trans_date, Trans_dateH, Trans_time, "
                "Voucher_id) VALUES (1, ?, 20240620, 0, 900, 0)",
                {group});
        sql().exec(
            "INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Voucher_id, "
            "Main_Trans_id, Main_Trans_Row, Converted_TRent, Deleted, Converted_Rent_BillID) VALUES (1, ?, 20240620, "
            "0, 900, 0, ?, 1, 1, 1, ?)",
            {trans, group, bill});
        sql().exec(
            "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Main_Bill_id) VALUES (1, ?, "
            "20240701, 0, 3, ?)",
            {bill, mainBill});
        sql().exec(
            "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Main_Bill_id, Main_Row_id) VALUES (1, "
            "?, 1, 3, '101', ?, ?)",
            {bill, mainBill, line});
    }
    EXPECT_TRUE(upgrade().Upgraded);
    expectNoProblems();
    auto of = [&](const std::string& sql, int key) { return scalar(sql, {key}).toCurrency().toString(); };
    for (auto [group, rent] : {std::pair{5, "2"}, {6, "0"}, {7, "0"}, {8, "8"}})
        EXPECT_EQ(of("SELECT Converted_Rent_BillID FROM Reservations_Group_Main WHERE Main_Trans_id = ?", group), rent)
            << group;
    for (auto [bill, mainBill] : {std::pair{10, "2"}, {11, "0"}, {12, "7"}, {13, "8"}, {14, "8"}}) {
        EXPECT_EQ(of("SELECT Main_Bill_id FROM Bills_a WHERE Bill_id = ?", bill), mainBill) << bill;
        EXPECT_EQ(of("SELECT Main_Bill_id FROM Bills_b WHERE Bill_id = ?", bill), mainBill) << bill;
    }
    EXPECT_EQ(log.count("Group member's bill 12 of hotel 1 stands under group rent 7"), 1u) << log.all();
    EXPECT_EQ(log.count("Group member's bill"), 1u);
}

// A database made before a group payment's share of another hotel was linked gets the link's table at
// the next login, and each earlier share whose grouping voucher holds just its two halves is linked:
// grouping voucher 1 paid reservation 4 of hotel 2 (chain 9) from hotel 1, grouping voucher 2 the bill
// reservation 6 of hotel 2 became, from hotel 1, and grouping voucher 3 two shares that cannot be told
// apart.
TEST_P(UpgradeLadderTest, ADatabaseWithoutTheShareLinksGetsTheirTableAndItsEarlierSharesAtTheNextLogin) {
    createCurrent();
    sql().exec("DROP TABLE GrVoucherTransfer");
    for (auto [trans, chain, bill] : {std::tuple{4, 9, 0}, {6, 11, 70}})
        sql().exec(
            "INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Voucher_id, "
            "Unique_Trans_ID, Converted_Rent_BillID) VALUES (2, ?, 20240701, 0, 900, 0, ?, ?)",
            {trans, chain, bill});
    struct Half {
        int hotel, type, id, parent, bill, amount;
    };
    for (const Half& h : {Half{1, 0, 10, 1, 0, 150},
                          {2, 2, 20, 1, -4, 150},
                          {1, 0, 11, 2, 0, 70},
                          {2, 2, 21, 2, 70, 70},
                          {1, 0, 12, 3, 0, 5},
                          {1, 0, 13, 3, 0, 5},
                          {2, 2, 22, 3, -4, 5},
                          {2, 2, 23, 3, -4, 5}})
        sql().exec(
            "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Bill_id, Credits, Is_Transfer, "
            "Parent_Voucher_id) VALUES (?, ?, ?, ?, ?, 1, ?)",
            {h.hotel, h.type, h.id, h.bill, h.amount, h.parent});
    EXPECT_FALSE(upgrade().Upgraded);
    ASSERT_TRUE(hasTable("GrVoucherTransfer"));
    const db::Recordset links = sql().query(
        "SELECT Hotel_id, Voucher_ID_From, GrVoucher_id, Hotel_ID_To, Voucher_ID_To, Is_Backup, Unique_Trans_ID, "
        "Amount FROM GrVoucherTransfer ORDER BY GrVoucher_id");
    ASSERT_EQ(links.recordCount(), 2u);
    std::string rows;
    for (const auto& row : links.rows()) {
        for (const db::Variant& v : row) rows += v.toCurrency().toString() + " ";
        rows += "| ";
    }
    EXPECT_EQ(rows, "1 10 1 2 20 0 9 150 | 1 11 2 2 21 0 11 70 | ");
    expectNoProblems();
}

TEST_P(UpgradeLadderTest, CardNumbersKeptWholeBeforeAreMaskedAtTheNextLogin) {
    createCurrent();
    // Card (2), cash (1) and cheque (3) payments; only the card's number is the guest's secret.
    struct Row {
        int id, method;
        const char* number;
        const char* after;
    };
    const Row rows[] = {{1, 2, "4111 1111 1111 1111", "************1111"},
                        {2, 2, "************1111", "************1111"},
                        {3, 2, "1234", "1234"},
                        {4, 3, "0012345678", "0012345678"},
                        {5, 1, "", ""}};
    for (const Row& r : rows) {
        sql().exec(
            "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Pay_method, Check_id) VALUES (1, 1, ?, "
            "?, ?)",
            {r.id, r.method, r.number});
        sql().exec("INSERT INTO GrVouchers (Hotel_id, GrVoucher_id, Pay_method, Check_id) VALUES (1, ?, ?, ?)",
                   {r.id, r.method, r.number});
    }
    upgrade();
    for (const Row& r : rows) {
        EXPECT_EQ(scalar("SELECT Check_id FROM Vouchers WHERE Voucher_id = ?", {r.id}).toString(), r.after) << r.id;
        EXPECT_EQ(scalar("SELECT Check_id FROM GrVouchers WHERE GrVoucher_id = ?", {r.id}).toString(), r.after) << r.id;
    }
    expectNoProblems();
}

TEST_P(UpgradeLadderTest, AnOlderDatabaseClimbsEveryCheckpointFromItsBuild) {
    createCurrent();
    fixClock(2024, 5, 1, 14, 5);
    sql().exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (1, 'H')");
    sql().exec(
        "INSERT INTO Customers (Hotel_id, Cust_id, Cust_name, ID_type, CustomerTypeId) VALUES "
        "(1, 1, 'a;b;c', 4, 2), (1, 2, 'plain', 1, 4)");
    sql().exec(
        "INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Voucher_id, "
        "Cancel_Reason_Id) "
        "VALUES (1, 1, 20240101, 0, 900, 0, 3)");
    // Checked-out stay rows: one ending in the future, one that ended this morning; an open one.
    sql().exec(
        "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Checked_out, Date_out, Time_out) VALUES "
        "(1, 1, 1, 1, 1, 20240510, 1200), (1, 2, 1, 1, 1, 20240501, 900), (1, 3, 1, 1, 0, 20240510, 1200)");
    sql().exec("INSERT INTO Lists (Hotel_id, List_Id, Item_Id, Name_a, Name_e) VALUES (1, 5, 7, 'x', 'x')");

    // What checkpoints 85 to 145 add is taken away again.
    for (auto [table, column] : {std::pair{"Bills_b", "Calc_First_Day"},
                                 {"Units", "Clean_Reset_Date"},
                                 {"Units", "Is_Suite_Unit"},
                                 {"Customers", "PurposeOfVisit_ID"},
                                 {"Lists", "SCTH_ID"},
                                 {"SCTH_Loger", "SCTH_Capacity"}})
        sql().exec("ALTER TABLE " + std::string(table) + " DROP COLUMN " + column);
    sql().exec("DROP TABLE RentType");
    sql().exec("DROP TABLE " + sqlName(sql().engine(), "Nationalities-Shomos"));
    setVersion("4.0.80");

    RecordingProgress progress;
    const TUpgradeResult result = upgrade(&progress);
    EXPECT_TRUE(result.Upgraded);
    EXPECT_EQ(result.VersionText, "4.0.172");
    EXPECT_EQ(storedVersion(), "4.0.172");
    EXPECT_TRUE(progress.showing) << "the form stays after an upgrade";
    expectNoProblems();
    EXPECT_EQ(log.count("Updated to Ver:108"), 1u);

    for (auto [table, column] : {std::pair{"Bills_b", "Calc_First_Day"},
                                 {"Units", "Clean_Reset_Date"},
                                 {"Units", "Is_Suite_Unit"},
                                 {"Customers", "PurposeOfVisit_ID"},
                                 {"Lists", "SCTH_ID"},
                                 {"SCTH_Loger", "SCTH_Capacity"},
                                 {"Reservations", "chargeableDays"}})
        EXPECT_TRUE(hasColumn(table, column)) << table << "." << column;
    EXPECT_EQ(count("RentType"), 4);
    EXPECT_EQ(count(sqlName(sql().engine(), "Nationalities-Shomos")), 316);
    EXPECT_EQ(count("ErrorCodeList", "servicename = 'OccupanyUpdate' AND ErrorCode BETWEEN 7 AND 17"), 11);

    // Rows the checkpoints repair...
    EXPECT_EQ(scalar("SELECT Cust_name FROM Customers WHERE Cust_id = 1").toString(), "abc");
    EXPECT_EQ(count("Customers", "PurposeOfVisit_ID = 0"), 2);
    EXPECT_EQ(count("Bills_b", "Bill_id = 1 AND Date_out = 20240501 AND Time_out = 1405"), 1);
    EXPECT_EQ(count("Lists", "Hotel_id = 1 AND List_Id = 5 AND Item_Id BETWEEN 8 AND 27"), 20);
    EXPECT_EQ(count("Lists", "Hotel_id = 1 AND List_Id = 3"), 183);
    EXPECT_EQ(scalar("SELECT SCTH_ID FROM Lists WHERE Hotel_id = 1 AND List_Id = 3 AND Item_Id = 966").toInt(), 113);
    // ...and rows they leave alone: columns the database already had keep their values.
    EXPECT_EQ(count("Bills_b", "Bill_id = 2 AND Date_out = 20240501 AND Time_out = 900"), 1);
    EXPECT_EQ(count("Bills_b", "Bill_id = 3 AND Date_out = 20240510"), 1);
    EXPECT_EQ(scalar("SELECT CustomerTypeId FROM Customers WHERE Cust_id = 2").toInt(), 4);
    EXPECT_EQ(scalar("SELECT Cancel_Reason_Id FROM Reservations WHERE Trans_id = 1").toInt(), 3);

    // The next login finds it current.
    const auto snapshot = schemaSnapshot();
    const auto lists = count("Lists");
    EXPECT_FALSE(upgrade().Upgraded);
    EXPECT_EQ(schemaSnapshot(), snapshot);
    EXPECT_EQ(count("Lists"), lists);
}

TEST_P(UpgradeLadderTest, ThePlatformCodeTablesGetTheirMissingCodes) {
    createCurrent();
    // From the oldest build of major 4 and from the last build before the current one.
    for (const char* version : {"4.0.0", "4.0.168"}) {
        SCOPED_TRACE(version);
        sql().exec("DROP TABLE Genders");
        sql().exec("DROP TABLE PaymentTypes");
        sql().exec("DELETE FROM RentType WHERE RentTypeId IN (2, 4)");
        sql().exec("UPDATE RentType SET RentTypeNameEn = 'Per day' WHERE RentTypeId = 1");
        setVersion(version);

        EXPECT_TRUE(upgrade().Upgraded);
        expectNoProblems();
        EXPECT_EQ(count("Genders"), 3);
        EXPECT_EQ(count("PaymentTypes"), 7);
        EXPECT_EQ(count("RentType"), 4);
        EXPECT_EQ(scalar("SELECT RentTypeNameEn FROM RentType WHERE RentTypeId = 4").toString(), "Monthly");
        EXPECT_EQ(scalar("SELECT RentTypeNameEn FROM RentType WHERE RentTypeId = 1").toString(), "Per day")
            << "a code the database holds keeps its name";
    }
}

TEST_P(UpgradeLadderTest, EveryCheckpointRunsCleanlyOnTheCurrentLayout) {
    createCurrent();
    setVersion("4.0.0");
    const TUpgradeResult result = upgrade();
    EXPECT_TRUE(result.Upgraded);
    EXPECT_EQ(storedVersion(), "4.0.172");
    expectNoProblems();
    // Beyond the steps of every call, the checkpoints add only what no new database has.
    for (const char* table : {"Reservations", "BackupReservations"}) EXPECT_TRUE(hasColumn(table, "chargeableDays"));
    EXPECT_EQ(count("RoomCleanStatus"), 4);
    EXPECT_EQ(count("PayMethods"), 7);
}

TEST_P(UpgradeLadderTest, VersionsOutsideTheLadder) {
    createCurrent();
    sql().exec("DROP TABLE RentType");

    // An older major that is not 3 walks no checkpoint but is written current.
    setVersion("2.0.1");
    const TUpgradeResult result = upgrade();
    EXPECT_TRUE(result.Upgraded);
    EXPECT_EQ(result.VersionText, "4.0.172") << "the message names the version reached";
    EXPECT_EQ(storedVersion(), "4.0.172");
    EXPECT_FALSE(hasTable("RentType"));

    // A newer build's database is refused before any step: its version stays and nothing is made.
    sql().exec("DROP TABLE Municipality_Loger");
    for (const char* version : {"4.0.173", "4.1.0", "5.0.0"}) {
        setVersion(version);
        EXPECT_THROW(upgrade(), TNewerSchema) << version;
        EXPECT_EQ(storedVersion(), version);
        EXPECT_FALSE(hasTable("Municipality_Loger")) << version;
    }

    // A malformed version stops the run before any checkpoint; nothing is written.
    for (const char* version : {"4.0", "4.0.x"}) {
        setVersion(version);
        EXPECT_THROW(upgrade(), std::invalid_argument) << version;
        EXPECT_EQ(storedVersion(), version);
    }

    // Without a version row the database counts as current.
    sql().exec("DELETE FROM Settings WHERE Setting_id = 1");
    EXPECT_FALSE(upgrade().Upgraded);
    EXPECT_EQ(storedVersion(), "4.0.172");
}

TEST_P(UpgradeLadderTest, AFormerMajorVersionMovesItsUsers) {
    createCurrent();
    sql().exec("CREATE TABLE sec_Users (User_id INTEGER, User_name VARCHAR(50), User_pass VARCHAR(50))");
    sql().exec("INSERT INTO sec_Users VALUES (0, 'system', ''), (1, 'Ali', 'pw1'), (2, 'Sara', '')");
    sql().exec("CREATE TABLE sec_Perm (User_id INTEGER)");
    sql().exec("DROP TABLE secUsers");
    setVersion("3.5.9");

    const TUpgradeResult result = upgrade();
    EXPECT_TRUE(result.Upgraded);
    EXPECT_EQ(result.VersionText, "4.0.172");
    EXPECT_EQ(storedVersion(), "4.0.172");
    EXPECT_FALSE(hasTable("sec_Users"));
    EXPECT_FALSE(hasTable("sec_Perm"));
    EXPECT_TRUE(hasTable("Table_03"));

    EXPECT_EQ(count("secUsers"), 4);
    EXPECT_EQ(count("secUsers", "Hotel_id = 1"), 4);
    EXPECT_EQ(scalar("SELECT User_name FROM secUsers WHERE User_id = 1").toString(), "Administrators الإدارة");
    auto pass = [&](int id) { return scalar("SELECT User_pass FROM secUsers WHERE User_id = ?", {id}); };
    EXPECT_TRUE(VerifyUserPassword(pass(2).toString(), DefaultAdminPassword(ProgramIniFile())).ok);
    EXPECT_EQ(scalar("SELECT User_name FROM secUsers WHERE User_id = 3").toString(), "Ali");
    EXPECT_TRUE(IsPasswordHash(pass(3).toString()));
    EXPECT_TRUE(VerifyUserPassword(pass(3).toString(), "pw1").ok);
    EXPECT_TRUE(pass(4).isNull()) << "no password, no login";
}

TEST_P(UpgradeLadderTest, AFailingMajor3StepStopsTheRunAndMovesNoUser) {
    createCurrent();
    sql().exec("DROP TABLE secUsers");
    sql().exec("CREATE TABLE sec_Users (User_id INTEGER, User_name VARCHAR(50), User_pass VARCHAR(50))");
    sql().exec("INSERT INTO sec_Users VALUES (1, 'Ali', 'a'), (1, 'Twin', 'b')");
    setVersion("3.0.1");
    EXPECT_THROW(upgrade(), db::Error);
    EXPECT_EQ(storedVersion(), "3.0.1");
    EXPECT_EQ(count("secUsers"), 0) << "the users move together or not at all";
    EXPECT_TRUE(hasTable("sec_Users"));
}

TEST_P(UpgradeLadderTest, SettingValuesBecomeTextAndKeepTheirValues) {
    createCurrent();
    conn.SaveSetting(100, "SetupData.FirmInfo.FirmName", "فندق النخيل");
    if (GetParam() == "postgres") sql().exec("ALTER TABLE Settings ALTER COLUMN Setting_value TYPE VARCHAR(128)");
    setVersion("4.0.149");
    EXPECT_TRUE(upgrade().Upgraded);
    EXPECT_EQ(scalar("SELECT Setting_value FROM Settings WHERE Setting_id = 100").toString(), "فندق النخيل");
    for (const auto& c : sql().columns("Settings")) {
        if (SameText(c.name, "Setting_value")) {
            EXPECT_EQ(c.type, db::ColumnType::Text);
        }
    }
    EXPECT_FALSE(hasColumn("Settings", "Setting_value2"));
    expectNoProblems();
}

TEST_P(UpgradeLadderTest, TheOldestLayoutClimbsThroughBothLadders) {
    sql().exec("CREATE TABLE Options (Option_name VARCHAR(50), User_id INTEGER, Option_data VARCHAR(250))");
    sql().exec(
        "INSERT INTO Options VALUES ('Version', 0, '3.0.9'), ('firminfo.firmname', 0, 'فندق'), "
        "('DayStart', 0, '1300'), ('UseDayCheck', 0, '0'), ('DayStart', 7, '900')");
    sql().exec("CREATE TABLE sec_Users (User_id INTEGER, User_name VARCHAR(50), User_pass VARCHAR(50))");
    sql().exec("INSERT INTO sec_Users VALUES (1, 'Ali', 'pw1'), (2, 'Sara', 'pw2'), (5, 'Omar', '')");
    sql().exec(
        "CREATE TABLE Customers (Cust_id NUMERIC(19,4) NOT NULL, Cust_name VARCHAR(60), Birth_Date INTEGER, "
        "ID_date INTEGER, ID_type SMALLINT, PRIMARY KEY (Cust_id))");
    sql().exec("INSERT INTO Customers VALUES (1, 'Ali', 19800101, 20200101, 4)");
    sql().exec(
        "CREATE TABLE Vouchers (Voucher_type SMALLINT NOT NULL, Voucher_id INTEGER NOT NULL, "
        "Voucher_date INTEGER, Check_date INTEGER, Pay_method SMALLINT, PRIMARY KEY (Voucher_type, Voucher_id))");
    sql().exec("INSERT INTO Vouchers VALUES (0, 1, 20230101, 0, NULL)");
    sql().exec(
        "CREATE TABLE VoucherTypes (Voucher_type SMALLINT NOT NULL PRIMARY KEY, Name_a VARCHAR(50), "
        "Name_e VARCHAR(50))");
    sql().exec("INSERT INTO VoucherTypes VALUES (0, 'a', 'Collecting slip'), (5, 'x', 'old five')");

    const TUpgradeResult result = upgrade();
    EXPECT_TRUE(result.Upgraded);
    EXPECT_EQ(result.VersionText, "4.0.172");
    EXPECT_EQ(storedVersion(), "4.0.172");
    EXPECT_EQ(log.count("Updated to Ver:3.0.10"), 1u);
    EXPECT_EQ(log.count("Updated to Ver:3.0.76"), 1u);
    EXPECT_EQ(log.count("Updated to Ver:3.0.12"), 0u) << "renumbering steps are not logged";

    // The users: group 3 and its administrator 4, the former users under their own ids.
    EXPECT_EQ(scalar("SELECT User_name FROM secUsers WHERE User_id = 3 AND Parent_id = 0").toString(), "Administrator");
    EXPECT_EQ(scalar("SELECT User_name FROM secUsers WHERE User_id = 4 AND Parent_id = 3").toString(), "admin");
    EXPECT_EQ(count("secUsers", "Parent_id = 3 AND User_id IN (1, 2, 5)"), 3);
    EXPECT_TRUE(VerifyUserPassword(scalar("SELECT User_pass FROM secUsers WHERE User_id = 2").toString(), "pw2").ok);
    EXPECT_TRUE(scalar("SELECT User_pass FROM secUsers WHERE User_id = 5").isNull());
    EXPECT_EQ(count("secUsers", "Hotel_id = 1"), 5);
    EXPECT_FALSE(hasTable("sec_Users"));

    // The options became settings of hotel 1; a missing option was written with its default.
    auto setting = [&](int id) {
        return scalar("SELECT Setting_value FROM Settings WHERE Hotel_id = 1 AND User_ID = -1 AND Setting_id = ?", {id})
            .toString();
    };
    EXPECT_EQ(setting(100), "فندق");
    EXPECT_EQ(setting(136), "1300");
    EXPECT_EQ(setting(138), "False");
    EXPECT_EQ(setting(135), "True");
    EXPECT_EQ(setting(115), "ريال");
    EXPECT_EQ(count("Options", "Option_name = 'AutoPreparing' AND User_id = 0"), 1);

    // The old rows joined hotel 1 under the keys of today, with their dates' twins.
    EXPECT_EQ(scalar("SELECT Birth_DateH FROM Customers WHERE Cust_id = 1 AND Hotel_id = 1").toInt(),
              SwitchCalendarDate(19800101));
    TDBUpgradeRunner run(conn);
    EXPECT_EQ(run.PrimaryKeyColumns("Customers").size(), 2u);
    EXPECT_EQ(count("Vouchers", "Pay_method = 0 AND Hotel_id = 1"), 1);
    EXPECT_EQ(scalar("SELECT Name_e FROM VoucherTypes WHERE Voucher_type = 5").toString(), "Insurance Collecting slip");
    EXPECT_EQ(count("VoucherTypes", "Voucher_type IN (6, 7, 8, 9, 10)"), 5);

    // And the next login finds it current.
    EXPECT_FALSE(upgrade().Upgraded);
}

VW_INSTANTIATE_ENGINES(UpgradeLadderTest);

}  // namespace
