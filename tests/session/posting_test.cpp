/*
 * Checks the posting of a hotel's bills and vouchers as journal entries in a separate accounts
 * database. The fixture seeds the hotel's database with records to post and records to leave
 * alone, and keeps its own connection to the accounts file to read what arrived there. A test
 * calls post, which runs PostAccountTransActions in the session, and then compares both sides: the
 * Posted marks in the hotel's tables and the journals in the accounts. The two must agree, so a
 * record whose entries were not all stored stays unmarked, and a failed run leaves neither marks
 * nor entries.
 */
#include "session/posting.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "refusing_connection.h"
#include "session_test_fixture.h"
#include "support/accounts_file.h"
#include "support/counting_connection.h"

using billtest::kHotel;
using db::Currency;
using sessiontest::money;

namespace {

using sessiontest::RefusingConnection;

// Customers 5 (no account of its own) and 6 (account 1106), banks 2 (account 1302) and 3 (none); the
// defaults: customers 1100, cash 1200, bank 1300, sales 4100. January 2024 holds bill 10 and one
// voucher of each kind; around it the records that must never be posted.
class PostingTest : public billtest::BillSessionTest {
protected:
    PostingTest() {
        connectTo(tdb_, [this](std::unique_ptr<db::Connection> inner) {
            auto wrapped = std::make_unique<RefusingConnection>(std::move(inner));
            // Not owned: the wrapper is handed over as the session's connection, and the test
            // keeps this pointer just to set refuse on it later.
            refusing_ = wrapped.get();
            return wrapped;
        });
        accountsFile_ = (accountsDir_.path() / "accounts.db").string();
        // The test's own connection, used to read the journals and to add a trigger. The session
        // finds the file through AccountsPath instead.
        accounts_ = testsupport::makeAccountsFile(accountsFile_);

        TAppSetupDataRec& s = m().SetupData;
        s.LinkToAccounts = true;
        s.AccountsPath = accountsFile_;
        s.AccFirm_id = 1;
        s.AccYear_id = 2024;
        s.AccUser = 3;
        s.AccCust = Currency::fromInt(1100);
        s.AccCash = Currency::fromInt(1200);
        s.AccBank = Currency::fromInt(1300);
        s.AccSales = Currency::fromInt(4100);

        // An account of 0 means none, and the default from SetupData is used: customer 5 posts to
        // 1100 and bank 3 to 1300, while customer 6 and bank 2 post to 1106 and 1302.
        sql().exec("INSERT INTO Customers (Hotel_id, Cust_id, Acc_Cust_ID) VALUES (1, 5, 0), (1, 6, 1106)");
        sql().exec("INSERT INTO Banks (Hotel_id, Bank_id, Acc_Bank_ID) VALUES (1, 2, 1302), (1, 3, 0)");
        bill(10, 20240115, 6, "500");
        bill(11, 20240120, 6, "900", false);                  // still in the house
        bill(12, 20240202, 5, "250");                         // February
        bill(13, 20240125, 5, "900", true, true);             // deleted
        bill(14, 20240126, 5, "900", true, false, true);      // posted already
        bill(15, 20240115, 5, "900", true, false, false, 2);  // another hotel's
        // The first argument is the kind: 0 collection, 1 outlay, 2 adjustment. Collections carry
        // their amount in credits, outlays in debits, and the adjustment has both. Pay method 0
        // posts against the cash account; methods 1 and 2 here post against the bank's.
        voucher(0, 1, 20240110, 5, 0, 0, "0", "200");         // cash collection
        voucher(0, 2, 20240111, 6, 2, 2, "0", "300");         // card collection
        voucher(1, 1, 20240112, 6, 0, 0, "50", "0");          // cash outlay
        voucher(1, 2, 20240113, 5, 1, 3, "70", "0");          // cheque outlay
        voucher(2, 1, 20240114, 5, 0, 0, "40", "100");        // adjustment
        voucher(0, 3, 20240110, 5, 0, 0, "0", "999", true);   // deleted
    }

