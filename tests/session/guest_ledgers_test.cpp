#include "session/guest_ledgers.h"

#include <gtest/gtest.h>

#include "database/sample_database.h"
#include "foundation/ado_connection.h"
#include "support/company_seed.h"
#include "support/test_db.h"

namespace {

class GuestLedgersTest : public ::testing::TestWithParam<std::string> {
protected:
    testsupport::TestDatabase db{GetParam(), testsupport::companySeed()};
};

// The demo hotel a fresh installation offers is as the front office would have made it: every guest's
// ledger holds what his bills, bookings and payments say he owes, on a day whose stays began in the
// month before.
TEST_P(GuestLedgersTest, TheDemoHotelsGuestsOweWhatTheirLedgersSay) {
    Tx11AdoConnection conn(db.conn());
    SampleHotelOptions o = DemoHotelOptions();
    o.AdminUserPass = "947";
    o.Today = 20260305;
    GenerateSampleHotel(conn, o);
    std::string differ;
    for (const TGuestLedgerGap& g : FindGuestLedgerGaps(db.conn()))
        differ += "customer " + g.CustId.toString(0) + ": " + g.Gap().toString() + "\n";
    EXPECT_EQ(differ, "");
    EXPECT_GT(db.conn().scalar("SELECT COUNT(DISTINCT Year_id * 100 + Month_id) FROM Cust_ledger").toInt(), 1);
}

VW_INSTANTIATE_ENGINES(GuestLedgersTest);

}  // namespace
