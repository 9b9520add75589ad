/*
 * Tests the two vouchers that move a bill's insurance deposit: a collection raises it and a refund
 * lowers it. The collect and outlay helpers open the forms, save fills the row and clicks the save
 * button, and the tests then compare the deposit, the stored vouchers, the printed receipts and
 * the journal. Damages, rent credits and both ledgers must stay untouched throughout. The amounts
 * build on each other within a test, so the order of the saves matters.
 */
#include "cash/voucher_insurance.h"

#include <gtest/gtest.h>

#include "board/refusing_connection.h"
#include "cash_fixture.h"
#include "session/balance_texts.h"

using cashtest::money;
using cashtest::SaveCase;

namespace {

using Values = std::vector<std::pair<std::string, db::Variant>>;

// Bill 10 holds a deposit of 200 against damages of 500 unless a test says otherwise.
class VoucherInsuranceTest : public cashtest::CashTest {
protected:
    // Runs before each test, so a test that needs other figures calls insurance again, which
    // overwrites both amounts and does not add to them.
    VoucherInsuranceTest() { insurance("200", "500"); }

    void insurance(const char* credits, const char* debits) {
        exec("UPDATE Bills_a SET InsuranceCredits = ?, InsuranceDebits = ? WHERE Bill_id = 10",
             {money(credits), money(debits)});
    }
    db::Currency insuranceCredits() {
        return scalar("SELECT InsuranceCredits FROM Bills_a WHERE Bill_id = 10").toCurrency();
    }
    // What the voucher must leave alone: the rent credits, the damages and both ledgers.
    void expectOnlyTheDepositMoved(const char* debits) {
        EXPECT_EQ(billCredits(), db::Currency());
        // The damages are passed in because tests change them; the expected value is whatever the
        // test set last.
        EXPECT_EQ(scalar("SELECT InsuranceDebits FROM Bills_a WHERE Bill_id = 10").toCurrency(), money(debits));
        EXPECT_EQ(custLedger(), "none");
        EXPECT_EQ(cashLedger(), "none");
    }

    // The bill comes last here, unlike in the opener, so that tests can leave it out and get bill
    // 10. The result is null when the opener refuses.
    TVoucherInsurCollect* collect(int voucherId = 0, TInsuranceResultMethod onResult = {},
                                  db::Currency bill = db::Currency::fromInt(10)) {
        ts().run([&] { OpenVoucherInsurCollect(voucherId, bill, std::move(onResult)); });
        return shown<TVoucherInsurCollect>();
    }
    TVoucherInsurOutlay* outlay(int voucherId = 0, TInsuranceResultMethod onResult = {},
                                db::Currency bill = db::Currency::fromInt(10)) {
        ts().run([&] { OpenVoucherInsurOutlay(voucherId, bill, std::move(onResult)); });
        return shown<TVoucherInsurOutlay>();
    }
    // Takes the common base of both forms, so one helper serves collections and refunds. Vouchers
    // that are reopened do not start in edit, hence the check before edit.
    void save(TVoucherForm& f, const Values& values) {
        ts().run([&] {
            if (!f.db.editing()) f.db.edit();
            for (const auto& [field, value] : values) f.db.setField(field, value);
        });
        ts().click(f.btnSave);
    }
};

}  // namespace

