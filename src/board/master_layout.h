#pragma once

// The room board: TMasterLayout is the frame the main page shows in its scroll box, one tile
// (TVireltanUnit) per unit of the session's hotel at the user's own place for it, a selection box,
// the hover panel with the unit's rents and rates, the unit menu and a progress bar.
//
// The tiles' states come from the board core (board_store.h): a recompute reads the whole hotel
// with a fixed number of queries, a single tile's refresh reads only its unit. Building or
// refreshing the board changes only the controls whose state changed, so the browser receives
// only the tiles that changed. Hovering and the menu read only: nothing they do writes, unless the
// menu finds its tile behind its unit, or showing an automatic extension's notice (which it keeps
// through the extension's business day until then), which it then recomputes as any refresh of one
// tile does.
//
// Sessions of one hotel share the recalculation stamps (settings 109 to 114): the first board of
// the day recomputes and stamps, the others load the cache while that recompute is fresh, and a
// session that finds another one recomputing waits for its end stamp (a sleep between looks)
// until the stamp's time-out, unless that recompute no longer runs (TRecalcRegistry).
//
// What another desk changed reaches a board by the change marks its write left (StaleUnits): a
// Refresh, a load from the cache and the open board's poll (UniTimer1) compute the marked units
// before they show the board. A unit-menu action or a double click on a tile whose unit has moved on
// meanwhile brings the tile up to date and says so, instead of acting on what the tile showed.
//
// Unit menu items whose forms live in later folders are connected at program start with
// SetUnitMenuAction; until then they say that they are not available.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "board/board_store.h"
#include "board/tile_rules.h"
#include "foundation/msg_holder.h"
#include "platform/web/web.h"
#include "shell/main_menu.h"

class TUniMainModule;

namespace board {

// --- The start-up decision (pure) ------------------------------------------------------------------

struct TRecalcStamps {
    int StartDate = 0, StartTime = 0;  // yyyymmdd, hhmm
    int EndDate = 0, EndTime = 0;
    int TimeOut = 5;  // minutes
};

enum class TLoadDecision {
    Recalc,        // recompute every tile and stamp
    LoadOnly,      // the last recompute is fresh: take the cache
    Wait,          // another session is recomputing: wait for its end stamp
    ClockChanged,  // the start stamp lies in the future
};

// Minutes from a start stamp to now; a stamp of an earlier day counts across midnight.
int MinutesSinceStamp(int stampDate, int stampTime, int today, int now);
// True when a day boundary lies strictly between the last recompute's end time and now (hhmm).
bool DayBoundaryPassed(int endTime, int now, const TDaySettings& day);
TLoadDecision DecideBoardLoad(const TRecalcStamps& stamps, int today, int now, const TDaySettings& day);

// The recomputes of one server process, by database and hotel. The stamps in the settings tell
// the desks of every server that a recompute runs; a server killed in the middle leaves its start
// stamp without an end, and the desks would wait out the whole time-out after every restart. A
// stamp nothing runs behind any more is told apart here: one this process wrote and whose
// recompute has ended (or failed), or one older than the moment this process first looked at the
// hotel's board, written by a server that is gone. A newer stamp of another server is waited for.
class TRecalcRegistry {
public:
    // The first look at the hotel's board by this process; later calls change nothing.
    void Seen(const std::string& database, int hotel, int today, int now);
    void Started(const std::string& database, int hotel, int date, int time);
    void Finished(const std::string& database, int hotel);
    bool Abandoned(const std::string& database, int hotel, const TRecalcStamps& stamps) const;

private:
    struct Entry {
        long long FirstSeen = 0;  // yyyymmddhhmm
        long long LastStarted = 0;
        int Running = 0;
    };
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, int>, Entry> entries_;
};
TRecalcRegistry& RecalcRegistry();

// One whole-board recompute of a hotel at a time in this process. Fifty desks pressing Refresh at
// once would each read, compute and rewrite the same board and queue behind each other's writes: a
// desk that comes while one runs waits for it to end and takes its tiles. A recompute that failed
// hands nothing on, and the first desk still waiting recomputes itself.
class TRecomputeFlights {
public:
    using Tiles = std::vector<TUnitTile>;
    Tiles Run(const std::string& database, int hotel, const std::function<Tiles()>& recompute);

private:
    struct Flight {
        bool Running = false;
        std::uint64_t Landed = 0;           // recomputes ended
        std::shared_ptr<const Tiles> Last;  // the tiles of the last one, none when it failed
        std::condition_variable Done;
    };
    std::mutex mutex_;
    std::map<std::pair<std::string, int>, Flight> flights_;
};
TRecomputeFlights& RecomputeFlights();

// Enabling of the unit menu (pure).
struct TUnitMenuState {
    std::uint8_t St = 0;  // the first rent's code when it has a bill, else the tile's own byte
    bool Rented = false;  // St is 1 or 5 to 13
    int Persons = 0;
};
TUnitMenuState UnitMenuStateOf(const TUnitTile& tile);
bool UnitMenuItemEnabled(std::string_view item, const TUnitTile& tile, bool roomHasSingleBillCustomer);

// The tile's bill for a menu action: the bill of its only rent, -1 with several rents, else 0.
Currency TileBillOf(const TUnitTile& tile);

// Whether two states of a unit's tile give its menu and its double click the same ground: the same
// items enabled, the same stays and bills to act on, the same booking to convert. Figures, names and
// which of the running stay's codes it shows (due, extended) may differ.
bool SameMenuGround(const TUnitTile& shown, const TUnitTile& now);

// How often an open board takes in what other desks, hotels and programs changed.
inline constexpr int kBoardPollSeconds = 30;

}  // namespace board

