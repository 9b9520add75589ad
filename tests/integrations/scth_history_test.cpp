/*
 * Drives the SCTH send history form against a database, once per test engine. A test first writes
 * SCTH_Loger rows, then opens the form, works its controls through the shell driver and reads back
 * the dataset, the buttons' visibility or the messages. Rows go in before opening because opening
 * already loads the list. The sending platform is off in the fixture, so re-send buttons can be
 * clicked without anything going out. The dialog that asks for a cancellation reason is tested
 * here too, through its result callback.
 */
#include "integrations/scth_history.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../shell/master_fixture.h"
#include "database/schema.h"
#include "integrations/tourism_sender.h"
#include "shell/calendar_picker.h"

namespace {

using mastertest::kNoRight;
using mastertest::rights;

// The defaults describe an answered, accepted send of hotel 1, so a test names just the fields it
// is about. Designated initialisers must follow the order of declaration here.
struct LogRow {
    int id = 0;
    int hotel = 1;
    int bill = 0;
    int booking = 0;
    std::string unit{};
    std::string service = "CreateOrUpdateBooking";
    std::optional<std::string> code = "0";  // nullopt: no answer stored
    std::string transaction{};
    std::string request{};
    int date = 20240701;
    // Names of SCTH_Loger columns to set to 1. They become SQL text, so each must be a real
    // column.
    std::vector<std::string> flags{};
};

class ScthHistoryTest : public mastertest::MasterFormTest {
protected:
    ScthHistoryTest() {
        // A fixture object is built for each test, but the static makes the registration run once
        // per process. The comma expression turns the call into a value to store.
        static const bool registered = (RegisterScthHistory(), true);
        (void)registered;
        m().SetupData.UseSCTH = false;
    }

    // Row_id and Send_Time are the same in every row, so rows differ in nothing but what LogRow
    // holds. A code of nullopt is stored as NULL, which differs from an empty text.
    void addLog(const LogRow& r) {
        exec(
            "INSERT INTO SCTH_Loger (Hotel_id, SCTH_Id, Row_id, Send_date, Send_Time, Bill_id, BookingNo, "
            "AllotedRoomNo, ServiceName, ErrorCode, TransactionID, Request) VALUES (?, ?, 1, ?, 900, ?, ?, ?, ?, ?, ?, "
            "?)",
            {r.hotel, r.id, r.date, r.bill, r.booking, r.unit, r.service, r.code ? db::Variant(*r.code) : db::Variant(),
             r.transaction, r.request});
        // A column name cannot be a bound parameter, so the flag is joined into the statement
        // while the keys stay bound.
        for (const std::string& flag : r.flags)
            exec("UPDATE SCTH_Loger SET " + flag + " = 1 WHERE Hotel_id = ? AND SCTH_Id = ?", {r.hotel, r.id});
    }

    // Gives null when no form came up, as happens without the open right, so callers check the
    // pointer before using it.
    TSCTHSendHistoryList_* open() {
        ts().run([] { OpenScthSendHistory(); });
        return shown<TSCTHSendHistoryList_>();
    }

