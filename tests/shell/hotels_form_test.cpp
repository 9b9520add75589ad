#include "shell/hotels_form.h"

#include <gtest/gtest.h>

#include "database/password_hash.h"
#include "foundation/letter_pair.h"
#include "master_fixture.h"
#include "shell/login.h"
#include "shell/user_security.h"

using mastertest::kNoRight;
using mastertest::rights;

namespace {

class HotelListTest : public mastertest::MasterFormTest {
protected:
    // Before any login: the road that opens the editor on an empty database, in a session that
    // proved its right to the database's first hotel.
    void loggedOut() {
        m().LoggedIn = false;
        m().UserInfo.User_id = 0;
        m().CurrentDBName = "Fresh";
        m().FirstHotelDataSource = "Fresh";
    }
    THotelList* open(int hotel, const std::string& password = "") {
        ts().run([&] { OpenHotelList(hotel, "", password); });
        return shown<THotelList>();
    }
    // Fills every box with a valid value.
    void fill(THotelList& f, const std::string& name = "Grand") {
        ts().type(f.xHotelName, name).type(f.xHotelPass, "secret").type(f.AdminGroup, "Managers");
        ts().type(f.UserName, "boss").type(f.Password1, "pw-1").type(f.Password2, "pw-1");
    }
    long long rowsOf(const char* table, int hotel) {
        return count(std::string("SELECT COUNT(*) FROM ") + table + " WHERE Hotel_id = ?", {hotel});
    }
    // The database's administrators of hotel 0: Chief with every main right, Clerk with one.
    void addDatabaseAdministrators() {
        exec(
            "INSERT INTO secUsers (Hotel_id, User_id, Parent_id, User_name, Features) VALUES (0, 1, 0, 'Admins', "
            "4095)");
        exec(
            "INSERT INTO secUsers (Hotel_id, User_id, Parent_id, User_name, User_pass, Features) "
            "VALUES (0, 2, 1, 'Chief', ?, 4095)",
            {HashUserPassword("chief-pw")});
        exec(
            "INSERT INTO secUsers (Hotel_id, User_id, Parent_id, User_name, User_pass, Features) "
            "VALUES (0, 3, 1, 'Clerk', ?, 1)",
            {HashUserPassword("clerk-pw")});
        m().CurrentDBName = "Chain";
        LoginThrottle().Reset();
        RegisterHotelList();
    }
    // The login dialog at hotel 0; the tries it has left.
    int loginAtHotelZero(const char* user, const char* password) {
        ts().run([] { OpenSecLogin({}); });
        auto& dlg = ts().form<TSecLogin>();
        ts().type(dlg.xHotelNo, "0").type(dlg.XUserName, user).type(dlg.XPassword, password).click(dlg.btnOk);
        const int triesLeft = dlg.TriesLeft;
        ts().closeForm(dlg);
        return triesLeft;
    }
    void addHotel(int id, const std::string& password) {
        exec("INSERT INTO Hotels (Hotel_id, Parent_id, Hotel_name, Hotel_pass) VALUES (?, 0, ?, ?)",
             {id, "Hotel " + std::to_string(id), EncodeLetterPairs(password)});
        exec(
            "INSERT INTO secUsers (Hotel_id, User_id, Parent_id, User_name, Features) VALUES (?, 1, 0, 'Admins', 4095)",
            {id});
    }
};

}  // namespace

