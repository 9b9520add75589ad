// A chain booking's payment taken in one hotel for a unit of another is one transfer: posted to both
// hotels' accounts through their clearing accounts, and cancelled whole from the paying hotel.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "cash/acc_post.h"
#include "cash/group_vouchers.h"
#include "cash/vouchers_preview.h"
#include "cash_fixture.h"
#include "database/schema.h"
#include "foundation/safe_readers.h"
#include "platform/web/user_error.h"
#include "session/cash_books.h"
#include "session/posting.h"
#include "session/reservation_to_rent.h"
#include "session/settings.h"
#include "support/accounts_file.h"

using cashtest::money;
using db::Currency;

namespace {

constexpr int kAccountSettings[] = {155, 156, 157, 158, 159, 160, 161, 163, 377};

// Hotels One (1) and Two (2), each with its own accounting file and firm: cash 1200 / 2200, bank
// 1300 / 2300, customers 1100 / 2100, clearing 1900 / 2900. Chain 9 was entered in hotel 2 and books
// reservation 4 of hotel 1 for guest 5 there (account 1105); chain 11 was entered in hotel 1 and
// books reservation 6 of hotel 2 for guest 8 there (account 2108). User 2 is Sara in hotel 1 and
// admin in hotel 2.
class ChainTransferTest : public cashtest::CashTest {
protected:
    ChainTransferTest() {
        exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (2, 'Two')");
        exec("UPDATE Customers SET Acc_Cust_ID = 1105 WHERE Hotel_id = 1 AND Cust_id = 5");
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name, Acc_Cust_ID) VALUES (2, 8, 'Guest', 2108)");
        exec("INSERT INTO secUsers (Hotel_id, User_id, User_name) VALUES (1, 2, 'Sara'), (2, 2, 'admin')");
        for (auto [entered, chain, cust] : {std::tuple{2, 9, 8}, {1, 11, 5}})
            exec(
                "INSERT INTO Res_All_Hotel_Main (User_Hotel_ID, Unique_Trans_ID, Trans_date, Trans_dateH, "
                "Trans_time, Voucher_id, Cust_id, Credits, User_id) VALUES (?, ?, 20240701, 0, 900, 0, ?, 0, 2)",
                {entered, chain, cust});
        for (auto [hotel, trans, cust, chain, unit] : {std::tuple{1, 4, 5, 9, "101"}, {2, 6, 8, 11, "201"}}) {
            exec("INSERT INTO Units (Hotel_id, Unit_id, Unit_type) VALUES (?, ?, 1)", {hotel, unit});
            exec(
                "INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Voucher_id, "
                "Cust_id, Unit_id, Date_in, Date_out, Rate_type, Rate, Freq, Credits, Main_Trans_id, "
                "Unique_Trans_ID, Unique_Row_ID, User_id, Deleted, Converted_TRent) "
                "VALUES (?, ?, 20240701, 0, 900, 0, ?, ?, 20240701, 20240702, 0, 1000, 1, 0, 0, ?, 1, 2, ?, ?)",
                {hotel, trans, cust, unit, chain, false, false});
        }
        for (int hotel : {1, 2}) {
            files_[hotel] = (dir_.path() / ("hotel" + std::to_string(hotel) + ".db")).string();
            accounts_[hotel] = testsupport::makeAccountsFile(files_[hotel]);
            setAccounts(hotel, files_[hotel], hotel * 1000 + 900);
        }
        becomeHotel(1);
    }

    // The hotel's link to its accounts, as its settings hold it; a clearing account of 0 is none.
    void setAccounts(int hotel, const std::string& file, int clearing) {
        exec("DELETE FROM Settings WHERE Hotel_id = ? AND (Setting_id BETWEEN 155 AND 163 OR Setting_id = 377)",
             {hotel});
        const int base = hotel * 1000;
        const std::pair<int, std::string> rows[] = {{155, "True"},
                                                    {156, file},
                                                    {157, std::to_string(hotel)},
                                                    {158, "2024"},
                                                    {159, std::to_string(base + 100)},
                                                    {160, std::to_string(base + 200)},
                                                    {161, std::to_string(base + 300)},
                                                    {163, "3"},
                                                    {377, std::to_string(clearing)}};
        for (const auto& [id, value] : rows)
            exec(
                "INSERT INTO Settings (Hotel_id, Setting_id, Dept_ID, User_ID, Setting_name, Setting_value) "
                "VALUES (?, ?, 0, -1, 'x', ?)",
                {hotel, id, value});
    }
    // The session works in the hotel, with its settings.
    void becomeHotel(int hotel) {
        m().CurrentHotelID = hotel;
        PeekHotelSettings(conn(), m().SetupData, hotel, kAccountSettings);
    }

