/*
 * Runs whole sends against a local HTTP peer that checks each request as the platform's gateway
 * would, then looks at what the send left behind. The fixture points the setup data at the peer
 * and fills a small hotel; a test adds a stay or a reservation, queues replies if it wants other
 * than success, and calls send(). Afterwards it compares the requests the peer recorded with the
 * SCTH_Loger rows, the ids and marks stored on bills and reservations, and the windows shown.
 * Replies are used up in order, so they must be queued before the send that needs them.
 */
#include "integrations/tourism_sender.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/base64.h"
#include "foundation/ini_file.h"
#include "integrations/json_utils.h"
#include "integrations/scth_history.h"
#include "platform/net/test_http_peer.h"
#include "session/session_test_fixture.h"
#include "session/settings.h"

using billtest::kHotel;
using db::Currency;
using nettest::PeerReply;
using nettest::PeerRequest;

namespace {

using Keys = std::vector<std::string>;

// The order in these lists counts, because the peer compares them with the received names as whole
// vectors. The address of a list also identifies its kind of message in TourismPeer::answer, so a
// copy would not do there.
const Keys kBookingKeys = {
    "bookingNo",       "nationalityCode", "checkInDate",   "checkOutDate",      "totalDurationDays",
    "allotedRoomNo",   "roomRentType",    "dailyRoomRate", "totalRoomRate",     "vat",
    "municipalityTax", "discount",        "grandTotal",    "transactionTypeId", "gender",
    "transactionId",   "checkInTime",     "checkOutTime",  "customerType",      "noOfGuest",
    "roomType",        "purposeOfVisit",  "dateOfBirth",   "paymentType",       "noOfRooms",
    "cuFlag",          "channel"};
const Keys kCancelKeys = {"transactionId",   "cancelReason",  "cancelWithCharges", "chargeableDays",
                          "roomRentType",    "dailyRoomRate", "totalRoomRate",     "vat",
                          "municipalityTax", "discount",      "grandTotal",        "paymentType",
                          "cuFlag"};
const Keys kExpenseKeys = {"transactionId", "channel", "expenseItems"};
const Keys kOccupancyKeys = {"updateDate",         "roomsOccupied", "roomsAvailable", "roomsBooked",
                             "roomsOnMaintenance", "channel",       "transactionId",  "totalRooms",
                             "totalAdults",        "totalChildren", "totalGuests",    "totalRevenue"};

// This works because ordered_json keeps members in the order of the text; the plain json type
// would sort them by name and hide a wrong order.
Keys keysOf(const nlohmann::ordered_json& j) {
    Keys out;
    for (const auto& [name, value] : j.items()) out.push_back(name);
    return out;
}

// The platform as the sender must speak to it: basic authentication, the gateway's key, JSON, one
// of the four paths and the members of that path's message in their order. A request that breaks
// any of these is refused the way a gateway refuses (401, 404, 400); a good one gets the answer
// the test queued (or success).
class TourismPeer {
public:
    TourismPeer() {
        // The handler captures this and is called for requests while a test waits in send(), so
        // the peer object must stay where it was built.
        peer_.respond([this](const PeerRequest& r) { return answer(r); });
    }
    std::string origin() const { return peer_.origin(); }
    // Answers for the next requests that pass the checks, in order; then success.
    void queue(std::vector<PeerReply> replies) { replies_ = std::move(replies); }
    std::vector<PeerRequest> requests() { return peer_.requests(); }
    std::vector<std::string> refusals() {
        // The list is returned as a copy made under the lock, since refuse() appends to it from
        // the handler.
        std::lock_guard lock(m_);
        return refusals_;
    }

private:
    // Keeps the reason so that a test can assert that nothing was refused. The 401 and 404 replies
    // in answer() do not pass through here and so do not show up in refusals().
    PeerReply refuse(int status, std::string why) {
        std::lock_guard lock(m_);
        refusals_.push_back(why);
        // The reason is pasted into the JSON as it is, so it must not contain quotes or
        // backslashes.
        return {status, R"({"ErrorCode":"400","desc":")" + why + "\"}"};
    }
    // The checks run in a fixed order and the first that fails decides the reply. A request that
    // fails one does not use up a queued reply, which stays for the next request that passes.
    PeerReply answer(const PeerRequest& r) {
        if (r.method != "POST") return refuse(405, "method");
        // The credentials here and the key below must match those the fixture writes into the
        // setup data. A test that changes the key there gets the 401.
        if (r.header("Authorization") != "Basic " + Base64Encode("hotel-7:s3cret")) return {401, "Unauthorized"};
        if (r.header("X-Gateway-APIKey") != "key-42") return {401, "Unauthorized"};
        if (r.header("Content-Type") != "application/json") return refuse(400, "content type");
        static const std::map<std::string, const Keys*> paths = {
            {"/gateway/CreateOrUpdateBooking/1.0/createOrUpdateBooking", &kBookingKeys},
            {"/gateway/CancelBooking/1.0/cancelBooking", &kCancelKeys},
            {"/gateway/BookingExpense/1.0/bookingExpense", &kExpenseKeys},
            {"/gateway/OccupancyUpdate/2.0/occupancyUpdate", &kOccupancyKeys}};
        auto path = paths.find(r.path);
        if (path == paths.end()) return {404, "Not Found"};
        auto body = ParseJsonText(r.body);
        if (!body || !body->is_object()) return refuse(400, "not JSON");
        // A copy, because the two adjustments below edit the expected names and the shared list
        // must stay intact for later requests.
        Keys want = *path->second;
        Keys got = keysOf(*body);
        // A booking of a stay never reported has no transaction id; the day close carries its mark.
        if (path->second == &kBookingKeys && !body->contains("transactionId"))
            std::erase(want, std::string("transactionId"));
        // Position 7 follows transactionId in the occupancy list, the place where the day close
        // carries its extra member.
        if (body->contains("dayClosing")) want.insert(want.begin() + 7, "dayClosing");
        if (got != want) return refuse(400, "fields of " + r.path);
        for (const auto& [name, value] : body->items())
            if (name != "expenseItems" && !value.is_string()) return refuse(400, name + " is not a string");
        // The lock is taken only here, after the checks, because refuse() locks the same mutex. A
        // std::mutex cannot be locked twice by one thread, so holding it from the top would hang
        // every refusal.
        std::lock_guard lock(m_);
        // The ids T-1 and C-1 of this default success are what tests later expect in the log and
        // on the bill or reservation.
        if (replies_.empty()) return {200, R"({"ErrorCode":"0","TransactionID":"T-1","CorrelationID":"C-1"})"};
        PeerReply next = replies_.front();
        replies_.erase(replies_.begin());
        return next;
    }

