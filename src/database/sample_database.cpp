#include "database/sample_database.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <map>
#include <random>
#include <stdexcept>
#include <vector>

#include "database/create_database.h"
#include "database/hotel_seed.h"
#include "database/kzv_connection.h"
#include "foundation/business_days.h"
#include "foundation/dates.h"
#include "foundation/ini_file.h"
#include "foundation/letter_pair.h"
#include "foundation/paths.h"
#include "foundation/sql_builders.h"

using db::Currency;

namespace {

// The standard engine's output is fixed for a seed on every platform; the library's distributions
// are not, so numbers are drawn by remainder.
class Rng {
public:
    explicit Rng(std::uint32_t seed) : engine_(seed) {}
    int below(int n) { return n <= 1 ? 0 : static_cast<int>(engine_() % static_cast<unsigned>(n)); }
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    bool oneIn(int n) { return below(n) == 0; }

private:
    std::mt19937 engine_;
};

struct UnitTypeDef {
    int id;
    const char* nameA;
    const char* nameE;
    int rateDay;
    int capacity;
    int roomTypeId;  // code table RoomTypes
    int imageId;     // the board's icon: Room_NN.ico
};
constexpr UnitTypeDef kUnitTypes[] = {
    {1, "غرفة مفردة", "Single Room", 200, 1, 1, 1},
    {2, "غرفة مزدوجة", "Double Room", 300, 2, 2, 2},
    {3, "جناح", "Suite", 600, 4, 3, 4},
};

struct PlannedUnit {
    std::string id;
    const UnitTypeDef* type;
    int floor;
    int gx;
    int gy;
    std::size_t openStay = 0;  // 1 + index of its open stay; 0 when free
    int freeFrom = 0;          // first date a reservation may start
    int status = 0;            // Units.Status_id when free
    int clean = 0;             // Units.CleanStatus_ID; 0: never set
};

struct Service {
    int serviceId;
    int qty;
    Currency price;
    int date;
};

struct Stay {
    std::size_t unit;
    int custId;
    int dateIn;
    int dateOut;  // planned when still open
    int timeIn;
    bool open;
    int billId = 0;
    int paidNights = 0;  // 0: every night; fewer: the rest were added by automatic extension
    Currency extraDay;   // the rate of an extension day
};

// Percent of an amount, rounded to the unit of 1/10000, halves to even, as the recalculation does.
Currency percentOf(Currency percent, Currency amount) {
    const __int128 product = static_cast<__int128>(percent.units()) * amount.units();
    const __int128 divisor = static_cast<__int128>(Currency::kScale) * 100;
    __int128 q = product / divisor;
    __int128 r = product % divisor;
    if (r < 0) r = -r;
    const bool negative = product < 0;
    if (2 * r > divisor || (2 * r == divisor && (q % 2 != 0))) q += negative ? -1 : 1;
    return Currency::fromUnits(static_cast<std::int64_t>(q));
}

// One INSERT with its column list, the values bound.
class Inserter {
public:
    Inserter(db::Connection& conn, const char* table, std::initializer_list<const char*> columns) : conn_(conn) {
        sql_ = std::string("INSERT INTO ") + table + " (";
        std::string marks;
        for (const char* c : columns) {
            if (!marks.empty()) {
                sql_ += ", ";
                marks += ", ";
            }
            sql_ += c;
            marks += "?";
        }
        sql_ += ") VALUES (" + marks + ")";
        count_ = columns.size();
    }
    void operator()(const db::Params& values) {
        if (values.size() != count_) throw std::logic_error("Inserter: wrong number of values for " + sql_);
        conn_.exec(sql_, values);
    }

private:
    db::Connection& conn_;
    std::string sql_;
    std::size_t count_ = 0;
};

const char* const kArabicMale[] = {"محمد", "أحمد", "عبدالله", "خالد", "فهد", "عمر", "يوسف"};
const char* const kArabicFemale[] = {"سارة", "نورة", "فاطمة", "هند"};
const char* const kArabicFamily[] = {"العتيبي",  "القحطاني", "الشمري",  "الحربي",
                                     "الزهراني", "الغامدي",  "المطيري", "الدوسري"};
const char* const kEnglishFirst[] = {"John", "Sarah", "David", "Emma", "Ali", "Omar", "Maria", "James"};
const char* const kEnglishFamily[] = {"Smith", "Khan", "Brown", "Garcia", "Wilson", "Hassan"};
const int kArabicNationalities[] = {966, 966, 966, 971, 20, 962};  // pick list 3: calling codes
const int kOtherNationalities[] = {44, 18094, 91, 92, 63};
const int kServiceIds[] = {2, 3, 4, 5};  // pick list 5: restaurant, minibar, laundry, transport

template <class T, std::size_t N>
const T& pickFrom(Rng& rng, const T (&items)[N]) {
    return items[rng.below(static_cast<int>(N))];
}

std::string digits(Rng& rng, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += static_cast<char>('0' + rng.below(10));
    return out;
}

std::vector<PlannedUnit> planUnits(int units) {
    std::vector<PlannedUnit> out;
    if (units <= 0) return out;
    const int suites = std::max(1, units / 9);
    const int rooms = units - suites;
    const int perFloor = rooms <= 30 ? 8 : 20;
    char id[16];
    for (int i = 0; i < rooms; ++i) {
        const int floor = i / perFloor + 1;
        const int number = i % perFloor + 1;
        std::snprintf(id, sizeof id, "%d", floor * 100 + number);
        out.push_back(PlannedUnit{id, &kUnitTypes[number % 2 == 1 ? 0 : 1], floor, number, floor});
    }
    const int suiteFloor = rooms > 0 ? (rooms - 1) / perFloor + 1 : 1;
    for (int i = 0; i < suites; ++i) {
        std::snprintf(id, sizeof id, suites < 100 ? "S%02d" : "S%03d", i + 1);
        out.push_back(PlannedUnit{id, &kUnitTypes[2], suiteFloor, perFloor + 1 + i, suiteFloor});
    }
    return out;
}

// The telephone extension of the i-th of count units: all of one length, so that none is part of another,
// which Edit Unit refuses. A unit's number is no extension: a suite's keeps only its digits ("S01" dials
// 01, part of 101's), and a room of a tenth floor (1001) holds one of the first (101).
std::string phoneExtension(std::size_t i, std::size_t count) {
    const int width = static_cast<int>(std::to_string(count).size()) + 1;
    char ext[32];
    std::snprintf(ext, sizeof ext, "2%0*zu", width, i + 1);
    return ext;
}

// Each unit of the pool takes its share of the stays in equal slots of the period, one stay per slot;
// the last stay of about half the units is still open on Today.
std::vector<Stay> planStays(Rng& rng, std::vector<PlannedUnit>& units, const std::vector<std::size_t>& pool, int stays,
                            int periodDays, int today, int customers) {
    std::vector<Stay> out;
    const int unitCount = static_cast<int>(pool.size());
    if (unitCount == 0 || stays <= 0 || customers <= 0) return out;
    const int start = IncDaysDateInt(today, -periodDays);
    for (int u = 0; u < unitCount; ++u) {
        int share = stays / unitCount + (u < stays % unitCount ? 1 : 0);
        share = std::min(share, periodDays);
        if (share == 0) continue;
        const int slot = periodDays / share;
        for (int j = 0; j < share; ++j) {
            const int slotStart = IncDaysDateInt(start, j * slot);
            const int nights = 1 + rng.below(std::min(7, slot));
            Stay s;
            s.unit = pool[static_cast<std::size_t>(u)];
            s.custId = 1 + rng.below(customers);
            s.dateIn = IncDaysDateInt(slotStart, rng.below(slot - nights + 1));
            s.timeIn = 1200 + 100 * rng.below(8);
            s.open = j == share - 1 && rng.oneIn(2);
            s.dateOut = s.open ? std::max(IncDaysDateInt(s.dateIn, nights), IncDaysDateInt(today, 1 + rng.below(5)))
                               : IncDaysDateInt(s.dateIn, nights);
            out.push_back(s);
        }
    }
    // Bills are numbered in the order of their dates, as the front office would have made them.
    std::stable_sort(out.begin(), out.end(), [](const Stay& a, const Stay& b) { return a.dateIn < b.dateIn; });
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i].billId = static_cast<int>(i) + 1;
        if (out[i].open) units[out[i].unit].openStay = i + 1;
    }
    return out;
}

