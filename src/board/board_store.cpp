#include "board/board_store.h"

#include <algorithm>
#include <map>

#include "foundation/business_days.h"
#include "foundation/daily_log.h"
#include "foundation/dates.h"
#include "session/availability.h"
#include "session/bill_figures.h"
#include "session/ledgers.h"
#include "session/number_lock.h"
#include "session/reservation_to_rent.h"
#include "session/settings.h"

namespace board {

namespace {

int asInt(const db::Variant& v) {
    return v.isNull() ? 0 : static_cast<int>(v.toInt());
}

Currency asMoney(const db::Variant& v) {
    return v.isNull() ? Currency() : v.toCurrency();
}

std::string asText(const db::Variant& v) {
    return v.isNull() ? std::string() : v.toString();
}

// The units' condition, appended to a query when some units are read (none: the whole hotel); the
// ids are always bound.
std::string unitFilter(const std::vector<std::string>* units, const char* column, db::Params& params) {
    if (!units) return {};
    std::string sql = std::string(" AND ") + column + " IN (";
    for (std::size_t i = 0; i < units->size(); ++i) {
        sql += i ? ", ?" : "?";
        params.emplace_back((*units)[i]);
    }
    return sql + ")";
}

// Inserts rows of one table in statements of many rows each.
void insertRows(db::Connection& conn, const std::string& table, const std::vector<std::string>& columns,
                const std::vector<db::Params>& rows) {
    if (rows.empty()) return;
    std::string head = "INSERT INTO " + table + " (";
    std::string one = "(";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        head += (i ? ", " : "") + columns[i];
        one += i ? ", ?" : "?";
    }
    head += ") VALUES ";
    one += ")";
    // Well under the smallest bound-value limit of the engines (SQLite's 32766).
    const std::size_t perStatement = std::max<std::size_t>(1, 8000 / columns.size());
    for (std::size_t start = 0; start < rows.size(); start += perStatement) {
        const std::size_t end = std::min(rows.size(), start + perStatement);
        std::string sql = head;
        db::Params params;
        for (std::size_t r = start; r < end; ++r) {
            sql += (r > start ? ", " : "") + one;
            params.insert(params.end(), rows[r].begin(), rows[r].end());
        }
        conn.exec(sql, params);
    }
}

const std::vector<std::string> kStateColumns = {"StatusID",     "StatusNamea",  "StatusNamee",  "StatusHint1a",
                                                "StatusHint2a", "StatusHint3a", "StatusHint4a", "StatusHint1e",
                                                "StatusHint2e", "StatusHint3e", "StatusHint4e"};

void appendState(db::Params& p, const TStatusInfo& s) {
    p.emplace_back(static_cast<int>(s.StatusID));
    p.emplace_back(s.NameA);
    p.emplace_back(s.NameE);
    for (const auto& h : s.HintA) p.emplace_back(h);
    for (const auto& h : s.HintE) p.emplace_back(h);
}

TStatusInfo stateAt(const db::Recordset& rs, std::size_t r, std::size_t first) {
    TStatusInfo st;
    st.StatusID = static_cast<std::uint8_t>(asInt(rs.value(r, first)));
    st.NameA = asText(rs.value(r, first + 1));
    st.NameE = asText(rs.value(r, first + 2));
    for (std::size_t i = 0; i < 4; ++i) {
        st.HintA[i] = asText(rs.value(r, first + 3 + i));
        st.HintE[i] = asText(rs.value(r, first + 7 + i));
    }
    return st;
}

std::string columnList(const std::string& alias, const std::vector<std::string>& columns) {
    std::string out;
    for (const auto& c : columns) out += ", " + alias + "." + c;
    return out;
}

// The rent rows' fifth hint line, which no screen shows, keeps the business day through which an
// extension's notice stands (TKeptNotice): the cache tables have no column for it, and one of its
// own would take every company database through an upgrade for one date.
constexpr const char* kNoticeDayColumn = "StatusHint5e";

db::Variant noticeDayValue(const TRentEntry& e) {
    return e.NoticeDay > 0 ? db::Variant(std::to_string(e.NoticeDay)) : db::Variant();
}

int noticeDayOf(const db::Variant& v) {
    const std::string text = asText(v);
    return text.size() == 8 && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; }) ? std::stoi(text)
                                                                                                      : 0;
}

const std::vector<std::string> kRentColumns = {"mcurRentCust",
                                               "mstrRentCusta",
                                               "mstrRentCuste",
                                               "miRentFirstDate",
                                               "miRentLastDate",
                                               "miRentDateIn",
                                               "miRentDateOut",
                                               "miRentTimeIn",
                                               "miRentTimeOut",
                                               "mcurRentRateExtraDay",
                                               "mcurRentRateDecreasedDay",
                                               "miRentRateType",
                                               "miRentFreq",
                                               "mCurRentRate",
                                               "miTotalCost_a",
                                               "miTotalCost_b",
                                               "miTotalCost_c",
                                               "miTotalCredits",
                                               "miTotalDues"};

void appendRent(db::Params& p, const TRentEntry& e) {
    p.insert(p.end(), {e.CustId, e.CustA, e.CustE, e.FirstDate, e.LastDate, e.DateIn, e.DateOut, e.TimeIn, e.TimeOut,
                       e.RateExtraDay, e.RateDecreasedDay, e.RateType, e.Freq, e.Rate, e.TotalA, e.TotalB, e.TotalC,
                       e.Credits, e.Dues});
}

// The columns unitRowAt reads, first in a query over Units u and UnitTypes t.
constexpr const char* kUnitColumns =
    "SELECT u.Unit_id, u.Unit_type, u.Status_id, u.Rate_day, u.Rate_week, u.Rate_month, u.UCurrCapacity, "
    "u.UCapacityMax, u.BuildNo, u.FloorNo, u.Gx, u.Gy, u.Bill_id, u.Row_id, t.Name_a, t.Name_e, t.Image_id";