    // A payment of the chain taken by the cashier of hotel `payer`; its grouping voucher number.
    int pay(int payer, int chain, int amount, int payMethod) {
        becomeHotel(payer);
        TGrVoucher g;
        g.Hotel_id = payer;
        g.Voucher_date = 20240701;
        g.Voucher_time = 1000;
        g.User_id = 2;
        g.Cust_id = Currency::fromInt(payer == 1 ? 5 : 8);
        g.Credits = Currency::fromInt(amount);
        g.Pay_method = payMethod;
        g.Check_id = "7";
        g.Check_date = 20240801;
        g.Bank_id = 1;
        g.Card_type = 1;
        ts().run([&] { SaveGrVoucher(m(), {{}, {}, {}, {}, Currency::fromInt(chain)}, g); });
        return g.GrVoucher_id;
    }
    // The posting run of the hotel over every date.
    TPostingCounts post(int hotel, bool collections, bool adjustments) {
        becomeHotel(hotel);
        TPostingCounts counts;
        bool ok = false;
        ts().run(
            [&] { ok = PostAccountTransActions(m(), hotel, 0, 0, false, false, collections, adjustments, &counts); });
        EXPECT_TRUE(ok) << m().LastErrorMsg;
        return counts;
    }
    std::vector<std::string> entries(int hotel) { return testsupport::journalEntries(*accounts_[hotel]); }
    long long postedHalves() { return count("SELECT COUNT(*) FROM Vouchers WHERE Posted <> 0"); }

    // The share's collection in the paying hotel, by its grouping voucher.
    int collectionOf(int payer, int grVoucher) {
        return static_cast<int>(
            count("SELECT Voucher_id FROM Vouchers WHERE Hotel_id = ? AND Voucher_type = 0 AND "
                  "Parent_Voucher_id = ?",
                  {payer, grVoucher}));
    }
    // What refuses fn, "" when nothing does.
    std::string refusal(const std::function<void()>& fn) {
        std::string why;
        ts().run([&] {
            try {
                fn();
            } catch (const web::UserError& e) {
                why = e.english();
            }
        });
        return why;
    }

    testsupport::TempDir dir_;
    std::string files_[3];
    std::unique_ptr<db::Connection> accounts_[3];
};

std::string notes(int grVoucher) {
    return "Post grouping voucher no. (" + std::to_string(grVoucher) + ") paid for another hotel from Vireltan.: ";
}

}  // namespace

