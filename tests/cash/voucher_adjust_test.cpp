/*
 * Runs the adjustment voucher form in a test session and reads the database back after each save.
 * A case sets the bill's paid credits, opens the form, checks the amount it proposes, puts values
 * into its row and presses Save. It then compares the voucher row, the bill's credits and the
 * customer ledger, which have to move together or not at all. Adjustments are stored as voucher
 * type 2 and leave the cash ledger empty. The cases rely on bill 10 of the shared fixture, which
 * costs 250 and starts with nothing paid.
 */
#include "cash/voucher_adjust.h"

#include <gtest/gtest.h>

#include "board/refusing_connection.h"
#include "cash/voucher_book.h"
#include "cash_fixture.h"
#include "session/bill_figures.h"

using cashtest::money;

namespace {

// One refusal covers every bad pair of amounts: both sides filled, both zero, or a negative on
// either side.
constexpr const char* kTwoAmounts = "Please enter debits or credits correctly but not both of them.";

class VoucherAdjustTest : public cashtest::CashTest {
protected:
    // Voucher 0 asks for a new voucher, another number opens the stored one. The result is null
    // when the opener refuses, so callers check it before use.
    TVoucherAdjust* open(int voucherId = 0, db::Currency bill = db::Currency::fromInt(10)) {
        ts().run([&] { OpenVoucherAdjust(voucherId, bill); });
        return shown<TVoucherAdjust>();
    }
    // An empty list saves the amounts the form proposed. After a refused save the row is still
    // being edited, so a second call goes on from the values already set, and edit() is called
    // just for a row that is not open yet.
    void save(TVoucherAdjust& f, const std::vector<std::pair<std::string, db::Variant>>& values) {
        ts().run([&] {
            if (!f.db.editing()) f.db.edit();
            for (const auto& [field, value] : values) f.db.setField(field, value);
        });
        ts().click(f.btnSave);
    }
    // Gives "debits/credits", the same shape as BillCase::proposed, so the two compare as plain
    // text.
    std::string amounts(const TVoucherAdjust& f) {
        return FieldAsCurrSafe(f.db.field("Debits")).toString() + "/" +
               FieldAsCurrSafe(f.db.field("Credits")).toString();
    }
};

// A case sets either refusal or ledger. The loop has to leave a refused case before it reads
// ledger, because building a std::string from a null pointer is undefined.
struct BillCase {
    const char* name;
    const char* paid;      // the bill's Credits against its cost of 250
    const char* proposed;  // "debits/credits"
    std::vector<std::pair<std::string, db::Variant>> typed;
    const char* refusal;  // nullptr: saved
    const char* ledger;   // the customer ledger after the save
};

}  // namespace

// The proposal is the difference between cost and credits, put on the side that settles the bill.
// With 300 paid against 250 it is 50 in debits; with 200 paid it is 50 in credits; with 250 paid
// both sides are zero and the save is refused.
TEST_P(VoucherAdjustTest, ABillsBalanceIsProposedAndSavedOnOneSideOnly) {
    const std::vector<BillCase> cases{
        {"the hotel holds more", "300", "50/0", {}, nullptr, "50/0"},
        {"the guest owes", "200", "0/50", {}, nullptr, "0/50"},
        {"a part of what is owed", "200", "0/50", {{"Credits", 20}}, nullptr, "0/20"},
        {"settled", "250", "0/0", {}, kTwoAmounts, nullptr},
        {"both amounts", "200", "0/50", {{"Debits", 10}}, kTwoAmounts, nullptr},
        {"a negative debit", "300", "50/0", {{"Debits", -50}}, kTwoAmounts, nullptr},
        {"a debit beside a negative credit", "300", "50/0", {{"Credits", -5}}, kTwoAmounts, nullptr},
        {"a negative credit", "200", "0/50", {{"Credits", -50}}, kTwoAmounts, nullptr},
    };
    for (const BillCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Vouchers and the ledger are emptied for each case, so the saved voucher can be expected
        // as number 1 and the ledger holds this case alone.
        exec("DELETE FROM Vouchers");
        exec("DELETE FROM Cust_ledger");
        exec("UPDATE Bills_a SET Credits = ? WHERE Bill_id = 10", {money(c.paid)});
        prints.clear();
        TVoucherAdjust* f = open();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(amounts(*f), c.proposed);
        save(*f, c.typed);
        if (c.refusal) {
            EXPECT_EQ(lastMessage(), c.refusal);
            // A refusal must leave the row open and the bill untouched. The form stays on screen,
            // so it is closed here before the next case opens its own.
            EXPECT_TRUE(f->db.editing()) << "the typed voucher stays";
            EXPECT_EQ(vouchers(), 0);
            EXPECT_EQ(billCredits(), money(c.paid));
            closeDropping(f->btnClose);
            EXPECT_EQ(shown<TVoucherAdjust>(), nullptr);
            continue;
        }
        EXPECT_EQ(shown<TVoucherAdjust>(), nullptr) << "a saved voucher closes its form: " << lastMessage();
        EXPECT_EQ(count("SELECT COUNT(*) FROM Vouchers WHERE Voucher_type = 2 AND Voucher_id = 1 AND Pay_method = 0"),
                  1);
        const std::string ledger = c.ledger;
        EXPECT_EQ(custLedger(), ledger);
        // The expected ledger text is split at the slash: "0/20" gives a debit of 0 and a credit
        // of 20.
        const db::Currency debit = money(ledger.substr(0, ledger.find('/')));
        const db::Currency credit = money(ledger.substr(ledger.find('/') + 1));
        // A debit lowers what the bill counts as paid and a credit raises it: 300 - 50 + 0 = 250
        // for the first case, 200 - 0 + 20 = 220 for the partial one.
        EXPECT_EQ(billCredits(), money(c.paid) - debit + credit);
        EXPECT_EQ(scalar("SELECT Debits FROM Vouchers").toCurrency(), debit);
        EXPECT_EQ(scalar("SELECT Credits FROM Vouchers").toCurrency(), credit);
        EXPECT_EQ(cashLedger(), "none") << "no money moves";
        // A print is recorded as "type:number", so this is one receipt for adjustment 1.
        EXPECT_EQ(prints, std::vector<std::string>{"2:1"});
    }
    EXPECT_NE(journal().find("Voucher_Adjust|INSERT INTO Vouchers"), std::string::npos);
}

