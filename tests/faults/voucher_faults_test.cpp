// Every kind of voucher failed at each statement of its save and at its commit: the guest's vouchers
// (collection, outlay, adjustment, insurance, expense, a new one and an edited one), the cashier's own
// box vouchers, and the cancellations of an insurance and of an adjustment voucher.

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "cash/cash_fixture.h"
#include "cash/cash_vouchers.h"
#include "cash/voucher_book.h"
#include "cash/voucher_expense.h"
#include "cash/voucher_insurance.h"
#include "cash/vouchers_preview.h"
#include "fault_helpers.h"
#include "session/cash_books.h"

using db::Currency;
using sessiontest::money;

namespace {

using faulttest::attempt;
using faulttest::expectEveryFaultFails;
using faulttest::kDate;

// Cashier 2's boxes hold 1000 in cash, 300 in cheques, 200 on cards and 300 of insurance in cash;
// reservation 20 of guest 5 waits for its first voucher. Saved through the books before any fault:
// collection 104 of 100 on bill 10, adjustment 1 of 20, insurance deposit 105 of 60, cash deposit 1
// of 50.
class VoucherFaults : public cashtest::CashTest {
protected:
    // The order of the seed matters: raw rows for the boxes, then vouchers saved through the books
    // so that bill and ledgers agree with them, then the snapshot. restore.take() has to stay
    // last, because runCase goes back to that snapshot and the expected texts count from it.
    VoucherFaults() {
        connectTo(tdb_, link.wrap());
        m().CurrentHotelID = 1;
        exec("INSERT INTO Lists (Hotel_id, List_Id, Item_Id, Name_a, Name_e) VALUES (1, 11, 7, 'L', 'Laundry')");
        exec(
            "INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Voucher_id, Cust_id, "
            "Rate, Freq, Credits, Deleted, Converted_TRent) VALUES (1, 20, ?, 0, 0, 0, 5, 100, 2, 0, ?, ?)",
            {kDate, false, false});
        // The numbers run on across the types: 101 to 103 go to type 0 and 104 to type 5. Saved
        // vouchers are numbered within their own type, which is why the next collection is 0:104,
        // the next insurance deposit 5:105 and the first adjustment 2:1.
        int id = 100;
        for (auto [type, pay, amount] :
             {std::tuple{0, kPayCash, 1000}, {0, kPayCheque, 300}, {0, kPayCard, 200}, {5, kPayCash, 300}})
            exec(
                "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Voucher_dateH, Voucher_time, "
                "Debits, Credits, Pay_method, User_id, Deleted, Posted, Is_Transfer, Is_insTransfer) "
                "VALUES (1, ?, ?, ?, 0, 900, 0, ?, ?, 2, 0, 0, 0, 0)",
                {type, ++id, kDate, Currency::fromInt(amount), pay});
        saveOrFail(kCollectVoucher, guestVoucher(100));
        saveOrFail(kAdjustVoucher, guestVoucher(20));
        saveOrFail(kInsurCollectVoucher, guestVoucher(60));
        TVouchers deposit = boxVoucher(50);
        run([&] { SaveCashBoxVoucher(m(), kCashDepositVoucher, deposit); });
        restore.take();
    }