TEST_P(VoucherInsuranceTest, ACollectionProposesTheUncoveredDamagesHasNoLimitAndRaisesOnlyTheDeposit) {
    // The cases run in order on the same bill, and each accepted one raises the deposit for those
    // after it. Credits has to be the first value of an accepted case, because the loop adds that
    // first value to the expected deposit.
    const std::vector<SaveCase> cases{
        {"zero", {{"Credits", 0}}, "Incorrect amount of money."},
        {"negative", {{"Credits", -5}}, "Incorrect amount of money."},
        {"a fraction", {{"Credits", money("10.5")}}, "Incorrect amount of money."},
        {"no date", {{"Credits", 10}, {"Voucher_date", 0}}, "Invalid date."},
        {"cheque without bank",
         {{"Credits", 50}, {"Pay_method", 1}, {"Check_id", "77"}, {"Check_date", 20240801}},
         "Please enter all cheque information correctly."},
        {"card without type", {{"Credits", 50}, {"Pay_method", 2}}, "Please enter credit card information correctly."},
        {"beyond the damages", {{"Credits", 400}}, nullptr},
        {"cheque",
         {{"Credits", 50}, {"Pay_method", 1}, {"Check_id", "77"}, {"Check_date", 20240801}, {"Bank_id", 1}},
         nullptr},
    };
    // Runs along with the deposit: 200 at the start, 600 after the 400 that goes beyond the
    // damages, and 650 after the cheque of 50.
    db::Currency held = money("200");
    int number = 0;
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        TVoucherInsurCollect* f = collect();
        ASSERT_NE(f, nullptr);
        const db::Currency owed = money("500") - held;
        // The proposal is what the deposit does not cover, but never below zero: 500 - 200 = 300
        // at first, and 0 for the last case, where 500 - 600 is negative.
        EXPECT_EQ(FieldAsCurrSafe(f->db.field("Credits")), owed > db::Currency() ? owed : db::Currency());
        // The dues text is built from the difference itself, so it still shows the -100 for which
        // the proposal is 0.
        EXPECT_EQ(f->xBill_dues.text(), BalanceText(money("500") - held, false));
        save(*f, c.values);
        if (c.refusal) {
            EXPECT_EQ(lastMessage(), c.refusal);
            EXPECT_TRUE(f->db.editing()) << "the typed voucher stays";
            EXPECT_EQ(vouchers(), number);
            closeDropping(f->btnClose);
            continue;
        }
        ++number;
        held += c.values.front().second.toCurrency();
        EXPECT_EQ(shown<TVoucherInsurCollect>(), nullptr) << lastMessage();
        // Refused vouchers use up no number: the highest one equals the count of accepted saves.
        EXPECT_EQ(count("SELECT MAX(Voucher_id) FROM Vouchers WHERE Voucher_type = 5"), number);
        EXPECT_EQ(insuranceCredits(), held);
        // A print is recorded as voucher type and number, so the first collection is "5:1".
        EXPECT_EQ(prints.back(), "5:" + std::to_string(number));
    }
    expectOnlyTheDepositMoved("500");
    // The cheque case gives only Bank_id 1; the bank's name is filled in by the save.
    EXPECT_EQ(scalar("SELECT Check_bank FROM Vouchers WHERE Voucher_id = 2").toString(), "Gulf");
    EXPECT_EQ(count("SELECT COUNT(*) FROM Vouchers WHERE Credits > 0 AND Debits = 0 AND Voucher_type = 5"), 2);
    EXPECT_NE(journal().find("Voucher_Insur_Collect|INSERT INTO Vouchers"), std::string::npos);
}

TEST_P(VoucherInsuranceTest, AnEditedCollectionMovesTheDepositByTheDifferenceAndTellsTheCallerAndPrints) {
    std::vector<db::Currency> heard;
    auto listen = [&heard](const db::Variant& v) { heard.push_back(v.toCurrency()); };
    TVoucherInsurCollect* f = collect(0, listen);
    ASSERT_NE(f, nullptr);
    save(*f, {{"Credits", 300}});
    ASSERT_EQ(insuranceCredits(), money("500")) << lastMessage();

    f = collect(1, listen);
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->db.editing());
    // The old amount is taken back before the new one is added: 500 - 300 + 250 = 450.
    save(*f, {{"Credits", 250}});
    EXPECT_EQ(shown<TVoucherInsurCollect>(), nullptr) << lastMessage();
    EXPECT_EQ(vouchers(), 1);
    EXPECT_EQ(insuranceCredits(), money("450"));
    // The caller is told the deposit after the save, not the amount of the voucher.
    EXPECT_EQ(heard, (std::vector<db::Currency>{money("500"), money("450")}));
    EXPECT_EQ(prints, (std::vector<std::string>{"5:1", "5:1"})) << "the receipt also when the caller listens";
    EXPECT_NE(journal().find("Voucher_Insur_Collect|UPDATE Vouchers"), std::string::npos);
    expectOnlyTheDepositMoved("500");
}

