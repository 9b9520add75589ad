#pragma once

// The TESA card encoder on a serial line: the request frames, the answer check, the card-read parse
// and one exchange (open the port, write, read the whole answer frame, close).
//
// A frame is STX SEP, one field after another each followed by SEP, then ETX CR. Texts travel in the
// encoder's code page (Windows-1256: Latin letters and digits as ASCII, Arabic names in their single
// bytes); SEP is the byte 0xB3. An answer is split at every SEP, so an empty field keeps its place.
//
// Exchanges are serialised process-wide: the line is one physical resource shared by every session.

#include <termios.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "session/settings.h"

namespace tesa {

inline constexpr char STX = '\x02';
inline constexpr char SEP = '\xB3';
inline constexpr char ETX = '\x03';
inline constexpr char CR = '\x0D';

// A text in both languages; the caller shows the session's one.
struct Text {
    std::string En;
    std::string Ar;
    bool empty() const { return En.empty(); }
};

// The outcome of a request: Ok, or the reason in both languages (empty for an answer the encoder
// should never give, such as a reply code nobody knows).
struct Result {
    bool Ok = false;
    Text Reason;
};

enum class FlowControl { None, Hardware, Software };

// The line's device and handshake are the machine's business, not the hotel's: they sit in section
// [Tesa] of the program INI file (keys Device and FlowControl), never on a web screen, so a path typed
// in a browser can never reach open().
inline constexpr const char* kTesaIniSection = "Tesa";

struct LineSettings {
    std::string Device;  // empty: the serial port of the hotel's Com No
    FlowControl Flow = FlowControl::None;
    Text Error;  // a value that cannot be used; every exchange refuses it
};

// Section [Tesa] of the program INI file (programIniFile when given); the keys are written back with
// their defaults (an empty Device, FlowControl none) when missing, so the file shows what can be set.
// A relative Device or an unknown FlowControl gives Error.
LineSettings ReadLineSettings(const std::string& programIniFile = {});

// Where the encoder hangs and how the line is driven.
struct PortSettings {
    std::string Device;  // absolute path of the serial device
    FlowControl Flow = FlowControl::None;
    int BaudRate = 1200;  // 1200, 2400, 4800, 9600, 19200 or 38400
    bool Eject = true;    // "E" (eject the card afterwards) or "R" (retain it)
    int DelayMs = 500;    // wait after writing before looking for the answer
    int TimeOutSec = 5;   // longest wait for the answer's first byte
    int Encoder = 1;      // encoder number on the line
    Text Error;           // from the line settings: no exchange is tried
};

// The hotel's speed, delay, time-out, encoder number and eject choice on the line's device: the
// INI file's Device, or else the serial port of Com No (1 = the first port, /dev/ttyS0).
PortSettings PortSettingsOf(const TTesa& tesa, const LineSettings& line = {});

// 8 data bits, no parity, 2 stop bits, raw, the handshake of flow; the caller sets the speed.
void SetLineAttributes(termios& t, FlowControl flow);

enum class CardTypes : std::uint8_t { ctBlank = 0, ctMaster = 1, ctGuest = 2, ctSpare = 3, ctDiag = 4 };

struct CardInfoRec {
    CardTypes CardType = CardTypes::ctBlank;  // set for a special card only
    std::array<std::string, 4> Room;
    bool Valid = false;
    std::string CopyNo;            // display text
    std::array<int, 9> Service{};  // [1]..[8]; [0] unused
    int StartTime = 0;             // hhmm, minutes always 00
    int EndTime = 0;
    int StartDate = 0;  // yy*10000 + mm*100 + dd
    int EndDate = 0;
    std::string Operator;
};

enum class CardKind { New = 1, Copy = 2, OneTime = 3 };

struct CardRequest {
    int Copies = 1;
    std::array<std::string, 4> Rooms;
    std::string GrantedServices;  // digits of the allowed services, " " when none
    std::string DeniedServices;   // digits of the refused ones, " " when none
    std::string GuestName;
    int EndDate = 0;  // yyyymmdd
    int EndTime = 0;  // hhmm
    CardKind Kind = CardKind::New;
};

// Text in the encoder's code page and back (characters it cannot hold become "?").
std::string ToEncoderBytes(std::string_view utf8);
std::string FromEncoderBytes(std::string_view bytes);

// Day, month and two-digit year of a yyyymmdd date, each with two digits: 20240305 gives "050324".
std::string DateText(int date);

// The command field of a card request: "CN1", "CC<copies>", "CA1".
std::string CardCommand(const CardRequest& request);
// Request frames, as bytes on the line.
std::string ReadCardFrame(const PortSettings& settings);
std::string CardFrame(const PortSettings& settings, const CardRequest& request);
std::string CheckOutFrame(std::string_view room);

// The fields of an answer: split at every SEP, empty fields kept in their places.
std::vector<std::string> AnswerFields(std::string_view answer);
// The answer is a whole frame (STX first, ETX CR last) whose reply code is the command sent;
// an encoder error code gives its text.
Result CheckAnswer(std::string_view command, std::string_view answer);
// The card of a checked "LT" answer.
CardInfoRec ParseCardInfo(std::string_view answer);

// One exchange: opens the port, writes the frame, reads until the answer frame's end (ETX CR) or
// the time-out, closes the port, and checks the answer against the command. answer gets the bytes
// read.
Result Exchange(const PortSettings& settings, std::string_view frame, std::string_view command, std::string& answer);

// The five requests.
Result ReadCardInfo(const PortSettings& settings, CardInfoRec& info);
Result IssueCard(const PortSettings& settings, const CardRequest& request);
Result IssueCheckOutCard(const PortSettings& settings, std::string_view room);

}  // namespace tesa
