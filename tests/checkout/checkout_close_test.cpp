/*
 * Tests the closing of a guest's stay, from the checks on the typed row to the notices sent
 * afterwards. The database tests start from one small bill built by the fixture, take a check-out
 * request from post(), change what the case needs and hand it to the preview, to the closing, or
 * to a voucher that carries the closing with it. Refusals are caught as text, and the tables are
 * then read back by SQL, because what stayed written matters as much as the answer. Dates are
 * integers such as 20240303 and times are integers such as 1200 for noon.
 */
#include "checkout/checkout_close.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "cash/voucher_book.h"
#include "checkout/ask_checkout.h"
#include "checkout/checkout_notices.h"
#include "foundation/dates.h"
#include "integrations/email_sender.h"
#include "platform/web/user_error.h"
#include "session/bill_figures.h"
#include "session/number_lock.h"
#include "session/session_test_fixture.h"
#include "session/settings.h"

using db::Currency;
using sessiontest::money;

namespace {

using billtest::kHotel;

int count(db::Connection& c, const std::string& sql) {
    return static_cast<int>(c.scalar(sql).toInt());
}

// Guest 5 in unit 101 on bill 1: two days at 100 from 1 March 15:00 to 3 March 12:00 at 15 % tax, a
// bill of 230 on which 100 is paid. The clerk checks out on 3 March at noon.
class CheckOutCloseTest : public billtest::BillSessionTest {
protected:
    // The order matters: the recalculation comes last because it prices the bill from the row and
    // voucher stored before it. The tests take their starting total and ledger from the state it
    // leaves, so a row added after it would make those baselines stale.
    CheckOutCloseTest() {
        sql().exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name, Debits, Credits) VALUES (1, 5, 'G', 0, 0)");
        sql().exec(
            "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id, Bill_id, Row_id, UCurrCapacity, "
            "UCapacityMax) VALUES (1, '101', 1, 1, 1, 1, 1, 2)");
        addBill(1);
        addRow({});
        m().LoggedIn = true;
        payVoucher(Currency::fromInt(100));
        run([&] { ReCalcBill(m(), kHotel, Currency::fromInt(1)); });
    }

    // Written by plain SQL and not through SaveVoucher, so no closing can hang on it. The voucher
    // number is fixed at 1, which is why the test that inserts another collect voucher by SQL
    // numbers it 2.
    void payVoucher(Currency amount) {
        sql().exec(
            "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Cust_id, Bill_id, Debits, "
            "Credits, "
            "Pay_method, User_id, Deleted, Is_Transfer, Is_insTransfer) VALUES (1, 0, 1, ?, 5, 1, 0, ?, 1, 7, 0, 0, 0)",
            {billtest::kToday, amount});
    }
    // Builds a fresh request on each call, so a test can set a discount or remark without touching
    // the others. The Hijri date is derived from the same day as DateOut; the two must stay in
    // step, since a test compares the stored Date_outH with that conversion.
    static TCheckOutPost post() {
        TCheckOutPost p;
        p.BillId = Currency::fromInt(1);
        p.RowId = 1;
        p.DateOut = 20240303;
        p.DateOutH = SwitchCalendarDate(20240303);
        p.TimeOut = 1200;
        return p;
    }
    // Runs fn on the session; a refusal comes back as its English text.
    template <class F>
    std::string refusalOf(F fn) {
        // Stays empty when fn is not refused, so tests compare with "" to say that the action went
        // through. The catch sits inside run() so that the refusal is kept here as text and does
        // not reach the session's own error handling. Only web::UserError is caught; another
        // exception still passes on to run().
        std::string why;
        run([&] {
            try {
                fn();
            } catch (const web::UserError& e) {
                why = e.english();
            }
        });
        return why;
    }
    // Selects by bill alone, which is enough because the fixture's bill has a single stay row;
    // with a second row the answer would be ambiguous.
    bool rowOpen() { return scalar("SELECT Checked_out FROM Bills_b WHERE Bill_id = 1").toInt() == 0; }
    // The guest's balance as the ledger leaves it in the customer's row.
    Currency ledger() { return scalar("SELECT Debits - Credits FROM Customers WHERE Cust_id = 5").toCurrency(); }
};

