/*
 * Gives a test one signed-in main module and lets it write bill rows straight into the tables. The
 * constructor saves the process-wide clock and program paths, replaces them, and then opens the
 * module's connection on the test database; the destructor undoes this, session first. A test puts
 * rows in place with addBill and addRow, runs the code under test on m(), and reads the outcome
 * back with scalar(), journal() or dailyLog().
 */
#pragma once

// A logged-in session on a company database of its own (one engine per test parameter), with the
// hotel's day settings at their defaults, for the tests of bills and stay costs.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "database/schema.h"
#include "foundation/daily_log.h"
#include "foundation/dates.h"
#include "foundation/paths.h"
#include "platform/web/testing.h"
#include "session/change_journal.h"
#include "session/main_module.h"
#include "session/server_module.h"
#include "support/test_db.h"

namespace billtest {

// Must stay the day that the fixture's clock is fixed to, because dailyLog() finds its file by
// this date.
inline constexpr int kToday = 20240701;
inline constexpr int kHotel = 1;
inline constexpr int kUser = 7;

// The text must be a valid amount, since the parse result is dereferenced unchecked.
inline db::Currency money(std::string_view text) {
    return *db::Currency::parse(text);
}

class BillSessionTest : public ::testing::TestWithParam<std::string> {
protected:
    BillSessionTest() : tdb_(GetParam()) {
        previousPaths_ = GetProgramPaths();
        previousClock_ = SetClock([] { return EncodeDateValue(2024, 7, 1) + EncodeTimeValue(9, 5, 0); });
        SetServerStartFolder(dir_.str());
        std::filesystem::create_directories(dir_.path() / "files");
        session_ =
            std::make_unique<web::TestSession>([](web::WebSession& s) { return std::make_unique<TUniMainModule>(s); });
        createCompanySchema(tdb_.conn());
        // The opener has to be set before Open(). It ignores the credentials and hands out a
        // further connection to the test database.
        m().Conn.SetOpener([this](const std::optional<Tx11AdoConnection::Credentials>&) { return tdb_.openAnother(); });
        m().Conn.Open();
        m().CurrentHotelID = kHotel;
        m().UserInfo.User_id = kUser;
        TAppSetupDataRec& s = m().SetupData;
        s.DayStart = 600;
        s.DayEnd = 1400;
        s.UseDayCheck = true;
        s.Taxpercentage = db::Currency::fromInt(15);
    }
    ~BillSessionTest() override {
        // The opener captures the fixture, so the connection and the session go first, while the
        // members they reach and the fixed clock and paths are still in place.
        m().Conn.Close();
        session_.reset();
        SetClock(previousClock_);
        SetProgramPaths(previousPaths_);
        SetServerStartFolder(StartFolder());
    }

    TUniMainModule& m() { return session_->session().module<TUniMainModule>(); }
    db::Connection& sql() { return *m().Conn.Connection(); }
    db::Variant scalar(const std::string& query, const db::Params& params = {}) { return sql().scalar(query, params); }

    // A bill header with nothing but its keys, state and discount.
    void addBill(int billId, bool checkedOut = false, db::Currency disc = {}) {
        sql().exec(
            "Insert Into Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Checked_out, Special_disc) "
            "Values (?, ?, ?, ?, ?, ?, ?)",
            {kHotel, billId, kToday, SwitchCalendarDate(kToday), 5, checkedOut, disc});
    }
    struct Row {
        int billId = 1;
        int rowId = 1;
        // The dates lie two days apart, matching freq = 2. Nothing here derives one from the
        // other, so a test that changes the dates sets freq itself.
        int dateIn = 20240301, timeIn = 1500, dateOut = 20240303, timeOut = 1200;
        int rateType = 0;
        db::Currency rate = db::Currency::fromInt(100);
        int freq = 2;
        bool checkedOut = false;
        db::Currency taxPerc{};
        db::Currency extraDay{}, decreasedDay{};
    };
    // Customer 5 is written into the SQL and must match the one addBill uses. The header is not
    // created here.
    void addRow(const Row& r) {
        sql().exec(
            "Insert Into Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Time_in, Date_out, Time_out, "
            "Rate_type, Rate, Freq, Checked_out, Added_Tax_Perc, Rate_Extra_day, Rate_Decreased_day) "
            "Values (?, ?, ?, 5, '101', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {kHotel, r.billId, r.rowId, r.dateIn, r.timeIn, r.dateOut, r.timeOut, r.rateType, r.rate, r.freq,
             r.checkedOut, r.taxPerc, r.extraDay, r.decreasedDay});
    }

    static std::string readFile(const std::string& path) {
        // Binary mode keeps the CR LF line ends as written. A file that does not exist reads as an
        // empty string.
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string journal() { return readFile(HotelLogFileName(m().FilesPath)); }
    std::string dailyLog() { return readFile(DailyLogFileName(m().FilesPath, kToday)); }

    testsupport::TempDir dir_;
    testsupport::TestDatabase tdb_;
    ProgramPaths previousPaths_;
    ClockFunction previousClock_;
    std::unique_ptr<web::TestSession> session_;
};

}  // namespace billtest