    // The SCTH_Id values the list shows, in its order.
    static std::vector<int> listed(const TSCTHSendHistoryList_& h) {
        // A dataset that is not active gives the same empty result as a list without matches.
        std::vector<int> out;
        const web::DataSet& ds = h.log.ClientDataSet1;
        if (!ds.active()) return out;
        const auto at = static_cast<std::size_t>(ds.fieldIndex("SCTH_Id"));
        for (std::size_t r = 0; r < ds.recordCount(); ++r) out.push_back(static_cast<int>(ds.value(r, at).toInt()));
        return out;
    }
    // Moves the dataset's current row, which the re-send buttons follow. ASSERT_TRUE leaves just
    // the lambda: a missing id marks the test as failed, but the caller goes on.
    void selectRow(TSCTHSendHistoryList_& h, int scthId) {
        ts().run([&] { ASSERT_TRUE(h.log.ClientDataSet1.locate("SCTH_Id", scthId)); });
    }
};

// ---- The list and its filters ------------------------------------------------------------------------

TEST_P(ScthHistoryTest, FiltersAreBoundAndSearchTheirTextAsTyped) {
    addLog({.id = 1, .unit = "10"});
    addLog({.id = 2, .unit = "110", .transaction = "Tx-7"});
    addLog({.id = 3, .unit = "210", .request = R"({"note":"tx-7"})"});
    addLog({.id = 4, .unit = "201", .date = 20240630});
    // Read as SQL wildcards, both 5%1 and 5_1 would match rows 5, 6 and 7. Taken literally, each
    // finds its own row alone, and 501 is there to expose the difference.
    addLog({.id = 5, .bill = 55, .unit = "5%1"});
    addLog({.id = 6, .booking = 77, .unit = "5_1"});
    addLog({.id = 7, .unit = "501"});
    // Has the unit 10 that other cases look for, but belongs to another hotel, so it must not turn
    // up in any expected list.
    addLog({.id = 8, .hotel = 2, .unit = "10"});

    // An empty text or a date of 0 leaves that filter off.
    struct Case {
        const char* name;
        const char* bill;
        const char* booking;
        const char* unit;
        const char* word;
        int date;
        std::vector<int> ids;
    };
    // Ids are expected in descending order whatever the date: row 4 is a day older than row 3 and
    // still stands before it. Filters narrow each other: unit 10 alone gives 3, 2, 1, and adding
    // the word tx-7 drops row 1. The blanks round 55 are ignored, and the quoted unit is plain
    // text that matches nothing.
    const Case cases[] = {
        {"nothing", "", "", "", "", 0, {7, 6, 5, 4, 3, 2, 1}},
        {"unit part", "", "", "10", "", 0, {3, 2, 1}},
        {"percent literal", "", "", "5%1", "", 0, {5}},
        {"underscore literal", "", "", "5_1", "", 0, {6}},
        {"quote in unit", "", "", "' or '1'='1", "", 0, {}},
        {"word in id or message, any case", "", "", "", "TX-7", 0, {3, 2}},
        {"bill", " 55 ", "", "", "", 0, {5}},
        {"reservation", "", "77", "", "", 0, {6}},
        {"date", "", "", "", "", 20240630, {4}},
        {"all together", "", "", "10", "tx-7", 20240701, {3, 2}},
    };
    TSCTHSendHistoryList_* h = open();
    ASSERT_NE(h, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ts().run([&] {
            // Clear goes first so that nothing typed for the previous case remains and the new
            // date is not wiped again.
            h->Clear();
            h->SetFilterDate(c.date);
        });
        ts().type(h->xBillID, c.bill);
        ts().type(h->xREsbill, c.booking);
        ts().type(h->xunit_ID, c.unit);
        ts().type(h->xtrans_ID, c.word);
        ts().click(h->btnFind);
        EXPECT_EQ(listed(*h), c.ids);
    }
    // A history longer than a list holds keeps its newest sends and says how many there are.
    const std::size_t limit = web::listRowLimit();
    // The limit belongs to the whole process, not to this form, so its old value was kept above.
    web::setListRowLimit(2);
    ts().run([&] { h->Clear(); });
    ts().click(h->btnFind);
    EXPECT_EQ(listed(*h), (std::vector<int>{7, 6}));
    // The total of 7 counts the matching rows before the cut and leaves out the row of hotel 2.
    EXPECT_EQ(h->log.grid.prop("notice"), "Showing the first 2 of 7 rows. Narrow the filter to see the rest.");
    // Just EXPECT checks stand since the change, so the limit is put back even when one of them
    // fails.
    web::setListRowLimit(limit);
}

TEST_P(ScthHistoryTest, AnIdFilterThatIsNoNumberSaysSoAndKeepsTheList) {
    addLog({.id = 1, .bill = 5});
    TSCTHSendHistoryList_* h = open();
    ASSERT_NE(h, nullptr);
    // The stored bill is 5. A search run with the leading digits, 12 or 1, or with -3 would empty
    // the list, so finding row 1 still there shows that no search took place.
    for (const char* typed : {"12a", "1 or 1=1", "-3"}) {
        SCOPED_TRACE(typed);
        ts().type(h->xBillID, typed);
        ts().click(h->btnFind);
        EXPECT_EQ(lastMessage(), "Bill ID must be a number");
        EXPECT_EQ(listed(*h), std::vector<int>{1});
    }
    // The bill filter is emptied first, so the message can come from the reservation filter alone.
    ts().type(h->xBillID, "");
    ts().type(h->xREsbill, "x");
    ts().click(h->btnFind);
    EXPECT_EQ(lastMessage(), "Res ID must be a number");
}

TEST_P(ScthHistoryTest, CalendarDateFiltersAndClearEmptiesEveryFilter) {
    addLog({.id = 1, .date = 20240701});
    addLog({.id = 2, .date = 20240630});
    TSCTHSendHistoryList_* h = open();
    ASSERT_NE(h, nullptr);
    ts().click(h->btn_From);
    auto& calendar = ts().form<TTUniFormCalendar>();
    ts().click(calendar.btnOk);  // today
    // The button's hint carries the filter date as yyyymmdd digits, while XFrom shows it to the
    // user.
    EXPECT_EQ(h->btn_From.hint(), "20240701");
    EXPECT_FALSE(h->XFrom.caption().empty());
    ts().type(h->xunit_ID, "9");
    ts().click(h->btnClear);
    ts().click(h->btnFind);
    EXPECT_EQ(h->btn_From.hint(), "");
    EXPECT_EQ(h->XFrom.caption(), "");
    EXPECT_EQ(h->xunit_ID.text(), "");
    // Both rows return although neither has unit 9 and they differ in date, so Clear dropped the
    // filters themselves and not just their display.
    EXPECT_EQ(listed(*h), (std::vector<int>{2, 1}));
}

// ---- Opening ---------------------------------------------------------------------------------------------

TEST_P(ScthHistoryTest, AnEmptyErrorCatalogueIsSeededOnOpeningAndAFilledOneLeftAlone) {
    const auto seeded = static_cast<long long>(companySchema().seedCount("ErrorCodeList"));
    // Guards the comparison below, which would prove nothing if the schema had no seed rows and
    // both counts were 0.
    ASSERT_GT(seeded, 0);
    exec("DELETE FROM ErrorCodeList");
    ASSERT_NE(open(), nullptr);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ErrorCodeList"), seeded);
    // Equal counts mean that no error code was seeded twice for this service.
    EXPECT_EQ(count("SELECT COUNT(*) FROM ErrorCodeList WHERE servicename = 'CancelBooking'"),
              count("SELECT COUNT(DISTINCT ErrorCode) FROM ErrorCodeList WHERE servicename = 'CancelBooking'"));

    exec("DELETE FROM ErrorCodeList");
    // One row of the user's own is enough for the catalogue to count as filled. Seeding on top of
    // it would raise the count above 1.
    exec(
        "INSERT INTO ErrorCodeList (ErrorCode, servicename, HTTPCode, Category, Description) "
        "VALUES (99, 'CancelBooking', 200, 'Own', 'Kept')");
    ts().run([] { OpenScthSendHistory(); });
    EXPECT_EQ(count("SELECT COUNT(*) FROM ErrorCodeList"), 1);
}

TEST_P(ScthHistoryTest, OpeningNeedsTheOpenRight) {
    permissions({rights(kScthHistoryScreen, false)});
    EXPECT_EQ(open(), nullptr);
    // The right is looked up at each opening, so the change takes effect within the same session.
    permissions({rights(kScthHistoryScreen, true)});
    EXPECT_NE(open(), nullptr);
}

// ---- The selected row ------------------------------------------------------------------------------------

TEST_P(ScthHistoryTest, ReSendButtonsFollowTheSelectedRow) {
    struct Case {
        LogRow row;
        bool send, checkIn, checkOut, services;
    };
    // An answer counts as accepted when it is exactly "0". Empty text, NULL and " 0" with a blank
    // count as failed, which is why row 8 offers three buttons and row 7 just one. A failed
    // reservation offers Send, a failed check-in or check-out the three bill buttons, and a failed
    // expense row none. After an accepted check-in the check-out is offered, after an accepted
    // check-out the services.
    const Case cases[] = {
        {{.id = 1, .bill = 5, .flags = {"Is_RentCheckIN_Cr"}}, false, false, true, false},
        {{.id = 2, .bill = 5, .code = "15", .flags = {"Is_RentCheckIN_Cr"}}, false, true, true, true},
        {{.id = 3, .bill = 5, .code = "3", .flags = {"IS_BookingExpenseDetails_CR"}}, false, false, false, false},
        {{.id = 4, .booking = 9, .code = "", .flags = {"IS_Res_CR"}}, true, false, false, false},
        {{.id = 5, .booking = 9, .code = std::nullopt, .flags = {"IS_Res_UP"}}, true, false, false, false},
        {{.id = 6, .booking = 9, .flags = {"IS_Res_CR"}}, false, false, false, false},
        {{.id = 7, .bill = 5, .flags = {"Is_RentCheckout_UP"}}, false, false, false, true},
        {{.id = 8, .bill = 5, .code = " 0", .flags = {"Is_RentCheckout_CR"}}, false, true, true, true},
    };
    for (const Case& c : cases) addLog(c.row);
    TSCTHSendHistoryList_* h = open();
    ASSERT_NE(h, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row.id);
        selectRow(*h, c.row.id);
        EXPECT_EQ(h->btnSend.visible(), c.send);
        EXPECT_EQ(h->btnCheckIn.visible(), c.checkIn);
        EXPECT_EQ(h->btnCheckOut.visible(), c.checkOut);
        EXPECT_EQ(h->btnServices.visible(), c.services);
    }
    // A list without rows offers no re-send.
    ts().type(h->xunit_ID, "none");
    // Row 8 was selected last and left three buttons visible, so the empty result has to hide them
    // actively.
    ts().click(h->btnFind);
    EXPECT_FALSE(h->btnSend.visible() || h->btnCheckIn.visible() || h->btnCheckOut.visible() ||
                 h->btnServices.visible());
}

