#pragma once

// The ZK encoder as this program sees it: five calls of the vendor's driver, a shared library that
// the hotel installs on the server and names in the program INI file (section [ZK], key DriverPath,
// an absolute path). The library exports, with C linkage:
//
//     int OpenPort(int portnum, int baud, short buzzer);           // 4 or more: open
//     int ClosePort(int portnum);
//     int WriteCard(int cardtype, int cardnum, const char* datetime, const char* carddata,
//                   int datalen, short buzzer);                    // 0: written
//     int ReadCardS70(char* lockInfo, int lockInfoSize, char* recStr, int recStrSize,
//                     short buzzer);                               // 1 or more: read
//     int ClearCard(int type, short buzzer);                       // negative: failed
//
// Texts cross as UTF-8 with a closing zero; the reader's buffers are the caller's, with their sizes.

#include <memory>
#include <string>

class IZkDevice {
public:
    virtual ~IZkDevice() = default;
    virtual int OpenPort(int portnum, int baud, bool buzzer) = 0;
    virtual int ClosePort(int portnum) = 0;
    virtual int WriteCard(int cardtype, int cardnum, const std::string& datetime, const std::string& carddata,
                          int datalen, bool buzzer) = 0;
    // Fills both texts from buffers of kZkLockInfoSize and kZkRecordsSize characters.
    virtual int ReadCardS70(std::string& lockInfo, std::string& recStr, bool buzzer) = 0;
    virtual int ClearCard(int type, bool buzzer) = 0;
};

inline constexpr int kZkLockInfoSize = 2048;
inline constexpr int kZkRecordsSize = 7680;

// Loads the driver at that path; the library stays loaded while the device lives. A path that is
// empty, not absolute or not an existing file, a library that does not load and a library without
// one of the five calls are refused with a web::UserError that says which.
std::unique_ptr<IZkDevice> LoadZkDriver(const std::string& path);

// The encoder's values that the program INI file keeps (section [ZK]); a missing key is written back
// with its default.
struct TZkKeys {
    std::string DriverPath;        // DriverPath: absolute path of the driver; empty until the hotel sets it
    int CardNo = 66;               // CardNo: the card number every write sends
    std::string AuthorizingData;   // AuthorizingData: the authorizing card's data, "00147F80"
    std::string GroupSettingData;  // GroupSettingData: the group number setting card's data, "01010101010101"
};
TZkKeys ReadZkKeys();
