/*
 * Gathers a session's settings and the current clock afresh for each recompute and hands them,
 * with its connection, to RecomputeBoard.
 */
#include "board/session_board.h"

#include "foundation/daily_log.h"
#include "foundation/dates.h"
#include "session/main_module.h"
#include "session/telephone_charges.h"

namespace board {

TBoardClock BoardClockNow() {
    // One reading supplies both date and time, so midnight cannot fall between them; 14:05:30
    // gives Time 1405 and Second 30.
    const DateTimeValue now = NowDateTime();
    int h = 0, min = 0, s = 0;
    DecodeTimeValue(now, h, min, s);
    return {DateToInt(now), h * 100 + min, s};
}

TBoardSettings SessionBoardSettings(TUniMainModule& m) {
    TBoardSettings s = BoardSettingsOf(m.SetupData);
    // Without the link PhoneCharges stays empty and CalcRentTotals adds no calls; the callback
    // refers to m, which must outlive the settings.
    if (m.SetupData.LinkToTelvarin)
        s.PhoneCharges = [&m](int row, Currency bill) {
            return GetPhoneCost(m, m.CurrentHotelID, row, bill, 0, m.CurrentUserID());
        };
    return s;
}

std::vector<TUnitTile> RecomputeSessionBoard(TUniMainModule& m, const std::optional<std::string>& unitId,
                                             bool noticesSeen) {
    db::Connection* conn = m.Conn.Connection();
    if (!conn) return {};
    try {
        return RecomputeBoard(*conn, m.CurrentHotelID, m.CurrentUserID(), SessionBoardSettings(m), BoardClockNow(),
                              {true, unitId, noticesSeen});
    } catch (const db::Error& e) {
        WriteAppLog(std::string("RecomputeBoard: ") + e.what());
        return {};
    }
}

}  // namespace board