    std::mutex m_;
    std::vector<PeerReply> replies_;
    std::vector<std::string> refusals_;
    // Last, so that its thread stops before what it answers from goes.
    nettest::TestHttpPeer peer_;
};

// The status is 200 whatever the body says, so an error code or a text that is not JSON arrives as
// an ordinary answer and has to be judged by its content.
PeerReply json(std::string body) {
    return {200, std::move(body)};
}

class TourismSenderTest : public billtest::BillSessionTest {
protected:
    TourismSenderTest() {
        TAppSetupDataRec& s = m().SetupData;
        s.UseSCTH = true;
        s.SCTH_UserId = "hotel-7";
        s.SCTH_Password = "s3cret";
        s.SCTH_ApiKey = "key-42";
        s.SCTH_PMS = "PMS-1";
        // Members are constructed before the constructor body runs, so the peer already has its
        // address here although it is declared last.
        s.SCTH_MainURL = peer.origin();
        m().UserInfo.User_id = billtest::kUser;
        m().LoggedIn = true;
        exec("INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e, UCapacityMax) VALUES (1, 1, 'a', 'e', 2)");
        // Three units with three different statuses. The occupancy test counts on them for
        // totalRooms 3 and roomsOnMaintenance 1.
        for (auto [unit, status] : {std::pair{"101", 1}, {"102", 0}, {"103", 4}})
            exec("INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id) VALUES (1, ?, 1, ?)", {unit, status});
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 5, 'Guest')");
    }

    void exec(const std::string& q, const db::Params& p = {}) { sql().exec(q, p); }
    long long count(const std::string& q, const db::Params& p = {}) { return scalar(q, p).toInt(); }

    // A stay of bill 1 on unit 101, checked out or not, with two service lines.
    void stay(bool checkedOut, bool services = false) {
        addBill(1, checkedOut);
        addRow({.checkedOut = checkedOut});
        // The lines have rows 1 and 2 but service ids 11 and 12, so an item number taken from the
        // wrong column would show. Both start as not sent.
        if (services)
            for (int row : {1, 2})
                exec(
                    "INSERT INTO Bills_c (Hotel_id, Bill_id, Row_id, Service_id, Service_date, Qty, Cost, sent) "
                    "VALUES (1, 1, ?, ?, 20240302, 1, 40, ?)",
                    {row, 10 + row, false});
    }
    // An empty transactionId makes a reservation the platform has not heard of. The occupancy test
    // passes today as dateIn in place of the default so that its reservations count as booked.
    void reservation(int id, std::string transactionId = "", int dateIn = 20240710) {
        exec(
            "INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Unit_id, Cust_id, "
            "Date_in, Date_out, Rate, Freq, Deleted, Last_TransactionID, Voucher_id, Credits) "
            "VALUES (1, ?, 20240701, 0, 900, '102', 5, ?, 20240712, 100, 2, ?, ?, 0, 0)",
            {id, dateIn, false, transactionId});
    }

    // The parameters are taken by value, so setting the hotel does not touch the caller's copy,
    // and tests can change one field and send the same object again.
    bool send(TScthSendParams p) {
        p.HotelId = kHotel;
        return call([&] { return SendToTourismPlatform(p); });
    }
    // The mainId of 0 is for sends that concern no single bill or reservation, such as the
    // occupancy and the day close.
    static TScthSendParams op(std::string_view operation, std::string_view service, int mainId = 0) {
        TScthSendParams p;
        p.Operation = std::string(operation);
        p.ServiceName = std::string(service);
        p.MainId = Currency::fromInt(mainId);
        return p;
    }
    long long logRows() { return count("SELECT COUNT(*) FROM SCTH_Loger"); }
    // A column name cannot be a bound parameter, so it is joined into the text while the id is
    // bound. Tests count ids from 1, in the order in which the rows were written.
    std::string logField(int id, const std::string& field) {
        return scalar("SELECT " + field + " FROM SCTH_Loger WHERE SCTH_Id = ?", {id}).toString();
    }
    std::vector<std::string> paths() {
        std::vector<std::string> out;
        // Keeps what follows the last slash, so /gateway/CancelBooking/1.0/cancelBooking becomes
        // cancelBooking.
        for (const PeerRequest& r : peer.requests()) out.push_back(r.path.substr(r.path.rfind('/') + 1));
        return out;
    }
    // The index runs over all requests of the test, including the occupancy updates that follow a
    // successful send. With too few requests at() throws, which fails the test instead of reading
    // past the end.
    std::string bodyField(std::size_t request, const std::string& name) {
        auto j = ParseJsonText(peer.requests().at(request).body);
        return j && j->contains(name) ? (*j)[name].get<std::string>() : "<missing>";
    }

    TourismPeer peer;
};

