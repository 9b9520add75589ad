// What an administrator changes in a user's account reaches the user's live sessions on the real server
// program at their next action: a right taken away while a question of his was open is refused when he
// answers it, and his deletion or expiry ends his session.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "database/password_hash.h"
#include "foundation/ado_connection.h"
#include "soak/board_steps.h"
#include "soak/protocol_client.h"
#include "soak/server_process.h"
#include "support/test_db.h"

namespace {

using soak::ClientControl;
using soak::ProtocolClient;
using web::Json;

constexpr const char* kClerkPassword = "Clerk-pw-1";
constexpr const char* kNoRight = "You do not have permission to do this task";

class LiveRights : public ::testing::TestWithParam<std::string> {
protected:
    // The demo hotel with a group "Clerks" of three users who have every screen (no per-screen rows)
    // and no main right.
    void SetUp() override {
        server.start();
        SetLightPasswordHashes(true);
        db_ = server.connect();
        db_->exec(
            "INSERT INTO secUsers (Hotel_id, User_id, Parent_id, User_name, Features) VALUES (1, 50, 0, "
            "'Clerks', 0)");
        for (auto [id, name] : {std::pair{51, "Clerk1"}, {52, "Clerk2"}, {53, "Clerk3"}})
            db_->exec(
                "INSERT INTO secUsers (Hotel_id, User_id, Parent_id, User_name, User_pass, Features) VALUES (1, ?, "
                "50, ?, ?, 0)",
                {id, name, HashUserPassword(kClerkPassword)});
    }
    void TearDown() override { SetLightPasswordHashes(false); }

    std::unique_ptr<ProtocolClient> loggedIn(const std::string& user, const std::string& password) {
        auto c = std::make_unique<ProtocolClient>("127.0.0.1", server.port());
        EXPECT_TRUE(c->logIn(1, user, password)) << user << ::testing::PrintToString(c->messages());
        return c;
    }

    // The administrator's tree of groups and users with the user's node selected.
    std::uint64_t selectUser(ProtocolClient& admin, const std::string& user) {
        std::uint64_t tree = admin.formOf("TGroupsUsersSec");
        if (tree == 0) {
            admin.menu("mUsersSecurity");
            tree = admin.formOf("TGroupsUsersSec");
        } else {
            admin.click(tree, "btnRefresh");
        }
        EXPECT_NE(tree, 0u);
        const ClientControl* nodes = admin.find(tree, "tvUsers");
        std::uint64_t node = 0;
        std::function<void(const Json&)> walk = [&](const Json& list) {
            for (const Json& n : list) {
                if (n.value("text", "").ends_with(":" + user)) node = n.value("id", std::uint64_t{0});
                if (n.contains("children")) walk(n["children"]);
            }
        };
        if (nodes) walk(nodes->props.value("nodes", Json::array()));
        EXPECT_NE(node, 0u) << user;
        admin.type(tree, "tvUsers", node);
        admin.fire(tree, "tvUsers", "change");
        return tree;
    }

    // The box of a screen's action in the user editor ("Open", "Add", "Edit", "Delete").
    static std::string screenBox(ProtocolClient& c, std::uint64_t editor, const std::string& title,
                                 const std::string& action) {
        for (const ClientControl* control : c.controls(editor)) {
            if (!control->name.ends_with("Name") || control->props.value("caption", "") != title) continue;
            return control->name.substr(0, control->name.size() - 4) + action;
        }
        ADD_FAILURE() << "no row " << title;
        return {};
    }

    int vouchers() { return static_cast<int>(db_->scalar("SELECT COUNT(*) FROM Vouchers").toInt()); }
    int bills() { return static_cast<int>(db_->scalar("SELECT COUNT(*) FROM Bills_a").toInt()); }

    // What the administrator's save of a user's screen rights writes: his rows (screen key, the bits
    // Open 1, Add 2, Edit 4, Delete 8) in place of the old ones, and a new version of his row.
    void setScreenRights(int user, const std::vector<std::pair<std::string, int>>& rows) {
        db_->exec("DELETE FROM secUsersList WHERE Hotel_id = 1 AND User_id = ?", {user});
        int secId = 0;
        for (const auto& [key, features] : rows)
            db_->exec("INSERT INTO secUsersList (Hotel_id, User_id, Sec_ID, Sec_name, Features) VALUES (1, ?, ?, ?, ?)",
                      {user, ++secId, key, features});
        db_->exec("UPDATE secUsers SET Rights_version = ? WHERE Hotel_id = 1 AND User_id = ?", {++version_, user});
    }

