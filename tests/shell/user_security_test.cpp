/*
 * Runs the account, login and built-in administrator rules against a real test database, then the
 * login throttle against times passed in by hand. The database tests share one fixture, which
 * seeds hotel 1, pins the clock and points the program paths at a temporary directory. Their calls
 * act for whoever Actor points at and in whichever hotel Hotel_Id names, so tests switch these two
 * to change the caller or the hotel. Results are checked both through the returned codes and by
 * reading the tables directly. State that outlives a test, such as the paths, the clock, the hash
 * probe and the shared throttle, has to be put back.
 */
#include "shell/user_security.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <map>
#include <optional>
#include <thread>

#include "database/hotel_seed.h"
#include "database/password_hash.h"
#include "database/schema.h"
#include "foundation/dates.h"
#include "foundation/ini_file.h"
#include "foundation/letter_pair.h"
#include "foundation/paths.h"
#include "platform/db/connection_pool.h"
#include "support/company_seed.h"
#include "support/test_db.h"

namespace {

using namespace std::chrono_literals;

constexpr int kToday = 20240615;

// Hotel 1 as a new hotel gets it: group 1 "Administrators" and user 2 "Admin" (password "947"),
// both with every right; plus a clerks group 10 with user 11 "Sara" (password "s3cret", no rights).
class UserSecurityTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        // The old paths and clock are kept before they are replaced, because both outlive the
        // fixture and TearDown hands them back. The paths move first, so that INI reads and writes
        // during the seeding land in the temporary directory.
        previousPaths_ = GetProgramPaths();
        SetSessionPaths(dir_.str());
        // Time stands still at 10:00 on 15 June 2024. The expiry cases are written against this
        // day, so moving it changes which accounts count as expired.
        previousClock_ = SetClock([] { return EncodeDateValue(2024, 6, 15) + EncodeTimeValue(10, 0, 0); });
        ASSERT_EQ(InitHotelData(conn_, 1, EncodeLetterPairs("Administrators"), EncodeLetterPairs("Admin"),
                                EncodeLetterPairs("947")),
                  "");
        exec("INSERT INTO secUsers (Hotel_id, User_id, Parent_id, User_name, Features) VALUES (1, 10, 0, 'Clerks', 0)");
        exec(
            "INSERT INTO secUsers (Hotel_id, User_id, Parent_id, User_name, User_pass, Features) "
            "VALUES (1, 11, 10, 'Sara', ?, 0)",
            {HashUserPassword("s3cret")});
        // The rights are filled into admin_ in memory and Actor only points at it. A test can
        // therefore take a right away by changing admin_, without setting Actor again.
        security_.Hotel_Id = 1;
        admin_.User_id = 2;
        admin_.User_name = "Admin";
        FeaturesToUserPerms(kFeaturesAll, admin_);
        security_.Actor = &admin_;
    }
    void TearDown() override {
        SetClock(previousClock_);
        SetProgramPaths(previousPaths_);
    }

    void exec(const std::string& sql, db::Params params = {}) { db_.conn().exec(sql, params); }
    db::Variant scalar(const std::string& sql, db::Params params = {}) { return db_.conn().scalar(sql, params); }
    std::string storedPass(int hotel, int user) {
        return scalar("SELECT User_pass FROM secUsers WHERE Hotel_id = ? AND User_id = ?", {hotel, user}).toString();
    }
    // Gives a user's screen rights in hotel 1 as "Sec_ID:Sec_name:Features", ordered by Sec_ID, so
    // one comparison covers numbering, names and rights. A row with number 1, screen Rent_Edit and
    // value 5 reads "1:Rent_Edit:5".
    std::vector<std::string> screenRows(int user) {
        std::vector<std::string> out;
        db::Recordset rs = db_.conn().query(
            "SELECT Sec_ID, Sec_name, Features FROM secUsersList WHERE Hotel_id = 1 AND User_id = ? ORDER BY Sec_ID",
            {user});
        for (auto& row : rs.rows())
            out.push_back(row[0].toString() + ":" + row[1].toString() + ":" + row[2].toString());
        return out;
    }

    testsupport::TempDir dir_;
    ProgramPaths previousPaths_;
    ClockFunction previousClock_;
    // The order of these members matters: conn_ is built on the connection of db_, and security_
    // on conn_. C++ constructs in declaration order and destroys in reverse, so each one outlives
    // what refers to it.
    testsupport::TestDatabase db_{GetParam(), testsupport::companySeed()};
    Tx11AdoConnection conn_{db_.conn()};
    TUserSecurity security_{conn_};
    TzSecUserInfo admin_;
};

