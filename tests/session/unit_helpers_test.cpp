/*
 * Tests the session functions that price a unit, follow the link between a unit and its attached
 * room, trace a bill back to its reservation, and stop a caller whose guest lacks required fields.
 * The fixture constructor seeds two hotels over conn(), and each test then calls the functions
 * inside run() and compares the captured results after it returns. Most tests walk a table of
 * cases whose ids repeat across hotels, so an answer taken from the wrong hotel shows up as a
 * wrong value.
 */
#include "session/unit_helpers.h"

#include <gtest/gtest.h>

#include <optional>

#include "session_test_fixture.h"

using db::Currency;
using sessiontest::money;

namespace {

// Hotels 1 and 2. Unit type 1 is priced differently in each hotel; unit 101 of hotel 1 is a suite with
// room 102 attached, 103 stands alone with its rates left empty, and "o'1" carries a quote. In hotel 2,
// unit 201 names 102 as its attached room.
class UnitHelpersTest : public sessiontest::CompanySessionTest {
protected:
    UnitHelpersTest() : CompanySessionTest(sessiontest::moment(2024, 7, 1, 9, 5)) {
        // The two rows share type number 1 but no rate, so a result such as 600 or 1200 tells
        // which hotel's row was read.
        conn().exec(
            "INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e, Rate_day, Rate_week, RMax_day) VALUES "
            "(1, 1, 'a', 'Single', 100, 600, 150), (2, 1, 'a', 'Single', 200, 1200, 250)");
        // These figures differ from each other and from those of the type (110 against 100 for a
        // day), so an expected value points to exactly one row and column.
        unit(1, "101", "102", true,
             "Rate_day = 110, RMax_day = 160, Rate_week = 700, RMax_week = 900, Su_Rate_month = 5000, "
             "Su_RMax_month = 6500, Su_Rate_day = 300.5");
        unit(1, "102", std::nullopt, false, "Rate_day = 90");
        // The NULLs are written out because the insert leaves these columns to whatever default
        // the schema gives. The rate test expects 0 here, not the type's 100: an existing unit
        // with an empty rate does not fall back on its type.
        unit(1, "103", std::nullopt, false, "Rate_day = NULL, Rate_month = NULL");
        // The link holds the text "0" instead of null, the second way of having no attached room;
        // the link test expects the same answer for both.
        unit(1, "o'1", "0", false, "Rate_day = 80");
        unit(2, "201", "102", false, "Rate_day = 210");
    }

