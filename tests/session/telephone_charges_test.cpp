/*
 * Checks how phone calls are priced and charged to a guest's bill. The first tests price calls
 * held in memory, with options and rules built by hand. The later ones use two databases, the
 * session's own for bills and units and a separate SQLite file for the calls, and follow a charge
 * through its steps: find the calls by extension and time, price them, book one service row, then
 * stamp the calls with the bill so that they are not charged again.
 */
#include "session/telephone_charges.h"

#include <gtest/gtest.h>

#include "session_test_fixture.h"
#include "support/calls_database.h"

using billtest::kHotel;
using billtest::kUser;
using db::Currency;
using sessiontest::money;

namespace {

db::DateTime at(int y, int mo, int d, int h, int mi, int s = 0) {
    return db::DateTime{y, mo, d, h, mi, s};
}

// Option set 1 as the product ships it, with a tariff of 0.4 for calls of type 3.
TCommCosting shippedCosting() {
    TCommCosting costing;
    // The rules are set in memory, so they are marked as loaded; no call-accounting file takes
    // part in these tests.
    costing.RulesLoaded = true;
    costing.Rules.resize(1);  // a rule without conditions or action changes no tariff
    return costing;
}

// A call from extension 101 late on a Tuesday evening, which the rule tests rely on. Tariff type 0
// makes the tariff a price per unit, 1 the price of a single unit and 2 the price of the whole
// call.
TCallInfoRec phoneCall(int type, int seconds, const char* tariff = "0.4", int tariffType = 0) {
    TCallInfoRec c;
    c.Call_type = type;
    c.Duration = seconds;
    c.Tariff = money(tariff);
    c.Tariff_Type = tariffType;
    c.Ext = 101;
    c.Call_date = at(2024, 3, 5, 23, 30);
    return c;
}

TCostingRule ruleOn(int condition, int op, db::Variant a, db::Variant b, int action, const char* value) {
    TCostingRule r;
    // The condition number is the index into the rule's conditions. The four values are whether it
    // is active, the operator and its two operands; the second operand counts just for a range.
    r.Conditions[static_cast<std::size_t>(condition)] = {true, op, std::move(a), std::move(b)};
    r.ActionType = action;
    r.ActionValue = money(value);
    return r;
}

}  // namespace

TEST(CallCosting, UnitsMinimumChargeAndExtras) {
    struct {
        const char* name;
        // Pricing writes the units, and a tariff changed by a rule, back into the call, so the
        // calls cannot be const.
        TCallInfoRec call;
        TCommOptionSet set;
        // By default a unit is 60 seconds and the minimum charge is 1. So 61 seconds make 2 units,
        // 2 × 0.4 = 0.8, raised to 1. Per second, 90 seconds cost 90 × 0.4 / 60 = 0.6, also raised
        // to 1, while 300 seconds cost 2 and stay above it.
        const char* cost;
        int units;
    } cases[] = {
        {"a started unit from NextCall on counts whole, then the minimum charge", phoneCall(3, 61), {}, "1", 2},
        {"three whole units", phoneCall(3, 180), {}, "1.2", 3},
        {"type 2 is free whatever its length", phoneCall(2, 600), {}, "0", 0},
        {"a tariff of type 2 is the price", phoneCall(4, 600, "3.75", 2), {}, "3.75", 0},
        {"a tariff of type 1 is one unit", phoneCall(3, 600, "2", 1), {}, "2", 1},
        {"a call of IgnoreTime seconds is free", phoneCall(3, 5), {.IgnoreTime = 5}, "0", 0},
        {"one second longer is priced", phoneCall(3, 6), {.IgnoreTime = 5, .MinCharge = {}}, "0.4", 1},
        {"free time comes off first", phoneCall(3, 130), {.FreeTime = 10, .MinCharge = {}}, "0.8", 2},
        {"per second", phoneCall(3, 90), {.CostPerSec = true}, "1", 90},
        {"per second above the minimum", phoneCall(3, 300), {.CostPerSec = true}, "2", 300},
        {"an extra amount", phoneCall(3, 180), {.ExtraCost = money("0.5")}, "1.7", 3},
        {"an extra percentage when there is no extra amount",
         phoneCall(3, 180),
         {.ExtraPercent = money("10")},
         "1.32",
         3},
        {"a call type without an option set", phoneCall(7, 180), {}, "0", 0},
    };
    for (auto& c : cases) {
        TCommCosting costing = shippedCosting();
        // All option sets get the case's values, so the result does not depend on which set the
        // call type picks.
        for (auto& set : costing.Options.Option) set = c.set;
        EXPECT_EQ(PriceCall(costing, c.call), money(c.cost)) << c.name;
        // Holds the right value only after PriceCall has run on the same call.
        EXPECT_EQ(c.call.Units, c.units) << c.name;
    }
}

