/*
 * Checks how stored user rights become yes-or-no answers for screens, and how accounts and rights
 * travel as "|" separated text or as bit numbers. The main path runs from text through
 * TextToUserInfo, which fills the account and the rights list, to CheckScreenPermission, which
 * weighs that list against the registry. The registry is shared by the whole process:
 * RegisterScreen adds to it and no test takes an entry out, so sizes are compared with a snapshot
 * taken just before. User names and procedures called by name come last.
 */
#include "foundation/screen_registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "box_double.h"
#include "foundation/trace_log.h"
#include "platform/web/user_error.h"

namespace {

// Leaves both screen names blank, as TextToPermissions does, so whole entries can be compared. The
// flags follow the order of the stored text: open, add, edit, delete.
TzSecUsersFormPreviliges entry(std::string key, bool open, bool add, bool edit, bool del) {
    return {std::move(key), "", "", open, add, edit, del};
}

}  // namespace

TEST(ScreenRegistry, HoldsTheSystemScreensInOrderAndTheFirstEntryWins) {
    auto standard = StandardScreens();
    ASSERT_EQ(standard.size(), 108u);
    std::set<std::string> keys;
    for (const auto& s : standard) keys.insert(s.Key);
    // 108 entries share 102 keys, so six entries repeat an earlier key, and ScreenName answers
    // from the earlier one.
    EXPECT_EQ(keys.size(), 102u);
    EXPECT_EQ(standard.front().Key, "UnitTypes_List");
    // TScreen_List takes the English title before the Arabic one, while TzSecUsersFormPreviliges
    // takes the Arabic one first. Both are strings, so a swap would compile. The outer parentheses
    // keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(standard.back(), (TScreen_List{"SCTHSendHistory", "SCTH_ history", "تاريخ الارسال SCTH"}));

    EXPECT_EQ(ScreenName("Cust_Edit", false), "Customer details");
    EXPECT_EQ(ScreenName("Cust_Edit", true), "بيانات نزيل");
    // "Cash_Deposit" is registered by the deposit screen and again by the draw screen.
    EXPECT_EQ(ScreenName("Cash_Deposit", true), "إيداع نقدي بالصندوق");
    // Keys compare with case, and an unknown key gives an empty text instead of an error.
    EXPECT_EQ(ScreenName("cust_edit", false), "");
    EXPECT_EQ(ScreenName("Money_transactions", false), "");
    // A key's titles name every screen it opens, each once and without the stored blanks.
    EXPECT_EQ(ScreenTitles("Cash_Deposit", true), "إيداع نقدي بالصندوق / سحب نقدي من الصندوق");
    EXPECT_EQ(ScreenTitles("Cash_Deposit", false), "Cash_Deposit");
    EXPECT_EQ(ScreenTitles("Rent_Attendants", false), "Rent_Attendants / Unit Customers");
    EXPECT_EQ(ScreenTitles("UnitTypes_List", true), "أنواع الوحدات");
    EXPECT_EQ(ScreenTitles("Money_transactions", false), "");

    auto before = ScreenRegistry();
    // Only the first standard.size() entries are compared, so screens registered by other tests
    // may follow them. The three-iterator form needs the registry to be at least that long.
    EXPECT_TRUE(std::equal(standard.begin(), standard.end(), before.begin()));
    // This second Cust_Edit entry stays for the rest of the process. Later tests still get the
    // first title, because a lookup stops at the first entry of a key.
    RegisterScreen("Cust_Edit", "Second title", "عنوان آخر");
    auto after = ScreenRegistry();
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after.back(), (TScreen_List{"Cust_Edit", "Second title", "عنوان آخر"}));
    EXPECT_EQ(ScreenName("Cust_Edit", false), "Customer details");
}