// The answer is the number of a message, with 0 for a row that passes. One number can serve
// several faults: 15 covers both a missing date out and one before the date in, and 17 covers any
// moment later than the server's.
TEST(CheckOutValidation, TheFirstFailingCheckNamesItsMessage) {
    TCheckOutRow r;
    r.Date_in = 20240301;
    r.Time_in = 1500;
    r.Rate = Currency::fromInt(100);
    const int today = 20240303, now = 1200;
    struct Case {
        const char* name;
        int dateOut, timeOut;
        Currency rate;
        int item;
    } cases[] = {
        {"no date out", 0, 1000, r.Rate, 15},
        {"no time out", today, -1, r.Rate, 26},
        {"out before in", 20240229, 1000, r.Rate, 15},
        {"a later day", 20240304, 900, r.Rate, 17},
        {"a minute after the server's time", today, 1201, r.Rate, 17},
        {"the server's time itself", today, 1200, r.Rate, 0},
        {"a negative rate", today, 1100, -Currency::fromInt(1), 14},
        {"a rate of 0", today, 1100, Currency(), 0},
    };
    // Each case works on a copy of the valid row, so a fault set by one case cannot leak into the
    // next.
    for (const Case& c : cases) {
        TCheckOutRow x = r;
        x.Date_out = c.dateOut;
        x.Time_out = c.timeOut;
        x.Rate = c.rate;
        EXPECT_EQ(ValidateCheckOut(x, today, now), c.item) << c.name;
    }
    // A one-day stay: out at the time in passes, a minute earlier does not.
    r.Date_out = r.Date_in;
    // 1500 is later than now (1200), yet it passes: the day out is 1 March and today is 3 March,
    // so the time of day is not held against the server's clock.
    r.Time_out = 1500;
    EXPECT_EQ(ValidateCheckOut(r, today, now), 0);
    // 1459 is 14:59, one minute before the time in. It gives 26, the number of a missing time out,
    // and not 15, because the date itself is in order.
    r.Time_out = 1459;
    EXPECT_EQ(ValidateCheckOut(r, today, now), 26);
}

// Takes the total before the preview and reads it again afterwards, together with the discount and
// the row's state. A preview that priced the bill by saving it would leave 207 and a discount of
// 20 behind.
TEST_P(CheckOutCloseTest, ThePreviewTellsWhatRemainsAndWritesNothing) {
    const Currency total = scalar("SELECT Total_cost FROM Bills_a WHERE Bill_id = 1").toCurrency();
    TCheckOutPost p = post();
    p.Discount = Currency::fromInt(20);
    const TCheckOutClosing c = call([&] { return PreviewCheckOut(m(), p); });
    // 200 less 20 at 15 %: 207, of which 100 is paid.
    EXPECT_EQ(c.Remaining, Currency::fromInt(107));
    EXPECT_EQ(c.UnitId, "101");
    EXPECT_TRUE(rowOpen());
    EXPECT_EQ(scalar("SELECT Total_cost FROM Bills_a WHERE Bill_id = 1").toCurrency(), total);
    EXPECT_TRUE(scalar("SELECT Special_disc FROM Bills_a WHERE Bill_id = 1").toCurrency().isZero());

    // Another desk's save holds the hotel: the preview neither waits for it nor times out, and tells
    // what the closing itself then finds.
    if (scalar("SELECT COUNT(*) FROM Hotels WHERE Hotel_id = 1").toInt() == 0)
        sql().exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (1, 'Hotel')");
    giveUpWaitingSoon();
    {
        // The lock belongs to this open transaction and is held until the commit, so the preview
        // in between runs while the hotel is taken. The commit comes before the closing below, so
        // that its refusal is about the dues and not about a held hotel.
        db::Transaction otherDesk(conn());
        LockHotelForNumbers(conn(), kHotel);
        EXPECT_EQ(call([&] { return PreviewCheckOut(m(), p); }).Remaining, Currency::fromInt(107));
        otherDesk.commit();
    }
    EXPECT_EQ(refusalOf([&] { CloseStay(m(), p, false); }), "Cannot do checkout with remaining dues on customer ");
    // The request still carries the discount of 20, so 207 less the 100 already paid leaves 107,
    // exactly this voucher. The test does not recalculate the bill after the insert: the preview
    // has to count the new voucher by itself.
    sql().exec(
        "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Cust_id, Bill_id, Debits, Credits, "
        "Pay_method, User_id, Deleted, Is_Transfer, Is_insTransfer) VALUES (1, 0, 2, ?, 5, 1, 0, 107, 1, 7, 0, 0, 0)",
        {billtest::kToday});
    EXPECT_EQ(call([&] { return PreviewCheckOut(m(), p); }).Remaining, Currency());
    EXPECT_EQ(refusalOf([&] { CloseStay(m(), p, false); }), "");
    EXPECT_EQ(refusalOf([&] { PreviewCheckOut(m(), p); }), "This stay is checked out already.");
}

