#pragma once

// A sample hotel in a company database: the demo data source a new installation starts with, and the
// larger hotels that tests and benchmarks work on. The same seed gives the same hotel.

#include <cstdint>
#include <string>
#include <string_view>

#include "database/connection_settings.h"
#include "foundation/ado_connection.h"
#include "platform/db/currency.h"

struct SampleHotelOptions {
    int HotelId = 1;
    std::string HotelName = "Demo Hotel فندق تجريبي";
    std::string AdminGroupName{kDefaultAdminGroupName};
    std::string AdminUserName{kDefaultAdminUserName};
    std::string AdminUserPass;  // the hotel's first administrator's password; required
    // Units: one suite in nine, the rest rooms on floors of 8 (of 20 beyond 30 rooms). 27 gives three
    // floors of rooms and three suites.
    int Units = 27;
    int Stays = 0;  // rents spread over the PeriodDays before Today; some units' last is still open
    int PeriodDays = 30;
    int Reservations = 0;  // future reservations, some with a deposit
    int Today = 0;         // yyyymmdd; 0 takes the clock's date
    std::uint32_t Seed = 1;
    db::Currency VatPercent = db::Currency::fromInt(15);
    // A living room board: the first ten units (at least ten are needed) each show one state a tile
    // takes from its rows, dated from Today; the random stays and reservations use the other units,
    // and the reservations only those left free. The hotel's day (06:00 to 14:00) and an extension
    // limit of 3 days are written as settings, and a few units wait for housekeeping.
    bool BoardShowcase = false;
};

struct SampleHotelSummary {
    int Units = 0;
    int Customers = 0;
    int Bills = 0;
    int OpenStays = 0;
    int Services = 0;
    int Reservations = 0;
    int Vouchers = 0;
};

// Adds the hotel to an open company database (schema created): its Hotels row, the new hotel's
// seeding (InitHotelData), its tax setting, unit types and units, and then customers, bills (one stay
// row each, some services) with their vouchers, reservations, and each guest's ledger. Bill totals
// equal their rows with the tax; bill credits equal their live vouchers; units of open stays are rented
// and name their row; a guest's ledger holds, month by month, his bills' totals and his bookings'
// amounts less his payments, as the front office books them.
// Throws on failure. The hotel's row and its seeding come first; everything after them is written in
// one transaction.
SampleHotelSummary GenerateSampleHotel(Tx11AdoConnection& conn, const SampleHotelOptions& options);

// The demo hotel's options but its administrator: about half the units rented, a few booked ahead,
// and the board showcase.
SampleHotelOptions DemoHotelOptions();

// The demo data source a fresh installation offers.
inline constexpr std::string_view kSampleDataSource = "Demo";

// At server start: when Database.ini of the files folder has no data source "Demo", creates the file
// database Data/Demo.db under the files folder (an existing file is adopted, not replaced) with hotel
// 1: its units, a month of stays, some reservations and the board showcase dated from the day it is
// made; and then the data source (engine 1). Its administrator is "Admin" with the default
// administrator password of the program INI file. True when the data source was added; throws when
// the database cannot be made.
bool EnsureSampleDatabase(const std::string& filesFolder, const std::string& programIniFile = {});
