// The TESA encoder's frames and answers, and whole exchanges with a simulated encoder on a
// pseudo-terminal pair.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "locks/tesa_protocol.h"
#include "support/test_db.h"
#include "tesa_frame_text.h"

using namespace tesa;

namespace {

using tesatest::Bytes;
using tesatest::Show;

// Port 1 stands for /dev/ttyS0 and port 3, further down, for /dev/ttyS2. The true and the last 1
// become E and encoder 1 in the frames.
PortSettings Defaults() {
    return PortSettingsOf(TTesa{1, 1200, true, 500, 5, 1});
}

}  // namespace

TEST(TesaFrames, EachRequestWritesItsFieldsInPlace) {
    EXPECT_EQ(DateText(20240305), "050324");
    EXPECT_EQ(Defaults().Device, "/dev/ttyS0");

    CardRequest copy;
    copy.Kind = CardKind::Copy;
    copy.Copies = 3;
    copy.Rooms = {"101", "", "", ""};
    copy.GrantedServices = " ";
    copy.DeniedServices = "12345678";
    copy.GuestName = "john smith";
    copy.EndDate = 20240305;
    copy.EndTime = 1430;

    // Each request starts as a copy of the one before, so fresh and once keep the guest name and
    // the end of copy: 20240305 and 1430, sent as 14050324 with the minutes dropped.
    CardRequest fresh = copy;
    fresh.Kind = CardKind::New;
    fresh.Copies = 1;
    fresh.Rooms = {"101", "102", "", "104"};
    fresh.GrantedServices = "13";
    fresh.DeniedServices = "245678";

    // A single opening has no count: Copies is still 1 here, yet the command is plain CA, where
    // the others are CC3 and CN1.
    CardRequest once = fresh;
    once.Kind = CardKind::OneTime;

    PortSettings retain = Defaults();
    retain.Eject = false;
    retain.Encoder = 2;

    struct Case {
        std::string name, frame, expected;
    } cases[] = {
        {"read", ReadCardFrame(Defaults()), "<|LT|1|E|>~"},
        {"read, retained", ReadCardFrame(retain), "<|LT|2|R|>~"},
        {"copies", CardFrame(Defaults(), copy), "<|CC3|1|E|101|||| |12345678||14050324|101|JOHN SMITH|>~"},
        {"new", CardFrame(Defaults(), fresh), "<|CN1|1|E|101|102||104|13|245678||14050324|101|JOHN SMITH|>~"},
        {"single opening", CardFrame(retain, once), "<|CA|2|R|101|102||104|13|245678||14050324|101|JOHN SMITH|>~"},
        {"check-out", CheckOutFrame("101"), "<|CO|0|101|>~"},
    };
    for (const Case& c : cases) EXPECT_EQ(Show(c.frame), c.expected) << c.name;
}

TEST(TesaFrames, ArabicNamesTravelInTheEncodersCodePage) {
    CardRequest r;
    r.Rooms = {"7", "", "", ""};
    r.GuestName = "محمد ali";
    std::string frame = CardFrame(Defaults(), r);
    // Windows-1256: meem E3, hah CD, dal CF; Latin letters in capitals.
    EXPECT_NE(frame.find("\xE3\xCD\xE3\xCF ALI"), std::string::npos) << Show(frame);
    EXPECT_EQ(FromEncoderBytes("\xE3\xCD\xE3\xCF"), "محمد");
    // The euro sign is one byte, 80, in this code page. The expected literal is split because b is
    // a hex digit and would otherwise be read as part of the \x80 escape.
    EXPECT_EQ(ToEncoderBytes("a€b"),
              "a\x80"
              "b");
    // A character the code page lacks becomes one question mark, though it takes four bytes in
    // UTF-8.
    EXPECT_EQ(ToEncoderBytes("a😀b"), "a?b");
}

