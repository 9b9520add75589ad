// The desks of the hotels one server serves, against the real server program: what one desk does to
// its own session leaves the others at work.
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "database/sample_database.h"
#include "foundation/ado_connection.h"
#include "foundation/ini_file.h"
#include "soak/board_steps.h"
#include "soak/protocol_client.h"
#include "soak/server_process.h"
#include "support/test_db.h"

namespace {

using soak::ProtocolClient;
using web::Json;

// The same name as hotel 1's administrator: a user is one of a hotel.
constexpr const char* kSecondAdmin = "Admin";
constexpr const char* kSecondPassword = "Second947";

class DeskSessions : public ::testing::TestWithParam<std::string> {
protected:
    // Hotel 2 beside the demo's hotel 1, with an administrator of its own.
    void startWithTwoHotels(int sessionsPerUser = 0) {
        if (sessionsPerUser > 0)
            IniFile(server.startFolder() + "/VireltanWeb.ini").WriteInteger("Sessions", "PerUser", sessionsPerUser);
        server.start();
        Tx11AdoConnection conn(server.connect());
        SampleHotelOptions hotel;
        hotel.HotelId = 2;
        hotel.HotelName = "Second Hotel";
        hotel.AdminUserName = kSecondAdmin;
        hotel.AdminUserPass = kSecondPassword;
        hotel.Units = 10;
        GenerateSampleHotel(conn, hotel);
    }

    std::unique_ptr<ProtocolClient> loggedIn(int hotel, const std::string& user, const std::string& password) {
        auto c = std::make_unique<ProtocolClient>("127.0.0.1", server.port());
        EXPECT_TRUE(c->logIn(hotel, user, password)) << user << ::testing::PrintToString(c->messages());
        return c;
    }
    std::unique_ptr<ProtocolClient> admin() { return loggedIn(1, server.user(), server.password()); }

    static bool atWork(ProtocolClient& c) { return soak::deskAtWork(c); }

