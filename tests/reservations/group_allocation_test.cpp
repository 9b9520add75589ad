/*
 * Checks how a group's wish, a number of units or of persons, becomes rows per unit type and per
 * unit, and then a booking result. AllocateGroup turns a unit list, search terms and type facts
 * into a TGroupSelection, whose Types and Units rows the tests compare as short strings. An edited
 * type row goes through DistributeTypeRow to reach the unit rows and SyncTypeChecked follows,
 * before BuildGroupResult collects what is ticked. The checks of rows, search terms and results
 * return an empty value when they have nothing to object to. Every test builds its own data, so
 * none depends on another having run.
 */
#include "session/group_allocation.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/dates.h"

using db::Currency;

namespace {

// The usual capacity of 2 and the maximum of 3 differ on purpose of the expected strings: three
// free units read as 6 and 9, which shows which figure a sum was made from. Changing either
// default changes nearly every expected string below.
TunitCheck unit(int hotel, int type, const char* id, int status = uaFree, int curr = 2, int max = 3, int rented = 0,
                int reserved = 0) {
    TunitCheck u;
    u.Hotel_ID = hotel;
    u.Unit_type = type;
    u.Unit_id = id;
    u.UnitStatus = status;
    u.UCurrCapacity = curr;
    u.UCapacityMax = max;
    u.CurrRenCapacity = rented;
    u.CurrResCapacity = reserved;
    return u;
}

// Two days from 1 July 2024, so rows end on 20240703 and totals are doubled. With single set the
// units count drives the search; without it the persons count does.
TGroupSearchTerms terms(int units, int persons = 0, bool single = true) {
    TGroupSearchTerms t;
    t.DateIn = 20240701;
    t.RateType = 0;
    t.Freq = 2;
    t.Units = units;
    t.Persons = persons;
    t.SingleBill = single;
    return t;
}

// Only rate type 0 gets a rate, 100 for type 1 and 200 for type 2, the same in both hotels. No
// minimum or maximum rate is set here; RowChecks fills in its own.
TUnitTypeTable facts() {
    TUnitTypeTable t;
    for (int hotel : {1, 2})
        for (int type : {1, 2}) {
            TUnitTypeFacts& f = t[{hotel, type}];
            f.Name = "T" + std::to_string(type);
            f.Rate[0] = Currency::fromInt(100 * type);
            f.UCapacityMin = 1;
        }
    return t;
}

// "unit:units/persons" of the rows, with "*" for a ticked row.
std::string shown(const std::vector<TGroupSearchRow>& rows) {
    std::string out;
    for (const TGroupSearchRow& r : rows)
        out += (out.empty() ? "" : " ") + std::to_string(r.Hotel_ID) + "." + r.Units_ID + ":" +
               std::to_string(r.RequiredUnits) + "/" + std::to_string(r.RequiredCapacity) + (r.Checked ? "*" : "");
    return out;
}

// Reads as hotel.type[unit ids]units/persons wanted "of" units/places/maximum places available.
// "1.2[201,202,204,205]2/4of4/8/12" is 2 units for 4 persons, out of 4 free units with 8 usual and
// 12 maximum places.
std::string types(const TGroupSelection& s) {
    std::string out;
    for (const TGroupSearchRow& r : s.Types)
        out += (out.empty() ? "" : " ") + std::to_string(r.Hotel_ID) + "." + std::to_string(r.Unit_type) + "[" +
               r.Units_ID + "]" + std::to_string(r.RequiredUnits) + "/" + std::to_string(r.RequiredCapacity) + "of" +
               std::to_string(r.Avail_Res_Units) + "/" + std::to_string(r.Avail_Res_Capacity) + "/" +
               std::to_string(r.Max_Avalable_Capacity);
    return out;
}

}  // namespace