// An entry for the key decides alone, while a registered key that the list leaves out is fully
// allowed. So "Print" is refused for Rent_Edit, whose entry holds no such right, but allowed for
// Cust_List, which has no entry. Actions compare without case.
TEST(CheckScreenPermission, FollowsTheFirstEntryOfTheKeyAndRefusesBeforeLogin) {
    const std::vector<TzSecUsersFormPreviliges> list = {
        entry("Rent_Edit", true, false, true, false), entry("Cust_Edit", false, false, false, false),
        entry("Rent_Edit", true, true, true, true),  // a later entry of the same key decides nothing
    };
    // An empty list means full rights after login and no rights before it, so the login flag has
    // to be passed separately; the list cannot tell the two apart.
    const std::vector<TzSecUsersFormPreviliges> none;
    struct Case {
        const std::vector<TzSecUsersFormPreviliges>* list;
        bool loggedIn;
        const char* key;
        const char* action;
        bool allowed;
    } cases[] = {
        {&list, true, "Rent_Edit", "Open", true},
        {&list, true, "Rent_Edit", "add", false},
        {&list, true, "Rent_Edit", "EDIT", true},
        {&list, true, "Rent_Edit", "edit", true},
        {&list, true, "Rent_Edit", "DeLeTe", false},
        {&list, true, "Rent_Edit", "Print", false},
        {&list, true, "Rent_Edit", "", false},
        {&list, true, "Cust_Edit", "Open", false},
        {&list, true, "Cust_List", "Delete", true},  // registered, but the stored rights do not mention it
        {&list, true, "Cust_List", "Print", true},
        {&none, true, "Rent_Edit", "Delete", true},  // logged in without any entry
        {&none, false, "Rent_Edit", "Open", false},  // no login yet
        {&list, false, "Cust_List", "Open", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckScreenPermission(*c.list, c.loggedIn, c.key, c.action), c.allowed)
            << c.key << " " << c.action << " loggedIn=" << c.loggedIn;
}

TEST(AccountText, WritesTheFieldsInOrderAndReadsThemBack) {
    TzSecUserInfo u{true, 7, "Ali", 3, {true, false, true, false, true, false}};
    // The customer flag is written as -1 or 0, unlike the six rights, which are written as TRUE or
    // FALSE.
    EXPECT_EQ(AccountToText(u), "-1|7|Ali|3|TRUE|FALSE|TRUE|FALSE|TRUE|FALSE");

    const TzSecUserInfo users[] = {
        u,
        {false, -1, "admin", 0, {true, true, true, true, true, true}},
        {false, 12, "", 4, {}},
        {false, 15, "مدير الاستقبال", 2, {false, false, false, false, false, true}},
        // A stored name that tries to pass as fields must stay a name and grant nothing.
        {false, 20, "x|1|TRUE|TRUE|TRUE|TRUE|TRUE|TRUE", 5, {}},
        {false, 21, "|", 6, {false, true, false, false, false, false}},
    };
    // Cutting the fifth user's text at each "|" would read name "x", parent 1 and six granted
    // rights. The round trip must return the whole name, parent 5 and no rights.
    for (const auto& user : users) EXPECT_EQ(TextToAccount(AccountToText(user)), user) << user.User_name;
}

TEST(AccountText, ReadsLooseFieldsWithoutFailing) {
    struct Case {
        const char* text;
        bool customer;
        int id;
        const char* name;
        int parent;
        bool firstRight;
    } cases[] = {
        {"1|5|Sam|2|true|FALSE|FALSE|FALSE|FALSE|FALSE", true, 5, "Sam", 2, true},
        {"True|5|Sam|2|yes|FALSE|FALSE|FALSE|FALSE|FALSE", true, 5, "Sam", 2, false},
        {"0|x5|Sam|two|TRUE", false, 0, "Sam", 0, true},
        {"abc|5", false, 5, "", 0, false},
        {"", false, 0, "", 0, false},
    };
    // A number that does not parse becomes 0, and fields missing at the end become 0, empty or
    // false. The customer flag accepts "1" as well as "True", but a right given as "yes" is false.
    for (const auto& c : cases) {
        auto u = TextToAccount(c.text);
        EXPECT_EQ(u.ISCustomer, c.customer) << c.text;
        EXPECT_EQ(u.User_id, c.id) << c.text;
        EXPECT_EQ(u.User_name, c.name) << c.text;
        EXPECT_EQ(u.Parent_ID, c.parent) << c.text;
        EXPECT_EQ(u.secUser.CanAddGroup, c.firstRight) << c.text;
        EXPECT_FALSE(u.secUser.CanViewUserLog) << c.text;
    }
}

TEST(PermissionText, WritesEntriesInOrderAndReadsThemBack) {
    std::vector<TzSecUsersFormPreviliges> list = {entry("Rent_Edit", true, false, true, false),
                                                  entry("Bad|Key", false, false, false, false),
                                                  entry("Cust_Edit", false, false, false, true)};
    std::string account, perms;
    // A default account still writes all ten fields; its empty name shows as the two bars in
    // "0|0||0".
    UserInfoToText({}, list, account, perms);
    // The entry whose key holds "|" is left out rather than shifting the rights after it.
    EXPECT_EQ(perms, "Rent_Edit|TRUE|FALSE|TRUE|FALSE|Cust_Edit|FALSE|FALSE|FALSE|TRUE");
    EXPECT_EQ(account, "0|0||0|FALSE|FALSE|FALSE|FALSE|FALSE|FALSE");

    // A trailing "|" must not start a third entry. Each entry takes five fields, the key and four
    // rights, so the ten fields here give two entries.
    auto back = TextToPermissions(perms + "|");
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0], list[0]);
    EXPECT_EQ(back[1], list[2]);
    EXPECT_TRUE(TextToPermissions("").empty());
}

