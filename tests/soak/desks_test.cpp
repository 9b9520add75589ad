// The desks of the hotels one server serves, against the real server program: what one desk does to
// its own session leaves the others at work.
#include <gtest/gtest.h>

#include "database/sample_database.h"
#include "foundation/ado_connection.h"
#include "foundation/ini_file.h"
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

    // The desk refreshes its board: true when the session is still there to do it.
    static bool atWork(ProtocolClient& c) {
        c.click(c.formOf("TMainForm"), "btnRefresh");
        return !c.stale();
    }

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

VW_INSTANTIATE_ENGINES(DeskSessions);

}  // namespace
