// Transfers failed at each statement and at the commit: cash handed from one cashier's box to
// another's in the normal and in the insurance book, a bill's money moved between its normal and its
// insurance book, and the cancellation of each.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "cash/book_transfers.h"
#include "cash/cash_fixture.h"
#include "cash/cash_transfers.h"
#include "cash/voucher_book.h"
#include "cash/voucher_insurance.h"
#include "fault_helpers.h"

using db::Currency;

namespace {

using faulttest::attempt;
using faulttest::expectEveryFaultFails;
using faulttest::kDate;

// Cashiers 2 (the session's), 3 and 4 of hotel 1. Cashier 2's normal box holds 1000 of his own and
// 450 that guest 5 paid on bill 10 (cost 250), his insurance box 300 of his own, the guest's deposit
// of 100 and the 50 of book transfer 1. Saved before any fault: cash transfer 1 of 100 and insurance
// transfer 1 of 50 from 2 to 4, and book transfer 1 of 50 from bill 10's normal book to its
// insurance book.
class TransferFaults : public cashtest::CashTest {
protected:
    TransferFaults() {
        connectTo(tdb_, link.wrap());
        m().CurrentHotelID = 1;
        for (auto [user, name, parent] : {std::tuple{1, "Admins", 0}, {2, "Admin", 1}, {3, "Sara", 1}, {4, "Omar", 1}})
            exec("INSERT INTO secUsers (Hotel_id, User_id, User_name, Parent_ID) VALUES (1, ?, ?, ?)",
                 {user, name, parent});
        exec(
            "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Date_out, Checked_out) "
            "VALUES (1, 10, 1, 5, '101', 20240701, 20240703, 0)");
        int id = 100;
        for (auto [type, amount] : {std::pair{0, 1000}, {5, 300}})
            exec(
                "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Debits, Credits, Pay_method, "
                "User_id, Deleted) VALUES (1, ?, ?, ?, 0, ?, 0, 2, 0)",
                {type, ++id, kDate, Currency::fromInt(amount)});
        run([&] {
            for (auto [kind, amount] : {std::pair{&kCollectVoucher, 450}, {&kInsurCollectVoucher, 100}}) {
                TVouchers v;
                v.Hotel_id = 1;
                v.Voucher_date = kDate;
                v.Cust_id = Currency::fromInt(5);
                v.Bill_id = Currency::fromInt(10);
                v.Credits = Currency::fromInt(amount);
                v.User_id = 2;
                SaveVoucher(m(), *kind, v);
            }
            TCashTransferRow cash = cashTransfer(4, 100), insurance = cashTransfer(4, 50);
            SaveCashTransfer(m(), kCashTransferBook, cash);
            SaveCashTransfer(m(), kCashInsuranceTransferBook, insurance);
            TBookTransfer book = bookTransfer(kBookNormal, 50);
            SaveBookTransfer(m(), book);
        });
        restore.take();
    }

    static TCashTransferRow cashTransfer(int to, int amount) {
        TCashTransferRow t;
        t.Transfer_date = kDate;
        t.User_id = 2;
        t.User_ID_From = 2;
        t.User_ID_To = to;
        t.Amount = Currency::fromInt(amount);
        return t;
    }
    static TBookTransfer bookTransfer(int from, int amount) {
        TBookTransfer t;
        t.Hotel_id = 1;
        t.Transfer_date = kDate;
        t.Bill_id = Currency::fromInt(10);
        t.User_id = 2;
        t.Book_ID_From = from;
        t.Amount = Currency::fromInt(amount);
        return t;
    }

    // The live transfers of the three tables, the boxes of cashiers 2, 3 and 4 in each book, and
    // bill 10's normal and insurance credits with the guest's and the hotel's ledgers.
    std::string state() {
        std::string s;
        for (const char* table : {"CashTransfer", "CashInsuranceTransfer", "CashTransferBetweenBooks"})
            s += std::to_string(count(std::string("SELECT COUNT(*) FROM ") + table + " WHERE Deleted = 0")) + " ";
        for (const TCashTransferBook* book : {&kCashTransferBook, &kCashInsuranceTransferBook}) {
            s += "|";
            for (int user : {2, 3, 4}) {
                Currency cash;
                run([&] { cash = TransferBoxCash(m(), *book, user, kDate); });
                s += " " + cash.toString();
            }
        }
        const db::Recordset bill = conn().query("SELECT Credits, InsuranceCredits FROM Bills_a WHERE Bill_id = 10");
        return s + " | bill " + bill.field("Credits").toCurrency().toString() + "/" +
               bill.field("InsuranceCredits").toCurrency().toString() + " cust " + custLedger() + " cash " +
               cashLedger();
    }

    void runCase(const char* name, const std::function<void()>& save, const std::string& after) {
        SCOPED_TRACE(name);
        faulttest::FaultCase c;
        c.run = [&] { return attempt(*this, save); };
        c.reset = [&] { restore.restore(); };
        c.whole = [&] { EXPECT_EQ(state(), after); };
        expectEveryFaultFails(faulttest::failEachStatement(link.conn(), conn(), c));
        faulttest::failCommit(link.conn(), conn(), c);
    }

    faulttest::FaultySession link;
    faulttest::RestorePoint restore{conn()};
};

TEST_P(TransferFaults, ACashTransferAndItsCancellationAreWholeOrNotAtAll) {
    ASSERT_EQ(state(), "1 1 1 | 1300 0 100| 400 0 50 | bill 400/150 cust 50/450 cash 450/50");
    runCase(
        "normal book",
        [&] {
            TCashTransferRow t = cashTransfer(3, 300);
            SaveCashTransfer(m(), kCashTransferBook, t);
        },
        "2 1 1 | 1000 300 100| 400 0 50 | bill 400/150 cust 50/450 cash 450/50");
    runCase(
        "insurance book",
        [&] {
            TCashTransferRow t = cashTransfer(3, 120);
            SaveCashTransfer(m(), kCashInsuranceTransferBook, t);
        },
        "1 2 1 | 1300 0 100| 280 120 50 | bill 400/150 cust 50/450 cash 450/50");
    runCase(
        "normal book cancelled", [&] { CancelCashTransfer(m(), kCashTransferBook, 1); },
        "0 1 1 | 1400 0 0| 400 0 50 | bill 400/150 cust 50/450 cash 450/50");
    runCase(
        "insurance book cancelled", [&] { CancelCashTransfer(m(), kCashInsuranceTransferBook, 1); },
        "1 0 1 | 1300 0 100| 450 0 0 | bill 400/150 cust 50/450 cash 450/50");
}

TEST_P(TransferFaults, AMoveBetweenABillsBooksAndItsCancellationAreWholeOrNotAtAll) {
    runCase(
        "normal to insurance",
        [&] {
            TBookTransfer t = bookTransfer(kBookNormal, 100);
            SaveBookTransfer(m(), t);
        },
        "1 1 2 | 1200 0 100| 500 0 50 | bill 300/250 cust 150/450 cash 450/150");
    runCase(
        "insurance to normal",
        [&] {
            TBookTransfer t = bookTransfer(kBookInsurance, 80);
            SaveBookTransfer(m(), t);
        },
        "1 1 2 | 1380 0 100| 320 0 50 | bill 480/70 cust 50/530 cash 530/50");
    runCase(
        "cancelled", [&] { CancelBookTransfer(m(), 1); },
        "1 1 0 | 1350 0 100| 350 0 50 | bill 450/100 cust 0/450 cash 450/0");
}

VW_INSTANTIATE_ENGINES(TransferFaults);

}  // namespace
