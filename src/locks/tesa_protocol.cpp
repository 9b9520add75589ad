/*
 * Carries out card requests on a TESA encoder and turns its replies into a Result or a
 * CardInfoRec. Each request builds its bytes with Frame, then gives them to Exchange with the
 * command it expects echoed. Exchange holds LineMutex while it opens a SerialPort, writes, and
 * collects bytes until FrameComplete; CheckAnswer then judges them. A settings error travels as a
 * Text in PortSettings and stops the request before the port is touched.
 */
#include "locks/tesa_protocol.h"

#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "foundation/ini_file.h"
#include "foundation/paths.h"

namespace tesa {
namespace {

constexpr const char* kCodePage = "WINDOWS-1256";

// Without a converter for the pair, the text comes back unchanged. E2BIG only means that buf ran
// full: src and left already stand behind the consumed bytes, so the loop goes on.
std::string Convert(std::string_view in, const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
    std::string out;
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    char buf[256];
    while (left > 0) {
        char* dst = buf;
        size_t room = sizeof buf;
        size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buf, dst);
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            // A character the code page cannot hold: one "?" for its bytes.
            out.push_back('?');
            // iconv stops at the offending byte, so it must be stepped over here or the loop would
            // never end. In UTF-8 the bytes 10xxxxxx belong to the same character: three bytes
            // give one "?", not three.
            ++src;
            --left;
            while (left > 0 && (static_cast<unsigned char>(*src) & 0xC0) == 0x80) {
                ++src;
                --left;
            }
        }
    }
    iconv_close(cd);
    return out;
}

