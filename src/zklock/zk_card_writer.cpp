/*
 * Turns a card request into encoder calls and keeps a text log of what came of them. DoSendData
 * drives it: it reads the settings afresh, takes the encoder mutex, opens a device and its port,
 * lets run choose the card type, date-time text and data for the requested kind, and closes the
 * port again. The steps share the settings, port number, device and log through members, so write,
 * clear and readRecordCard need the port that DoSendData has opened.
 */
#include "zklock/zk_card_writer.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <stdexcept>

#include "foundation/daily_log.h"
#include "foundation/dates.h"
#include "session/main_module.h"

namespace {

constexpr const char* kLineBreak = "\r\n";
// The two failure texts differ only in the comma: ASCII here, full-width in the next.
constexpr const char* kFailComma = "operation fail,error code：";
constexpr const char* kFailWide = "operation fail，error code：";
constexpr const char* kSuccessIs = "operation success!card type is：";

// One encoder on the server: its requests never overlap.
std::mutex& encoderMutex() {
    static std::mutex m;
    return m;
}

std::chrono::year_month_day ymd(int date) {
    // Splits by decimal places without checking: 20240229 gives 2024, 2 and 29. An impossible date
    // yields a value whose ok() is false, which CombineDate_Time tests.
    return std::chrono::year_month_day{std::chrono::year{date / 10000},
                                       std::chrono::month{static_cast<unsigned>(date % 10000 / 100)},
                                       std::chrono::day{static_cast<unsigned>(date % 100)}};
}

int dateInt(const std::chrono::year_month_day& d) {
    return static_cast<int>(d.year()) * 10000 + static_cast<int>(static_cast<unsigned>(d.month())) * 100 +
           static_cast<int>(static_cast<unsigned>(d.day()));
}

// The day after the date, at 00:00, as written on a card.
std::string nextDayText(int date) {
    // Counting in days carries over month and year ends: 20240229 becomes 20240301, and the time 0
    // adds a single digit, giving "202403010".
    const auto next = std::chrono::sys_days{ymd(date)} + std::chrono::days{1};
    return GetFullDateTimeString({dateInt(std::chrono::year_month_day{next}), 0});
}

std::string nowText() {
    const DateTimeValue now = NowDateTime();
    return GetFullDateTimeString({DateToInt(now), TimeToInt(now)});
}

}  // namespace

TZkDateTime CombineDate_Time(int itime, int idate) {
    const auto d = ymd(idate);
    // 2360 fails because 2360 % 100 is 60, and 20240230 fails on d.ok().
    if (idate <= 0 || !d.ok() || itime < 0 || itime / 100 > 23 || itime % 100 > 59)
        throw std::invalid_argument("Invalid date or time: " + std::to_string(idate) + " " + std::to_string(itime));
    // The parameters come time first but the struct is date first; both are int, so the compiler
    // would not notice a swap.
    return {idate, itime};
}

std::string GetFullDateTimeString(const TZkDateTime& dt) {
    return std::to_string(dt.Date) + std::to_string(dt.Time);
}

std::string ZkHex(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
    return text;
}

std::string CombineintAndByte(int val, int bt, int val2) {
    char text[8];
    // The masks hold each part to two digits, so six digits and the closing zero fit: 300 & 0xFF
    // is 44, written 2C.
    std::snprintf(text, sizeof text, "%02X%02X%02X", static_cast<unsigned>(val) & 0xFF,
                  static_cast<unsigned>(bt) & 0xFF, static_cast<unsigned>(val2) & 0xFF);
    return text;
}

TZkConfig SessionZkConfig() {
    return {UniMainModule().SetupData.zk, ReadZkKeys()};
}

TKZ_Sharp::TKZ_Sharp(ConfigSource config, DeviceOpener opener)
    : config_(std::move(config)), opener_(std::move(opener)) {
    if (!opener_) opener_ = [](const TZkConfig& c) { return LoadZkDriver(c.keys.DriverPath); };
}