TEST_P(ScthHistoryTest, ReSendAndDayCloseNeedTheEditRight) {
    // A failed row with both a bill and a booking and no flag shows all four re-send buttons at
    // once.
    addLog({.id = 1, .bill = 5, .booking = 9, .code = "15"});
    permissions({rights(kScthHistoryScreen, true, true, false)});
    TSCTHSendHistoryList_* h = open();
    ASSERT_NE(h, nullptr);
    for (web::Button* b : {&h->btnSend, &h->btnCheckIn, &h->btnCheckOut, &h->btnServices, &h->btnDayClose}) {
        SCOPED_TRACE(b->caption());
        ASSERT_TRUE(b->visible());
        ts().clearSent();
        ts().click(*b);
        EXPECT_EQ(lastMessage(), kNoRight);
        // Day close normally asks for a date first. The right is checked before that, so no
        // calendar may open.
        EXPECT_EQ(shown<TTUniFormCalendar>(), nullptr);
    }
}

// With the platform switched off the sender does nothing, so there is no form to close and no "done".
TEST_P(ScthHistoryTest, WithThePlatformOffReSendAndDayCloseSayNothing) {
    addLog({.id = 1, .bill = 5, .booking = 9, .code = "15"});
    TSCTHSendHistoryList_* h = open();
    ASSERT_NE(h, nullptr);
    for (web::Button* b : {&h->btnSend, &h->btnCheckIn, &h->btnCheckOut, &h->btnServices}) ts().click(*b);
    ts().click(h->btnDayClose);
    // Day close still asks for its date with the platform off; the silence is expected after OK.
    ts().click(ts().form<TTUniFormCalendar>().btnOk);
    EXPECT_TRUE(ts().messages().empty());
    // The one row written above is still alone, so no attempt was logged.
    EXPECT_EQ(count("SELECT COUNT(*) FROM SCTH_Loger"), 1);
    EXPECT_EQ(shown<TTouristSenderForm>(), nullptr);
}