// Switched off counts as success: send() returns true for all three kinds, even for reservation 9,
// which is not in the database. Asking for the sender window throws because none was opened.
TEST_P(TourismSenderTest, WithTheSwitchOffNothingIsSentLoggedOrShown) {
    m().SetupData.UseSCTH = false;
    stay(false);
    for (auto p :
         {op(ScthOperation::Rent, ScthService::createOrUpdateBooking, 1),
          op(ScthOperation::Occupacy, ScthService::Dayclose), op(ScthOperation::CancelRes, "CancelBooking", 9)})
        EXPECT_TRUE(send(p)) << p.Operation;
    EXPECT_TRUE(peer.requests().empty());
    EXPECT_EQ(logRows(), 0);
    EXPECT_THROW(ts().form<TTouristSenderForm>(), std::out_of_range);
}

TEST_P(TourismSenderTest, ACheckInIsPostedLoggedStoredAndFollowedByTheOccupancy) {
    stay(false);
    auto p = op(ScthOperation::Rent, ScthService::createOrUpdateBooking, 1);
    p.IsRent = true;
    // -1 means that the callback has not run. It gets its value when the window is closed with OK
    // further down, after send() has returned.
    int closedWith = -1;
    p.Callback = [&](int r) { closedWith = r; };
    EXPECT_TRUE(send(p));

    EXPECT_EQ(peer.refusals(), std::vector<std::string>{});
    // One call makes two requests, and the occupancy goes second. That is why two log rows are
    // expected, with the booking in row 1.
    EXPECT_EQ(paths(), (std::vector<std::string>{"createOrUpdateBooking", "occupancyUpdate"}));
    EXPECT_EQ(bodyField(0, "bookingNo"), "I1") << "a walk-in";
    EXPECT_EQ(bodyField(0, "transactionTypeId"), "2");
    EXPECT_EQ(bodyField(0, "checkInTime"), "150000");
    EXPECT_EQ(bodyField(0, "channel"), "PMS-1");

    EXPECT_EQ(logRows(), 2);
    EXPECT_EQ(logField(1, "ServiceName"), "createOrUpdateBooking");
    EXPECT_EQ(logField(1, "ErrorCode"), "0");
    EXPECT_EQ(logField(1, "TransactionID"), "T-1");
    EXPECT_EQ(count("SELECT COUNT(*) FROM SCTH_Loger WHERE SCTH_Id = 1 AND IS_RentCheckIN_Cr = ?", {true}), 1);
    EXPECT_EQ(scalar("SELECT Last_TransactionID FROM Bills_a WHERE Bill_id = 1").toString(), "T-1");
    // The bill keeps the log id of its own message, 1, and not that of the occupancy update logged
    // after it.
    EXPECT_EQ(scalar("SELECT Last_SCTH_Id FROM Bills_a WHERE Bill_id = 1").toInt(), 1);

    // The form lists this send's two rows, newest first, and the first row's answer.
    auto& form = ts().form<TTouristSenderForm>();
    ASSERT_EQ(form.log.ClientDataSet1.recordCount(), 2u);
    EXPECT_EQ(form.log.ClientDataSet1.value(0, form.log.ClientDataSet1.fieldIndex("SCTH_Id")).toInt(), 2);
    // The peer answers without a blank after the colon, so finding one here shows that the memo
    // holds the reformatted answer and not the raw text.
    EXPECT_NE(form.log.UniMemo2.text().find("\"ErrorCode\": \"0\""), std::string::npos);
    ts().click(form.btnOk);
    EXPECT_EQ(closedWith, web::mrOk);
    // The answer is also left in the ini file, under OutPut in the Result section.
    EXPECT_NE(ReadIniValue("Result", "OutPut", std::string()).toString().find("ErrorCode"), std::string::npos);

    // The secrets stay out of the daily log; the request and the answer are in it.
    const std::string log = dailyLog();
    EXPECT_NE(log.find("Request :" + peer.origin()), std::string::npos);
    EXPECT_EQ(log.find("s3cret"), std::string::npos);
    EXPECT_EQ(log.find("key-42"), std::string::npos);
}

