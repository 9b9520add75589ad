/*
 * Tests that turn a hotel unit list into a group rental, from search to placement, with literal
 * dates, units and prices and no database or dialog. The search builds a selection with a row per
 * unit type and a row per offered unit; an edited type row can be spread over its units again, and
 * the confirmed selection becomes reservation records. Placement is tested apart from that chain,
 * on hand-made unit lists. In all stages the single flag decides between taking whole units and
 * filling places person by person.
 */
#include "board/group_rent_search.h"

#include "board/group_rent_save.h"

#include <gtest/gtest.h>

using db::Currency;

namespace {

TunitsCheck unitsOf(std::initializer_list<TunitCheck> list) {
    return TunitsCheck{std::vector<TunitCheck>(list)};
}
// The three defaults describe an empty unit for which no persons were asked. Occupied places count
// against max: unit("2", uaPartlyRented, 4, 1) has 4 - 1 = 3 places left.
TunitCheck unit(const char* id, int status, int max, int rented = 0, int reserved = 0, int asked = 0) {
    TunitCheck u;
    u.Unit_id = id;
    u.UnitStatus = status;
    u.UCapacityMax = max;
    u.CurrRenCapacity = rented;
    u.CurrResCapacity = reserved;
    u.RequiredCapacity = asked;
    return u;
}

// A unit of a search's list.
TunitCheck entry(const char* id, int type, int status, int curr, int max, int rented = 0) {
    // The current capacity is kept apart from the maximum because the search reads both: whole
    // units are asked for with their current places, while shared filling goes up to the maximum.
    TunitCheck u = unit(id, status, max, rented);
    u.Unit_type = type;
    u.UCurrCapacity = curr;
    return u;
}

// Rate is indexed by the search's RateType. Type 1 gets different prices at 0 and 1, so reading
// the wrong column would fail the Rate check.
TRentTypeTable types() {
    TRentTypeTable t;
    t[1].Name = "Single";
    t[1].Rate[0] = Currency::fromInt(100);
    t[1].Rate[1] = Currency::fromInt(600);
    t[1].UCapacityMin = 1;
    t[2].Name = "Family";
    t[2].Rate[0] = Currency::fromInt(250);
    return t;
}

// These are valid terms when single is true and units is above zero. With single false, persons
// must be set as well, or the terms are refused. DateOut is left untouched, so the stay is given
// by DateIn and Freq.
TRentSearchTerms terms(bool single, int units, int persons) {
    TRentSearchTerms t;
    t.DateIn = 20240701;
    t.RateType = 0;
    t.Freq = 3;
    t.Units = units;
    t.Persons = persons;
    t.SingleBill = single;
    return t;
}

TGroupSearchRow unitRow(const char* id, int max, bool checked) {
    TGroupSearchRow r;
    r.Units_ID = id;
    r.Unit_type = 1;
    r.Max_Avalable_Capacity = max;
    r.Checked = checked;
    return r;
}

TEST(GroupRentSearch, FindListsOnlyFreeUnitsWithTheWishSpreadInListOrder) {
    const TunitsCheck list{{entry("101", 1, 0, 2, 2), entry("102", 1, uaFullByRents, 2, 2), entry("103", 1, 0, 1, 2),
                            entry("104", 1, 0, 1, 2), entry("201", 2, 0, 3, 4)}};
    const TGroupSelection sel = RentSearchRows(list, terms(true, 2, 0), types());
    ASSERT_EQ(sel.Types.size(), 2u);
    const TGroupSearchRow& single = sel.Types[0];
    // 102 is full and drops out of the id list, the unit count and the capacity sum alike: three
    // units with a maximum of 2 give 6.
    EXPECT_EQ(single.Units_ID, "101,103,104") << "the rented unit is not offered";
    EXPECT_EQ(single.Avail_Res_Units, 3);
    EXPECT_EQ(single.Max_Avalable_Capacity, 6);
    EXPECT_EQ(single.RequiredUnits, 2);
    // 101 has 2 current places and 103 has 1, which makes 3. The maxima of the same two units
    // would give 4, so this tells the two capacities apart.
    EXPECT_EQ(single.RequiredCapacity, 3) << "the current places of the two units taken";
    EXPECT_TRUE(single.Checked);
    EXPECT_EQ(single.Rate, Currency::fromInt(100));
    EXPECT_EQ(single.Cost, Currency::fromInt(300));
    EXPECT_EQ(single.Total_Cost, Currency::fromInt(600));
    // Three days from 1 July end on 4 July.
    EXPECT_EQ(single.Date_out, 20240704);
    EXPECT_EQ(sel.Types[1].RequiredUnits, 0) << "the wish is used up before type 2";
    EXPECT_FALSE(sel.Types[1].Checked);
    ASSERT_EQ(sel.Units.size(), 4u);
    // Ids are compared together with their ticks, so both the order and the choice are checked.
    // The wish for two units is met by 101 and 103, leaving 104 and 201 listed but unticked.
    std::vector<std::pair<std::string, bool>> ticked;
    for (const TGroupSearchRow& u : sel.Units) ticked.emplace_back(u.Units_ID, u.Checked);
    EXPECT_EQ(ticked, (std::vector<std::pair<std::string, bool>>{
                          {"101", true}, {"103", true}, {"104", false}, {"201", false}}));

    // Shared places: seven persons over units for four and four (one already has a guest).
    const TunitsCheck shared{{entry("101", 1, 0, 2, 4), entry("102", 1, 0, 2, 4, 1), entry("103", 1, 0, 2, 4)}};
    const TGroupSelection s = RentSearchRows(shared, terms(false, 0, 7), types());
    // 101 takes 4 persons up to its maximum, 102 has 4 - 1 = 3 places beside its guest, and 4 + 3
    // covers all seven, so 103 gets 0.
    std::vector<int> persons;
    for (const TGroupSearchRow& u : s.Units) persons.push_back(u.RequiredCapacity);
    EXPECT_EQ(persons, (std::vector<int>{4, 3, 0}));
}

TEST(GroupRentSearch, AnEditedTypeRowIsSpreadOverItsUnitsTickedFirst) {
    // units and persons are what the operator typed into the type row; rows are its units as they
    // stood before the spread.
    struct Case {
        const char* name;
        bool single;
        int units, persons;
        std::vector<TGroupSearchRow> rows;
        std::vector<int> expected;  // persons per row; -1: left unticked
    };
    // In the first case five persons over two units give 5 / 2 = 2 for the first and the remaining
    // 3 for the second. The third unit starts ticked and must lose its tick, because only two
    // units are asked.
    const std::vector<Case> cases = {
        {"single: five persons in two units over units for 4, 4 and 1",
         true,
         2,
         5,
         {unitRow("1", 4, true), unitRow("2", 4, true), unitRow("3", 1, true)},
         {2, 3, -1}},
        {"shared: seven persons over units for 4 and 4",
         false,
         2,
         7,
         {unitRow("1", 4, false), unitRow("2", 4, false)},
         {4, 3}},
        {"ticked units come before the others", true, 1, 2, {unitRow("1", 4, false), unitRow("2", 4, true)}, {-1, 2}},
        {"no units asked: nothing is placed", true, 0, 4, {unitRow("1", 4, true)}, {-1}},
    };
    for (const Case& c : cases) {
        TGroupSearchRow type;
        type.Unit_type = 1;
        type.Checked = true;
        type.RequiredUnits = c.units;
        type.RequiredCapacity = c.persons;
        type.Rate = Currency::fromInt(90);
        // The spread changes the rows in place, so it works on a copy of the constant case.
        std::vector<TGroupSearchRow> rows = c.rows;
        SpreadRentTypeRow(type, rows, c.single);
        std::vector<int> got;
        for (const TGroupSearchRow& u : rows) {
            got.push_back(u.Checked ? u.RequiredCapacity : -1);
            // The type's rate must reach unticked rows too, which is why this check does not
            // depend on Checked.
            EXPECT_EQ(u.Rate, Currency::fromInt(90)) << c.name;
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(GroupRentSearch, FindAndOkRefuseInTheOperatorsOrder) {
    struct Case {
        const char* expected;
        TRentSearchTerms t;
    };
    // Starts from terms that pass and changes one field, so the message that comes back can be
    // traced to that field.
    auto with = [](auto change) {
        TRentSearchTerms t = terms(true, 1, 0);
        change(t);
        return t;
    };
    const std::vector<Case> cases = {
        {"Incorrect check in date.", with([](TRentSearchTerms& t) { t.DateIn = 0; })},
        {"Incorrect date out.", with([](TRentSearchTerms& t) { t.DateOut = 20240630; })},
        {"Incorrect duration of the stay.", with([](TRentSearchTerms& t) { t.Freq = 0; })},
        {"You can not rent for future", with([](TRentSearchTerms& t) { t.DateIn = 20240702; })},
        {"Room no is incorrect", with([](TRentSearchTerms& t) { t.Units = 0; })},
        {"Determine no of persons", with([](TRentSearchTerms& t) { t.SingleBill = false; })},
    };
    for (const Case& c : cases) {
        const auto r = CheckRentSearchTerms(c.t, 20240701);
        // An empty result means the terms were accepted. The assertion ends the test there, before
        // the message would be read from nothing.
        ASSERT_TRUE(r) << c.expected;
        EXPECT_EQ(r->English, c.expected);
    }
    // Annual stays have no date out in the search; they still pass.
    EXPECT_FALSE(CheckRentSearchTerms(with([](TRentSearchTerms& t) { t.RateType = 3; }), 20240701));

    const TunitsCheck list{{entry("101", 1, 0, 2, 2), entry("102", 1, 0, 2, 2), entry("201", 2, 0, 3, 4)}};
    // Two whole units are wanted, so 101 and 102 are ticked and 201 is not. The calls below reuse
    // this selection and vary one argument at a time.
    TGroupSelection sel = RentSearchRows(list, terms(true, 2, 0), types());
    TReservationListGroupInfoRecArr out;
    const Currency guest = Currency::fromInt(5);
    EXPECT_EQ(RentSearchResult(sel, 3, guest, true, 20240701, 20240701, out)->English,
              "Select units not equal to required units");
    EXPECT_EQ(RentSearchResult(sel, 2, Currency(), true, 20240701, 20240701, out)->English,
              "Customer name is incorrect");
    EXPECT_EQ(RentSearchResult(sel, 2, guest, true, 20240702, 20240701, out)->English, "You can not rent for future");
    // Zero units are wanted here so that the count agrees with the empty selection and the
    // mismatch message cannot apply.
    EXPECT_EQ(RentSearchResult(TGroupSelection{}, 0, guest, true, 20240701, 20240701, out)->English,
              "No selected data");

    ASSERT_FALSE(RentSearchResult(sel, 2, guest, true, 20240701, 20240701, out));
    // One record stands for one unit type with ticked units. Type 2 has none ticked, so it yields
    // no record.
    ASSERT_EQ(out.resList.size(), 1u);
    const TReservationListGroupInfoRec& rec = out.resList[0];
    EXPECT_EQ(rec.Unit_type, 1);
    EXPECT_EQ(rec.Cust_ID, guest);
    EXPECT_EQ(rec.RequiredUnits, 2);
    ASSERT_EQ(rec.UList.unitCheck.size(), 2u);
    EXPECT_EQ(rec.UList.unitCheck[1].Unit_id, "102");
    EXPECT_EQ(rec.UList.unitCheck[1].RequiredCapacity, 2);
    EXPECT_EQ(rec.UList.unitCheck[1].UnitStatus, uaFree);
}

TEST(GroupRentPlacement, UnitsAndPersonsArePlacedByTheOccupancySetting) {
    // raise is the operator's answer to whether a partly rented unit may be filled. expected lists
    // the placed units with their persons; units left out of it were skipped.
    struct Case {
        const char* name;
        TunitsCheck list;
        int units, persons;
        bool single, raise;
        std::vector<std::pair<std::string, int>> expected;
    };
    // Placement may return less than was asked. In the reserved-unit case two units are wanted and
    // one is placed; in the refused case five persons are asked and only 2 are placed. When the
    // operator agrees, the 3 free places of unit 2 take the rest. The last case agrees as well,
    // yet full units still stay out.
    const std::vector<Case> cases = {
        {"single: three of five free units, each with the persons the search asked",
         unitsOf({unit("1", 0, 2, 0, 0, 2), unit("2", 0, 2, 0, 0, 2), unit("3", 1, 2), unit("4", 0, 2, 0, 0, 2),
                  unit("5", 0, 2)}),
         3,
         0,
         true,
         false,
         {{"1", 2}, {"2", 2}, {"4", 2}}},
        {"single: a fresh list asks no persons, a stay still holds one",
         unitsOf({unit("1", 0, 2), unit("2", 0, 2)}),
         2,
         0,
         true,
         false,
         {{"1", 1}, {"2", 1}}},
        {"single: a unit shared with a reservation is not taken whole",
         unitsOf({unit("1", 0, 2, 0, 1), unit("2", 0, 2)}),
         2,
         0,
         true,
         false,
         {{"2", 1}}},
        {"shared: seven persons over free units for 2, 2 and 4",
         unitsOf({unit("1", 0, 2), unit("2", 0, 2), unit("3", 0, 4)}),
         3,
         7,
         false,
         false,
         {{"1", 2}, {"2", 2}, {"3", 3}}},
        {"shared: a partly rented unit is filled only when the operator agrees",
         unitsOf({unit("1", 0, 2), unit("2", uaPartlyRented, 4, 1)}),
         2,
         5,
         false,
         true,
         {{"1", 2}, {"2", 3}}},
        {"shared: ... and refused, it is left",
         unitsOf({unit("1", 0, 2), unit("2", uaPartlyRented, 4, 1)}),
         2,
         5,
         false,
         false,
         {{"1", 2}}},
        {"shared: full units are never offered",
         unitsOf({unit("1", uaFullByRents, 2), unit("2", uaFullByReservations, 2)}),
         2,
         2,
         false,
         true,
         {}},
    };
    for (const Case& c : cases) {
        // The callback ignores the text it is given and returns the case's fixed answer, standing
        // in for the operator's prompt.
        const auto placed =
            PlaceGroupUnits(c.list, c.units, c.persons, c.single, [&](const std::string&) { return c.raise; });
        std::vector<std::pair<std::string, int>> got;
        for (const TGroupRentUnit& u : placed) got.emplace_back(u.Unit_id, u.Persons);
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

}  // namespace