int nights(const Stay& s) {
    int n = 0;
    for (int d = s.dateIn; d < s.dateOut; d = IncDaysDateInt(d, 1)) ++n;
    return n;
}

// Units.CleanStatus_ID as the housekeeping manager names them.
constexpr int kCleanStatusClean = 1;
constexpr int kCleanStatusDirty = 3;

// The board showcase: the first units of the hotel, each put in one state of its tile by its rows,
// with days counted from Today. The states follow from the hotel's day of 06:00 to 14:00 (a window
// of 8 hours, so a due stay shows "due at day end"; "due at day start" belongs to hotels with a
// longer window) and from the extension limit of 3 days. A session's board extends the stays that
// are due whenever it is recomputed, so the first recompute shows "extended" and writes the days;
// a board read without extending shows those tiles as due instead.
//
// Not shown: "extended with a conflict tomorrow" needs an own booking that begins before the stay
// does, and the older "too many extensions" code is no longer given by any rule.
enum class Booker { None, Guest, Other };

struct ShowcaseUnit {
    int status = 0;  // Units.Status_id of a unit without a stay
    bool stay = false;
    int stayIn = 0;
    int stayOut = 0;
    int paidNights = 0;  // 0: every night of the stay
    Booker booker = Booker::None;
    int bookIn = 0;
    int bookOut = 0;
    bool dirty = false;
};