// Only ASCII letters change, so the bytes of multi-byte UTF-8 characters, all 0x80 or above, pass
// intact.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Keeps the last two digits and drops the sign: 5 gives "05", 2024 gives "24", -7 gives "07".
std::string TwoDigits(int n) {
    n %= 100;
    if (n < 0) n = -n;
    return std::string{static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
}

// One non-digit makes the whole value 0: "1A" gives 0, not 1.
int Number(std::string_view s) {
    if (s.empty()) return 0;
    int n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

// Each field is converted before SEP is added, because a lone byte 0xB3 is not valid UTF-8 and
// would become a "?". LT, 1 and E give STX SEP LT SEP 1 SEP E SEP ETX CR.
std::string Frame(std::initializer_list<std::string> fields) {
    std::string f{STX, SEP};
    for (const std::string& field : fields) {
        f += ToEncoderBytes(field);
        f += SEP;
    }
    f += ETX;
    f += CR;
    return f;
}

struct ErrorCode {
    const char* Code;
    const char* En;
    const char* Ar;
};

constexpr ErrorCode kErrors[] = {
    {"ES", "Unknown command", "أمر غير معروف"},
    {"NC", "No Communications. Check the encoders and the connection cable.",
     "لا يوجد اتصال. تحقق من أجهزة الترميز وكابل التوصيل."},
    {"NF", "No Data files was found in HT28 System.", "لم يتم العثور على ملفات البيانات في نظام HT28."},
    {"OV", "The encoder has not already accomplised the previous task.", "لم ينه جهاز الترميز المهمة السابقة بعد."},
    {"EP", "card inserted wrongly or without magnetic stripe.", "البطاقة مدخلة بشكل خاطئ أو بدون شريط مغناطيسي."},
    {"EF", "The card has been encoded by another system or maybe damaged", "البطاقة مرمزة بنظام آخر أو قد تكون تالفة"},
    {"EN", "The card has been encoded with a too low magnetic level", "البطاقة مرمزة بمستوى مغناطيسي منخفض جدا"},
    {"ET", "The card does not have the required physical size", "البطاقة ليست بالمقاس المطلوب"},
    {"TD", "Unknown card ... the room does not exist", "بطاقة غير معروفة ... الغرفة غير موجودة"},
    {"ED", "The reader/writer has been waiting too long for a card... time-out",
     "انتظر جهاز القراءة والكتابة البطاقة طويلا ... انتهت المهلة"},
    {"EA", "requested copy correesponds to a room checked-out", "النسخة المطلوبة تخص غرفة تم إنهاء إقامتها"},
    {"OS", "Room out of Service", "الغرفة خارج الخدمة"},
    {"EO", "The requested card is being recorded by other station", "البطاقة المطلوبة يجري تسجيلها من محطة أخرى"},
    {"EE", "Task Canceled", "تم إلغاء المهمة"},
};

const Text kNoAnswer{"Your operation had faild. Please check PMS connection.",
                     "فشلت العملية. يرجى التحقق من الاتصال بجهاز الترميز."};

Text SystemError(const std::string& what, int err) {
    std::string detail = what + ": " + std::strerror(err);
    return {"The encoder's port cannot be used. " + detail, "لا يمكن استخدام منفذ جهاز الترميز. " + detail};
}

// B0 marks an unsupported speed. Open must refuse it, since termios takes B0 as a request to hang
// up.
speed_t SpeedOf(int baud) {
    switch (baud) {
        case 1200: return B1200;
        case 2400: return B2400;
        case 4800: return B4800;
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        default: return B0;
    }
}

// The serial line, open for the life of the object: 8 data bits, no parity, 2 stop bits, raw.
class SerialPort {
public:
    SerialPort() = default;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;
    // Also covers an Open that fails after ::open succeeded, as fd_ is already set by then.
    ~SerialPort() {
        if (fd_ >= 0) ::close(fd_);
    }

    // An empty Text means the line is ready. The final flush drops bytes left from before, so a
    // late answer to an earlier request is not taken for this one's.
    Text Open(const PortSettings& s) {
        if (s.Device.empty() || s.Device.front() != '/')
            return {"The encoder's port is not set (an absolute device path is needed).",
                    "منفذ جهاز الترميز غير محدد (يلزم مسار كامل للجهاز)."};
        speed_t speed = SpeedOf(s.BaudRate);
        if (speed == B0)
            return {"The encoder's line speed " + std::to_string(s.BaudRate) + " is not supported.",
                    "سرعة الاتصال " + std::to_string(s.BaudRate) + " غير مدعومة لجهاز الترميز."};
        // O_NONBLOCK keeps open from waiting for a carrier and makes reads and writes return at
        // once, which the poll loops below need. O_NOCTTY stops the device from becoming the
        // controlling terminal.
        fd_ = ::open(s.Device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) return SystemError(s.Device, errno);
        termios t{};
        if (::tcgetattr(fd_, &t) != 0) return SystemError(s.Device, errno);
        SetLineAttributes(t, s.Flow);
        ::cfsetispeed(&t, speed);
        ::cfsetospeed(&t, speed);
        if (::tcsetattr(fd_, TCSANOW, &t) != 0) return SystemError(s.Device, errno);
        ::tcflush(fd_, TCIOFLUSH);
        return {};
    }

    // The five seconds are looked at only when the port accepts nothing, so a slow but moving
    // write is not cut off. A full queue waits up to 50 ms in poll, then tries again.
    Text Write(std::string_view bytes) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!bytes.empty()) {
            ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n > 0) {
                bytes.remove_prefix(static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) return SystemError("write", errno);
            if (std::chrono::steady_clock::now() > deadline) return kNoAnswer;
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, 50);
        }
        return {};
    }

    // Waits up to timeout for bytes and appends what is waiting; false on a read error.
    bool ReadSome(std::string& into, int timeoutMs, Text& error) {
        pollfd p{fd_, POLLIN, 0};
        // A negative time-out would make poll wait without end, so it becomes 0, a single look.
        int r = ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
        if (r < 0 && errno != EINTR) {
            error = SystemError("poll", errno);
            return false;
        }
        if (r <= 0) return true;
        char buf[256];
        for (;;) {
            ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n > 0) {
                into.append(buf, static_cast<size_t>(n));
                continue;
            }
            // An empty queue ends the reading normally. EINTR and EIO count the same, so the
            // caller goes on waiting until its own deadline.
            if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO) {
                error = SystemError("read", errno);
                return false;
            }
            return true;
        }
    }