// A discount is whole halalas from 0 to the stay's rent and services (200): the preview (the figures worked
// out without writing) and the closing (the bill priced in its transaction) refuse anything else as its box
// does, and nothing stays written; the whole 200 closes the stay with nothing taxed.
TEST_P(CheckOutCloseTest, ADiscountBeyondTheRentAndServicesIsRefusedAndNothingStays) {
    const Currency total = scalar("SELECT Total_cost FROM Bills_a WHERE Bill_id = 1").toCurrency();
    const Currency ledgerBefore = ledger();
    // The cases sit on both sides of the limits: 200.01 is one halala too much, -50 is below zero,
    // and 10.005 is within the range but has a third decimal.
    for (const auto& [discount, why] :
         {std::pair{"200.01", "The value of \"Discount :\" must be between 0 and 200."},
          std::pair{"5000", "The value of \"Discount :\" must be between 0 and 200."},
          std::pair{"-50", "The value of \"Discount :\" must be between 0 and 200."},
          std::pair{"10.005",
                    "\"Discount\" takes at most two decimals (halalas): 10.005 cannot be kept. Correct the amount."}}) {
        SCOPED_TRACE(discount);
        TCheckOutPost p = post();
        p.Discount = money(discount);
        EXPECT_EQ(refusalOf([&] { PreviewCheckOut(m(), p); }), why);
        // Dues are allowed here (true), so the remaining amount cannot be the reason for the
        // refusal; only the discount can.
        EXPECT_EQ(refusalOf([&] { CloseStay(m(), p, true); }), why);
        EXPECT_TRUE(rowOpen());
        EXPECT_EQ(scalar("SELECT Total_cost FROM Bills_a WHERE Bill_id = 1").toCurrency(), total);
        EXPECT_TRUE(scalar("SELECT Special_disc FROM Bills_a WHERE Bill_id = 1").toCurrency().isZero());
        EXPECT_EQ(ledger(), ledgerBefore);
    }
    TCheckOutPost whole = post();
    whole.Discount = Currency::fromInt(200);
    // Rent of 200 less 200 leaves nothing to tax and a total of 0. The 100 already paid then gives
    // a remainder of -100: a negative figure is money owed to the guest.
    EXPECT_EQ(call([&] { return PreviewCheckOut(m(), whole); }).Remaining, -Currency::fromInt(100));
    EXPECT_EQ(refusalOf([&] { CloseStay(m(), whole, true); }), "");
    EXPECT_FALSE(rowOpen());
    const db::Recordset b =
        sql().query("SELECT Total_cost, Added_Tax_amount, Special_disc FROM Bills_a WHERE Bill_id = 1", {});
    EXPECT_EQ(b.field("Total_cost").toCurrency(), Currency());
    EXPECT_EQ(b.field("Added_Tax_amount").toCurrency(), Currency());
    EXPECT_EQ(b.field("Special_disc").toCurrency(), Currency::fromInt(200));
}