TUnitRow unitRowAt(const db::Recordset& rs, std::size_t r) {
    auto v = [&](std::size_t c) -> const db::Variant& { return rs.value(r, c); };
    TUnitRow u;
    u.UnitId = asText(v(0));
    u.UnitType = asInt(v(1));
    u.StatusId = asInt(v(2));
    u.RateDay = asMoney(v(3));
    u.RateWeek = asMoney(v(4));
    u.RateMonth = asMoney(v(5));
    u.MinCapacity = asInt(v(6));
    u.MaxCapacity = asInt(v(7));
    u.BuildNo = asInt(v(8));
    u.FloorNo = asInt(v(9));
    u.Gx = asInt(v(10));
    u.Gy = asInt(v(11));
    u.BillId = asMoney(v(12));
    u.RowId = asInt(v(13));
    u.UnitTypeA = asText(v(14));
    u.UnitTypeE = asText(v(15));
    u.ImageId = asInt(v(16));
    return u;
}

db::DateTime stampOf(int date, int hhmmss) {
    db::DateTime t;
    SplitDateInt(date, t.year, t.month, t.day);
    t.hour = hhmmss / 10000;
    t.minute = hhmmss / 100 % 100;
    t.second = hhmmss % 100;
    return t;
}

}  // namespace

namespace {

// The rows of the listed units, or of the whole hotel without a list.
std::vector<TUnitInputs> loadInputs(db::Connection& conn, int hotelId, int fromDate,
                                    const std::vector<std::string>* only) {
    std::vector<TUnitInputs> out;
    std::map<std::string, std::size_t> index;
    if (only && only->empty()) return out;

    db::Params p{hotelId};
    std::string sql = std::string(kUnitColumns) +
                      " FROM Units u LEFT JOIN UnitTypes t ON t.Hotel_id = u.Hotel_id AND t.Unit_type = u.Unit_type "
                      "WHERE u.Hotel_id = ?";
    sql += unitFilter(only, "u.Unit_id", p) + " ORDER BY u.Unit_id";
    auto units = conn.query(sql, p);
    for (std::size_t r = 0; r < units.recordCount(); ++r) {
        TUnitInputs in;
        in.Unit = unitRowAt(units, r);
        index[in.Unit.UnitId] = out.size();
        out.push_back(std::move(in));
    }

    // Each open stay row with the notice its unit's cached tile keeps for it, when it keeps one.
    p = {hotelId};
    sql =
        "SELECT b.Unit_id, b.Bill_id, b.Row_id, b.Cust_id, c.Cust_name, b.Date_in, b.Date_out, b.Time_in, "
        "b.Time_out, b.Rate, b.Rate_Extra_day, b.Rate_Decreased_day, b.Rate_type, b.Freq, b.RentedCapacity, n." +
        std::string(kNoticeDayColumn) + columnList("n", kStateColumns) +
        " FROM (Bills_b b LEFT JOIN Customers c ON c.Hotel_id = b.Hotel_id AND c.Cust_id = b.Cust_id) "
        "LEFT JOIN CurrentUnitsRentInfo n ON n.Hotel_id = b.Hotel_id AND n.Unit_id = b.Unit_id AND "
        "n.mcurRentBill_ID = b.Bill_id AND n.mcurRentRow_ID = b.Row_id AND n." +
        kNoticeDayColumn + " IS NOT NULL WHERE b.Hotel_id = ? AND b.Checked_out = 0";
    sql += unitFilter(only, "b.Unit_id", p) + " ORDER BY b.Unit_id, b.Bill_id, b.Row_id";
    auto stays = conn.query(sql, p);
    constexpr std::size_t kNoticeAt = 15;
    for (std::size_t r = 0; r < stays.recordCount(); ++r) {
        auto v = [&](std::size_t c) -> const db::Variant& { return stays.value(r, c); };
        auto it = index.find(asText(v(0)));
        if (it == index.end()) continue;
        auto& unitStays = out[it->second].Stays;
        // A stay row the cache named twice is still one stay.
        if (!unitStays.empty() && unitStays.back().BillId == asMoney(v(1)) && unitStays.back().RowId == asInt(v(2)))
            continue;
        if (const int day = noticeDayOf(v(kNoticeAt)); day > 0)
            out[it->second].Notices.push_back({asMoney(v(1)), asInt(v(2)), day, stateAt(stays, r, kNoticeAt + 1)});
        TStayRow s;
        s.UnitId = it->first;
        s.BillId = asMoney(v(1));
        s.RowId = asInt(v(2));
        s.CustId = asMoney(v(3));
        s.CustName = asText(v(4));
        s.DateIn = asInt(v(5));
        s.DateOut = asInt(v(6));
        s.TimeIn = asInt(v(7));
        s.TimeOut = asInt(v(8));
        s.Rate = asMoney(v(9));
        s.RateExtraDay = asMoney(v(10));
        s.RateDecreasedDay = asMoney(v(11));
        s.RateType = asInt(v(12));
        s.Freq = asInt(v(13));
        s.Capacity = asInt(v(14));
        unitStays.push_back(std::move(s));
    }

    // The live reservations from the current business day, and the bookings of a stay's own guest for
    // its unit from the stay's start on: the one that continues the stay is read from the stay's
    // dates, however many days after it began the board is computed again.
    p = {hotelId, fromDate};
    sql =
        "SELECT r.Unit_id, r.Trans_id, r.Cust_id, c.Cust_name, r.Voucher_id, r.Credits, r.Rate, r.Rate_type, "
        "r.Freq, r.Date_in, r.Date_out "
        "FROM Reservations r LEFT JOIN Customers c ON c.Hotel_id = r.Hotel_id AND c.Cust_id = r.Cust_id "
        "WHERE r.Hotel_id = ? AND r.Deleted = 0 AND (r.Date_in >= ? OR EXISTS (SELECT 1 FROM Bills_b b WHERE "
        "b.Hotel_id = r.Hotel_id AND b.Unit_id = r.Unit_id AND b.Cust_id = r.Cust_id AND b.Checked_out = 0 AND "
        "b.Date_in <= r.Date_in))";
    sql += unitFilter(only, "r.Unit_id", p) + " ORDER BY r.Unit_id, r.Date_in, r.Trans_id";
    auto reservations = conn.query(sql, p);
    for (std::size_t r = 0; r < reservations.recordCount(); ++r) {
        auto v = [&](std::size_t c) -> const db::Variant& { return reservations.value(r, c); };
        auto it = index.find(asText(v(0)));
        if (it == index.end()) continue;
        TReservationRow res;
        res.UnitId = it->first;
        res.TransId = asMoney(v(1));
        res.CustId = asMoney(v(2));
        res.CustName = asText(v(3));
        res.VoucherId = asInt(v(4));
        res.Credits = asMoney(v(5));
        res.Rate = asMoney(v(6));
        res.RateType = asInt(v(7));
        res.Freq = asInt(v(8));
        res.DateIn = asInt(v(9));
        res.DateOut = asInt(v(10));
        out[it->second].Reservations.push_back(std::move(res));
    }

    // The figures of every bill with an open stay, each bill once, summed on the server.
    p = {hotelId};
    sql =
        "SELECT o.Unit_id, a.Bill_id, a.Credits, a.Added_Tax_amount, a.Added_Tax_Perc, a.Added_Tax_amount2, "
        "a.Added_Tax_Perc2, a.Tax_Balady_amount, a.Tax_Balady_Perc, "
        "(SELECT SUM(b.Cost) FROM Bills_b b WHERE b.Hotel_id = a.Hotel_id AND b.Bill_id = a.Bill_id), "
        "(SELECT MAX(b.Row_id) FROM Bills_b b WHERE b.Hotel_id = a.Hotel_id AND b.Bill_id = a.Bill_id), "
        "(SELECT SUM(c.Cost * c.Qty) FROM Bills_c c WHERE c.Hotel_id = a.Hotel_id AND c.Bill_id = a.Bill_id), "
        "a.Special_disc, a.Total_cost FROM (SELECT DISTINCT Unit_id, Bill_id FROM Bills_b WHERE Hotel_id = ? AND "
        "Checked_out = 0";
    sql += unitFilter(only, "Unit_id", p);
    sql += ") o JOIN Bills_a a ON a.Hotel_id = ? AND a.Bill_id = o.Bill_id";
    p.emplace_back(hotelId);
    auto bills = conn.query(sql, p);
    for (std::size_t r = 0; r < bills.recordCount(); ++r) {
        auto v = [&](std::size_t c) -> const db::Variant& { return bills.value(r, c); };
        auto it = index.find(asText(v(0)));
        if (it == index.end()) continue;
        TBillFigures f;
        f.Credits = asMoney(v(2));
        f.AddedTaxAmount = asMoney(v(3));
        f.AddedTaxPerc = asMoney(v(4));
        f.AddedTaxAmount2 = asMoney(v(5));
        f.AddedTaxPerc2 = asMoney(v(6));
        f.TaxBaladyAmount = asMoney(v(7));
        f.TaxBaladyPerc = asMoney(v(8));
        f.StayCost = asMoney(v(9));
        f.MaxRowId = asInt(v(10));
        f.ServicesCost = asMoney(v(11));
        f.Disc = asMoney(v(12));
        f.Total = asMoney(v(13));
        out[it->second].Bills[asMoney(v(1))] = f;
    }
    return out;
}

}  // namespace