TEST(CallCosting, TheFirstMatchingRuleChangesTheTariff) {
    TCommCosting costing = shippedCosting();
    // Type 3 calls use the first option set. With the minimum charge of 1 left in, the charges of
    // 0.1 and 0.4 further down would both come out as 1.
    costing.Options.Option[0].MinCharge = {};
    // Order decides, as the search stops at the first match. Action 1 adds a percentage to the
    // tariff, 2 adds an amount and 3 replaces it.
    costing.Rules = {
        ruleOn(ccExt, coEqual, 102, 0, 3, "9"),  // another extension: no match
        ruleOn(ccTime, coBetween, at(1899, 12, 30, 22, 0), at(1899, 12, 30, 6, 0), 1, "50"),  // night: +50 %
        ruleOn(ccExt, coEqual, 101, 0, 2, "1"),  // matches too, but comes later
    };
    TCallInfoRec night = phoneCall(3, 120);
    EXPECT_EQ(PriceCall(costing, night), money("1.2"));  // 2 units × 0.6
    EXPECT_EQ(night.Tariff, money("0.6"));

    TCallInfoRec noon = phoneCall(3, 120);
    // Noon lies outside the night rule's hours, so the third rule gets its turn.
    noon.Call_date = at(2024, 3, 5, 12, 0);
    EXPECT_EQ(PriceCall(costing, noon), money("2.8"));  // 2 units × (0.4 + 1)

    // Every active condition of a rule must hold; the key-group condition reads the key table.
    costing.Rules = {ruleOn(ccKeyGroup, coEqual, 4, 0, 3, "0.1")};
    // Tuesday is 4 in this numbering, not the 2 or 3 of a week counted from Sunday.
    costing.Rules[0].Conditions[ccWeekDay] = {true, coEqual, 4, 0};  // Tuesday
    // The condition compares the group, not the key: key 55 is in group 4, so the rule matches.
    costing.KeyGroups[55] = 4;
    TCallInfoRec keyed = phoneCall(3, 60);
    keyed.Call_key = 55;
    EXPECT_EQ(PriceCall(costing, keyed), money("0.1"));
    keyed.Call_date = at(2024, 3, 6, 10, 0);  // Wednesday
    // The last pricing left the rule's 0.1 in the call. Without this reset the next price would be
    // 0.1 again and would hide that Wednesday does not match.
    keyed.Tariff = money("0.4");
    keyed.Duration = 60;
    EXPECT_EQ(PriceCall(costing, keyed), money("0.4"));
}