class TMasterLayout;

// One unit of the board.
class TVireltanUnit : public web::Tile, public TBoardTile {
public:
    TVireltanUnit() = default;

    board::TUnitTile Data;
    int GX = -1, GY = -1;
    TMasterLayout* Board = nullptr;

    std::string UnitId() const override { return Data.UnitId; }
    std::vector<db::Currency> RentBills() const override;
    void PickUnitInvoice(std::function<void(db::Currency bill)> picked) override;

    using TBoardTile::IndexOfBill;
    // The entry's totals from the bill's rows now (services, stay, taxes, credits, dues).
    void CalcRentTotals(int entry) override;
    // Stores the tile in the cache tables: its unit row and its rent rows.
    void SaveUnitInfo() override;
    // Shows Data: icon, caption, blink colour, state class and place.
    void Draw(bool blinking);
};

// Menu items of later folders: the action gets the tile and the bill it is for (0 for items that
// are not about one bill).
using TUnitMenuAction = std::function<void(TVireltanUnit& tile, db::Currency bill)>;
void SetUnitMenuAction(std::string_view item, TUnitMenuAction action);
// The unit menu's entries by name, in menu order, without its separators.
std::vector<std::string> UnitMenuItems();
// True when the entry does its work in this build: the board's own, or a registered action.
bool UnitMenuItemAvailable(std::string_view item);

class TMasterLayout : public TRoomBoard {
public:
    static constexpr int kTileWidth = 76, kTileHeight = 85;
    static constexpr int kBoxWidth = 84, kBoxHeight = 93;
    static constexpr int kGrid = 24;

    TMasterLayout();
    ~TMasterLayout() override;

    // --- Design -------------------------------------------------------------------------------------
    web::Panel& Desk = add<web::Panel>("Desk");
    web::Panel& Box = Desk.add<web::Panel>("Box");
    web::Label& lblEmpty = Desk.add<web::Label>("lblEmpty");
    web::Panel& HinTUniPanel = Desk.add<web::Panel>("HinTUniPanel");
    web::Tile& HoverTile = HinTUniPanel.add<web::Tile>("HoverTile");
    web::Label& lblStatusText1 = HinTUniPanel.add<web::Label>("lblStatusText1");
    web::Label& lblStatusText2 = HinTUniPanel.add<web::Label>("lblStatusText2");
    web::Label& lblStatusText3 = HinTUniPanel.add<web::Label>("lblStatusText3");
    web::Label& lblStatusText4 = HinTUniPanel.add<web::Label>("lblStatusText4");
    web::Panel& RenTUniPanel2 = HinTUniPanel.add<web::Panel>("RenTUniPanel2");
    web::Label& lblRentInfo = RenTUniPanel2.add<web::Label>("lblRentInfo");
    web::Panel& RenTUniPanel1 = HinTUniPanel.add<web::Panel>("RenTUniPanel1");
    web::Label& lblRentGrid = RenTUniPanel1.add<web::Label>("lblRentGrid");
    web::Grid& G = RenTUniPanel1.add<web::Grid>("G");
    web::Panel& UniTUniPanel = HinTUniPanel.add<web::Panel>("UniTUniPanel");
    web::Label& lblUnitInfo = UniTUniPanel.add<web::Label>("lblUnitInfo");
    web::Label& lblFutureResCount = HinTUniPanel.add<web::Label>("lblFutureResCount");
    web::ProgressBar& UniProgressBar1 = add<web::ProgressBar>("UniProgressBar1");
    web::PopupMenu& opMenu = add<web::PopupMenu>("opMenu");
    // The board's poll: every kBoardPollSeconds while the page shows it.
    web::Timer& UniTimer1 = add<web::Timer>("UniTimer1");

    Tx60MsgHolder Fx;
    web::DataSet dbinv;

    // Value labels of the hover panel, by name (lblRent, lblDailyRate...).
    std::map<std::string, web::Label*> HoverValues;