std::vector<TUnitInputs> LoadBoardInputs(db::Connection& conn, int hotelId, int fromDate,
                                         const std::optional<std::string>& unitId) {
    if (!unitId) return loadInputs(conn, hotelId, fromDate, nullptr);
    const std::vector<std::string> one{*unitId};
    return loadInputs(conn, hotelId, fromDate, &one);
}

TBoardSettings BoardSettingsOf(const TAppSetupDataRec& setup) {
    TBoardSettings s;
    s.Day = DaySettingsOf(setup);
    s.Rounding = TotalRoundingOf(setup);
    s.TaxPercent = setup.Taxpercentage;
    s.TaxPercent2 = setup.Taxpercentage2;
    s.TaxBaladyPercent = setup.TaxbaladyPercent;
    s.IncludesTaxes = setup.RoomCost_include_taxs;
    s.CheckAutoExtensionLimit = setup.CheckAutoExtentionLimit;
    s.AutoExtensionLimit = setup.AutoExtentionLimit;
    s.RoomHasSingleBillCustomer = setup.RoomHasSingleBillCustomer;
    return s;
}

namespace {

struct TCacheColumns {
    std::vector<std::string> unit, rent;
    std::size_t stampDate = 0, stampTime = 0;  // in unit
    TCacheColumns() {
        unit = {"Hotel_id", "Unit_id"};
        unit.insert(unit.end(), kRentColumns.begin(), kRentColumns.end());
        unit.insert(unit.end(),
                    {"mcurReservationTransID", "mcurReservationCust", "mCurReservationCredit", "mstrReservationCusta",
                     "mstrReservationCuste", "miReservationVoucherID", "miReservationDateIn", "miReservationDateOut",
                     "miReservationRateType", "miReservationFreq", "mCurReservationRate", "miFutureReservetionsCount",
                     "mstrFutureReservationsTexta", "mstrFutureReservationsTexte"});
        unit.insert(unit.end(), kStateColumns.begin(), kStateColumns.end());
        stampDate = unit.size();
        stampTime = stampDate + 1;
        unit.insert(unit.end(), {"LastUpdate_Date", "LastUpdate_Time", "miRentCapacity", "MinCapacity", "MaxCapacity",
                                 "Rules_key"});
        rent = {"Hotel_id", "Unit_id", "Row_ID", "mcurRentBill_ID", "mcurRentRow_ID"};
        rent.insert(rent.end(), kRentColumns.begin(), kRentColumns.end());
        rent.insert(rent.end(), kStateColumns.begin(), kStateColumns.end());
        rent.push_back("miRentCapacity");
        rent.push_back(kNoticeDayColumn);
    }
};

const TCacheColumns& cacheColumns() {
    static const TCacheColumns c;
    return c;
}

// The cache rows of one tile, as they are written.
struct TTileRows {
    db::Params unit;
    std::vector<db::Params> rents;
};

TTileRows rowsOf(int hotelId, const TUnitTile& t) {
    TTileRows out;
    db::Params& u = out.unit;
    u = {hotelId, t.UnitId};
    appendRent(u, TRentEntry{});
    const auto& r = t.Reservation;
    u.insert(u.end(), {r.TransId, r.CustId, r.Credit, r.CustA, r.CustE, r.VoucherId, r.DateIn, r.DateOut, r.RateType,
                       r.Freq, r.Rate, t.FutureCount, t.FutureTextA, t.FutureTextE});
    appendState(u, t.State());
    u.insert(u.end(), {t.LastUpdateDate, stampOf(t.LastUpdateDate, t.LastUpdateTime), t.RentCapacity,
                       t.Unit.MinCapacity, t.Unit.MaxCapacity, t.RulesKey});
    for (std::size_t i = 0; i < t.Rents.size(); ++i) {
        const auto& e = t.Rents[i];
        if (e.BillId.units() <= 0) continue;
        db::Params row{hotelId, t.UnitId, static_cast<int>(i), e.BillId, e.RowId};
        appendRent(row, e);
        appendState(row, e.Status);
        row.emplace_back(e.Capacity);
        row.push_back(noticeDayValue(e));
        out.rents.push_back(std::move(row));
    }
    return out;
}

// The same rows apart from when they were computed.
bool sameRowsButStamps(const TTileRows& a, const TTileRows& b) {
    const auto& c = cacheColumns();
    if (a.unit.size() != b.unit.size() || a.rents != b.rents) return false;
    for (std::size_t i = 0; i < a.unit.size(); ++i)
        if (i != c.stampDate && i != c.stampTime && !(a.unit[i] == b.unit[i])) return false;
    return true;
}

// Deletes the rows whose column holds one of the values, a thousand values a statement; `head` ends
// where the list's condition starts and `fixed` binds what it names.
void deleteWhereIn(db::Connection& conn, const std::string& head, const db::Params& fixed,
                   const std::vector<db::Variant>& values) {
    constexpr std::size_t kPerStatement = 1000;
    for (std::size_t start = 0; start < values.size(); start += kPerStatement) {
        const std::size_t end = std::min(values.size(), start + kPerStatement);
        std::string sql = head + " IN (";
        db::Params p = fixed;
        for (std::size_t i = start; i < end; ++i) {
            sql += i > start ? ", ?" : "?";
            p.push_back(values[i]);
        }
        conn.exec(sql + ")", p);
    }
}

void deleteUnits(db::Connection& conn, const char* table, int hotelId, const std::vector<std::string>& units) {
    deleteWhereIn(conn, std::string("DELETE FROM ") + table + " WHERE Hotel_id = ? AND Unit_id", {hotelId},
                  {units.begin(), units.end()});
}

// The statements below take the hotel's cache rows in whatever order each one's plan walks them,
// and a storm of refreshes on the server engine, some walking the table and some its key, deadlocked
// on them. Every rewrite of a hotel's cache takes the hotel's one lock first, so rewrites queue
// instead; servers sharing the database share the lock. The file engine has one writer at a time.
void lockHotelCache(db::Connection& conn, int hotelId) {
    constexpr int kBoardCacheLocks = 0x426f6172;  // the lock space of the board caches
    if (conn.engine() == db::Engine::Server)
        conn.query("SELECT pg_advisory_xact_lock(CAST(? AS INTEGER), CAST(? AS INTEGER))", {kBoardCacheLocks, hotelId});
}

}  // namespace