// Comments name the units of the demo's 27.
constexpr ShowcaseUnit kShowcase[] = {
    // 101 available: free, nothing booked.
    {},
    // 102 rented: five nights, leaving in three days.
    {.stay = true, .stayIn = -2, .stayOut = 3},
    // 103 booked: free, a guest arrives today.
    {.booker = Booker::Other, .bookIn = 0, .bookOut = 2},
    // 104 preparing, waiting for housekeeping.
    {.status = 3, .dirty = true},
    // 105 not allowed: out of service.
    {.status = 4},
    // 106 leaving today, the one tile that goes by the hour: rented until 13:00, due at day end in
    // the hour before the 14:00 check-out, and after it extended by a day (read: due at day end).
    {.stay = true, .stayIn = -3, .stayOut = 0, .dirty = true},
    // 107 due yesterday: extended (read: due at day end) at any hour.
    {.stay = true, .stayIn = -4, .stayOut = -1},
    // 108 due yesterday, and another guest booked from today: booked by another, at any hour.
    {.stay = true, .stayIn = -3, .stayOut = -1, .booker = Booker::Other, .bookIn = 0, .bookOut = 2},
    // 201 due yesterday, and the same guest booked on from today: from the day start on, extended by
    // the reservation after the night he stayed on (read: due with the same guest booked); before
    // it, that night is extended alone (read: due at day end). A booking from the day a stay leaves
    // waits until that day's end, while the stay still runs.
    {.stay = true, .stayIn = -3, .stayOut = -1, .booker = Booker::Guest, .bookIn = 0, .bookOut = 3, .dirty = true},
    // 202 paid for 3 nights ten days ago and extended every day since, leaving tomorrow: too many
    // extensions at any hour.
    {.stay = true, .stayIn = -10, .stayOut = 1, .paidNights = 3},
};

struct ShowcaseBooking {
    std::size_t unit;
    int custId;
    int dateIn;
    int dateOut;
    int nights;
};

class Generator {
public:
    Generator(db::Connection& conn, const SampleHotelOptions& o)
        : conn_(conn),
          o_(o),
          rng_(o.Seed),
          today_(o.Today ? o.Today : TodayDateInt()),
          voucher_(
              conn, "Vouchers",
              {"Hotel_id", "Voucher_type", "Voucher_id", "Voucher_date", "Voucher_dateH", "Voucher_time", "Cust_id",
               "Bill_id", "Debits", "Credits", "Pay_method", "Card_type", "Remarks", "User_id", "Deleted"}),
          header_(conn, "Bills_a",
                  {"Hotel_id", "Bill_id", "Bill_date", "Bill_dateH", "Cust_id", "Checked_out", "Special_disc",
                   "Total_Cost", "Credits", "User_id", "RentedCapacity", "Added_Tax_amount", "Added_Tax_Perc"}),
          row_(conn, "Bills_b", {"Hotel_id",
                                 "Bill_id",
                                 "Row_id",
                                 "Cust_id",
                                 "Unit_id",
                                 "Date_in",
                                 "Date_inH",
                                 "Date_out",
                                 "Date_outH",
                                 "Time_in",
                                 "Time_out",
                                 "Rate_type",
                                 "Rate",
                                 "Freq",
                                 "Cost",
                                 "Checked_out",
                                 "User_id",
                                 "RentedCapacity",
                                 "Added_Tax_amount",
                                 "Added_Tax_Perc",
                                 "SCTH_Capacity",
                                 "Rate_Extra_day"}),
          service_(conn, "Bills_c",
                   {"Hotel_id", "Bill_id", "Row_id", "Service_id", "Service_date", "Service_dateH", "Service_time",
                    "Qty", "Cost", "User_id", "Added_Tax_amount", "Added_Tax_Perc"}),
          reservation_(conn, "Reservations",
                       {"Hotel_id",       "Trans_id",         "Trans_date", "Trans_dateH", "Trans_time",
                        "Cust_id",        "RequiredCapacity", "Unit_id",    "Date_in",     "Date_inH",
                        "Date_out",       "Date_outH",        "Rate_type",  "Rate",        "Freq",
                        "Credits",        "Voucher_id",       "User_id",    "Deleted",     "Added_Tax_amount",
                        "Added_Tax_Perc", "SCTH_Capacity"}) {}