    // The amount goes into Credits whichever way the money moves; the saved row has it on the
    // proper side. An outlay built with 30 in Credits is expected back as 1:1:30/0.
    static TVouchers guestVoucher(int amount, bool out = false, int pay = kPayCash) {
        TVouchers v;
        v.Hotel_id = 1;
        v.Voucher_date = kDate;
        v.Voucher_time = 1000;
        v.Cust_id = Currency::fromInt(5);
        v.Bill_id = Currency::fromInt(10);
        v.Credits = Currency::fromInt(amount);
        v.De = out;
        v.Pay_method = pay;
        v.Card_type = pay == kPayCard ? 1 : 0;
        v.User_id = 2;
        return v;
    }
    // With no guest and no bill, a box voucher must leave both alone, so the box cases keep "bill
    // 120/60 cust 0/120" throughout.
    static TVouchers boxVoucher(int amount) {
        TVouchers v = guestVoucher(amount);
        v.Cust_id = v.Bill_id = Currency();
        return v;
    }
    void saveOrFail(const TVoucherKind& kind, TVouchers v) {
        run([&] { SaveVoucher(m(), kind, v); });
    }
    // "type:id:debits/credits" of the live vouchers, the seeded boxes left out.
    std::string vouchers() {
        // Time 900 is what marks the seeded box rows, while guestVoucher stamps 1000; a test
        // voucher timed 900 would vanish from this text. The ordering keeps the text comparable
        // between engines, and each voucher ends in a blank, the last one too.
        const db::Recordset rs = conn().query(
            "SELECT Voucher_type, Voucher_id, Debits, Credits FROM Vouchers WHERE Deleted = 0 AND Voucher_time <> 900 "
            "ORDER BY Voucher_type, Voucher_id");
        std::string out;
        for (const auto& row : rs.rows())
            out += std::to_string(row[0].toInt()) + ":" + std::to_string(row[1].toInt()) + ":" +
                   row[2].toCurrency().toString() + "/" + row[3].toCurrency().toString() + " ";
        return out;
    }
    // The bill's two paid columns and the guest's and the hotel's ledgers, as one text.
    std::string books() {
        const db::Recordset bill = conn().query("SELECT Credits, InsuranceCredits FROM Bills_a WHERE Bill_id = 10");
        return "bill " + bill.field("Credits").toCurrency().toString() + "/" +
               bill.field("InsuranceCredits").toCurrency().toString() + " cust " + custLedger() + " cash " +
               cashLedger();
    }

    // Runs one save under both kinds of fault. The helpers get three callbacks: run does the save
    // and reports its outcome, reset returns to the constructor's snapshot, and whole compares
    // vouchers and ledgers with the texts expected of a complete save.
    void runCase(const char* name, const std::function<faulttest::Outcome()>& save, const std::string& vouchersAfter,
                 const std::string& booksAfter) {
        SCOPED_TRACE(name);
        faulttest::FaultCase c;
        c.run = save;
        c.reset = [&] { restore.restore(); };
        c.whole = [&] {
            EXPECT_EQ(vouchers(), vouchersAfter);
            EXPECT_EQ(books(), booksAfter);
        };
        expectEveryFaultFails(faulttest::failEachStatement(link.conn(), conn(), c));
        // A save journals its statements before the commit: when the commit fails, the journal marks
        // those lines undone; a save that journals only after its commit leaves nothing to mark.
        const std::size_t before = journalEntries().size();
        faulttest::failCommit(link.conn(), conn(), c);
        const std::vector<std::string> after = journalEntries();
        // Its lines, then each of them again marked undone, in order.
        const std::size_t written = (after.size() - before) / 2;
        EXPECT_EQ(after.size(), before + 2 * written) << "each line of the save and its mark";
        for (std::size_t i = 0; i < written && before + written + i < after.size(); ++i) {
            const std::string& line = after[before + i];
            // The mark goes on the tag, before the first bar: "Tag|UPDATE x" must come back as
            // "TagFail|UPDATE x". The bar is there in each entry, since journalEntries drops those
            // without one.
            const std::size_t bar = line.find('|');
            EXPECT_EQ(after[before + written + i], line.substr(0, bar) + "Fail" + line.substr(bar));
        }
    }
    // The change journal's statements ("tag|statement", which may span lines), each without its
    // "user:date:time|"; the ledgers' notes of their calls are left out.
    std::vector<std::string> journalEntries() {
        // An entry starts only where the header stands at the beginning of the text or right after
        // a line break. A line break inside a statement has no header behind it and so stays part
        // of its entry.
        static const std::regex start("(^|\r\n)\\d+:\\d{8}:\\d+\\|");
        const std::string text = journal();
        std::vector<std::string> entries;
        const auto keep = [&](std::string entry) {
            if (entry.find('|') != std::string::npos) entries.push_back(std::move(entry));
        };
        std::size_t from = std::string::npos;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), start); it != std::sregex_iterator(); ++it) {
            // Each header closes the entry before it. The match includes the line break in front
            // of the header, so the entry is cut without it.
            if (from != std::string::npos) keep(text.substr(from, it->position() - from));
            from = it->position() + it->length();
        }
        // No header follows the last entry, so its closing line break is taken off by hand. This
        // relies on the journal ending in "\r\n": with 50 characters and from at 20, 28 are kept.
        if (from != std::string::npos) keep(text.substr(from, text.size() - 2 - from));
        return entries;
    }

    faulttest::FaultySession link;
    faulttest::RestorePoint restore{conn()};
};

