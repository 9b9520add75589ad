/*
 * Checks the guest mailing screen, from the small text rules behind it to the mails and SMS
 * requests it sends. The rule tests call plain functions, while the screen tests open the form
 * over a seeded database, search, tick guests, send, and then read the results list. Mails end in
 * a recording sender installed through the mail factory, and SMS requests are led to a local HTTP
 * peer by a request hook. Both replacements stay in force until they are put back, so a test that
 * installs one restores the previous one at its end. The screen tests share the seeded guests and
 * bills, so changing a row alters the lists many of them expect.
 */
#include "integrations/mail_sender_form.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/safe_readers.h"
#include "integrations/email_sender.h"
#include "integrations/sms_sender.h"
#include "platform/net/test_http_peer.h"
#include "shell/master_fixture.h"

namespace {

using namespace std::chrono_literals;

// An unusual text, so that finding it in the browser traffic or the daily log cannot be chance.
// The fixture stores it and the mail test searches for it.
constexpr const char* kStoredPassword = "mail-Pa55-b71e";

TEST(MailSenderRules, FirstMobileOfTheThreePhones) {
    struct Case {
        const char *p1, *p2, *p3, *mobile;
    };
    // The first phone that is not blank is taken and cut at its first separator. In the first row
    // Phone_1 is empty, so "0550-11" is used and gives "0550", and "0551" is not looked at.
    const Case cases[] = {
        {"", "0550-11", "0551", "0550"},     // empty first phone, split at "-"
        {"0501 234", "", "", "0501"},        // split at a blank
        {"0502,0503", "", "", "0502"},       // at ","
        {"0504;1", "", "", "0504"},          // at ";"
        {"0505_2", "", "", "0505"},          // at "_"
        {"-0506", "", "", "0506"},           // one leading separator is skipped
        {"--0507", "", "", ""},              // only one
        {"", "", "", ""},                    // no phone at all
        {"  ", " 0508 ", "0509", "0508"},    // blanks around are trimmed first
        {"+966501", "0510", "", "+966501"},  // "+" is no separator
    };
    for (const Case& c : cases) EXPECT_EQ(GuestFirstMobile(c.p1, c.p2, c.p3), c.mobile) << c.p1 << "|" << c.p2;
}

TEST(MailSenderRules, NamePatternsAndRecipientLists) {
    // Each asterisk becomes the SQL wildcard %, and one more % is added at the end, so the typed
    // text matches the beginning of a name.
    EXPECT_EQ(GuestNamePattern("ab*c"), "ab%c%");
    EXPECT_EQ(GuestNamePattern("O'Brien"), "O'Brien%");
    // In C++ source "a\\b" is a, one backslash, b. The pattern must hold two backslashes, so that
    // LIKE reads them as one plain character.
    EXPECT_EQ(GuestNamePattern("a\\b"), "a\\\\b%") << "the escape character stands for itself";
    EXPECT_EQ(SplitRecipients(" a@x.test, b@x.test;;A@X.test ,\n c@x.test,"),
              (std::vector<std::string>{"a@x.test", "b@x.test", "c@x.test"}));
    EXPECT_TRUE(SplitRecipients(" , ; ").empty());
}

// Hotel 1's guests with their bills, and a guest and bills of hotel 2 that must never show:
//   1 Ahmad Ali      owes 100 on an open bill of 1 July        phones "", "0550-11", "0551"
//   2 O'Brien        paid 50 more than a checked-out bill of 15 June
//   3 ahmad saleh    no bill of hotel 1 (owes on a bill of hotel 2; a deleted bill of hotel 1 owes)
//   4 (hotel 2)      Ahmad Far
class MailSenderTest : public mastertest::MasterFormTest {
protected:
    MailSenderTest() {
        exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (1, 'One'), (2, 'Two')");
        // Takes the values in the order hotel, number, name, e-mail, three phones, sponsor, and
        // binds them, so the quote in O'Brien needs no escaping.
        auto guest = [this](int hotel, int id, const char* name, const char* email, const char* p1, const char* p2,
                            const char* p3, const char* sponsor) {
            exec(
                "INSERT INTO Customers (Hotel_id, Cust_id, Cust_name, Cust_Email, Phone_1, Phone_2, Phone_3, "
                "SP_name) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                {hotel, id, name, email, p1, p2, p3, sponsor});
        };
        guest(1, 1, "Ahmad Ali", "ahmad@guest.test", "", "0550-11", "0551", "Gulf Company");
        guest(1, 2, "O'Brien", "obrien@guest.test", "0560", "", "", "");
        guest(1, 3, "ahmad saleh", "", "0570", "", "", "");
        guest(2, 4, "Ahmad Far", "far@guest.test", "0580", "", "", "");
        auto bill = [this](int hotel, int id, int cust, int date, bool out, int cost, int paid, bool deleted) {
            exec(
                "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Checked_out, Total_Cost, "
                "Credits, Deleted) VALUES (?, ?, ?, 0, ?, ?, ?, ?, ?)",
                {hotel, id, date, cust, out, cost, paid, deleted});
        };
        // A balance is cost minus paid: bill 10 gives 300 - 200 = 100 owed, and bill 11 gives 100
        // - 150 = -50, a credit for guest 2.
        bill(1, 10, 1, 20240701, false, 300, 200, false);
        bill(1, 11, 2, 20240615, true, 100, 150, false);
        bill(1, 12, 3, 20240701, false, 500, 0, true);
        // Repeats bill number 10 of hotel 1 and names guest number 3, so a query that joins
        // without the hotel would wrongly show guest 3 as owing.
        bill(2, 10, 3, 20240701, false, 500, 0, false);
        // Both channels are on by default. A test that needs one off changes the setting before it
        // opens the screen.
        m().SetupData.AllowMailSender = true;
        m().SetupData.SMSAllow = true;
        m().SetupData.Mail.SenderAdress = "frontdesk@hotel.test";
        m().SetupData.Mail.SenderPassword = kStoredPassword;
        m().SetupData.Mail.Host = "mail.hotel.test";
    }

    // Returns null when the screen did not open, which the test of the access right relies on.
    // Other tests assert on the pointer before using it.
    TMailSender* open() {
        ts().run([] { OpenMailSender(); });
        return shown<TMailSender>();
    }
    // The guest numbers the list shows.
    std::string listed(TMailSender& f) {
        // Joins the numbers in list order, so one comparison checks both content and order. An
        // empty list gives an empty string.
        std::string ids;
        const auto col = static_cast<std::size_t>(f.Guests.fieldIndex("Cust_id"));
        for (std::size_t r = 0; r < f.Guests.recordCount(); ++r)
            ids += (ids.empty() ? "" : ",") + f.Guests.value(r, col).toCurrency().toString();
        return ids;
    }
    // Recipient and result of each row of the results list.
    std::vector<std::string> results(TMailSender& f) {
        // Columns are read by position: 0 is the recipient and 2 the result.
        std::vector<std::string> out;
        for (std::size_t r = 0; r < f.Results.recordCount(); ++r)
            out.push_back(FieldAsStrSafe(f.Results.value(r, 0)) + " " + FieldAsStrSafe(f.Results.value(r, 2)));
        return out;
    }
    // The search has to come first, since the ticks go to the guests it lists.
    void searchAllAndTick(TMailSender& f) {
        ts().click(f.btnSearch);
        ts().click(f.btnSelectAll);
    }
};

// The guests' list is headed by what it holds: guests, not employees, and no field names.
TEST_P(MailSenderTest, TheGuestListIsHeadedAsGuests) {
    TMailSender* f = open();
    ASSERT_NE(f, nullptr);
    std::vector<std::string> headings;
    for (const auto& c : f->G.columns()) headings.push_back(c.caption);
    EXPECT_EQ(headings, (std::vector<std::string>{"Checked", "Guest No.", "Guest name", "Phone", "Email"}));
}

TEST_P(MailSenderTest, SearchKeepsToTheHotelAndBindsEveryFilter) {
    TMailSender* f = open();
    ASSERT_NE(f, nullptr);
    struct Case {
        const char* what;
        TGuestSearch search;
        const char* ids;
    };
    // The filters left out of a case keep their defaults. Guest 3 appears in the unfiltered list
    // but under neither debits nor credits, because the only bills in that name are deleted or
    // belong to hotel 2.
    const Case cases[] = {
        {"no filter: hotel 1 only", {}, "1,2,3"},
        {"name begins, any case", {.Name = "AHM"}, "1,3"},
        {"asterisk inside", {.Name = "a*ali"}, "1"},
        {"a quote is a letter", {.Name = "O'Br"}, "2"},
        {"an injection attempt finds nobody", {.Name = "x' Or '1'='1"}, ""},
        {"sponsor", {.Sponsor = "gulf*"}, "1"},
        {"debits: the deleted bill and hotel 2's bill do not count", {.Balance = 1}, "1"},
        {"credits", {.Balance = 2}, "2"},
        {"checked out", {.Stay = 1}, "2"},
        {"existing", {.Stay = 2}, "1"},
        {"bill dates", {.DateFrom = 20240601, .DateTo = 20240620}, "2"},
        {"one date alone is no condition", {.DateFrom = 20240601}, "1,2,3"},
        {"guest range", {.UseRange = true, .FromNo = "2", .ToNo = "4"}, "2,3"},
        {"debits and existing", {.Balance = 1, .Stay = 2}, "1"},
    };
    for (const Case& c : cases) {
        // The number boxes become visible on the change event, so it is fired after the tick is
        // set and before anything is typed into them.
        ts().type(f->chGuestNo, c.search.UseRange).fire(f->chGuestNo, "change");
        if (c.search.UseRange) ts().type(f->edFromNo, c.search.FromNo).type(f->edToNo, c.search.ToNo);
        // Each filter is written for every case, empty ones too, so nothing typed for one case can
        // narrow the next.
        ts().type(f->edCustName, c.search.Name).type(f->edSponsor, c.search.Sponsor);
        ts().type(f->rgBalance, c.search.Balance).type(f->rgStay, c.search.Stay);
        ts().run([&] { f->SetDates(c.search.DateFrom, c.search.DateTo); });
        // Ticked whenever a first date is given. The case with DateFrom alone therefore searches
        // with the range switched on but its end missing, and must still list everybody.
        ts().type(f->chDateRange, c.search.DateFrom > 0);
        ts().click(f->btnSearch);
        EXPECT_EQ(listed(*f), c.ids) << c.what;
    }
    EXPECT_EQ(ts().messages().size(), 0u) << lastMessage();
    {
        // Every guest found: the list holds the first of them and says how many there are.
        const mastertest::ListRowLimit limit(2);
        // Undoes the last case's filters, so that all 3 guests match while the list may hold only
        // 2.
        ts().type(f->chGuestNo, false).fire(f->chGuestNo, "change");
        ts().type(f->edCustName, "").type(f->edSponsor, "").type(f->rgBalance, 0).type(f->rgStay, 0);
        ts().type(f->chDateRange, false);
        ts().click(f->btnSearch);
        EXPECT_EQ(listed(*f), "1,2");
        EXPECT_EQ(f->G.prop("notice"), "Showing the first 2 of 3 rows. Narrow the filter to see the rest.");
    }
    // The Hijri twin of a date picks the same day.
    ts().run([&] { f->SetDates(14451208, 14451214); });  // 14 to 20 June 2024
    // Only the bill of 15 June lies in this range. The open bill of 1 July is outside it, which
    // leaves guest 2.
    ts().type(f->chDateRange, true).type(f->edCustName, "").type(f->rgBalance, 0).type(f->rgStay, 0);
    ts().click(f->btnSearch);
    EXPECT_EQ(listed(*f), "2");
}

TEST_P(MailSenderTest, WrongGuestRangeIsRefusedAndKeepsTheList) {
    TMailSender* f = open();
    ASSERT_NE(f, nullptr);
    ts().click(f->btnSearch);
    ASSERT_EQ(listed(*f), "1,2,3");
    ts().type(f->chGuestNo, true).fire(f->chGuestNo, "change");
    EXPECT_TRUE(f->edFromNo.visible());
    // Three kinds of wrong range: a start of zero, a missing end, and an end before the start. The
    // list found earlier must survive each refusal.
    for (auto [from, to] : {std::pair{"0", "3"}, {"1", ""}, {"3", "2"}}) {
        ts().type(f->edFromNo, from).type(f->edToNo, to);
        ts().click(f->btnSearch);
        EXPECT_EQ(lastMessage(), "Incorrect guest numbers range.") << from << "-" << to;
        EXPECT_EQ(listed(*f), "1,2,3");
    }
}

TEST_P(MailSenderTest, TicksGatherEachAddressOnce) {
    TMailSender* f = open();
    ASSERT_NE(f, nullptr);
    ts().click(f->btnSearch);
    ASSERT_EQ(listed(*f), "1,2,3");
    EXPECT_EQ(FieldAsStrSafe(f->Guests.value(0, 4)), "0550") << "the first mobile of guest 1";

    ts().run([&] { f->Guests.moveTo(0); });
    // A double click ticks the row it hits. Rows 0 and 2 hold guests 1 and 3.
    ts().fire(f->G, "dblclick", {{"row", 0}});
    ts().fire(f->G, "dblclick", {{"row", 2}});
    EXPECT_EQ(f->TickedCount(), 2);
    ts().click(f->btnAddToReceiver);
    // The second click is deliberate: it must not add an address that is already in the box.
    ts().click(f->btnAddToReceiver);
    EXPECT_EQ(f->edMailTo.text(), "ahmad@guest.test") << "guest 3 has no e-mail; nothing twice";
    ts().click(f->btnFillSmsTo);
    // Unlike the e-mail box, this one gets both ticked guests, as guest 3 has a phone but no
    // e-mail.
    EXPECT_EQ(f->edSmsTo.text(), "0550,0570");
    ts().fire(f->G, "key", {{"key", "Enter"}});  // on row 2: untick
    EXPECT_EQ(f->TickedCount(), 1);

    ts().click(f->btnDeselectAll);
    EXPECT_EQ(f->TickedCount(), 0);
    EXPECT_EQ(f->edMailTo.text(), "");
    EXPECT_EQ(f->edSmsTo.text(), "0550,0570") << "only the e-mail box is emptied";
}

// A mail component that records each mail and refuses the addresses of one domain.
struct RecordedMail {
    std::string From, Password, To, Subject, Body;
};
// Keeps a reference to the test's list instead of a list of its own, so the records outlast the
// sender objects that the factory makes. The list must live as long as any such sender.
class RecordingMailer : public IMailSender {
public:
    explicit RecordingMailer(std::vector<RecordedMail>& mails) : mails_(mails) {}
    void SendMail(const std::string&, int, const std::string& From, const std::string& Password, const std::string& To,
                  const std::string&, const std::string&, const std::string& Subject, const std::string& Body,
                  const std::string&, std::string& Result) override {
        mails_.push_back({From, Password, To, Subject, Body});
        // Answers in the result texts the screen expects: the failure prefix followed by a reason,
        // or the success text alone.
        Result = To.ends_with("@bounce.test") ? std::string(kMailNotSentResult) + "550 mailbox unavailable"
                                              : std::string(kMailSentResult);
    }

private:
    std::vector<RecordedMail>& mails_;
};

TEST_P(MailSenderTest, EmailGoesToEachGuestAloneWithEachResultListed) {
    std::vector<RecordedMail> mails;
    // The factory captures mails by reference, so it must be replaced before this function ends
    // and the list is gone.
    TMailSenderFactory previous = SetMailSenderFactory([&mails] { return std::make_unique<RecordingMailer>(mails); });
    TMailSender* f = open();
    ASSERT_NE(f, nullptr);
    // The box stays empty although a password is stored. The stored one is hinted at only by the
    // placeholder, so that it is not sent to the browser.
    EXPECT_EQ(f->edPassword.text(), "");
    EXPECT_NE(f->edPassword.prop("placeholder").get<std::string>(), "") << "says a password is stored";

    // An empty To is filled from the ticked guests; every guest gets a mail of their own.
    searchAllAndTick(*f);
    ts().type(f->edSubject, "Offer").type(f->edBody, "Dear guest");
    ts().click(f->btnSendEmail);
    // Three guests are ticked but guest 3 has no e-mail address, which leaves two mails.
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].To, "ahmad@guest.test");
    EXPECT_EQ(mails[1].To, "obrien@guest.test");
    EXPECT_EQ(mails[0].Password, kStoredPassword) << "the stored password is used when none is typed";
    EXPECT_EQ(mails[0].Body, "Dear guest");
    EXPECT_EQ(f->pcSend.activePage(), 2) << "the results are shown";
    EXPECT_EQ(results(*f), (std::vector<std::string>{"ahmad@guest.test Sent", "obrien@guest.test Sent"}));