TEST_P(VoucherAdjustTest, AnEditTakesTheOldSideBackAndMayChangeSides) {
    // With 50 paid the guest owes 200, so the first voucher settles the bill at 250.
    exec("UPDATE Bills_a SET Credits = 50");
    TVoucherAdjust* f = open();
    ASSERT_NE(f, nullptr);
    save(*f, {{"Credits", 200}});
    ASSERT_EQ(vouchers(), 1) << lastMessage();
    EXPECT_EQ(billCredits(), money("250"));

    f = open(1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(amounts(*f), "0/200");
    // The edit replaces the old credit instead of adding to it: 250 - 200 + 150 = 200.
    save(*f, {{"Credits", 150}});
    EXPECT_EQ(shown<TVoucherAdjust>(), nullptr) << lastMessage();
    EXPECT_EQ(vouchers(), 1);
    EXPECT_EQ(billCredits(), money("200"));
    EXPECT_EQ(custLedger(), "0/150");
    EXPECT_NE(journal().find("Voucher_Adjust|UPDATE Vouchers"), std::string::npos);

    f = open(1);
    ASSERT_NE(f, nullptr);
    // The stored credit of 150 is still in the row, so adding a debit fills both sides and is
    // refused.
    save(*f, {{"Debits", 30}});
    EXPECT_EQ(lastMessage(), kTwoAmounts);
    EXPECT_EQ(billCredits(), money("200")) << "a refused edit changes nothing";
    // The same open form is saved again with the credit cleared. Taking back 150 and then booking
    // the debit of 30 gives 200 - 150 - 30 = 20.
    save(*f, {{"Debits", 30}, {"Credits", 0}});
    EXPECT_EQ(shown<TVoucherAdjust>(), nullptr) << lastMessage();
    EXPECT_EQ(billCredits(), money("20"));
    EXPECT_EQ(custLedger(), "30/0");
    EXPECT_EQ(cashLedger(), "none");
}

TEST_P(VoucherAdjustTest, AFailingLedgerLeavesNoVoucherAndTheBillAsItWas) {
    // The wrapped connection makes the save fail at the customer ledger. It has to be in place
    // before the form opens and saves.
    connectTo(tdb_, [](std::unique_ptr<db::Connection> inner) -> std::unique_ptr<db::Connection> {
        return std::make_unique<boardtest::RefusingConnection>(std::move(inner), "Cust_ledger");
    });
    TVoucherAdjust* f = open();
    ASSERT_NE(f, nullptr);
    save(*f, {});
    EXPECT_NE(lastMessage().find("The voucher was not saved"), std::string::npos) << lastMessage();
    EXPECT_EQ(vouchers(), 0);
    EXPECT_EQ(billCredits(), db::Currency()) << "the bill's change before the failure is rolled back";
    EXPECT_TRUE(f->db.editing());
    EXPECT_TRUE(prints.empty());
}

TEST_P(VoucherAdjustTest, TheOpenerAndTheSaveCheckTheirRights) {
    // The flags after the form's name act here as the rights to open, to add and to edit, in that
    // order.
    permissions({mastertest::rights("Voucher_Adjust", false)});
    EXPECT_EQ(open(), nullptr);
    EXPECT_EQ(lastMessage(), "") << "a refused opener says nothing";

    permissions({});
    // With the empty list of rights the opener gets as far as the bill number, and a zero bill is
    // refused with a message.
    EXPECT_EQ(open(0, db::Currency()), nullptr);
    EXPECT_EQ(lastMessage(), "Invoice number must be specified.");

    permissions({mastertest::rights("Voucher_Adjust", true, false, true)});
    TVoucherAdjust* f = open();
    ASSERT_NE(f, nullptr);
    save(*f, {});
    EXPECT_EQ(lastMessage(), "You do not have permission to do this task") << "a new voucher needs the right to add";
    EXPECT_EQ(vouchers(), 0);
    ts().click(f->btnClose);

    permissions({});
    save(*open(), {});
    ASSERT_EQ(vouchers(), 1) << lastMessage();
    permissions({mastertest::rights("Voucher_Adjust", true, true, false)});
    f = open(1);
    ASSERT_NE(f, nullptr);
    save(*f, {{"Credits", 100}});
    EXPECT_EQ(lastMessage(), "You do not have permission to do this task") << "an edit needs the right to edit";
    // The voucher saved above credited the full 250. Had the refused edit gone through, the bill
    // would stand at 100.
    EXPECT_EQ(billCredits(), money("250"));
}

// The adjustment's time is the cashier's to set, on a new voucher and on an edit.
TEST_P(VoucherAdjustTest, TheTimePickerSetsTheVouchersTime) {
    exec("UPDATE Bills_a SET Credits = 50");
    // The first pass creates voucher 1 and the second opens that same voucher, so the order of the
    // ids matters.
    for (int id : {0, 1}) {
        TVoucherAdjust* f = open(id);
        ASSERT_NE(f, nullptr);
        EXPECT_NE(f->zVoucherTime.prop("readOnly"), true);
        ts().type(f->zVoucherTime, id ? "08:05" : "14:30");
        save(*f, {{"Credits", 200}});
        EXPECT_EQ(shown<TVoucherAdjust>(), nullptr) << lastMessage();
        // The time is stored as hours times 100 plus minutes: 14:30 becomes 1430 and 08:05 becomes
        // 805.
        EXPECT_EQ(count("SELECT Voucher_time FROM Vouchers WHERE Voucher_type = 2"), id ? 805 : 1430);
    }
}

// A reservation is passed as a negative bill number. Reservation 15 holds 300 from a collection
// voucher on bill -15, and the adjustment proposes that amount as a debit.
TEST_P(VoucherAdjustTest, AReservationsNetCreditIsProposedLockedAndMarksItsFirstVoucher) {
    exec(
        "INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Cust_id, Rate, Freq, "
        "Credits, Voucher_id) VALUES (1, 15, 20240701, 14460125, 900, 5, 100, 3, 0, 0)");
    exec(
        "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Cust_id, Bill_id, Debits, Credits, "
        "Pay_method, Deleted) VALUES (1, 0, 1, 20240701, 5, -15, 0, 300, 0, 0)");
    TVoucherAdjust* f = open(0, db::Currency::fromInt(-15));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->L1.caption(), "Reservation :");
    EXPECT_EQ(f->xBill_id.text(), "15");
    EXPECT_EQ(amounts(*f), "300/0");
    EXPECT_EQ(FieldAsTextSafe2(f->db.field("Remarks")), "Adjust Credits for reservation number 15. ");
    // For a reservation both amounts and the time are read-only, while on a bill the cashier can
    // set them.
    EXPECT_EQ(f->xDebits.prop("readOnly"), true);
    EXPECT_EQ(f->xCredits.prop("readOnly"), true);
    EXPECT_EQ(f->zVoucherTime.prop("readOnly"), true);
    ts().click(f->btnSave);
    EXPECT_EQ(shown<TVoucherAdjust>(), nullptr) << lastMessage();
    // The reservation was inserted with Voucher_id 0, and the save writes the new voucher's number
    // there.
    EXPECT_EQ(count("SELECT Voucher_id FROM Reservations WHERE Trans_id = 15"), 1);
    EXPECT_EQ(billCredits(), db::Currency()) << "no bill is touched";
    EXPECT_EQ(custLedger(), "300/0");
    // The collected 300 less the adjusted 300 leaves nothing. This call takes the reservation as a
    // positive 15, unlike the opener.
    ts().run([&] { EXPECT_EQ(CalcReservationVoucherCredits(m(), 1, db::Currency::fromInt(15)), db::Currency()); });
}

// A TEST_P body runs only through an instantiation, so this line is what runs the cases above.
VW_INSTANTIATE_ENGINES(VoucherAdjustTest);
