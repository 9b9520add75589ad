#include "board/session_board.h"

#include "foundation/daily_log.h"
#include "foundation/dates.h"
#include "session/main_module.h"

namespace board {

TBoardClock BoardClockNow() {
    const DateTimeValue now = NowDateTime();
    int h = 0, min = 0, s = 0;
    DecodeTimeValue(now, h, min, s);
    return {DateToInt(now), h * 100 + min, s};
}

std::vector<TUnitTile> RecomputeSessionBoard(TUniMainModule& m, const std::optional<std::string>& unitId) {
    db::Connection* conn = m.Conn.Connection();
    if (!conn) return {};
    try {
        return RecomputeBoard(*conn, m.CurrentHotelID, m.CurrentUserID(), BoardSettingsOf(m.SetupData), BoardClockNow(),
                              {true, unitId});
    } catch (const db::Error& e) {
        WriteAppLog(std::string("RecomputeBoard: ") + e.what());
        return {};
    }
}

}  // namespace board