    // A refused address is listed with its reason; the others still go.
    mails.clear();
    // The refused address is put first on purpose: the second mail shows that a failure does not
    // stop the run.
    ts().type(f->edMailTo, "x@bounce.test, ahmad@guest.test");
    ts().type(f->edPassword, "typed-Pa55");
    ts().click(f->btnSendEmail);
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].Password, "typed-Pa55");
    EXPECT_EQ(results(*f),
              (std::vector<std::string>{"x@bounce.test Not sent: 550 mailbox unavailable", "ahmad@guest.test Sent"}));
    EXPECT_NE(lastMessage().find("1 sent, 1 not sent"), std::string::npos) << lastMessage();

    // Another sender address never logs in with the stored password.
    mails.clear();
    // The password box is emptied as well. With the sender's address changed, an empty box must
    // give an empty password and not the stored one.
    ts().type(f->edFrom, "someone@else.test").type(f->edPassword, "");
    ts().click(f->btnSendEmail);
    // The To box still holds the two addresses typed for the previous step.
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(mails[0].Password, "");

    const std::string sent = sentText();
    EXPECT_EQ(sent.find(kStoredPassword), std::string::npos) << "the stored password reached the browser";
    EXPECT_EQ(dailyLog().find(kStoredPassword), std::string::npos);
    SetMailSenderFactory(std::move(previous));
}