TEST(CallCosting, ConditionTests) {
    // A bare time of day carries 30 December 1899, day zero of OLE Automation dates, while the
    // calls have real dates, so the test has to compare the time part alone.
    const auto t = [](int h, int mi) { return at(1899, 12, 30, h, mi); };
    // Between across midnight.
    EXPECT_TRUE(TestTimeCondition(coBetween, at(2024, 1, 1, 23, 30), t(22, 0), t(6, 0)));
    // The last minute before midnight must not fall between the two halves of the range.
    EXPECT_TRUE(TestTimeCondition(coBetween, at(2024, 1, 1, 23, 59, 30), t(22, 0), t(6, 0)));
    EXPECT_TRUE(TestTimeCondition(coBetween, at(2024, 1, 1, 2, 0), t(22, 0), t(6, 0)));
    EXPECT_FALSE(TestTimeCondition(coBetween, at(2024, 1, 1, 12, 0), t(22, 0), t(6, 0)));
    EXPECT_TRUE(TestTimeCondition(coLess, at(2024, 1, 1, 5, 0), t(6, 0), {}));
    // Dates by the date alone; a range given high end first.
    EXPECT_TRUE(TestDateCondition(coBetween, at(2024, 3, 5, 18, 0), at(2024, 3, 10, 0, 0), at(2024, 3, 1, 0, 0)));
    EXPECT_TRUE(TestDateCondition(coEqual, at(2024, 3, 5, 18, 0), at(2024, 3, 5, 0, 0), {}));
    // 18:00 is later than midnight of the same day, but with the time left out the dates are equal
    // and not greater.
    EXPECT_FALSE(TestDateCondition(coGreater, at(2024, 3, 5, 18, 0), at(2024, 3, 5, 0, 0), {}));
    // Whole numbers: a range given high end first matches nothing.
    EXPECT_FALSE(TestIntCondition(coBetween, 7, 10, 5));
    EXPECT_TRUE(TestIntCondition(coBetween, 7, 5, 10));
    EXPECT_TRUE(TestIntCondition(coNotEqual, 7, 5, 0));
    EXPECT_TRUE(TestIntCondition(coGreaterOrEqual, 7, 7, 0));
    EXPECT_TRUE(TestIntCondition(coLessOrEqual, 7, 7, 0));
    // Operator 8 matches no whole number, even with all three values equal.
    EXPECT_FALSE(TestIntCondition(8, 7, 7, 7));
    // Texts without regard to case.
    EXPECT_TRUE(TestTextCondition(coEqual, "abc", "ABC", ""));
    EXPECT_TRUE(TestTextCondition(coBetween, "00966", "0096", "00967"));
}

TEST(CallCosting, RoundingModes) {
    struct {
        // Mode 0 changes nothing, 1 goes down to a whole, 2 up to the next half and 3 up to the
        // next whole. Mode 4 goes to the nearest whole but leaves an exact half as it is. An
        // unknown mode such as 9 works like 0.
        int mode;
        const char *in, *out;
    } cases[] = {
        {0, "2.3", "2.3"}, {1, "2.7", "2"}, {2, "2.3", "2.5"}, {2, "2.5", "2.5"}, {2, "2.7", "3"}, {2, "2", "2"},
        {3, "2.01", "3"},  {3, "2", "2"},   {4, "2.3", "2"},   {4, "2.5", "2.5"}, {4, "2.7", "3"}, {9, "2.3", "2.3"},
    };
    for (const auto& c : cases) EXPECT_EQ(RoundCallsCost(c.mode, money(c.in)), money(c.out)) << c.mode << " " << c.in;
}

namespace {

// The stay row 1 of bill 1 in unit 101 (extensions "101  102-103") from 15:00 on 1 March to 12:00 on
// 3 March, and a call-accounting file of the product with its tables.
class TelephoneChargesTest : public billtest::BillSessionTest {
protected:
    TelephoneChargesTest() {
        // The extension list mixes a single number with a range and has two blanks between them,
        // so splitting it must not yield an empty entry. Unit 102 below has a list of blanks
        // alone.
        conn().exec("INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Phone_ext) VALUES (1, '101', 1, '101  102-103')");
        conn().exec("INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Phone_ext) VALUES (1, '102', 1, '  ')");
        addBill(1);
        addRow({});

        callFile_ = (callDir_.path() / "calls.db").string();
        // This is the test's own connection, for filling and checking the file; the session
        // reaches the same file through its path and the connection conComm.
        calls_ = db::openSqlite(callFile_);
        testsupport::createCallsTables(*calls_);
        // One rule without conditions that changes nothing: the product's rule list is never empty.
        addRule(1, 9, {}, 0, "0");

        m().SetupData.LinkToTelvarin = true;
        m().SetupData.TelvarinPath = callFile_;
    }

