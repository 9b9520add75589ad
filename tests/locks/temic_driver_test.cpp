// The Temic encoder layer against the fake lock library: what reaches the library for each card
// operation, how its codes read, the refusals of the loader, and that the library is let go.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "locks/temic_library.h"
#include "support/test_db.h"

namespace {

// The test's own handle on the fake library, to set its answers and read what it was handed.
class FakeTemic {
public:
    // Opening the same path the encoder loads yields the same loaded library, not a second copy,
    // so both share its counters and answers. The zero reset makes each test start with success
    // codes and an empty call record, even if the library stayed loaded.
    explicit FakeTemic(const char* path = FAKE_TEMIC_PATH) : handle_(dlopen(path, RTLD_NOW)) {
        if (!handle_) throw std::runtime_error(dlerror());
        reset_ = reinterpret_cast<void (*)(int, int, int)>(dlsym(handle_, "FakeTemicReset"));
        calls_ = reinterpret_cast<int (*)()>(dlsym(handle_, "FakeTemicCalls"));
        last_ = reinterpret_cast<const char* (*)()>(dlsym(handle_, "FakeTemicLastCall"));
        hold_ = reinterpret_cast<void (*)(int)>(dlsym(handle_, "FakeTemicHold"));
        mostInside_ = reinterpret_cast<int (*)()>(dlsym(handle_, "FakeTemicMostInside"));
        reset_(0, 0, 0);
    }
    ~FakeTemic() { dlclose(handle_); }
    FakeTemic(const FakeTemic&) = delete;
    FakeTemic& operator=(const FakeTemic&) = delete;

    // Resets the whole fake, not just its answers: the call count, the last call, the hold time
    // and the overlap peak are cleared too. Call hold() after this, not before.
    void answer(int keyCard, int read, int cardNo) { reset_(keyCard, read, cardNo); }
    int calls() const { return calls_(); }
    // Copies the text, since the pointer handed back belongs to a string inside the library that
    // the next call rewrites.
    std::string last() const { return last_(); }
    // Each call stays inside the library for that long.
    void hold(int ms) { hold_(ms); }
    int mostInside() const { return mostInside_(); }

private:
    void* handle_;
    void (*reset_)(int, int, int);
    int (*calls_)();
    const char* (*last_)();
    void (*hold_)(int);
    int (*mostInside_)();
};

// Fields left alone here still reach the library, and the expected KeyCard text pins them: nBlock
// 4 and Encrypt 1, for instance. V16 is 17 so that it stands apart from the 255 expected in V8 and
// V24 on either side.
TTemicCard sampleCard() {
    TTemicCard c;
    c.Com = 3;
    c.CardNo = 512;
    c.CardPass = "3C71E5B20D4A";
    c.SystemCode = "7E41C96B";
    c.HotelCode = "1";
    c.Pass = "907634";
    c.Address = "82889798288";
    c.DateIn = "24-07-01";
    c.TimeIn = "09:05:00";
    c.DateOut = "24-07-11";
    c.TimeOut = "12:00:00";
    c.V16 = 17;
    c.TerminateOld = 1;
    return c;
}

bool stillLoaded(const char* path) {
    // RTLD_NOLOAD gives a handle only if the library is already in the process, but that handle
    // still adds a reference. Without the dlclose, the check itself would keep the library loaded.
    void* h = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

TEST(TemicDriver, NewCardHandsEveryValueInItsPlaceAndReadsTheResult) {
    auto encoder = LoadTemicDriver(FAKE_TEMIC_PATH);
    FakeTemic fake;
    TTemicResult r = TemicWriteGuestCard(*encoder, sampleCard());
    EXPECT_EQ(fake.last(),
              "KeyCard(3,512,4,1,3C71E5B20D4A,7E41C96B,1,907634,82889798288,24-07-01,09:05:00,24-07-11,12:00:00,"
              "3,1,0,1,0,255,17,255,0,0,1,255)");
    EXPECT_TRUE(r.Ok);
    EXPECT_EQ(r.English, "Proccess Done");

    fake.answer(-7, 0, 0);
    r = TemicWriteGuestCard(*encoder, sampleCard());
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Code, -7);
    EXPECT_EQ(r.English, "Issue Failded  .Code : -7");
    EXPECT_NE(r.Arabic.find("-7"), std::string::npos);
}

// The fake would answer 0, success, so a failed result together with zero calls shows that the
// refusal comes before the library is reached.
TEST(TemicDriver, CardWithoutSystemOrHotelCodeNeverReachesTheDevice) {
    auto encoder = LoadTemicDriver(FAKE_TEMIC_PATH);
    FakeTemic fake;
    for (bool blankSystem : {true, false}) {
        TTemicCard c = sampleCard();
        (blankSystem ? c.SystemCode : c.HotelCode).clear();
        const TTemicResult r = TemicWriteGuestCard(*encoder, c);
        EXPECT_FALSE(r.Ok);
        EXPECT_EQ(r.English, "Hotel code or system code error !");
    }
    EXPECT_EQ(fake.calls(), 0);
}

TEST(TemicDriver, ReadGivesTheCardNumberOrTheDeviceCode) {
    auto encoder = LoadTemicDriver(FAKE_TEMIC_PATH);
    FakeTemic fake;
    fake.answer(0, 0, 4711);
    TTemicRead read{2, 4, 1, "3C71E5B20D4A", "7E41C96B"};
    TTemicResult r = TemicReadCard(*encoder, read);
    EXPECT_EQ(fake.last(), "ReadMessage(2,4,1,3C71E5B20D4A,7E41C96B)");
    EXPECT_TRUE(r.Ok);
    EXPECT_EQ(r.English, "Done : 4711");

    // The card number stays 4711 while the code becomes 5, so the message must carry the code and
    // drop the number.
    fake.answer(0, 5, 4711);
    r = TemicReadCard(*encoder, read);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.English, "Read Card Failed .Code : 5");
}

