#pragma once

// The room board's database side: reading the rows the tile rules need, for a whole hotel or one
// unit, with the same fixed set of queries (kBoardLoadQueries, whatever the number of units);
// writing the cache tables CurrentUnitsInfo and CurrentUnitsRentInfo in one transaction per
// recompute; and the writers of the automatic extension.
//
// Extension runs only from a recompute (RecomputeBoard with extend on), one transaction per stay.
// Each writer changes the stay only when its row still is as the recompute read it (same date
// out, still open; the reservation still live), so when two sessions recompute at once one of
// them extends and the other finds the row moved on and leaves it: a stay is extended at most
// once per business day. A writer that fails or finds the row moved leaves the stay as it was,
// and that unit's tile is computed again from fresh rows without extending; a failure is written
// to the daily log.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "board/tile_rules.h"
#include "platform/db/connection.h"

struct TAppSetupDataRec;

namespace board {

inline constexpr int kBoardLoadQueries = 4;

// The rows of every unit of the hotel, or of the one unit, in Unit_id order. Reservations are
// those still live that begin on or after fromDate (the first date of the current business day),
// and the live bookings of an open stay's own guest for its unit that begin on or after the stay's
// date in (the one that continues the stay may have begun days ago). Throws db::Error.
std::vector<TUnitInputs> LoadBoardInputs(db::Connection& conn, int hotelId, int fromDate,
                                         const std::optional<std::string>& unitId = std::nullopt);

// The rule settings of the session's settings record.
TBoardSettings BoardSettingsOf(const TAppSetupDataRec& setup);

// Rewrites the cache rows of the tiles in one transaction: for a whole hotel every row of the
// hotel is replaced (rows of units that no longer exist go), for one unit only that unit's rows.
// A unit with an open stay is marked rented with its first stay in Units when it is not yet.
// The change marks named (UnitChanges.Mark_id, read before the tiles' rows) are deleted with it.
// With a patience, a writer turn that does not come within it leaves the cache as it was and the
// marks in place, and the answer is false. Throws db::Error (nothing written).
// A Refresh's patience for what it may leave to the next one: a few saves' time on the file engine.
inline constexpr std::chrono::milliseconds kRefreshWritePatience{50};
bool WriteBoardCache(db::Connection& conn, int hotelId, const std::vector<TUnitTile>& tiles, bool wholeHotel,
                     const std::vector<std::int64_t>& marks = {},
                     std::optional<std::chrono::milliseconds> patience = std::nullopt);

enum class TExtensionOutcome { Done, Stale, Failed };
struct TExtensionResult {
    TExtensionOutcome Outcome = TExtensionOutcome::Failed;
    int NewRowId = 0;  // the continuing stay row of a reservation taken over
    std::string Error;
};

// Writes one planned extension in a transaction of its own. A booking that continues a stay closes
// the stay's row where the booking takes over and goes on as the stay's new row; the booking's
// payments move to the bill, the bill is recalculated by the settings' percents and rounding (each
// night billed by one row), the guest's ledger moved from the booking's nights to what the bill
// adds, and a group stay's group totals written again, all in that one transaction.
TExtensionResult ApplyExtension(db::Connection& conn, int hotelId, int userId, int today, const std::string& unitId,
                                const TPlannedExtension& plan, const TBoardSettings& settings);

struct TRecomputeOptions {
    bool Extend = true;
    std::optional<std::string> UnitId;  // none: the whole hotel
    // A clerk has seen the unit's notices (opened its menu): the tile no longer keeps them.
    bool NoticesSeen = false;
};

// Loads, computes, extends (when asked) and writes the cache; gives the tiles. The whole hotel's
// recompute takes the change marks it read; one unit's leaves them for the next Refresh, which may
// have read that unit's rows before it and would otherwise write its older tile unnoticed.
std::vector<TUnitTile> RecomputeBoard(db::Connection& conn, int hotelId, int userId, const TBoardSettings& settings,
                                      const TBoardClock& clock, const TRecomputeOptions& options = {});
// The same for the listed units, extending: their tiles, with only their cache rows written.
std::vector<TUnitTile> RecomputeUnits(db::Connection& conn, int hotelId, int userId, const TBoardSettings& settings,
                                      const TBoardClock& clock, const std::vector<std::string>& units);

// The units whose cached tile is no longer right: no cached tile, a change mark left since it was
// cached (UnitChanges, written by the database's triggers in the transaction of every change), or
// computed under another rules key (TileRulesKey). Two queries, no write. None when the whole hotel
// must be recomputed: cached rows of units that are gone, more than half the units stale, or, for a
// Refresh, no key (the telephone link, whose calls leave no mark). A board's load and its poll take
// the marks in and leave the calls to a Refresh: there an empty key is compared as any other.
enum class TStaleFor { Refresh, Marks };
std::optional<std::vector<std::string>> StaleUnits(db::Connection& conn, int hotelId, const std::string& rulesKey,
                                                   TStaleFor road = TStaleFor::Refresh);

// The tiles as the last recompute stored them, for a session that loads the board without
// recomputing: three queries whatever the number of units. A unit without a cache row is left
// out. The rents' tax fields are the bills' own, as a recompute gives them.
std::vector<TUnitTile> LoadBoardCache(db::Connection& conn, int hotelId,
                                      const std::optional<std::string>& unitId = std::nullopt);

// A tile's place on one user's board (UserUnitsInfo).
struct TTilePosition {
    int X = 0, Y = 0;
    bool operator==(const TTilePosition&) const = default;
};
// Every position the user has for the hotel's units: one query.
std::map<std::string, TTilePosition> LoadTilePositions(db::Connection& conn, int hotelId, int userId);
// Stores positions (an existing row is updated, a missing one inserted) in one transaction.
void SaveTilePositions(db::Connection& conn, int hotelId, int userId,
                       const std::vector<std::pair<std::string, TTilePosition>>& positions);

// The tiles from the rows without writing anything: no extension is planned.
std::vector<TUnitTile> ReadBoard(db::Connection& conn, int hotelId, const TBoardSettings& settings,
                                 const TBoardClock& clock, const std::optional<std::string>& unitId = std::nullopt);

}  // namespace board