    // With the default tariff type 2 the tariff is the price of the call, which keeps the expected
    // sums simple. The default invoice is an empty value, stored as NULL: not yet charged.
    void addCall(int id, int ext, db::DateTime when, const char* tariff, int type = 3, int tariffType = 2,
                 db::Variant invoice = {}) {
        calls_->exec(
            "INSERT INTO Calls (Call_id, Call_type, Call_date, Ext, Duration, Tariff, Tariff_Type, Invoice_id) "
            "VALUES (?, ?, ?, ?, 60, ?, ?, ?)",
            {id, type, when, ext, money(tariff), tariffType, invoice});
    }
    // A rule with an Ext condition (when ext is not 0) and an action.
    void addRule(int id, int priority, int ext, int action, const char* value) {
        // Condition 8 is the extension. An ext of 0 stores it as inactive, so the rule then
        // matches any call.
        std::string names = "Rule_id, Active, Priority, C_Active8, C_Op8, C_V18, Action_type, Action_value";
        calls_->exec("INSERT INTO Table_04 (" + names + ") VALUES (?, 1, ?, ?, 1, ?, ?, ?)",
                     {id, priority, ext != 0, ext, action, money(value)});
    }
    void option(const char* name, const char* value) {
        calls_->exec("INSERT INTO Options VALUES (?, 0, ?)", {name, value});
    }
    db::Variant callValue(int id, const char* column) {
        return calls_->scalar(std::string("SELECT ") + column + " FROM Calls WHERE Call_id = ?", {id});
    }

    int count(int billId = 1) {
        return call([&] { return GetCallsCount(m(), kHotel, 1, Currency::fromInt(billId), kUser); });
    }
    Currency cost() {
        return call([&] { return GetPhoneCost(m(), kHotel, 1, Currency::fromInt(1), 0, kUser); });
    }

    // Members are destroyed in reverse order, so the connection closes before the directory that
    // holds its file goes away. Keep calls_ after callDir_.
    testsupport::TempDir callDir_;
    std::string callFile_;
    std::unique_ptr<db::Connection> calls_;
};

}  // namespace

