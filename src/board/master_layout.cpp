/*
 * Shows a hotel's units as draggable tiles with a hover panel, a popup menu and double-click
 * actions. LoadBoardUnits compares the stored recalculation stamps with the clock and either
 * loads, waits for another desk or recomputes; currentTiles then gets the data through one shared
 * run per database and hotel, and takeTiles merges it into the widgets. Menu_Click and
 * Unit_DoubleClick work from that data, settle which bill is meant and call actions that other
 * screens register with SetUnitMenuAction. InitBoard has to run before the first load, because
 * layout and clamping use the sizes it stores.
 */
#include "board/master_layout.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "board/board_store.h"
#include "board/form_helpers.h"
#include "board/session_board.h"
#include "foundation/daily_log.h"
#include "foundation/dates.h"
#include "foundation/screen_registry.h"
#include "integrations/tourism_sender.h"
#include "platform/db/connection_pool.h"
#include "platform/web/not_available.h"
#include "session/main_module.h"
#include "session/reservation_to_rent.h"
#include "session/session_text.h"
#include "session/settings.h"
#include "shell/main_form.h"
#include "shell/master_data.h"
#include "shell/pickers.h"
#include "shell/unit_editor.h"

using db::Currency;

namespace {

// Gives the session's server connection back to the pool while the board needs none: fifty desks
// waiting for one recompute, or building the tiles of a board they have read, would otherwise hold
// every connection of the pool while the other desks' saves wait for one. The next statement takes a
// connection again; one inside a unit of work is kept.
void lendServerConnection() {
    // Outside a web session nothing is given back, so code that runs without a page may call this
    // too.
    if (!web::WebSession::tryCurrent()) return;
    // The cast gives null for a missing connection as well as for one that is not pooled, so in
    // both cases nothing is released.
    if (auto* pooled = dynamic_cast<db::PooledConnection*>(UniMainModule().Conn.Connection())) pooled->release();
}

// A continuation that runs once a window the board opened gives its answer holds the unit's id, never the
// board: the page may have remade its board meanwhile (a Refresh, a rebuild after a failed operation), and
// the continuation finds the board the page holds then.
TMasterLayout* pageBoard() {
    // Null when the page holds no board or a board of another class; each continuation tests for
    // that before it uses the result.
    return dynamic_cast<TMasterLayout*>(MainForm().Board());
}

// The unit editor's continuation: the unit it saved (by its new number, when renumbered) takes its tile again.
void unitEdited(const db::Variant& saved) {
    BoardUpdateUnit(saved.toString());
}

}  // namespace

// ---- Pure rules ---------------------------------------------------------------------------------

namespace board {

namespace {

// Turns a clock time written as HHMM into minutes since midnight: 1430 gives 14 * 60 + 30 = 870.
// Differences have to be taken on these minutes, because 1500 - 1459 on the raw figures would give
// 41 instead of 1.
int minutesOf(int hhmm) {
    return hhmm / 100 * 60 + hhmm % 100;
}

// Adds minutes to an HHMM time and wraps around midnight. The second modulo is there for negative
// sums, since C++ keeps the sign of the remainder: 30 (half past midnight) less 60 minutes gives
// -30, then 1410, which is 2330.
int hhmmPlusMinutes(int hhmm, int minutes) {
    int m = ((minutesOf(hhmm) + minutes) % 1440 + 1440) % 1440;
    return m / 60 * 100 + m % 60;
}

}  // namespace

// The age of a stamp in minutes, across midnight too: stamped yesterday at 2350 and read today at
// 10 gives 1440 + 10 - 1430 = 20. A stamp later on the same day gives a negative age.
int MinutesSinceStamp(int stampDate, int stampTime, int today, int now) {
    const int days = DaysBetweenDates(stampDate, today);
    return days * 1440 + minutesOf(now) - minutesOf(stampTime);
}

// Tells whether a moment at which the tiles' state changes with the hotel's day lies between the
// end of the last recompute and now. Both ends are excluded: ended at 2200 and read at 2330, the
// fixed boundary 2300 counts; read at exactly 2300, it does not yet.
bool DayBoundaryPassed(int endTime, int now, const TDaySettings& day) {
    auto between = [&](int boundary) { return boundary > endTime && boundary < now; };
    if (!day.UseDayCheck) return between(2300);
    // With the day check on there are three boundaries: the day's start, the minute after its end,
    // and one hour before that minute. A DayEnd of 1400 gives 1401 and 1301.
    const int dayEndNext = hhmmPlusMinutes(day.DayEnd, 1);
    return between(day.DayStart) || between(dayEndNext) || between(hhmmPlusMinutes(dayEndNext, -60));
}

// Chooses how a board gets its tiles, and the order of the tests matters. No start means nothing
// was ever computed; a start ahead of the clock is reported; one two days old or more is computed
// again. After that an end stamp leads to loading unless a day boundary passed, and a start
// without an end is waited for while it is younger than the time-out. Started at 1000 with a
// time-out of 5, a desk waits at 1004 and recomputes at 1005.
TLoadDecision DecideBoardLoad(const TRecalcStamps& s, int today, int now, const TDaySettings& day) {
    if (s.StartDate == 0) return TLoadDecision::Recalc;
    // A start later today has a negative age, which lies below the time-out, so without this test
    // an unfinished one would be waited for.
    if (s.StartDate > today || (s.StartDate == today && s.StartTime > now)) return TLoadDecision::ClockChanged;
    if (DaysBetweenDates(s.StartDate, today) >= 2) return TLoadDecision::Recalc;
    if (s.EndDate != 0) return DayBoundaryPassed(s.EndTime, now, day) ? TLoadDecision::Recalc : TLoadDecision::LoadOnly;
    return MinutesSinceStamp(s.StartDate, s.StartTime, today, now) < std::max(0, s.TimeOut) ? TLoadDecision::Wait
                                                                                            : TLoadDecision::Recalc;
}

namespace {

// Joins date and HHMM time into one number that sorts by moment. The time stays below 10000, so it
// fills the last four digits and never carries into the date.
long long stampKey(int date, int time) {
    return static_cast<long long>(date) * 10000 + time;
}

}  // namespace

// Remembers the first moment at which this process looked at the hotel; later calls leave it as it
// is. Abandoned measures foreign stamps against it, so a later overwrite would make live
// recomputes of other servers look dead.
void TRecalcRegistry::Seen(const std::string& database, int hotel, int today, int now) {
    std::lock_guard lk(mutex_);
    Entry& e = entries_[{database, hotel}];
    if (e.FirstSeen == 0) e.FirstSeen = stampKey(today, now);
}

// Notes the stamp of a recompute begun here and counts it as running. Each call needs one Finished
// afterwards, or Abandoned keeps answering false for this hotel and desks sit out the full
// time-out.
void TRecalcRegistry::Started(const std::string& database, int hotel, int date, int time) {
    std::lock_guard lk(mutex_);
    Entry& e = entries_[{database, hotel}];
    e.LastStarted = stampKey(date, time);
    ++e.Running;
}

// Takes back one Started. The count stops at zero, so a surplus call cannot make a later recompute
// look as if it were not running.
void TRecalcRegistry::Finished(const std::string& database, int hotel) {
    std::lock_guard lk(mutex_);
    Entry& e = entries_[{database, hotel}];
    if (e.Running > 0) --e.Running;
}

// Tells whether a start stamp without an end belongs to a recompute that is no longer expected to
// finish, so that a desk need not wait for the time-out. Stamps that are empty or ended, hotels
// not yet noted here and hotels with a recompute running in this process all give false.
bool TRecalcRegistry::Abandoned(const std::string& database, int hotel, const TRecalcStamps& stamps) const {
    if (stamps.StartDate == 0 || stamps.EndDate != 0) return false;
    std::lock_guard lk(mutex_);
    auto it = entries_.find({database, hotel});
    if (it == entries_.end()) return false;
    const Entry& e = it->second;
    if (e.Running > 0) return false;
    const long long stamp = stampKey(stamps.StartDate, stamps.StartTime);
    // The stamp equals the last one started here although nothing runs here: that recompute failed
    // before its end was written. Or it is no later than the first look at the hotel: it was begun
    // before this process knew of it. A later start that is not this process's own may be another
    // server's live work and is left to the time-out.
    return stamp == e.LastStarted || (e.FirstSeen != 0 && stamp <= e.FirstSeen);
}

// One registry for the whole process, since the sessions have to see each other's recomputes. The
// language makes the first construction of a local static thread-safe.
TRecalcRegistry& RecalcRegistry() {
    static TRecalcRegistry registry;
    return registry;
}

// Lets one caller per database and hotel do the recompute while the others wait and get a copy of
// its tiles. The recompute itself runs without the mutex. If it throws, the exception goes to the
// caller that ran it, and the waiting ones try again, one of them becoming the next to run.
TRecomputeFlights::Tiles TRecomputeFlights::Run(const std::string& database, int hotel,
                                                const std::function<Tiles()>& recompute) {
    std::unique_lock lk(mutex_);
    Flight& f = flights_[{database, hotel}];
    if (f.Running) {
        // A recompute that lands while the connection goes back is still the one waited for.
        const std::uint64_t seen = f.Landed;
        // One mutex serves the flights of all hotels, so it is let go while the connection is
        // returned; otherwise a slow return would hold up desks of other hotels too.
        lk.unlock();
        lendServerConnection();
        lk.lock();
        // Landed has moved when a recompute ended during the unlocked stretch. An empty Last means
        // that it failed, and the loop below then decides whether to wait or to run.
        if (f.Landed != seen && f.Last) return *f.Last;
    }
    // Waits for the landing count to move rather than for Running to turn false: by the time a
    // waiter wakes, another one may already have started the next run, and it would miss the
    // landing. After a failed run Last is empty, so the loop looks again, and the first caller
    // that finds nothing running leaves it and recomputes.
    while (f.Running) {
        const std::uint64_t seen = f.Landed;
        f.Done.wait(lk, [&] { return f.Landed != seen; });
        if (f.Last) return *f.Last;
    }
    // Set while the mutex is still held, so two callers that wake together cannot both begin.
    f.Running = true;
    lk.unlock();
    std::shared_ptr<const Tiles> tiles;
    // Its destructor reports the end on a normal return and on an exception alike; without that, a
    // throwing recompute would leave Running set and the waiters stuck. On an exception tiles is
    // still null, which is how waiters learn of the failure. It is declared after lk and tiles
    // because it refers to both and must be destroyed before them.
    struct Landing {
        std::unique_lock<std::mutex>& lk;
        Flight& f;
        std::shared_ptr<const Tiles>& tiles;
        ~Landing() {
            lk.lock();
            f.Last = tiles;
            f.Running = false;
            ++f.Landed;
            f.Done.notify_all();
        }
    } landing{lk, f, tiles};
    tiles = std::make_shared<const Tiles>(recompute());
    // The result is copied out before the destructor of landing takes the mutex again, so the
    // copying does not block other desks.
    return *tiles;
}

TRecomputeFlights& RecomputeFlights() {
    static TRecomputeFlights flights;
    return flights;
}

// Reduces a tile to what the menu rules need: one state code, whether a stay runs, and the persons
// of its stays. An effectively rented tile whose first entry has no bill gets code 1 instead of
// that entry's own code.
TUnitMenuState UnitMenuStateOf(const TUnitTile& tile) {
    TUnitMenuState st;
    // A unit without a stay takes its entry's code too (booked, preparing, out of service), so
    // that the items meant for those states follow them; a stay without a bill counts as rented.
    if (!tile.Rents.empty() && (tile.Rents.front().BillId > Currency() || tile.EffectiveStatus != 1))
        st.St = tile.Rents.front().Status.StatusID;
    else
        st.St = tile.EffectiveStatus == 1 ? 1 : 0;
    // Code 1 and the codes 5 to 13 are the forms of a running stay; 0, 2, 3 and 4 are a unit
    // without one (free, booked, preparing, not available).
    st.Rented = st.St == 1 || (st.St >= 5 && st.St <= 13);
    for (const auto& r : tile.Rents) st.Persons += r.Capacity;
    return st;
}

// The rule for enabling a menu item, used when the menu opens and again when an item is clicked.
// Where a room has a single bill, check-in needs a free or booked unit; otherwise it stays open
// while there is room: with MaxCapacity 4, three persons leave it enabled and four do not.
bool UnitMenuItemEnabled(std::string_view item, const TUnitTile& tile, bool roomHasSingleBillCustomer) {
    const TUnitMenuState s = UnitMenuStateOf(tile);
    auto in = [&](std::initializer_list<int> codes) {
        return std::find(codes.begin(), codes.end(), s.St) != codes.end();
    };
    if (item == "opBook" || item == "opEditUnit") return true;
    if (item == "opCheckIn") return roomHasSingleBillCustomer ? in({0, 2}) : tile.Unit.MaxCapacity > s.Persons;
    if (item == "opReservations") return tile.FutureCount > 0;
    if (item == "opChangeToFree") return in({0, 3, 4});
    // This item and the next leave out the code they would set themselves (4 here, 3 there) and
    // the codes of a running stay, so a guest's unit cannot be taken out of use from the menu.
    if (item == "opChangeToNA") return in({0, 2, 3});
    if (item == "opChangeToPreparing") return in({0, 2, 4});
    if (item == "opDelete") return in({0, 2, 3, 4});
    // An item not named above needs a running stay, so a new menu item gets this rule unless it is
    // given one of its own.
    return s.Rented;
}

// Zero means that there is no bill to act on, a positive id is the tile's only bill, and -1 says
// that there are several and the clerk has to choose. Callers must test for -1 before they use the
// value as a bill.
Currency TileBillOf(const TUnitTile& tile) {
    if (tile.Rents.empty() || tile.Rents.front().BillId.isZero()) return {};
    if (tile.Rents.size() == 1) return tile.Rents.front().BillId;
    return Currency::fromInt(-1);
}

// Compares only what decides which items are enabled and which bill they act on. Changed amounts,
// names or rates do not count, so the clerk is not interrupted for them.
bool SameMenuGround(const TUnitTile& shown, const TUnitTile& now) {
    const TUnitMenuState a = UnitMenuStateOf(shown), b = UnitMenuStateOf(now);
    // Every code of a running stay enables the same items: a stay that fell due or was extended
    // since is still the stay the clerk meant.
    auto enabling = [](const TUnitMenuState& s) { return s.Rented ? std::uint8_t{1} : s.St; };
    if (enabling(a) != enabling(b) || a.Persons != b.Persons) return false;
    // Only whether there are future reservations matters, since the menu tests the count against
    // zero: going from 1 to 3 changes nothing, going from 1 to 0 does.
    if (shown.Reservation.TransId != now.Reservation.TransId || (shown.FutureCount > 0) != (now.FutureCount > 0))
        return false;
    // With both ends given, std::equal is false for lists of different length, so a stay added or
    // ended is noticed too. The order counts, as the first entry decides the menu state.
    return std::equal(
        shown.Rents.begin(), shown.Rents.end(), now.Rents.begin(), now.Rents.end(),
        [](const TRentEntry& x, const TRentEntry& y) { return x.BillId == y.BillId && x.RowId == y.RowId; });
}

}  // namespace board