TEST_P(UserSecurityTest, LoginChecksNamePasswordKindAndExpiry) {
    // Expired is a flag that shuts the account whatever the date, while Expires switches on the
    // check of Expire_date. Users 13 and 14 differ only in name, number and date, which puts the
    // limit between them: 20240614 is over on the pinned day, 20240615 still logs in.
    exec(
        "INSERT INTO secUsers (Hotel_id, User_id, Parent_id, User_name, User_pass, Expired) VALUES (1, 12, 10, "
        "'Old', ?, 1)",
        {HashUserPassword("pw")});
    exec(
        "INSERT INTO secUsers (Hotel_id, User_id, Parent_id, User_name, User_pass, Expires, Expire_date) VALUES "
        "(1, 13, 10, 'Temp', ?, 1, 20240614)",
        {HashUserPassword("pw")});
    exec(
        "INSERT INTO secUsers (Hotel_id, User_id, Parent_id, User_name, User_pass, Expires, Expire_date) VALUES "
        "(1, 14, 10, 'Today', ?, 1, 20240615)",
        {HashUserPassword("pw")});
    // The row of the built-in administrator has to exist before the cases run. Otherwise the
    // "Admins" case would be refused merely because the name is unknown.
    ASSERT_TRUE(security_.EnsureAdminRow());
    struct Case {
        const char* name;
        const char* password;
        TLoginCheck expected;
        int userId;
    } cases[] = {
        {"Admin", "947", TLoginCheck::Ok, 2},
        {"admin ", "947", TLoginCheck::Ok, 2},  // case and trailing blanks as the earlier databases compared
        {" Admin", "947", TLoginCheck::Wrong, 0},
        {"Admin", "948", TLoginCheck::Wrong, 0},
        {"Admin", "", TLoginCheck::Wrong, 0},
        {"Nobody", "947", TLoginCheck::Wrong, 0},
        {"Administrators", "", TLoginCheck::Wrong, 0},  // a group
        {"Admins", "qorby", TLoginCheck::Wrong, 0},     // the built-in administrator
        {"Old", "pw", TLoginCheck::Expired, 0},
        {"Old", "bad", TLoginCheck::Wrong, 0},  // a wrong password does not tell that the account expired
        {"Temp", "pw", TLoginCheck::Expired, 0},
        {"Today", "pw", TLoginCheck::Ok, 14},
    };
    for (const Case& c : cases) {
        // The start value is neither 0 nor a user's number, so the expected 0 shows that a refused
        // login also writes the id.
        int id = -5;
        EXPECT_EQ(security_.CheckLogin(c.name, c.password, &id), c.expected) << c.name << "/" << c.password;
        EXPECT_EQ(id, c.userId) << c.name;
    }
    // Login_User takes letter-pair encoded texts, whereas CheckLogin and IsAccountValid take plain
    // ones.
    EXPECT_TRUE(security_.Login_User(EncodeLetterPairs("Sara"), EncodeLetterPairs("s3cret")));
    security_.Hotel_Id = 2;
    EXPECT_FALSE(security_.IsAccountValid("Admin", "947")) << "another hotel";
    // This connection was never opened. The answer has to be NoAccess, so that a missing database
    // is not reported to the user as a wrong password.
    Tx11AdoConnection closed;
    TUserSecurity offline(closed);
    EXPECT_EQ(offline.CheckLogin("Admin", "947"), TLoginCheck::NoAccess);
}

TEST_P(UserSecurityTest, LegacyLetterPairPasswordLogsInOnceAndIsRehashed) {
    // Puts the older letter-pair encoding in place of the hash that SetUp stored. Such a password
    // must still open the account, and only a successful login may convert it.
    exec("UPDATE secUsers SET User_pass = ? WHERE Hotel_id = 1 AND User_id = 11", {EncodeLetterPairs("s3cret")});
    EXPECT_FALSE(security_.IsAccountValid("Sara", "wrong"));
    EXPECT_EQ(storedPass(1, 11), EncodeLetterPairs("s3cret")) << "a failed try changes nothing";

    EXPECT_TRUE(security_.IsAccountValid("Sara", "s3cret"));
    // Kept to compare with the column after the next login: a password that is already hashed must
    // not be written again.
    const std::string stored = storedPass(1, 11);
    EXPECT_TRUE(IsPasswordHash(stored));
    EXPECT_TRUE(security_.IsAccountValid("Sara", "s3cret"));
    EXPECT_EQ(storedPass(1, 11), stored) << "a current hash is kept";
}

TEST_P(UserSecurityTest, AccountTextsCarryTheRecordAndTheScreenRows) {
    std::string account, screens;
    // Looked up in lower case on purpose: the returned record has to carry the name as stored, not
    // as typed.
    security_.GetAccountInfo("sara", account, screens);
    EXPECT_EQ(TextToAccount(account).User_id, 11);
    EXPECT_EQ(TextToAccount(account).User_name, "Sara") << "the stored spelling";
    EXPECT_EQ(screens, "") << "no rows: the login allows every screen";

    // The row with Sec_ID 2 goes in first, yet the text must begin with Sec_ID 1. Features holds
    // one bit per right: 15 gives four TRUE, while 7 = 1 + 2 + 4 leaves the fourth FALSE.
    exec("INSERT INTO secUsersList (Hotel_id, User_id, Sec_ID, Sec_name, Features) VALUES (1, 11, 2, 'Rent_Edit', 15)");
    exec("INSERT INTO secUsersList (Hotel_id, User_id, Sec_ID, Sec_name, Features) VALUES (1, 11, 1, 'Cust_Edit', 7)");
    // Same user number in another hotel. If the hotel were left out of the query, "Other" would
    // show up in the text below.
    exec("INSERT INTO secUsersList (Hotel_id, User_id, Sec_ID, Sec_name, Features) VALUES (2, 11, 1, 'Other', 0)");
    security_.GetAccountInfo(11, account, screens);
    EXPECT_EQ(screens, "Cust_Edit|TRUE|TRUE|TRUE|FALSE|Rent_Edit|TRUE|TRUE|TRUE|TRUE");

    std::string encAccount, encScreens;
    security_.GetUserInfo(11, encAccount, encScreens);
    EXPECT_EQ(DecodeLetterPairs(encAccount), account);
    EXPECT_EQ(DecodeLetterPairs(encScreens), screens);
    // Both strings still hold user 11's texts from the call before, so the empty result shows that
    // an unknown number clears them.
    security_.GetUserInfo(99, encAccount, encScreens);
    EXPECT_EQ(encAccount + encScreens, "");
}