TEST_P(TourismSenderTest, EveryKindOfFailureIsLoggedAsOneAndNothingIsStored) {
    // The limit has to be below the three seconds for which the peer holds back the late reply,
    // otherwise that case would succeed.
    WriteIniValue("SCTH", "Timeout", 1);
    stay(false);
    struct Case {
        const char* name;
        PeerReply reply;
        // The start expected in the logged Response. A body that came with status 200 is logged as
        // it arrived, while an HTTP error, a time-out or a dropped connection is logged as a text
        // beginning with SystemError. Only the validation error has a code to log.
        const char* responseStart;
        const char* errorCode;
    } cases[] = {
        {"a validation error", json(R"({"ErrorCode":"5","desc":"Invalid nationality"})"), "{", "5"},
        {"a body that is not JSON", json("Accepted"), "Accepted", ""},
        {"an empty answer", json(""), "", ""},
        {"a server error page", {500, "<html>oops</html>"}, "SystemError: HTTP 500", ""},
        {"an answer past the time-out", {200, R"({"ErrorCode":"0"})", {}, std::chrono::seconds(3)}, "SystemError:", ""},
        {"a closed connection", {200, "", {}, {}, true}, "SystemError:", ""},
    };
    int id = 0;
    for (const auto& c : cases) {
        peer.queue({c.reply});
        auto p = op(ScthOperation::Rent, ScthService::createOrUpdateBooking, 1);
        p.IsRent = true;
        EXPECT_FALSE(send(p)) << c.name;
        // The counter serves both as the expected number of rows and as the id of the newest one,
        // which works only while each failed send writes exactly one row.
        ++id;
        EXPECT_EQ(logRows(), id) << c.name << ": one row, no occupancy after a failure";
        EXPECT_TRUE(logField(id, "Response").starts_with(c.responseStart))
            << c.name << ": " << logField(id, "Response");
        EXPECT_EQ(logField(id, "ErrorCode"), c.errorCode) << c.name;
    }
    // All the failures before this point must have left the bill without a transaction id, so a
    // later send still treats it as unreported.
    EXPECT_EQ(scalar("SELECT Last_TransactionID FROM Bills_a WHERE Bill_id = 1").toString(), "");

    // Wrong credentials, a wrong key and a platform that is not there.
    m().SetupData.SCTH_ApiKey = "other";
    auto p = op(ScthOperation::Rent, ScthService::createOrUpdateBooking, 1);
    EXPECT_FALSE(send(p));
    // The status and the body of the peer's 401 reply are both kept in the logged text.
    EXPECT_EQ(logField(++id, "Response"), "SystemError: HTTP 401: Unauthorized");
    nettest::RefusingPort closed;
    m().SetupData.SCTH_MainURL = "http://127.0.0.1:" + std::to_string(closed.port());
    EXPECT_FALSE(send(p));
    EXPECT_TRUE(logField(++id, "Response").starts_with("SystemError:"));
    m().SetupData.SCTH_MainURL = "";
    EXPECT_FALSE(send(p));
    EXPECT_TRUE(logField(++id, "Response").starts_with("SystemError:"));
}