// ---- Registry of later folders' menu actions ---------------------------------------------------

namespace {

// Guards the map that actions() returns. Both the lookup and the registration below take it before
// they touch the map.
std::mutex actionsMutex;
// Built on first use, so an action can be registered whatever the order in which modules start.
// The transparent comparison lets the map be searched with a string_view without making a string.
std::map<std::string, TUnitMenuAction, std::less<>>& actions() {
    static std::map<std::string, TUnitMenuAction, std::less<>> a;
    return a;
}

// Returns a copy, or an empty function when nothing is registered. The action therefore runs after
// the lock is released and may itself look up or register actions without blocking on it.
TUnitMenuAction actionFor(std::string_view item) {
    std::lock_guard lk(actionsMutex);
    auto it = actions().find(item);
    return it == actions().end() ? TUnitMenuAction{} : it->second;
}

void notAvailable(std::string_view what) {
    WriteAppLog("Room board: " + std::string(what) + " is not available in this build");
    web::showNotAvailable();
}

// A unit with a stay or a reservation keeps its row.
bool unitHasTransactions(db::Connection& conn, int hotel, const std::string& unit) {
    // Stops at the first table that holds a row for the unit. The table names come from this fixed
    // list, and hotel and unit are bound as parameters.
    for (const char* table : {"Bills_b", "Reservations"})
        if (conn.scalar(std::string("SELECT COUNT(*) FROM ") + table + " WHERE Hotel_id = ? AND Unit_id = ?",
                        {hotel, unit})
                .toInt() > 0)
            return true;
    return false;
}

// The colour carries red in its lowest byte, while CSS wants red first: 0x0000FF becomes #ff0000.
// Eight characters hold the hash sign, six digits and the closing zero.
std::string colourCss(std::uint32_t bgr) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
    return buf;
}

TSettingsContext settingsContext(TUniMainModule& m) {
    TSettingsContext c;
    c.CurrentUserID = m.CurrentUserID();
    c.StartFolder = m.StartFolder;
    return c;
}

// A name with its two captions. The hover panel's tables use the same form, with the value label's
// name in place of a menu item's.
struct MenuDef {
    const char* name;
    const char* english;
    const char* arabic;
};

// The popup menu in its order on screen. A name that begins with a capital N marks a separator,
// and the loops over this table test just that letter, so a real item must not be given such a
// name.
constexpr MenuDef kMenu[] = {
    {"opBook", "Book", "حجز"},
    {"opCheckIn", "Check in", "تأجير"},
    {"opReservations", "Reservations", "حجوزات "},
    {"N1", "-", "-"},
    {"opChangeRoom", "Change Room", "تغيير الغرفة"},
    {"opCheckOut", "Check Out", "خروج"},
    {"opEditRent", "Edit Rent", "بيانات الايجار"},
    {"N2", "-", "-"},
    {"opPayments", "Payments", "تسديد"},
    {"opServices", "Services", "الخدمات"},
    {"mGroupCustomers", "Group Customers", "نزلاء المجموعة"},
    {"opAttendants", "Attendants", "المرافقين"},
    {"opPreviewPhoneCalls", "Preview Phone Calls", "استعراض تكلفة مكالمات الهاتف"},
    {"opPreviewInvoice", "Invoice", "الفاتورة "},
    {"N3", "-", "-"},
    {"opDamages", "Damages", "التلفيات"},
    {"opPreviewInsurance", "PreviewInsurance", "استعراض التامين"},
    {"opFromInsuranceToNormal", "From Insurance To Normal", "من التأمين الى العادى"},
    {"opFromNormalToInsurance", "From Normal To Insurance", "من العادى الى التأمين"},
    {"N4", "-", "-"},
    {"opChangeToFree", "Change To Free", "تغيير الى متاح"},
    {"opChangeToNA", "Change To NA", "تغير الى غير متاح"},
    {"opChangeToPreparing", "Change To Preparing", "تغيير الى تحت التجهيز"},
    {"N5", "-", "-"},
    {"opEditUnit", "Edit Unit", "عرض وحدة "},
    {"opDelete", "Delete", "حذف"},
    {"opInfo", "Info", "معلومات"},
};

// These are shown only when the hotel allows the insurance cash book: InitBoard sets their
// visibility, and Menu_Click checks the setting once more.
constexpr const char* kInsuranceItems[] = {"opDamages", "opPreviewInsurance", "opFromNormalToInsurance",
                                           "opFromInsuranceToNormal"};

bool isInsuranceItem(std::string_view item) {
    return std::find(std::begin(kInsuranceItems), std::end(kInsuranceItems), item) != std::end(kInsuranceItems);
}

// The items that act on a bill of the tile (UnitMenuAction).
constexpr std::string_view kBillItems[] = {"opChangeRoom",
                                           "opCheckOut",
                                           "opEditRent",
                                           "opPayments",
                                           "opServices",
                                           "mGroupCustomers",
                                           "opAttendants",
                                           "opPreviewPhoneCalls",
                                           "opPreviewInvoice",
                                           "opDamages",
                                           "opPreviewInsurance",
                                           "opFromInsuranceToNormal",
                                           "opFromNormalToInsurance"};

bool isBillItem(std::string_view item) {
    return std::find(std::begin(kBillItems), std::end(kBillItems), item) != std::end(kBillItems);
}

// Captions of the hover panel's rent summary: the value label's name, English, Arabic.
constexpr MenuDef kSummary[] = {
    {"lblRent", "Rent Cost", "الايجار"},
    {"lblServices", "Services", "الخدمات"},
    {"lblTotal2", "Total", "الاجمالى"},
    {"lblCheckIN", "Check In", "دخول"},
    {"lblTax", "Tax", "ضريبة"},
    {"lblbaladya", "Municipality", "اشغال"},
    {"lblTax2", "Tourism fee", "ضريبة السياحة "},
    {"lblTotal", "Total", "الاجمالى"},
    {"lblCredits", "Credits", "المسدد"},
    {"lblDues", "Dues", "المتبقى"},
    {"lblCheckout", "Check out", "خروج"},
};
// The names are also the keys of HoverValues. fillHoverPanel writes these four and then blanks the
// remaining labels, sparing these by name, so an entry added here needs adding to that exception
// as well or it is emptied right after it is filled.
constexpr MenuDef kUnitInfo[] = {
    {"lblUnitType", "Unit Type", "نوع الوحدة"},
    {"lblDailyRate", "Daily Rate", "الايجار اليومى "},
    {"lblWeeklyRate", "Weekly Rate", "الايجار الاسبوعى"},
    {"lblMonthlyRate", "Monthly Rate", "الايجار الشهرى"},
};

// A date of zero means that none is set and gives an empty text instead of a formatted zero.
std::string dashedDate(int yyyymmdd) {
    return yyyymmdd > 0 ? DateIntToDashText(UniMainModule(), yyyymmdd) : std::string();
}

}  // namespace

std::vector<std::string> UnitMenuItems() {
    std::vector<std::string> items;
    for (const auto& d : kMenu)
        if (d.name[0] != 'N') items.emplace_back(d.name);
    return items;
}

// The answer depends on what is registered at the moment of the call, so it can change once a
// later module connects its action.
bool UnitMenuItemAvailable(std::string_view item) {
    // The entries the board carries out itself (Menu_Click); every other one needs its action.
    constexpr std::string_view kOwn[] = {"opChangeToFree", "opChangeToNA", "opChangeToPreparing", "opEditUnit",
                                         "opDelete"};
    return std::find(std::begin(kOwn), std::end(kOwn), item) != std::end(kOwn) || static_cast<bool>(actionFor(item));
}