// Each write asks for its own right; a refusal writes nothing.
TEST_P(UserSecurityTest, WritesCheckTheActorsMainRights) {
    // A group without members, so that deleting it is decided by the actor's rights and not by
    // HasMembers.
    exec("INSERT INTO secUsers (Hotel_id, User_id, Parent_id, User_name, Features) VALUES (1, 20, 0, 'Empty', 0)");
    // The actions capture nothing and get the TUserSecurity as an argument. That lets the loop at
    // the end turn them into plain function pointers.
    auto newGroup = [](TUserSecurity& s) {
        TUserAccountRec g;
        g.User_name = "Night";
        return s.SaveAccount(g);
    };
    auto newUser = [](TUserSecurity& s) {
        TUserAccountRec u;
        u.Parent_id = 10;
        u.User_name = "Omar";
        u.Features = 0;
        return s.SaveAccount(u, "pw");
    };
    // Reads the row first and changes one field, so the refusal can only be about that change and
    // not about an incomplete record.
    auto renameUser = [](TUserSecurity& s) {
        TUserAccountRec u;
        s.ReadAccount(11, u);
        u.User_name = "Sarah";
        return s.SaveAccount(u);
    };
    auto giveRights = [](TUserSecurity& s) {
        TUserAccountRec u;
        s.ReadAccount(11, u);
        u.Features = kFeatureCanViewUserLog;
        return s.SaveAccount(u);
    };
    auto deleteUser = [](TUserSecurity& s) { return s.DeleteAccount(11); };
    auto deleteGroup = [](TUserSecurity& s) { return s.DeleteAccount(20); };
    struct Case {
        const char* what;
        int missing;  // the right the actor lacks
        std::function<TAccountResult(TUserSecurity&)> action;
    };
    // Adding a group or a user appears twice because it takes two rights, the one for adding and
    // the one for editing permissions. Lacking either must refuse it.
    const Case cases[] = {
        {"new group", kFeatureCanAddGroup, newGroup},    {"new group", kFeatureCanEditPerm, newGroup},
        {"new user", kFeatureCanAddUser, newUser},       {"new user", kFeatureCanEditPerm, newUser},
        {"rename user", kFeatureCanAddUser, renameUser}, {"give rights", kFeatureCanEditPerm, giveRights},
        {"delete user", kFeatureCanDelUser, deleteUser}, {"delete group", kFeatureCanDelGroup, deleteGroup},
    };
    // Joins the columns of all rows, in all hotels, into one text. Any change by a refused action
    // would show, also in a column or row the action was not meant to touch.
    auto snapshot = [&] {
        std::string out;
        db::Recordset rs = db_.conn().query("SELECT * FROM secUsers ORDER BY Hotel_id, User_id");
        for (auto& row : rs.rows())
            for (auto& v : row) out += v.toString() + "|";
        return out;
    };
    const std::string before = snapshot();
    for (const Case& c : cases) {
        // The actor has all rights but one, so a refusal proves that this single right is the one
        // asked for.
        FeaturesToUserPerms(kFeaturesAll & ~c.missing, admin_);
        EXPECT_EQ(c.action(security_), TAccountResult::NoRight) << c.what;
    }
    EXPECT_EQ(snapshot(), before);
    // No actor at all counts as an actor without rights.
    security_.Actor = nullptr;
    EXPECT_EQ(deleteUser(security_), TAccountResult::NoRight);

    security_.Actor = &admin_;
    FeaturesToUserPerms(kFeaturesAll, admin_);
    // The unary plus converts each lambda to a function pointer; without it the list would hold
    // six different types and not compile. The order matters too: user 11 is renamed and given
    // rights before he is deleted.
    for (auto* action : {+newGroup, +newUser, +renameUser, +giveRights, +deleteUser, +deleteGroup})
        EXPECT_EQ(action(security_), TAccountResult::Ok) << security_.ErrorMsg;
}