// Cash, cheque and card, from hotel 2 for hotel 1 and the other way round, before the conversion to
// rents and after it. A posting of adjustments alone posts no half; the posting of payments from hotel
// 1 posts every grouping voucher in both hotels' books: in the paying hotel its cash or bank against the
// clearing account, in the booked hotel the clearing account against the guest, each amount once.
// Hotel 2's run then finds nothing left.
TEST_P(ChainTransferTest, EachPaymentForAnotherHotelIsPostedOnceInBothHotelsBooks) {
    struct Case {
        int payer, chain, booked, method;
        bool converted;
    };
    std::vector<Case> cases;
    for (bool converted : {false, true})
        for (auto [payer, chain, booked] : {std::tuple{2, 9, 1}, {1, 11, 2}})
            for (int method : {kPayCash, kPayCheque, kPayCard})
                cases.push_back({payer, chain, booked, method, converted});

    std::vector<int> grVouchers;
    auto payAll = [&](bool converted) {
        for (std::size_t i = 0; i < cases.size(); ++i)
            if (cases[i].converted == converted) {
                const int g = pay(cases[i].payer, cases[i].chain, 11 + static_cast<int>(i), cases[i].method);
                ASSERT_GT(g, 0) << lastMessage();
                grVouchers.push_back(g);
            }
    };
    payAll(false);
    ts().run([&] {
        EXPECT_GT(ReservationToRent(m(), 1, 2, money("4"), false), Currency()) << m().LastErrorMsg;
        EXPECT_GT(ReservationToRent(m(), 2, 2, money("6"), false), Currency()) << m().LastErrorMsg;
    });
    payAll(true);
    ASSERT_EQ(grVouchers.size(), cases.size());

    // The booked hotel's half is an adjustment: no adjustment posting takes it for cash received.
    EXPECT_EQ(post(1, false, true).Found, 0);
    EXPECT_EQ(post(2, false, true).Found, 0);
    EXPECT_EQ(entries(1), std::vector<std::string>{});
    EXPECT_EQ(entries(2), std::vector<std::string>{});
    EXPECT_EQ(postedHalves(), 0);

    const TPostingCounts counts = post(1, true, true);
    EXPECT_EQ(counts.Found, 12);
    EXPECT_EQ(counts.Posted, 12);
    EXPECT_EQ(counts.Left, std::vector<std::string>{});
    std::vector<std::string> want[3];
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string amount = std::to_string(11 + i);
        const int p = c.payer * 1000, b = c.booked * 1000;
        const std::string box = std::to_string(p + (c.method == kPayCash ? 200 : 300));
        want[c.payer].push_back(notes(grVouchers[i]) + box + " -> " + std::to_string(p + 900) + " " + amount);
        want[c.booked].push_back(notes(grVouchers[i]) + std::to_string(b + 900) + " -> " +
                                 (c.booked == 1 ? "1105" : "2108") + " " + amount);
    }
    // The grouping vouchers are posted by number, each in both hotels' files.
    EXPECT_EQ(entries(1), want[1]);
    EXPECT_EQ(entries(2), want[2]);
    EXPECT_EQ(postedHalves(), 24);

    // Nothing is posted twice, from either hotel.
    EXPECT_EQ(post(2, true, true).Found, 0);
    EXPECT_EQ(post(1, true, true).Found, 0);
    EXPECT_EQ(entries(1).size(), 12u);
    EXPECT_EQ(entries(2).size(), 12u);
}

// Until both hotels have a clearing account a payment for another hotel is posted in neither, and the
// run names it with the hotel that lacks one, in the session's language. Here hotel 2 posts into hotel
// 1's accounting file.
TEST_P(ChainTransferTest, WithoutAClearingAccountThePaymentStaysUnpostedAndIsNamed) {
    setAccounts(2, files_[1], 0);
    const int g = pay(2, 9, 30, kPayCash);
    ASSERT_GT(g, 0) << lastMessage();
    becomeHotel(1);
    RegisterAccPostForms();
    ts().run([] { MainForm().MenueClick(MainForm().get<web::MenuItem>("mPostToAccounts")); });
    TAccPost* f = shown<TAccPost>();
    ASSERT_NE(f, nullptr);
    ts().type(f->c3, true).fire(f->c3, "change");
    ts().click(f->btnOk);
    const std::string named =
        "Grouping voucher " + std::to_string(g) + " (paid in Two for One): the clearing account of Two is not set";
    EXPECT_EQ(lastMessage(), "No records found to be posted\nLeft unposted:\n" + named);
    EXPECT_EQ(entries(1), std::vector<std::string>{});
    EXPECT_EQ(postedHalves(), 0);
    m().IsRTL = true;
    EXPECT_EQ(post(1, true, false).Left,
              std::vector<std::string>{"سند القبض المجمع " + std::to_string(g) +
                                       " (مدفوع في Two لـ One): حساب المقاصة بين الفنادق في Two غير محدد"});
    m().IsRTL = false;
    SetMenuOpener("mPostToAccounts", {});
    // Nor does a hotel whose link settings do not read.
    exec("UPDATE Settings SET Setting_value = 'x' WHERE Hotel_id = 2 AND Setting_id = 157");
    EXPECT_EQ(post(1, true, false).Left,
              std::vector<std::string>{"Grouping voucher " + std::to_string(g) +
                                       " (paid in Two for One): the settings of the link to the accounts of Two "
                                       "cannot be read"});

    // Set, the payment is posted in both hotels' books in the one file, each under its firm.
    setAccounts(2, files_[1], 2900);
    const TPostingCounts counts = post(2, true, false);
    EXPECT_EQ(counts.Posted, 1);
    EXPECT_EQ(counts.Left, std::vector<std::string>{});
    EXPECT_EQ(testsupport::journalEntries(*accounts_[1], 2), std::vector<std::string>{notes(g) + "2200 -> 2900 30"});
    EXPECT_EQ(testsupport::journalEntries(*accounts_[1], 1), std::vector<std::string>{notes(g) + "1900 -> 1105 30"});
    // Posted, the share stands as the accounts hold it.
    becomeHotel(2);
    EXPECT_EQ(refusal([&] { CancelGrVoucherShare(m(), collectionOf(2, g)); }),
              "This voucher is posted to the accounts and cannot be changed.");
}