// A second action for the same item replaces the first, and an empty one takes the entry out,
// after which the item answers that it is not available.
void SetUnitMenuAction(std::string_view item, TUnitMenuAction action) {
    std::lock_guard lk(actionsMutex);
    if (action)
        actions()[std::string(item)] = std::move(action);
    else
        actions().erase(std::string(item));
}

// ---- Tile ---------------------------------------------------------------------------------------

std::vector<Currency> TVireltanUnit::RentBills() const {
    std::vector<Currency> out;
    for (const auto& r : Data.Rents) out.push_back(r.BillId);
    return out;
}

// Hands the picker copies of the tile's stays and passes on the bill chosen. Nothing is called
// when the window is left without OK. The continuation holds the callback and not the tile,
// because the tile may be removed while the window is open.
void TVireltanUnit::PickUnitInvoice(std::function<void(Currency bill)> picked) {
    std::vector<TRentInfoRec> rents;
    for (const auto& r : Data.Rents) {
        TRentInfoRec rec;
        rec.mcurRentBill_ID = r.BillId;
        rec.mstrRentCusta = r.CustA;
        rec.mstrRentCuste = r.CustE;
        rec.miRentDateIn = r.DateIn;
        rec.miTotalCost_b = r.TotalB;
        rec.miTotalCost_c = r.TotalC;
        rec.miTotalCost_a = r.TotalA;
        rec.miTotalCredits = r.Credits;
        rec.miTotalDues = r.Dues;
        rec.miRentCapacity = r.Capacity;
        rents.push_back(std::move(rec));
    }
    ::PickUnitInvoice(
        [picked = std::move(picked)](TAskForUniTInvoices& form, int result) {
            if (result == web::mrOk && picked) picked(Currency::fromInt(form.PickedBillId));
        },
        Data.UnitId, rents);
}

// Brings the money figures of one stay up to date from the database and leaves its other fields
// alone. An index out of range, a missing connection or a bill that the fresh read no longer
// contains leaves the old figures in place.
void TVireltanUnit::CalcRentTotals(int entry) {
    if (entry < 0 || entry >= static_cast<int>(Data.Rents.size())) return;
    TUniMainModule& m = UniMainModule();
    db::Connection* conn = m.Conn.Connection();
    if (!conn) return;
    board::TRentEntry& e = Data.Rents[static_cast<std::size_t>(entry)];
    // The unit's rows read alone give the bill's figures as the whole board reads them.
    const board::TBoardSettings settings = board::SessionBoardSettings(m);
    for (const auto& fresh : board::ReadBoard(*conn, m.CurrentHotelID, settings, board::BoardClockNow(), Data.UnitId))
        for (const auto& r : fresh.Rents)
            if (r.BillId == e.BillId) {
                e.TotalA = r.TotalA;
                e.TotalB = r.TotalB;
                e.TotalC = r.TotalC;
                e.Credits = r.Credits;
                e.Dues = r.Dues;
                e.AddedTaxAmount = r.AddedTaxAmount;
                e.AddedTaxPerc = r.AddedTaxPerc;
                e.AddedTaxAmount2 = r.AddedTaxAmount2;
                e.AddedTaxPerc2 = r.AddedTaxPerc2;
                e.TaxBaladyAmount = r.TaxBaladyAmount;
                e.TaxBaladyPerc = r.TaxBaladyPerc;
            }
}

void TVireltanUnit::SaveUnitInfo() {
    TUniMainModule& m = UniMainModule();
    // The tile was computed when the board was, its totals just now: stored without a rules key, it
    // is computed again at the next Refresh rather than trusted.
    board::TUnitTile stored = Data;
    // Only the copy that is written loses its key; the tile on the board keeps its own.
    stored.RulesKey.clear();
    if (db::Connection* conn = m.Conn.Connection()) board::WriteBoardCache(*conn, m.CurrentHotelID, {stored}, false);
}

// Carries Data over to the widget. The widget keeps its own icon, caption and colour, so whoever
// changes Data has to call this afterwards or the screen goes on showing the old state.
void TVireltanUnit::Draw(bool blinking) {
    const std::string icon = board::IconPath(Data);
    setIcon(icon.empty() ? std::string() : "/" + icon);
    setCaption(Data.UnitId);
    // The colour is empty when the board does not blink or the tile has none, which also ends a
    // blink set by an earlier draw.
    setBlink(blinking && Data.Blink ? colourCss(*Data.Blink) : std::string());
    const auto& st = Data.State();
    setHint(web::tr(st.NameE, st.NameA));
    // The state code becomes part of the style class, so code 3 gives st-3 and the style sheet can
    // tell the states apart.
    setStyleClass("st-" + std::to_string(st.StatusID));
    setPos(GX, GY);
}

// ---- Board --------------------------------------------------------------------------------------

TMasterLayout::TMasterLayout()
    : Fx("Fx", "MasterLayout",
         {
             {1, "Vireltan not connected to Telvarin", "نظام الفنادق غير متصل بنظام السنترالات"},
             {2, "This unit has reservations. Do you want to delete ?",
              "هذه الوحدة لديها حجوزات ، هل تريد تنفيذ الإلغاء ؟"},
             {3, "There are transactions for this unit.", "توجد حركات لهذه الوحدة."},
             {4, "Attempt to delete this unit:", "سيتم إلغاء هذه الوحدة:"},
             {5, "Name_e", "Name_a"},
             {6, "Convert reservation to rent?", "تحويل الحجز إلى إيجار؟"},
             {7, "The Selected Unit Not Rented", "الوحدة الحالية غير مؤجرة "},
             {8, "This Unit has been deleted by another user!", "تم حذف هذه الوحدة بواسطة مستخدم أخر."},
             {9, "System Data/Time Changed", "تم تغيير وقت النظام "},
             {10, "Error while loading units,please restart the application.",
              "خطأ فى تحميل الوحدات، من فضلك أعد تشغيل البرنامج"},
             {11, "Loading Unit ", "تحميل الوحدة "},
             {12, "Calculating Unit ", "حساب الوحدة "},
             {13, "This hotel has no units yet. Add units with Setup data → Units.",
              "لا توجد وحدات لهذا الفندق بعد. أضف الوحدات من إعداد البيانات ← الوحدات."},
         }) {
    Fx.ISintraweb = true;
    setLayout(web::Layout::Column, 0);
    Desk.setLayout(web::Layout::Absolute).setStyleClass("vw-board-desk");
    Box.setBounds(-100, -100, kBoxWidth, kBoxHeight).setStyleClass("vw-board-box");
    lblEmpty.setBounds(16, 16, 640, 0).setVisible(false).setFontSize(15);
    UniProgressBar1.setHeight(16).setVisible(false);
    // The constant is in seconds and the timer takes milliseconds.
    UniTimer1.setInterval(board::kBoardPollSeconds * 1000);
    UniTimer1.onTimer = [this] { PollChanges(); };
    buildHoverPanel();
    buildMenu();
    // Has to follow buildMenu: it looks the items up in items_, which holds no pointers until the
    // menu is built.
    applyLanguage();
}

TMasterLayout::~TMasterLayout() = default;

// Builds the hover panel once, hidden and without data; fillHoverPanel later changes only
// captions, rows and visibility. It holds a summary for a single stay, a grid for several, and the
// unit's rates for a unit without a stay.
void TMasterLayout::buildHoverPanel() {
    HinTUniPanel.setLayout(web::Layout::Column, 2, 6).setStyleClass("vw-hover-panel").setVisible(false);
    HinTUniPanel.setBounds(0, 0, 427, 0);
    HoverTile.setSize(kTileWidth, 70).setAlign("center");
    for (web::Label* l : {&lblStatusText1, &lblStatusText2, &lblStatusText3, &lblStatusText4}) l->setHeight(22);
    RenTUniPanel2.setLayout(web::Layout::Wrap, 2, 0);
    lblRentInfo.setBold(true).setWidth(400);
    for (const auto& d : kSummary) {
        auto& cell = RenTUniPanel2.add<web::Panel>(std::string(d.name) + "Cell").setLayout(web::Layout::Row, 4);
        cell.setWidth(200);
        cell.add<web::Label>(std::string(d.name) + "Cap").setCaption(web::tr(d.english, d.arabic)).setWidth(96);
        // HoverValues keeps plain pointers by name; the labels belong to their cells in the panel.
        HoverValues[d.name] = &cell.add<web::Label>(d.name).setBold(true);
    }
    RenTUniPanel1.setLayout(web::Layout::Column, 2);
    lblRentGrid.setBold(true);
    dbinv.openEmpty({});
    G.setDataSet(dbinv);
    G.setVisibleRows(3);
    UniTUniPanel.setLayout(web::Layout::Column, 4);
    lblUnitInfo.setBold(true);
    for (const auto& d : kUnitInfo) {
        auto& row = UniTUniPanel.add<web::Panel>(std::string(d.name) + "Row").setLayout(web::Layout::Row, 8);
        row.add<web::Label>(std::string(d.name) + "Cap").setCaption(web::tr(d.english, d.arabic)).setWidth(130);
        HoverValues[d.name] = &row.add<web::Label>(d.name).setBold(true);
    }
    lblFutureResCount.setHeight(22).setBold(true);
}

void TMasterLayout::buildMenu() {
    for (const auto& d : kMenu) {
        web::MenuItem& item = opMenu.item(d.name, d.english);
        items_[d.name] = &item;
        // Separators get no click handler, yet they are kept in items_ so that one of them can be
        // hidden below.
        if (d.name[0] == 'N') continue;
        const std::string name = d.name;
        item.onClick = [this, name] { Menu_Click(name); };
    }
    // The separator before the status changes stays hidden.
    items_["N4"]->setVisible(false);
    // Works on selected_, which TileMouseDown sets for whichever button is pressed. Throwing
    // AbortEvent keeps the menu from opening after the tile had to be brought up to date.
    opMenu.onPopup = [this] {
        HideHover();
        // The menu opens on the unit as it is: on a tile behind it the clerk would pick among
        // items meant for another state. The box says why no menu came.
        if (selected_ && broughtUpToDate(*selected_)) throw web::AbortEvent();
        // The clerk sees the unit now: an extension's notice has done its work, on every desk.
        if (selected_ &&
            std::ranges::any_of(selected_->Data.Rents, [](const board::TRentEntry& e) { return e.NoticeDay > 0; }))
            refreshOne(selected_->Data.UnitId, true);
        // Comes last, because the refresh above may have replaced the tile's data or removed the
        // tile, and the items must match what is left.
        EnableUnitMenu();
    };
}

void TMasterLayout::applyLanguage() {
    Fx.IsArabic = UniMainModule().IsRTL;
    for (const auto& d : kMenu)
        if (d.name[0] != 'N') items_[d.name]->setCaption(web::tr(d.english, d.arabic));
    for (web::Label* l : {&lblRentGrid, &lblRentInfo}) l->setCaption(web::tr("Rent Information", "معلومات الايجار"));
    lblUnitInfo.setCaption(web::tr("Unit Information", "معلومات الوحدة"));
}