    SampleHotelSummary run() {
        units_ = planUnits(o_.Units);
        const std::size_t showcase = o_.BoardShowcase ? std::size(kShowcase) : 0;
        std::vector<std::size_t> pool;
        for (std::size_t i = showcase; i < units_.size(); ++i) pool.push_back(i);
        const int customers = o_.Stays + o_.Reservations > 0 ? std::max(1, (o_.Stays + o_.Reservations) * 3 / 4) : 0;
        stays_ = planStays(rng_, units_, pool, o_.Stays, std::max(1, o_.PeriodDays), today_, customers);
        const int showcaseCustomers = o_.BoardShowcase ? planShowcase(customers) : 0;

        db::Transaction tx(conn_);
        writeSettings();
        writeUnitTypes();
        writeUnits();
        writeCustomers(customers + showcaseCustomers);
        for (const Stay& s : stays_) writeBill(s);
        writeReservations(customers, pool);
        // Booked a few days ago, each with a day's deposit.
        for (const ShowcaseBooking& b : showcaseBookings_)
            writeReservation(units_[b.unit], b.custId, IncDaysDateInt(today_, -3), b.dateIn, b.dateOut, b.nights, true);
        writeCustomerLedgers();
        tx.commit();
        analyzeFilledTables();

        summary_.Units = static_cast<int>(units_.size());
        summary_.Customers = customers + showcaseCustomers;
        summary_.Bills = static_cast<int>(stays_.size());
        return summary_;
    }

private:
    static constexpr int kUserId = 2;  // the hotel's first administrator

    // Puts the showcase on the first units (after the random stays, so their bills come last) and
    // gives the number of customers it adds after the random ones.
    int planShowcase(int customers) {
        int last = customers;
        for (PlannedUnit& u : units_) u.clean = kCleanStatusClean;
        for (std::size_t i = 0; i < std::size(kShowcase); ++i) {
            const ShowcaseUnit& c = kShowcase[i];
            PlannedUnit& unit = units_[i];
            unit.status = c.status;
            if (c.dirty) unit.clean = kCleanStatusDirty;
            const int guest = c.stay ? ++last : 0;
            if (c.stay) {
                Stay s{.unit = i,
                       .custId = guest,
                       .dateIn = IncDaysDateInt(today_, c.stayIn),
                       .dateOut = IncDaysDateInt(today_, c.stayOut),
                       .timeIn = 1500,
                       .open = true,
                       .billId = static_cast<int>(stays_.size()) + 1,
                       .paidNights = c.paidNights,
                       .extraDay = Currency::fromInt(unit.type->rateDay)};
                stays_.push_back(s);
                unit.openStay = stays_.size();
            }
            if (c.booker != Booker::None)
                showcaseBookings_.push_back({i, c.booker == Booker::Guest ? guest : ++last,
                                             IncDaysDateInt(today_, c.bookIn), IncDaysDateInt(today_, c.bookOut),
                                             c.bookOut - c.bookIn});
        }
        return last - customers;
    }

    // A movement of the guest's ledger in the month of `date`, as the front office books it with what
    // moved it: a bill's total and a booking's amount as debits, a payment as its voucher's sides.
    void bookOnLedger(int custId, int date, Currency debit, Currency credit) {
        int year = 0, month = 0, day = 0;
        SplitDateInt(date, year, month, day);
        LedgerMonth& m = ledger_[{custId, year * 100 + month}];
        m.debits += ToHalala(debit);
        m.credits += ToHalala(credit);
    }

    // Each guest's months in order: each opens with what the one before closed, closes with its opening
    // and movements, every balance on one side, and the guest's row carries his latest month's.
    void writeCustomerLedgers() {
        Inserter month(conn_, "Cust_ledger",
                       {"Hotel_id", "Cust_id", "Year_id", "Month_id", "Start_debits", "Start_credits", "Trans_debits",
                        "Trans_credits", "End_debits", "End_credits"});
        int guest = 0;
        Currency openDebit, openCredit;
        for (auto it = ledger_.begin(); it != ledger_.end(); ++it) {
            const auto& [key, moved] = *it;
            if (key.first != guest) {
                guest = key.first;
                openDebit = openCredit = Currency();
            }
            Currency endDebit, endCredit;
            SplitBalance(openDebit + moved.debits, openCredit + moved.credits, endDebit, endCredit);
            month({o_.HotelId, Currency::fromInt(guest), key.second / 100, key.second % 100, openDebit, openCredit,
                   moved.debits, moved.credits, endDebit, endCredit});
            openDebit = endDebit;
            openCredit = endCredit;
            const auto next = std::next(it);
            if (next == ledger_.end() || next->first.first != guest)
                conn_.exec("UPDATE Customers SET Debits = ?, Credits = ? WHERE Hotel_id = ? AND Cust_id = ?",
                           {endDebit, endCredit, o_.HotelId, Currency::fromInt(guest)});
        }
    }

