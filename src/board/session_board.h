#pragma once

// The board core as a session uses it: the session's connection, hotel, user, settings and the
// server's clock.

#include <optional>
#include <string>
#include <vector>

#include "board/board_store.h"

class TUniMainModule;

namespace board {

// The server's clock as the rules take it.
TBoardClock BoardClockNow();

// The rule settings of the session: its settings record, and its telephone link for the calls of
// the stays.
TBoardSettings SessionBoardSettings(TUniMainModule& m);

// Recomputes the session's hotel (or one unit of it), extending due stays, and writes the cache.
// Nothing without a connection. A database error is written to the daily log ("RecomputeBoard:")
// and gives no tiles; the cache then keeps its previous rows. noticesSeen: a clerk has seen the
// unit's notices (TRecomputeOptions).
std::vector<TUnitTile> RecomputeSessionBoard(TUniMainModule& m, const std::optional<std::string>& unitId = std::nullopt,
                                             bool noticesSeen = false);

}  // namespace board