// post() has no discount, so 230 less 100 leaves 130 due. The unit and the ledger are checked
// along with the row because a successful closing changes all three, and a refusal must leave none
// of them half done.
TEST_P(CheckOutCloseTest, DuesLeftOverAreRefusedWithoutTheSettingAndNothingStays) {
    const Currency ledgerBefore = ledger();
    EXPECT_EQ(refusalOf([&] { CloseStay(m(), post(), false); }), "Cannot do checkout with remaining dues on customer ");
    EXPECT_TRUE(rowOpen());
    EXPECT_EQ(scalar("SELECT Status_id FROM Units WHERE Unit_id = '101'").toInt(), 1);
    EXPECT_EQ(ledger(), ledgerBefore);
}

TEST_P(CheckOutCloseTest, ClosingFreesTheUnitOrLeavesItPreparingAndMovesTheLedger) {
    for (bool preparing : {false, true}) {
        SCOPED_TRACE(preparing ? "AutoPreparing" : "free");
        if (preparing) {
            // The first pass has closed the stay and emptied the unit, so the second must open the
            // row, the bill and the unit again by hand. Without this CloseStay would refuse the
            // stay as checked out already.
            sql().exec("UPDATE Bills_b SET Checked_out = 0, Time_out = 1200");
            sql().exec("UPDATE Bills_a SET Checked_out = 0");
            sql().exec("UPDATE Units SET Status_id = 1, Bill_id = 1, Row_id = 1");
        }
        m().SetupData.AutoPreparing = preparing;
        TCheckOutPost p = post();
        p.Discount = Currency::fromInt(20);
        p.RemarkId = 4;
        // Read anew in each pass. The first goes from 230 to 207, so the ledger moves by -23; the
        // second starts from the 207 and the discount of 20 left by the first, so the ledger must
        // not move at all.
        const Currency before = scalar("SELECT Total_cost FROM Bills_a WHERE Bill_id = 1").toCurrency();
        const Currency ledgerBefore = ledger();
        const TCheckOutClosing c = call([&] { return CloseStay(m(), p, true); });
        EXPECT_EQ(c.Remaining, Currency::fromInt(107));
        EXPECT_FALSE(rowOpen());
        EXPECT_NE(scalar("SELECT Checked_out FROM Bills_a WHERE Bill_id = 1").toInt(), 0);
        // Status 3 is the unit left to be prepared and 0 the free one. In both cases the unit lets
        // go of its bill, as the next check shows.
        EXPECT_EQ(scalar("SELECT Status_id FROM Units WHERE Unit_id = '101'").toInt(), preparing ? 3 : 0);
        EXPECT_EQ(scalar("SELECT Bill_id FROM Units WHERE Unit_id = '101'").toInt(), 0);
        EXPECT_EQ(scalar("SELECT Remark_id FROM Bills_b WHERE Bill_id = 1").toInt(), 4);
        EXPECT_EQ(scalar("SELECT Date_outH FROM Bills_b WHERE Bill_id = 1").toInt(), SwitchCalendarDate(20240303));
        const Currency after = scalar("SELECT Total_cost FROM Bills_a WHERE Bill_id = 1").toCurrency();
        EXPECT_EQ(after, Currency::fromInt(207));
        EXPECT_EQ(ledger() - ledgerBefore, after - before) << "the ledger moves by the change of the total";
        EXPECT_NE(journal().find("Check_Out|UPDATE Units SET Status_id"), std::string::npos);
    }
    EXPECT_EQ(refusalOf([&] { CloseStay(m(), post(), true); }), "This stay is checked out already.");
}