bool WriteBoardCache(db::Connection& conn, int hotelId, const std::vector<TUnitTile>& tiles, bool wholeHotel,
                     const std::vector<std::int64_t>& marks, std::optional<std::chrono::milliseconds> patience) {
    const auto& columns = cacheColumns();
    std::map<std::string, TTileRows> computed;
    for (const auto& t : tiles) computed[t.UnitId] = rowsOf(hotelId, t);
    // One recompute stamps every tile alike; the stamp then moves on in one statement.
    bool oneStamp = !tiles.empty();
    for (const auto& t : tiles)
        oneStamp = oneStamp && t.LastUpdateDate == tiles.front().LastUpdateDate &&
                   t.LastUpdateTime == tiles.front().LastUpdateTime;

    // Two sessions rewriting the hotel at once: the server engine lets the second delete miss the
    // rows the first has just inserted, and its inserts then collide. Run again, the write sees them
    // and the last writer wins, as it always did.
    for (int attempt = 1;; ++attempt) {
        try {
            std::optional<db::Transaction> tx = db::Transaction::begin(conn, patience);
            if (!tx) return false;
            lockHotelCache(conn, hotelId);
            // A whole hotel rewrites only the units whose rows changed: most of a board stays as it
            // was from one recompute to the next, and rewriting a thousand unchanged rows is what
            // a recompute would otherwise spend its time on.
            std::vector<std::string> changed, stale;  // stale: changed units with rows to replace
            if (wholeHotel) {
                std::map<std::string, TTileRows> stored;
                for (const auto& t : LoadBoardCache(conn, hotelId)) stored[t.UnitId] = rowsOf(hotelId, t);
                for (const auto& [unit, rows] : computed) {
                    auto it = stored.find(unit);
                    if (it == stored.end() || !oneStamp || !sameRowsButStamps(rows, it->second))
                        changed.push_back(unit);
                    if (!changed.empty() && changed.back() == unit && it != stored.end()) stale.push_back(unit);
                }
                // Rows of units that are gone, or whose cache lost its unit row.
                conn.exec(
                    "DELETE FROM CurrentUnitsRentInfo WHERE Hotel_id = ? AND (Unit_id NOT IN (SELECT Unit_id FROM "
                    "Units WHERE Hotel_id = ?) OR Unit_id NOT IN (SELECT Unit_id FROM CurrentUnitsInfo WHERE "
                    "Hotel_id = ?))",
                    {hotelId, hotelId, hotelId});
                conn.exec(
                    "DELETE FROM CurrentUnitsInfo WHERE Hotel_id = ? AND Unit_id NOT IN (SELECT Unit_id FROM Units "
                    "WHERE Hotel_id = ?)",
                    {hotelId, hotelId});
                if (oneStamp && !stored.empty())
                    conn.exec("UPDATE CurrentUnitsInfo SET LastUpdate_Date = ?, LastUpdate_Time = ? WHERE Hotel_id = ?",
                              {tiles.front().LastUpdateDate,
                               stampOf(tiles.front().LastUpdateDate, tiles.front().LastUpdateTime), hotelId});
            } else {
                for (const auto& [unit, rows] : computed) changed.push_back(unit);
                stale = changed;
            }
            deleteUnits(conn, "CurrentUnitsRentInfo", hotelId, stale);
            deleteUnits(conn, "CurrentUnitsInfo", hotelId, stale);
            std::vector<db::Params> unitRows, rentRows;
            for (const auto& unit : changed) {
                const TTileRows& rows = computed[unit];
                unitRows.push_back(rows.unit);
                rentRows.insert(rentRows.end(), rows.rents.begin(), rows.rents.end());
            }
            insertRows(conn, "CurrentUnitsInfo", columns.unit, unitRows);
            insertRows(conn, "CurrentUnitsRentInfo", columns.rent, rentRows);
            // Only a unit marked with none of its open stays is marked again, so a quiet board writes no
            // Units row, and a unit two stays hold keeps the stay its writer marked it with: moving the
            // mark to the first would hide the other (the recompute logs the unit). The tiles were
            // computed before this transaction: a stay another desk closed or moved since keeps its unit
            // free.
            for (const auto& t : tiles) {
                const auto& first = t.Rents.front();
                if (first.BillId.units() <= 0 || t.EffectiveStatus != 1) continue;
                if (t.Unit.StatusId == 1 && std::ranges::any_of(t.Rents, [&](const TRentEntry& e) {
                        return e.BillId.units() > 0 && t.Unit.BillId == e.BillId && t.Unit.RowId == e.RowId;
                    }))
                    continue;
                conn.exec(
                    "UPDATE Units SET Status_id = 1, Bill_id = ?, Row_id = ? WHERE Hotel_id = ? AND Unit_id = ? AND "
                    "EXISTS (SELECT 1 FROM Bills_b b WHERE b.Hotel_id = ? AND b.Bill_id = ? AND b.Row_id = ? AND "
                    "b.Unit_id = ? AND b.Checked_out = 0)",
                    {first.BillId, first.RowId, hotelId, t.Unit.UnitId, hotelId, first.BillId, first.RowId,
                     t.Unit.UnitId});
            }
            // Only the marks read before the tiles' rows go: one a change left meanwhile stays.
            deleteWhereIn(conn, "DELETE FROM UnitChanges WHERE Mark_id", {}, {marks.begin(), marks.end()});
            tx->commit();
            return true;
        } catch (const db::Error&) {
            if (attempt == 3) throw;
        }
    }
}