// ---- Building -------------------------------------------------------------------------------------

void TMasterLayout::InitBoard(int Width, int Height) {
    TUniMainModule& m = UniMainModule();
    // A host that reports no size gets 1200 by 560. Both figures matter later: layOut wraps its
    // rows at width_, and FitBoardSize never makes the desk smaller than either.
    width_ = Width > 0 ? Width : 1200;
    height_ = Height > 0 ? Height : 560;
    Desk.setSize(width_, height_);
    placeBox(nullptr);
    // Forgets the selection before any tiles are loaded; the loading selects a tile again where it
    // needs one.
    selected_ = nullptr;
    HinTUniPanel.setVisible(false);
    for (const char* item : kInsuranceItems) items_[item]->setVisible(m.SetupData.AllowInsuranceCashBook);
}

// Shows the bar below max and hides it once the position reaches max, so progress(3, 3) ends a
// run. The flush sends the change to the browser while the handler is still working; otherwise it
// would arrive only with the final result.
void TMasterLayout::progress(int position, int max) {
    UniProgressBar1.setMax(max).setPosition(position).setVisible(position < max);
    if (web::WebSession::tryCurrent()) web::flush();
}

// Writes the start or the end of a recompute into the settings that the desks compare. The result
// is false only when there is no connection. A stamp that could not be saved still gives true,
// because the registry has counted the start by then and Finished is owed.
bool TMasterLayout::stampRecalc(bool start) {
    TUniMainModule& m = UniMainModule();
    db::Connection* conn = m.Conn.Connection();
    if (!conn) return false;
    TAppSetupDataRec& s = m.SetupData;
    const int today = TodayDateInt(), now = NowTimeInt();
    if (start) {
        s.Recalc_UserID = m.CurrentUserID();
        s.Recalc_StartDate = today;
        s.Recalc_StartTime = now;
        // An end of zero is what marks the recompute as running for DecideBoardLoad and for
        // waiting desks, so the end of the previous one has to be cleared together with the new
        // start.
        s.Recalc_EndDate = 0;
        s.Recalc_EndTime = 0;
        board::RecalcRegistry().Started(m.CurrentDBName, m.CurrentHotelID, today, now);
    } else {
        s.Recalc_EndDate = today;
        s.Recalc_EndTime = now;
    }
    // The stamps tell other servers' desks to wait for this recompute rather than run their own. The
    // start is not worth queuing behind the desks' saves on the file engine: unwritten, the others
    // compute for themselves. The end writes the start too, and is written whenever the start was.
    const bool stamped =
        SaveDesktopLockSettings(*conn, settingsContext(m), s, m.CurrentHotelID, m.CurrentUserID(),
                                start || !startStamped_ ? std::optional(board::kRefreshWritePatience) : std::nullopt);
    // Kept for the matching end call, which waits its turn to write only if the start is already
    // in the database for others to see.
    if (start) startStamped_ = stamped;
    if (!stamped && !start && startStamped_) WriteAppLog("Room board: the recalculation stamp was not saved");
    return true;
}

// Gives the tiles of the whole hotel in either case. Without a stale list everything is computed;
// with one only those units are, and the rest come from the cache. With 40 units and 3 of them
// stale, 3 are computed and laid over the 40 that are loaded.
std::vector<board::TUnitTile> TMasterLayout::calcUnits(const board::TBoardSettings& settings,
                                                       const board::TBoardClock& clock,
                                                       const std::optional<std::vector<std::string>>& stale,
                                                       bool showProgress) {
    TUniMainModule& m = UniMainModule();
    db::Connection* conn = m.Conn.Connection();
    if (!conn) throw db::Error("not connected");
    if (showProgress) progress(1, 3);
    auto computed = stale ? board::RecomputeUnits(*conn, m.CurrentHotelID, m.CurrentUserID(), settings, clock, *stale)
                          : board::RecomputeBoard(*conn, m.CurrentHotelID, m.CurrentUserID(), settings, clock);
    if (showProgress) progress(2, 3);
    if (!stale) return computed;
    auto tiles = board::LoadBoardCache(*conn, m.CurrentHotelID);
    // Points into tiles, which must not grow or shrink while this map is in use. A computed unit
    // that the cache does not list finds no place here and is not added.
    std::map<std::string, board::TUnitTile*, std::less<>> cached;
    for (auto& t : tiles) cached[t.UnitId] = &t;
    for (auto& t : computed)
        if (auto it = cached.find(t.UnitId); it != cached.end()) *it->second = std::move(t);
    return tiles;
}

// The one way by which the board gets a whole set of tiles. The road says which changes count as
// stale. A desk that arrives while another computes for the same hotel gets that desk's tiles,
// whatever road it asked for itself.
std::vector<board::TUnitTile> TMasterLayout::currentTiles(board::TStaleFor road, bool showProgress) {
    TUniMainModule& m = UniMainModule();
    // Only the desk that recomputes stamps: the stamps tell other servers' desks that the hotel is
    // being recomputed, and when it ended.
    return board::RecomputeFlights().Run(m.CurrentDBName, m.CurrentHotelID, [this, &m, road, showProgress] {
        db::Connection* conn = m.Conn.Connection();
        if (!conn) throw db::Error("not connected");
        const board::TBoardSettings settings = board::SessionBoardSettings(m);
        const board::TBoardClock clock = board::BoardClockNow();
        // Only the tiles whose units changed since they were cached are computed. With none,
        // nothing is computed or written, and the stamps stay as the last recompute left them.
        const auto stale = board::StaleUnits(*conn, m.CurrentHotelID, board::TileRulesKey(settings, clock), road);
        // No value and an empty list are opposites: without a value the whole board has to be
        // computed, while an empty list says that the cache is current and can be shown as it is.
        if (stale && stale->empty()) {
            if (showProgress) progress(1, 3);
            return board::LoadBoardCache(*conn, m.CurrentHotelID);
        }
        // Ended on every path, a failed recompute too: its stamp then tells the next desk to
        // recompute rather than wait.
        struct Running {
            std::string database;
            int hotel;
            bool started;
            ~Running() {
                // The other half of Started in stampRecalc. When that call found no connection it
                // counted nothing, and started is false.
                if (started) board::RecalcRegistry().Finished(database, hotel);
            }
        } running{m.CurrentDBName, m.CurrentHotelID, stampRecalc(true)};
        auto computed = calcUnits(settings, clock, stale, showProgress);
        // Reached only when the computing succeeded. After an exception the start stays without an
        // end, and Abandoned recognises it because it equals the last start while nothing runs any
        // more.
        stampRecalc(false);
        return computed;
    });
}

void TMasterLayout::loadOnly() {
    // The cache as the last recompute left it, with what other desks, hotels or programs changed
    // since: their marks are taken in before the board shows, so a tile never offers a stay that is
    // gone or hides one another hotel's desk began.
    auto tiles = currentTiles(board::TStaleFor::Marks, true);
    blinking_ = true;
    takeTiles(std::move(tiles), true);
    // A position equal to the maximum hides the bar that currentTiles began to show.
    progress(3, 3);
    if (!tiles_.empty()) SelectTile(*tiles_.front());
}

void TMasterLayout::PollChanges() {
    // A clerk working in a window over the page sees the board when he comes back to it; and a
    // handler waiting for his answer there may hold a tile as it was.
    if (const web::WebSession* s = web::WebSession::tryCurrent();
        (s && s->topWindow()) || !UniMainModule().Conn.Connection())
        return;
    try {
        // No progress bar is shown for a poll. Tiles of units that still exist are reused, so the
        // selection and an open hover panel survive it, while new units appear and missing ones
        // leave.
        takeTiles(currentTiles(board::TStaleFor::Marks, false), true);
    } catch (const std::exception& e) {
        // The next poll, or the clerk's Refresh, tries again; a box every half minute would not help.
        WriteAppLog(std::string("Room board poll: ") + e.what());
    }
}

// Gets the board again after a Refresh or when no usable result was stored. KeepTiles reuses the
// widgets with their places; without it they are removed and built anew from the stored positions.
// If the computing fails, the tiles on screen stay.
void TMasterLayout::RecalcAllUnits(bool KeepTiles) {
    HideHover();
    std::vector<board::TUnitTile> tiles;
    try {
        tiles = currentTiles(board::TStaleFor::Refresh, true);
        // Only a board that was computed takes the place of the one shown.
        if (!KeepTiles)
            while (!tiles_.empty()) removeTile(*tiles_.back());
        takeTiles(std::move(tiles), true);
        progress(3, 3);
    } catch (const std::exception& e) {
        WriteAppLog(std::string("RecalcAllUnits: ") + e.what());
        // The user has read that the server is away: restarting the application would not help.
        if (ServerUnavailable(e)) throw;
        web::showMessage(Fx.GetItem(10));
        return;
    }
    FitBoardSize();
}

// Follows the stamps of another desk's recompute. True means that it finished in time and its
// cache can be loaded; false means that it was abandoned, took too long or cannot be watched, and
// the caller then computes the board itself.
bool TMasterLayout::waitForOtherRecalc() {
    TUniMainModule& m = UniMainModule();
    db::Connection* conn = m.Conn.Connection();
    if (!conn) return false;
    TAppSetupDataRec& s = m.SetupData;
    // The passes end with the time-out even when the clock stands still or was set back.
    const int maxPasses = std::max(1, s.Recalc_TimeOut) * 120 + 1;
    // The length of the wait is unknown, so the bar runs from 0 to 99 and starts over. It never
    // reaches 100, which would hide it.
    for (int pass = 1; pass <= maxPasses; ++pass) {
        // A look every half second: the stamps are plain settings rows, and the other session
        // needs the database more than this one needs the answer.
        progress(pass % 100, 100);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // Reads into the session's own settings, which s refers to, so the tests below see the
        // stamps as they stand now.
        LoadDesktopLockSettings(*conn, settingsContext(m), s, m.CurrentHotelID, m.CurrentUserID());
        if (board::RecalcRegistry().Abandoned(
                m.CurrentDBName, m.CurrentHotelID,
                {s.Recalc_StartDate, s.Recalc_StartTime, s.Recalc_EndDate, s.Recalc_EndTime, s.Recalc_TimeOut}))
            return false;
        const int elapsed =
            board::MinutesSinceStamp(s.Recalc_StartDate, s.Recalc_StartTime, TodayDateInt(), NowTimeInt());
        // Tested before the end stamp, so a recompute whose start is older than the time-out is
        // not relied on even if it has just finished. With a time-out of 5, an age of 5 minutes
        // still passes and 6 gives up.
        if (elapsed > std::max(0, s.Recalc_TimeOut)) return false;
        if (s.Recalc_EndDate != 0) return true;
    }
    return false;
}

