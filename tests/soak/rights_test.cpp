// What an administrator changes in a user's account reaches the user's live sessions on the real server
// program at their next action: a right taken away while a question of his was open is refused when he
// answers it, and his deletion or expiry ends his session.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "database/password_hash.h"
#include "foundation/ado_connection.h"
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

    soak::ServerProcess server{GetParam()};
    std::unique_ptr<db::Connection> db_;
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

VW_INSTANTIATE_ENGINES(LiveRights);

}  // namespace