    // The defaults describe a bill that may be posted: checked out, not deleted, not yet posted,
    // of the tested hotel. Each excluded bill in the constructor departs from them in one point.
    void bill(int id, int date, int cust, const char* total, bool checkedOut = true, bool deleted = false,
              bool posted = false, int hotel = kHotel) {
        sql().exec(
            "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Checked_out, Total_Cost, "
            "Deleted, Posted) VALUES (?, ?, ?, 0, ?, ?, ?, ?, ?)",
            {hotel, id, date, cust, checkedOut, money(total), deleted, posted});
    }
    void voucher(int type, int id, int date, int cust, int payMethod, int bank, const char* debits, const char* credits,
                 bool deleted = false) {
        sql().exec(
            "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Cust_id, Pay_method, Bank_id, "
            "Debits, Credits, Deleted, Posted) VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)",
            {type, id, date, cust, payMethod, bank, money(debits), money(credits), deleted});
    }

    // Mind the order of the four flags: outlays come before collections, and a swap would still
    // compile. A range of 0 to 0 means no date limit. ok starts as false, so a handler that ends
    // early counts as a failed run.
    bool post(int from, int to, bool invoices, bool outlays, bool collections, bool adjustments) {
        bool ok = false;
        run([&] { ok = PostAccountTransActions(m(), kHotel, from, to, invoices, outlays, collections, adjustments); });
        return ok;
    }
    // Bill 14 is marked from the start, so "14" is the answer when nothing has been posted.
    std::string postedBills() { return keys("SELECT Bill_id FROM Bills_a WHERE Posted <> 0 ORDER BY Bill_id"); }
    std::string postedVouchers() {
        // Gives type:id pairs such as "0:2". SQLite's || turns the numbers into text by itself;
        // the query for the other engine casts them.
        return keys("SELECT " +
                    std::string(tdb_.engine() == "sqlite" ? "Voucher_type || ':' || Voucher_id"
                                                          : "Voucher_type::text || ':' || Voucher_id::text") +
                    " FROM Vouchers WHERE Posted <> 0 ORDER BY Voucher_type, Voucher_id");
    }
    // Joins the first column of the rows with spaces; no rows give an empty string.
    std::string keys(const std::string& query) {
        std::string out;
        db::Recordset rs = sql().query(query);
        for (const auto& row : rs.rows()) out += (out.empty() ? "" : " ") + row[0].toString();
        return out;
    }
    std::vector<std::string> entries() { return testsupport::journalEntries(*accounts_); }
    long long journalCount(const char* table) {
        return accounts_->scalar(std::string("SELECT COUNT(*) FROM ") + table).toInt();
    }

    testsupport::TempDir accountsDir_;
    std::string accountsFile_;
    std::unique_ptr<db::Connection> accounts_;
    RefusingConnection* refusing_ = nullptr;
};

}  // namespace

TEST_P(PostingTest, TheInvoicesOfAPeriodArePostedOnce) {
    ASSERT_TRUE(post(20240101, 20240131, true, false, false, false));
    EXPECT_EQ(postedBills(), "10 14");
    EXPECT_EQ(postedVouchers(), "");
    // An entry reads debited account -> credited account, then the amount. Of the January bills,
    // 10 alone qualifies, and customer 6's own account is debited.
    EXPECT_EQ(entries(), std::vector<std::string>{"Post sales invoice no. (10) from Vireltan.: 1106 -> 4100 500"});

    db::Recordset h = accounts_->query("SELECT * FROM Journals_1");
    EXPECT_EQ(h.field("Firm_id").toInt(), 1);
    EXPECT_EQ(h.field("Year_id").toInt(), 2024);
    EXPECT_EQ(h.field("Period_id").toInt(), 1);
    EXPECT_EQ(h.field("Journal_id").toInt(), 1);
    // The entry carries the bill's date; the moment of the run goes into User_date.
    EXPECT_EQ(h.field("Journal_date").toString(), "2024-01-15 00:00:00");
    EXPECT_EQ(h.field("Credits").toCurrency(), Currency::fromInt(500));
    EXPECT_EQ(h.field("User_id").toInt(), 3);
    EXPECT_EQ(h.field("User_date").toString(), "2024-07-01 09:05:00");
    // The debit line is stored first and the credit line second, and rowid gives them back in that
    // order. Acc_2 names the opposite account, so the first line, on the customer's account, shows
    // 4100.
    db::Recordset lines = accounts_->query("SELECT Acc_id, Debits, Credits, Acc_2 FROM Journals_2 ORDER BY rowid");
    ASSERT_EQ(lines.recordCount(), 2u);
    EXPECT_EQ(lines.value(0, 1).toCurrency(), Currency::fromInt(500));
    EXPECT_EQ(lines.value(0, 3).toInt(), 4100);
    EXPECT_EQ(lines.value(1, 0).toInt(), 4100);
    EXPECT_EQ(lines.value(1, 2).toCurrency(), Currency::fromInt(500));

    // Posted records are not selected again.
    ASSERT_TRUE(post(20240101, 20240131, true, false, false, false));
    // A run that finds nothing to post still succeeds and adds no entry.
    EXPECT_EQ(journalCount("Journals_1"), 1);
    EXPECT_NE(dailyLog().find("End Tr:FormClose Acc_Post"), std::string::npos);
}