// The first filling of a board. It reads the stamps, decides, and then loads, waits or recomputes.
// When the server is unavailable the exception goes on to the caller; any other failure is logged
// and shown here, and the board stays as far as it got.
void TMasterLayout::LoadBoardUnits() {
    TUniMainModule& m = UniMainModule();
    try {
        db::Connection* conn = m.Conn.Connection();
        if (!conn) throw db::Error("not connected");
        // Read again on each load, because other desks write these stamps and the copy held by the
        // session may be old.
        LoadDesktopLockSettings(*conn, settingsContext(m), m.SetupData, m.CurrentHotelID, m.CurrentUserID());
        placeBox(nullptr);
        HideHover();
        const TAppSetupDataRec& s = m.SetupData;
        // A time-out that is zero or negative counts as 5 minutes here.
        const board::TRecalcStamps stamps{s.Recalc_StartDate, s.Recalc_StartTime, s.Recalc_EndDate, s.Recalc_EndTime,
                                          s.Recalc_TimeOut > 0 ? s.Recalc_TimeOut : 5};
        const int today = TodayDateInt(), now = NowTimeInt();
        board::TRecalcRegistry& registry = board::RecalcRegistry();
        // Must come before Abandoned, which answers false for a hotel without an entry. On the
        // first look in this process FirstSeen is the present moment, so an unfinished start found
        // in the settings is taken as abandoned and the board is computed at once.
        registry.Seen(m.CurrentDBName, m.CurrentHotelID, today, now);
        board::TLoadDecision decision = board::DecideBoardLoad(stamps, today, now, board::BoardSettingsOf(s).Day);
        if (decision == board::TLoadDecision::Wait && registry.Abandoned(m.CurrentDBName, m.CurrentHotelID, stamps)) {
            WriteAppLog("Room board: the recalculation started " + std::to_string(stamps.StartDate) + " " +
                        std::to_string(stamps.StartTime) + " no longer runs; the board is recomputed");
            decision = board::TLoadDecision::Recalc;
        }
        switch (decision) {
            case board::TLoadDecision::ClockChanged:
                web::showMessage(Fx.GetItem(9));
                // Caught at the end of this method, where it is logged and the general loading
                // message follows the one about the clock.
                throw db::Error("the recalculation stamp lies in the future");
            case board::TLoadDecision::Recalc: RecalcAllUnits(true); break;
            case board::TLoadDecision::LoadOnly: loadOnly(); break;
            case board::TLoadDecision::Wait:
                if (waitForOtherRecalc())
                    loadOnly();
                else
                    RecalcAllUnits(true);
                break;
        }
        FitBoardSize();
    } catch (const std::exception& e) {
        WriteAppLog(std::string("LoadBoardUnits: ") + e.what());
        // A failure can come while the bar stands part of the way, and nothing else would hide it
        // then.
        UniProgressBar1.setVisible(false);
        if (ServerUnavailable(e)) throw;
        web::showMessage(Fx.GetItem(10));
    }
}

// Makes the widget for a unit and connects its events; data and place are filled in by takeTiles.
// The desk owns the tile, while byUnit_ and tiles_ keep plain pointers that removeTile has to take
// out. The number in the name only rises, so the name of a removed tile is not used a second time.
TVireltanUnit& TMasterLayout::createTile(const std::string& unitId) {
    auto& t = Desk.add<TVireltanUnit>("Unit_" + std::to_string(++nextTileNo_));
    t.Board = this;
    t.setSize(kTileWidth, kTileHeight);
    t.setPopupMenu(&opMenu);
    t.onMouseDown = [this, &t](const web::MouseArgs& a) { TileMouseDown(t, a); };
    t.onDblClick = [this, &t] { Unit_DoubleClick(t); };
    // Entering the tile whose panel is already open does nothing, which spares a read of the
    // cache.
    t.onMouseEnter = [this, &t] {
        if (hoverUnit_ != t.Data.UnitId) ShowTileHover(t, false);
    };
    t.onMouseLeave = [this] { HideHover(); };
    t.onMoved = [this, &t] { TileMoved(t); };
    byUnit_[unitId] = &t;
    tiles_.push_back(&t);
    return t;
}

// Takes the tile out of the selection, the hover state and both lists before the desk destroys it,
// because a pointer left in any of them would dangle. The reference passed in must not be used
// after the call.
void TMasterLayout::removeTile(TVireltanUnit& tile) {
    if (selected_ == &tile) {
        selected_ = nullptr;
        placeBox(nullptr);
    }
    if (hoverUnit_ == tile.Data.UnitId) HideHover();
    byUnit_.erase(tile.Data.UnitId);
    tiles_.erase(std::remove(tiles_.begin(), tiles_.end(), &tile), tiles_.end());
    Desk.remove(tile);
}

// Merges computed data into the board: known units keep their widget and place, new ones get a
// tile. wholeBoard says that the list is complete, so units missing from it leave the board. With
// a partial list it has to be false, or the tiles of the other units would be removed.
void TMasterLayout::takeTiles(std::vector<board::TUnitTile> computed, bool wholeBoard) {
    TUniMainModule& m = UniMainModule();
    db::Connection* conn = m.Conn.Connection();
    std::map<std::string, board::TTilePosition> positions;
    bool positionsRead = false;
    std::vector<std::pair<std::string, board::TTilePosition>> newPositions;
    std::map<std::string, bool, std::less<>> seen;
    // Zero turns dragging off while the desktop is locked; otherwise tiles move in steps of kGrid.
    const int drag = m.SetupData.LockDesktop ? 0 : kGrid;
    if (wholeBoard) {
        // The board's reading ends here (the user's places first, when a tile is new to it): the
        // tiles are built without holding a server connection.
        if (conn && std::any_of(computed.begin(), computed.end(), [this](const board::TUnitTile& d) {
                auto it = byUnit_.find(d.UnitId);
                return it == byUnit_.end() || it->second->GX < 0;
            })) {
            positions = board::LoadTilePositions(*conn, m.CurrentHotelID, m.CurrentUserID());
            positionsRead = true;
        }
        lendServerConnection();
    }
    for (auto& data : computed) {
        seen[data.UnitId] = true;
        auto it = byUnit_.find(data.UnitId);
        TVireltanUnit& t = it != byUnit_.end() ? *it->second : createTile(data.UnitId);
        if (t.GX < 0) {
            // A tile new to this board takes the user's place for it, or the unit's own.
            if (!positionsRead && conn) {
                positions = board::LoadTilePositions(*conn, m.CurrentHotelID, m.CurrentUserID());
                positionsRead = true;
            }
            auto p = positions.find(data.UnitId);
            if (p != positions.end()) {
                t.GX = p->second.X;
                t.GY = p->second.Y;
            } else {
                // Used when the user has no stored place for the unit. Raising the figures to at
                // least 0 also ends the GX < 0 state by which a tile without a place is known. The
                // place is then stored for this user.
                t.GX = std::max(0, data.Unit.Gx);
                t.GY = std::max(0, data.Unit.Gy);
                newPositions.push_back({data.UnitId, {t.GX, t.GY}});
            }
        }
        // Moves the data out of the list, so the lines after this read the unit's id from the tile
        // and no longer from data.
        t.Data = std::move(data);
        t.setDraggable(drag);
        t.Draw(blinking_);
        // An open hover panel on this unit is filled again; otherwise it would go on showing the
        // figures from before.
        if (hoverUnit_ == t.Data.UnitId) fillHoverPanel(t);
    }
    if (wholeBoard) {
        // Collected first and removed afterwards, because removeTile changes the list that the
        // loop walks through.
        std::vector<TVireltanUnit*> gone;
        for (TVireltanUnit* t : tiles_)
            if (!seen.count(t->Data.UnitId)) gone.push_back(t);
        for (TVireltanUnit* t : gone) removeTile(*t);
    }
    if (!newPositions.empty() && conn) {
        // The tiles are already on screen, so a failure to store their places is logged and does
        // not fail the load.
        try {
            board::SaveTilePositions(*conn, m.CurrentHotelID, m.CurrentUserID(), newPositions);
        } catch (const std::exception& e) {
            WriteAppLog(std::string("Room board: positions not stored: ") + e.what());
        }
    }
    if (wholeBoard) {
        lblEmpty.setCaption(Fx.GetItem(13)).setVisible(tiles_.empty());
    }
    if (selected_) placeBox(selected_);
}

// Recomputes one unit and redraws its tile, or makes the tile if there is none yet. noticesSeen is
// passed on to the computing, for the notices of an extended stay.
void TMasterLayout::refreshOne(const std::string& unitId, bool noticesSeen) {
    TUniMainModule& m = UniMainModule();
    auto computed = board::RecomputeSessionBoard(m, unitId, noticesSeen);
    if (computed.empty()) {
        // The unit is gone (or could not be read): a gone unit leaves the board.
        if (auto* t = dynamic_cast<TVireltanUnit*>(FindUnit(unitId)); t && m.Conn.Connection()) {
            // An empty result alone does not prove that the unit is gone. Only a count of zero
            // from its own table removes the tile, so a failed read does not lose a unit that
            // still exists.
            auto rows = m.Conn.Connection()->query("SELECT COUNT(*) FROM Units WHERE Hotel_id = ? AND Unit_id = ?",
                                                   {m.CurrentHotelID, unitId});
            if (rows.recordCount() && rows.value(0, 0).toInt() == 0) removeTile(*t);
        }
        return;
    }
    takeTiles(std::move(computed), false);
}

// ---- Page operations --------------------------------------------------------------------------------

TBoardTile* TMasterLayout::FindUnit(std::string_view UnitId) {
    auto it = byUnit_.find(UnitId);
    return it == byUnit_.end() ? nullptr : it->second;
}

// Only tiles that count as rented are searched, so a bill on a tile in another state is not found
// and gives null.
TBoardTile* TMasterLayout::FindBill(std::int64_t BillId) {
    const Currency bill = Currency::fromInt(BillId);
    for (TVireltanUnit* t : tiles_)
        if (t->Data.EffectiveStatus == 1 && t->IndexOfBill(bill) >= 0) return t;
    return nullptr;
}

// The position in tiles_, which follows the last arrangement and not the unit numbers; -1 when the
// unit has no tile.
int TMasterLayout::IndexOfUnit(std::string_view UnitId) const {
    for (std::size_t i = 0; i < tiles_.size(); ++i)
        if (tiles_[i]->Data.UnitId == UnitId) return static_cast<int>(i);
    return -1;
}

void TMasterLayout::placeBox(const TVireltanUnit* tile) {
    // Parked out of sight, and hidden, so that nothing frames an empty place.
    if (!tile)
        Box.setPos(-100, -100).setVisible(false);
    else
        Box.setPos(tile->GX - 4, tile->GY - 4).setVisible(true);
}

void TMasterLayout::SelectTile(TBoardTile& tile) {
    auto* t = dynamic_cast<TVireltanUnit*>(&tile);
    if (!t) return;
    selected_ = t;
    placeBox(t);
}

// Refreshes a unit that is already on the board and ignores others; AddOrUpdateUnit is the call
// that also brings in a new one. The tile may be gone afterwards, so callers must not keep a
// reference to it.
void TMasterLayout::UpdateUnit(std::string_view UnitId) {
    HideHover();
    if (FindUnit(UnitId)) refreshOne(std::string(UnitId));
    FitBoardSize();
}

void TMasterLayout::AddOrUpdateUnit(std::string_view UnitId) {
    HideHover();
    refreshOne(std::string(UnitId));
    if (TBoardTile* t = FindUnit(UnitId)) SelectTile(*t);
    // takeTiles sets the empty notice only for a whole board, so it has to be corrected here after
    // a single unit was added or removed.
    lblEmpty.setVisible(tiles_.empty());
    FitBoardSize();
}