    // Both planners go by statistics, and a bulk load leaves none: without them a bill's vouchers are
    // looked up through the hotel-wide key (every voucher of the hotel) in place of the bill's index.
    void analyzeFilledTables() {
        for (const char* table : {"Settings", "UnitTypes", "Units", "Customers", "Vouchers", "Bills_a", "Bills_b",
                                  "Bills_c", "Reservations", "Cust_ledger"})
            conn_.exec(std::string("ANALYZE ") + table);
    }

    void writeSettings() {
        Inserter setting(conn_, "Settings",
                         {"Hotel_id", "Setting_id", "Setting_name", "Setting_value", "Dept_ID", "User_ID"});
        // The firm's header of the page and of every print: a demo hotel should read like a real one.
        setting({o_.HotelId, 100, "SetupData.FirmInfo.FirmName", "فندق تجريبي", 0, -1});
        setting({o_.HotelId, 101, "SetupData.FirmInfo.Address", "الرياض، طريق الملك فهد", 0, -1});
        setting({o_.HotelId, 102, "SetupData.FirmInfo.Phone", "011 456 7890", 0, -1});
        setting({o_.HotelId, 103, "SetupData.FirmInfo.Fax", "011 456 7891", 0, -1});
        setting({o_.HotelId, 313, "SetupData.FirmInfo.FirmNamee", "Demo Hotel", 0, -1});
        setting({o_.HotelId, 314, "SetupData.FirmInfo.Addresse", "King Fahd Road, Riyadh", 0, -1});
        setting({o_.HotelId, 248, "Taxpercentage", o_.VatPercent.toString(), 0, -1});
        if (o_.BoardShowcase) {
            // The showcase's states follow from these; written, so that a change of the defaults
            // cannot move them.
            setting({o_.HotelId, 136, "DayStart", "600", 0, -1});
            setting({o_.HotelId, 137, "DayEnd", "1400", 0, -1});
            setting({o_.HotelId, 138, "UseDayCheck", "True", 0, -1});
            setting({o_.HotelId, 171, "CheckAutoExtentionLimit", "True", 0, -1});
            setting({o_.HotelId, 172, "AutoExtentionLimit", "3", 0, -1});
        }
    }

    void writeUnitTypes() {
        Inserter type(conn_, "UnitTypes",
                      {"Hotel_id", "Unit_type", "Name_a", "Name_e", "Rate_day", "Rate_week", "Rate_month", "RMax_day",
                       "RMax_week", "RMax_month", "Rate_annual", "RMax_annual", "UCapacityMin", "UCapacityMax",
                       "RoomType_Id", "Image_id"});
        for (const UnitTypeDef& t : kUnitTypes) {
            const Currency day = Currency::fromInt(t.rateDay);
            type({o_.HotelId, t.id, t.nameA, t.nameE, day, day * 6, day * 25, day * 3 / 2, day * 9, day * 37, day * 300,
                  day * 450, 1, t.capacity, t.roomTypeId, t.imageId});
        }
    }

    void writeUnits() {
        Inserter unit(conn_, "Units",
                      {"Hotel_id",
                       "Unit_id",
                       "Unit_type",
                       "Phone_ext",
                       "Status_id",
                       "Bill_id",
                       "Row_id",
                       "Rate_day",
                       "Rate_week",
                       "Rate_month",
                       "RMax_day",
                       "RMax_week",
                       "RMax_month",
                       "Rate_annual",
                       "RMax_annual",
                       "Gx",
                       "Gy",
                       "BuildNo",
                       "FloorNo",
                       "UCurrCapacity",
                       "UCapacityMax",
                       "CleanStatus_ID",
                       "CleanLastUpdateDate",
                       "CleanLastUpdateTime"});
        for (std::size_t i = 0; i < units_.size(); ++i) {
            const PlannedUnit& u = units_[i];
            const Currency day = Currency::fromInt(u.type->rateDay);
            const int bill = u.openStay ? stays_[u.openStay - 1].billId : 0;
            unit({o_.HotelId, u.id, u.type->id, phoneExtension(i, units_.size()), u.openStay ? 1 : u.status,
                  Currency::fromInt(bill), u.openStay ? 1 : 0, day, day * 6, day * 25, day * 3 / 2, day * 9, day * 37,
                  day * 300, day * 450,
                  // The board's place in pixels: a row per floor, tiles 88 apart.
                  4 + (u.gx - 1) * 88, 4 + (u.gy - 1) * 97, 1, u.floor, u.type->capacity, u.type->capacity, u.clean,
                  u.clean ? today_ : 0, u.clean ? 900 : 0});  // the morning round
        }
    }