// A half the adjustments' pass posted alone before (as cash received) is not posted again with its other
// half: the run names the payment, for its correction in the accounts.
TEST_P(ChainTransferTest, AHalfPostedAloneBeforeLeavesItsPaymentNamedAndUnposted) {
    const int g = pay(2, 9, 40, kPayCard);
    ASSERT_GT(g, 0) << lastMessage();
    exec("UPDATE Vouchers SET Posted = 1 WHERE Hotel_id = 1 AND Voucher_type = 2");
    const TPostingCounts counts = post(2, true, true);
    EXPECT_EQ(counts.Posted, 0);
    EXPECT_EQ(counts.Left, std::vector<std::string>{"Grouping voucher " + std::to_string(g) +
                                                    " (paid in Two for One): one of its halves was posted on its own "
                                                    "before"});
    EXPECT_EQ(entries(2), std::vector<std::string>{});
    EXPECT_EQ(postedHalves(), 1);
}

// A share cancelled from the paying hotel's grouping vouchers list takes both halves back in one
// transaction: the booked bill's or reservation's paid column and its guest's ledger, the paying hotel's
// cash ledger and cashier's box, the chain's header and the grouping voucher's totals are all as before
// the payment. A half alone stays refused, so does the booked hotel, and so does a user without the
// collection's Delete right.
class ShareCancelTest : public ChainTransferTest {
protected:
    // The grouping receipt's date texts.
    static void SetUpTestSuite() { registerSchemaFunctions(); }
    struct Case {
        int payer, chain, booked, trans, method;
        bool converted;
    };
    void cancelShare(const Case& c) {
        Currency bill;
        if (c.converted) {
            ts().run([&] { bill = ReservationToRent(m(), c.booked, 2, Currency::fromInt(c.trans), false); });
            ASSERT_GT(bill, Currency()) << m().LastErrorMsg;
        }
        auto figures = [&] {
            const db::Variant paid =
                bill > Currency()
                    ? scalar("SELECT Credits FROM Bills_a WHERE Hotel_id = ? AND Bill_id = ?", {c.booked, bill})
                    : scalar("SELECT Credits FROM Reservations WHERE Hotel_id = ? AND Trans_id = ?",
                             {c.booked, c.trans});
            const db::Variant guest =
                scalar("SELECT COALESCE(SUM(Trans_credits) - SUM(Trans_debits), 0) FROM Cust_ledger WHERE Hotel_id = ?",
                       {c.booked});
            const db::Variant cash =
                scalar("SELECT COALESCE(SUM(Trans_debits) - SUM(Trans_credits), 0) FROM Cash_ledger WHERE Hotel_id = ?",
                       {c.payer});
            const db::Variant header =
                scalar("SELECT Credits FROM Res_All_Hotel_Main WHERE Unique_Trans_ID = ?", {c.chain});
            Currency box;
            ts().run([&] {
                box = c.method == kPayCash ? CashAmount(m(), c.payer, 2, 20240731)
                                           : CreditCardAmount(m(), c.payer, 20240731, 2);
            });
            return "paid " + paid.toCurrency().toString() + " guest " + guest.toCurrency().toString() + " cash " +
                   cash.toCurrency().toString() + " box " + box.toString() + " header " +
                   header.toCurrency().toString();
        };
        const std::string before = figures();
        const int g = pay(c.payer, c.chain, 500, c.method);
        ASSERT_GT(g, 0) << lastMessage();
        const std::string paid = figures();
        ASSERT_NE(paid, before);
        const int collection = collectionOf(c.payer, g);
        // The grouping receipt: marked cancelled (its row's Deleted) once nothing it received stands.
        const auto receiptCancelled = [&] {
            std::optional<db::Recordset> r;
            ts().run([&] { r = GrVoucherReceiptData(g); });
            EXPECT_TRUE(r && r->recordCount() == 1);
            return r && r->recordCount() == 1 && FieldAsBoolSafe(r->field("Deleted"));
        };
        EXPECT_FALSE(receiptCancelled());
        const int adjustment = static_cast<int>(
            count("SELECT Voucher_id FROM Vouchers WHERE Hotel_id = ? AND Voucher_type = 2 AND Parent_Voucher_id = ?",
                  {c.booked, g}));

        // A half alone from either hotel, the booked hotel's session, a user without the right: refused.
        ts().run([&] { EXPECT_FALSE(DeleteVoucher(m(), 2, c.payer, 0, collection)); });
        EXPECT_EQ(m().LastErrorMsg, "Cann't edit or delete Transfer Vouchers from this form.");
        becomeHotel(c.booked);
        EXPECT_EQ(refusal([&] { CancelAdjustVoucher(adjustment); }),
                  "Cann't edit or delete Transfer Vouchers from this form.");
        EXPECT_EQ(refusal([&] { CancelGrVoucherShare(m(), adjustment); }),
                  "Voucher " + std::to_string(adjustment) + " is no share paid for another hotel.");
        becomeHotel(c.payer);
        permissions({TzSecUsersFormPreviliges{"Voucher_Collect", "", "", true, true, true, false}});
        EXPECT_EQ(refusal([&] { CancelGrVoucherShare(m(), collection); }),
                  "You do not have permission to do this task");
        m().Permissions.clear();
        EXPECT_EQ(figures(), paid);

        // The paying hotel's list shows the share with what it paid there, and cancels it whole.
        ts().run([] { OpenGrVouchersList(); });
        TGrVouchersList* list = shown<TGrVouchersList>();
        ASSERT_NE(list, nullptr);
        ts().run([&] { list->GoTo(g); });
        ASSERT_EQ(list->dbChildren.recordCount(), 1u);
        EXPECT_EQ(list->dbChildren.field("Hotel_name").toString(), c.booked == 1 ? "One" : "Two");
        EXPECT_EQ(list->dbChildren.field("Bill_id").toCurrency(),
                  bill > Currency() ? bill : Currency() - Currency::fromInt(c.trans));
        EXPECT_EQ(list->xTCredits.text(), "500.00");
        ASSERT_TRUE(list->btnCancelShare.enabled());
        ts().click(list->btnCancelShare);
        EXPECT_NE(ts().openDialog()["text"].get<std::string>().find("in both hotels?"), std::string::npos);
        ts().answer(web::mrYes);

        EXPECT_EQ(figures(), before);
        EXPECT_EQ(list->xTCredits.text(), "0.00");
        EXPECT_EQ(list->dbChildren.recordCount(), 0u);
        EXPECT_FALSE(list->btnCancelShare.enabled());
        EXPECT_EQ(count("SELECT COUNT(*) FROM Vouchers WHERE Parent_Voucher_id = ? AND Deleted = 0", {g}), 0);
        EXPECT_TRUE(receiptCancelled());
        // Once is all.
        EXPECT_EQ(refusal([&] { CancelGrVoucherShare(m(), collection); }), "This record is deleted");
        ts().closeForm(*list);
    }
};

// A share paid before its halves were linked, which the upgrade could not pair, is told so.
TEST_P(ShareCancelTest, AShareFromBeforeItsHalvesWereLinkedIsToldSo) {
    const int g = pay(2, 9, 40, kPayCash);
    ASSERT_GT(g, 0) << lastMessage();
    exec("DELETE FROM GrVoucherTransfer");
    const int collection = collectionOf(2, g);
    EXPECT_EQ(refusal([&] { CancelGrVoucherShare(m(), collection); }),
              "The share of voucher " + std::to_string(collection) +
                  " was paid before its two halves were linked; it cannot be cancelled.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM Vouchers WHERE Deleted <> 0"), 0);
}

TEST_P(ShareCancelTest, CashFromHotelTwoForAReservationOfHotelOne) {
    cancelShare({2, 9, 1, 4, kPayCash, false});
}

TEST_P(ShareCancelTest, ACardFromHotelOneForABillOfHotelTwo) {
    cancelShare({1, 11, 2, 6, kPayCard, true});
}

VW_INSTANTIATE_ENGINES(ShareCancelTest);
VW_INSTANTIATE_ENGINES(ChainTransferTest);