private:
    int fd_ = -1;
};

// Looks at the tail only; CheckAnswer tests the STX. The size test comes first because size() - 2
// would wrap around on a shorter answer.
bool FrameComplete(std::string_view answer) {
    return answer.size() >= 2 && answer[answer.size() - 2] == ETX && answer.back() == CR;
}

std::mutex& LineMutex() {
    static std::mutex m;
    return m;
}

}  // namespace

// Only one Error is kept: a bad FlowControl is reported only when Device was accepted. An unknown
// word leaves Flow at None. ASCII case does not matter, so "Hardware" is accepted.
LineSettings ReadLineSettings(const std::string& programIniFile) {
    IniFile ini(programIniFile.empty() ? ProgramIniFile() : programIniFile);
    LineSettings line;
    line.Device = ini.ReadStringOrWrite(kTesaIniSection, "Device", "");
    const std::string flow = ini.ReadStringOrWrite(kTesaIniSection, "FlowControl", "none");
    if (!line.Device.empty() && line.Device.front() != '/')
        line.Error = {
            "The TESA encoder's Device in section [Tesa] of the program INI file must be a full path "
            "(such as /dev/ttyUSB0): " +
                line.Device,
            "يجب أن يكون المفتاح Device لجهاز ترميز تيسا في القسم [Tesa] من ملف إعدادات البرنامج مسارا "
            "كاملا (مثل /dev/ttyUSB0): " +
                line.Device};
    const std::string lower = Lower(flow);
    if (lower == "none" || lower.empty())
        line.Flow = FlowControl::None;
    else if (lower == "hardware")
        line.Flow = FlowControl::Hardware;
    else if (lower == "software")
        line.Flow = FlowControl::Software;
    else if (line.Error.empty())
        line.Error = {
            "FlowControl in section [Tesa] of the program INI file must be none, hardware or software: " + flow,
            "يجب أن تكون قيمة FlowControl في القسم [Tesa] من ملف إعدادات البرنامج none أو hardware أو "
            "software: " +
                flow};
    return line;
}

void SetLineAttributes(termios& t, FlowControl flow) {
    ::cfmakeraw(&t);
    // Clears what an earlier user of the port may have left set. CLOCAL ignores the modem control
    // lines; without CREAD nothing would be received.
    t.c_cflag &= ~(CSIZE | PARENB | CRTSCTS);
    t.c_cflag |= CS8 | CSTOPB | CLOCAL | CREAD;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (flow == FlowControl::Hardware) t.c_cflag |= CRTSCTS;
    // XON/XOFF both ways; the frames never carry those two bytes (Arabic letters are all above 0x80).
    if (flow == FlowControl::Software) t.c_iflag |= IXON | IXOFF;
    // With both at 0 a read returns at once, even with 0 bytes; the waiting is left to poll in
    // SerialPort.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
}

PortSettings PortSettingsOf(const TTesa& tesa, const LineSettings& line) {
    PortSettings s;
    // ComNo counts from 1, the device names from 0: 3 gives /dev/ttyS2. Zero or a negative number
    // gives /dev/ttyS0.
    s.Device = !line.Device.empty() ? line.Device : "/dev/ttyS" + std::to_string(tesa.ComNo > 0 ? tesa.ComNo - 1 : 0);
    s.Flow = line.Flow;
    s.Error = line.Error;
    s.BaudRate = tesa.BaudRate;
    s.Eject = tesa.Eject;
    s.DelayMs = tesa.Delay;
    s.TimeOutSec = tesa.TimeOut;
    s.Encoder = tesa.Encoder;
    return s;
}

std::string ToEncoderBytes(std::string_view utf8) {
    return Convert(utf8, kCodePage, "UTF-8");
}
std::string FromEncoderBytes(std::string_view bytes) {
    return Convert(bytes, "UTF-8", kCodePage);
}