// A unit the check-out leaves to be prepared is not clean: housekeeping finds it dirty from the moment
// the guest left. A hotel that frees its units at once keeps their cleaning status.
TEST_P(CheckOutCloseTest, AUnitLeftToBePreparedIsDirtyForHousekeeping) {
    for (bool preparing : {false, true}) {
        SCOPED_TRACE(preparing ? "AutoPreparing" : "free");
        sql().exec("UPDATE Bills_b SET Checked_out = 0, Time_out = 1200");
        sql().exec("UPDATE Bills_a SET Checked_out = 0");
        // The cleaning date and time are set to 1 March 09:00, away from the moment of leaving, so
        // that a stamp written by the closing can be told from one left alone. Both passes reset
        // them, because the earlier pass may have changed them.
        sql().exec(
            "UPDATE Units SET Status_id = 1, Bill_id = 1, Row_id = 1, CleanStatus_ID = 1, CleanLastUpdateDate = "
            "20240301, CleanLastUpdateTime = 900");
        m().SetupData.AutoPreparing = preparing;
        call([&] { return CloseStay(m(), post(), true); });
        EXPECT_EQ(scalar("SELECT Status_id FROM Units WHERE Unit_id = '101'").toInt(), preparing ? 3 : 0);
        EXPECT_EQ(scalar("SELECT CleanStatus_ID FROM Units WHERE Unit_id = '101'").toInt(), preparing ? 3 : 1);
        EXPECT_EQ(scalar("SELECT CleanLastUpdateDate FROM Units WHERE Unit_id = '101'").toInt(),
                  preparing ? 20240303 : 20240301);
        EXPECT_EQ(scalar("SELECT CleanLastUpdateTime FROM Units WHERE Unit_id = '101'").toInt(),
                  preparing ? 1200 : 900);
    }
}

// The voucher that settles the dues holds the closing: a voucher for less than the dues is refused
// and leaves neither voucher nor closing; the exact amount closes the stay with nothing left.
TEST_P(CheckOutCloseTest, TheSettlingVoucherAndTheClosingStandOrFallTogether) {
    const TCheckOutPost p = post();
    const Currency due = call([&] { return PreviewCheckOut(m(), p); }).Remaining;
    ASSERT_EQ(due, Currency::fromInt(130));
    // Saves a collect voucher with the closing as its callback. PostCheckOut gets the connection
    // that SaveVoucher passes in, so both write in the same transaction, and a refusal thrown by
    // the closing takes the voucher back with it.
    auto pay = [&](Currency amount) {
        TVouchers v;
        v.Hotel_id = kHotel;
        v.Voucher_date = billtest::kToday;
        v.Cust_id = Currency::fromInt(5);
        v.Bill_id = Currency::fromInt(1);
        v.Credits = amount;
        v.Pay_method = kPayCard;
        v.Card_type = 1;
        v.User_id = billtest::kUser;
        return refusalOf([&] {
            SaveVoucher(m(), kCollectVoucher, v,
                        [&](db::Connection& conn, const TVouchers&) { PostCheckOut(m(), conn, p, true, false); });
        });
    };
    // 100 of the 130 due would leave 30, so the closing inside the callback refuses. The one
    // voucher counted next is the fixture's own payment; a count of 2 would mean that the new
    // voucher outlived the failed closing.
    EXPECT_EQ(pay(Currency::fromInt(100)), "Cannot do checkout with remaining dues on customer ");
    EXPECT_EQ(count(sql(), "SELECT COUNT(*) FROM Vouchers"), 1);
    EXPECT_TRUE(rowOpen());
    EXPECT_EQ(pay(due), "");
    EXPECT_EQ(count(sql(), "SELECT COUNT(*) FROM Vouchers"), 2);
    EXPECT_FALSE(rowOpen());
    EXPECT_TRUE(scalar("SELECT Total_cost - Credits FROM Bills_a WHERE Bill_id = 1").toCurrency().isZero());
}