TEST(TesaAnswers, TheEchoMustBeTheCommandOfAWholeFrame) {
    // The echo is compared without regard to case, so lt answers LT, but error codes count in
    // capitals alone: EP gives its own reason, while ep is taken for a wrong echo. A frame without
    // its start or its end is garbled; no bytes at all has a separate reason.
    struct Case {
        std::string command, answer;
        bool ok;
        std::string reason;
    } cases[] = {
        {"LT", "<|LT|x|LM|>~", true, ""},
        {"CC3", "<|CC3|>~", true, ""},
        {"CN1", "<|CC3|>~", false, "The encoder answered CC3 to CN1."},
        {"LT", "<|lt|x|LM|>~", true, ""},
        {"CC3", "<|cc3|>~", true, ""},
        {"CN1", "<|EP|>~", false, "card inserted wrongly or without magnetic stripe."},
        {"CN1", "<|ep|>~", false, "The encoder answered ep to CN1."},
        {"CO", "<|OS|>~", false, "Room out of Service"},
        {"LT", "LT|x|LM|>~", false, "The encoder's answer is incomplete or garbled."},
        {"LT", "<|LT|x|LM", false, "The encoder's answer is incomplete or garbled."},
        {"LT", "", false, "Your operation had faild. Please check PMS connection."},
    };
    for (const Case& c : cases) {
        Result r = CheckAnswer(c.command, Bytes(c.answer));
        EXPECT_EQ(r.Ok, c.ok) << c.answer;
        EXPECT_EQ(r.Reason.En, c.reason) << c.answer;
        EXPECT_EQ(r.Reason.Ar.empty(), c.reason.empty()) << c.answer;
    }
}