// Redraws the tiles of one unit type from the cache without computing anything. The list holds
// only that type, hence the partial merge, which leaves the other tiles alone.
void TMasterLayout::RefreshUnitType(int UnitType) {
    HideHover();
    TUniMainModule& m = UniMainModule();
    db::Connection* conn = m.Conn.Connection();
    if (!conn) return;
    auto cached = board::LoadBoardCache(*conn, m.CurrentHotelID);
    cached.erase(std::remove_if(cached.begin(), cached.end(),
                                [&](const board::TUnitTile& t) { return t.Unit.UnitType != UnitType; }),
                 cached.end());
    takeTiles(std::move(cached), false);
}

void TMasterLayout::DesktopLockChanged(bool Locked) {
    for (TVireltanUnit* t : tiles_) t->setDraggable(Locked ? 0 : kGrid);
}

void TMasterLayout::SetBlinking(bool On) {
    blinking_ = On;
    for (TVireltanUnit* t : tiles_) t->Draw(blinking_);
}

// Sizes the desk to the farthest tile to the right and below, plus one box and a margin of 4, but
// never below the size given to InitBoard. It is called after tiles move, appear or leave.
void TMasterLayout::FitBoardSize() {
    int maxX = 0, maxY = 0;
    for (const TVireltanUnit* t : tiles_) {
        maxX = std::max(maxX, t->GX);
        maxY = std::max(maxY, t->GY);
    }
    Desk.setSize(std::max(width_, maxX + kBoxWidth + 4), std::max(height_, maxY + kBoxHeight + 4));
}

// Keeps a dropped tile at least 5 from the left and top edges and its box within the desk, then
// stores the place. The inner maximum keeps the upper limit from falling below 5 on a very small
// desk, because std::clamp needs its limits in order.
void TMasterLayout::clampAndStore(TVireltanUnit& tile, int x, int y) {
    const int deskW = std::max(width_, Desk.width()), deskH = std::max(height_, Desk.height());
    tile.GX = std::clamp(x, 5, std::max(5, deskW - kBoxWidth));
    tile.GY = std::clamp(y, 5, std::max(5, deskH - kBoxHeight));
    tile.setPos(tile.GX, tile.GY);
    // The browser already shows the tile where it was dropped, so the coordinates are sent again
    // even if clamping brought back the values held before.
    tile.resend("x");
    tile.resend("y");
    storePositions({&tile});
}

void TMasterLayout::storePositions(const std::vector<TVireltanUnit*>& tiles) {
    TUniMainModule& m = UniMainModule();
    db::Connection* conn = m.Conn.Connection();
    if (!conn || tiles.empty()) return;
    std::vector<std::pair<std::string, board::TTilePosition>> rows;
    for (const TVireltanUnit* t : tiles) rows.push_back({t->Data.UnitId, {t->GX, t->GY}});
    try {
        board::SaveTilePositions(*conn, m.CurrentHotelID, m.CurrentUserID(), rows);
    } catch (const std::exception& e) {
        WriteAppLog(std::string("Room board: positions not stored: ") + e.what());
    }
}

// Sets the tiles out in rows in the given order and stores their places. A row ends when the next
// box would pass width_ or, if a key function is given, when the key changes. The order also
// becomes the new tiles_, so a tile left out of it is no longer reached by loops over that list.
void TMasterLayout::layOut(const std::vector<TVireltanUnit*>& order,
                           const std::function<std::string(const TVireltanUnit&)>& key) {
    tiles_ = order;
    int x = 4, y = 4;
    // Starting from the first tile's own key means that the first comparison finds no change.
    std::string lastKey = order.empty() || !key ? std::string() : key(*order.front());
    // A row that has just begun is not begun again: a break right after a wrap leaves no empty row.
    auto newRow = [&] {
        if (x == 4) return;
        x = 4;
        y += kBoxHeight + 4;
    };
    for (std::size_t i = 0; i < order.size(); ++i) {
        TVireltanUnit& t = *order[i];
        if (key) {
            const std::string k = key(t);
            if (k != lastKey) newRow();
            lastKey = k;
        }
        // On a board narrower than one box this still places one tile in each row, since newRow
        // does nothing at the start of a row.
        if (x + kBoxWidth > width_) newRow();
        t.GX = x;
        t.GY = y;
        t.setPos(x, y);
        x += kBoxWidth + 4;
    }
    storePositions(order);
    if (!tiles_.empty()) SelectTile(*tiles_.front());
    FitBoardSize();
}

// Mode 1 groups by unit type, each type starting a new row, and sorts by unit number within it;
// any other mode sorts by number without breaks. The numbers are compared as text, so 10 comes
// before 9.
void TMasterLayout::ArrangeUnits(int Mode) {
    if (tiles_.empty()) return;
    placeBox(nullptr);
    HideHover();
    std::vector<TVireltanUnit*> order = tiles_;
    std::stable_sort(order.begin(), order.end(), [Mode](const TVireltanUnit* a, const TVireltanUnit* b) {
        if (Mode == 1) {
            if (a->Data.Unit.UnitType != b->Data.Unit.UnitType) return a->Data.Unit.UnitType < b->Data.Unit.UnitType;
            return a->Data.UnitId < b->Data.UnitId;
        }
        if (a->Data.UnitId != b->Data.UnitId) return a->Data.UnitId < b->Data.UnitId;
        return a->Data.Unit.UnitType < b->Data.Unit.UnitType;
    });
    if (Mode == 1)
        layOut(order, [](const TVireltanUnit& t) { return std::to_string(t.Data.Unit.UnitType); });
    else
        layOut(order, {});
}

void TMasterLayout::Arrangbydb(std::string_view OrderClause, bool BreakOnBuild, bool BreakOnFloor, bool BreakOnStatus,
                               bool BreakOnType) {
    if (tiles_.empty()) return;
    placeBox(nullptr);
    HideHover();
    TUniMainModule& m = UniMainModule();
    db::Connection* conn = m.Conn.Connection();
    if (!conn) return;
    // The order text is one of the program's own (the main menu's), never typed by a user.
    auto rows = conn->query("SELECT Unit_id, BuildNo, FloorNo, Status_id, Unit_type FROM Units WHERE (Hotel_Id = ?) " +
                                std::string(OrderClause),
                            {m.CurrentHotelID});
    std::vector<TVireltanUnit*> order;
    std::map<const TVireltanUnit*, std::string> keys;
    for (std::size_t r = 0; r < rows.recordCount(); ++r) {
        auto it = byUnit_.find(rows.value(r, 0).toString());
        if (it == byUnit_.end()) continue;
        order.push_back(it->second);
        // Only one break applies, and the first flag set wins in the order building, floor,
        // status, type. The figures are the columns of the query above, so a change to its column
        // list has to be followed here; 0 means no break.
        const int col = BreakOnBuild ? 1 : BreakOnFloor ? 2 : BreakOnStatus ? 3 : BreakOnType ? 4 : 0;
        keys[it->second] = col ? rows.value(r, col).toString() : std::string();
    }
    // Tiles whose units the query did not return leave the list, as the arrangement shows it.
    layOut(order, [&keys](const TVireltanUnit& t) { return keys[&t]; });
}

// With FromDb false this only takes the tile off the board. With it true the unit is first checked
// for stays and reservations, then deleted from the database, after a question if Ask is set, and
// at the end the method is called again with FromDb false to remove the tile.
void TMasterLayout::DeleteUnit(std::string_view UnitId, bool Ask, bool FromDb) {
    HideHover();
    auto* tile = dynamic_cast<TVireltanUnit*>(FindUnit(UnitId));
    if (!tile) return;
    // The caller may pass a view of the tile's own text, which disappears with the tile, so the id
    // is copied for the later steps.
    const std::string unit(UnitId);
    if (!FromDb) {
        removeTile(*tile);
        if (!selected_ && !tiles_.empty()) SelectTile(*tiles_.front());
        lblEmpty.setVisible(tiles_.empty());
        return;
    }
    TUniMainModule& m = UniMainModule();
    db::Connection* conn = m.Conn.Connection();
    if (!conn) return;
    const int hotel = m.CurrentHotelID;
    if (unitHasTransactions(*conn, hotel, unit)) {
        web::showMessage(Fx.GetItem(3));
        return;
    }
    // Holds only values and no pointer to this board, because it may run after a question to the
    // clerk, when the page can already hold another board.
    auto doDelete = [unit, hotel, inUse = Fx.GetItem(3)] {
        TUniMainModule& mm = UniMainModule();
        db::Connection* c = mm.Conn.Connection();
        if (!c) return;
        try {
            db::Transaction tx(*c);
            for (const char* table : {"Units", "CurrentUnitsInfo", "CurrentUnitsRentInfo", "UserUnitsInfo"})
                c->exec(std::string("DELETE FROM ") + table + " WHERE Hotel_id = ? AND Unit_id = ?", {hotel, unit});
            // Asked again after the unit's row is taken: another desk may have checked a guest in or
            // booked the unit while the question was open.
            if (unitHasTransactions(*c, hotel, unit)) {
                web::showMessage(inUse);
                return;
            }
            // Until here nothing is final: the return above and an exception both leave without
            // the commit, so the unit's rows in the four tables go together or stay together.
            tx.commit();
        } catch (const std::exception& e) {
            WriteAppLog(std::string("DeleteUnit: ") + e.what());
            web::showError(e.what());
            return;
        }
        if (TMasterLayout* board = pageBoard()) board->DeleteUnit(unit, false, false);
    };
    if (!Ask) {
        doDelete();
        return;
    }
    web::confirm(Fx.GetItem(4) + " " + unit, [doDelete](int r) {
        if (r == web::mrYes) doDelete();
    });
}

// ---- Mouse ----------------------------------------------------------------------------------------

void TMasterLayout::TileMouseDown(TVireltanUnit& tile, const web::MouseArgs& args) {
    SelectTile(tile);
    // Button 0 is the left one. The others only select the tile, which is what the popup menu then
    // acts on.
    if (args.button == 0) ShowTileHover(tile, false);
}

void TMasterLayout::TileMoved(TVireltanUnit& tile) {
    if (UniMainModule().SetupData.LockDesktop) {
        // The browser moved it already: put it back.
        tile.setPos(tile.GX, tile.GY);
        tile.resend("x");
        tile.resend("y");
        return;
    }
    clampAndStore(tile, tile.left(), tile.top());
    SelectTile(tile);
    FitBoardSize();
}

// ---- Hover panel ----------------------------------------------------------------------------------

void TMasterLayout::placeHover(const TVireltanUnit& tile) {
    // The same width that buildHoverPanel gives the panel; the two have to be changed together.
    const int w = 427;
    const int deskW = std::max(width_, Desk.width());
    // A tile in the left half gets the panel on its right, any other on its left but not beyond
    // the edge. On a desk 1200 wide, a tile at 700 puts it at 700 - 427 = 273. The vertical place
    // is chosen in the same manner from hoverHeight_.
    const int x = tile.GX < deskW / 2 ? tile.GX + kTileWidth : std::max(0, tile.GX - w);
    const int h = hoverHeight_;
    const int y = tile.GY < height_ / 2 ? tile.GY + kTileHeight : std::max(0, tile.GY - h);
    HinTUniPanel.setPos(x, y);
}