    soak::ServerProcess server{GetParam()};
};

// End Program of an administrator of one hotel ends his own session: the server goes on, and the
// other hotel's desk with it.
TEST_P(DeskSessions, EndProgramOfAHotelAdministratorLeavesTheOtherHotelsDeskAtWork) {
    startWithTwoHotels();
    auto clerk = loggedIn(2, kSecondAdmin, kSecondPassword);
    auto administrator = admin();
    administrator->menu("mEndProgram");
    ASSERT_TRUE(administrator->dialog().has_value());
    administrator->answer(web::mrYes);
    EXPECT_TRUE(administrator->stale()) << "his page starts afresh";

    EXPECT_TRUE(atWork(*clerk));
    EXPECT_TRUE(atWork(*admin())) << "a new page logs in as before";
    EXPECT_TRUE(server.running());
}

// One user of a hotel holds [Sessions] PerUser sessions: his next login ends his page left alone
// longest and tells that page why; his other pages and another hotel's user of the same name stay.
TEST_P(DeskSessions, AUsersLoginBeyondHisSessionsEndsHisPageLeftAloneLongest) {
    startWithTwoHotels(2);
    auto first = admin();
    auto second = admin();
    auto otherHotel = loggedIn(2, kSecondAdmin, kSecondPassword);
    EXPECT_TRUE(atWork(*second));
    auto third = admin();

    auto answer = first->click(first->formOf("TMainForm"), "btnRefresh");
    ASSERT_TRUE(first->stale());
    std::string ended;
    for (const Json& op : answer["ops"])
        if (op.value("op", "") == "restart") ended = op.value("ended", "");
    EXPECT_EQ(ended, "replaced");
    for (ProtocolClient* c : {second.get(), third.get(), otherHotel.get()}) EXPECT_TRUE(atWork(*c));
}

// What a control shows: its text, or its caption.
std::string textOf(ProtocolClient& c, std::uint64_t form, const char* name) {
    const auto* k = c.find(form, name);
    if (!k) return {};
    for (const char* prop : {"text", "caption"})
        if (k->props.contains(prop) && k->props[prop].is_string()) return k->props[prop];
    return {};
}

// Why a page's session ended, as its next request learns it ("replaced", "ended"); empty while it lives.
std::string endedWhy(const Json& answer) {
    for (const Json& op : answer["ops"])
        if (op.value("op", "") == "restart") return op.value("ended", "?");
    return {};
}

// One user at his cap of five pages, each as a desk leaves it: a check-in half typed (the values only
// signed, not sent), a board nobody touches, a browser closed on a question, a question open, a save
// waiting for the database. Each login that follows ends the page gone, whatever it held, else the live
// one used least lately that holds no work; with every page holding work it is refused, saying so.
// What each page shows then:
//
//   page                     | login 6  | login 7  | login 8  | login 9  | at the end
//   typed check-in           | kept     | kept     | kept     | kept     | its form, the typed guest
//   idle board               | kept     | replaced |          |          | "replaced"
//   browser closed, question | replaced |          |          |          | "replaced"
//   question                 | kept     | kept     | kept     | kept     | the question, answered
//   save running             | kept     | kept     | kept     | kept     | the customer saved
//   login 6 (idle)           | new      | kept     | replaced |          | "replaced"
//   login 7 (then a question)|          | new      | kept     | kept     | the question
//   login 8 (then a question)|          |          | new      | kept     | the question
//   login 9                  |          |          |          | refused  | the login dialog, the reason
TEST_P(DeskSessions, ALoginAtTheUsersCapEndsOnlyAPageGoneOrUnusedThatHoldsNoWork) {
    IniFile(server.startFolder() + "/VireltanWeb.ini").WriteInteger("Sessions", "PerUser", 5);
    server.start({"--page-silence-ms", "3000"});
    // A logged-in page holds its socket, as a browser does.
    auto desk = [&] {
        auto c = admin();
        c->openSocket();
        return c;
    };
    // The browser closed on a question: what its page held is nobody's to go on with.
    auto closed = desk();
    closed->menu("mEndProgram");
    ASSERT_TRUE(closed->dialog().has_value());
    closed->closeSocket();
    const auto closedAt = std::chrono::steady_clock::now();
    auto typed = desk();
    const auto rent = soak::checkInFreeUnit(*typed);
    ASSERT_NE(rent, 0u);
    typed->type(rent, "xCust_id", "3");
    typed->typingSign();
    auto idle = desk();
    auto asking = desk();
    asking->menu("mEndProgram");
    ASSERT_TRUE(asking->dialog().has_value());
    auto saving = desk();
    saving->menu("mCustomers");
    saving->click(saving->formOf("TCustList"), "btnAdd");
    const auto editor = saving->formOf("TCusTuniEdit");
    ASSERT_NE(editor, 0u);
    saving->type(editor, "xCust_name", "Held Guest");
    auto* idType = saving->find(editor, "cbID_type");
    ASSERT_TRUE(idType && idType->props.contains("items") && !idType->props["items"].empty());
    saving->type(editor, "cbID_type", idType->props["items"][0][0]);
    saving->type(editor, "xID_number", "5551234567");

    // The save waits for the database, which the test holds; the closed browser's page falls silent.
    auto conn = server.connect();
    std::optional<db::Transaction> hold(std::in_place, *conn);
    if (GetParam() == "postgres") conn->exec("LOCK TABLE Customers IN SHARE ROW EXCLUSIVE MODE");
    saving->setPatience(std::chrono::minutes(3));
    std::string saveFailed;
    std::thread save([&] {
        try {
            saving->click(editor, "btnSave");
        } catch (const std::exception& e) {
            saveFailed = e.what();
        }
    });
    // Whatever happens below, the database lets the save go before the test ends.
    struct LetGo {
        std::optional<db::Transaction>& hold;
        std::thread& save;
        void operator()() {
            hold.reset();
            if (save.joinable()) save.join();
        }
        ~LetGo() { (*this)(); }
    } letGo{hold, save};
    std::this_thread::sleep_until(std::max(closedAt + std::chrono::milliseconds(3500),
                                           std::chrono::steady_clock::now() + std::chrono::seconds(1)));

    std::vector<std::unique_ptr<ProtocolClient>> later;
    const struct {
        const char* page;
        ProtocolClient* c;
        int endedBy;  // the login that ends it; 0: none
    } pages[] = {{"typed check-in", typed.get(), 0},
                 {"idle board", idle.get(), 7},
                 {"browser closed", closed.get(), 6},
                 {"question", asking.get(), 0}};
    // After login n: each page of the table (and each earlier login) lives or says it was replaced; a
    // poll is no use of a page, so the checks change nothing of the order.
    auto check = [&](int n, const std::vector<int>& laterEndedBy) {
        for (const auto& p : pages)
            EXPECT_EQ(endedWhy(p.c->poll()), p.endedBy && p.endedBy <= n ? "replaced" : "")
                << p.page << " after login " << n;
        for (std::size_t i = 0; i < later.size(); ++i)
            EXPECT_EQ(endedWhy(later[i]->poll()), laterEndedBy[i] && laterEndedBy[i] <= n ? "replaced" : "")
                << "login " << 6 + i << " after login " << n;
    };
    later.push_back(desk());
    check(6, {8});
    later.push_back(desk());
    check(7, {8, 0});
    later.back()->menu("mEndProgram");
    later.push_back(desk());
    check(8, {8, 0, 0});
    later.back()->menu("mEndProgram");

    auto refused = std::make_unique<ProtocolClient>("127.0.0.1", server.port());
    refused->start();
    const auto main = refused->formOf("TMainForm");
    refused->type(main, "xDatabaseName", "Demo");
    refused->click(main, "btnLogin");
    const auto login = refused->formOf("TSecLogin");
    refused->type(login, "xHotelNo", "1");
    refused->type(login, "XUserName", server.user());
    refused->type(login, "XPassword", server.password());
    refused->click(login, "btnOk");
    EXPECT_NE(refused->formOf("TSecLogin"), 0u) << "refused: the login dialog stays";
    const std::string why = refused->messages().empty() ? "" : refused->messages().back();
    EXPECT_EQ(why.rfind("This user is logged in on 5 other pages, as many as a user may hold, and each of them "
                        "is open with work in it now",
                        0),
              0u)
        << why;
    check(9, {8, 0, 0});

    // The database lets the save go: the customer is stored.
    letGo();
    EXPECT_EQ(saveFailed, "");
    EXPECT_FALSE(saving->stale());
    EXPECT_TRUE(saving->messages().empty()) << ::testing::PrintToString(saving->messages());
    EXPECT_EQ(
        server.connect()->query("SELECT COUNT(*) FROM Customers WHERE Cust_name = 'Held Guest'").value(0, 0).toInt(),
        1);
    // The half-typed check-in goes on with what was typed; the question is still there to answer.
    typed->fill(rent, "xCust_id", "3");
    EXPECT_FALSE(textOf(*typed, rent, "lblCustName").empty());
    ASSERT_TRUE(asking->dialog().has_value());
    asking->answer(web::mrNo);
    EXPECT_TRUE(atWork(*asking));
    EXPECT_TRUE(server.running());
}

VW_INSTANTIATE_ENGINES(DeskSessions);

}  // namespace