std::vector<TUnitTile> LoadBoardCache(db::Connection& conn, int hotelId, const std::optional<std::string>& unitId) {
    std::vector<TUnitTile> tiles;
    std::map<std::string, std::size_t> index;
    std::vector<db::Variant> params{hotelId};
    if (unitId) params.emplace_back(*unitId);
    auto units = conn.query(
        std::string(kUnitColumns) +
            ", i.mcurReservationTransID, i.mcurReservationCust, i.mCurReservationCredit, i.mstrReservationCusta, "
            "i.mstrReservationCuste, i.miReservationVoucherID, i.miReservationDateIn, i.miReservationDateOut, "
            "i.miReservationRateType, i.miReservationFreq, i.mCurReservationRate, i.miFutureReservetionsCount, "
            "i.mstrFutureReservationsTexta, i.mstrFutureReservationsTexte, i.LastUpdate_Date, i.LastUpdate_Time, "
            "i.Rules_key "
            "FROM Units u JOIN CurrentUnitsInfo i ON i.Hotel_id = u.Hotel_id AND i.Unit_id = u.Unit_id "
            "LEFT JOIN UnitTypes t ON t.Hotel_id = u.Hotel_id AND t.Unit_type = u.Unit_type "
            "WHERE u.Hotel_id = ?" +
            std::string(unitId ? " AND u.Unit_id = ?" : "") + " ORDER BY u.Unit_id",
        params);
    for (std::size_t r = 0; r < units.recordCount(); ++r) {
        auto v = [&](std::size_t c) -> const db::Variant& { return units.value(r, c); };
        TUnitInputs in;
        in.Unit = unitRowAt(units, r);
        const auto& u = in.Unit;
        // The tile of an unknown status shows no state; the stored one replaces it below.
        TUnitTile t = ComputeTile(in, TBoardSettings{}, TBoardClock{}, false);
        t.Rents.assign(1, TRentEntry{});
        auto& res = t.Reservation;
        res.TransId = asMoney(v(17));
        res.CustId = asMoney(v(18));
        res.Credit = asMoney(v(19));
        res.CustA = asText(v(20));
        res.CustE = asText(v(21));
        res.VoucherId = asInt(v(22));
        res.DateIn = asInt(v(23));
        res.DateOut = asInt(v(24));
        res.RateType = asInt(v(25));
        res.Freq = asInt(v(26));
        res.Rate = asMoney(v(27));
        t.FutureCount = asInt(v(28));
        t.FutureTextA = asText(v(29));
        t.FutureTextE = asText(v(30));
        t.LastUpdateDate = asInt(v(31));
        t.LastUpdateTime = 0;
        t.RentCapacity = 0;
        if (auto stamp = v(32).toDateTime())
            t.LastUpdateTime = stamp->hour * 10000 + stamp->minute * 100 + stamp->second;
        t.RulesKey = asText(v(33));
        index[u.UnitId] = tiles.size();
        tiles.push_back(std::move(t));
    }

    // The unit rows' own state columns are not read back: they repeat the first rent entry's.
    auto states =
        conn.query("SELECT Unit_id" + columnList("i", kStateColumns) + " FROM CurrentUnitsInfo i WHERE i.Hotel_id = ?" +
                       std::string(unitId ? " AND i.Unit_id = ?" : ""),
                   params);
    for (std::size_t r = 0; r < states.recordCount(); ++r) {
        auto it = index.find(asText(states.value(r, 0)));
        if (it != index.end()) tiles[it->second].Rents[0].Status = stateAt(states, r, 1);
    }

    // The cache keeps no taxes: the rules copy them from the bill, and so does the load.
    auto rents = conn.query(
        "SELECT i.Unit_id, i.Row_ID, i.mcurRentBill_ID, i.mcurRentRow_ID" + columnList("i", kRentColumns) +
            columnList("i", kStateColumns) +
            ", i.miRentCapacity, a.Added_Tax_amount, a.Added_Tax_Perc, a.Added_Tax_amount2, a.Added_Tax_Perc2, "
            "a.Tax_Balady_amount, a.Tax_Balady_Perc, i." +
            std::string(kNoticeDayColumn) +
            " FROM CurrentUnitsRentInfo i "
            "LEFT JOIN Bills_a a ON a.Hotel_id = i.Hotel_id AND a.Bill_id = i.mcurRentBill_ID WHERE i.Hotel_id = ?" +
            std::string(unitId ? " AND i.Unit_id = ?" : "") + " ORDER BY i.Unit_id, i.Row_ID",
        params);
    std::map<std::string, bool> seen;
    for (std::size_t r = 0; r < rents.recordCount(); ++r) {
        auto v = [&](std::size_t c) -> const db::Variant& { return rents.value(r, c); };
        auto it = index.find(asText(v(0)));
        if (it == index.end()) continue;
        auto& t = tiles[it->second];
        if (!seen[it->first]) t.Rents.clear();
        seen[it->first] = true;
        TRentEntry e;
        e.BillId = asMoney(v(2));
        e.RowId = asInt(v(3));
        e.CustId = asMoney(v(4));
        e.CustA = asText(v(5));
        e.CustE = asText(v(6));
        e.FirstDate = asInt(v(7));
        e.LastDate = asInt(v(8));
        e.DateIn = asInt(v(9));
        e.DateOut = asInt(v(10));
        e.TimeIn = asInt(v(11));
        e.TimeOut = asInt(v(12));
        e.RateExtraDay = asMoney(v(13));
        e.RateDecreasedDay = asMoney(v(14));
        e.RateType = asInt(v(15));
        e.Freq = asInt(v(16));
        e.Rate = asMoney(v(17));
        e.TotalA = asMoney(v(18));
        e.TotalB = asMoney(v(19));
        e.TotalC = asMoney(v(20));
        e.Credits = asMoney(v(21));
        e.Dues = asMoney(v(22));
        e.Status = stateAt(rents, r, 23);
        e.Capacity = asInt(v(34));
        e.AddedTaxAmount = asMoney(v(35));
        e.AddedTaxPerc = asMoney(v(36));
        e.AddedTaxAmount2 = asMoney(v(37));
        e.AddedTaxPerc2 = asMoney(v(38));
        e.TaxBaladyAmount = asMoney(v(39));
        e.TaxBaladyPerc = asMoney(v(40));
        e.NoticeDay = IsExtensionNotice(e.Status.StatusID) ? noticeDayOf(v(41)) : 0;
        t.RentCapacity += e.Capacity;
        t.Rents.push_back(std::move(e));
    }
    for (auto& t : tiles) t.Blink = BlinkOf(t.State().StatusID, t.Reservation.TransId);
    return tiles;
}