// The wish is placed in list order on free units only, in both modes; busy, out-of-service and
// partly taken units count as the mode says. Each case is one hotel list.
TEST(GroupAllocation, PlacesTheWishOnFreeUnitsInListOrder) {
    // Three units of type 1 and four of type 2 are free; 102 is full and 203 partly rented, so a
    // search by units lists neither of them.
    const TunitsCheck mixed{{unit(1, 1, "101"), unit(1, 1, "102", uaFullByReservations), unit(1, 1, "103"),
                             unit(1, 1, "104"), unit(1, 2, "201"), unit(1, 2, "202"), unit(1, 2, "203", uaPartlyRented),
                             unit(1, 2, "204"), unit(1, 2, "205")}};
    // In the first case 5 units take all 3 of type 1 and leave 2 for type 2, at 2 persons each. In
    // the partly reserved case 101 has 3 - 2 = 1 place left, so 3 persons split 1 and 2. Usual
    // places there add up to 0 + 2 + 2 = 4 and maximum places to 1 + 3 + 3 = 7. In the last case
    // 101 holds 3 against a usual capacity of 2; it counts as 0 places, not -1, which is why the
    // type still shows 2.
    struct Case {
        const char* name;
        TunitsCheck units;
        TGroupSearchTerms terms;
        TUnitSet outOfService;
        const char* types;
        const char* units_;
    } cases[] = {
        {"units spill into the next type",
         mixed,
         terms(5),
         {},
         "1.1[101,103,104]3/6of3/6/9 1.2[201,202,204,205]2/4of4/8/12",
         "1.101:1/2 1.103:1/2 1.104:1/2 1.201:1/2 1.202:1/2 1.204:0/0 1.205:0/0"},
        {"more asked than free",
         mixed,
         terms(50),
         {},
         "1.1[101,103,104]3/6of3/6/9 1.2[201,202,204,205]4/8of4/8/12",
         "1.101:1/2 1.103:1/2 1.104:1/2 1.201:1/2 1.202:1/2 1.204:1/2 1.205:1/2"},
        {"out of service is never free",
         {{unit(1, 1, "101"), unit(1, 1, "102")}},
         terms(2),
         {{1, "101"}},
         "1.1[102]1/2of1/2/3",
         "1.102:1/2"},
        {"nothing free", {{unit(1, 1, "101", uaFullByRents)}}, terms(1), {}, "", ""},
        {"no units at all", {}, terms(1), {}, "", ""},
        // Shared units: persons fill the places left by what already overlaps the period.
        {"persons over partly reserved units",
         {{unit(1, 1, "101", uaFree, 2, 3, 0, 2), unit(1, 1, "102", uaFree, 2, 3), unit(1, 1, "103", uaFree, 2, 3)}},
         terms(0, 3, false),
         {},
         "1.1[101,102,103]2/3of3/4/7",
         "1.101:1/1 1.102:1/2 1.103:0/0"},
        {"more persons than places",
         {{unit(1, 1, "101", uaFree, 2, 3, 1, 2), unit(1, 1, "102", uaFree, 2, 3)}},
         terms(0, 9, false),
         {},
         "1.1[101,102]1/3of2/2/3",
         "1.101:0/0 1.102:1/3"},
    };
    for (const Case& c : cases) {
        const TGroupSelection s = AllocateGroup(c.units, c.terms, facts(), c.outOfService);
        EXPECT_EQ(types(s), c.types) << c.name;
        EXPECT_EQ(shown(s.Units), c.units_) << c.name;
        for (const TGroupSearchRow& r : s.Units) EXPECT_FALSE(r.Checked) << c.name << " nothing is ticked by a search";
    }
}

// The rows carry the period, the type's rate and its costs.
TEST(GroupAllocation, RowsArePricedFromTheirType) {
    const TGroupSelection s = AllocateGroup({{unit(1, 2, "201"), unit(1, 2, "202")}}, terms(2), facts());
    ASSERT_EQ(s.Types.size(), 1u);
    const TGroupSearchRow& t = s.Types[0];
    EXPECT_EQ(t.Unit_typestr, "T2");
    EXPECT_EQ(t.Rate, Currency::fromInt(200));
    EXPECT_EQ(t.Cost, Currency::fromInt(400));
    // Rate 200 x 2 units x 2 days. The single unit checked at the end of the test comes to 200 x 1
    // x 2 = 400.
    EXPECT_EQ(t.Total_Cost, Currency::fromInt(800));
    EXPECT_EQ(t.Date_out, 20240703);
    EXPECT_EQ(t.Date_inH, SwitchCalendarDate(20240701));
    EXPECT_EQ(s.Units[1].Total_Cost, Currency::fromInt(400));
}