// Two clerks close the same stay at the same moment: one closes it, the other is told it is closed.
TEST_P(CheckOutCloseTest, TwoSessionsClosingOneStayCloseItOnce) {
    sessiontest::SessionHost other(sessiontest::moment(2024, 7, 1, 9, 5));
    other.connectTo(tdb_);
    other.m().CurrentHotelID = 1;
    other.m().LoggedIn = true;
    other.m().UserInfo.User_id = 3;
    // The second session needs the same settings, above all the tax percent, or the two would
    // price the bill differently and the final ledger check would depend on which one won.
    other.m().SetupData = m().SetupData;
    const Currency before = scalar("SELECT Total_cost FROM Bills_a WHERE Bill_id = 1").toCurrency();
    const Currency ledgerBefore = ledger();
    std::string whyA, whyB;
    std::atomic<int> ready{0};
    // A starting gate: each thread counts itself in and spins until both have arrived, so that the
    // two closings overlap as closely as possible. Both threads must call it, or the one waiting
    // would never go on.
    auto go = [&ready] {
        ++ready;
        while (ready < 2) std::this_thread::yield();
    };
    auto close = [&](TUniMainModule& mm, std::string& why) {
        go();
        try {
            CloseStay(mm, post(), true);
        } catch (const web::UserError& e) {
            why = e.english();
        }
    };
    // Each thread works in its own session and writes only its own text, so the strings need no
    // lock; they are read after both joins.
    std::thread t1([&] { ts().run([&] { close(m(), whyA); }); });
    std::thread t2([&] { other.run([&] { close(other.m(), whyB); }); });
    t1.join();
    t2.join();
    // Either session may win, so the test asks that exactly one text is empty. Joining the two
    // then gives the loser's message whichever it was.
    EXPECT_NE(whyA.empty(), whyB.empty()) << whyA << " / " << whyB;
    EXPECT_EQ(whyA + whyB, "This stay is checked out already.");
    EXPECT_FALSE(rowOpen());
    // The change of the bill's total reached the ledger once.
    EXPECT_EQ(ledger() - ledgerBefore,
              scalar("SELECT Total_cost FROM Bills_a WHERE Bill_id = 1").toCurrency() - before);
}