TEST_P(VoucherInsuranceTest, ARefundIsLimitedToTheDepositNotChargedAlsoWhenEdited) {
    // The damages are covered first, so 1000 - 300 = 700 can be refunded.
    insurance("1000", "300");
    TVoucherInsurOutlay* f = outlay();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(FieldAsCurrSafe(f->db.field("Debits")), money("700"));
    for (const SaveCase& c :
         std::vector<SaveCase>{{"over the deposit", {{"Debits", 800}}, "Money paid must not exceeds 700.00."},
                               {"zero", {{"Debits", 0}}, "Incorrect amount of money."},
                               {"a fraction", {{"Debits", money("0.5")}}, "Incorrect amount of money."},
                               {"no date", {{"Debits", 10}, {"Voucher_date", 0}}, "Invalid date."},
                               {"cheque without number",
                                {{"Debits", 10}, {"Pay_method", 1}, {"Check_date", 20240801}, {"Bank_id", 1}},
                                "Please enter all cheque information correctly."}}) {
        SCOPED_TRACE(c.name);
        save(*f, c.values);
        EXPECT_EQ(lastMessage(), c.refusal);
        EXPECT_EQ(vouchers(), 0);
        // Each refusal leaves the form in edit with wrong values, so it is dropped and a new one
        // opened. The form from the last round is the one used for the valid refund below.
        closeDropping(f->btnClose);
        f = outlay();
        ASSERT_NE(f, nullptr);
    }
    save(*f, {{"Debits", 700}});
    EXPECT_EQ(shown<TVoucherInsurOutlay>(), nullptr) << lastMessage();
    EXPECT_EQ(insuranceCredits(), money("300"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Vouchers WHERE Voucher_type = 6 AND Debits = 700 AND Credits = 0"), 1);
    EXPECT_EQ(prints.back(), "6:1");
    EXPECT_NE(journal().find("Voucher_Insur_Outlay|INSERT INTO Vouchers"), std::string::npos);

    // Credits 300 after the refund: the limit of the edit counts its own 700 back.
    std::vector<db::Currency> heard;
    f = outlay(1, [&heard](const db::Variant& v) { heard.push_back(v.toCurrency()); });
    ASSERT_NE(f, nullptr);
    // The deposit is 300 and the damages are 300, so only the voucher's own 700 is available: 300
    // - 300 + 700 = 700, and 701 is refused.
    save(*f, {{"Debits", 701}});
    EXPECT_EQ(lastMessage(), "Money paid must not exceeds 700.00.");
    save(*f, {{"Debits", 650}});
    EXPECT_EQ(shown<TVoucherInsurOutlay>(), nullptr) << lastMessage();
    // The edit gives back the 700 and takes 650: 300 + 700 - 650 = 350.
    EXPECT_EQ(insuranceCredits(), money("350"));
    EXPECT_EQ(heard, std::vector<db::Currency>{money("350")});
    EXPECT_NE(journal().find("Voucher_Insur_Outlay|UPDATE Vouchers"), std::string::npos);
    expectOnlyTheDepositMoved("300");
}

TEST_P(VoucherInsuranceTest, DamagesBeyondTheDepositRefuseEveryRefundWithTheNegativeLimit) {
    TVoucherInsurOutlay* f = outlay();
    ASSERT_NE(f, nullptr);
    // With 200 held against 500 the difference is -300. The proposed amount stops at 0, while the
    // refusal below names the negative limit itself.
    EXPECT_EQ(FieldAsCurrSafe(f->db.field("Debits")), db::Currency());
    save(*f, {{"Debits", 1}});
    EXPECT_EQ(lastMessage(), "Money paid must not exceeds -300.00.");
    EXPECT_EQ(insuranceCredits(), money("200"));
}

TEST_P(VoucherInsuranceTest, ARefundsTimeIsTheCashiersToSet) {
    insurance("100", "0");
    TVoucherInsurOutlay* f = outlay();
    ASSERT_NE(f, nullptr);
    // No amount is entered, so the proposed 100 is saved along with the time. The time is stored
    // as hours times 100 plus minutes, which makes 14:30 into 1430.
    ts().type(f->zVoucherTime, "14:30");
    ts().click(f->btnSave);
    EXPECT_EQ(count("SELECT Voucher_time FROM Vouchers WHERE Voucher_type = 6"), 1430) << lastMessage();
}

TEST_P(VoucherInsuranceTest, AFailedWriteOfTheDepositLeavesNoVoucher) {
    // The starting deposit was already written by the constructor; only statements made after this
    // point meet the refusal of UPDATE Bills_a. The voucher must not survive without its change to
    // the deposit.
    connectTo(tdb_, [](std::unique_ptr<db::Connection> inner) -> std::unique_ptr<db::Connection> {
        return std::make_unique<boardtest::RefusingConnection>(std::move(inner), "UPDATE Bills_a");
    });
    TVoucherInsurCollect* f = collect();
    ASSERT_NE(f, nullptr);
    save(*f, {{"Credits", 100}});
    EXPECT_NE(lastMessage().find("The voucher was not saved"), std::string::npos) << lastMessage();
    EXPECT_EQ(vouchers(), 0);
    EXPECT_EQ(insuranceCredits(), money("200"));
    EXPECT_TRUE(f->db.editing());
    // A receipt for a voucher that was rolled back would be wrong, so nothing may be printed.
    EXPECT_TRUE(prints.empty());
}

TEST_P(VoucherInsuranceTest, TheOpenersAndTheRights) {
    // Refused quietly: a reservation, and either form without its right to open.
    EXPECT_EQ(collect(0, {}, db::Currency::fromInt(-15)), nullptr);
    EXPECT_EQ(outlay(0, {}, db::Currency::fromInt(-15)), nullptr);
    permissions(
        {mastertest::rights("Voucher_Insur_Collect", false), mastertest::rights("Voucher_Insur_Outlay", false)});
    EXPECT_EQ(collect(), nullptr);
    EXPECT_EQ(outlay(), nullptr);
    // Checked here, before the refusals that do show a message, since those would fill the list.
    EXPECT_TRUE(ts().messages().empty()) << lastMessage();

    permissions({});
    EXPECT_EQ(collect(0, {}, db::Currency()), nullptr);
    EXPECT_EQ(lastMessage(), "Invoice number must be specified.");
    EXPECT_EQ(outlay(0, {}, db::Currency()), nullptr);
    EXPECT_EQ(lastMessage(), "Invoice number must be specified.");

    // Without a deposit a new refund is refused on opening. This differs from damages above the
    // deposit, where the form opens and the save is refused.
    insurance("0", "0");
    EXPECT_EQ(outlay(), nullptr);
    EXPECT_EQ(lastMessage(), "Sorry, This customer has no insurance credits.");

    // Adding and editing are rights of their own, on each form's screen.
    permissions({mastertest::rights("Voucher_Insur_Collect", true, false, true),
                 mastertest::rights("Voucher_Insur_Outlay", true, true, false)});
    TVoucherInsurCollect* c = collect();
    ASSERT_NE(c, nullptr);
    save(*c, {{"Credits", 100}});
    EXPECT_EQ(lastMessage(), mastertest::kNoRight);
    EXPECT_EQ(vouchers(), 0);
    closeDropping(c->btnClose);

    // The whole deposit refunded: the refund is still reopened, but its edit is refused.
    insurance("100", "0");
    TVoucherInsurOutlay* o = outlay();
    ASSERT_NE(o, nullptr);
    save(*o, {{"Debits", 100}});
    ASSERT_EQ(insuranceCredits(), db::Currency()) << lastMessage();
    // The deposit is now 0, yet voucher 1 opens: the refusal for a missing deposit applies to new
    // refunds only.
    o = outlay(1);
    ASSERT_NE(o, nullptr);
    // 60 would be within the limit of 0 + 100, so it is the missing right to edit that refuses it.
    save(*o, {{"Debits", 60}});
    EXPECT_EQ(lastMessage(), mastertest::kNoRight);
    EXPECT_EQ(insuranceCredits(), db::Currency());
}

// GoogleTest runs TEST_P bodies only for an instantiated suite; without this line none of the
// tests above would run.
VW_INSTANTIATE_ENGINES(VoucherInsuranceTest);