TExtensionResult ApplyExtension(db::Connection& conn, int hotelId, int userId, int today, const std::string& unitId,
                                const TPlannedExtension& plan, const TBoardSettings& settings) {
    TExtensionResult result;
    const auto& stay = plan.Stay;
    try {
        db::Transaction tx(conn);
        const bool byReservation = plan.What == TPlannedExtension::ByReservation;
        // The bill is recalculated from its vouchers below, so no voucher may land meanwhile; the
        // hotel comes before any row, as every writer takes it.
        LockHotelForNumbers(conn, hotelId);
        // A stay runs on, or goes on as its booking's row, only where no other bill's stay holds the unit:
        // two stays on one unit are a clerk's to settle, not the board's to extend or join.
        if (!byReservation) {
            if (const auto other = UnitOccupant(conn, hotelId, unitId, stay.BillId, settings.RoomHasSingleBillCustomer,
                                                stay.Capacity)) {
                result.Error = UnitOccupiedText(unitId, *other).English;
                WriteAppLog("ExtendRent: unit " + unitId + ", bill " + stay.BillId.toString() + ", row " +
                            std::to_string(stay.RowId) + " not extended: " + result.Error);
                return result;
            }
        }
        if (!byReservation && plan.Days > 0) {
            // The date out as read is the guard: a session that extended first has moved it.
            const auto n =
                conn.exec("UPDATE Bills_b SET Date_out = ?, Date_outH = ?, Cost = " + db::Dialect::movedMoney("Cost") +
                              " WHERE Hotel_id = ? AND Bill_id = ? AND Row_id = ? AND Checked_out = 0 AND Date_out = ?",
                          {plan.NewDateOut, SwitchCalendarDate(plan.NewDateOut), plan.Cost, hotelId, stay.BillId,
                           stay.RowId, stay.DateOut});
            if (n != 1) {
                result.Outcome = TExtensionOutcome::Stale;
                return result;
            }
        }
        if (byReservation) {
            const auto& b = plan.Booking;
            // The old row closes where the booking takes over; the recalculation below bills it by the
            // nights it then covers: with the nights nobody booked before the booking, without any an
            // earlier extension ran into the booking's. The date out as read is the guard.
            const auto closed = conn.exec(
                "UPDATE Bills_b SET Checked_out = 1, Date_out = ?, Date_outH = ?, Time_out = ? WHERE Hotel_id = ? AND "
                "Bill_id = ? AND Row_id = ? AND Checked_out = 0 AND Date_out = ?",
                {plan.OldRowDateOut, SwitchCalendarDate(plan.OldRowDateOut), plan.OldRowTimeOut, hotelId, stay.BillId,
                 stay.RowId, stay.DateOut});
            const auto taken =
                conn.exec("UPDATE Reservations SET Deleted = 1 WHERE Hotel_id = ? AND Trans_id = ? AND Deleted = 0",
                          {hotelId, b.TransId});
            if (closed != 1 || taken < 1) {
                result.Outcome = TExtensionOutcome::Stale;
                return result;
            }
            // The reservation's money moves onto the bill as a conversion moves it.
            ::TReservationRow booked;
            booked.Trans_id = b.TransId;
            booked.Voucher_id = b.VoucherId;
            booked.Cust_id = b.CustId;
            if (const auto move = ReservationVoucherMove(conn, false, hotelId, booked, stay.BillId))
                conn.exec(move->Move);
            const int newRow = asInt(conn.scalar("SELECT MAX(Row_id) FROM Bills_b WHERE Hotel_id = ? AND Bill_id = ?",
                                                 {hotelId, stay.BillId})) +
                               1;
            // The stay goes on under its own keys: its group and group line, its persons and its
            // extra-day rates (so that its later extensions are charged) come from the row it continues.
            // The booking's rate is a price as the hotel types it, kept as the stay's rate.
            const Currency rate = StayRate(BoardStayPricing(settings), b.Rate);
            conn.exec(
                "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Date_inH, Date_out, "
                "Date_outH, Time_in, Time_out, Rate_type, Rate, Freq, Cost, Checked_out, User_id, Rate_Extra_day, "
                "Rate_Decreased_day, Main_Bill_id, Main_Row_id, RentedCapacity) SELECT ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                "?, ?, ?, ?, ?, 0, ?, Rate_Extra_day, Rate_Decreased_day, Main_Bill_id, Main_Row_id, RentedCapacity "
                "FROM Bills_b WHERE Hotel_id = ? AND Bill_id = ? AND Row_id = ?",
                {hotelId, stay.BillId, newRow, stay.CustId, unitId, b.DateIn, SwitchCalendarDate(b.DateIn),
                 plan.NewRowDateOut, SwitchCalendarDate(plan.NewRowDateOut), plan.NewRowTimeIn, plan.NewRowTimeOut,
                 b.RateType, rate, b.Freq, rate * b.Freq, userId, hotelId, stay.BillId, stay.RowId});
            if (const auto held = ClaimUnit(conn, {hotelId, unitId, stay.BillId, stay.BillId, newRow, stay.Capacity,
                                                   settings.RoomHasSingleBillCustomer})) {
                result.Error = held->English;
                WriteAppLog("ExtendRent: unit " + unitId + ", bill " + stay.BillId.toString() + ", row " +
                            std::to_string(stay.RowId) + " not joined to its booking: " + result.Error);
                return result;
            }
            result.NewRowId = newRow;
        }
        // The bill, the guest's ledger and the group's totals move together: the bill is written as
        // its recalculation gives it, taxes included (a group's header with it), and the ledger by
        // what its total grew (the recalculation books that), less the booking's nights, which were
        // charged when booked.
        const TBillPricing pricing{settings.Day,
                                   {settings.TaxPercent, settings.TaxPercent2, settings.TaxBaladyPercent},
                                   settings.Rounding,
                                   settings.IncludesTaxes};
        RecalcBillWith(conn, hotelId, stay.BillId, pricing);
        if (byReservation && !(plan.Booking.Rate * plan.Booking.Freq).isZero())
            RollLedgerMonth(conn, TLedgerAccount::Cust(hotelId, stay.CustId), today,
                            -(plan.Booking.Rate * plan.Booking.Freq), Currency());
        tx.commit();
        result.Outcome = TExtensionOutcome::Done;
    } catch (const db::Error& e) {
        result.Outcome = TExtensionOutcome::Failed;
        result.Error = e.what();
        WriteAppLog("ExtendRent: unit " + unitId + ", bill " + stay.BillId.toString() + ", row " +
                    std::to_string(stay.RowId) + ": " + result.Error);
    }
    return result;
}