TEST_P(UserSecurityTest, SavingValidatesNamesAndStoresHashesAndScreens) {
    TUserAccountRec u;
    u.Parent_id = 10;
    u.Features = 0;
    // A name must contain something other than blanks, and neither a bar nor a line break. The bar
    // also separates the fields of the screen text.
    for (const char* name : {"", "   ", "a|b", "line\nbreak"}) {
        u.User_name = name;
        EXPECT_EQ(security_.SaveAccount(u, "pw"), TAccountResult::InvalidName) << name;
    }
    // Users, groups and the built-in administrator share one set of names, compared without regard
    // to case and trailing blanks.
    for (const char* name : {"SARA", "sara  ", "Administrators", "admins"}) {
        u.User_name = name;
        EXPECT_EQ(security_.SaveAccount(u, "pw"), TAccountResult::NameTaken) << name;
    }
    u.User_name = "Omar";
    // Without a password argument a new user is refused, while for an existing one it means the
    // old password stays, as checked further down.
    EXPECT_EQ(security_.SaveAccount(u), TAccountResult::EmptyPassword);
    u.Parent_id = 11;  // a user, not a group
    EXPECT_EQ(security_.SaveAccount(u, "pw"), TAccountResult::NotFound);
    u.Parent_id = 10;

    // The four flags become bits 1, 2, 4 and 8: true, false, true, false gives 1 + 4 = 5, and four
    // times true gives 15. Sec_ID comes from the position in the list, starting at 1.
    std::vector<TzSecUsersFormPreviliges> screens = {{"Rent_Edit", "", "", true, false, true, false},
                                                     {"Cust_Edit", "", "", true, true, true, true}};
    ASSERT_EQ(security_.SaveAccount(u, "omar pw", &screens), TAccountResult::Ok) << security_.ErrorMsg;
    // SaveAccount writes the new number back into the record. Saving the same record again below
    // therefore updates user 12 instead of adding another one.
    EXPECT_EQ(u.User_id, 12) << "the largest number plus one";
    EXPECT_TRUE(IsPasswordHash(storedPass(1, 12)));
    EXPECT_TRUE(security_.IsAccountValid("Omar", "omar pw"));
    EXPECT_EQ(screenRows(12), (std::vector<std::string>{"1:Rent_Edit:5", "2:Cust_Edit:15"}));

    // Renaming to its own name is no conflict; the screens are replaced as a whole.
    screens = {{"Units_List", "", "", true, true, false, false}};
    // The first argument is the account being named. Its own row is left out of the search for
    // duplicates, so a change of case alone is allowed.
    EXPECT_TRUE(security_.IsUserNameValid(12, "omar"));
    ASSERT_EQ(security_.SaveAccount(u, {}, &screens), TAccountResult::Ok);
    EXPECT_EQ(screenRows(12), (std::vector<std::string>{"1:Units_List:3"}));
    EXPECT_TRUE(security_.IsAccountValid("Omar", "omar pw")) << "no new password keeps the old one";

    TUserAccountRec builtIn;
    builtIn.User_id = -1;
    builtIn.User_name = "Admins";
    EXPECT_EQ(security_.SaveAccount(builtIn), TAccountResult::Reserved);
}

TEST_P(UserSecurityTest, UpdateAccountInfoTakesTheEncodedTexts) {
    TzSecUserInfo sara;
    sara.User_id = 11;
    sara.User_name = "Sara";
    sara.Parent_ID = 10;
    sara.secUser.CanViewUserLog = true;
    std::vector<TzSecUsersFormPreviliges> screens = {{"Cust_Edit", "", "", true, true, true, false},
                                                     {"Rent_Edit", "", "", true, true, true, true}};
    std::string account, permissions;
    // UserInfoToText gives plain texts, and UpdateAccountInfo expects both of them encoded, hence
    // the EncodeLetterPairs around each.
    UserInfoToText(sara, screens, account, permissions);
    ASSERT_TRUE(security_.UpdateAccountInfo(11, EncodeLetterPairs(account), EncodeLetterPairs(permissions)))
        << security_.ErrorMsg;
    EXPECT_EQ(scalar("SELECT Features FROM secUsers WHERE Hotel_id = 1 AND User_id = 11").toInt(),
              kFeatureCanViewUserLog);
    EXPECT_EQ(screenRows(11), (std::vector<std::string>{"1:Cust_Edit:7", "2:Rent_Edit:15"}));

    // An empty permission text leaves the screens alone.
    sara.secUser.CanViewUserLog = false;
    // An empty list gives nothing to store, and the call passes an empty permission text. The
    // account itself is still saved; only its screen rows stay as they were.
    UserInfoToText(sara, {}, account, permissions);
    ASSERT_TRUE(security_.UpdateAccountInfo(11, EncodeLetterPairs(account), ""));
    EXPECT_EQ(screenRows(11).size(), 2u);

    // Without an actor the text with a single screen must not take effect: two rows remain where a
    // replacement would have left one.
    security_.Actor = nullptr;
    EXPECT_FALSE(
        security_.UpdateAccountInfo(11, EncodeLetterPairs(account), EncodeLetterPairs("Jobs|TRUE|TRUE|TRUE|TRUE")));
    EXPECT_EQ(screenRows(11).size(), 2u);
}

TEST_P(UserSecurityTest, DeletingKeepsGroupsWithMembersAndTheLastUser) {
    EXPECT_FALSE(security_.CanDeleteUser(10, true));
    EXPECT_EQ(security_.DeleteAccount(10), TAccountResult::HasMembers);
    // Gives user 11 a screen row before he is deleted, so the check below can tell that his rows
    // go with him.
    exec("INSERT INTO secUsersList (Hotel_id, User_id, Sec_ID, Sec_name, Features) VALUES (1, 11, 1, 'Cust_Edit', 0)");
    EXPECT_EQ(security_.DeleteAccount(11), TAccountResult::Ok);
    EXPECT_TRUE(screenRows(11).empty()) << "a later user of that number inherits nothing";
    // The same call was refused above. It succeeds now because the group's only member is gone.
    EXPECT_EQ(security_.DeleteAccount(10), TAccountResult::Ok);
    EXPECT_FALSE(security_.CanDeleteUser(2, false));
    // With Sara deleted, Admin is the only user left in the hotel. Groups do not count as users
    // here, and having all rights does not help the actor.
    EXPECT_EQ(security_.DeleteAccount(2), TAccountResult::LastUser);
    EXPECT_EQ(security_.DeleteAccount(77), TAccountResult::NotFound);
}

