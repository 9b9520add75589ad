/*
 * Tests the posting of a hotel's checked-out bills and vouchers to a separate accounts file,
 * mostly through the form as a user would work it: open it from the menu, tick boxes, pick dates,
 * press Ok. Each test then compares three things that must agree: the message shown, the Posted
 * flags in the company database and, where it matters, the entries in the accounts file. The
 * fixture prepares both databases and the settings that link them. The last test also calls the
 * posting routine directly, to check its counts and its progress callback.
 */
#include "cash/acc_post.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "cash_fixture.h"
#include "foundation/dates.h"
#include "session/posting.h"
#include "shell/calendar_picker.h"
#include "support/accounts_file.h"
#include "support/test_db.h"

namespace {

// The messages are compared as they stand, so a change of wording in the form has to be made here
// too.
constexpr const char* kPosted = "Records posted successfully";
constexpr const char* kNothing = "No records found to be posted";
constexpr const char* kNoKind = "Please check one type at least";
constexpr const char* kBothDates = "Please choose both dates of the range.";

// An accounts file beside the company database, and January 2024 around a range of 10 to 20 January:
// checked-out bills 20 (the 5th), 21 (the 10th) and 22 (the 20th), another hotel's bill 23 (the
// 10th), and a collection, an outlay and an adjustment on the 10th and a collection on the 21st.
class AccPostTest : public cashtest::CashTest {
protected:
    AccPostTest() {
        // The path is kept in a member because a test that points the settings elsewhere has to
        // restore it.
        accountsFile_ = (accountsDir_.path() / "accounts.db").string();
        // A connection of the test's own to the accounts file, used to count the entries and to
        // make that file refuse one.
        accounts_ = testsupport::makeAccountsFile(accountsFile_);
        TAppSetupDataRec& s = m().SetupData;
        s.LinkToAccounts = true;
        s.AccountsPath = accountsFile_;
        for (db::Currency* acc : {&s.AccCust, &s.AccCash, &s.AccBank, &s.AccSales}) *acc = db::Currency::fromInt(1000);

        // The first element names std::tuple so that the type can be deduced; the others follow
        // it. Bill 23 has a date inside the range but belongs to hotel 2, so it would show up in
        // the results if the hotel were not taken into account.
        for (auto [hotel, bill, date] :
             {std::tuple{1, 20, 20240105}, {1, 21, 20240110}, {1, 22, 20240120}, {2, 23, 20240110}})
            exec(
                "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Checked_out, Total_Cost) "
                "VALUES (?, ?, ?, 0, 5, 1, 100)",
                {hotel, bill, date});
        for (auto [type, id, date] : {std::tuple{0, 1, 20240110}, {1, 1, 20240110}, {2, 1, 20240110}, {0, 2, 20240121}})
            exec(
                "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Cust_id, Pay_method, "
                "Debits, Credits, Deleted, Posted) VALUES (1, ?, ?, ?, 5, 0, 0, 40, 0, 0)",
                {type, id, date});
        RegisterAccPostForms();
    }
    // Replaces the opener that the constructor registered with an empty one, so that it does not
    // outlast the fixture.
    ~AccPostTest() override { SetMenuOpener("mPostToAccounts", {}); }

    // Goes through the main form's menu, so the check of the user's rights is part of what is
    // tested. Returns null when no form came up.
    TAccPost* open() {
        ts().run([] { MainForm().MenueClick(MainForm().get<web::MenuItem>("mPostToAccounts")); });
        return shown<TAccPost>();
    }
    // Sets the box and then fires its change event, which is what lets the form react, for example
    // by enabling the date panel.
    void tick(web::CheckBox& box, bool on) { ts().type(box, on).fire(box, "change"); }
    // The click opens the calendar as a form of its own; the date is then chosen there and the
    // calendar closed with mrOk, which hands the date back to the form under test.
    void pick(web::Button& button, int date) {
        ts().click(button);
        auto* c = &ts().form<TTUniFormCalendar>();
        ts().run([c, date] {
            c->SelectDate(date);
            c->close(web::mrOk);
        });
    }
    // "Date range" with its two ends, picked on the Gregorian buttons.
    void range(TAccPost& f, int from, int to) {
        // The tick comes first because the date panel is disabled without it. A date of 0 leaves
        // that end unpicked, which is how the cases with a missing end are made.
        tick(f.C1, true);
        if (from) pick(f.btn_From, from);
        if (to) pick(f.btn_to, to);
    }

    // Not limited to one hotel, so a wrongly posted bill 23 would appear in the list.
    std::string postedBills() { return keys("SELECT Bill_id FROM Bills_a WHERE Posted <> 0 ORDER BY Bill_id"); }
    std::string postedVouchers() {
        // Joins type and number in one key: collection 1 is 1, outlay 1 is 11, adjustment 1 is 21
        // and the later collection is 2.
        return keys("SELECT Voucher_type * 10 + Voucher_id FROM Vouchers WHERE Posted <> 0 ORDER BY 1");
    }
    long long entries() { return accounts_->scalar("SELECT COUNT(*) FROM Journals_1").toInt(); }