TEST_P(HotelListTest, FirstStartSeedsTheHotelItsAdministratorAndItsListsThenASecondHotelItsOwn) {
    loggedOut();
    m().FirstHotelDataSource = "Other";
    EXPECT_EQ(open(0), nullptr) << "the right to another database's first hotel is none to this one";
    EXPECT_EQ(lastMessage(), kNoRight);
    loggedOut();
    THotelList* f = open(0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->xHotelId.text(), "1");
    EXPECT_EQ(f->xHotelName.text(), "Hotel Name");
    EXPECT_TRUE(f->gbAdmin.visible());
    fill(*f);
    ts().click(f->btnSave);
    EXPECT_EQ(shown<THotelList>(), nullptr) << lastMessage();

    EXPECT_EQ(scalar("SELECT Hotel_pass FROM Hotels WHERE Hotel_id = 1").toString(), EncodeLetterPairs("secret"));
    EXPECT_EQ(scalar("SELECT Hotel_name FROM Hotels WHERE Hotel_id = 1").toString(), "Grand");
    db::Recordset users = conn().query(
        "SELECT User_id, Parent_id, User_name, User_pass, Features FROM secUsers WHERE Hotel_id = 1 ORDER BY User_id");
    ASSERT_EQ(users.recordCount(), 2u);
    users.first();
    EXPECT_EQ(users.field("User_name").toString(), "Managers");
    EXPECT_EQ(users.field("Parent_id").toInt(), 0);
    EXPECT_EQ(users.field("Features").toInt(), 4095);
    users.next();
    EXPECT_EQ(users.field("User_id").toInt(), 2);
    EXPECT_EQ(users.field("Parent_id").toInt(), 1);
    EXPECT_EQ(users.field("User_name").toString(), "boss");
    EXPECT_TRUE(VerifyUserPassword(users.field("User_pass").toString(), "pw-1").ok);
    EXPECT_EQ(rowsOf("List_Names", 1), 11);
    const long long items = rowsOf("Lists", 1);
    EXPECT_GT(items, 200);

    // A second hotel, made by a logged-in administrator, gets the next number and copies of its own.
    m().LoggedIn = true;
    m().UserInfo.User_id = 2;
    f = open(0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->xHotelId.text(), "2");
    fill(*f, "Annex");
    ts().click(f->btnSave);
    EXPECT_EQ(shown<THotelList>(), nullptr) << lastMessage();
    EXPECT_EQ(rowsOf("secUsers", 2), 2);
    EXPECT_EQ(rowsOf("List_Names", 2), 11);
    EXPECT_EQ(rowsOf("Lists", 2), items);
    EXPECT_EQ(rowsOf("secUsers", 1), 2) << "the first hotel is left as it was";
    EXPECT_EQ(rowsOf("Lists", 1), items);
}

TEST_P(HotelListTest, EachRefusedSaveNamesItsFaultAndWritesNothing) {
    loggedOut();
    const struct {
        const char* box;
        const char* value;
        const char* message;
    } cases[] = {
        {"Password2", "pw-2", "Password mismatch. Please confirm password."},
        {"AdminGroup", "   ", "Please enter suggested administrators group name."},
        {"UserName", "", "Please enter user name."},
        {"Password1", " ", "Please enter password with confirmation."},
        {"UserName", "bo|ss", kInvalidUserNameE},
        {"xHotelName", "", "Incorrect Hotel Name "},
        {"xHotelPass", "", "Incorrect Hotel Password"},
        {"xHotelPass", "0123456789abcdef", "The text of \"Hotel password\" is longer than 15 characters."},
    };
    for (const auto& c : cases) {
        THotelList* f = open(0);
        ASSERT_NE(f, nullptr) << c.message;
        fill(*f);
        ts().type(dynamic_cast<web::Edit&>(*f->find(c.box)), c.value).click(f->btnSave);
        EXPECT_EQ(lastMessage(), c.message);
        EXPECT_EQ(shown<THotelList>(), f) << "the dialog stays with the typed values";
        EXPECT_EQ(count("SELECT COUNT(*) FROM Hotels"), 0) << c.message;
        EXPECT_EQ(count("SELECT COUNT(*) FROM secUsers"), 0) << c.message;
        // The close box asks about what was typed; No drops it.
        ts().closeForm(*f);
        EXPECT_EQ(ts().openDialog()["text"], "Save changes?") << c.message;
        ts().answer(web::mrNo);
        EXPECT_EQ(shown<THotelList>(), nullptr) << c.message;
    }
}