TEST(TesaAnswers, ACardReadKeepsEveryFieldInItsPlace) {
    // A master card's answer stops after its type, and the fields that are not there come out as
    // empty text and 0 instead of failing.
    CardInfoRec master = ParseCardInfo(Bytes("<|LT|x|LM|>~"));
    EXPECT_EQ(master.CardType, CardTypes::ctMaster);
    EXPECT_EQ(master.Room[0], "");
    EXPECT_EQ(master.EndDate, 0);

    // Rooms 2 and 3 empty: the fields after them still land where they belong.
    CardInfoRec guest = ParseCardInfo(Bytes("<|LT|x|101|||104|CI|I|1357|09050324|12070324|Sara|>~"));
    EXPECT_EQ(guest.CardType, CardTypes::ctGuest);
    EXPECT_EQ(guest.Room, (std::array<std::string, 4>{"101", "", "", "104"}));
    EXPECT_TRUE(guest.Valid);
    EXPECT_EQ(guest.CopyNo, "5 or more");
    EXPECT_EQ(guest.Service, (std::array<int, 9>{0, 1, 3, 5, 7, 0, 0, 0, 0}));
    // 09050324 is split into the hour, 09, stored as 900, and the date 050324, turned round to
    // 240305 (year, month, day).
    EXPECT_EQ(guest.StartTime, 900);
    EXPECT_EQ(guest.StartDate, 240305);
    EXPECT_EQ(guest.EndTime, 1200);
    EXPECT_EQ(guest.EndDate, 240307);
    EXPECT_EQ(guest.Operator, "Sara");

    // Of 123456789x the digits 1 to 8 are kept and fill the slots after slot 0; 9 and x are passed
    // over. A date that cannot be read, bad, gives 0.
    CardInfoRec once = ParseCardInfo(Bytes("<|LT|x|7||||CO|A|123456789x|bad|||>~"));
    EXPECT_FALSE(once.Valid);
    EXPECT_EQ(once.CopyNo, "Single opening card");
    EXPECT_EQ(once.Service, (std::array<int, 9>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(once.StartDate, 0);
    EXPECT_EQ(ParseCardInfo(Bytes("<|LT|x|7||||CI|2||||>~")).CopyNo, "2");
}

namespace {

// The encoder's side of the line: reads one request frame, then plays the scripted answer pieces,
// each after its pause.
class SimulatedEncoder {
public:
    struct Piece {
        int pauseMs;
        std::string bytes;
    };

    SimulatedEncoder() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master_, 0);
        // Reads on the master return at once when there is nothing, which PortClosed relies on: it
        // may read after a poll that found no data.
        fcntl(master_, F_SETFL, O_NONBLOCK);
        // The slave side cannot be opened before grantpt and unlockpt have run. ptsname returns a
        // buffer that a later call may overwrite, so the path is copied into a string.
        grantpt(master_);
        unlockpt(master_);
        slavePath_ = ptsname(master_);
    }
    ~SimulatedEncoder() {
        // The thread uses master_, so it ends before the descriptor is closed; destroying a thread
        // that was not joined would also stop the whole program.
        if (player_.joinable()) player_.join();
        close(master_);
    }

    // The defaults keep the tests short: no delay and two seconds to wait. The slave path takes
    // the place of the device, so the exchange opens it like a serial port.
    PortSettings Settings(int delayMs = 0, int timeOutSec = 2) const {
        PortSettings s = Defaults();
        s.Device = slavePath_;
        s.DelayMs = delayMs;
        s.TimeOutSec = timeOutSec;
        return s;
    }

    void Answer(std::vector<Piece> pieces) {
        // The exchange under test blocks its caller, so Answer is called first and plays from a
        // thread. The pieces are moved into it because Answer returns before they are played. A
        // second Answer has to wait for Finish, since assigning to an unjoined thread ends the
        // program.
        player_ = std::thread([this, pieces = std::move(pieces)] {
            ReadRequest();
            for (const Piece& p : pieces) {
                std::this_thread::sleep_for(std::chrono::milliseconds(p.pauseMs));
                EXPECT_EQ(write(master_, p.bytes.data(), p.bytes.size()), static_cast<ssize_t>(p.bytes.size()));
            }
        });
    }
    void Finish() {
        // request_ is filled by the thread without a lock; joining it puts those writes before the
        // test's read, so Finish comes before Request().
        if (player_.joinable()) player_.join();
    }
    const std::string& SlavePath() const { return slavePath_; }
    // The line as the exchange left it: a pseudo-terminal keeps its attributes while the master is open.
    termios Line() const {
        termios t{};
        EXPECT_EQ(tcgetattr(master_, &t), 0);
        return t;
    }

    // After the exchange: the request as received, and whether the port was closed again (the master
    // then reads end of line).
    const std::string& Request() const { return request_; }
    bool PortClosed() const {
        // With the slave closed, poll on the master reports a hang-up, or a read fails with EIO.
        // With the slave still open and no data, the read fails with EAGAIN and the result is
        // false. The poll gives the closing up to 200 ms.
        pollfd p{master_, POLLIN, 0};
        poll(&p, 1, 200);
        char c;
        return (p.revents & POLLHUP) != 0 || (read(master_, &c, 1) < 0 && errno == EIO);
    }

private:
    void ReadRequest() {
        // The three seconds end the loop when no request comes, so Finish is not held up forever.
        // A request may arrive in several reads, so they are gathered until the last two bytes are
        // ETX and CR; the size test comes first to keep the index inside the string.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < until &&
               !(request_.size() >= 2 && request_[request_.size() - 2] == ETX && request_.back() == CR)) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0 || !(p.revents & POLLIN)) continue;
            char buf[128];
            ssize_t n = read(master_, buf, sizeof buf);
            if (n > 0) request_.append(buf, static_cast<size_t>(n));
        }
    }

    int master_ = -1;
    std::string slavePath_;
    std::string request_;
    std::thread player_;
};

}  // namespace

TEST(TesaExchange, ASlowAnswerInPiecesIsReadToItsEnd) {
    SimulatedEncoder encoder;
    // The pauses add up to 850 ms, within the two seconds of Settings(), and the cuts fall inside
    // the frame, so stopping at the first silence would lose the later rooms and the operator.
    encoder.Answer({{50, Bytes("<|LT|x|101|")},
                    {300, Bytes("||104|CI|2|13|")},
                    {300, Bytes("09050324|12070324|")},
                    {200, Bytes("Sara|>~")}});
    CardInfoRec info;
    Result r = ReadCardInfo(encoder.Settings(), info);
    encoder.Finish();
    EXPECT_TRUE(r.Ok) << r.Reason.En;
    EXPECT_EQ(Show(encoder.Request()), "<|LT|1|E|>~");
    EXPECT_EQ(info.Room[3], "104");
    EXPECT_EQ(info.Operator, "Sara");
    EXPECT_TRUE(encoder.PortClosed());
}

