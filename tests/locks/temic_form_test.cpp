// The Temic card form in a logged-in session: its right, the values it takes from the program INI
// file, what a press hands the fake lock library, and how a missing library or a bad box ends.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "foundation/ini_file.h"
#include "foundation/paths.h"
#include "foundation/screen_registry.h"
#include "locks/temic_forms.h"
#include "session/session_test_fixture.h"

namespace {

constexpr const char* kScreen = "Temic_Hotel_Lock_v20";

class TemicFormTest : public ::testing::Test, public sessiontest::SessionHost {
protected:
    // The session clock stands at 1 July 2024, 09:05. The expected values below follow from it: a
    // checkout ten days later (20240711) at 905, and the pass 41C291.
    TemicFormTest() : SessionHost(sessiontest::moment(2024, 7, 1, 9, 5)) {
        m().LoggedIn = true;
        m().UserInfo.User_id = 2;
        allow(true);
        // dlopen counts references per library, so this handle and the one the form gets for the
        // same path share one copy of the fake's data. That is how last_ and calls_ can see what
        // the form sent.
        fake_ = dlopen(FAKE_TEMIC_PATH, RTLD_NOW);
        reset_ = reinterpret_cast<void (*)(int, int, int)>(dlsym(fake_, "FakeTemicReset"));
        calls_ = reinterpret_cast<int (*)()>(dlsym(fake_, "FakeTemicCalls"));
        last_ = reinterpret_cast<const char* (*)()>(dlsym(fake_, "FakeTemicLastCall"));
        reset_(0, 0, 0);
    }
    ~TemicFormTest() override { dlclose(fake_); }

    void allow(bool open) { m().Permissions = {TzSecUsersFormPreviliges{kScreen, "", "", open, false, false, false}}; }
    void library(const std::string& path) { IniFile(ProgramIniFile()).WriteString("Temic", "Library", path); }
    // The form lookup throws when no such form is open; turned into null here, a refused opening
    // can be tested like a value.
    TRFT20DPForm* open() {
        run([] { OpenTemicHotelLock(); });
        try {
            return &ts().form<TRFT20DPForm>();
        } catch (const std::out_of_range&) {
            return nullptr;
        }
    }
    std::string lastMessage() {
        auto all = ts().messages();
        return all.empty() ? std::string() : all.back();
    }

    void* fake_;
    void (*reset_)(int, int, int);
    int (*calls_)();
    const char* (*last_)();
};

TEST_F(TemicFormTest, OpensOnlyWithTheRightAndStartsFromTheSettings) {
    allow(false);
    EXPECT_EQ(open(), nullptr);

    allow(true);
    library(FAKE_TEMIC_PATH);
    IniFile(ProgramIniFile()).WriteString("Temic", "SystemCode", "11223344");
    TRFT20DPForm* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->EditSystemCode.text(), "11223344");
    EXPECT_EQ(f->EditCardPass.text(), "3C71E5B20D4A");
    EXPECT_TRUE(f->lblLibrary.caption().empty());
    EXPECT_EQ(f->DTPSDOut.date(), 20240711);
    EXPECT_EQ(f->DTPSTOut.time(), 905);
    // The keys a hotel may change are written out with the values every installation started with.
    IniFile ini(ProgramIniFile());
    // The empty default makes a missing key read as "", so a match shows that opening the form
    // wrote it.
    EXPECT_EQ(ini.ReadString("Temic", "Pass", ""), "907634");
    EXPECT_EQ(ini.ReadString("Temic", "Address", ""), "82889798288");
    EXPECT_TRUE(ts().messages().empty());
}