// Two hotels with the same unit type code stay apart: each type row lists, spreads and returns its
// own hotel's units only.
TEST(GroupAllocation, ChainKeepsEachUnitWithItsHotel) {
    // Unit id "101" exists in both hotels, so neither the type code nor the unit id identifies a
    // row without its hotel.
    const TunitsCheck list{{unit(1, 1, "101"), unit(1, 1, "102"), unit(2, 1, "101"), unit(2, 1, "301")}};
    TGroupSelection s = AllocateGroup(list, terms(3), facts());
    EXPECT_EQ(types(s), "1.1[101,102]2/4of2/4/6 2.1[101,301]1/2of2/4/6");

    TGroupSearchRow wish = s.Types[1];
    wish.RequiredUnits = 2;
    wish.RequiredCapacity = 3;
    wish.Checked = true;
    s.Types[1] = wish;
    // The wish is passed as a row of its own, and only s.Units is changed here. 3 persons on 2
    // units is 1 each, with the odd one on the last: 1 on 101 and 2 on 301. Hotel 1's rows keep
    // what the search gave them.
    DistributeTypeRow(wish, s.Units, true);
    // Takes the hotel before the unit type: hotel 2, type 1. Swapped, the call would name hotel 1,
    // type 2, which this list lacks.
    SyncTypeChecked(s, 2, 1);
    EXPECT_EQ(shown(s.Units), "1.101:1/2 1.102:1/2 2.101:1/1* 2.301:1/2*");
    EXPECT_FALSE(s.Types[0].Checked);

    TReservationListGroupInfoRecArr out;
    // An empty return means success. Hotel 1's type row still wants 2 units but is not ticked, so
    // it adds no element.
    ASSERT_FALSE(BuildGroupResult(s, Currency::fromInt(5), true, false, true, out));
    ASSERT_EQ(out.resList.size(), 1u);
    EXPECT_EQ(out.resList[0].Hotel_ID, 2);
    ASSERT_EQ(out.resList[0].UList.unitCheck.size(), 2u);
    for (const TunitCheck& u : out.resList[0].UList.unitCheck) EXPECT_EQ(u.Hotel_ID, 2) << u.Unit_id;
}

// Spreading a type row's wish: ticked units first, an even share with the rest on the last wanted
// unit, never more persons than asked; a wish without units spreads persons by places instead of
// dividing by zero; shared units take persons up to their places.
TEST(GroupAllocation, SpreadsATypeRowsWish) {
    const TunitsCheck list{{unit(1, 1, "101"), unit(1, 1, "102"), unit(1, 1, "103"), unit(1, 1, "104")}};
    // Traced: 7 persons on 3 units is 7 / 3 = 2 each, and the last takes 2 + 1 = 3. One person on
    // 3 units gives 0, 0 and 1, yet all three units stay ticked because they are wanted. Without a
    // units count, 4 persons fill 101 to its maximum of 3 and put 1 on 102.
    struct Case {
        const char* name;
        bool single;
        int units, persons;
        const char* ticked;  // unit ticked before the spreading
        const char* want;
    } cases[] = {
        {"even share, rest on the last", true, 3, 7, "", "1.101:1/2* 1.102:1/2* 1.103:1/3* 1.104:0/0"},
        {"ticked units first", true, 2, 4, "104", "1.101:1/2* 1.102:0/0 1.103:0/0 1.104:1/2*"},
        {"fewer persons than units", true, 3, 1, "", "1.101:1/0* 1.102:1/0* 1.103:1/1* 1.104:0/0"},
        {"persons without units", true, 0, 4, "", "1.101:1/3* 1.102:1/1* 1.103:0/0 1.104:0/0"},
        {"nothing wanted", true, 0, 0, "102", "1.101:0/0 1.102:0/0 1.103:0/0 1.104:0/0"},
        {"shared units by places", false, 0, 7, "", "1.101:1/3* 1.102:1/3* 1.103:1/1* 1.104:0/0"},
    };
    for (const Case& c : cases) {
        // Terms of zero units and zero persons still list the free units, giving the spreading
        // rows to work on with nothing wanted yet.
        TGroupSelection s = AllocateGroup(list, terms(0, 0, c.single), facts());
        // Sets every row's tick, not just one; the empty string matches no unit id. The ticks must
        // be in place before the spreading, which reads them to choose its first units and then
        // rewrites them: "nothing wanted" ends with 102 unticked.
        for (TGroupSearchRow& u : s.Units) u.Checked = u.Units_ID == c.ticked;
        TGroupSearchRow type = s.Types[0];
        type.RequiredUnits = c.units;
        type.RequiredCapacity = c.persons;
        DistributeTypeRow(type, s.Units, c.single);
        EXPECT_EQ(shown(s.Units), c.want) << c.name;
        int placed = 0;
        for (const TGroupSearchRow& u : s.Units) placed += u.RequiredCapacity;
        EXPECT_LE(placed, c.persons) << c.name;
    }
}