void TKZ_Sharp::InitFromSettings() {
    messages_.clear();
    settings_ = config_();
}

void TKZ_Sharp::AddResInfo(const std::string& info) {
    messages_ += kLineBreak;
    messages_ += info;
    WriteAppLog(info);
}

bool TKZ_Sharp::OpenPort() {
    // Kept in a member because ClosePort must name the same port; a connection that is not serial
    // uses 0.
    port_ = settings_.zk.IsSerialConn ? settings_.zk.ComNo : 0;
    const int r = devCommand_->OpenPort(port_, settings_.zk.BaudRate, true);
    if (r >= 4) {
        AddResInfo("open port success！");
        return true;
    }
    // Closed here because DoSendData calls ClosePort only after a successful open.
    devCommand_->ClosePort(port_);
    AddResInfo("open port fail,error code：" + std::to_string(r));
    return false;
}

void TKZ_Sharp::ClosePort() {
    devCommand_->ClosePort(port_);
    AddResInfo("close port！");
}

bool TKZ_Sharp::DoSendData(const TCardInfoRec& CardInfoRec, std::string& eMessage, std::string& lockinfo,
                           std::string& retstr) {
    InitFromSettings();
    std::lock_guard lock(encoderMutex());
    // Opened under the mutex. If the opener throws, the exception leaves DoSendData with eMessage
    // unassigned.
    devCommand_ = opener_(settings_);
    // The wrapper of this request goes with it, whatever happens.
    struct DropDevice {
        // Refers to the member itself. As drop is declared after lock, it is destroyed first, so
        // the device is gone before the next request can enter.
        std::unique_ptr<IZkDevice>& device;
        ~DropDevice() { device.reset(); }
    } drop{devCommand_};

    bool ok = false;
    if (OpenPort()) {
        // Closes the port when the card operation throws; the normal path closes it below.
        struct PortGuard {
            TKZ_Sharp& writer;
            bool armed = true;
            ~PortGuard() {
                if (armed) writer.ClosePort();
            }
        } guard{*this};
        try {
            // An impossible end date throws inside run before any card is written; it ends as a
            // log entry and a false result.
            ok = run(CardInfoRec, lockinfo, retstr);
        } catch (const std::exception& e) {
            AddResInfo(e.what());
            ok = false;
        }
        // Disarmed first, so that an exception from ClosePort cannot make the guard close the port
        // again.
        guard.armed = false;
        ClosePort();
    }
    // Copied after ClosePort, so the caller's log includes the closing entry.
    eMessage = messages_;
    return ok;
}

bool TKZ_Sharp::write(int cardType, const std::string& datetime, const std::string& data, const std::string& success,
                      const std::string& failure) {
    // The card number comes from the INI keys, not from the request's cardnum. The length counts
    // bytes, without the closing zero.
    const int r =
        devCommand_->WriteCard(cardType, settings_.keys.CardNo, datetime, data, static_cast<int>(data.size()), true);
    AddResInfo(r == 0 ? success : failure + std::to_string(r));
    return r == 0;
}

bool TKZ_Sharp::clear(int type) {
    const int r = devCommand_->ClearCard(type, true);
    // Zero and above count as success here, while write accepts only 0.
    AddResInfo(r >= 0 ? std::string("clear card success！") : kFailComma + std::to_string(r));
    return r >= 0;
}

bool TKZ_Sharp::readRecordCard(std::string& lockinfo, std::string& retstr) {
    // Local texts leave the caller's strings unchanged when the read fails.
    std::string info, records;
    const int r = devCommand_->ReadCardS70(info, records, true);
    if (r < 1) {
        AddResInfo("operation fail, error code：" + std::to_string(r));
        return false;
    }
    lockinfo = info;
    retstr = records;
    AddResInfo(lockinfo + kLineBreak + retstr);
    return true;
}

