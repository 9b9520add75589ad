#pragma once

// Fixtures of the session tests: a web session whose module is the main module, in a start folder of
// its own; the same session connected to a company database of its own (one engine per test
// parameter); and the bills' fixture, which adds the rows a bill is made of.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "database/kzv_connection.h"
#include "database/schema.h"
#include "foundation/daily_log.h"
#include "foundation/dates.h"
#include "foundation/paths.h"
#include "platform/web/testing.h"
#include "session/change_journal.h"
#include "session/main_module.h"
#include "session/server_module.h"
#include "support/company_seed.h"
#include "support/test_db.h"

namespace sessiontest {

inline db::Currency money(std::string_view text) {
    return *db::Currency::parse(text);
}

// The whole of a file; empty when it is missing.
inline std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline DateTimeValue moment(int year, int month, int day, int hour, int minute, int second = 0) {
    return EncodeDateValue(year, month, day) + EncodeTimeValue(hour, minute, second);
}

// The business day of the tests whose clock stands at moment(2024, 3, 3, ...).
inline constexpr int kToday = 20240303;

// A web session whose module is the main module, in a start folder of its own with its files
// folder. With a moment the clock stands still there. The program paths and the clock are put back
// afterwards.
class SessionHost {
public:
    using ConnectionWrap = std::function<std::unique_ptr<db::Connection>(std::unique_ptr<db::Connection>)>;

    explicit SessionHost(std::optional<DateTimeValue> now) {
        previousPaths_ = GetProgramPaths();
        if (now) previousClock_ = SetClock([t = *now] { return t; });
        SetServerStartFolder(dir_.str());
        std::filesystem::create_directories(dir_.path() / "files");
        session_ =
            std::make_unique<web::TestSession>([](web::WebSession& s) { return std::make_unique<TUniMainModule>(s); });
    }
    ~SessionHost() {
        m().Conn.Close();
        session_.reset();
        if (previousClock_) SetClock(*previousClock_);
        SetProgramPaths(previousPaths_);
        SetServerStartFolder(StartFolder());
    }
    SessionHost(const SessionHost&) = delete;
    SessionHost& operator=(const SessionHost&) = delete;

    TUniMainModule& m() { return session_->session().module<TUniMainModule>(); }
    web::TestSession& ts() { return *session_; }
    // Runs on the session's thread, as a handler does.
    void run(const std::function<void()>& fn) { session_->run(fn); }
    template <class F>
    auto call(F f) {
        decltype(f()) result{};
        session_->run([&] { result = f(); });
        return result;
    }

    // (Re)opens the session's connection as another connection to the test's database, through the
    // wrap when one is given.
    void connectTo(testsupport::TestDatabase& tdb, ConnectionWrap wrap = {}) {
        m().Conn.Close();
        m().Conn.SetOpener([&tdb, wrap = std::move(wrap)](const std::optional<Tx11AdoConnection::Credentials>&) {
            return wrap ? wrap(tdb.openAnother()) : tdb.openAnother();
        });
        m().Conn.Open();
    }

    // Today's daily log of the session's files folder.
    std::string dailyLog() { return fileText(DailyLogFileName(m().FilesPath, TodayDateInt())); }

protected:
    testsupport::TempDir dir_;
    ProgramPaths previousPaths_;
    std::optional<ClockFunction> previousClock_;
    std::unique_ptr<web::TestSession> session_;
};

// The session of hotel 1 connected to a company database of its own; conn() is the test's own
// connection to it.
class CompanySessionTest : public ::testing::TestWithParam<std::string>, public SessionHost {
protected:
    explicit CompanySessionTest(std::optional<DateTimeValue> now)
        : SessionHost(now), tdb_(GetParam(), testsupport::companySeed()) {
        connectTo(tdb_);
        m().CurrentHotelID = 1;
    }
    // The session lets its connection go before the database does.
    ~CompanySessionTest() override { m().Conn.Close(); }

    db::Connection& conn() { return tdb_.conn(); }
    // The session waits a moment for a lock another desk holds, then gives up, rather than the test
    // hanging on what should not wait at all.
    void giveUpWaitingSoon() {
        if (GetParam() == "sqlite") {
            const std::string file = tdb_.location();
            m().Conn.Close();
            m().Conn.SetOpener([file](const auto&) { return OpenSessionFileConnection(file, false, 100); });
            m().Conn.Open();
        } else {
            m().Conn.Connection()->exec("SET lock_timeout = '2s'");
        }
    }
    // The default business day: 06:00 to 14:00, checked.
    void useDefaultBusinessDay() {
        m().SetupData.DayStart = 600;
        m().SetupData.DayEnd = 1400;
        m().SetupData.UseDayCheck = true;
    }

    testsupport::TestDatabase tdb_;
};

}  // namespace sessiontest

namespace billtest {

using sessiontest::money;

inline constexpr int kToday = 20240701;
inline constexpr int kHotel = 1;
inline constexpr int kUser = 7;

// A logged-in session at 09:05 on 1 July 2024, the default business day and 15 % value-added tax,
// for the tests of bills and stay costs.
class BillSessionTest : public sessiontest::CompanySessionTest {
protected:
    BillSessionTest() : CompanySessionTest(sessiontest::moment(2024, 7, 1, 9, 5)) {
        m().UserInfo.User_id = kUser;
        useDefaultBusinessDay();
        m().SetupData.Taxpercentage = db::Currency::fromInt(15);
    }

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
        int dateIn = 20240301, timeIn = 1500, dateOut = 20240303, timeOut = 1200;
        int rateType = 0;
        db::Currency rate = db::Currency::fromInt(100);
        int freq = 2;
        bool checkedOut = false;
        db::Currency taxPerc{};
        db::Currency extraDay{}, decreasedDay{};
    };
    void addRow(const Row& r) {
        sql().exec(
            "Insert Into Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Time_in, Date_out, Time_out, "
            "Rate_type, Rate, Freq, Checked_out, Added_Tax_Perc, Rate_Extra_day, Rate_Decreased_day) "
            "Values (?, ?, ?, 5, '101', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {kHotel, r.billId, r.rowId, r.dateIn, r.timeIn, r.dateOut, r.timeOut, r.rateType, r.rate, r.freq,
             r.checkedOut, r.taxPerc, r.extraDay, r.decreasedDay});
    }

    std::string journal() { return sessiontest::fileText(HotelLogFileName(m().FilesPath)); }
};

}  // namespace billtest