// A send that fails tells the clerk why on the sender window, in its Result and in the error list
// under it, and its row is in the send history with the same reason: a platform nobody answers at,
// one that answers too late, and one that refuses the message with its own code.
TEST_P(TourismSenderTest, AFailedSendShowsItsReasonOnTheWindowAndInTheHistory) {
    WriteIniValue("SCTH", "Timeout", 1);
    stay(false);
    nettest::RefusingPort closed;
    // In the last case the two texts differ on purpose: the memo shows the platform's own "Invalid
    // nationality", while the error list describes code 5 as "Validation Error". The two failures
    // without an answer have no code, so their reason appears as the description alone.
    struct Case {
        const char* name;
        std::optional<PeerReply> reply;  // none: the platform's port is closed
        const char* result;              // in the Result memo
        const char *code, *desc;         // the error list's first line
    } cases[] = {
        {"connection refused", std::nullopt, "SystemError:", "", "connect"},
        {"time-out", PeerReply{200, R"({"ErrorCode":"0"})", {}, std::chrono::seconds(3)}, "timed out", "", "timed out"},
        {"the platform's error", json(R"({"ErrorCode":"5","desc":"Invalid nationality"})"), "Invalid nationality", "5",
         "Validation Error"},
    };
    int id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets the address anew, because the first one points at the closed port and the
        // others need the peer.
        m().SetupData.SCTH_MainURL = c.reply ? peer.origin() : "http://127.0.0.1:" + std::to_string(closed.port());
        if (c.reply) peer.queue({*c.reply});
        EXPECT_FALSE(send(op(ScthOperation::Rent, ScthService::createOrUpdateBooking, 1)));
        ++id;
        auto& form = ts().form<TTouristSenderForm>();
        // The same checks run on two views, the sender window's and the history's. The lambda runs
        // while the list is being built, so both windows are open before the first pass.
        for (TScthLogView* view : {&form.log, [&] {
                                       ts().run([] { OpenScthSendHistory(); });
                                       auto& h = ts().form<TSCTHSendHistoryList_>();
                                       // From the second case on, the history also holds the rows
                                       // of earlier cases, so the cursor is moved to the row of
                                       // this send.
                                       ts().run([&] { h.log.ClientDataSet1.locate("SCTH_Id", id); });
                                       return &h.log;
                                   }()}) {
            ASSERT_TRUE(view->ClientDataSet1.active());
            EXPECT_EQ(view->Current("SCTH_Id").toInt(), id);
            EXPECT_NE(view->UniMemo2.text().find(c.result), std::string::npos) << view->UniMemo2.text();
            // These two are asserted because the lines after them read row 0 of the error list,
            // which must exist.
            ASSERT_TRUE(view->dbgen.active());
            ASSERT_FALSE(view->dbgen.isEmpty());
            EXPECT_EQ(view->dbgen.value(0, view->dbgen.fieldIndex("ErrorCode")).toString(), c.code);
            EXPECT_NE(view->dbgen.value(0, view->dbgen.fieldIndex("Description")).toString().find(c.desc),
                      std::string::npos);
        }
        // Closes the history so that the next case opens it again with its own row included.
        ts().run([&] { ts().form<TSCTHSendHistoryList_>().close(); });
    }
}