    void writeCustomers(int customers) {
        Inserter customer(conn_, "Customers",
                          {"Hotel_id", "Cust_id", "Cust_name", "Gender", "Birth_Date", "Birth_DateH", "ID_type",
                           "ID_number", "National_id", "Phone_1", "Address", "User_id"});
        for (int id = 1; id <= customers; ++id) {
            const bool arabic = !rng_.oneIn(3);
            const bool female = rng_.oneIn(4);
            std::string name;
            if (arabic)
                name = std::string(female ? pickFrom(rng_, kArabicFemale) : pickFrom(rng_, kArabicMale)) + " " +
                       pickFrom(rng_, kArabicFamily);
            else
                name = std::string(pickFrom(rng_, kEnglishFirst)) + " " + pickFrom(rng_, kEnglishFamily);
            const int nationality = arabic ? pickFrom(rng_, kArabicNationalities) : pickFrom(rng_, kOtherNationalities);
            const int birth = MakeDateInt(rng_.between(1960, 2000), rng_.between(1, 12), rng_.between(1, 28));
            const std::int64_t idNumber = std::stoll((nationality == 966 ? "1" : "2") + digits(rng_, 9));
            customer({o_.HotelId, Currency::fromInt(id), name, female ? 2 : 1, birth, SwitchCalendarDate(birth),
                      nationality == 966 ? 1 : 5, Currency::fromInt(idNumber), nationality, "05" + digits(rng_, 8),
                      arabic ? "الرياض" : "Riyadh", kUserId});
        }
    }

    // A voucher of the hotel, numbered per type.
    void writeVoucher(int type, int date, int custId, Currency billId, Currency debits, Currency credits, bool deleted,
                      const char* remarks) {
        const bool card = rng_.oneIn(3);
        const int id = ++voucherIds_[type];
        voucher_({o_.HotelId, type, id, date, SwitchCalendarDate(date), rng_.between(8, 22) * 100 + rng_.below(60),
                  Currency::fromInt(custId), billId, debits, credits, card ? 2 : 0,
                  card ? db::Variant(1) : db::Variant(), remarks, kUserId, deleted});
        // A cancelled voucher was booked and taken back.
        if (!deleted) bookOnLedger(custId, date, debits, credits);
        ++summary_.Vouchers;
        lastVoucherId_ = id;
    }