TEST_F(TemicFormTest, GuestCardHandsTheBoxesToTheLibraryAndShowsItsAnswer) {
    library(FAKE_TEMIC_PATH);
    TRFT20DPForm* f = open();
    ASSERT_NE(f, nullptr);
    // The blanks around the pass are dropped on the way: the library gets 123456. The untouched
    // checkout boxes, 20240711 and 905, arrive as 24-07-11 and 09:05:00.
    ts().type(f->EditCardNo, "305").type(f->EditPass, "  123456 ");
    ts().click(f->btnGuestCard);
    EXPECT_EQ(std::string(last_()),
              "KeyCard(1,305,4,1,3C71E5B20D4A,7E41C96B,1,123456,82889798288,18-05-27,00:00:00,24-07-11,09:05:00,"
              "3,1,0,1,0,255,255,255,0,0,0,255)");
    EXPECT_EQ(lastMessage(), "Proccess Done");

    // Ending the earlier cards: the pass is made from this moment and shown.
    reset_(12, 0, 0);
    ts().type(f->CheckBoxTerminateOld, true);
    ts().click(f->btnGuestCard);
    EXPECT_EQ(f->EditPass.text(), "41C291");
    EXPECT_NE(std::string(last_()).find(",41C291,"), std::string::npos);
    EXPECT_NE(std::string(last_()).find(",1,255)"), std::string::npos);
    EXPECT_EQ(lastMessage(), "Issue Failded  .Code : 12");

    ts().click(f->btnReadCard);
    EXPECT_EQ(std::string(last_()), "ReadMessage(1,4,1,3C71E5B20D4A,7E41C96B)");
    EXPECT_EQ(lastMessage(), "Done : 0");
}

TEST_F(TemicFormTest, BadBoxesAndAWithdrawnRightSendNothing) {
    library(FAKE_TEMIC_PATH);
    TRFT20DPForm* f = open();
    ASSERT_NE(f, nullptr);
    ts().type(f->EditV8, "25x");
    ts().click(f->btnGuestCard);
    EXPECT_NE(lastMessage().find("'25x' is not a valid integer value (V8)"), std::string::npos);
    // V8 is put right again, so that the empty hotel code is the one thing left to refuse.
    ts().type(f->EditV8, "255").type(f->EditHotelCode, "");
    ts().click(f->btnGuestCard);
    EXPECT_EQ(lastMessage(), "Hotel code or system code error !");
    ts().type(f->EditHotelCode, "1");
    // Taken away while the form is open, the right is missed at the next action, which closes it.
    for (bool read : {false, true}) {
        allow(true);
        // The refused press of the first round closed the form, so the second round needs a new
        // one for the other button.
        if (read) f = open();
        ASSERT_NE(f, nullptr);
        allow(false);
        ts().click(read ? f->btnReadCard : f->btnGuestCard);
        EXPECT_EQ(lastMessage(),
                  "You no longer have permission to open \"Temic Hotel Lock v20\", so its window was closed.");
        EXPECT_EQ(open(), nullptr);
    }
    EXPECT_EQ(calls_(), 0);
}

TEST_F(TemicFormTest, MissingLibraryIsReportedAndTheFormStaysUsable) {
    library("libfake_temic.so");
    TRFT20DPForm* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(ts().messages().empty());
    EXPECT_NE(f->lblLibrary.caption().find("full path"), std::string::npos);
    for (web::Button* b : {&f->btnGuestCard, &f->btnReadCard}) {
        // Cleared for each button, so that the message found is its own and not the one from the
        // button before.
        ts().clearSent();
        ts().click(*b);
        EXPECT_NE(lastMessage().find("full path"), std::string::npos);
    }
    EXPECT_EQ(calls_(), 0);
    ts().click(f->btnClose);
    EXPECT_THROW(ts().form<TRFT20DPForm>(), std::out_of_range);
}

TEST_F(TemicFormTest, ClosingTheFormLetsTheLibraryGo) {
    library(FAKE_TEMIC_PATH);
    TRFT20DPForm* f = open();
    ASSERT_NE(f, nullptr);
    ts().click(f->btnClose);
    // The library leaves memory when its last reference goes, so the test gives up its own before
    // asking whether the form still holds one.
    dlclose(fake_);
    // RTLD_NOLOAD loads nothing and yields a handle just when the library is still resident. Such
    // a handle counts as a reference too, hence the dlclose below.
    void* still = dlopen(FAKE_TEMIC_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (still) dlclose(still);
    // The destructor closes fake_, so it needs a live handle again.
    fake_ = dlopen(FAKE_TEMIC_PATH, RTLD_NOW);
    EXPECT_EQ(still, nullptr);
}

}  // namespace