std::string DateText(int date) {
    return TwoDigits(date % 100) + TwoDigits((date % 10000) / 100) + TwoDigits((date / 10000) % 100);
}

// Serves as the frame's command field and as the echo expected back, so "CC2" must be answered
// with "CC2". OneTime carries no count, whatever Copies holds.
std::string CardCommand(const CardRequest& r) {
    switch (r.Kind) {
        case CardKind::New: return "CN" + std::to_string(r.Copies);
        case CardKind::Copy: return "CC" + std::to_string(r.Copies);
        case CardKind::OneTime: return "CA";
    }
    return "";
}

std::string ReadCardFrame(const PortSettings& s) {
    return Frame({"LT", std::to_string(s.Encoder), s.Eject ? "E" : "R"});
}

std::string CardFrame(const PortSettings& s, const CardRequest& r) {
    // Hour, day, month and year, two digits each; the minutes are dropped. EndTime 1430 and
    // EndDate 20240305 give "14050324".
    std::string end = TwoDigits(r.EndTime / 100) + DateText(r.EndDate);
    // The empty field before end still gets its SEP, so the fields behind it keep their positions.
    return Frame({CardCommand(r), std::to_string(s.Encoder), s.Eject ? "E" : "R", r.Rooms[0], r.Rooms[1], r.Rooms[2],
                  r.Rooms[3], r.GrantedServices, r.DeniedServices, "", end, r.Rooms[0], Upper(r.GuestName)});
}

std::string CheckOutFrame(std::string_view room) {
    return Frame({"CO", "0", std::string(room)});
}

// Gives one field more than there are SEPs, so even an empty answer yields one. In a whole frame
// the first field is STX alone and the last is ETX CR.
std::vector<std::string> AnswerFields(std::string_view answer) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t at = answer.find(SEP, start);
        if (at == std::string_view::npos) {
            fields.emplace_back(answer.substr(start));
            return fields;
        }
        fields.emplace_back(answer.substr(start, at - start));
        start = at + 1;
    }
}

// Silence is told apart from a broken frame. At least three fields are needed (STX, the code, the
// closing ETX CR), and f[1] may be read only after that test.
Result CheckAnswer(std::string_view command, std::string_view answer) {
    if (answer.empty()) return {false, kNoAnswer};
    std::vector<std::string> f = AnswerFields(answer);
    if (f.size() < 3 || f.front() != std::string(1, STX) || !FrameComplete(answer))
        return {false, {"The encoder's answer is incomplete or garbled.", "إجابة جهاز الترميز ناقصة أو مشوهة."}};
    const std::string& code = f[1];
    // The echo is matched without regard to case (an encoder may answer "lt" to "LT"); the error codes
    // are not, so "ep" is no error code.
    if (Upper(code) == Upper(std::string(command))) return {true, {}};
    for (const ErrorCode& e : kErrors)
        if (code == e.Code) return {false, {e.En, e.Ar}};
    return {false,
            {"The encoder answered " + FromEncoderBytes(code) + " to " + std::string(command) + ".",
             "أجاب جهاز الترميز بـ " + FromEncoderBytes(code) + " على الأمر " + std::string(command) + "."}};
}