TEST_P(TelephoneChargesTest, TheCallsOfAStayAreChargedOnceAndStamped) {
    addCall(1, 101, at(2024, 3, 1, 16, 0), "1.2");
    // Extension 102 is matched through the range 102-103, not by a number of its own in the list.
    addCall(2, 102, at(2024, 3, 2, 9, 0), "2.3");
    addCall(3, 103, at(2024, 3, 3, 11, 0), "0.4");
    addCall(4, 101, at(2024, 3, 1, 14, 59), "5");           // before the stay
    addCall(5, 104, at(2024, 3, 2, 9, 0), "5");             // another unit's extension
    addCall(6, 101, at(2024, 3, 2, 10, 0), "5", 3, 2, 0);   // Invoice_id 0 is not invoiced
    addCall(7, 101, at(2024, 3, 2, 11, 0), "5", 3, 2, 77);  // charged to bill 77 already

    // Calls 1, 2, 3 and 6 count: the others fall outside the time or the unit's extensions, or
    // carry a bill number.
    EXPECT_EQ(count(), 4);
    // 1.2 + 2.3 + 0.4 + 5 = 8.9, in whole units.
    EXPECT_EQ(cost(), money("9"));
    // Each call keeps its own unrounded price; rounding is applied to the total.
    EXPECT_EQ(callValue(2, "Cost").toCurrency(), money("2.3"));
    EXPECT_EQ(callValue(7, "Invoice_id").toInt(), 77);  // pricing never takes a stamp off

    run([&] { AddPhoneCost(m(), kHotel, 1, Currency::fromInt(1), 20240303, 1130, kUser); });
    db::Recordset service = sql().query("SELECT * FROM Bills_c WHERE Hotel_id = 1 AND Bill_id = 1");
    ASSERT_EQ(service.recordCount(), 1u);
    EXPECT_EQ(service.field("Row_id").toInt(), 1);
    EXPECT_EQ(service.field("Service_id").toInt(), 1);
    EXPECT_EQ(service.field("Service_date").toInt(), 20240303);
    EXPECT_EQ(service.field("Service_dateH").toInt(), SwitchCalendarDate(20240303));
    EXPECT_EQ(service.field("Service_time").toInt(), 1130);
    EXPECT_EQ(service.field("Qty").toCurrency(), Currency::fromInt(1));
    EXPECT_EQ(service.field("Cost").toCurrency(), Currency::fromInt(9));
    EXPECT_EQ(service.field("User_id").toInt(), kUser);

    // Stamping comes after booking. Stamped calls drop out of the price, so the other way round
    // AddPhoneCost would find nothing to book.
    run([&] { UpdateTelvarinCalls(m(), kHotel, 1, Currency::fromInt(1), kUser); });
    // The stamp goes by extension and time alone, so call 7 moves from bill 77 to bill 1 although
    // its 5 was not in the price.
    for (int id : {1, 2, 3, 6, 7}) EXPECT_EQ(callValue(id, "Invoice_id").toInt(), 1) << id;
    EXPECT_TRUE(callValue(4, "Invoice_id").isNull());
    EXPECT_TRUE(callValue(5, "Invoice_id").isNull());

    // Stamped: nothing is left to charge, and a second booking adds nothing.
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(cost(), Currency());
    run([&] { AddPhoneCost(m(), kHotel, 1, Currency::fromInt(1), 20240303, 1130, kUser); });
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Bills_c").toInt(), 1);
    EXPECT_EQ(callValue(1, "Invoice_id").toInt(), 1);
}

TEST_P(TelephoneChargesTest, TheWindowEndsAtDayEndInTheHouseAndAtTheTimeOutWhenCheckedOut) {
    // Exactly at the time out, and still counted after check-out: the end of the window is
    // inclusive.
    addCall(1, 101, at(2024, 3, 3, 12, 0), "1");
    addCall(2, 101, at(2024, 3, 3, 13, 30), "1");
    addCall(3, 101, at(2024, 3, 3, 14, 1), "1");
    EXPECT_EQ(count(), 2);  // up to 14:00 of 3 March
    sql().exec("UPDATE Bills_b SET Checked_out = 1");
    EXPECT_EQ(count(), 1);  // up to 12:00

    // Starts with a text of its own to show that GetExtList replaces what is there and does not
    // append to it.
    db::Statement criteria{"unchanged", {}};
    run([&] { GetExtList(m(), kHotel, 1, Currency::fromInt(1), kUser, criteria); });
    EXPECT_EQ(criteria.sql,
              "((Calls.Ext = ?) Or (Calls.Ext Between ? And ?)) And (Calls.Call_date >= ?) And (Calls.Call_date <= ?)");
    // One value for extension 101, two for the range and two for the ends of the time window.
    EXPECT_EQ(criteria.params.size(), 5u);

    // A unit with blank extensions matches no call.
    sql().exec("UPDATE Bills_b SET Unit_id = '102'");
    run([&] { GetExtList(m(), kHotel, 1, Currency::fromInt(1), kUser, criteria); });
    // A condition that is never true, since leaving the extensions out would let in the calls of
    // the whole house.
    EXPECT_EQ(criteria.sql, "(1=2)");
    EXPECT_EQ(count(), 0);
}