    // Members are destroyed in reverse order, so the connection goes before the directory that
    // holds its file.
    testsupport::TempDir accountsDir_;
    std::string accountsFile_;
    std::unique_ptr<db::Connection> accounts_;

private:
    // Joins the first column of the rows with single spaces, as in "21 22"; no rows give an empty
    // string.
    std::string keys(const std::string& sql) {
        std::string out;
        db::Recordset rs = conn().query(sql);
        for (const auto& row : rs.rows()) out += (out.empty() ? "" : " ") + row[0].toString();
        return out;
    }
};

// The range is picked on either calendar and is inclusive; unticking a kind takes "Select all" away,
// so what is posted is what the boxes show.
TEST_P(AccPostTest, ARangePostsExactlyTheTickedRecordsInsideIt) {
    TAccPost* f = open();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->PF_Date.enabled());
    tick(f->C1, true);
    EXPECT_TRUE(f->PF_Date.enabled());
    // One end is picked on the Hijri button, with the date converted for it, and the other on the
    // Gregorian one. DateFrom() must still give the Gregorian 20240110.
    pick(f->btn_fromH, SwitchCalendarDate(20240110));
    pick(f->btn_to, 20240120);
    EXPECT_EQ(f->DateFrom(), 20240110);
    EXPECT_EQ(f->DateTo(), 20240120);
    EXPECT_FALSE(f->XFrom.caption().empty());
    EXPECT_FALSE(f->XToH.caption().empty());

    tick(f->CAll, true);
    for (web::CheckBox* c : {&f->C2, &f->c3, &f->c4, &f->c5}) EXPECT_TRUE(c->checked());
    // Leaves the outlays out, so voucher 11 stays unposted although its date is inside the range.
    tick(f->c4, false);
    EXPECT_FALSE(f->CAll.checked());
    ts().click(f->btnOk);

    EXPECT_EQ(lastMessage(), kPosted);
    // Both ends count: bill 21 lies on the first day and 22 on the last. Bill 20 is too early.
    EXPECT_EQ(postedBills(), "21 22");
    EXPECT_EQ(postedVouchers(), "1 21");  // the collection and the adjustment of the 10th
    // Two bills and the collection make one entry each and the adjustment two: 2 + 1 + 2 = 5.
    EXPECT_EQ(entries(), 5);              // an adjustment is two entries
    // The bar counts records, not entries: two bills and two vouchers.
    EXPECT_EQ(f->Bar.position(), 4);
    EXPECT_TRUE(f->P0.enabled());

    // Posted records are not taken again.
    ts().click(f->btnOk);
    EXPECT_EQ(lastMessage(), kNothing);
    EXPECT_EQ(entries(), 5);
}