    // --- Page operations ----------------------------------------------------------------------------
    void InitBoard(int Width, int Height);
    void LoadBoardUnits();
    void RecalcAllUnits(bool KeepTiles) override;
    TBoardTile* FindBill(std::int64_t BillId) override;
    TBoardTile* FindUnit(std::string_view UnitId) override;
    TBoardTile* SelectedTile() override { return selected_; }
    void SelectTile(TBoardTile& tile) override;
    void UpdateUnit(std::string_view UnitId) override;
    void AddOrUpdateUnit(std::string_view UnitId) override;
    void DeleteUnit(std::string_view UnitId, bool Ask, bool FromDb) override;
    void ArrangeUnits(int Mode) override;
    void Arrangbydb(std::string_view OrderClause, bool BreakOnBuild, bool BreakOnFloor, bool BreakOnStatus,
                    bool BreakOnType) override;
    void DesktopLockChanged(bool Locked) override;
    void RefreshUnitType(int UnitType);
    // The poll: the units other desks changed since the board was built take their state. Nothing
    // while a window is over the page; a failure is written to the daily log only.
    void PollChanges();
    void SetBlinking(bool On);
    void FitBoardSize();
    int IndexOfUnit(std::string_view UnitId) const;
    const std::vector<TVireltanUnit*>& Tiles() const { return tiles_; }
    // The hover panel's height by its design: what it shows decides what it leaves out.
    int HoverHeight() const { return hoverHeight_; }
    TVireltanUnit* Selected() const { return selected_; }

    // --- Hover panel and menu -----------------------------------------------------------------------
    void ShowTileHover(TVireltanUnit& tile, bool Force);
    void HideHover();
    void EnableUnitMenu();
    void Menu_Click(const std::string& item);
    void UnitMenuAction(const std::string& item);
    void Unit_DoubleClick(TVireltanUnit& tile);
    void Unit_DoubleClickBill(TVireltanUnit& tile, db::Currency bill);
    void ReservationToRentEx(TVireltanUnit& tile, db::Currency TransId, bool OpenNewCheckInOnNo);

    // Mouse handlers of the tiles.
    void TileMouseDown(TVireltanUnit& tile, const web::MouseArgs& args);
    void TileMoved(TVireltanUnit& tile);

    db::Currency SelectedBill;

private:
    void buildHoverPanel();
    void buildMenu();
    void applyLanguage();
    // Puts the tiles of the computed units on the board: existing tiles take the new state, new
    // units get a tile, tiles of units that are gone leave (whole board only).
    void takeTiles(std::vector<board::TUnitTile> computed, bool wholeBoard);
    TVireltanUnit& createTile(const std::string& unitId);
    void removeTile(TVireltanUnit& tile);
    void placeBox(const TVireltanUnit* tile);
    void placeHover(const TVireltanUnit& tile);
    void fillHoverPanel(const TVireltanUnit& tile);
    // Recomputes the stale units (all when none are listed), extending overdue stays, and gives the
    // whole board: the recomputed tiles with the cached ones of the other units.
    std::vector<board::TUnitTile> calcUnits(const board::TBoardSettings& settings, const board::TBoardClock& clock,
                                            const std::optional<std::vector<std::string>>& stale, bool showProgress);
    // The hotel's tiles as every road shows them (a Refresh, a load, the poll): the stale units
    // computed and stored first (StaleUnits), stamped as a recompute, the others from the cache.
    // One desk of this server computes at a time (TRecomputeFlights). Throws on failure.
    std::vector<board::TUnitTile> currentTiles(board::TStaleFor road, bool showProgress);
    void loadOnly();
    // When the unit no longer gives the tile's menu the ground it shows (another desk, hotel or
    // program changed it), the tile takes the unit's state, the clerk is told, and true is given:
    // the action the clerk chose on the old tile is not carried out.
    bool broughtUpToDate(TVireltanUnit& tile);
    // False when the session has no connection and nothing was stamped.
    bool stampRecalc(bool start);
    bool startStamped_ = false;  // the running recompute's start stamp was written
    bool waitForOtherRecalc();
    void layOut(const std::vector<TVireltanUnit*>& order, const std::function<std::string(const TVireltanUnit&)>& key);
    void clampAndStore(TVireltanUnit& tile, int x, int y);
    void storePositions(const std::vector<TVireltanUnit*>& tiles);
    void refreshOne(const std::string& unitId, bool noticesSeen = false);
    void progress(int position, int max);
    // The menu item's right; false (after saying so) when the user lacks it.
    bool allowed(std::string_view screenKey, std::string_view action);

    std::vector<TVireltanUnit*> tiles_;
    std::map<std::string, TVireltanUnit*, std::less<>> byUnit_;
    TVireltanUnit* selected_ = nullptr;
    std::string hoverUnit_;
    bool blinking_ = true;
    int width_ = 1200, height_ = 560;
    int hoverHeight_ = 0;
    int nextTileNo_ = 0;
    std::map<std::string, web::MenuItem*> items_;
};

// Registers the board with the main page (program start).
void RegisterRoomBoard();