std::vector<TUnitTile> ReadBoard(db::Connection& conn, int hotelId, const TBoardSettings& settings,
                                 const TBoardClock& clock, const std::optional<std::string>& unitId) {
    const int fromDate = BusinessDayAt(settings.Day, clock.Date, clock.Time);
    std::vector<TUnitTile> tiles;
    for (const auto& in : LoadBoardInputs(conn, hotelId, fromDate, unitId))
        tiles.push_back(ComputeTile(in, settings, clock, false));
    return tiles;
}

namespace {

// A unit of a hotel of one bill per room that the open stays of several bills hold: no writer puts a
// stay there any more, so it is older data or a fault, and a clerk must find both guests.
void logSharedUnit(const TUnitTile& tile) {
    std::vector<Currency> bills;
    for (const auto& e : tile.Rents)
        if (e.BillId.units() > 0 && std::ranges::find(bills, e.BillId) == bills.end()) bills.push_back(e.BillId);
    if (bills.size() < 2) return;
    std::string names;
    for (const Currency& b : bills) names += (names.empty() ? "" : ", ") + b.toString();
    WriteAppLog("Board: unit " + tile.UnitId + " holds the open stays of bills " + names + ", marked with bill " +
                tile.Unit.BillId.toString() + " row " + std::to_string(tile.Unit.RowId));
}

// Loads, computes, extends and writes the cache of the listed units, or of the whole hotel without a
// list; with `takeMarks`, the units' marks read before their rows go with the cache rows written.
std::vector<TUnitTile> recompute(db::Connection& conn, int hotelId, int userId, const TBoardSettings& settings,
                                 const TBoardClock& clock, bool extend, const std::vector<std::string>* units,
                                 bool takeMarks, bool noticesSeen = false) {
    const int fromDate = BusinessDayAt(settings.Day, clock.Date, clock.Time);
    // The marks come before the rows they mark: a change that commits in between is in the rows
    // read, and its mark, not among those read, makes the next recompute take the unit again. A
    // single unit's recompute (after a save) leaves its marks: a Refresh that read the rows before
    // the save may still write its older tile, and the mark then makes the next one take it again.
    std::vector<std::int64_t> marks;
    if (takeMarks && (!units || !units->empty())) {
        db::Params p{hotelId};
        const std::string sql = "SELECT Mark_id FROM UnitChanges WHERE Hotel_id = ?" + unitFilter(units, "Unit_id", p);
        auto rs = conn.query(sql, p);
        for (std::size_t r = 0; r < rs.recordCount(); ++r) marks.push_back(rs.value(r, 0).toInt());
    }
    // One key for every tile of the recompute: it is the same for all of them.
    const std::string rulesKey = TileRulesKey(settings, clock);
    std::vector<TUnitTile> tiles;
    for (auto& in : loadInputs(conn, hotelId, fromDate, units)) {
        if (noticesSeen) in.Notices.clear();
        TUnitTile tile = ComputeTile(in, settings, clock, extend);
        tile.RulesKey = rulesKey;
        bool allDone = true, recalculated = false;
        for (const auto& plan : tile.Plans) {
            const auto r = ApplyExtension(conn, hotelId, userId, clock.Date, in.Unit.UnitId, plan, settings);
            if (r.Outcome != TExtensionOutcome::Done) {
                allDone = false;
                continue;
            }
            if (r.NewRowId > 0) tile.Rents[plan.EntryIndex].RowId = r.NewRowId;
            recalculated = true;
        }
        if (allDone && recalculated) {
            // The writer recalculated the bill: the tile shows the figures written, taxes included.
            const auto fresh = LoadBoardInputs(conn, hotelId, fromDate, in.Unit.UnitId);
            for (auto& e : tile.Rents)
                if (auto b = fresh.empty() ? nullptr : &fresh.front().Bills; b && b->count(e.BillId))
                    CalcRentTotals(e, b->at(e.BillId), settings);
        }
        if (!allDone) {
            // What the stays now are, whoever changed them. Without a rules key the tile is taken
            // again at the next Refresh, and so is the extension that did not come through.
            auto fresh = LoadBoardInputs(conn, hotelId, fromDate, in.Unit.UnitId);
            if (noticesSeen && !fresh.empty()) fresh.front().Notices.clear();
            tile = fresh.empty() ? ComputeTile(in, settings, clock, false)
                                 : ComputeTile(fresh.front(), settings, clock, false);
            tile.RulesKey.clear();
        }
        tile.Plans.clear();
        if (settings.RoomHasSingleBillCustomer) logSharedUnit(tile);
        tiles.push_back(std::move(tile));
    }
    // A Refresh of the stale units does not queue behind the desks' saves to store what it computed:
    // its tiles are shown all the same, and the marks it leaves make the next Refresh compute them
    // again. A whole hotel's recompute (the first of a day) is stored whatever it waits: the other
    // desks load its cache once its end is stamped.
    WriteBoardCache(conn, hotelId, tiles, units == nullptr, marks,
                    takeMarks && units ? std::optional(kRefreshWritePatience) : std::nullopt);
    return tiles;
}

}  // namespace