    void writeBill(const Stay& s) {
        const PlannedUnit& unit = units_[s.unit];
        const Currency rate = Currency::fromInt(unit.type->rateDay);
        const int freq = s.paidNights > 0 ? s.paidNights : nights(s);
        // An extension adds its days to the row's cost, as the board's extension writes it.
        const Currency stayCost = rate * freq + s.extraDay * (nights(s) - freq);
        const Currency discount = rng_.oneIn(5) ? (stayCost / 10).roundHalfAway(0) : Currency();

        std::vector<Service> services;
        if (rng_.oneIn(3)) {
            const int count = rng_.between(1, 2);
            for (int i = 0; i < count; ++i)
                services.push_back(Service{pickFrom(rng_, kServiceIds), rng_.between(1, 3),
                                           Currency::fromInt(rng_.between(15, 80)),
                                           IncDaysDateInt(s.dateIn, rng_.below(std::max(1, freq)))});
        }
        Currency servicesTotal;
        for (const Service& sv : services) servicesTotal += sv.price * sv.qty;

        const Currency base = stayCost - discount + servicesTotal;
        const Currency vat = percentOf(o_.VatPercent, base);
        const Currency total = base + vat;
        const Currency billId = Currency::fromInt(s.billId);
        const int capacity = rng_.between(1, unit.type->capacity);

        // Payments: a closed bill is settled (now and then overpaid and refunded), an open one partly.
        Currency credits;
        const int paidOn = s.open ? s.dateIn : std::min(s.dateOut, today_);
        if (!s.open && rng_.oneIn(10)) {
            const Currency extra = Currency::fromInt(50);
            writeVoucher(0, s.dateIn, s.custId, billId, Currency(), total + extra, false, "");
            writeVoucher(1, paidOn, s.custId, billId, extra, Currency(), false, "");
            credits = total;
        } else if (!s.open && rng_.oneIn(2)) {
            const Currency first = (total / 2).roundHalfAway(0);
            writeVoucher(0, s.dateIn, s.custId, billId, Currency(), first, false, "");
            writeVoucher(0, paidOn, s.custId, billId, Currency(), total - first, false, "");
            credits = total;
        } else {
            const Currency paid = s.open ? (total * rng_.between(50, 100) / 100).roundHalfAway(0) : total;
            if (!paid.isZero()) writeVoucher(0, s.dateIn, s.custId, billId, Currency(), paid, false, "");
            credits = paid;
        }
        if (s.billId % 7 == 0)
            writeVoucher(0, paidOn, s.custId, billId, Currency(), Currency::fromInt(100), true, "Cancelled");

        header_({o_.HotelId, billId, s.dateIn, SwitchCalendarDate(s.dateIn), Currency::fromInt(s.custId), !s.open,
                 discount, total, credits, kUserId, capacity, vat, o_.VatPercent});
        bookOnLedger(s.custId, s.dateIn, total, Currency());

        row_({o_.HotelId,
              billId,
              1,
              Currency::fromInt(s.custId),
              unit.id,
              s.dateIn,
              SwitchCalendarDate(s.dateIn),
              s.dateOut,
              SwitchCalendarDate(s.dateOut),
              s.timeIn,
              1200,
              0,
              rate,
              freq,
              stayCost,
              !s.open,
              kUserId,
              capacity,
              percentOf(o_.VatPercent, rate),
              o_.VatPercent,
              capacity,
              s.extraDay});

        int serviceRow = 0;
        for (const Service& sv : services) {
            service_({o_.HotelId, billId, ++serviceRow, sv.serviceId, sv.date, SwitchCalendarDate(sv.date), 2000,
                      Currency::fromInt(sv.qty), sv.price, kUserId, percentOf(o_.VatPercent, sv.price * sv.qty),
                      o_.VatPercent});
            ++summary_.Services;
        }
        if (s.open) ++summary_.OpenStays;
    }

    // Reservations start after the unit's open stay (or tomorrow) and follow each other on a unit.
    // Beside the showcase they go to free units only: the board takes any later booking of another
    // guest on a rented unit for a guest who has not left, which should show on its showcase unit
    // alone.
    void writeReservations(int customers, const std::vector<std::size_t>& pool) {
        if (o_.Reservations <= 0 || units_.empty() || customers <= 0) return;
        for (PlannedUnit& u : units_)
            u.freeFrom = u.openStay ? stays_[u.openStay - 1].dateOut : IncDaysDateInt(today_, 1);
        std::vector<std::size_t> targets;
        for (std::size_t i : pool)
            if (!o_.BoardShowcase || units_[i].openStay == 0) targets.push_back(i);
        if (targets.empty()) return;
        for (int r = 0; r < o_.Reservations; ++r) {
            PlannedUnit& unit = units_[targets[static_cast<std::size_t>(r) % targets.size()]];
            const int custId = 1 + rng_.below(customers);
            const int stayNights = rng_.between(1, 7);
            const int dateIn = IncDaysDateInt(unit.freeFrom, rng_.below(10));
            const int dateOut = IncDaysDateInt(dateIn, stayNights);
            unit.freeFrom = dateOut;
            const int booked = IncDaysDateInt(today_, -rng_.below(14));
            writeReservation(unit, custId, booked, dateIn, dateOut, stayNights, rng_.oneIn(2));
        }
    }

    void writeReservation(const PlannedUnit& unit, int custId, int booked, int dateIn, int dateOut, int stayNights,
                          bool withDeposit) {
        const int transId = summary_.Reservations + 1;
        const Currency rate = Currency::fromInt(unit.type->rateDay);
        Currency deposit;
        int voucherId = 0;
        if (withDeposit) {
            deposit = rate;
            // A reservation's money is booked on minus its number until it becomes a rent.
            writeVoucher(0, booked, custId, Currency::fromInt(-transId), Currency(), deposit, false, "");
            voucherId = lastVoucherId_;
        }
        const int capacity = rng_.between(1, unit.type->capacity);
        reservation_({o_.HotelId,
                      Currency::fromInt(transId),
                      booked,
                      SwitchCalendarDate(booked),
                      rng_.between(8, 22) * 100,
                      Currency::fromInt(custId),
                      capacity,
                      unit.id,
                      dateIn,
                      SwitchCalendarDate(dateIn),
                      dateOut,
                      SwitchCalendarDate(dateOut),
                      0,
                      rate,
                      stayNights,
                      deposit,
                      voucherId,
                      kUserId,
                      false,
                      percentOf(o_.VatPercent, rate),
                      o_.VatPercent,
                      capacity});
        // A booking waiting for its guest is charged when it is made.
        bookOnLedger(custId, booked, rate * stayNights, Currency());
        ++summary_.Reservations;
    }