    // Adds a unit of type 1 and then sets its rates. The id is bound as a parameter, which lets
    // "o'1" through unescaped, while rates is pasted in as SQL and must be a literal SET list. The
    // insert has to come first, since an update of a row that is not there changes nothing.
    void unit(int hotel, const std::string& id, std::optional<std::string> attached, bool suite,
              const std::string& rates) {
        conn().exec(
            "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Attached_Unit_Id, Is_Suite_Unit) VALUES "
            "(?, ?, 1, ?, ?)",
            {hotel, id, attached ? db::Variant(*attached) : db::Variant(), suite});
        conn().exec("UPDATE Units SET " + rates + " WHERE Hotel_id = ? AND Unit_id = ?", {hotel, id});
    }
};

// A given unit id is priced from its own row, a blank one from the type passed as third argument.
// Suite selects the Su_ columns and UseMaxUnitPrice the RMax ones: unit 101 by the month as a
// suite gives 5000, or 6500 with the maximum on. Attached without suite gives 0, and so does a
// rate type that has no rate here, such as 9 or -1.
TEST_P(UnitHelpersTest, DefaultRateComesFromTheUnitOrItsTypeByRateTypeAndKind) {
    struct Case {
        const char* unitId;
        int hotel, rateType;
        bool suite, attached, useMax;
        const char* rate;
    };
    const Case cases[] = {
        {"101", 1, rtDay, false, false, false, "110"},
        {"101", 1, rtDay, false, false, true, "160"},
        {"101", 1, rtWeek, false, false, true, "900"},
        {"101", 1, rtMonth, true, false, false, "5000"},
        {"101", 1, rtMonth, true, false, true, "6500"},
        {"101", 1, rtDay, true, true, false, "300.5"},  // an attached suite keeps its suite rate
        {"101", 1, rtDay, false, true, false, "0"},     // an attached room is priced by its main unit
        {"101", 1, 4, false, false, false, "0"},
        {"101", 1, 9, false, false, false, "0"},
        {"101", 1, -1, false, false, false, "0"},
        {"103", 1, rtDay, false, false, false, "0"},  // empty rate
        {"999", 1, rtDay, false, false, false, "0"},  // no such unit
        {"o'1", 1, rtDay, false, false, false, "80"},
        {"201", 2, rtDay, false, false, false, "210"},
        {"101", 2, rtDay, false, false, false, "0"},  // the unit belongs to another hotel
        {"", 1, rtWeek, false, false, false, "600"},
        {"", 1, rtDay, false, false, true, "150"},
        {"", 2, rtDay, false, false, false, "200"},  // the type of the hotel asked for, not the session's
        {"  ", 2, rtWeek, false, false, false, "1200"},
    };
    for (const Case& c : cases) {
        // The setting lives in the session and outlasts a case, so it is set anew before every
        // call.
        m().SetupData.UseMaxUnitPrice = c.useMax;
        // No case expects -1, so a call that ends before assigning cannot pass for one of the many
        // expected zeros.
        Currency rate = Currency::fromInt(-1);
        run([&] { rate = GetUnitDefaultRate(m(), c.hotel, 1, c.rateType, c.unitId, c.suite, c.attached); });
        EXPECT_EQ(rate, money(c.rate)) << "unit '" << c.unitId << "' hotel " << c.hotel << " rate type " << c.rateType
                                       << " suite " << c.suite << " attached " << c.attached << " max " << c.useMax;
    }
}

// The attached id is read from the unit's own row, while the main unit is found the other way
// round, by the row whose link names this unit. For 102 in hotel 1 that is 101. Hotel 2 has no row
// for 102 at all, yet 102 counts as attached there because 201 names it, and 201 need not be a
// suite for that.
TEST_P(UnitHelpersTest, SuitesAndAttachedRoomsAreFoundByTheirLinksWithinTheHotel) {
    struct Case {
        int hotel;
        const char* unitId;
        bool suite, attached;
        const char* attachedId;
        const char* mainUnit;
    };
    const Case cases[] = {
        {1, "101", true, false, "102", "0"},
        {1, "102", false, true, "0", "101"},  // no attached unit of its own (null)
        {1, "103", false, false, "0", "0"},
        {1, "o'1", false, false, "0", "0"},
        {2, "102", false, true, "0", "201"},  // hotel 2's own link, not hotel 1's
        {2, "201", false, false, "102", "0"},
        {1, "999", false, false, "0", "0"},
        // "0" is the answer for "none" and may come back in; "o'1" names unit "0" as its attached one.
        {1, "0", false, false, "0", "0"},
        {1, "", false, false, "0", "0"},
    };
    for (const Case& c : cases) {
        // Both strings start empty, which no case expects, so a lookup that never ran fails the
        // comparison.
        bool suite = true, attached = false;
        std::string attachedId, mainUnit;
        run([&] {
            suite = IsSuiteUnit(m(), c.hotel, c.unitId);
            attached = IsAttachedUnit(m(), c.hotel, c.unitId);
            attachedId = GetAttachedUnitId(m(), c.hotel, c.unitId);
            mainUnit = GetMainUnitOfAttached(m(), c.hotel, c.unitId);
        });
        const std::string where = "hotel " + std::to_string(c.hotel) + " unit '" + c.unitId + "'";
        EXPECT_EQ(suite, c.suite) << where;
        EXPECT_EQ(attached, c.attached) << where;
        EXPECT_EQ(attachedId, c.attachedId) << where;
        EXPECT_EQ(mainUnit, c.mainUnit) << where;
    }
}

// Bill 100 is in both tables and yields 5, not 11; bill 200 is only in the backup and yields 7;
// bill 300 belongs to hotel 2 and yields 0. Asking for bill 0 must also yield 0, although the
// unconverted reservations 9 and 6 store exactly that value.
TEST_P(UnitHelpersTest, ConvertedReservationIsFoundInLiveThenBackupReservationsOfTheSessionHotel) {
    // The table name is joined into the statement because SQL cannot bind it as a parameter; the
    // values are bound.
    auto reservation = [&](const char* table, int hotel, int trans, int bill) {
        conn().exec(std::string("INSERT INTO ") + table +
                        " (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Voucher_id, "
                        "Converted_Rent_BillID) VALUES (?, ?, 20240701, 0, 900, 0, ?)",
                    {hotel, trans, bill});
    };
    reservation("Reservations", 1, 9, 0);  // not converted yet
    reservation("Reservations", 1, 5, 100);
    reservation("BackupReservations", 1, 6, 0);
    reservation("BackupReservations", 1, 7, 200);
    reservation("Reservations", 2, 8, 300);
    reservation("BackupReservations", 1, 11, 100);  // the live one wins

    const std::pair<int, int> cases[] = {{100, 5}, {200, 7}, {300, 0}, {999, 0}, {0, 0}, {-1, 0}};
    for (auto [bill, trans] : cases) {
        Currency found = Currency::fromInt(-1);
        run([&] { found = GetConvertedReservation(m(), Currency::fromInt(bill)); });
        EXPECT_EQ(found, Currency::fromInt(trans)) << "bill " << bill;
    }
}

// The fields are checked in the order gender, birth date, customer type, purpose of visit, and
// only the first gap is reported: customer 2 lacks both gender and birth date but is told of
// gender alone. A guest with no row in the session's hotel is reported as lacking gender too.
TEST_P(UnitHelpersTest, TourismFieldsStopTheCallerAtTheFirstMissingOne) {
    // A missing gender or birth date is stored as 0, a missing type or purpose as null, so the two
    // pairs take different parameter types.
    auto customer = [&](int hotel, int id, int gender, int birth, std::optional<int> type, std::optional<int> purpose) {
        auto opt = [](std::optional<int> v) { return v ? db::Variant(*v) : db::Variant(); };
        conn().exec(
            "INSERT INTO Customers (Hotel_id, Cust_id, Gender, Birth_Date, CustomerTypeId, PurposeOfVisit_ID) "
            "VALUES (?, ?, ?, ?, ?, ?)",
            {hotel, id, gender, birth, opt(type), opt(purpose)});
    };
    customer(1, 1, 1, 19800101, 2, 3);
    customer(1, 2, 0, 0, 2, 3);
    customer(1, 3, 1, 0, 2, 3);
    customer(1, 4, 1, 19800101, std::nullopt, 3);
    customer(1, 5, 1, 19800101, 2, std::nullopt);
    customer(2, 6, 1, 19800101, 2, 3);  // complete, but in another hotel

    struct Case {
        int cust;
        bool arabic;
        const char* box;  // empty: the check passes
    };
    const Case cases[] = {
        {1, false, ""},
        {2, false, "You must enter Gender"},
        {3, false, "You must enter date of birth"},
        {4, false, "you must select Customer type"},
        {5, false, "you must select purpose of visit"},
        {6, false, "You must enter Gender"},
        {99, false, "You must enter Gender"},
        {3, true, "يجب ادخال تاريخ الميلاد"},
        {5, true, "يجب اختيار غرض الزيارة"},
    };
    m().SetupData.UseSCTH = true;
    // The session's messages pile up over the cases, so the count before each one is kept to show
    // that exactly one box was added.
    std::size_t shown = 0;
    for (const Case& c : cases) {
        m().IsRTL = c.arabic;
        bool passed = false;
        run([&] {
            CheckCustomerScthFields(m(), Currency::fromInt(c.cust));
            // Reached only if the check returns; when it stops the caller, the rest of the action
            // is skipped and passed stays false.
            passed = true;
        });
        const auto boxes = session_->messages();
        EXPECT_EQ(passed, *c.box == '\0') << "customer " << c.cust;
        if (*c.box) {
            // Asserted, not just expected, because back() on an empty list is undefined.
            ASSERT_EQ(boxes.size(), shown + 1) << "customer " << c.cust;
            EXPECT_EQ(boxes.back(), c.box) << "customer " << c.cust;
        }
        shown = boxes.size();
    }
    // Nine cases less the one complete guest. This also catches a box shown for the guest who
    // passes.
    EXPECT_EQ(shown, 8u);

    // Without the platform nothing is read: even a guest that does not exist passes.
    m().SetupData.UseSCTH = false;
    // With the connection closed a lookup could not succeed, so passing shows that none was tried.
    // It comes last because the cases above need the connection.
    m().Conn.Close();
    bool passed = false;
    run([&] {
        CheckCustomerScthFields(m(), Currency::fromInt(99));
        passed = true;
    });
    EXPECT_TRUE(passed);
    EXPECT_EQ(session_->messages().size(), shown);
}

// The TEST_P bodies above run only through an instantiation such as this one.
VW_INSTANTIATE_ENGINES(UnitHelpersTest);

}  // namespace