TEST_P(CheckOutCloseTest, TheNoticesStateTheClosedBillAndFollowTheirSwitches) {
    // The phone field holds two numbers and a leading dash; the SMS is expected to go to 0501, the
    // first number without the dash.
    sql().exec("UPDATE Customers SET Cust_Email = 'g@example.com', Phone_1 = '-0501, 0502' WHERE Cust_id = 5");
    // Raising the payment to 300 against a bill of 230 makes the notices speak of a pay-back. The
    // bill is recalculated afterwards so that its stored figures take in the changed voucher.
    sql().exec("UPDATE Vouchers SET Credits = 300");
    run([&] { ReCalcBill(m(), kHotel, Currency::fromInt(1)); });
    TAppSetupDataRec& s = m().SetupData;
    s.FirmInfo.FirmName = "Hotel One";
    s.FirmInfo.Phone = "011";
    TCheckOutNoticeRow n;
    n.Row.Bill_id = Currency::fromInt(1);
    n.Row.Row_id = 1;
    n.Row.Cust_id = Currency::fromInt(5);
    n.Row.Date_in = 20240301;
    n.Row.Time_in = 1500;
    n.Row.Date_out = 20240303;
    n.Row.Time_out = 1200;
    n.Row.Rate = Currency::fromInt(100);
    n.Row.Freq = 2;
    n.UnitId = "101";
    n.UnitTypeName = "Suite";
    n.DiscountText = "0";

    EXPECT_TRUE(call([&] { return ComposeCheckOutMails(m(), n); }).GuestTo.empty()) << "mail is off";
    s.AllowMailSender = true;
    s.Mail.SendMfterCheckout = s.Mail.SendCustfterCheckout = true;
    // A blank is not an address: with only a space here no mail is composed for the managers,
    // though their switch is on, while the guest still gets one.
    s.Mail.ManagerEmails = " ";
    TCheckOutMails mails = call([&] { return ComposeCheckOutMails(m(), n); });
    EXPECT_TRUE(mails.ManagerTo.empty()) << "no managers' addresses";
    EXPECT_EQ(mails.GuestTo, "g@example.com");
    // 230 owed, 300 paid: the guest is paid back 70.
    EXPECT_NE(mails.GuestBody.find("Pay-back :70\n\r"), std::string::npos) << mails.GuestBody;
    EXPECT_NE(mails.GuestBody.find("Out 03-03-2024Thanks \n\r"), std::string::npos) << mails.GuestBody;
    EXPECT_TRUE(mails.GuestBody.ends_with("Phone :011\n\r")) << "an empty fax leaves no line";

    s.SMSAllow = true;
    s.SMSLang = 1;
    s.SMSISSendSToCust = s.SMSCustAfterCheckout = s.SMsCustSendInvData = true;
    const TCheckOutSms sms = call([&] { return ComposeCheckOutSms(m(), n); });
    EXPECT_TRUE(sms.ManagerText.empty());
    EXPECT_EQ(sms.GuestNumber, "0501");
    EXPECT_TRUE(sms.GuestText.starts_with("-Invoice no 1\n\r")) << sms.GuestText;
    EXPECT_TRUE(sms.GuestText.ends_with("-Pay-back 70\n\r")) << sms.GuestText;

    // The mails go to the component in order, the subject fixed.
    struct Sent {
        std::vector<std::string> to, subjects;
    };
    // Shared between the test and the recorders, because the factory makes a new recorder on each
    // call and gives it away; the log must outlive them to be read at the end.
    auto sent = std::make_shared<Sent>();
    struct Recorder : IMailSender {
        std::shared_ptr<Sent> log;
        void SendMail(const std::string&, int, const std::string&, const std::string&, const std::string& To,
                      const std::string&, const std::string&, const std::string& Subject, const std::string&,
                      const std::string&, std::string& Result) override {
            log->to.push_back(To);
            log->subjects.push_back(Subject);
            // The caller learns the outcome through this out parameter, so the recorder has to
            // report success as a real sender would.
            Result = kMailSentResult;
        }
    };
    s.Mail.ManagerEmails = "boss@example.com";
    // The factory is replaced for everything that sends mail, so the previous one is kept and put
    // back right after the sending, before the results are checked.
    const TMailSenderFactory previous = SetMailSenderFactory([sent] {
        auto r = std::make_unique<Recorder>();
        r->log = sent;
        return r;
    });
    run([&] { SendCheckOutMail(m(), n); });
    SetMailSenderFactory(previous);
    EXPECT_EQ(sent->to, (std::vector<std::string>{"boss@example.com", "g@example.com"}));
    EXPECT_EQ(sent->subjects.front(), "Checkout Details");
}

TEST_P(CheckOutCloseTest, TheQuestionNamesTheGuestsInItsOrder) {
    run([&] {
        const Tx60MsgHolder& Fx = web::create<TAskForCkeckOutExtend>().Fx;
        EXPECT_EQ(CheckOutQuestionText(Fx, "Ann", "Ann", "101"),
                  "Unit 101 is booked to the current customer Ann. please choose action.");
        // Two empty names are equal as well, so this takes the same wording as one guest holding
        // both the stay and the booking, with a gap where the name would stand.
        EXPECT_EQ(CheckOutQuestionText(Fx, "", "", "101"),
                  "Unit 101 is booked to the current customer . please choose action.");
        EXPECT_EQ(CheckOutQuestionText(Fx, "Ann", "", "101"),
                  "Unit 101 is rented to customer Ann - didn't check out. please choose action.");
        // Names are compared with regard to case: "Ann" and "ann" count as two guests, and the
        // text names the booking's guest before the one still in the unit.
        EXPECT_EQ(CheckOutQuestionText(Fx, "Ann", "ann", "101"),
                  "Unit 101 is booked to ann, and the current customer -Ann - didn't check out. please choose action.");
    });
}

// Supplies the engine parameter to the TEST_P cases. The validation test is a plain TEST, needs no
// database and so runs once.
VW_INSTANTIATE_ENGINES(CheckOutCloseTest);

}  // namespace
