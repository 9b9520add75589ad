// The schema check of the login road: what it costs each login, counted in statements.

#include <gtest/gtest.h>

#include <memory>

#include "database/upgrade.h"
#include "session/session_upgrade.h"
#include "session_test_fixture.h"
#include "support/counting_connection.h"

namespace {

class SchemaCheckTest : public sessiontest::CompanySessionTest {
protected:
    SchemaCheckTest() : CompanySessionTest(std::nullopt) {
        connectTo(tdb_, [this](std::unique_ptr<db::Connection> inner) {
            auto counting = std::make_unique<testsupport::CountingConnection>(std::move(inner));
            counter_ = counting.get();
            return counting;
        });
    }
    // The statements one upgrade step of the session sent.
    std::int64_t statementsOf(TUpgradeWhen when) {
        counter_->statements = 0;
        run([&] { UpgradeSessionDatabase(m(), nullptr, when); });
        return counter_->statements;
    }

    testsupport::CountingConnection* counter_ = nullptr;
};

TEST_P(SchemaCheckTest, LoginsAfterTheFirstOfTheProcessDoNotCheckTheSchemaAgain) {
    EXPECT_GT(statementsOf(TUpgradeWhen::FirstLogin), 10) << "the first login of the process completes the schema";
    EXPECT_LE(statementsOf(TUpgradeWhen::FirstLogin), 1);
    EXPECT_LE(statementsOf(TUpgradeWhen::FirstLogin), 1);

    // The main menu's "Upgrade db" checks whenever it is asked; on a complete schema that costs this many.
    const std::int64_t check = statementsOf(TUpgradeWhen::Always);
    EXPECT_GT(check, 1);

    // A database made again is checked again at its first login.
    ForgetCheckedSchemas();
    EXPECT_GE(statementsOf(TUpgradeWhen::FirstLogin), check) << "the whole check again";
    EXPECT_LE(statementsOf(TUpgradeWhen::FirstLogin), 1);
}

VW_INSTANTIATE_ENGINES(SchemaCheckTest);

}  // namespace