TEST_P(MailSenderTest, SmsGoesToEachNumberAndSaysWhyOneFailed) {
    nettest::TestHttpPeer peer;
    // The peer answers by the number in the query: 105 for 0560 and 0 for the others. The screen
    // must show the first as a failure with its reason and the second as sent.
    peer.respond([](const nettest::PeerRequest& r) {
        return nettest::PeerReply{.body = r.query.find("mobile=0560") != std::string::npos ? "105" : "0"};
    });
    // Leads the connection to the local peer whatever host the request names, so the gateway can
    // still be chosen by the configured domain. The short timeout keeps a broken run from hanging.
    SmsRequestHook previous = SetSmsRequestHook([port = peer.port()](net::HttpRequest& r) {
        r.connectTo = "::127.0.0.1:" + std::to_string(port);
        r.timeout = 2s;
    });
    m().SetupData.SMSDomainName = "sms.example.com";
    m().SetupData.SMSUserName = "hotel";
    TMailSender* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->edMessage.text(), "") << "emptied while SMS is on";

    searchAllAndTick(*f);
    ts().click(f->btnSendSms);
    EXPECT_EQ(lastMessage(), "Type the message.");
    // An empty message is stopped before the first request, even with guests already ticked.
    EXPECT_TRUE(peer.requests().empty());

    ts().type(f->edMessage, "Welcome back");
    ts().click(f->btnSendSms);
    // Every guest has a usable phone, guest 3 included, so there are three requests where the mail
    // test had two mails.
    ASSERT_EQ(peer.requests().size(), 3u) << "one request per number";
    EXPECT_EQ(results(*f),
              (std::vector<std::string>{"0550 Sent", "0560 Not sent: Credit are not available", "0570 Sent"}));
    EXPECT_NE(lastMessage().find("2 sent, 1 not sent"), std::string::npos) << lastMessage();

    // A host of no known gateway sends nothing and says so.
    m().SetupData.SMSDomainName = "example.org";
    ts().click(f->btnSendSms);
    EXPECT_NE(lastMessage().find("nothing was sent"), std::string::npos) << lastMessage();
    // Still the 3 requests of the earlier send: an unknown host must stop the run before it
    // contacts the peer.
    EXPECT_EQ(peer.requests().size(), 3u);
    SetSmsRequestHook(std::move(previous));
}