// Checks the tile against the cache, then fills the panel if it is for another unit or Force is
// set, and places it. Without a connection it shows what the tile already holds; if the cache
// cannot be read, it does nothing.
void TMasterLayout::ShowTileHover(TVireltanUnit& tile, bool Force) {
    TUniMainModule& m = UniMainModule();
    db::Connection* conn = m.Conn.Connection();
    if (conn) {
        // Another session may have changed or deleted the unit: the panel shows what the cache holds.
        std::vector<board::TUnitTile> cached;
        try {
            cached = board::LoadBoardCache(*conn, m.CurrentHotelID, tile.Data.UnitId);
        } catch (const std::exception& e) {
            WriteAppLog(std::string("ShowTileHover: ") + e.what());
            return;
        }
        if (cached.empty()) {
            HideHover();
            web::showMessage(Fx.GetItem(8));
            return;
        }
        // Worked out before the tile takes over the cached data, after which the two icons could
        // no longer differ.
        const bool iconChanged = board::IconPath(cached.front()) != board::IconPath(tile.Data);
        if (!(cached.front() == tile.Data)) {
            tile.Data = std::move(cached.front());
            tile.Draw(blinking_);
        }
        if (iconChanged) RefreshUnitType(tile.Data.Unit.UnitType);
    }
    if (hoverUnit_ != tile.Data.UnitId || Force) {
        hoverUnit_ = tile.Data.UnitId;
        fillHoverPanel(tile);
        HinTUniPanel.setVisible(true);
    }
    placeHover(tile);
}

// Fills the panel for one tile and shows only the parts that suit it. It also sets hoverHeight_,
// which placeHover uses, so it has to run before the panel is placed.
void TMasterLayout::fillHoverPanel(const TVireltanUnit& tile) {
    TUniMainModule& m = UniMainModule();
    const bool rtl = m.IsRTL;
    const bool single = m.SetupData.RoomHasSingleBillCustomer;
    const auto& d = tile.Data;
    const std::string icon = board::IconPath(d);
    HoverTile.setIcon(icon.empty() ? std::string() : "/" + icon).setCaption(d.UnitId);
    HoverTile.setBlink(d.Blink ? colourCss(*d.Blink) : std::string());

    const std::string future = rtl ? d.FutureTextA : d.FutureTextE;
    lblFutureResCount.setCaption(future).setHint(future);
    HoverValues["lblUnitType"]->setCaption(rtl ? d.Unit.UnitTypeA : d.Unit.UnitTypeE);
    HoverValues["lblDailyRate"]->setCaption(web::fmt::moneyText(d.Unit.RateDay));
    HoverValues["lblWeeklyRate"]->setCaption(web::fmt::moneyText(d.Unit.RateWeek));
    HoverValues["lblMonthlyRate"]->setCaption(web::fmt::moneyText(d.Unit.RateMonth));

    using db::ColumnType;
    auto col = [](const char* name, ColumnType type) {
        db::ColumnInfo c;
        c.name = name;
        c.type = type;
        c.size = type == ColumnType::VarChar ? 60 : 0;
        return c;
    };
    std::vector<db::ColumnInfo> cols = {
        col("Unit_id", ColumnType::VarChar),       col("mcurRentBill_ID", ColumnType::Money),
        col("mstrRentCusta", ColumnType::VarChar), col("mstrRentCuste", ColumnType::VarChar),
        col("miTotalCost_b", ColumnType::Money),   col("miTotalCost_c", ColumnType::Money),
        col("miTotalCost_a", ColumnType::Money),   col("miTotalCredits", ColumnType::Money),
        col("miTotalDues", ColumnType::Money),     col("miRentCapacity", ColumnType::Integer),
        col("miRentDateIn", ColumnType::Integer),
    };
    // The values of each row stand in the order of the columns declared above; a column added
    // there needs its value at the same place here.
    std::vector<std::vector<db::Variant>> rows;
    for (const auto& r : d.Rents)
        rows.push_back({d.UnitId, r.BillId, r.CustA, r.CustE, r.TotalB, r.TotalC, r.TotalA, r.Credits, r.Dues,
                        r.Capacity, r.DateIn});
    dbinv.open(db::Recordset(std::move(cols), std::move(rows)));
    // The grid keeps its columns between tiles, so they are added on the first fill only.
    if (G.columns().empty()) {
        using web::tr;
        G.addColumn("mcurRentBill_ID", tr("Invoice", "الفاتورة"), 60).setFormat(web::fmt::plain());
        G.addColumn(rtl ? "mstrRentCusta" : "mstrRentCuste", tr("Customer", "النزيل"), 110);
        G.addColumn("miRentCapacity", tr("No Person", "عدد الأشخاص"), 50);
        G.addColumn("miTotalCost_b", tr("Rent", "الإيجار"), 60).setFormat(web::fmt::money());
        G.addColumn("miTotalCredits", tr("Credits", "المدفوع"), 60).setFormat(web::fmt::money());
        G.addColumn("miTotalDues", tr("Dues", "المتبقي"), 60).setFormat(web::fmt::money());
        G.addColumn("miTotalCost_c", tr("Services", "الخدمات"), 60).setFormat(web::fmt::money());
        G.addColumn("miTotalCost_a", tr("Total", "الإجمالي"), 60).setFormat(web::fmt::money());
    }

    std::array<web::Label*, 4> lines{&lblStatusText1, &lblStatusText2, &lblStatusText3, &lblStatusText4};
    const board::TRentEntry* first = d.Rents.empty() ? nullptr : &d.Rents.front();
    // The summary can describe just one stay: the first one if the hotel keeps a single bill for a
    // room, or the only one there is. Several stays are left to the grid.
    const bool showFirst = first && (single || d.Rents.size() == 1);
    // The summary labels are emptied first, because a tile without a single stay would otherwise
    // show the amounts of the tile before it.
    for (auto& [name, label] : HoverValues)
        if (name != "lblUnitType" && name != "lblDailyRate" && name != "lblWeeklyRate" && name != "lblMonthlyRate")
            label->setCaption("");
    if (showFirst) {
        HoverValues["lblRent"]->setCaption(web::fmt::moneyText(first->TotalB));
        HoverValues["lblServices"]->setCaption(web::fmt::moneyText(first->TotalC));
        HoverValues["lblTotal2"]->setCaption(web::fmt::moneyText(first->TotalA));
        HoverValues["lblTotal"]->setCaption(web::fmt::moneyText(first->TotalA));
        HoverValues["lblCredits"]->setCaption(web::fmt::moneyText(first->Credits));
        HoverValues["lblDues"]->setCaption(web::fmt::moneyText(first->Dues));
        HoverValues["lblTax"]->setCaption(web::fmt::moneyText(first->AddedTaxAmount));
        HoverValues["lblTax2"]->setCaption(web::fmt::moneyText(first->AddedTaxAmount2));
        HoverValues["lblbaladya"]->setCaption(web::fmt::moneyText(first->TaxBaladyAmount));
        HoverValues["lblCheckIN"]->setCaption(dashedDate(first->DateIn));
        HoverValues["lblCheckout"]->setCaption(dashedDate(first->DateOut));
    }
    // Starts from the height with everything shown and takes off each hidden part. A rented tile
    // with a single bill, no future reservations and two of its four status lines gives 480 - 24 -
    // 162 - 2 * 24 = 246.
    int height = 480;
    const bool hasFuture = !d.FutureTextA.empty();
    lblFutureResCount.setVisible(hasFuture);
    if (!hasFuture) height -= 24;
    if (d.EffectiveStatus == 1) {
        UniTUniPanel.setVisible(false);
        height -= 162;
        RenTUniPanel2.setVisible(single);
        RenTUniPanel1.setVisible(!single);
    } else {
        RenTUniPanel2.setVisible(false);
        RenTUniPanel1.setVisible(false);
        UniTUniPanel.setVisible(true);
        height -= single ? 110 : 121;
    }
    for (int i = 0; i < 4; ++i) {
        const std::string text = showFirst ? (rtl ? first->Status.HintA[i] : first->Status.HintE[i]) : std::string();
        const bool shown = showFirst && !first->Status.HintA[i].empty();
        lines[i]->setCaption(text).setVisible(shown);
        if (!shown) height -= 24;
    }
    // The panel takes the height of what it shows; the figure places it above or below the tile.
    hoverHeight_ = height;
}

// Puts the selection frame back on the selected tile in any case, then closes the panel if one is
// open. Clearing hoverUnit_ matters: with the old id left in it, entering the same tile again
// would not open the panel.
void TMasterLayout::HideHover() {
    placeBox(selected_);
    if (!HinTUniPanel.visible() && hoverUnit_.empty()) return;
    hoverUnit_.clear();
    HinTUniPanel.setVisible(false);
}

// ---- Unit menu ------------------------------------------------------------------------------------

void TMasterLayout::EnableUnitMenu() {
    const bool single = UniMainModule().SetupData.RoomHasSingleBillCustomer;
    for (const auto& d : kMenu) {
        if (d.name[0] == 'N') continue;
        // Without a selected tile each item is disabled.
        items_[d.name]->setEnabled(selected_ && board::UnitMenuItemEnabled(d.name, selected_->Data, single));
    }
}

// Compares the tile with the unit as the database has it now. True means that it was behind, has
// been refreshed and the user told, and the caller must stop: the tile may have been removed, so
// its reference is no longer valid. False lets the action go on, also when there is no connection
// or the read failed.
bool TMasterLayout::broughtUpToDate(TVireltanUnit& tile) {
    TUniMainModule& m = UniMainModule();
    db::Connection* conn = m.Conn.Connection();
    if (!conn) return false;
    // Copied because UpdateUnit below may destroy the tile that holds the text.
    const std::string unit = tile.Data.UnitId;
    std::vector<board::TUnitTile> now;
    try {
        // The unit's rows read as the board reads them, without the calls' prices, which change no
        // item: four queries, nothing written.
        now = board::ReadBoard(*conn, m.CurrentHotelID, board::BoardSettingsOf(m.SetupData), board::BoardClockNow(),
                               unit);
    } catch (const db::Error& e) {
        // The action finds for itself what it needs; the tile stays as it was.
        WriteAppLog("Room board: unit " + unit + " not read again: " + e.what());
        return false;
    }
    if (!now.empty() && board::SameMenuGround(tile.Data, now.front())) return false;
    // A unit that is gone leaves the board; any other takes its state as a refresh of its tile gives.
    UpdateUnit(unit);
    web::showMessage(now.empty() ? Fx.GetItem(8)
                                 : web::tr("This unit changed; the board was brought up to date.",
                                           "تغيّرت هذه الوحدة، وتم تحديث لوحة الغرف."));
    return true;
}

// Tells the user itself when the right is missing, so callers only have to return.
bool TMasterLayout::allowed(std::string_view screenKey, std::string_view action) {
    if (UniMainModule().CheckPermission(screenKey, action)) return true;
    web::showMessage(web::tr(kNoRightText.English, kNoRightText.Arabic));
    return false;
}