TEST(TesaExchange, FailuresGiveTheirReasonAndCloseThePort) {
    {
        SimulatedEncoder silent;
        // No pieces: the request is read and nothing comes back, so the exchange has to run out
        // its one second. The 950 ms below leave a little slack.
        silent.Answer({});
        auto started = std::chrono::steady_clock::now();
        Result r = IssueCheckOutCard(silent.Settings(0, 1), "101");
        silent.Finish();
        EXPECT_FALSE(r.Ok);
        EXPECT_EQ(r.Reason.En, "Your operation had faild. Please check PMS connection.");
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(950));
        EXPECT_EQ(Show(silent.Request()), "<|CO|0|101|>~");
        EXPECT_TRUE(silent.PortClosed());
    }
    {
        SimulatedEncoder cut;  // the frame never ends
        cut.Answer({{0, Bytes("<|CO|")}});
        Result r = IssueCheckOutCard(cut.Settings(0, 1), "101");
        cut.Finish();
        EXPECT_FALSE(r.Ok);
        EXPECT_EQ(r.Reason.En, "The encoder's answer is incomplete or garbled.");
    }
    {
        SimulatedEncoder wrong;
        wrong.Answer({{0, Bytes("<|CN1|>~")}});
        CardRequest req;
        req.Kind = CardKind::Copy;
        req.Copies = 2;
        req.Rooms = {"5", "", "", ""};
        Result r = IssueCard(wrong.Settings(), req);
        wrong.Finish();
        EXPECT_FALSE(r.Ok);
        EXPECT_EQ(r.Reason.En, "The encoder answered CN1 to CC2.");
        EXPECT_TRUE(wrong.PortClosed());
    }
    {
        SimulatedEncoder busy;
        busy.Answer({{0, Bytes("<|OV|>~")}});
        CardRequest req;
        req.Rooms = {"5", "", "", ""};
        Result r = IssueCard(busy.Settings(), req);
        busy.Finish();
        EXPECT_EQ(r.Reason.En, "The encoder has not already accomplised the previous task.");
    }
    PortSettings missing = Defaults();
    missing.Device = "/dev/no-such-encoder";
    Result r = IssueCheckOutCard(missing, "1");
    EXPECT_FALSE(r.Ok);
    EXPECT_NE(r.Reason.En.find("/dev/no-such-encoder"), std::string::npos) << r.Reason.En;
    missing.Device = "ttyS0";
    EXPECT_NE(IssueCheckOutCard(missing, "1").Reason.En.find("absolute"), std::string::npos);
}

namespace {

std::string WriteIni(const testsupport::TempDir& dir, const std::string& text) {
    const std::string file = dir.str() + "/program.ini";
    // The unnamed stream is closed at the end of this statement, so the whole text is in the file
    // before its name is returned.
    std::ofstream(file) << text;
    return file;
}

std::string ReadAll(const std::string& file) {
    std::ostringstream s;
    s << std::ifstream(file).rdbuf();
    return s.str();
}

}  // namespace