TEST_P(MailSenderTest, TabsFollowTheSettingsAndTheScreenNeedsItsRight) {
    m().SetupData.AllowMailSender = false;
    TMailSender* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->tsEmail.visible());
    EXPECT_TRUE(f->tsSms.visible());
    EXPECT_EQ(f->pcSend.activePage(), 1);
    // The screen is closed before the settings change, so that the next open() builds it from the
    // new ones.
    ts().run([&] { f->close(); });

    m().SetupData.AllowMailSender = true;
    m().SetupData.SMSAllow = false;
    m().SetupData.Mail.SenderPassword = "";
    f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->tsEmail.visible());
    EXPECT_FALSE(f->tsSms.visible());
    EXPECT_EQ(f->edPassword.prop("placeholder").get<std::string>(), "") << "nothing stored, nothing hinted";
    ts().run([&] { f->close(); });

    // Without the right no form is shown at all, and the user gets the refusal as a message.
    permissions({mastertest::rights("Mail_Sender", false)});
    EXPECT_EQ(open(), nullptr);
    EXPECT_EQ(lastMessage(), mastertest::kNoRight);
}

// TEST_P bodies run only once their suite is instantiated, so without this line the screen tests
// would not run.
VW_INSTANTIATE_ENGINES(MailSenderTest);

}  // namespace