// Carries out a menu item on the selected tile. Changes of status, editing and deleting are done
// here; items that need a bill first settle which one and go through UnitMenuAction; the rest call
// their registered action or report that there is none.
void TMasterLayout::Menu_Click(const std::string& item) {
    EnableUnitMenu();
    // Cleared so that a bill left from an earlier choice cannot be taken for this one.
    SelectedBill = {};
    if (!selected_) return;
    TVireltanUnit& tile = *selected_;
    // What the tile shows of its stays may be behind them (the menu stood open while another desk
    // acted): the bill the clerk meant is looked at again before anything acts on it.
    if (isBillItem(item) && broughtUpToDate(tile)) return;
    const bool single = UniMainModule().SetupData.RoomHasSingleBillCustomer;
    // Checked again because the state may have changed since the menu opened. The two exceptions
    // have their own tests further down: deleting asks for the right and for transactions, the
    // info item for its right.
    if (item != "opDelete" && item != "opInfo" && !board::UnitMenuItemEnabled(item, tile.Data, single)) return;
    if (isInsuranceItem(item) && !UniMainModule().SetupData.AllowInsuranceCashBook) return;

    if (item == "opCheckIn") {
        // A tile with a reservation offers to turn it into a stay first. The last argument lets
        // the clerk answer No and go on to an ordinary check-in.
        if (tile.Data.Reservation.TransId > Currency()) {
            ReservationToRentEx(tile, tile.Data.Reservation.TransId, true);
        } else if (auto open = actionFor("opCheckIn")) {
            open(tile, {});
        } else {
            notAvailable(item);
        }
    } else if (item == "opChangeToFree" || item == "opChangeToNA" || item == "opChangeToPreparing") {
        if (!allowed("Unit_Edit", kActionEdit)) return;
        HideHover();
        // The codes are those of the menu rules: 0 free, 4 not available, 3 preparing.
        const int status = item == "opChangeToFree" ? 0 : item == "opChangeToNA" ? 4 : 3;
        TUniMainModule& m = UniMainModule();
        const std::string unit = tile.Data.UnitId;
        // The tile may be behind: a unit another session rented meanwhile keeps its guest.
        if (db::Connection* conn = m.Conn.Connection())
            if (conn->exec("UPDATE Units SET Status_id = ? WHERE Hotel_id = ? AND Unit_id = ? AND Status_id <> 1",
                           {status, m.CurrentHotelID, unit}) == 0) {
                UpdateUnit(unit);
                web::showError(web::tr("The unit " + unit + " was just rented by another user.",
                                       "الوحدة " + unit + " تم تأجيرها للتو من مستخدم آخر."));
                return;
            }
        UpdateUnit(unit);
        // Reached only after the status was really changed. The message names the hotel and not
        // the unit.
        TScthSendParams occupancy;
        occupancy.Operation = std::string(ScthOperation::Occupacy);
        occupancy.HotelId = m.CurrentHotelID;
        occupancy.ServiceName = std::string(ScthService::OccupancyUpdate);
        SendToTourismPlatform(occupancy);
    } else if (item == "opEditUnit") {
        const std::string unit = tile.Data.UnitId;
        OpenUnitEdit(unit, tile.Data.Unit.UnitType, unitEdited);
    } else if (item == "opDelete") {
        if (!allowed("Unit_Edit", kActionDelete)) return;
        DeleteUnit(tile.Data.UnitId, true, true);
    } else if (item == "opInfo") {
        if (!allowed("RentInfo", kActionOpen)) return;
        if (auto open = actionFor(item))
            open(tile, {});
        else
            notAvailable(item);
    } else if (item == "opBook" || item == "opReservations") {
        if (auto open = actionFor(item))
            open(tile, {});
        else
            notAvailable(item);
    } else {
        SelectedBill = board::TileBillOf(tile.Data);
        // Several bills: the clerk picks one in a window and the item continues in the callback.
        // Leaving the window without a choice ends it there.
        if (SelectedBill == Currency::fromInt(-1)) {
            tile.PickUnitInvoice([item, unit = tile.Data.UnitId](Currency bill) {
                TMasterLayout* board = pageBoard();
                auto* now = board ? dynamic_cast<TVireltanUnit*>(board->FindUnit(unit)) : nullptr;
                if (!now || bill.isZero()) return;
                // UnitMenuAction works on selected_ and SelectedBill, and both may have changed
                // while the window was open, so they are set again just before the call.
                board->SelectTile(*now);
                board->SelectedBill = bill;
                board->UnitMenuAction(item);
            });
            return;
        }
        UnitMenuAction(item);
    }
}

// Runs an item on the bill that Menu_Click or the picker left in SelectedBill. The bill is taken
// once and cleared, and anything not above zero, the -1 for several bills included, does nothing.
// The rule for the item is tested again, as time may have passed during the picking.
void TMasterLayout::UnitMenuAction(const std::string& item) {
    const Currency bill = SelectedBill;
    SelectedBill = {};
    if (!selected_ || !(bill > Currency())) return;
    TVireltanUnit& tile = *selected_;
    if (!board::UnitMenuItemEnabled(item, tile.Data, UniMainModule().SetupData.RoomHasSingleBillCustomer)) return;
    if (item == "opPreviewPhoneCalls") {
        if (!UniMainModule().SetupData.LinkToTelvarin) {
            web::showMessage(Fx.GetItem(1));
            return;
        }
        if (tile.Data.EffectiveStatus != 1) return;
    }
    if (auto act = actionFor(item))
        act(tile, bill);
    else
        notAvailable(item);
}

// ---- Double click ---------------------------------------------------------------------------------

void TMasterLayout::Unit_DoubleClick(TVireltanUnit& tile) {
    HideHover();
    SelectTile(tile);
    // The double click chooses by the tile's state: on a tile behind its unit it would open a form
    // for a stay that is gone, or the unit editor over a guest's stay.
    if (broughtUpToDate(tile)) return;
    const Currency bill = board::TileBillOf(tile.Data);
    if (bill == Currency::fromInt(-1)) {
        // The tile, or the board, may be made again while the clerk picks: the answer finds them anew.
        tile.PickUnitInvoice([unit = tile.Data.UnitId](Currency picked) {
            TMasterLayout* board = pageBoard();
            auto* now = board ? dynamic_cast<TVireltanUnit*>(board->FindUnit(unit)) : nullptr;
            if (now && !picked.isZero()) board->Unit_DoubleClickBill(*now, picked);
        });
        return;
    }
    Unit_DoubleClickBill(tile, bill);
}

// Opens what fits the state of the chosen stay. A running stay in code 1, 7 or 9 is edited; next
// comes a reservation waiting on the tile, which is offered for conversion; code 13 goes to
// check-out, and 5, 6, 8 and 10 to 12 ask between check-out and extension. Whatever is left opens
// the unit editor. The reservation is tested before code 13, so it wins over the check-out.
void TMasterLayout::Unit_DoubleClickBill(TVireltanUnit& tile, Currency bill) {
    if (bill.isZero()) {
        // A unit without a rent opens its editor, as the unit editor's own callers expect.
        const std::string unit = tile.Data.UnitId;
        OpenUnitEdit(unit, tile.Data.Unit.UnitType, unitEdited);
        return;
    }
    const int entry = tile.IndexOfBill(bill);
    // 255 stands for a bill that is no longer among the tile's stays. It matches none of the codes
    // below and so leads to the reservation or the unit editor.
    const int s = entry >= 0 ? tile.Data.Rents[static_cast<std::size_t>(entry)].Status.StatusID : 255;
    auto run = [&](const char* action) {
        if (auto act = actionFor(action))
            act(tile, bill);
        else
            notAvailable(action);
    };
    if (s == 1 || s == 7 || s == 9) {
        run("opEditRent");
    } else if (tile.Data.Reservation.TransId > Currency()) {
        ReservationToRentEx(tile, tile.Data.Reservation.TransId, false);
    } else if (s == 13) {
        run("opCheckOut");
    } else if (s == 5 || s == 6 || s == 8 || s == 10 || s == 11 || s == 12) {
        // Not an item of the menu, but registered and looked up by name in the same map of
        // actions.
        run("AskCheckOutOrExtend");
    } else {
        const std::string unit = tile.Data.UnitId;
        OpenUnitEdit(unit, tile.Data.Unit.UnitType, unitEdited);
    }
}

// Asks whether a reservation should become a stay and carries out the answer. A negative TransId
// marks a backup reservation: -25 is converted as number 25 with the backup flag set.
// OpenNewCheckInOnNo is true from the menu and false from a double click, where No simply ends the
// matter.
void TMasterLayout::ReservationToRentEx(TVireltanUnit& tile, Currency TransId, bool OpenNewCheckInOnNo) {
    if (!allowed("Rent_Edit", kActionAdd)) return;
    const std::string unit = tile.Data.UnitId;
    TUniMainModule& mm = UniMainModule();
    // Empty when there is nothing to warn of; otherwise it is added as a second line to the
    // question.
    const std::string early = EarlyArrivalWarning(mm, mm.CurrentHotelID, TransId.abs(), TransId < Currency());
    web::confirm(Fx.GetItem(6) + (early.empty() ? "" : "\n" + early), [unit, TransId, OpenNewCheckInOnNo](int r) {
        TMasterLayout* board = pageBoard();
        // The tile may be gone by the time of the answer. The conversion goes on all the same,
        // since it needs only the ids; the check-in after No needs the tile and is skipped without
        // it.
        auto* t = board ? dynamic_cast<TVireltanUnit*>(board->FindUnit(unit)) : nullptr;
        if (r == web::mrYes) {
            TUniMainModule& m = UniMainModule();
            const bool backup = TransId < Currency();
            // The clerk who converts the reservation records the rent.
            const Currency bill =
                ReservationToRent(m, m.CurrentHotelID, m.CurrentUserID(), backup ? -TransId : TransId, backup);
            // A bill of zero is how a failed conversion is reported. The tile is refreshed even
            // so, as the failure may come from a change the board does not show yet.
            if (bill.isZero()) {
                web::showError(m.LastErrorMsg.empty()
                                   ? web::tr("The reservation could not be converted.", "تعذر تحويل الحجز.")
                                   : m.LastErrorMsg);
                if (t) BoardUpdateUnit(unit);
                return;
            }
            // The board shows the new stay before the platform is called, so it does not depend on
            // how that call turns out.
            BoardUpdateUnit(unit);
            TScthSendParams rent;
            rent.Operation = std::string(ScthOperation::Rent);
            rent.HotelId = UniMainModule().CurrentHotelID;
            rent.MainId = bill;
            rent.ServiceName = std::string(ScthService::createOrUpdateBooking);
            rent.IsRent = true;
            if (SendToTourismPlatform(rent)) web::showMessage(web::tr("done", "تم "));
        } else if (r == web::mrNo && OpenNewCheckInOnNo && t) {
            if (auto open = actionFor("opCheckIn"))
                open(*t, {});
            else
                notAvailable("opCheckIn");
        }
    });
}

// ---- Registration ---------------------------------------------------------------------------------

void RegisterRoomBoard() {
    // Gives the main form the function that builds a board in its host. The order inside is
    // needed: InitBoard stores the sizes and clears the selection, then the tiles are computed or
    // loaded, and only then can the desk be fitted to them and the blinking drawn.
    TMainForm::SetBoardMaker([](web::ScrollBox& host, bool Recalc) -> web::Frame& {
        auto& board = host.add<TMasterLayout>("MasterLayout");
        board.InitBoard(host.width(), host.height());
        if (Recalc)
            board.RecalcAllUnits(false);
        else
            board.LoadBoardUnits();
        board.FitBoardSize();
        board.SetBlinking(true);
        return board;
    });
}
