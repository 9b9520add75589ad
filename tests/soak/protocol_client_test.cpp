// The protocol client against the real server program: a session logs in to the sample hotel as the
// page does and the forms, controls and values it keeps follow the server's.
#include <gtest/gtest.h>

#include "soak/protocol_client.h"
#include "soak/server_process.h"

namespace {

TEST(ProtocolClient, LogsInToTheSampleHotelAndFollowsItsForms) {
    soak::ServerProcess server("sqlite");
    server.start();
    soak::ProtocolClient c("127.0.0.1", server.port());
    c.start();
    auto main = c.formOf("TMainForm");
    ASSERT_NE(main, 0u);
    EXPECT_THROW(c.click(main, "noSuchControl"), std::runtime_error);

    c.type(main, "xDatabaseName", "Demo");
    c.click(main, "btnLogin");
    auto login = c.formOf("TSecLogin");
    ASSERT_NE(login, 0u);
    // A wrong password is refused with a box the page shows; the form stays.
    c.type(login, "xHotelNo", "1");
    c.type(login, "XUserName", server.user());
    c.type(login, "XPassword", "wrong");
    c.click(login, "btnOk");
    ASSERT_TRUE(c.dialog().has_value());
    EXPECT_FALSE(c.lastMessages().empty());
    c.answer(1);
    EXPECT_FALSE(c.dialog().has_value());
    ASSERT_EQ(c.formOf("TSecLogin"), login);

    c.type(login, "XPassword", server.password());
    c.click(login, "btnOk");
    EXPECT_EQ(c.formOf("TSecLogin"), 0u) << "the login form closes";
    auto* pf1 = c.find(main, "PF1");
    ASSERT_NE(pf1, nullptr);
    EXPECT_NE(pf1->props.value("visible", true), false);
    EXPECT_FALSE(c.controls(main).empty());

    // A page started again gets the same forms back, rebuilt from the reset.
    auto before = c.controls(main).size();
    c.start();
    EXPECT_EQ(c.formOf("TMainForm"), main);
    EXPECT_EQ(c.controls(main).size(), before);

    // A body the server refuses gives its status and leaves the forms as they were.
    EXPECT_EQ(c.sendRaw("{\"event\": 5}"), 400);
    EXPECT_EQ(c.lastStatus(), 400);
    EXPECT_EQ(c.formOf("TMainForm"), main);
}

}  // namespace