// A new hotel's administrator gets the password typed for him: the boxes offer none, and the one
// every installation starts with is refused.
TEST_P(HotelListTest, TheNewAdministratorsPasswordIsTypedAndNeverTheShippedOne) {
    loggedOut();
    THotelList* f = open(0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Password1.text(), "");
    EXPECT_EQ(f->Password2.text(), "");
    for (const char* typed : {"", "947"}) {
        fill(*f);
        ts().type(f->Password1, typed).type(f->Password2, typed).click(f->btnSave);
        EXPECT_EQ(lastMessage(), *typed ? "That password is the one every installation starts with, so anyone "
                                          "could log in with it. Type another."
                                        : "Please enter password with confirmation.");
        EXPECT_EQ(shown<THotelList>(), f);
        EXPECT_EQ(count("SELECT COUNT(*) FROM Hotels"), 0) << typed;
        EXPECT_EQ(count("SELECT COUNT(*) FROM secUsers"), 0) << typed;
    }
}

TEST_P(HotelListTest, AnExistingHotelOpensOnlyWithItsPasswordAndNeverSendsIt) {
    addHotel(1, "s3cret");
    EXPECT_EQ(open(1, "wrong"), nullptr);
    EXPECT_EQ(lastMessage(), "You don not have the premission to connect this hotel ");

    THotelList* f = open(1, "s3cret");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->xHotelName.text(), "Hotel 1");
    EXPECT_EQ(f->xHotelPass.text(), "");
    EXPECT_FALSE(f->gbAdmin.visible()) << "the hotel has users already";
    const std::string sent = sentText();
    EXPECT_EQ(sent.find("s3cret"), std::string::npos);
    EXPECT_EQ(sent.find(EncodeLetterPairs("s3cret")), std::string::npos);

    // An empty password box keeps the password; the administrator boxes are neither checked nor used.
    ts().type(f->xHotelName, "Renamed").type(f->Password2, "other").click(f->btnSave);
    EXPECT_EQ(shown<THotelList>(), nullptr) << lastMessage();
    EXPECT_EQ(scalar("SELECT Hotel_name FROM Hotels WHERE Hotel_id = 1").toString(), "Renamed");
    EXPECT_EQ(scalar("SELECT Hotel_pass FROM Hotels WHERE Hotel_id = 1").toString(), EncodeLetterPairs("s3cret"));
    EXPECT_EQ(rowsOf("secUsers", 1), 1);
    EXPECT_EQ(rowsOf("List_Names", 1), 0) << "nothing is seeded again";

    f = open(1, "s3cret");
    ASSERT_NE(f, nullptr);
    ts().type(f->xHotelPass, "n3w").click(f->btnSave);
    EXPECT_EQ(scalar("SELECT Hotel_pass FROM Hotels WHERE Hotel_id = 1").toString(), EncodeLetterPairs("n3w"));
}

TEST_P(HotelListTest, OnlyTheFirstHotelIsMadeBeforeALoginAndAfterItTheRightsDecide) {
    loggedOut();
    addHotel(1, "s3cret");
    EXPECT_EQ(open(0), nullptr);
    EXPECT_EQ(lastMessage(), kNoRight);

    m().LoggedIn = true;
    m().UserInfo.User_id = 2;
    permissions({rights("Hotel_List", true, false, true)});
    EXPECT_EQ(open(0), nullptr);
    EXPECT_EQ(lastMessage(), kNoRight);
    permissions({rights("Hotel_List", true, true, false)});
    EXPECT_EQ(open(1, "s3cret"), nullptr);
    EXPECT_EQ(lastMessage(), kNoRight);
    EXPECT_NE(open(0), nullptr);
}