TEST_P(AccPostTest, TheRangeNeedsBothEndsInOrder) {
    struct Case {
        const char* name;
        bool ranged;
        int from, to;
        const char* message;
        const char* bills;
    };
    // A date of 0 means that this end is never picked. In the last case both dates are picked and
    // the tick is then removed, so they no longer limit anything and all three bills of hotel 1
    // are posted.
    const std::vector<Case> cases{
        {"no dates", true, 0, 0, kBothDates, ""},
        {"no last date", true, 20240101, 0, kBothDates, ""},
        {"no first date", true, 0, 20240131, kBothDates, ""},
        {"reversed", true, 20240120, 20240110, "The range ends before it begins.", ""},
        {"one day", true, 20240110, 20240110, kPosted, "21"},
        {"dates without the tick", false, 20240110, 20240110, kPosted, "20 21 22"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts with the same unposted bills, whatever the one before it posted.
        exec("UPDATE Bills_a SET Posted = 0");
        TAccPost* f = open();
        ASSERT_NE(f, nullptr);
        range(*f, c.from, c.to);
        if (!c.ranged) tick(f->C1, false);
        tick(f->C2, true);
        ts().click(f->btnOk);
        EXPECT_EQ(lastMessage(), c.message);
        EXPECT_EQ(postedBills(), c.bills);
        ts().click(f->btnCancel);
        // The form has to be gone before the next case, so that open() there returns a new one.
        EXPECT_EQ(shown<TAccPost>(), nullptr);
    }
}

// Only a run that posted says so; every other outcome says what happened instead.
TEST_P(AccPostTest, TheAnswerTellsWhatTheRunDid) {
    struct Case {
        const char* name;
        std::function<void(TAccPost&)> prepare;
        const char* message;  // its beginning
        const char* bills;
    };
    auto sales = [&](TAccPost& f) { tick(f.C2, true); };
    // Each preparation runs with the form already open, so the cases that alter the settings also
    // show that these are read when Ok is pressed, not when the form opens.
    const std::vector<Case> cases{
        {"posted", sales, kPosted, "20 21 22"},
        {"link off",
         [&](TAccPost& f) {
             m().SetupData.LinkToAccounts = false;
             sales(f);
         },
         "Please check [link to accounts] options", ""},
        {"no kind", [](TAccPost&) {}, kNoKind, ""},
        {"select all taken back",
         [&](TAccPost& f) {
             tick(f.CAll, true);
             tick(f.CAll, false);
         },
         kNoKind, ""},
        {"nothing to post",
         [&](TAccPost& f) {
             // The bills listed for this case were flagged by this statement and not by the run,
             // which finds nothing left to take.
             exec("UPDATE Bills_a SET Posted = 1 WHERE Bill_id BETWEEN 20 AND 22");
             sales(f);
         },
         kNothing, "20 21 22"},
        {"accounts file missing",
         [&](TAccPost& f) {
             m().SetupData.AccountsPath = accountsFile_ + ".gone";
             sales(f);
         },
         "The records were not posted: ", ""},
        {"accounts refuse a record",
         [&](TAccPost& f) {
             // Makes the accounts file itself reject bill 21, which the trigger recognises by
             // "(21)" in the entry's notes. One refused record must not hold back the others: 20
             // and 22 are posted and the message says 1 of 3.
             accounts_->exec(
                 "CREATE TRIGGER refuse21 BEFORE INSERT ON Journals_1 WHEN NEW.Notes LIKE '%(21)%' BEGIN "
                 "SELECT RAISE(ABORT, 'closed period'); END");
             sales(f);
         },
         "1 of 3 records were not posted: ", "20 22"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec("UPDATE Bills_a SET Posted = 0");
        TAccPost* f = open();
        ASSERT_NE(f, nullptr);
        c.prepare(*f);
        ts().click(f->btnOk);
        // rfind() with position 0 matches only at the start, so an error text may follow the
        // expected words.
        EXPECT_EQ(lastMessage().rfind(c.message, 0), 0u) << lastMessage();
        EXPECT_EQ(postedBills(), c.bills);
        EXPECT_TRUE(f->P0.enabled());
        ts().click(f->btnCancel);
        // Undoes what a preparation may have changed. IF EXISTS is needed because only the last
        // case creates the trigger.
        accounts_->exec("DROP TRIGGER IF EXISTS refuse21");
        m().SetupData.LinkToAccounts = true;
        m().SetupData.AccountsPath = accountsFile_;
    }
}

TEST_P(AccPostTest, TheScreenRightGuardsOpeningAndPosting) {
    // The right is checked twice: when the form opens and again on Ok. The second half opens the
    // form with the right in place and withdraws it before the click, so nothing may be posted.
    permissions({mastertest::rights("Acc_Post", false)});
    EXPECT_EQ(open(), nullptr);
    permissions({});
    TAccPost* f = open();
    ASSERT_NE(f, nullptr);
    tick(f->C2, true);
    permissions({mastertest::rights("Acc_Post", false)});
    ts().click(f->btnOk);
    EXPECT_EQ(lastMessage(), mastertest::closedForRights("Post records to accounts"));
    EXPECT_EQ(postedBills(), "");
}

// A long run reports each record to the form, whose bar ends full (the browser is sent the bar as it
// moves, at most every tenth of a second).
TEST_P(AccPostTest, ALongRunShowsItsProgress) {
    // Bills 100 to 249 are 150 records dated 1 February. Together with bills 20, 21 and 22 the
    // form finds 153.
    for (int bill = 100; bill < 250; ++bill)
        exec(
            "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Checked_out, Total_Cost) "
            "VALUES (1, ?, 20240201, 0, 5, 1, 10)",
            {bill});
    TAccPost* f = open();
    ASSERT_NE(f, nullptr);
    tick(f->C2, true);
    ts().click(f->btnOk);
    EXPECT_EQ(lastMessage(), kPosted);
    EXPECT_EQ(f->Bar.position(), 153);
    EXPECT_NE(sentText().find("\"max\":153"), std::string::npos);

    // The routine's own count and steps, without the form.
    exec("UPDATE Bills_a SET Posted = 0 WHERE Bill_id >= 100");
    TPostingCounts counts;
    int calls = 0, last = 0;
    bool ok = false;
    ts().run([&] {
        // The range is the single day of the new bills and only the first kind is switched on, so
        // exactly the 150 bills made unposted above are found; the January bills lie outside it.
        ok = PostAccountTransActions(m(), 1, 20240201, 20240201, true, false, false, false, &counts,
                                     [&](int done, int total) {
                                         ++calls;
                                         last = done;
                                         EXPECT_EQ(total, 150);
                                     });
    });
    EXPECT_TRUE(ok);
    // One call for each record, with the last one reporting 150 of 150.
    EXPECT_EQ(calls, 150);
    EXPECT_EQ(last, 150);
    EXPECT_EQ(counts.Found, 150);
    EXPECT_EQ(counts.Posted, 150);
    EXPECT_EQ(counts.Refused, 0);
}

VW_INSTANTIATE_ENGINES(AccPostTest);

}  // namespace