    soak::ServerProcess server{GetParam()};
    std::unique_ptr<db::Connection> db_;
    int version_ = 1000;
};

// Adjust All's question is open at the clerk's desk when the administrator takes away his rights on the
// stay invoices list and the adjustment voucher: his Yes is refused with the permission message and
// nothing is adjusted.
TEST_P(LiveRights, ARightTakenAwayWhileAQuestionIsOpenIsRefusedAtTheAnswer) {
    // The demo's bills are paid to the cent: three of them owe 50 more.
    db_->exec(
        "UPDATE Bills_a SET Credits = COALESCE(Credits, 0) - 50 WHERE Hotel_id = 1 AND Bill_id IN (SELECT Bill_id "
        "FROM (SELECT Bill_id FROM Bills_a WHERE Hotel_id = 1 ORDER BY Bill_id LIMIT 3) AS firstBills)");
    auto clerk = loggedIn("Clerk1", kClerkPassword);
    clerk->menu("mSearchInvoices");
    const std::uint64_t list = clerk->formOf("TListInvoices");
    ASSERT_NE(list, 0u);
    clerk->click(list, "btnEmpty");  // every date, not only today's bills
    clerk->click(list, "btnFind");
    ASSERT_EQ(clerk->find(list, "btnAdjustAll")->props.value("enabled", true), true) << "three bills owe";
    const int before = vouchers();
    clerk->click(list, "btnAdjustAll");
    ASSERT_TRUE(clerk->dialog().has_value()) << ::testing::PrintToString(clerk->messages());

    auto admin = loggedIn(server.user(), server.password());
    const std::uint64_t tree = selectUser(*admin, "Clerk1");
    admin->click(tree, "btnEdit");
    const std::uint64_t editor = admin->formOf("TUserDetails");
    ASSERT_NE(editor, 0u);
    for (const char* action : {"Open", "Add"})
        admin->type(editor, screenBox(*admin, editor, "Voucher_Adjust", action), false);
    admin->type(editor, screenBox(*admin, editor, "List_Invoices", "Edit"), false);
    admin->click(editor, "btnSave");
    ASSERT_EQ(admin->formOf("TUserDetails"), 0u) << ::testing::PrintToString(admin->messages());

    // The residents' question follows the first; the run's check comes after both.
    for (int i = 0; i < 2 && clerk->dialog() && clerk->dialog()->value("type", "") == "confirm"; ++i)
        clerk->answer(web::mrYes);
    ASSERT_FALSE(clerk->messages().empty());
    EXPECT_EQ(clerk->messages().back(), kNoRight);
    EXPECT_EQ(vouchers(), before) << "nothing adjusted";
    EXPECT_FALSE(clerk->stale()) << "the clerk goes on with the rights he has left";
}

// A user deleted or expired while his session is open: its next action does nothing but tell him, the
// session no longer counts as his, and the page starts afresh once he has read it.
TEST_P(LiveRights, ADeletedOrExpiredUsersSessionEndsBeforeItsNextAction) {
    auto deleted = loggedIn("Clerk2", kClerkPassword);
    auto expired = loggedIn("Clerk3", kClerkPassword);
    auto admin = loggedIn(server.user(), server.password());

    std::uint64_t tree = selectUser(*admin, "Clerk2");
    admin->click(tree, "btnDelete");
    ASSERT_TRUE(admin->dialog().has_value());
    admin->answer(web::mrYes);
    ASSERT_EQ(db_->scalar("SELECT COUNT(*) FROM secUsers WHERE Hotel_id = 1 AND User_id = 52").toInt(), 0);

    tree = selectUser(*admin, "Clerk3");
    admin->click(tree, "btnEdit");
    const std::uint64_t editor = admin->formOf("TUserDetails");
    ASSERT_NE(editor, 0u);
    admin->fill(editor, "chExpires", true);
    admin->type(editor, "xExpireDate", 20200101);
    admin->click(editor, "btnSave");
    ASSERT_EQ(admin->formOf("TUserDetails"), 0u) << ::testing::PrintToString(admin->messages());

    const struct {
        ProtocolClient* desk;
        const char* message;
    } cases[] = {
        {deleted.get(), "Your user account was deleted. This session has ended; work not saved is lost."},
        {expired.get(), "Your user account has expired. This session has ended; work not saved is lost."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        c.desk->menu("mSearchInvoices");
        EXPECT_EQ(c.desk->formOf("TListInvoices"), 0u) << "the screen did not open";
        ASSERT_TRUE(c.desk->dialog().has_value());
        EXPECT_EQ(c.desk->dialog()->value("text", ""), c.message);
        EXPECT_FALSE(c.desk->stale());
        c.desk->answer(web::mrOk);
        EXPECT_TRUE(c.desk->stale()) << "the page starts afresh";
    }
    EXPECT_TRUE(server.running());
}

// An open list whose Open right is taken away does nothing more: its next action (a Find over the whole
// hotel, a print of every bill or voucher of its filter) closes it instead, and says why.
TEST_P(LiveRights, AListWhoseOpenRightWasTakenAwayClosesAtItsNextAction) {
    const struct {
        const char* menu;
        const char* form;
        const char* screen;
        const char* clear;
        const char* action;
        const char* title;
    } cases[] = {
        {"mSearchInvoices", "TListInvoices", "List_Invoices", "btnEmpty", "btnFind", "Stay invoices"},
        {"mSearchInvoices", "TListInvoices", "List_Invoices", "btnEmpty", "btnPrintAll", "Stay invoices"},
        {"mSearchVouchers", "TVouchersPreview", "Vouchers_Preview", "btnClear", "btnPrintList", "Vouchers Preview"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.form) + " " + c.action);
        setScreenRights(51, {});
        auto clerk = loggedIn("Clerk1", kClerkPassword);
        clerk->menu(c.menu);
        const std::uint64_t list = clerk->formOf(c.form);
        ASSERT_NE(list, 0u);
        clerk->click(list, c.clear);  // every date
        clerk->click(list, "btnFind");
        ASSERT_EQ(clerk->find(list, c.action)->props.value("enabled", true), true);

        setScreenRights(51, {{c.screen, 2 | 4 | 8}});
        clerk->click(list, c.action);
        EXPECT_EQ(clerk->formOf(c.form), 0u) << "the list closed";
        EXPECT_EQ(clerk->formOf("TFormUrlView"), 0u) << "nothing was printed";
        const std::vector<std::string> told = clerk->messages();
        EXPECT_EQ(told.empty() ? std::string() : told.back(),
                  "You no longer have permission to open \"" + std::string(c.title) + "\", so its window was closed.");
        EXPECT_FALSE(clerk->stale());
    }
}

// A check-in opened before its clerk's account was deleted saves nothing: the answer to its "Save
// changes?" is his next action, and it ends his session instead.
TEST_P(LiveRights, ACheckInOpenedBeforeItsUserWasDeletedDoesNotSave) {
    auto clerk = loggedIn("Clerk2", kClerkPassword);
    const std::uint64_t rent = soak::checkInFreeUnit(*clerk);
    ASSERT_NE(rent, 0u) << ::testing::PrintToString(clerk->messages());
    clerk->fill(rent, "xCust_id", "1");
    clerk->fire(rent, "", "close");
    ASSERT_TRUE(clerk->dialog().has_value());
    ASSERT_EQ(clerk->dialog()->value("text", ""), "Save changes?");
    const int before = bills();

    db_->exec("DELETE FROM secUsers WHERE Hotel_id = 1 AND User_id = 52");
    clerk->answer(web::mrYes);
    EXPECT_EQ(bills(), before) << "nothing was saved";
    ASSERT_TRUE(clerk->dialog().has_value());
    EXPECT_EQ(clerk->dialog()->value("text", ""),
              "Your user account was deleted. This session has ended; work not saved is lost.");
    clerk->answer(web::mrOk);
    EXPECT_TRUE(clerk->stale());
}

// A database server the test can take away from the server program, and give back.
class LiveRightsOnServer : public LiveRights {
protected:
    void SetUp() override {
        if (GetParam() == "sqlite") GTEST_SKIP() << "a database file has no connection to lose";
        LiveRights::SetUp();
        database_ = db_->scalar("SELECT current_database()").toString();
        db::PostgresParams p;
        for (auto [field, name] : {std::pair{&p.host, "PGHOST"}, {&p.port, "PGPORT"}, {&p.user, "PGUSER"}})
            if (const char* v = std::getenv(name)) *field = v;
        p.database = "postgres";
        maintenance_ = db::openPostgres(p);
    }
    void TearDown() override {
        if (maintenance_) restoreConnections();
        LiveRights::TearDown();
    }
    // No new connection to the company database is let in, and those open end.
    void cutConnections() {
        maintenance_->exec("ALTER DATABASE \"" + database_ + "\" WITH ALLOW_CONNECTIONS false");
        maintenance_->query("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = ?", {database_});
    }
    void restoreConnections() {
        maintenance_->exec("ALTER DATABASE \"" + database_ + "\" WITH ALLOW_CONNECTIONS true");
    }