bool TKZ_Sharp::run(const TCardInfoRec& r, std::string& lockinfo, std::string& retstr) {
    // Called only by the kinds that carry an end, so the other kinds are not refused for a missing
    // date.
    auto end = [&r] { return CombineDate_Time(r.EndTime, r.EndDate); };
    // Hex digits joined without padding or separators: building 1, floor 2, room 26, subcode 1
    // give "121A1".
    auto room = [&r] { return ZkHex(r.BuildNo) + ZkHex(r.FloorNo) + ZkHex(r.RoomNo) + ZkHex(r.RoomSubcode); };
    auto is = [](int type) { return kSuccessIs + std::to_string(type); };
    const std::string tomorrow = nextDayText(TodayDateInt());
    switch (r.CardType) {
        case TCardTypes::ctBlank: {
            clear(1);
            return clear(2);
        }
        case TCardTypes::ctAnthorizing: return write(0, nowText(), settings_.keys.AuthorizingData, is(0), kFailWide);
        case TCardTypes::ctClose: return write(0, nowText(), "0100", is(0), kFailWide);
        case TCardTypes::ctTimeSync: {
            const TZkDateTime e = end();
            // The date-time is the day after the end and the data is the end itself: 20240630 at
            // 1200 sends "202407010" and "202406301200".
            return write(3, nextDayText(e.Date), GetFullDateTimeString(e), is(3), kFailWide);
        }
        case TCardTypes::ctlost_1:
        case TCardTypes::ctlost_2: {
            // The number of the card that was lost, as the operator typed it.
            const std::string tail = r.CardType == TCardTypes::ctlost_1 ? "00" : "01";
            // Lost card 26 gives "1A00" for ctlost_1 and "1A01" for ctlost_2.
            return write(4, tomorrow, ZkHex(r.cardnum) + tail, is(4), kFailWide);
        }
        case TCardTypes::CTRoomNumber: return write(2, nowText(), room(), "operation success!card type：2", kFailWide);
        case TCardTypes::CtRecord: return readRecordCard(lockinfo, retstr);
        case TCardTypes::ctGuest: {
            const TZkDateTime e = end();
            const std::string data = room() + "0";
            WriteAppLog("WriteGuestCard: " + data);
            return write(6, GetFullDateTimeString(e), data,
                         std::string("operation success，data：") + kLineBreak + "66:201305051200:0F12500100",
                         kFailComma);
        }
        case TCardTypes::ctCheckOut:
            return write(7, GetFullDateTimeString(end()), "", "operation success!card type is ：7", kFailComma);
        case TCardTypes::ctGroupNumberSetting:
            return write(5, tomorrow, settings_.keys.GroupSettingData, "operation succuss!card type is：5", kFailWide);
        case TCardTypes::ctGroupNumber: {
            const TZkDateTime e = end();
            // The end time is repeated inside the data: 1200 gives "0012000101".
            return write(9, GetFullDateTimeString(e), "00" + std::to_string(e.Time) + "0101", is(9),
                         "operation faial，error code：");
        }
        case TCardTypes::ctBuilding: {
            const TZkDateTime e = end();
            return write(13, GetFullDateTimeString(e), "00" + std::to_string(e.Time) + "0100", is(13), kFailWide);
        }
        case TCardTypes::ctFloor: {
            const TZkDateTime e = end();
            // Floor 10 with an end time of 1200 gives "001200A".
            return write(12, GetFullDateTimeString(e), "00" + std::to_string(e.Time) + ZkHex(r.FloorNo),
                         "opeartion success!card type：12", kFailWide);
        }
        case TCardTypes::ctEmergency: {
            const TZkDateTime e = end();
            return write(10, GetFullDateTimeString(e), "00" + std::to_string(e.Time) + "0000",
                         "operation success!card typs is：10", kFailWide);
        }
        case TCardTypes::ctMaster: {
            const TZkDateTime e = end();
            return write(11, GetFullDateTimeString(e), "00" + std::to_string(e.Time) + "0000", is(11), kFailWide);
        }
    }
    // Reached only by a value outside the enumeration, since each enumerator has a case that
    // returns.
    AddResInfo("Unknown card type " + std::to_string(static_cast<int>(r.CardType)));
    return false;
}