// Code 29 makes the sender repeat the message as an update (2), and code 33 as a create (1). It
// does so only once: when the repeat is answered with 29 again, the send fails.
TEST_P(TourismSenderTest, TheRetryCodesAskOnceForTheOtherFlag) {
    stay(false);
    struct Case {
        PeerReply first, second;
        bool want;
        const char* secondFlag;
    } cases[] = {
        {json(R"({"ErrorCode":"29"})"), json(R"({"ErrorCode":"0","TransactionID":"T-2"})"), true, "2"},
        {json(R"({"ErrorCode":"33"})"), json(R"({"ErrorCode":"0"})"), true, "1"},
        {json(R"({"ErrorCode":"29"})"), json(R"({"ErrorCode":"29"})"), false, "2"},
    };
    for (const auto& c : cases) {
        // Requests and rows pile up over the cases, so each case measures from where it started.
        const std::size_t before = peer.requests().size();
        const long long rows = logRows();
        peer.queue({c.first, c.second});
        auto checkout = op(ScthOperation::Checkout, ScthService::createOrUpdateBooking, 1);
        checkout.IsCheckout = true;
        EXPECT_EQ(send(checkout), c.want);
        const auto sent = peer.requests();
        ASSERT_GE(sent.size(), before + 2);
        EXPECT_EQ(bodyField(before + 1, "cuFlag"), c.secondFlag);
        // A success writes three rows: the first try, the repeat and the occupancy. A failure
        // stops after the first two.
        EXPECT_EQ(logRows() - rows, c.want ? 3 : 2) << "the retry is logged; a success asks for the occupancy";
    }
}