TEST(TextToUserInfo, TakesNamesFromTheRegistryOrGrantsEveryScreen) {
    TzSecUserInfo user;
    // The "Old" entry shows that TextToUserInfo replaces the list: two entries are expected
    // afterwards, not three.
    std::vector<TzSecUsersFormPreviliges> list = {entry("Old", true, true, true, true)};

    TextToUserInfo("0|9|Huda|2|FALSE|FALSE|FALSE|FALSE|FALSE|TRUE",
                   "Cust_Edit|TRUE|false|TRUE|FALSE|Money_transactions|FALSE|FALSE|FALSE|FALSE", user, list, true);
    EXPECT_EQ(user.User_id, 9);
    EXPECT_TRUE(user.secUser.CanViewUserLog);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], (TzSecUsersFormPreviliges{"Cust_Edit", "بيانات نزيل", "بيانات نزيل", true, false, true, false}));
    // A stored key without a registered screen is kept with blank names, so its rights are not
    // lost on reading.
    EXPECT_EQ(list[1], entry("Money_transactions", false, false, false, false));

    // No stored per-screen rights: every registered screen, in registry order, fully allowed.
    TextToUserInfo("0|9|Huda|2|FALSE|FALSE|FALSE|FALSE|FALSE|FALSE", "", user, list, false);
    auto registry = ScreenRegistry();
    ASSERT_EQ(list.size(), registry.size());
    // Keeps the loop below from passing on an almost empty registry, where it would compare next
    // to nothing.
    ASSERT_GE(list.size(), 99u);
    for (std::size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i], (TzSecUsersFormPreviliges{registry[i].Key, registry[i].ScreenNameA, registry[i].ScreenNameE,
                                                     true, true, true, true}));
    EXPECT_TRUE(CheckScreenPermission(list, true, "Settings_General", "Delete"));
}

TEST(CheckScreenPermission, RefusesAnUnregisteredKeyWhateverTheRightsAndLogsItOnce) {
    std::vector<std::string> lines;
    // The writer holds a reference to lines, so the previous one is put back before the first
    // ASSERT, which could leave the test early.
    DailyLogWriter previous = SetThreadDailyLogWriter([&](const std::string& l) { lines.push_back(l); });
    // Stored rights may name a key the registry does not have (a stale row); they decide nothing.
    const std::vector<TzSecUsersFormPreviliges> list = {entry("Rent_Edit", true, true, true, true),
                                                        entry("No_Such_Screen", true, true, true, true)};
    const std::vector<TzSecUsersFormPreviliges> none;
    // Four actions with three checks each make twelve refusals, yet only two lines are logged, one
    // for each distinct key.
    for (const char* action : {"Open", "Add", "Edit", "Delete"}) {
        EXPECT_FALSE(CheckScreenPermission(list, true, "No_Such_Screen", action)) << action;
        EXPECT_FALSE(CheckScreenPermission(none, true, "No_Such_Screen", action)) << action;
        EXPECT_FALSE(CheckScreenPermission(list, true, "rent_edit", action)) << "keys compare exactly";
    }
    // A refusal before login leaves no line, so this key must not appear in the log.
    EXPECT_FALSE(CheckScreenPermission(none, false, "Not_Asked_After_Login", "Open"));
    SetThreadDailyLogWriter(previous);

    ASSERT_EQ(lines.size(), 2u) << "one line per key, none before login";
    EXPECT_NE(lines[0].find("\"No_Such_Screen\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("\"rent_edit\""), std::string::npos) << lines[1];

    // Registering the key opens it to the rights again.
    RegisterScreen("No_Such_Screen", "Late screen", "شاشة متأخرة");
    // Once registered, the key follows the usual rules: here its entry grants Delete, and below an
    // empty list allows everything.
    EXPECT_TRUE(CheckScreenPermission(list, true, "No_Such_Screen", "Delete"));
    EXPECT_TRUE(CheckScreenPermission(none, true, "No_Such_Screen", "Open"));
}