// The road of the database's first hotel serves the later ones too: hotel number 0 with the database
// administrator's account, checked and counted like any login, opens the editor on a new hotel for one
// save, as far as that account's rights on the hotel list allow it.
TEST_P(HotelListTest, TheDatabaseAdministratorAddsAnotherHotelThroughHotelZero) {
    addHotel(1, "s3cret");
    m().LoggedIn = false;
    m().UserInfo.User_id = 0;
    addDatabaseAdministrators();

    EXPECT_EQ(loginAtHotelZero("Chief", "wrong"), 2);
    EXPECT_EQ(lastMessage(), "Incorrect user name or password.");
    EXPECT_EQ(shown<THotelList>(), nullptr);
    EXPECT_EQ(loginAtHotelZero("Clerk", "clerk-pw"), 2) << "a user without every main right is none";
    EXPECT_EQ(shown<THotelList>(), nullptr);

    EXPECT_EQ(loginAtHotelZero("Chief", "chief-pw"), 3);
    THotelList* f = shown<THotelList>();
    ASSERT_NE(f, nullptr) << lastMessage();
    EXPECT_EQ(f->xHotelId.text(), "2");
    EXPECT_TRUE(f->gbAdmin.visible()) << "the new hotel's first administrator is asked for";
    EXPECT_EQ(f->Password1.text(), "") << "his password is typed, never offered";
    fill(*f, "Annex");
    ts().click(f->btnSave);
    EXPECT_EQ(shown<THotelList>(), nullptr) << lastMessage();
    EXPECT_EQ(scalar("SELECT Hotel_name FROM Hotels WHERE Hotel_id = 2").toString(), "Annex");
    EXPECT_EQ(rowsOf("secUsers", 2), 2);
    EXPECT_EQ(rowsOf("List_Names", 2), 11);
    EXPECT_GT(rowsOf("Lists", 2), 200);
    EXPECT_EQ(rowsOf("secUsers", 1), 1) << "the first hotel is left as it was";
    EXPECT_FALSE(m().LoggedIn) << "making a hotel logs nobody in";

    // The login was good for that one hotel: the next one takes the password again.
    EXPECT_EQ(open(0), nullptr);
    EXPECT_EQ(lastMessage(), kNoRight);

    // An administrator whose rights on the hotel list leave out Add is told so, and no try is used.
    exec("INSERT INTO secUsersList (Hotel_id, User_id, Sec_ID, Sec_name, Features) VALUES (0, 2, 1, 'Hotel_List', ?)",
         {ScreenPermsToFeatures(rights("Hotel_List", true, false, true))});
    EXPECT_EQ(loginAtHotelZero("Chief", "chief-pw"), 3);
    EXPECT_EQ(lastMessage(), kNoRight);
    EXPECT_EQ(shown<THotelList>(), nullptr);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Hotels"), 2);
    SetHotelListOpener({});
    LoginThrottle().Reset();
}

// The page of a browser logged in as a clerk who may not add hotels: the database's administrator
// logging in at hotel 0 there adds one by his own right, and the clerk gets none of it.
TEST_P(HotelListTest, TheDatabaseAdministratorAddsAHotelOnAPageLoggedInAsAClerk) {
    addHotel(1, "s3cret");
    permissions({rights("Hotel_List", true, false, false)});
    addDatabaseAdministrators();

    EXPECT_EQ(loginAtHotelZero("Chief", "chief-pw"), 3);
    THotelList* f = shown<THotelList>();
    ASSERT_NE(f, nullptr) << lastMessage();
    fill(*f, "Annex");
    ts().click(f->btnSave);
    EXPECT_EQ(shown<THotelList>(), nullptr) << lastMessage();
    EXPECT_EQ(scalar("SELECT Hotel_name FROM Hotels WHERE Hotel_id = 2").toString(), "Annex");

    EXPECT_EQ(open(0), nullptr) << "the clerk's own right decides again";
    EXPECT_EQ(lastMessage(), kNoRight);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Hotels"), 2);
    SetHotelListOpener({});
    LoginThrottle().Reset();
}

TEST_P(HotelListTest, CancelOnTheFirstStartBeginsTheSessionAgain) {
    // A session of its own: the restart ends it.
    web::TestSession first([](web::WebSession& s) { return std::make_unique<TUniMainModule>(s); });
    first.run([&] {
        auto& module = first.session().module<TUniMainModule>();
        module.Conn.SetOpener([this](const auto&) { return tdb_.openAnother(); });
        module.Conn.Open();
        module.CurrentDBName = module.FirstHotelDataSource = "Fresh";
        OpenHotelList(0, "", "");
    });
    first.click(first.form<THotelList>().btnCancel);
    EXPECT_TRUE(first.session().restartRequested());
    EXPECT_EQ(count("SELECT COUNT(*) FROM Hotels"), 0);
}

VW_INSTANTIATE_ENGINES(HotelListTest);