// One row is reused for all cases with 2 units and 4 places free; the loop overwrites the other
// inputs. Using exactly what is free passes. Too many persons is a question when units are booked
// whole but a plain refusal when they are shared. A rate of -1 is also below the minimum of 80,
// yet gets the charge message, so that check comes first.
TEST(GroupAllocation, RowChecks) {
    TUnitTypeFacts f;
    f.MinRate[0] = Currency::fromInt(80);
    f.MaxRate[0] = Currency::fromInt(150);
    // The 9000 case uses this rate type: a maximum left unset means no upper limit, not a limit of
    // zero.
    f.MinRate[1] = Currency::fromInt(500);  // no maximum set
    TGroupSearchRow row;
    row.Avail_Res_Units = 2;
    row.Avail_Res_Capacity = 4;
    row.Rate = Currency::fromInt(100);
    struct Case {
        const char* name;
        int units, persons, rateType, rate;
        bool backup, single;
        const char* want;  // "" when kept; "?" ends a question
    } cases[] = {
        {"within", 2, 4, 0, 100, false, true, ""},
        {"units above free", 3, 4, 0, 100, false, true, "units count is greater than avalable units"},
        {"persons above free asks", 2, 5, 0, 100, false, true, "Person count  is greater than avalable ?"},
        {"persons above free, shared units", 2, 5, 0, 100, false, false, "Person count  is greater than avalable "},
        {"backup skips availability", 9, 9, 0, 100, true, true, ""},
        {"negative rate", 1, 1, 0, -1, false, true, "Incorrect stay charge."},
        {"below bounds", 1, 1, 0, 70, false, true, "Stay rate out og range.Value must be between 80 and 150"},
        {"above bounds", 1, 1, 0, 151, false, true, "Stay rate out og range.Value must be between 80 and 150"},
        {"no maximum", 1, 1, 1, 9000, false, true, ""},
        {"unbounded rate type", 1, 1, 2, 1, false, true, ""},
    };
    for (const Case& c : cases) {
        row.RequiredUnits = c.units;
        row.RequiredCapacity = c.persons;
        row.Rate_type = c.rateType;
        row.Rate = Currency::fromInt(c.rate);
        row.IsBackupOverRes = c.backup;
        const auto r = CheckGroupRow(row, c.single, &f);
        // The message is compared whole, including its double and trailing spaces, so a change of
        // wording has to be made here too.
        EXPECT_EQ(r ? r->English + (r->Ask ? "?" : "") : "", c.want) << c.name;
    }
    EXPECT_FALSE(CheckGroupRow(row, true, nullptr)) << "a type without facts has no bounds";
}

// The checks before a search, and the period they give.
TEST(GroupAllocation, SearchTermsAndDateOut) {
    // A month is 30 days, so 1 July leads to 31 July rather than 1 August. Each mode insists on
    // its own count: 5 persons do not make up for missing units in a single bill, nor 5 units for
    // missing persons in a shared one. The date out is 0 when it cannot be worked out, and is
    // still given when only a count is missing.
    struct Case {
        const char* name;
        int dateIn, rateType, freq, units, persons;
        bool single;
        const char* want;
        int dateOut;
    } cases[] = {
        {"days", 20240701, 0, 3, 1, 0, true, "", 20240704},
        {"weeks", 20240701, 1, 2, 1, 0, true, "", 20240715},
        {"months", 20240701, 2, 1, 1, 0, true, "", 20240731},
        {"a year has an end too", 20240701, 3, 1, 1, 0, true, "", 20250701},
        {"no date in", 0, 0, 1, 1, 0, true, "Incorrect check in date.", 0},
        {"no frequency", 20240701, 0, 0, 1, 0, true, "Incorrect duration of the stay.", 0},
        {"unknown rate type has no end", 20240701, 4, 1, 1, 0, true, "Incorrect date out.", 0},
        {"no units", 20240701, 0, 1, 0, 5, true, "Room no is incorrect", 20240702},
        {"no persons", 20240701, 0, 1, 5, 0, false, "Determine no of persons", 20240702},
    };
    for (const Case& c : cases) {
        // Filled by position, unlike in terms(), so the values must follow the member order of
        // TGroupSearchTerms.
        TGroupSearchTerms t{c.dateIn, c.rateType, c.freq, c.units, c.persons, c.single, false};
        const auto r = CheckGroupSearchTerms(t);
        EXPECT_EQ(r ? r->English : "", c.want) << c.name;
        EXPECT_EQ(GroupDateOut(c.dateIn, c.rateType, c.freq), c.dateOut) << c.name;
    }
}