TEST_P(PostingTest, EveryKindAgainstItsAccountsWithoutARange) {
    m().IsRTL = true;  // the notes follow the session's language
    ASSERT_TRUE(post(0, 0, true, true, true, true));
    // Without a range the February bill 12 is posted as well; 11, 13 and 15 stay out for reasons
    // other than their date.
    EXPECT_EQ(postedBills(), "10 12 14");
    EXPECT_EQ(postedVouchers(), "0:1 0:2 1:1 1:2 2:1");
    // Seven records give eight entries, since the adjustment is posted once for its credits of 100
    // and once for its debits of 40, in opposite directions. A collection debits cash or bank and
    // credits the customer; an outlay does the reverse.
    EXPECT_EQ(entries(), (std::vector<std::string>{
                             "ترحيل فاتورة رقم (10) من (الفنادق): 1106 -> 4100 500",
                             "ترحيل فاتورة رقم (12) من (الفنادق): 1100 -> 4100 250",
                             "ترحيل سند قبض عميل رقم (1) من  (الفنادق): 1200 -> 1100 200",
                             "ترحيل سند قبض عميل رقم (2) من  (الفنادق): 1302 -> 1106 300",
                             "ترحيل سند صرف عميل رقم (1) من (الفنادق): 1106 -> 1200 50",
                             "ترحيل سند صرف عميل رقم (2) من (الفنادق): 1100 -> 1300 70",
                             "ترحيل سند تسوية عميل رقم (1) من (الفنادق): 1200 -> 1100 100",
                             "ترحيل سند تسوية عميل رقم (1) من (الفنادق): 1100 -> 1200 40",
                         }));
}

// The half of a group payment's share taken for another hotel (a child of a grouping voucher marked as a
// transfer's) is no adjustment of this hotel's cash: the adjustments' pass leaves it to the transfers'
// own pass. A pair of adjustments that moves a group's surplus between its bills is marked as a transfer
// too, with no grouping voucher, and stays an adjustment.
TEST_P(PostingTest, TheAdjustmentsPassLeavesAShareForAnotherHotelAlone) {
    // Written directly because voucher() sets neither Is_Transfer nor the parent. Both rows are
    // marked as transfers, but 5 has parent 7 and 6 has none, so only 6 is posted along with the
    // seeded adjustment 1.
    sql().exec(
        "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Cust_id, Pay_method, Debits, "
        "Credits, Deleted, Posted, Is_Transfer, Parent_Voucher_id) VALUES (1, 2, 5, 20240114, 5, 0, 0, 80, 0, 0, 1, "
        "7), (1, 2, 6, 20240114, 5, 0, 30, 0, 0, 0, 1, NULL)");
    ASSERT_TRUE(post(0, 0, false, false, false, true));
    EXPECT_EQ(postedVouchers(), "2:1 2:6");
}