TEST_P(TelephoneChargesTest, NothingHappensWithoutTheLink) {
    addCall(1, 101, at(2024, 3, 2, 9, 0), "1");
    // The path still points to a file with a call to charge, so the switch alone must stop all
    // four functions.
    m().SetupData.LinkToTelvarin = false;
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(cost(), Currency());
    run([&] {
        AddPhoneCost(m(), kHotel, 1, Currency::fromInt(1), 20240303, 1130, kUser);
        UpdateTelvarinCalls(m(), kHotel, 1, Currency::fromInt(1), kUser);
    });
    EXPECT_TRUE(callValue(1, "Invoice_id").isNull());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Bills_c").toInt(), 0);
    EXPECT_FALSE(m().conComm.Connected());
}

TEST_P(TelephoneChargesTest, OptionsRulesAndRoundingComeFromTheProduct) {
    option("Option[1].BaseTime", "30");
    // The name is in small letters here and still has to be found.
    option("option[1].mincharge", "0");
    option("Rounding", "3");
    calls_->exec("DELETE FROM Table_04");
    addRule(1, 5, 102, 2, "1");  // lower priority, read later
    // Priority 1 is read before priority 5, whatever the rule ids. This rule replaces the tariff
    // of 0.2 by 0.5.
    addRule(2, 1, 101, 3, "0.5");
    addCall(1, 101, at(2024, 3, 2, 9, 0), "0.2", 3, 0);  // 60 s: 2 units at 0.5
    addCall(2, 103, at(2024, 3, 2, 9, 0), "0.2", 3, 0);  // no rule: 2 units at 0.2
    addCall(3, 102, at(2024, 3, 2, 9, 0), "0.2", 4, 0);  // option set 2, the shipped one: 1 unit at 1.2
    // 1 + 0.4 + 1.2 = 2.6, up to 3.
    EXPECT_EQ(cost(), Currency::fromInt(3));
    EXPECT_EQ(callValue(1, "Cost").toCurrency(), Currency::fromInt(1));
    EXPECT_EQ(callValue(2, "Cost").toCurrency(), money("0.4"));
    EXPECT_EQ(callValue(3, "Cost").toCurrency(), money("1.2"));
    std::string baud;
    run([&] { baud = ReadCommOption(m(), "CommSetup.BaudRate", "1200"); });
    // An option that is not in the table comes back as the default passed in.
    EXPECT_EQ(baud, "1200");
    EXPECT_FALSE(m().conComm.Connected());  // the cost pass closes the connection
}

TEST_P(TelephoneChargesTest, AnEmptyRuleListChargesNothingAndSaysSo) {
    calls_->exec("DELETE FROM Table_04");
    addCall(1, 101, at(2024, 3, 2, 9, 0), "1", 3, 0);
    addCall(2, 101, at(2024, 3, 2, 9, 0), "1", 2, 0);  // free calls need no rules
    EXPECT_EQ(cost(), Currency());
    // Exactly one message, telling the user that no cost rules are defined.
    EXPECT_EQ(session_->messages(), std::vector<std::string>{"لم يتم تعريف بنود حساب التكلفة."});
    EXPECT_NE(dailyLog().find("GetPhoneCost:"), std::string::npos);
    run([&] { AddPhoneCost(m(), kHotel, 1, Currency::fromInt(1), 20240303, 1130, kUser); });
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Bills_c").toInt(), 0);  // not booked as a free charge

    // A missing call-accounting file is a failure of its own, never a new empty file.
    run([&] { CloseCommConnection(m()); });
    m().SetupData.TelvarinPath = (callDir_.path() / "missing.db").string();
    EXPECT_EQ(count(), 0);
    EXPECT_NE(dailyLog().find("GetCallsCount:"), std::string::npos);
    // SQLite by default creates a missing file when it opens one, and an empty file would then
    // pass for a house without calls.
    EXPECT_FALSE(std::filesystem::exists(callDir_.path() / "missing.db"));
}

// GoogleTest runs TEST_P bodies only for the parameters a suite is instantiated with, so the
// database tests above depend on this line.
VW_INSTANTIATE_ENGINES(TelephoneChargesTest);
