// Questions on the real server program: the board's questions with the clerk's other acts between the
// question and its answer, as a page sends them when a click was on its way before the box showed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "soak/board_steps.h"
#include "soak/protocol_client.h"
#include "soak/server_process.h"
#include "support/test_db.h"

namespace {

using soak::ProtocolClient;
using web::Json;

class BoardQuestions : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        server.start();
        clerk = std::make_unique<ProtocolClient>("127.0.0.1", server.port());
        ASSERT_TRUE(clerk->logIn(1, server.user(), server.password()));
        main = clerk->formOf("TMainForm");
        // The demo hotel books free units for later days: two of them, each with its first booking.
        auto rows = server.connect()->query(
            "SELECT r.Unit_id, r.Trans_id FROM Reservations r JOIN Units u ON u.Hotel_id = r.Hotel_id AND u.Unit_id = "
            "r.Unit_id WHERE r.Hotel_id = 1 AND r.Deleted = 0 AND r.Converted_TRent = 0 AND u.Status_id = 0 "
            "ORDER BY r.Unit_id, r.Date_in");
        for (std::size_t i = 0; i < rows.recordCount(); ++i) {
            const std::string unit = rows.value(i, 0).toString();
            if (booked.empty() || booked.back().unit != unit)
                booked.push_back({unit, static_cast<int>(rows.value(i, 1).toInt())});
        }
        ASSERT_GE(booked.size(), 2u);
    }

    // The tile's menu > Check In: the booking's question ("Convert reservation to rent?").
    Json checkIn(const std::string& unit) {
        const std::string tile = soak::tileOfUnit(*clerk, unit);
        EXPECT_FALSE(tile.empty()) << unit;
        clerk->fire(main, tile, "contextmenu", Json{{"x", 10}, {"y", 10}});
        return clerk->click(main, "opCheckIn");
    }
    Json refresh() { return clerk->click(main, "btnRefresh"); }
    bool converted(int transId) {
        return server.connect()
            ->query("SELECT Converted_TRent FROM Reservations WHERE Hotel_id = 1 AND Trans_id = ?", {transId})
            .value(0, 0)
            .toBool();
    }

    struct Booking {
        std::string unit;
        int transId = 0;
    };
    soak::ServerProcess server{GetParam()};
    std::unique_ptr<ProtocolClient> clerk;
    std::uint64_t main = 0;
    std::vector<Booking> booked;
};

// Check In on a booked tile asks; a Refresh and a second tile's Check In arrive before the answer, and
// the answers come in either order. The question stays the only one and its Yes converts its own
// booking on the board that asked; the server lives.
TEST_P(BoardQuestions, ARefreshAndASecondCheckInWhileTheQuestionWaitsDoNotRunAndItsAnswerActs) {
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        const Booking first = booked[yes ? 0 : 1], second = booked[yes ? 1 : 0];
        const bool secondWas = converted(second.transId);
        checkIn(first.unit);
        ASSERT_TRUE(clerk->dialog().has_value()) << first.unit;
        const Json question = *clerk->dialog();
        ASSERT_TRUE(question.value("reply", false));
        EXPECT_NE(question.value("text", "").find("Convert reservation to rent"), std::string::npos)
            << question.value("text", "");
        refresh();
        checkIn(second.unit);
        const auto open = clerk->openDialogs();
        EXPECT_EQ(open.size(), 1u) << "no second question while the first waits";
        // The first question answered first (with Yes), or last (with No).
        for (std::size_t i = 0; i < open.size(); ++i) {
            const Json& q = open[yes ? i : open.size() - 1 - i];
            try {
                clerk->answer(q["id"].get<std::uint64_t>(), yes ? web::mrYes : web::mrNo);
            } catch (const soak::ProtocolError&) {
            }
            ASSERT_TRUE(server.running()) << "the server ended at the answer";
        }
        // What the answer brought (its "done", or the check-in window of a No) is put away.
        while (clerk->dialog()) clerk->answer(web::mrOk);
        if (const auto rent = clerk->formOf("TRenTuniEdit")) clerk->fire(rent, "", "close");
        while (clerk->dialog()) clerk->answer(web::mrNo);
        EXPECT_EQ(converted(first.transId), yes);
        EXPECT_EQ(converted(second.transId), secondWas);
        // The board goes on: a Refresh now runs.
        EXPECT_NO_THROW(refresh());
        EXPECT_FALSE(clerk->stale());
    }
    EXPECT_TRUE(server.running());
}

VW_INSTANTIATE_ENGINES(BoardQuestions);

}  // namespace