// ---- Cancel parameters -----------------------------------------------------------------------------------

TEST_P(ScthHistoryTest, CancelDialogAnswersReasonAndChargesOnlyWithOk) {
    struct Case {
        const char* name;
        int pick;  // item index; -1 none
        bool charges;
        bool ok;
        int reason;
    };
    const Case cases[] = {
        {"cancel", 2, true, false, 0},
        {"ok without a reason", -1, false, true, 0},
        {"ok with reason and charges", 2, true, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays empty unless the callback runs, which must happen for Cancel as well as for OK.
        // The reason starts at -1, a value no case expects, so an untouched variable cannot pass.
        std::optional<int> result;
        int reason = -1;
        bool charges = false;
        ts().run([&] {
            ShowCancelBookingParams([&](TSCTHCancelBookingParForm& f, int r) {
                result = r;
                reason = f.CancelReasonId;
                charges = f.WithCharges;
            });
        });
        auto& f = ts().form<TSCTHCancelBookingParForm>();
        // An item's index equals its reason id, so picking index 2 must answer reason 2. With
        // nothing picked the answer is 0.
        EXPECT_EQ(f.clCancelReson.items().at(1), "1: Cancelled by Customer");
        if (c.pick >= 0) ts().type(f.clCancelReson, c.pick);
        ts().type(f.chCancelWithChareg, c.charges);
        ts().click(c.ok ? f.btnOk : f.btnCancel);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, c.ok ? web::mrOk : web::mrCancel);
        if (c.ok) {
            EXPECT_EQ(reason, c.reason);
            EXPECT_EQ(charges, c.charges);
        }
    }
}

TEST_P(ScthHistoryTest, CancelReasonsReadInArabicInARightToLeftSession) {
    // Set before the dialog opens, since its items are read straight after.
    m().IsRTL = true;
    ts().run([] { ShowCancelBookingParams({}); });
    const auto items = ts().form<TSCTHCancelBookingParForm>().clCancelReson.items();
    ASSERT_GT(items.size(), 1u);
    // rfind from position 0 is a starts-with test: the number in front stays the same in both
    // languages.
    EXPECT_EQ(items[1].rfind("1: ", 0), 0u);
    EXPECT_NE(items[1].find("إلغاء من قبل العميل"), std::string::npos);
}

// Without this no TEST_P above would have a parameter to run with.
INSTANTIATE_TEST_SUITE_P(Engines, ScthHistoryTest, ::testing::ValuesIn(testsupport::testEngines()));

}  // namespace