CardInfoRec ParseCardInfo(std::string_view answer) {
    CardInfoRec info;
    std::vector<std::string> f = AnswerFields(answer);
    // Counts from 1, so STX is field 1 and the echoed command field 2. A field past the end reads
    // as "", never out of range.
    auto field = [&](size_t k) -> std::string { return k >= 1 && k <= f.size() ? FromEncoderBytes(f[k - 1]) : ""; };
    // STX, command, one more field, the card code and ETX CR make five. An unknown card code
    // leaves ctBlank.
    if (f.size() == 5) {
        static constexpr std::pair<const char*, CardTypes> kinds[] = {{"LD", CardTypes::ctBlank},
                                                                      {"LM", CardTypes::ctMaster},
                                                                      {"LC", CardTypes::ctGuest},
                                                                      {"LR", CardTypes::ctSpare},
                                                                      {"LS", CardTypes::ctDiag}};
        for (const auto& [code, type] : kinds)
            if (field(4) == code) info.CardType = type;
        return info;
    }
    // Any longer answer is a guest card.
    info.CardType = CardTypes::ctGuest;
    for (size_t i = 0; i < 4; ++i) info.Room[i] = field(4 + i);
    info.Valid = field(8) == "CI";
    std::string copy = field(9);
    info.CopyNo = copy == "I" ? "5 or more" : copy == "A" ? "Single opening card" : copy;
    std::string services = field(10);
    // The position is the service number: "102" sets Service[1] to 1, [2] to 0 and [3] to 2.
    // Characters past the eighth are ignored, as the array ends at [8].
    for (size_t i = 0; i < services.size() && i < 8; ++i)
        info.Service[i + 1] = services[i] >= '0' && services[i] <= '9' ? services[i] - '0' : 0;
    // Reads the order CardFrame writes: "14050324" gives time 1400 and date 24 * 10000 + 3 * 100 +
    // 5 = 240305. Fewer than eight characters leave both at 0.
    auto stamp = [](const std::string& s, int& time, int& date) {
        if (s.size() < 8) return;
        time = Number(s.substr(0, 2)) * 100;
        date = Number(s.substr(6, 2)) * 10000 + Number(s.substr(4, 2)) * 100 + Number(s.substr(2, 2));
    };
    stamp(field(11), info.StartTime, info.StartDate);
    stamp(field(12), info.EndTime, info.EndDate);
    info.Operator = field(13);
    return info;
}

// The lock outlives the port, so no other exchange opens the device before this one has closed it.
// A settings error returns before the lock and need not wait for a running exchange.
Result Exchange(const PortSettings& s, std::string_view frame, std::string_view command, std::string& answer) {
    answer.clear();
    if (!s.Error.empty()) return {false, s.Error};
    std::lock_guard<std::mutex> lock(LineMutex());
    {
        SerialPort port;
        if (Text e = port.Open(s); !e.empty()) return {false, e};
        if (Text e = port.Write(frame); !e.empty()) return {false, e};
        using clock = std::chrono::steady_clock;
        if (s.DelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(s.DelayMs));
        // The time-out starts after the delay and covers the whole answer: 500 ms and 5 s make
        // about 5.5 s after writing. At 0 or less the port is still read once, because the
        // deadline is tested after the read.
        auto deadline = clock::now() + std::chrono::seconds(s.TimeOutSec > 0 ? s.TimeOutSec : 0);
        // The answer may come in pieces: read until its ETX CR, or until the time-out.
        for (;;) {
            Text error;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
            if (!port.ReadSome(answer, static_cast<int>(std::min<long long>(left, 100)), error)) return {false, error};
            if (FrameComplete(answer)) break;
            if (clock::now() >= deadline) {
                if (answer.empty()) return {false, kNoAnswer};
                break;  // an incomplete answer is refused by the check below
            }
        }
    }  // the port is closed before the answer is looked at
    return CheckAnswer(command, answer);
}

Result ReadCardInfo(const PortSettings& s, CardInfoRec& info) {
    // Reset first, so a failed read leaves an empty record and not the previous card.
    info = CardInfoRec{};
    std::string answer;
    // The command here must equal the one in ReadCardFrame, or good answers would be refused.
    Result r = Exchange(s, ReadCardFrame(s), "LT", answer);
    if (r.Ok) info = ParseCardInfo(answer);
    return r;
}

Result IssueCard(const PortSettings& s, const CardRequest& request) {
    std::string answer;
    return Exchange(s, CardFrame(s, request), CardCommand(request), answer);
}

Result IssueCheckOutCard(const PortSettings& s, std::string_view room) {
    std::string answer;
    return Exchange(s, CheckOutFrame(room), "CO", answer);
}

}  // namespace tesa