// Loading must succeed although the symbol is absent; the error is due only when ReadMessage is
// called. The final count of 1 is the KeyCard call alone.
TEST(TemicDriver, MissingFunctionFailsOnlyTheOperationThatNeedsIt) {
    auto encoder = LoadTemicDriver(FAKE_TEMIC_NOREAD_PATH);
    FakeTemic fake(FAKE_TEMIC_NOREAD_PATH);
    std::int32_t cardNo = 0;
    try {
        encoder->ReadMessage(TTemicRead{}, cardNo);
        ADD_FAILURE() << "a driver without ReadMessage read a card";
    } catch (const TemicDriverError& e) {
        EXPECT_NE(e.English.find("ReadMessage"), std::string::npos);
        EXPECT_NE(e.Arabic.find("ReadMessage"), std::string::npos);
    }
    EXPECT_TRUE(TemicWriteGuestCard(*encoder, sampleCard()).Ok);
    EXPECT_EQ(fake.calls(), 1);
}

// One encoder on the server: sessions that write and read cards at the same moment, each through
// the library its own form loaded, take their turns.
TEST(TemicDriver, CallsFromSeveralSessionsNeverOverlap) {
    // Must exist before the threads start: its handle keeps the library, and so the hold time and
    // counters, alive while the sessions load and release their own encoders.
    FakeTemic fake;
    fake.hold(30);
    std::vector<std::thread> sessions;
    for (int i = 0; i < 4; ++i)
        sessions.emplace_back([i] {
            auto encoder = LoadTemicDriver(FAKE_TEMIC_PATH);
            // Odd sessions write and even ones read, so the turns must hold across both functions,
            // not just within each one.
            if (i % 2) {
                EXPECT_TRUE(TemicWriteGuestCard(*encoder, sampleCard()).Ok);
            } else {
                EXPECT_TRUE(TemicReadCard(*encoder, TTemicRead{}).Ok);
            }
        });
    for (std::thread& t : sessions) t.join();
    EXPECT_EQ(fake.calls(), 4);
    // Each call waits 30 ms inside the library, so two sessions let in together would raise this
    // peak to 2.
    EXPECT_EQ(fake.mostInside(), 1);
}