TEST_P(VoucherFaults, AGuestsVoucherIsSavedWholeOrNotAtAll) {
    // The expected texts of all cases are worked out from this state, so the test stops here if
    // the seed differs. Bill 120 is collection 100 plus adjustment 20; cash 150 is collection 100
    // plus box deposit 50. Insurance shows only in the bill's second column.
    ASSERT_EQ(vouchers(), "0:104:0/100 2:1:0/20 3:1:0/50 5:105:0/60 ");
    ASSERT_EQ(books(), "bill 120/60 cust 0/120 cash 150/0");
    struct Case {
        const char* name;
        const TVoucherKind& kind;
        TVouchers v;
        const char* vouchersAfter;
        const char* booksAfter;
    };
    // A negative bill number stands for a reservation, here number 20. The money reaches the
    // guest's ledger, 120 + 80 = 200, but neither bill 10 nor, being paid by card, the cash.
    TVouchers reservation = guestVoucher(80, false, kPayCard);
    reservation.Bill_id = Currency::fromInt(-20);
    // Type 7 is the Laundry item that the constructor puts into Lists. The expense is stored as
    // voucher type 1, the same as an outlay, and lowers the bill from 120 to 80.
    TVouchers expense = guestVoucher(40, true);
    expense.ExpenseType = 7;
    expense.Remarks = "Laundry";
    // Carrying the number of a stored voucher makes this an edit. The old amount has to leave the
    // books before the new one counts: bill 120 - 100 + 150 = 170, and cash 150 - 100 = 50 because
    // the new payment is by card.
    TVouchers edited = guestVoucher(150, false, kPayCard);
    edited.Voucher_id = 104;
    const std::vector<Case> cases{
        {"collection in cash", kCollectVoucher, guestVoucher(90),
         "0:104:0/100 0:105:0/90 2:1:0/20 3:1:0/50 5:105:0/60 ", "bill 210/60 cust 0/210 cash 240/0"},
        {"collection for a reservation by card", kCollectVoucher, reservation,
         "0:104:0/100 0:105:0/80 2:1:0/20 3:1:0/50 5:105:0/60 ", "bill 120/60 cust 0/200 cash 150/0"},
        {"outlay in cash", kOutlayVoucher, guestVoucher(30, true), "0:104:0/100 1:1:30/0 2:1:0/20 3:1:0/50 5:105:0/60 ",
         "bill 90/60 cust 30/120 cash 150/30"},
        {"adjustment", kAdjustVoucher, guestVoucher(15), "0:104:0/100 2:1:0/20 2:2:0/15 3:1:0/50 5:105:0/60 ",
         "bill 135/60 cust 0/135 cash 150/0"},
        {"insurance deposit", kInsurCollectVoucher, guestVoucher(70),
         "0:104:0/100 2:1:0/20 3:1:0/50 5:105:0/60 5:106:0/70 ", "bill 120/130 cust 0/120 cash 150/0"},
        {"insurance refund", kInsurOutlayVoucher, guestVoucher(25, true),
         "0:104:0/100 2:1:0/20 3:1:0/50 5:105:0/60 6:1:25/0 ", "bill 120/35 cust 0/120 cash 150/0"},
        {"expense", kExpenseVoucher, expense, "0:104:0/100 1:1:40/0 2:1:0/20 3:1:0/50 5:105:0/60 ",
         "bill 80/60 cust 40/120 cash 150/40"},
        {"a cash collection edited to a card one of more", kCollectVoucher, edited,
         "0:104:0/150 2:1:0/20 3:1:0/50 5:105:0/60 ", "bill 170/60 cust 0/170 cash 50/0"},
    };
    for (const Case& k : cases)
        runCase(
            k.name,
            [&] {
                // The case is run once for each fault, so every run gets its own copy and nothing
                // a save may write into the voucher carries over to the next.
                TVouchers v = k.v;
                return attempt(*this, [&] { SaveVoucher(m(), k.kind, v); });
            },
            k.vouchersAfter, k.booksAfter);
}