    std::string database_;
    std::unique_ptr<db::Connection> maintenance_;
};

// The server loses its database connection; the clerk's next action is refused for that, never for a
// right he seems to lack: his rights could not be read. Once the server is back he goes on.
TEST_P(LiveRightsOnServer, ALostConnectionDuringTheRightsReadSaysSo) {
    auto clerk = loggedIn("Clerk1", kClerkPassword);
    clerk->menu("mSearchInvoices");
    const std::uint64_t list = clerk->formOf("TListInvoices");
    ASSERT_NE(list, 0u);
    clerk->click(list, "btnEmpty");
    clerk->click(list, "btnFind");
    ASSERT_EQ(clerk->find(list, "btnPayDues")->props.value("enabled", true), true);

    cutConnections();
    const std::size_t seen = clerk->messages().size();
    for (const char* action : {"btnPayDues", "btnFind"}) clerk->click(list, action);
    restoreConnections();

    const std::vector<std::string> all = clerk->messages();
    const std::vector<std::string> told(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end());
    ASSERT_FALSE(told.empty());
    for (const std::string& text : told) {
        EXPECT_EQ(text, "The connection to the database server was lost; the last action was not saved. Try again.");
        EXPECT_NE(text, kNoRight);
    }
    EXPECT_NE(clerk->formOf("TListInvoices"), 0u) << "the list stays open";
    clerk->click(list, "btnFind");
    EXPECT_EQ(clerk->messages().size(), all.size()) << "back at work: " << clerk->messages().back();
}

VW_INSTANTIATE_ENGINES(LiveRights);
VW_INSTANTIATE_ENGINES(LiveRightsOnServer);

}  // namespace