TEST(TemicDriver, LoaderRefusesWhatIsNotAnAbsolutePathToALibrary) {
    testsupport::TempDir dir;
    const std::string notALibrary = dir.str() + "/notes.so";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // loader tries the file.
    std::ofstream(notALibrary) << "not a library";
    struct Case {
        std::string path;
        const char* says;
    } cases[] = {
        {"", "not set"},
        {"libfake_temic.so", "full path"},
        {"./lib/../libfake_temic.so", "full path"},
        {dir.str() + "/missing.so", "not found"},
        {dir.str(), "not found"},
        {notALibrary, "could not be loaded"},
    };
    for (const Case& c : cases) {
        try {
            LoadTemicDriver(c.path);
            ADD_FAILURE() << "loaded " << c.path;
        } catch (const TemicDriverError& e) {
            EXPECT_NE(e.English.find(c.says), std::string::npos) << c.path << ": " << e.English;
            EXPECT_FALSE(e.Arabic.empty());
        }
    }
}

TEST(TemicDriver, LibraryIsReleasedWithItsEncoder) {
    // A handle left open by an earlier test would make the last check fail for the wrong reason.
    // No FakeTemic is used here, as its own handle would keep the library loaded.
    ASSERT_FALSE(stillLoaded(FAKE_TEMIC_PATH));
    {
        auto encoder = LoadTemicDriver(FAKE_TEMIC_PATH);
        EXPECT_TRUE(stillLoaded(FAKE_TEMIC_PATH));
    }
    EXPECT_FALSE(stillLoaded(FAKE_TEMIC_PATH));
}

// The expected values fit 24 bits, from the top: year less 2008 modulo 63 (6 bits), month (4), day
// (5), hour (5) and minute divided by 4, rounded down (4). For 2024-07-01 09:05 that is 16, 7, 1,
// 9 and 1, giving 41C291.
TEST(TemicDriver, PassFromTimePacksTheMomentIntoHexadecimal) {
    struct Case {
        int y, mo, d, h, mi;
        const char* pass;
    } cases[] = {
        {2024, 7, 1, 9, 5, "41C291"},
        {2008, 1, 1, 0, 0, "4200"},        // year term 0: no leading zeros
        {2070, 12, 31, 23, 59, "FB3F7E"},  // every field at its largest
        {2071, 3, 4, 5, 6, "C851"},        // the year term wraps at 63
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeLockPassFromTime(EncodeDateValue(c.y, c.mo, c.d) + EncodeTimeValue(c.h, c.mi)), c.pass)
            << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi;
}

// Dates go in as yyyymmdd numbers and times as hhmm, so 905 needs its leading zero restored.
// Malformed UTF-8 becomes U+FFFD while the valid characters around it are kept.
TEST(TemicDriver, ValuesTakeTheLibrarysTextForms) {
    EXPECT_EQ(TemicDateText(20180527), "18-05-27");
    EXPECT_EQ(TemicDateText(20300102), "30-01-02");
    EXPECT_EQ(TemicTimeText(905), "09:05:00");
    EXPECT_EQ(TemicTimeText(2359, 7), "23:59:07");
    EXPECT_EQ(TemicWide("A1"), u"A1");
    EXPECT_EQ(TemicWide("كود"), u"كود");
    EXPECT_EQ(TemicWide("\xF0\x9F\x94\x91"), u"\U0001F511");  // outside the basic plane: a surrogate pair
    EXPECT_EQ(TemicWide("a\xC3"), u"a\uFFFD");                // a cut sequence
    EXPECT_EQ(TemicWide("\x80z"), u"\uFFFDz");
}

}  // namespace
