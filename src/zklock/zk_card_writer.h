#pragma once

// The ZK card writer: one card request becomes the data text and the date-time text of its kind of
// card, written (or read, or cleared) on the encoder between opening and closing its port, with a
// log of what happened. Requests to the encoder are served one at a time across the server.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "session/settings.h"
#include "zklock/zk_device.h"

enum class TCardTypes : std::uint8_t {
    ctBlank = 0,
    ctAnthorizing = 1,
    ctClose = 2,
    ctTimeSync = 3,
    ctlost_1 = 4,
    ctlost_2 = 5,
    CTRoomNumber = 6,
    CtRecord = 7,
    ctGuest = 8,
    ctCheckOut = 9,
    ctGroupNumberSetting = 10,
    ctGroupNumber = 11,
    ctBuilding = 12,
    ctFloor = 13,
    ctEmergency = 14,
    ctMaster = 15,
};

struct TCardInfoRec {
    TCardTypes CardType = TCardTypes::ctBlank;
    int BuildNo = 0;
    int FloorNo = 0;
    int RoomNo = 0;
    int RoomSubcode = 0;
    int saler = 0;
    int hotelid = 0;
    bool Valid = false;
    std::string CopyNo;
    std::array<int, 8> Service{};
    int StartTime = 0;
    int EndTime = 0;  // hhmm
    int StartDate = 0;
    int EndDate = 0;  // yyyymmdd
    std::string lockinfo;
    std::string retstr;
    int cardnum = 0;  // the lost card's number
};

// A moment as the integer date yyyymmdd and the integer time hhmm.
struct TZkDateTime {
    int Date = 0;
    int Time = 0;
};

// Throws std::invalid_argument for an impossible date or time (date 0 among them).
TZkDateTime CombineDate_Time(int itime, int idate);
// yyyymmdd followed by hhmm, both in decimal without leading zeros: 20240701905 for 09:05.
std::string GetFullDateTimeString(const TZkDateTime& dt);
// The three bytes (each modulo 256) as six upper-case hex digits: (20, 127, 128) gives "147F80".
std::string CombineintAndByte(int val, int bt, int val2);
// Upper-case hex without leading zeros, at least one digit.
std::string ZkHex(int value);

// What a request reads besides the encoder: the encoder settings of the session and the INI keys.
struct TZkConfig {
    Tzk zk;
    TZkKeys keys;
};

class TKZ_Sharp {
public:
    using ConfigSource = std::function<TZkConfig()>;
    using DeviceOpener = std::function<std::unique_ptr<IZkDevice>(const TZkConfig&)>;

    // The default opener loads the driver named by keys.DriverPath.
    explicit TKZ_Sharp(ConfigSource config, DeviceOpener opener = {});

    // Runs one request. False when the port does not open, the device answers with a failure or the
    // end date or time is impossible; eMessage is the log either way. A driver that cannot be loaded
    // throws its web::UserError before anything is sent. The port is closed on every path.
    bool DoSendData(const TCardInfoRec& CardInfoRec, std::string& eMessage, std::string& lockinfo, std::string& retstr);

    // The log of the latest request: each entry after a line break (CR LF).
    const std::string& Messages() const { return messages_; }

private:
    void InitFromSettings();
    void AddResInfo(const std::string& info);
    bool OpenPort();
    void ClosePort();
    bool run(const TCardInfoRec& r, std::string& lockinfo, std::string& retstr);
    bool write(int cardType, const std::string& datetime, const std::string& data, const std::string& success,
               const std::string& failure);
    bool clear(int type);
    bool readRecordCard(std::string& lockinfo, std::string& retstr);

    ConfigSource config_;
    DeviceOpener opener_;
    TZkConfig settings_;
    std::unique_ptr<IZkDevice> devCommand_;
    int port_ = 0;
    std::string messages_;
};

// The session's encoder settings with the INI keys.
TZkConfig SessionZkConfig();