// Two conditions are checked in order, each with its own message: the bill must be checked out,
// and that check-out must have been reported. Setting the flag by SQL meets only the first, and up
// to then nothing reaches the peer.
TEST_P(TourismSenderTest, ServiceChargesWaitForTheCheckOutAndMarkTheLinesTheAnswerNames) {
    stay(false, true);
    auto services = op(ScthOperation::Services, ScthService::BookingExpenseDetails, 1);
    EXPECT_FALSE(send(services));
    EXPECT_EQ(ts().messages().back(), "Bill must check out first");
    exec("UPDATE Bills_a SET Checked_out = ? WHERE Bill_id = 1", {true});
    EXPECT_FALSE(send(services));
    EXPECT_EQ(ts().messages().back(), "Bill must Send  check out data first");
    EXPECT_TRUE(peer.requests().empty());

    ASSERT_TRUE(send(op(ScthOperation::Checkout, ScthService::createOrUpdateBooking, 1)));
    // Taken after the check-out, which made requests of its own, so before is the index of the
    // first expense message.
    const std::size_t before = peer.requests().size();
    // The first line is taken, the second was there already: both are marked and the expenses go
    // again once, as updates.
    peer.queue({json(R"({"ErrorCode":"0,15","itemNumber":"1,2"})"), json(R"({"ErrorCode":"0"})")});
    // The two lists in the queued answer belong together by position: code 0 goes with item 1 and
    // code 15 with item 2.
    EXPECT_TRUE(send(services));
    const auto sent = peer.requests();
    ASSERT_GE(sent.size(), before + 2);
    auto retry = ParseJsonText(sent[before + 1].body);
    ASSERT_TRUE(retry);
    EXPECT_EQ((*retry)["expenseItems"][0]["cuFlag"], "2");
    EXPECT_EQ((*retry)["expenseItems"][1]["itemNumber"], "2");
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_c WHERE Bill_id = 1 AND sent = ?", {true}), 2);
}

// DayStart and the clock are compared as hour and minute numbers: 905 is before 1000, so nothing
// is sent, but after 600. The date sent is the day before, across the month's end from 20240701 to
// 20240630. Only a successful close blocks another one on the same day.
TEST_P(TourismSenderTest, TheDayCloseWaitsForTheDayStartAndGoesOncePerDay) {
    const auto dayClose = op(ScthOperation::Occupacy, ScthService::Dayclose);
    m().SetupData.DayStart = 1000;  // the clock says 09:05
    EXPECT_FALSE(send(dayClose));
    EXPECT_TRUE(peer.requests().empty());

    m().SetupData.DayStart = 600;
    peer.queue({json(R"({"ErrorCode":"12"})")});
    EXPECT_FALSE(send(dayClose)) << "refused by the platform";
    EXPECT_TRUE(send(dayClose)) << "a failed day close does not count";
    EXPECT_EQ(bodyField(1, "updateDate"), "20240630") << "yesterday";
    EXPECT_EQ(bodyField(1, "dayClosing"), "True");
    EXPECT_FALSE(send(dayClose)) << "sent today already";
    EXPECT_EQ(peer.requests().size(), 2u);

    auto chosen = dayClose;
    chosen.ReportDate = 20240615;
    EXPECT_TRUE(send(chosen)) << "a chosen date skips both rules";
    EXPECT_EQ(bodyField(2, "updateDate"), "20240615");
    // The three rows are the close refused by the platform, the successful one and the one for the
    // chosen date. The attempts held back locally leave no row, and no occupancy update follows a
    // close.
    EXPECT_EQ(count("SELECT COUNT(*) FROM SCTH_Loger WHERE SCTH_DayClose = ?", {true}), 3);
}