std::vector<TUnitTile> RecomputeBoard(db::Connection& conn, int hotelId, int userId, const TBoardSettings& settings,
                                      const TBoardClock& clock, const TRecomputeOptions& options) {
    if (!options.UnitId) return recompute(conn, hotelId, userId, settings, clock, options.Extend, nullptr, true);
    const std::vector<std::string> one{*options.UnitId};
    return recompute(conn, hotelId, userId, settings, clock, options.Extend, &one, false, options.NoticesSeen);
}

std::vector<TUnitTile> RecomputeUnits(db::Connection& conn, int hotelId, int userId, const TBoardSettings& settings,
                                      const TBoardClock& clock, const std::vector<std::string>& units) {
    return recompute(conn, hotelId, userId, settings, clock, true, &units, true);
}

std::optional<std::vector<std::string>> StaleUnits(db::Connection& conn, int hotelId, const std::string& rulesKey,
                                                   TStaleFor road) {
    if (rulesKey.empty() && road == TStaleFor::Refresh) return std::nullopt;
    auto rs = conn.query(
        "SELECT u.Unit_id, i.Unit_id, i.Rules_key, (SELECT COUNT(*) FROM UnitChanges m WHERE m.Hotel_id = u.Hotel_id "
        "AND m.Unit_id = u.Unit_id) FROM Units u LEFT JOIN CurrentUnitsInfo i ON i.Hotel_id = u.Hotel_id AND "
        "i.Unit_id = u.Unit_id WHERE u.Hotel_id = ?",
        {hotelId});
    std::vector<std::string> stale;
    std::int64_t cached = 0;
    for (std::size_t r = 0; r < rs.recordCount(); ++r) {
        auto v = [&](std::size_t c) -> const db::Variant& { return rs.value(r, c); };
        if (v(1).isNull() || asText(v(2)) != rulesKey || v(3).toInt() > 0) stale.push_back(asText(v(0)));
        if (!v(1).isNull()) ++cached;
    }
    // Rows of units that are gone go with a whole recompute, and so does a board mostly changed,
    // which costs no more than its changed units would.
    const auto units = static_cast<std::int64_t>(rs.recordCount());
    if (units == 0 || static_cast<std::int64_t>(stale.size()) * 2 > units ||
        conn.scalar("SELECT COUNT(*) FROM CurrentUnitsInfo WHERE Hotel_id = ?", {hotelId}).toInt() != cached)
        return std::nullopt;
    return stale;
}

std::map<std::string, TTilePosition> LoadTilePositions(db::Connection& conn, int hotelId, int userId) {
    std::map<std::string, TTilePosition> out;
    auto rs =
        conn.query("SELECT Unit_id, Gx, Gy FROM UserUnitsInfo WHERE Hotel_id = ? AND User_id = ?", {hotelId, userId});
    for (std::size_t r = 0; r < rs.recordCount(); ++r)
        out[asText(rs.value(r, 0))] = {asInt(rs.value(r, 1)), asInt(rs.value(r, 2))};
    return out;
}

void SaveTilePositions(db::Connection& conn, int hotelId, int userId,
                       const std::vector<std::pair<std::string, TTilePosition>>& positions) {
    if (positions.empty()) return;
    db::Transaction tx(conn);
    for (const auto& [unit, pos] : positions) {
        const auto n =
            conn.exec("UPDATE UserUnitsInfo SET Gx = ?, Gy = ? WHERE Hotel_id = ? AND User_id = ? AND Unit_id = ?",
                      {pos.X, pos.Y, hotelId, userId, unit});
        if (n == 0)
            conn.exec("INSERT INTO UserUnitsInfo (Hotel_id, User_id, Unit_id, Gx, Gy) VALUES (?, ?, ?, ?, ?)",
                      {hotelId, userId, unit, pos.X, pos.Y});
    }
    tx.commit();
}

}  // namespace board