TEST(TesaLine, TheProgramIniFileNamesTheDeviceAndTheHandshake) {
    const TTesa hotel{3, 9600, true, 0, 1, 1};
    struct Case {
        std::string ini, device;
        FlowControl flow;
        std::string error;  // a piece of the refusal
    } cases[] = {
        {"", "/dev/ttyS2", FlowControl::None, ""},
        {"[Tesa]\nDevice = \nFlowControl = none\n", "/dev/ttyS2", FlowControl::None, ""},
        {"[tesa]\ndevice=/dev/ttyUSB0\nflowcontrol=Hardware\n", "/dev/ttyUSB0", FlowControl::Hardware, ""},
        {"[Tesa]\nDevice=/dev/pts/7\nFlowControl=SOFTWARE\n", "/dev/pts/7", FlowControl::Software, ""},
        {"[Tesa]\nDevice=ttyUSB0\n", "ttyUSB0", FlowControl::None,
         "must be a full path (such as /dev/ttyUSB0): ttyUSB0"},
        {"[Tesa]\nDevice=../dev/ttyS0\n", "../dev/ttyS0", FlowControl::None, ": ../dev/ttyS0"},
        {"[Tesa]\nFlowControl=rtscts\n", "/dev/ttyS2", FlowControl::None, "none, hardware or software: rtscts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        testsupport::TempDir dir;
        const std::string file = WriteIni(dir, c.ini);
        const PortSettings s = PortSettingsOf(hotel, ReadLineSettings(file));
        EXPECT_EQ(s.Device, c.device);
        EXPECT_EQ(s.Flow, c.flow);
        EXPECT_EQ(s.BaudRate, 9600);
        if (c.error.empty()) {
            EXPECT_TRUE(s.Error.empty()) << s.Error.En;
            // The good rows stop here, since Exchange would open the device they name.
            continue;
        }
        EXPECT_NE(s.Error.En.find("[Tesa]"), std::string::npos) << s.Error.En;
        EXPECT_NE(s.Error.En.find(c.error), std::string::npos) << s.Error.En;
        EXPECT_NE(s.Error.Ar.find("[Tesa]"), std::string::npos);
        // Refused before any device is touched, with the same words.
        std::string answer;
        const Result r = Exchange(s, CheckOutFrame("1"), "CO", answer);
        EXPECT_FALSE(r.Ok);
        EXPECT_EQ(r.Reason.En, s.Error.En);
    }
    // Missing keys are written back with their defaults, so the file shows what can be set.
    testsupport::TempDir dir;
    const std::string file = WriteIni(dir, "[Other]\nKey=1\n");
    ReadLineSettings(file);
    EXPECT_EQ(ReadAll(file), "[Other]\nKey=1\n\n[Tesa]\nDevice=\nFlowControl=none\n");
}

TEST(TesaLine, EachHandshakeSetsItsOwnFlagsAndClearsTheOthers) {
    struct Case {
        FlowControl flow;
        tcflag_t iflagOn, cflagOn;
    } cases[] = {
        {FlowControl::None, 0, 0},
        {FlowControl::Hardware, 0, CRTSCTS},
        {FlowControl::Software, IXON | IXOFF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.flow));
        // A line left by another program with every handshake, parity and 7 bits.
        termios t{};
        t.c_iflag = IXON | IXOFF | IXANY | ICRNL;
        t.c_cflag = CRTSCTS | PARENB | CS7;
        t.c_lflag = ICANON | ECHO;
        SetLineAttributes(t, c.flow);
        // IXANY is in the mask but in no expected value, so it has to be off for each of the
        // three, software handshake included.
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY), c.iflagOn);
        EXPECT_EQ(t.c_cflag & CRTSCTS, c.cflagOn);
        // CSIZE covers the whole size field, so the CS7 set above must be replaced by CS8. The
        // line ends up with 8 bits, no parity and two stop bits.
        EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8 | CSTOPB));
        // ICRNL would turn the CR that ends a frame into a newline. ICANON would hold bytes back
        // until a line is complete, and ECHO would send the encoder's answer back to it.
        EXPECT_EQ(t.c_iflag & ICRNL, 0u);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
    }
}

TEST(TesaLine, AnExchangeRunsOnTheDeviceAndHandshakeOfTheIniFile) {
    SimulatedEncoder encoder;
    testsupport::TempDir dir;
    const std::string file = WriteIni(dir, "[Tesa]\nDevice=" + encoder.SlavePath() + "\nFlowControl=software\n");
    // The Device from the file wins over port 5, while the speed, R for a retained card and
    // encoder 3 still come from the hotel's record.
    PortSettings s = PortSettingsOf(TTesa{5, 4800, false, 0, 2, 3}, ReadLineSettings(file));
    encoder.Answer({{0, Bytes("<|LT|x|LM|>~")}});
    CardInfoRec info;
    const Result r = ReadCardInfo(s, info);
    encoder.Finish();
    EXPECT_TRUE(r.Ok) << r.Reason.En;
    EXPECT_EQ(Show(encoder.Request()), "<|LT|3|R|>~");
    EXPECT_EQ(info.CardType, CardTypes::ctMaster);
    const termios line = encoder.Line();
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
    EXPECT_EQ(line.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B4800));
}