// More bookings than free rooms are told as a negative availability: the platform sees the overbooking.
TEST_P(TourismSenderTest, TheOccupancyCountsOnlyThisHotelAndTellsAnOverbooking) {
    // The availability works out as 3 units - 2 occupied - 1 on maintenance - 3 booked = -3. The
    // Bills_b row of hotel 2 uses the same bill and unit numbers, so a query without the hotel
    // would count 3 occupied rooms.
    stay(false);
    addRow({.rowId = 2});
    exec("INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Checked_out) VALUES (2, 1, 1, 5, '101', ?)",
         {false});
    for (int id : {1, 2, 3}) reservation(id, "", billtest::kToday);
    EXPECT_TRUE(send(op(ScthOperation::Occupacy, ScthService::OccupancyUpdate)));
    EXPECT_EQ(bodyField(0, "totalRooms"), "3");
    EXPECT_EQ(bodyField(0, "roomsOccupied"), "2");
    EXPECT_EQ(bodyField(0, "roomsOnMaintenance"), "1");
    EXPECT_EQ(bodyField(0, "roomsBooked"), "3");
    EXPECT_EQ(bodyField(0, "roomsAvailable"), "-3");
    EXPECT_EQ(bodyField(0, "updateDate"), "20240701");
    EXPECT_EQ(count("SELECT COUNT(*) FROM SCTH_Loger WHERE IS_OccupanyUpdate = ?", {true}), 1);
}

// Reservation 8 has no transaction id, so its cancel returns true without a request and, as the
// last check shows, without deleting it. Reservation 9 is marked as deleted with the reason only
// after the platform has accepted the cancel.
TEST_P(TourismSenderTest, ACancellationNeedsAReportedBookingAndDeletesItOnSuccess) {
    reservation(8);
    reservation(9, "T-9");
    auto cancel = op(ScthOperation::CancelRes, ScthService::CancelBooking, 8);
    cancel.CancelReasonId = 3;
    EXPECT_TRUE(send(cancel)) << "never reported: nothing to cancel there";
    EXPECT_TRUE(peer.requests().empty());

    cancel.MainId = Currency::fromInt(9);
    cancel.WithCharges = true;
    EXPECT_TRUE(send(cancel));
    // Index 0 although this is the second send, because the first made no request.
    EXPECT_EQ(bodyField(0, "transactionId"), "T-9");
    EXPECT_EQ(bodyField(0, "cancelReason"), "3");
    EXPECT_EQ(bodyField(0, "cancelWithCharges"), "1");
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM Reservations WHERE Trans_id = 9 AND Deleted = ? AND Cancel_Reason_Id = 3", {true}),
        1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations WHERE Trans_id = 8 AND Deleted = ?", {false}), 1);
}

// The first send stores T-1 and C-1 on the reservation, and the second reads them back and so
// becomes an update. UpdateOccupancy puts an occupancy message after each booking, so the second
// booking is request 2 and not 1.
TEST_P(TourismSenderTest, AReservationIsBookedAndItsIdsKept) {
    reservation(12);
    auto p = op(ScthOperation::SendReservasion, ScthService::createOrUpdateBooking, 12);
    p.UpdateOccupancy = true;
    EXPECT_TRUE(send(p));
    EXPECT_EQ(peer.refusals(), std::vector<std::string>{});
    EXPECT_EQ(bodyField(0, "bookingNo"), "R12");
    EXPECT_EQ(bodyField(0, "cuFlag"), "1");
    EXPECT_EQ(scalar("SELECT Last_CorrelationID FROM Reservations WHERE Trans_id = 12").toString(), "C-1");
    EXPECT_TRUE(send(p));
    EXPECT_EQ(bodyField(2, "cuFlag"), "2") << "known to the platform now";
    EXPECT_EQ(bodyField(2, "transactionId"), "T-1");
}

// Runs each TEST_P above once for every database engine that testEngines() returns, so the SQL in
// the fixture and the tests has to work on all of them.
INSTANTIATE_TEST_SUITE_P(Engines, TourismSenderTest, ::testing::ValuesIn(testsupport::testEngines()));

}  // namespace