    db::Connection& conn_;
    const SampleHotelOptions& o_;
    Rng rng_;
    int today_;
    Inserter voucher_;
    Inserter header_;
    Inserter row_;
    Inserter service_;
    Inserter reservation_;
    std::vector<PlannedUnit> units_;
    std::vector<Stay> stays_;
    std::vector<ShowcaseBooking> showcaseBookings_;
    struct LedgerMonth {
        Currency debits, credits;
    };
    std::map<std::pair<int, int>, LedgerMonth> ledger_;  // by guest and yyyymm
    int voucherIds_[16] = {};
    int lastVoucherId_ = 0;
    SampleHotelSummary summary_;
};

// The data path as Database.ini keeps it: relative to the start folder when it lies under it.
std::string dataPathText(const std::string& folder) {
    const std::string start = AppFolder();
    if (!start.empty() && folder.compare(0, start.size(), start) == 0) return folder.substr(start.size());
    return folder;
}

}  // namespace

SampleHotelSummary GenerateSampleHotel(Tx11AdoConnection& conn, const SampleHotelOptions& options) {
    db::Connection* c = conn.Connection();
    if (!c) throw db::Error("GenerateSampleHotel: the database is not connected");
    if (options.AdminUserPass.empty()) throw std::invalid_argument("GenerateSampleHotel: no administrator password");
    if (options.BoardShowcase && options.Units < static_cast<int>(std::size(kShowcase)))
        throw std::invalid_argument("GenerateSampleHotel: the board showcase needs " +
                                    std::to_string(std::size(kShowcase)) + " units");

    c->exec("INSERT INTO Hotels (Hotel_id, Parent_id, Hotel_name, Hotel_pass) VALUES (?, 0, ?, ?)",
            {options.HotelId, options.HotelName, EncodeLetterPairs(options.AdminUserPass)});
    const std::string error =
        InitHotelData(conn, options.HotelId, EncodeLetterPairs(options.AdminGroupName),
                      EncodeLetterPairs(options.AdminUserName), EncodeLetterPairs(options.AdminUserPass));
    if (!error.empty()) throw db::Error("GenerateSampleHotel: " + error);
    return Generator(*c, options).run();
}

SampleHotelOptions DemoHotelOptions() {
    SampleHotelOptions o;
    // With the showcase's six, about half of the 27 units are rented.
    o.Stays = 60;
    o.Reservations = 4;
    o.BoardShowcase = true;
    return o;
}

bool EnsureSampleDatabase(const std::string& filesFolder, const std::string& programIniFile) {
    TMMConnectionSettings settings(filesFolder, programIniFile);
    if (IniFile(settings.DatabaseIniFile()).SectionExists(kSampleDataSource)) return false;

    settings.InitConn();
    settings.DatabaseName = std::string(kSampleDataSource);
    settings.Description = "Demo hotel";
    settings.EngineType = etAccess;
    settings.DataPath = dataPathText(settings.FilesFolder() + "Data/");
    settings.AdminGroupName = std::string(kDefaultAdminGroupName);
    settings.AdminUserName = std::string(kDefaultAdminUserName);
    settings.AdminUserPass = DefaultAdminPassword(settings.ProgramIni());
    settings.InitUSerData = true;

    const std::string file = FileDatabasePath(settings);
    if (!std::filesystem::exists(file)) {
        TKZVAdoConnection manager("", TKZVSessionLinks{nullptr, settings.FilesFolder(), settings.ProgramIni(), {}, {}});
        if (!manager.CreateNewAccessDatabase(settings))
            throw std::runtime_error("The demo database " + file + " could not be created");
        try {
            std::unique_ptr<Tx11AdoConnection> conn = TKZVAdoConnection::GetAccessADOConnection(file);
            if (!conn) throw std::runtime_error("The demo database " + file + " cannot be opened");
            SampleHotelOptions options = DemoHotelOptions();
            options.AdminGroupName = settings.AdminGroupName;
            options.AdminUserName = settings.AdminUserName;
            options.AdminUserPass = settings.AdminUserPass;
            GenerateSampleHotel(*conn, options);
        } catch (...) {
            std::error_code ec;
            for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file + suffix, ec);
            throw;
        }
    }
    if (!settings.SaveDBSettings()) throw std::runtime_error("Database.ini cannot be written in " + filesFolder);
    return true;
}