TEST_P(UserSecurityTest, GroupRightsPassToItsUsers) {
    TUserAccountRec clerks;
    ASSERT_TRUE(security_.ReadAccount(10, clerks));
    clerks.Features = kFeatureCanAddUser | kFeatureCanDelUser;
    // Saving the group writes its rights into its members' rows as well. Sara started with 0 and
    // now holds the two rights, which together make 12.
    ASSERT_EQ(security_.SaveAccount(clerks), TAccountResult::Ok);
    EXPECT_EQ(scalar("SELECT Features FROM secUsers WHERE Hotel_id = 1 AND User_id = 11").toInt(), 12);

    // Zero takes the group's stored value, also when that is zero.
    exec("UPDATE secUsers SET Features = 0 WHERE Hotel_id = 1 AND User_id = 10");
    EXPECT_TRUE(security_.OverrideChildrenPremissions(10, 0));
    EXPECT_EQ(scalar("SELECT Features FROM secUsers WHERE Hotel_id = 1 AND User_id = 11").toInt(), 0);
    // Starts at a value that is not a set of rights, so the comparison shows the output was really
    // written.
    int features = -1;
    security_.GetUserMainPerm(2, features);
    EXPECT_EQ(features, kFeaturesAll);
}

TEST_P(UserSecurityTest, PasswordChangeIsForTheUserOrAnAdministrator) {
    TzSecUserInfo sara;
    // Only the number is filled in. It is enough for changing his own password, but not for
    // changing the one of user 2.
    sara.User_id = 11;
    security_.Actor = &sara;
    EXPECT_EQ(security_.SetUserPassword(11, "new one"), TAccountResult::Ok);
    EXPECT_EQ(security_.SetUserPassword(2, "taken over"), TAccountResult::NoRight);
    EXPECT_TRUE(security_.IsAccountValid("Sara", "new one"));
    EXPECT_TRUE(security_.IsAccountValid("Admin", "947"));
    security_.Actor = &admin_;
    EXPECT_EQ(security_.SetUserPassword(11, ""), TAccountResult::EmptyPassword);
    EXPECT_EQ(security_.SetUserPassword(10, "x"), TAccountResult::NotFound) << "a group has no password";
}