TEST(RightsBits, PackAndUnpackSixMainRightsAndFourScreenRights) {
    struct Case {
        int features;
        TzSecUsersPreviliges perms;
        int packed;
    } cases[] = {
        {4095, {true, true, true, true, true, true}, 63},
        {63, {true, true, true, true, true, true}, 63},
        {0, {}, 0},
        {5, {true, false, true, false, false, false}, 5},
        {32 | 64 | 1024, {false, false, false, false, false, true}, 32},  // higher bits are ignored
    };
    // The rights count 1, 2, 4 up to 32 in field order, so 5 = 1 + 4 sets the first and third. Of
    // 32 + 64 + 1024 only 32 is kept, and packing gives 32 back.
    for (const auto& c : cases) {
        TzSecUserInfo u;
        FeaturesToUserPerms(c.features, u);
        EXPECT_EQ(u.secUser, c.perms) << c.features;
        EXPECT_EQ(UserPermsToFeatures(u), c.packed) << c.features;
    }

    TzSecUsersFormPreviliges e;
    ScreenFeaturesToPerms(1 | 8, e);
    EXPECT_TRUE(e.CanOperate && e.CanDel && !e.CanAdd && !e.CanEdit);
    // The same entry is reused, so unpacking must also clear rights. Going from 7 to 8, for
    // instance, has to drop three and set the fourth.
    for (int f = 0; f < 16; ++f) {
        ScreenFeaturesToPerms(f, e);
        EXPECT_EQ(ScreenPermsToFeatures(e), f);
    }
}

TEST(UserNames, RefuseTheFieldSeparatorAndLineBreaks) {
    struct Case {
        const char* name;
        bool valid;
    } cases[] = {{"Ali", true}, {"مدير الاستقبال", true}, {"", true},     {"a|b", false},
                 {"|", false},  {"a\r\nb", false},        {"a\tb", false}};
    // An empty name passes this check, so a caller that needs a name must test for that itself.
    for (const auto& c : cases) EXPECT_EQ(IsValidUserName(c.name), c.valid) << c.name;
    // Caught by hand because EXPECT_THROW would not let the test compare the English and Arabic
    // texts carried by the error.
    try {
        CheckUserName("x|y");
        FAIL() << "no error";
    } catch (const web::UserError& e) {
        EXPECT_EQ(e.english(), kInvalidUserNameE);
        EXPECT_EQ(e.arabic(), kInvalidUserNameA);
    }
    EXPECT_NO_THROW(CheckUserName("Sara"));
}

TEST(NamedProcedures, CallByNameWithoutCaseOrShowThatNoneIsRegistered) {
    WithSink user;
    auto calls = std::make_shared<int>(0);  // the registry outlives the test
    RegisterProc("CartListInvoice_Test", [calls] { ++*calls; });
    ExecRegisteredProc("cartlistinvoice_test");
    EXPECT_EQ(*calls, 1);
    EXPECT_TRUE(user.sink.boxes.empty());

    // An unknown name shows one error box and returns normally, so the caller gets no exception to
    // react to.
    ExecRegisteredProc("Nothing_Here");
    ASSERT_EQ(user.sink.boxes.size(), 1u);
    EXPECT_EQ(user.sink.boxes[0].text, "The specified procedure [Nothing_Here] not registered.");
    EXPECT_EQ(user.sink.boxes[0].icon, BoxIcon::Error);
}