TEST_P(VoucherFaults, ACashiersBoxVoucherIsSavedWholeOrNotAtAll) {
    struct Case {
        const TCashBoxVoucher& kind;
        int amount;
        int id;  // 0: a new one
        const char* vouchersAfter;
        // Only kinds that touch cash change this ledger. The edit of deposit 1 from 50 to 80 gives
        // 100 + 80 = 180, while cheque, card and insurance vouchers leave it at 150/0.
        const char* cashAfter;
    } cases[] = {
        {kCashDepositVoucher, 60, 0, "0:104:0/100 2:1:0/20 3:1:0/50 3:2:0/60 5:105:0/60 ", "210/0"},
        {kCashDepositVoucher, 80, 1, "0:104:0/100 2:1:0/20 3:1:0/80 5:105:0/60 ", "180/0"},
        {kCashDrawVoucher, 120, 0, "0:104:0/100 2:1:0/20 3:1:0/50 4:1:120/0 5:105:0/60 ", "150/120"},
        {kChequeDrawVoucher, 300, 0, "0:104:0/100 2:1:0/20 3:1:0/50 5:105:0/60 9:1:300/0 ", "150/0"},
        {kCreditCardDrawVoucher, 50, 0, "0:104:0/100 2:1:0/20 3:1:0/50 5:105:0/60 10:1:50/0 ", "150/0"},
        {kInsuranceDepositVoucher, 70, 0, "0:104:0/100 2:1:0/20 3:1:0/50 5:105:0/60 7:1:0/70 ", "150/0"},
        {kInsuranceDrawVoucher, 40, 0, "0:104:0/100 2:1:0/20 3:1:0/50 5:105:0/60 8:1:40/0 ", "150/0"},
        {kExpenseDrawVoucher, 60, 0, "0:104:0/100 2:1:0/20 3:1:0/50 4:1:60/0 5:105:0/60 ", "150/60"},
    };
    for (const Case& k : cases)
        runCase(
            k.kind.JournalTag,
            [&] {
                TVouchers v = boxVoucher(k.amount);
                v.Voucher_id = k.id;
                // Only a kind that has an expense type gets the Laundry item; the others are saved
                // with 0.
                v.ExpenseType = k.kind.ExpenseType ? 7 : 0;
                return attempt(*this, [&] { SaveCashBoxVoucher(m(), k.kind, v); });
            },
            k.vouchersAfter, std::string("bill 120/60 cust 0/120 cash ") + k.cashAfter);
}

TEST_P(VoucherFaults, ACancellationIsWholeOrNotAtAll) {
    runCase(
        "insurance deposit",
        [&] {
            // This call reports failure by its return value, so the outcome is filled in by hand
            // instead of through attempt. The message is read in the same run, straight after the
            // failed call.
            faulttest::Outcome o;
            run([&] {
                o.ok = DeleteInsuranceVoucher(m(), 1, 5, 105);
                if (!o.ok) o.told = m().GetLastErrorMsg();
            });
            return o;
        },
        "0:104:0/100 2:1:0/20 3:1:0/50 ", "bill 120/0 cust 0/120 cash 150/0");
    // Cancelling the adjustment takes its 20 off both the bill and the guest's credits, 120 to
    // 100; cash stays, as it was never part of it.
    runCase(
        "adjustment", [&] { return attempt(*this, [] { CancelAdjustVoucher(1); }); },
        "0:104:0/100 3:1:0/50 5:105:0/60 ", "bill 100/60 cust 0/100 cash 150/0");
}

VW_INSTANTIATE_ENGINES(VoucherFaults);

}  // namespace
