#include <gtest/gtest.h>

#include <map>
#include <set>

#include "board/board_store.h"
#include "board_day_helpers.h"
#include "database/sample_database.h"
#include "database/schema.h"
#include "session/settings.h"
#include "support/company_seed.h"
#include "support/test_db.h"

namespace board {
namespace {

using boardtest::kToday;

struct Showcase {
    const char* unit;
    std::uint8_t read;        // ReadBoard
    std::uint8_t recomputed;  // RecomputeBoard, extending
};

// The demo's showcase units in the hour before the 14:00 check-out, when every state shows.
constexpr Showcase kShowcase[] = {
    {"101", scAvailable, scAvailable},
    {"102", scRented, scRented},
    {"103", scBooked, scBooked},
    {"104", scPreparing, scPreparing},
    {"105", scNotAllowed, scNotAllowed},
    {"106", scDueAtDayEnd, scDueAtDayEnd},
    {"107", scDueAtDayEnd, scExtended},
    {"108", scBookedByOther, scBookedByOther},
    {"201", scDueSameGuestBooked, scExtendedByReservation},
    {"202", scTooManyExtensions, scTooManyExtensions},
};
constexpr const char* kLeavingToday = "106";
constexpr const char* kContinuedToday = "201";

// The showcase tiles that go by the hour: 106's guest leaves today; 201's guest stayed on past
// yesterday and has booked on from today, which continues his stay from the day start.
std::uint8_t leavingTodayAt(int time, bool recomputed) {
    if (time <= 1300) return scRented;
    if (time > 1400 && recomputed) return scExtended;
    return scDueAtDayEnd;
}
std::uint8_t continuedTodayAt(int time, bool recomputed) {
    if (time < 600) return recomputed ? scExtended : scDueAtDayEnd;
    return recomputed ? scExtendedByReservation : scDueSameGuestBooked;
}

std::uint8_t expectedAt(const Showcase& s, int time, bool recomputed) {
    if (std::string(s.unit) == kLeavingToday) return leavingTodayAt(time, recomputed);
    if (std::string(s.unit) == kContinuedToday) return continuedTodayAt(time, recomputed);
    return recomputed ? s.recomputed : s.read;
}

std::map<std::string, const TUnitTile*> byUnit(const std::vector<TUnitTile>& tiles) {
    std::map<std::string, const TUnitTile*> out;
    for (const auto& t : tiles) out[t.UnitId] = &t;
    return out;
}

// The demo hotel, made on Today, in a database of its own.
class DemoHotel {
public:
    explicit DemoHotel(const std::string& engine) : db_(engine, testsupport::companySeed()) {
        SampleHotelOptions o = DemoHotelOptions();
        o.AdminUserPass = "pw";
        o.Today = kToday;
        Tx11AdoConnection conn(db_.conn());
        GenerateSampleHotel(conn, o);
        TSettingsContext context;
        context.CurrentUserID = 2;
        context.StartFolder = dir_.str() + "/";
        std::array<unsigned char, TSettingSecretKey::kKeySize> key;
        key.fill(7);
        context.SecretKey = std::make_shared<const TSettingSecretKey>(key);
        TAppSetupDataRec setup;
        LoadHotelSettings(db_.conn(), context, setup, 1, 2);
        settings_ = BoardSettingsOf(setup);
    }

    db::Connection& conn() { return db_.conn(); }
    std::vector<TUnitTile> read(int time) { return ReadBoard(conn(), 1, settings_, {kToday, time, 0}); }
    std::vector<TUnitTile> recompute(int time) { return RecomputeBoard(conn(), 1, 2, settings_, {kToday, time, 0}); }

private:
    testsupport::TempDir dir_;
    testsupport::TestDatabase db_;
    TBoardSettings settings_;
};

void expectShowcase(const std::vector<TUnitTile>& tiles, int time, bool recomputed) {
    auto tile = byUnit(tiles);
    ASSERT_EQ(tile.size(), 27u);
    std::set<std::string> showcase;
    for (const Showcase& s : kShowcase) {
        showcase.insert(s.unit);
        ASSERT_TRUE(tile.count(s.unit)) << s.unit;
        EXPECT_EQ(static_cast<int>(tile[s.unit]->State().StatusID), expectedAt(s, time, recomputed))
            << s.unit << " at " << time << (recomputed ? " recomputed" : " read");
    }
    // The random units are plainly free, booked ahead or rented, about half of all of them rented.
    int rented = 0;
    for (const auto& [unit, t] : tile) {
        rented += t->EffectiveStatus == 1;
        if (showcase.count(unit)) continue;
        const int code = t->State().StatusID;
        EXPECT_TRUE(code == scAvailable || code == scBooked || code == scRented)
            << unit << " shows " << code << " at " << time;
    }
    EXPECT_GE(rented, 9);
    EXPECT_LE(rented, 18);
}

class SampleBoard : public ::testing::TestWithParam<std::string> {};

}  // namespace

// Before, in and after the hour of the check-out: read as the rows are, then recomputed as a
// session's board does, extending what is due.
TEST_P(SampleBoard, EveryStateShowsOnItsUnit) {
    for (int time : {300, 1330, 1800}) {
        DemoHotel hotel(GetParam());
        expectShowcase(hotel.read(time), time, false);
        expectShowcase(hotel.recompute(time), time, true);
    }
}

TEST_P(SampleBoard, ReadAtAnyHourAndDirtyUnits) {
    DemoHotel hotel(GetParam());
    for (int time = 0; time < 2400; time += time % 100 == 0 ? 30 : 70) expectShowcase(hotel.read(time), time, false);
    for (int time : {1300, 1301, 1400, 1401, 2359}) expectShowcase(hotel.read(time), time, false);

    // A dirty unit is rented or being prepared, as housekeeping leaves a unit it marks dirty.
    const auto tiles = hotel.read(1000);
    auto tile = byUnit(tiles);
    const auto dirty = hotel.conn().query("SELECT Unit_id FROM Units WHERE Hotel_id = 1 AND CleanStatus_ID = 3").rows();
    EXPECT_FALSE(dirty.empty());
    for (const auto& row : dirty) {
        const TUnitTile& t = *tile.at(row[0].toString());
        EXPECT_TRUE(t.EffectiveStatus == 1 || t.State().StatusID == scPreparing) << row[0].toString();
    }
}

VW_INSTANTIATE_ENGINES(SampleBoard);

}  // namespace board