// What a user's device cookies are bound to changes with every write that must end their trust (his
// password, whoever sets it, his expiry either way, its date passing, his row made again under the
// name and number, "Forget this user's browsers") and with nothing else of his row.
TEST_P(UserSecurityTest, TheTrustOfAUsersBrowsersEndsWithHisPasswordExpiryRowOrAForget) {
    // Reads the trust afresh on each call, so calling it before and after a write shows what the
    // write did. The odd spelling must find the same row a login would.
    auto trust = [&] { return ReadLoginTrust(db_.conn(), 1, "sara "); };
    ASSERT_TRUE(trust());
    EXPECT_EQ(trust()->User_id, 11) << "picked as the login picks him";
    EXPECT_FALSE(ReadLoginTrust(db_.conn(), 1, "nobody"));
    EXPECT_FALSE(ReadLoginTrust(db_.conn(), 1, "Clerks")) << "a group never logs in";
    EXPECT_FALSE(ReadLoginTrust(db_.conn(), 2, "Sara")) << "another hotel's";

    TzSecUserInfo sara;
    sara.User_id = 11;
    // Saves without a password argument, so the stored password stays and only the edited fields
    // can alter the facts.
    auto edit = [&](const std::function<void(TUserAccountRec&)>& change) {
        TUserAccountRec row;
        EXPECT_TRUE(security_.ReadAccount(11, row));
        change(row);
        return security_.SaveAccount(row);
    };
    // The cases run in order, each on the row the previous one left. "Taken back" needs the flag
    // set by "expired", and "that date passed" needs the date set just before it.
    const struct {
        const char* what;
        std::function<TAccountResult()> write;
        bool ends;
    } cases[] = {
        {"his phone and rights", [&] { return edit([](TUserAccountRec& r) { r.Phone = "0555", r.Features = 3; }); },
         false},
        {"an administrator's new password", [&] { return security_.SetUserPassword(11, "pw2"); }, true},
        {"his own new password",
         [&] {
             // His own change is made with Sara as the actor. Admin must be back before the lambda
             // returns, because the later cases write with his rights.
             security_.Actor = &sara;
             const TAccountResult r = security_.SetUserPassword(11, "pw3");
             security_.Actor = &admin_;
             return r;
         },
         true},
        {"expired", [&] { return edit([](TUserAccountRec& r) { r.Expired = true; }); }, true},
        {"taken back", [&] { return edit([](TUserAccountRec& r) { r.Expired = false; }); }, true},
        {"an expiry date", [&] { return edit([](TUserAccountRec& r) { r.Expires = true, r.Expire_date = 20240616; }); },
         true},
        {"that date passed",
         [&] {
             // Nothing is written here: the clock alone moves from 15 to 17 June, past the expiry
             // date 20240616. TearDown puts the earlier clock back.
             SetClock([] { return EncodeDateValue(2024, 6, 17) + EncodeTimeValue(10, 0, 0); });
             return TAccountResult::Ok;
         },
         true},
        {"his browsers forgotten", [&] { return security_.ForgetBrowsers(11); }, true},
        {"deleted and made again",
         [&] {
             // The new row gets the same number, name and password as the old one. Cookies bound
             // to the deleted row must not fit it all the same.
             EXPECT_EQ(security_.DeleteAccount(11), TAccountResult::Ok);
             TUserAccountRec again;
             again.User_id = 11;
             again.Parent_id = 10;
             again.User_name = "Sara";
             again.Features = 0;
             return security_.SaveAccount(again, "pw3");
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = trust();
        // There is a value for an expired user as well: reading the trust does not refuse him, it
        // only gives other facts.
        ASSERT_TRUE(before);
        ASSERT_EQ(c.write(), TAccountResult::Ok) << security_.ErrorMsg;
        const auto after = trust();
        ASSERT_TRUE(after);
        EXPECT_EQ(after->User_id, 11);
        EXPECT_EQ(after->Facts != before->Facts, c.ends);
    }

    // Forgetting a user's browsers asks for the right to add users. The right has to be given back
    // before the next check, or that one would end in NoRight instead of NotFound.
    FeaturesToUserPerms(kFeaturesAll & ~kFeatureCanAddUser, admin_);
    EXPECT_EQ(security_.ForgetBrowsers(11), TAccountResult::NoRight);
    FeaturesToUserPerms(kFeaturesAll, admin_);
    EXPECT_EQ(security_.ForgetBrowsers(10), TAccountResult::NotFound) << "a group has no browsers";
}

TEST_P(UserSecurityTest, BuiltInAdministratorPerHotel) {
    EXPECT_EQ(BuiltInAdminPassword(), "qorby");
    EXPECT_EQ(IniFile(ProgramIniFile()).ReadString("Defaults", "BuiltInAdminPassword", ""), EncodeLetterPairs("qorby"));

    // Once the password has been checked, the hotel has a row for the built-in administrator under
    // number -1 with no parent group. The two queries below read it.
    EXPECT_TRUE(security_.CheckAdminPassword("qorby"));
    EXPECT_EQ(scalar("SELECT User_name FROM secUsers WHERE Hotel_id = 1 AND User_id = -1").toString(), "Admins");
    EXPECT_EQ(scalar("SELECT Parent_id FROM secUsers WHERE Hotel_id = 1 AND User_id = -1").toInt(), 0);
    // Passwords are compared with case, unlike user names.
    EXPECT_FALSE(security_.CheckAdminPassword("Qorby"));

    // The current password is checked as well as the new one, and each refusal has its own result,
    // so a caller can tell which of the two was at fault.
    EXPECT_EQ(security_.ChangeAdminPassword("wrong", "n3w"), TAccountResult::WrongPassword);
    EXPECT_EQ(security_.ChangeAdminPassword("qorby", ""), TAccountResult::EmptyPassword);
    ASSERT_EQ(security_.ChangeAdminPassword("qorby", "n3w"), TAccountResult::Ok);
    EXPECT_FALSE(security_.CheckAdminPassword("qorby"));
    EXPECT_TRUE(security_.CheckAdminPassword("n3w"));

    // Another hotel has its own row, made with the default of the program INI file.
    IniFile(ProgramIniFile()).WriteString("Defaults", "BuiltInAdminPassword", EncodeLetterPairs("other"));
    security_.Hotel_Id = 2;
    // Hotel 2 has no such row before this call. Its row is made now and takes the default just
    // written, not the one hotel 1 began with.
    EXPECT_TRUE(security_.CheckAdminPassword("other"));
    EXPECT_FALSE(security_.CheckAdminPassword("n3w"));

    // A row of an earlier version holds the letter-pair encoding: it still opens, once rehashed.
    exec("UPDATE secUsers SET User_pass = ? WHERE Hotel_id = 2 AND User_id = -1", {EncodeLetterPairs("old")});
    EXPECT_TRUE(security_.CheckAdminPassword("old"));
    EXPECT_TRUE(IsPasswordHash(storedPass(2, -1)));
}

// Everyone who may open the general settings can look the shipped password up: with it only an
// administrator, or the set-up command on the server, sets the hotel's.
TEST_P(UserSecurityTest, TheShippedBuiltInPasswordIsReplacedOnlyByAnAdministratorOrTheServer) {
    TzSecUserInfo sara;
    sara.User_id = 11;
    sara.User_name = "Sara";
    // Sara may add and delete users and see the log, but these three rights do not make her an
    // administrator.
    sara.secUser.CanAddUser = sara.secUser.CanDelUser = sara.secUser.CanViewUserLog = true;
    security_.Actor = &sara;
    // She gives the right current password and is still refused, because the hotel still has the
    // shipped one. The next check makes sure that nothing was stored.
    EXPECT_EQ(security_.ChangeAdminPassword("qorby", "claimed"), TAccountResult::NoRight);
    EXPECT_FALSE(security_.CheckAdminPassword("claimed"));
    security_.Actor = &admin_;
    // Setting the shipped password again would leave the hotel where it was, so even an
    // administrator gets the result Shipped.
    EXPECT_EQ(security_.ChangeAdminPassword("qorby", "qorby"), TAccountResult::Shipped);
    ASSERT_EQ(security_.ChangeAdminPassword("qorby", "h0tel-1"), TAccountResult::Ok);
    security_.Actor = &sara;
    ASSERT_EQ(security_.ChangeAdminPassword("h0tel-1", "sara-knows"), TAccountResult::Ok)
        << "a password of the site's own is changed by whoever knows it";

    // Hotel 2's row was made with the shipped value; the value set on the server since replaces it
    // there, and leaves hotel 1's own.
    security_.Hotel_Id = 2;
    // This check makes hotel 2's row from the shipped default, before the INI file is changed.
    // Done the other way round, the row would begin with the new value and the replacing would go
    // untested.
    ASSERT_TRUE(security_.CheckAdminPassword("qorby"));
    IniFile(ProgramIniFile()).WriteString("Defaults", "BuiltInAdminPassword", EncodeLetterPairs("from-server"));
    EXPECT_FALSE(security_.CheckAdminPassword("qorby"));
    EXPECT_TRUE(security_.CheckAdminPassword("from-server"));
    // Sara is still the actor, but the result is WrongPassword and not NoRight: the shipped value
    // no longer matches here, so the question of who may replace it does not come up.
    EXPECT_EQ(security_.ChangeAdminPassword("qorby", "claimed"), TAccountResult::WrongPassword);
    security_.Hotel_Id = 1;
    EXPECT_TRUE(security_.CheckAdminPassword("sara-knows"));
    EXPECT_FALSE(security_.CheckAdminPassword("from-server"));
}

// A shift change's logins wait for the hashing slots: meanwhile the pool serves the desks at work.
TEST_P(UserSecurityTest, APasswordCheckHoldsNoConnectionOfThePool) {
    // The pool has a single connection and gives up with PoolBusy after 300 milliseconds. If the
    // login kept that connection while hashing, nobody else could get one.
    auto pool = std::make_shared<db::ConnectionPool>([this] { return db_.openAnother(); },
                                                     db::PoolOptions{1, std::chrono::milliseconds(300)});
    Tx11AdoConnection pooled;
    // Each opening borrows from the pool through a PooledConnection instead of connecting by
    // itself. The lambda holds its own share of the pool, so the pool lives as long as the opener
    // does.
    pooled.SetOpener([pool](const std::optional<Tx11AdoConnection::Credentials>&) -> std::unique_ptr<db::Connection> {
        return std::make_unique<db::PooledConnection>(pool);
    });
    pooled.Open();
    TUserSecurity login{pooled};
    login.Hotel_Id = 1;
    struct Case {
        const char* user;
        const char* password;
        TLoginCheck expected;
    } cases[] = {{"Sara", "s3cret", TLoginCheck::Ok},
                 {"Sara", "wrong", TLoginCheck::Wrong},
                 {"Nobody", "x", TLoginCheck::Wrong}};
    for (const Case& c : cases) {
        int served = 0, probed = 0;
        // The probe runs while a password is being hashed and plays another desk that needs a
        // connection just then. It counts each run, and separately the runs in which the query got
        // through; PoolBusy only leaves the second count behind.
        SetPasswordHashProbe([&] {
            ++probed;
            try {
                db::PooledConnection desk(pool);
                served += desk.scalar("SELECT COUNT(*) FROM secUsers WHERE Hotel_id = 1").toInt() > 0;
            } catch (const db::PoolBusy&) {
            }
        });
        const TLoginCheck got = login.CheckLogin(c.user, c.password);
        // The probe refers to the two counters of this round, so it has to be removed before they
        // go out of scope.
        SetPasswordHashProbe({});
        EXPECT_EQ(got, c.expected) << c.user << "/" << c.password;
        // Holds for the unknown name too: its password goes through the hashing like any other,
        // although there is no row to compare it with.
        EXPECT_GT(probed, 0) << c.user;
        EXPECT_EQ(served, probed) << c.user << "/" << c.password << ": another desk found the pool busy";
    }
    pooled.Close();
}

TEST_P(UserSecurityTest, MaintenanceCodeComesFromTheProgramIniFileAndTheShippedOneOpensNothing) {
    EXPECT_EQ(MaintenanceCode(), "QAX-71K*29M");
    EXPECT_TRUE(MaintenanceCodeIsShipped());
    // The throttle is shared by the whole program, so failures left by other tests would count
    // here. It is emptied again at the end for the tests that follow.
    LoginThrottle().Reset();
    // Anyone can look the shipped code up: typed right, it is refused, and no try is counted.
    for (int i = 0; i < kCodeFreeFailuresAll + 2; ++i) {
        const TCodeCheck check = CheckMaintenanceCode("QAX-71K*29M");
        EXPECT_FALSE(check.Ok);
        EXPECT_TRUE(check.Shipped);
        EXPECT_EQ(check.Wait.count(), 0);
    }
    EXPECT_FALSE(IsMaintenanceCode("QAX-71K*29M"));
    // A code of the site counts at the next check; the shipped one still does not.
    IniFile(ProgramIniFile()).WriteString("Defaults", "MaintenanceCode", EncodeLetterPairs("n3w-c0de"));
    EXPECT_FALSE(MaintenanceCodeIsShipped());
    EXPECT_TRUE(IsMaintenanceCode("n3w-c0de"));
    EXPECT_FALSE(IsMaintenanceCode("n3w-c0dE"));
    EXPECT_FALSE(IsMaintenanceCode("n3w-c0d"));
    // With a code of the site in the INI file, the shipped one loses its special answer and is
    // treated as any other wrong code.
    const TCodeCheck old = CheckMaintenanceCode("QAX-71K*29M");
    EXPECT_FALSE(old.Ok);
    EXPECT_FALSE(old.Shipped) << "a wrong code, counted as one";
    LoginThrottle().Reset();
}

// Supplies the engine names that GetParam returns and db_ is opened with. The TEST_P bodies run
// only through such an instantiation; the tests below need no database.
VW_INSTANTIATE_ENGINES(UserSecurityTest);

TEST(LoginThrottleTest, FreeTriesThenDoublingWaitsUpToTheLimit) {
    TLoginThrottle t;
    const auto t0 = TLoginThrottle::Clock::time_point{} + 1h;
    auto now = t0;
    std::vector<long> waits;
    // Each round fails once, notes the wait and lets just that time pass. The third failure brings
    // 1 second, then it doubles up to 32; the next would be 64, but the limit is 60.
    for (int i = 0; i < 12; ++i) {
        t.Failed("k", now);
        waits.push_back(static_cast<long>(t.Wait("k", now).count()));
        now += t.Wait("k", now);
    }
    EXPECT_EQ(waits, (std::vector<long>{0, 0, 1, 2, 4, 8, 16, 32, 60, 60, 60, 60}));
    EXPECT_EQ(t.Wait("other", now).count(), 0) << "keys are apart";

    t.Succeeded("k");
    EXPECT_EQ(t.Wait("k", now).count(), 0);

    for (int i = 0; i < 5; ++i) t.Failed("k", now);
    EXPECT_GT(t.Wait("k", now).count(), 0);
    EXPECT_EQ(t.Wait("k", now + 16min).count(), 0) << "forgotten after a quarter of an hour";
    // One failure after the pause costs nothing. Had the five earlier ones still counted, this
    // would be the sixth and bring 8 seconds.
    t.Failed("k", now + 16min);
    EXPECT_EQ(t.Wait("k", now + 16min).count(), 0) << "and counting starts afresh";
}

TEST(LoginThrottleTest, ParallelReservationsLetOnlyTheFreeTriesThrough) {
    TLoginThrottle t;
    const auto now = TLoginThrottle::Clock::time_point{} + 1h;
    constexpr int kThreads = 16;
    std::atomic<int> through{0};
    // Holds the threads until all 16 have arrived, so that their reservations really meet instead
    // of running one after the other.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&] {
            start.arrive_and_wait();
            // Reserve checks and counts in one step. With a separate look at the wait and a later
            // count, several threads could all see zero before the first of them was counted.
            if (t.Reserve("k", now).count() == 0) ++through;
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(through.load(), TLoginThrottle::kFreeFailures);
    // Three counted tries give 1 second. If the 13 refused ones had been added, the wait would
    // have reached the limit.
    EXPECT_EQ(t.Wait("k", now).count(), 1) << "refused tries are not counted";
}

// A key of a period: its free failures within the period from the first of them, then every try waits
// for the rest of that period, however often it comes; then counting starts afresh. Tries in flight
// count as failures until they are known, and a success of one of them takes back only its own.
TEST(LoginThrottleTest, APeriodsFreeFailuresThenItsRestIsWaited) {
    TLoginThrottle t;
    // Five free failures within 15 minutes. A key with a period waits for the rest of it, not for
    // the doubling seconds of a plain key.
    const TLoginThrottle::Key key{"k", 5, 15min};
    const auto t0 = TLoginThrottle::Clock::time_point{} + 1h;
    // The tries come at minutes 0 to 4. Settle turns each reservation into a known failure, so the
    // fifth uses up the period.
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(t.Reserve({key}, t0 + std::chrono::minutes(i)).count(), 0) << i;
        t.Settle("k", t0 + std::chrono::minutes(i));
    }
    // The period runs from minute 0 to 15, so at minute 4 there are 11 minutes left, 660 seconds.
    // The refused try at minute 14 neither counts nor moves the end.
    EXPECT_EQ(t.Wait("k", t0 + 4min).count(), 11 * 60) << "until the period that began with the first ends";
    EXPECT_EQ(t.Reserve({key}, t0 + 14min).count(), 60) << "a try meanwhile counts nothing";
    EXPECT_EQ(t.Wait("k", t0 + 15min + 1s).count(), 0);
    EXPECT_EQ(t.Reserve({key}, t0 + 16min).count(), 0) << "a new period";
    t.Refund("k");
    EXPECT_EQ(t.Wait("k", t0 + 16min).count(), 0);

    // Four failures known and one in flight hold the next; the one in flight succeeding lets it in.
    for (int i = 0; i < 4; ++i) t.Failed(key, t0 + 20min);
    ASSERT_EQ(t.Reserve({key}, t0 + 20min).count(), 0);
    EXPECT_GT(t.Reserve({key}, t0 + 20min).count(), 0);
    t.Refund("k");
    EXPECT_EQ(t.Reserve({key}, t0 + 20min).count(), 0);
    t.Settle("k", t0 + 20min);
    EXPECT_GT(t.Wait("k", t0 + 21min).count(), 0);
    // Succeeded drops all that is counted under the key, where Refund gives back a single try.
    t.Succeeded("k");
    EXPECT_EQ(t.Wait("k", t0 + 21min).count(), 0) << "cleared";
}

TEST(LoginThrottleTest, SeveralKeysAreReservedTogetherOrNotAtAll) {
    TLoginThrottle t;
    const auto now = TLoginThrottle::Clock::time_point{} + 1h;
    // Per address three free tries; all addresses together five.
    auto from = [&](const std::string& address) {
        // Nothing is settled afterwards, so each granted try stays counted on both keys.
        return static_cast<long>(t.Reserve({{"a|" + address}, {"all", 5}}, now).count());
    };
    std::vector<long> waits;
    // Three tries of x bring the shared key to 3, and the fourth is refused without touching it.
    // Two of y make 5, so z is refused although its own key is still unused.
    for (const char* address : {"x", "x", "x", "x", "y", "y", "z"}) waits.push_back(from(address));
    EXPECT_EQ(waits, (std::vector<long>{0, 0, 0, 1, 0, 0, 1}))
        << "x's fourth try is held by its own key and does not count on the shared one; z by the shared one";

    // A success gives back its own try on the shared key, but the others' failures stay.
    t.Refund("all");
    EXPECT_EQ(from("z"), 0);
    EXPECT_EQ(from("w"), 1);
    t.Succeeded("a|x");
    EXPECT_EQ(t.Wait("a|x", now).count(), 0);
}

}  // namespace