// OK's result: a guest first, then at least one ticked type that wants something; each element
// carries the guest, the backup option and its ticked units only.
TEST(GroupAllocation, ResultNeedsAGuestAndATickedWish) {
    const TunitsCheck list{{unit(1, 1, "101"), unit(1, 1, "102"), unit(1, 2, "201")}};
    TGroupSelection s = AllocateGroup(list, terms(3), facts());
    TReservationListGroupInfoRecArr out;
    // One placeholder element makes it visible whether a refusal touches the result.
    out.resList.resize(1);
    // Works on s and out by reference: ticks set between calls count in the next one, and a
    // success replaces what out held.
    auto refusal = [&](Currency cust) {
        const auto r = BuildGroupResult(s, cust, true, true, false, out);
        return r ? r->English : std::string();
    };
    EXPECT_EQ(refusal(Currency()), "Customer name is incorrect");
    EXPECT_EQ(refusal(Currency::fromInt(5)), "No selected data") << "nothing ticked";
    s.Types[1].Checked = true;
    // The row keeps its 2 persons from the search; with units booked whole, zero units alone makes
    // it no wish.
    s.Types[1].RequiredUnits = 0;
    EXPECT_EQ(refusal(Currency::fromInt(5)), "No selected data") << "ticked without a wish";
    EXPECT_EQ(out.resList.size(), 1u) << "a refusal leaves the result as it was";

    s.Types[0].Checked = true;
    s.Units[1].Checked = true;
    EXPECT_EQ(refusal(Currency::fromInt(5)), "");
    // One element, though both type rows are ticked: type 2 still wants no units and is left out,
    // and the placeholder is gone.
    ASSERT_EQ(out.resList.size(), 1u);
    const TReservationListGroupInfoRec& e = out.resList[0];
    EXPECT_EQ(e.Unit_type, 1);
    EXPECT_EQ(e.Hotel_ID, 0);
    EXPECT_TRUE(e.IsBackupOverRes);
    EXPECT_EQ(e.Cust_ID, Currency::fromInt(5));
    // Units_ID names all units of the type row, while UList below holds only the ticked 102. The
    // two lists may therefore differ in length.
    EXPECT_EQ(e.Units_ID, "101,102");
    EXPECT_EQ(e.RequiredUnits, 2);
    ASSERT_EQ(e.UList.unitCheck.size(), 1u);
    EXPECT_EQ(e.UList.unitCheck[0].Unit_id, "102");
    EXPECT_EQ(e.UList.unitCheck[0].Rate, Currency::fromInt(100));
    EXPECT_EQ(e.UList.unitCheck[0].UCapacityMax, 3);
}

// The group rent's search offers a unit's places as the unit holds them (its reservable places, not net
// of who is already in it), takes no occupied unit whole, ticks what it places, shows a type's persons
// as those of its last unit and gives an annual stay no date out; the reservations' searches do not.
TEST(GroupAllocation, TheRentSearchCountsByItsOwnRules) {
    const TunitsCheck list{{unit(1, 1, "101", uaFree, 2, 3, 1), unit(1, 1, "102", uaFree, 2, 3)}};
    // Unit 101 already has one person in it. The reservation rules count it as 2 - 1 usual and 3 -
    // 1 maximum places, giving 3 and 5 with 102; the rent rules count it in full, giving 4 and 6.
    // For a single unit the reservation rules take 101 with its 1 remaining place, while the rent
    // rules pass over it for 102, though it still counts among the 2 available. In the shared rent
    // case 4 persons are placed but the type row shows 2, those of 102.
    struct Case {
        const char* name;
        const TGroupAllocationRules& rules;
        TGroupSearchTerms terms;
        const char* types;
        const char* units;
    } cases[] = {
        {"reservation, shared", kGroupReservationRules, terms(0, 4, false), "1.1[101,102]2/4of2/3/5",
         "1.101:1/2 1.102:1/2"},
        {"rent, shared", kGroupRentRules, terms(0, 4, false), "1.1[101,102]2/2of2/4/6", "1.101:1/2* 1.102:1/2*"},
        {"reservation, single", kGroupReservationRules, terms(1), "1.1[101,102]1/1of2/3/5", "1.101:1/1 1.102:0/0"},
        {"rent, single", kGroupRentRules, terms(1), "1.1[101,102]1/2of2/4/6", "1.101:0/0 1.102:1/2*"},
    };
    for (const Case& c : cases) {
        const TGroupSelection s = AllocateGroup(list, c.terms, facts(), {}, c.rules);
        EXPECT_EQ(types(s), c.types) << c.name;
        EXPECT_EQ(shown(s.Units), c.units) << c.name;
    }
    // Rate type 3 is the annual stay. The result of 0 is the same value GroupDateOut gives for
    // terms it cannot work out, so under the rent rules 0 alone does not mean bad input.
    EXPECT_EQ(GroupDateOut(20240701, 3, 1, kGroupReservationRules), 20250701);
    EXPECT_EQ(GroupDateOut(20240701, 3, 1, kGroupRentRules), 0);
}