TEST_P(PostingTest, ARecordIsMarkedOnlyWhenAllItsEntriesAreStored) {
    // The accounts refuse the adjustment's second entry.
    accounts_->exec(
        "CREATE TRIGGER refuse40 BEFORE INSERT ON Journals_2 WHEN NEW.Debits = 40 BEGIN SELECT RAISE(ABORT, "
        "'refused'); END");
    // A record the accounts refuse does not fail the run: it is passed over and logged, and post
    // still returns true.
    ASSERT_TRUE(post(0, 0, false, false, true, true));
    EXPECT_EQ(postedVouchers(), "0:1 0:2");
    EXPECT_EQ(journalCount("Journals_1"), 2);  // the adjustment's first entry was taken out again
    // Two lines for each of the two collections' entries; the adjustment's first pair is gone too.
    EXPECT_EQ(journalCount("Journals_2"), 4);
    EXPECT_NE(dailyLog().find("AddToJournal:"), std::string::npos);
}

TEST_P(PostingTest, AFailedRunLeavesNoMarkAndNoEntry) {
    // Only the hotel's connection refuses, and only once vouchers are to be marked. The invoices
    // are through by then, so their marks and the entries in the other database both have to be
    // undone.
    refusing_->refuse = "UPDATE Vouchers";
    EXPECT_FALSE(post(0, 0, true, true, true, true));
    EXPECT_EQ(postedBills(), "14");  // the invoices' marks rolled back with the run
    EXPECT_EQ(postedVouchers(), "");
    EXPECT_EQ(journalCount("Journals_1"), 0);
    EXPECT_EQ(journalCount("Journals_2"), 0);
    EXPECT_NE(dailyLog().find("Failed Tr:FormClose Acc_Post"), std::string::npos);

    // The next run posts every record once.
    refusing_->refuse.clear();
    ASSERT_TRUE(post(0, 0, true, true, true, true));
    // Two invoices, two collections, two outlays and the adjustment's two entries. Anything left
    // over from the failed run would make the count higher.
    EXPECT_EQ(journalCount("Journals_1"), 8);
}

TEST_P(PostingTest, WithoutTheLinkOrTheFileNothingIsPosted) {
    m().SetupData.LinkToAccounts = false;
    // With the link switched off, posting nothing counts as success, unlike the missing file
    // below, which is a failure.
    EXPECT_TRUE(post(0, 0, true, true, true, true));
    EXPECT_EQ(postedBills(), "14");
    EXPECT_EQ(journalCount("Journals_1"), 0);

    m().SetupData.LinkToAccounts = true;
    m().SetupData.AccountsPath = (accountsDir_.path() / "missing.db").string();
    EXPECT_FALSE(post(0, 0, true, true, true, true));
    EXPECT_NE(dailyLog().find("PostAccountTransActions:"), std::string::npos);
    // Opening a path with SQLite can create an empty database there, so the refusal must not leave
    // a file behind.
    EXPECT_FALSE(std::filesystem::exists(accountsDir_.path() / "missing.db"));
    EXPECT_EQ(postedBills(), "14");
}

// A relative AccountsPath is read from the server's start folder: found there, the run posts into it;
// missing there, the run is refused naming the file this server looked for.
TEST_P(PostingTest, ARelativeAccountsPathIsReadFromTheStartFolder) {
    m().SetupData.AccountsPath = "accounts/books.db";
    // StartFolder already ends in a slash, so the relative path is simply appended.
    const std::string file = m().StartFolder + "accounts/books.db";
    EXPECT_FALSE(post(0, 0, true, false, false, false));
    EXPECT_NE(m().LastErrorMsg.find("The accounts database " + file +
                                    " (AccountsPath \"accounts/books.db\") is not "
                                    "on this server"),
              std::string::npos)
        << m().LastErrorMsg;
    EXPECT_NE(dailyLog().find(file), std::string::npos);
    EXPECT_EQ(postedBills(), "14");

    // AccountsPath stays as it is between the two runs; creating the file is enough, because the
    // path is looked up again at each run.
    std::filesystem::create_directories(m().StartFolder + "accounts");
    auto books = testsupport::makeAccountsFile(file);
    ASSERT_TRUE(post(0, 0, true, false, false, false)) << m().LastErrorMsg;
    // Bills 10 and 12, as the run has no date range.
    EXPECT_EQ(static_cast<int>(books->scalar("SELECT COUNT(*) FROM Journals_1").toInt()), 2);
}

VW_INSTANTIATE_ENGINES(PostingTest);
