#include "cash/cash_vouchers.h"

#include <gtest/gtest.h>

#include "cash_fixture.h"
#include "session/cash_books.h"

using cashtest::money;

namespace {

using Values = std::vector<std::pair<std::string, db::Variant>>;
using Opener = void (*)(int, std::function<void()>);

// One member of the family as a test sees it.
struct Member {
    const char* name;
    Opener open;
    int type;
    const char* column;
    int pay;
    TCashBalanceOp balance;
};

const Member kDeposit{"deposit", OpenCashDeposit, 3, "Credits", 0, TCashBalanceOp::CashAmount};
const Member kDraw{"draw", OpenCashDraw, 4, "Debits", 0, TCashBalanceOp::CashAmount};
const Member kCheque{"cheque", OpenChequeDraw, 9, "Debits", 1, TCashBalanceOp::CheckAmount};
const Member kCard{"card", OpenCreditCardDraw, 10, "Debits", 2, TCashBalanceOp::CreditCardAmount};
const Member kInsDeposit{
    "insurance deposit", OpenCashInsuranceDeposit, 7, "Credits", 0, TCashBalanceOp::CashInsuranceAmount};
const Member kInsDraw{"insurance draw", OpenCashInsuranceDraw, 8, "Debits", 0, TCashBalanceOp::CashInsuranceAmount};
const Member kExpense{"expense", OpenCashDrawExpences, 4, "Debits", 0, TCashBalanceOp::CashAmount};

// Cashier 2's boxes: what a test puts in them is written straight into Vouchers (no ledger), so
// the hotel's cash ledger shows only what the forms booked. Expense types 7 "Laundry" and 9 "Fuel".
class CashVouchersTest : public cashtest::CashTest {
protected:
    CashVouchersTest() {
        exec("INSERT INTO Lists (Hotel_id, List_Id, Item_Id, Name_a, Name_e) VALUES (1, 11, 7, 'غسيل', 'Laundry')");
        exec("INSERT INTO Lists (Hotel_id, List_Id, Item_Id, Name_a, Name_e) VALUES (1, 11, 9, 'وقود', 'Fuel')");
    }

    // A collection of `amount` into the box of `pay` (insurance: type 5), on `date`.
    void fill(int type, int pay, const char* amount, int date = 20240701) {
        exec(
            "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Voucher_dateH, Voucher_time, "
            "Debits, Credits, Pay_method, User_id, Deleted, Posted, Is_Transfer, Is_insTransfer) "
            "VALUES (1, ?, ?, ?, 0, 900, 0, ?, ?, 2, 0, 0, 0, 0)",
            {type, ++seeded_, date, money(amount), pay});
    }
    db::Currency balance(TCashBalanceOp op, int date = 20240701) {
        db::Currency b;
        ts().run([&] { b = CashBookBalance(m(), op, 1, date, 2); });
        return b;
    }
    db::Currency stored(const Member& c, const char* column, int id = 1) {
        return scalar(std::string("SELECT ") + column + " FROM Vouchers WHERE Voucher_type = ? AND Voucher_id = ?",
                      {c.type, id})
            .toCurrency();
    }
    long long ofType(int type) { return count("SELECT COUNT(*) FROM Vouchers WHERE Voucher_type = ?", {type}); }

    TCashVoucherForm* open(const Member& c, int id = 0) {
        ts().run([&] { c.open(id, [this] { ++closed; }); });
        return shown<TCashVoucherForm>();
    }
    void type(TCashVoucherForm& f, const Values& values) {
        ts().run([&] {
            if (!f.db.editing()) f.db.edit();
            for (const auto& [field, value] : values) f.db.setField(field, value);
        });
    }
    // Opens the member's form on `id`, types the values and saves; true when the form closed saved.
    bool save(const Member& c, const Values& values, int id = 0) {
        TCashVoucherForm* f = open(c, id);
        if (!f) return false;
        type(*f, values);
        ts().click(f->btnSave);
        if (!shown<TCashVoucherForm>()) return true;
        ts().click(f->btnCancel);
        if (shown<TCashVoucherForm>() == f) ts().closeForm(*f);
        return false;
    }

    int closed = 0;

private:
    int seeded_ = 100;
};

}  // namespace

TEST_P(CashVouchersTest, EachMemberWritesItsRowBooksItsLedgerAndPrintsItsReceipt) {
    struct Case {
        const Member& member;
        int fillType;  // -1: an empty box
        const char* filled;
        const char* amount;
        const char* balanceAfter;
        const char* cashLedger;
    };
    const std::vector<Case> cases{
        {kDeposit, -1, "0", "100", "100", "100/0"}, {kDraw, 0, "500", "120", "380", "0/120"},
        {kCheque, 0, "300", "300", "0", "none"},    {kCard, 0, "200", "50", "150", "none"},
        {kInsDeposit, -1, "0", "70", "70", "none"}, {kInsDraw, 5, "90", "40", "50", "none"},
        {kExpense, 0, "500", "60", "440", "0/60"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member.name);
        exec("DELETE FROM Vouchers");
        exec("DELETE FROM Cash_ledger");
        if (c.fillType >= 0) fill(c.fillType, c.member.pay, c.filled);
        prints.clear();
        closed = 0;

        TCashVoucherForm* f = open(c.member);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->xBalance.text(), c.filled + std::string(".00")) << "the box before the voucher";
        EXPECT_EQ(FieldAsIntSafe(f->db.field("Pay_method")), c.member.pay);
        Values values{{c.member.column, money(c.amount)}};
        if (&c.member == &kExpense) values.emplace_back("ExpenseType", 9);
        type(*f, values);
        ts().click(f->btnSave);
        EXPECT_EQ(shown<TCashVoucherForm>(), nullptr) << lastMessage();
        EXPECT_EQ(closed, 1);

        db::Recordset row = conn().query(
            "SELECT Debits, Credits, Pay_method, User_id, Voucher_date FROM Vouchers WHERE Voucher_type = ? AND "
            "Voucher_id = 1",
            {c.member.type});
        ASSERT_FALSE(row.empty());
        const bool draw = std::string(c.member.column) == "Debits";
        EXPECT_EQ(row.field("Debits").toCurrency(), draw ? money(c.amount) : db::Currency());
        EXPECT_EQ(row.field("Credits").toCurrency(), draw ? db::Currency() : money(c.amount));
        EXPECT_EQ(row.field("Pay_method").toInt(), c.member.pay);
        EXPECT_EQ(row.field("User_id").toInt(), 2);
        EXPECT_EQ(row.field("Voucher_date").toInt(), 20240701);
        EXPECT_EQ(balance(c.member.balance), money(c.balanceAfter));
        EXPECT_EQ(cashLedger(), c.cashLedger);
        EXPECT_EQ(prints, std::vector<std::string>{std::to_string(c.member.type) + ":1"});
    }
    EXPECT_EQ(scalar("SELECT Remarks FROM Vouchers WHERE Voucher_type = 4").toString(), "Fuel");
    EXPECT_NE(journal().find("Cash_Expence_Draw|INSERT INTO Vouchers"), std::string::npos);
}

// A draw being written shows the box as it stands whenever it is back on top (a window over it closed):
// what the cashier took in elsewhere meanwhile. A voucher it only shows keeps what it showed.
TEST_P(CashVouchersTest, BackOnTopADrawBeingWrittenShowsTheBoxAsItStands) {
    fill(0, 0, "500");
    TCashVoucherForm* f = open(kDraw);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->xBalance.text(), "500.00");
    coverWhile([&] { fill(0, 0, "200"); });
    EXPECT_EQ(f->xBalance.text(), "700.00");
    ts().closeForm(*f);
    ASSERT_EQ(shown<TCashVoucherForm>(), nullptr);

    fill(kDeposit.type, 0, "80");
    f = open(kDeposit, 103);
    ASSERT_NE(f, nullptr);
    ASSERT_FALSE(f->db.editing());
    const std::string before = f->xBalance.text();
    coverWhile([&] { fill(0, 0, "50"); });
    EXPECT_EQ(f->xBalance.text(), before);
}

TEST_P(CashVouchersTest, RefusalsLeaveTheTypedVoucherUnwritten) {
    fill(0, 0, "500");
    fill(0, 1, "300");
    fill(0, 2, "200");
    fill(5, 0, "90");
    struct Case {
        const Member& member;
        Values values;
        const char* refusal;
    };
    const std::vector<Case> cases{
        {kDeposit, {{"Credits", 0}}, "Incorrect amount of money."},
        {kInsDeposit, {{"Credits", -5}}, "Incorrect amount of money."},
        {kCard, {{"Debits", 0}}, "Incorrect amount of money."},
        {kDraw, {{"Debits", 10}, {"Voucher_date", 0}}, "Invalid date."},
        {kDraw, {{"Debits", 501}}, kCashBelowZeroE.data()},
        {kInsDraw, {{"Debits", 91}}, kCashBelowZeroE.data()},
        {kCheque, {{"Debits", 301}}, "Not enough cheque to draw."},
        {kCard, {{"Debits", 201}}, "Not enough credit card to draw."},
        // A draw dated before the money came in.
        {kCard, {{"Debits", 10}, {"Voucher_date", 20240630}}, "Not enough credit card to draw."},
        {kExpense, {{"Debits", 10}}, "Invalid expenses type."},
        // A list position is no expense type.
        {kExpense, {{"Debits", 10}, {"ExpenseType", 1}}, "Invalid expenses type."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.member.name) + " " + c.refusal);
        TCashVoucherForm* f = open(c.member);
        ASSERT_NE(f, nullptr);
        type(*f, c.values);
        ts().click(f->btnSave);
        EXPECT_EQ(lastMessage(), c.refusal);
        EXPECT_TRUE(f->db.editing()) << "the typed voucher stays";
        EXPECT_EQ(vouchers(), 4);
        ts().click(f->btnCancel);
        EXPECT_EQ(shown<TCashVoucherForm>(), nullptr) << "the cancel of a new voucher closes it";
    }
    EXPECT_EQ(cashLedger(), "none");
    EXPECT_TRUE(prints.empty());
}

// Every member shows its box as every money figure of a screen reads, to the halala with its
// thousands; a draw takes what is typed, the whole box or less, never more than the box holds.
TEST_P(CashVouchersTest, EveryMemberShowsItsBoxToTheHalalaAndDrawsWhatIsTyped) {
    struct Case {
        const Member& member;
        const char* filled;
        const char* shown;
        const char* typed;
        const char* saved;  // nullptr: refused
    };
    const std::vector<Case> cases{
        {kDeposit, "78046.77", "78,046.77", "100", "100"},
        {kDraw, "78046.77", "78,046.77", "78046.77", "78046.77"},
        {kDraw, "150.75", "150.75", "150", "150"},  // the halalas stay in the box
        {kCard, "1234.5", "1,234.50", "1234.5", "1234.5"},
        {kCard, "1234.5", "1,234.50", "1234.51", nullptr},
        {kExpense, "1234.75", "1,234.75", "1235", nullptr},
        {kExpense, "1234.75", "1,234.75", "1234", "1234"},
        {kCheque, "80.9", "80.90", "80.9", "80.9"},
        {kInsDeposit, "40.5", "40.50", "10", "10"},
        {kInsDraw, "40.5", "40.50", "40", "40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.member.name) + " " + c.filled + " " + c.typed);
        exec("DELETE FROM Vouchers");
        const bool insurance = c.member.balance == TCashBalanceOp::CashInsuranceAmount;
        fill(insurance ? 5 : 0, c.member.pay, c.filled);
        TCashVoucherForm* f = open(c.member);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->xBalance.text(), c.shown);
        Values values{{c.member.column, money(c.typed)}};
        if (&c.member == &kExpense) values.emplace_back("ExpenseType", 7);
        type(*f, values);
        ts().click(f->btnSave);
        if (!c.saved) {
            ASSERT_EQ(shown<TCashVoucherForm>(), f) << "refused, the typed voucher stays";
            ts().click(f->btnCancel);
            continue;
        }
        EXPECT_EQ(shown<TCashVoucherForm>(), nullptr) << lastMessage();
        EXPECT_EQ(stored(c.member, c.member.column), money(c.saved));
    }
}

TEST_P(CashVouchersTest, AnEditMovesTheBookingAndKeepsTheRowsKey) {
    ASSERT_TRUE(save(kDeposit, {{"Credits", 100}}));
    ASSERT_TRUE(save(kDeposit, {{"Credits", 80}, {"Voucher_date", 20240815}}, 1)) << lastMessage();
    EXPECT_EQ(ofType(3), 1);
    EXPECT_EQ(stored(kDeposit, "Credits"), money("80"));
    auto month = [this](int m) {
        return scalar("SELECT Trans_debits FROM Cash_ledger WHERE Hotel_id = 1 AND Month_id = ?", {m}).toCurrency();
    };
    EXPECT_EQ(month(7), db::Currency()) << "the old month gives the deposit back";
    EXPECT_EQ(month(8), money("80"));

    // The draw's old amount is given back before the new one is held against the box.
    fill(0, 0, "100", 20240815);
    ASSERT_TRUE(save(kDraw, {{"Debits", 150}, {"Voucher_date", 20240820}})) << lastMessage();
    ASSERT_TRUE(save(kDraw, {{"Debits", 180}}, 1)) << lastMessage();
    EXPECT_FALSE(save(kDraw, {{"Debits", 181}}, 1));
    EXPECT_EQ(lastMessage(), kCashBelowZeroE);
    EXPECT_EQ(stored(kDraw, "Debits"), money("180"));
    // Lowering the deposit that pays for the draw would leave the box short on a later day.
    EXPECT_FALSE(save(kDeposit, {{"Credits", 50}}, 1));
    EXPECT_EQ(lastMessage(), kCashBelowZeroLaterE);
    EXPECT_NE(journal().find("Cash_Draw|UPDATE Vouchers"), std::string::npos);
}

// The saved card draw is part of today's card balance; holding the new amount against that balance
// without giving the old one back refused every lowering of a draw that emptied the box.
TEST_P(CashVouchersTest, AnEditedCardDrawIsHeldAgainstTheBalanceWithoutItself) {
    fill(0, 2, "100");
    ASSERT_TRUE(save(kCard, {{"Debits", 100}}));
    ASSERT_EQ(balance(TCashBalanceOp::CreditCardAmount), db::Currency());

    TCashVoucherForm* f = open(kCard, 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->xBalance.text(), "100.00") << "what the box holds besides this draw";
    ts().click(f->btnClose);
    EXPECT_FALSE(save(kCard, {{"Debits", 101}}, 1));
    EXPECT_EQ(lastMessage(), "Not enough credit card to draw.");
    ASSERT_TRUE(save(kCard, {{"Debits", 50}}, 1)) << lastMessage();
    EXPECT_EQ(balance(TCashBalanceOp::CreditCardAmount), money("50"));
    // The balance an edit shows is the box without the draw: all of it may be drawn.
    ASSERT_TRUE(save(kCard, {{"Debits", 100}}, 1)) << lastMessage();
    EXPECT_EQ(balance(TCashBalanceOp::CreditCardAmount), db::Currency());
    EXPECT_EQ(ofType(10), 1);
}

TEST_P(CashVouchersTest, ADeletedOrPostedVoucherOpensButTakesNoChange) {
    fill(0, 0, "500");
    ASSERT_TRUE(save(kDraw, {{"Debits", 100}}));
    for (const char* flag : {"Deleted", "Posted"}) {
        SCOPED_TRACE(flag);
        const std::string flagIt = std::string("UPDATE Vouchers SET ") + flag + " = 1 WHERE Voucher_type = 4";
        exec("UPDATE Vouchers SET Deleted = 0, Posted = 0 WHERE Voucher_type = 4");
        // A form opened before the voucher was closed elsewhere cannot write it.
        TCashVoucherForm* f = open(kDraw, 1);
        ASSERT_NE(f, nullptr);
        type(*f, {{"Debits", 50}});
        exec(flagIt);
        ts().click(f->btnSave);
        EXPECT_NE(shown<TCashVoucherForm>(), nullptr);
        EXPECT_EQ(lastMessage(), std::string(flag) == "Deleted"
                                     ? "This record is deleted"
                                     : "This voucher is posted to the accounts and cannot be changed.");
        ts().click(f->btnCancel);
        ts().closeForm(*f);

        f = open(kDraw, 1);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->lblDeleted.caption(), std::string(flag) == "Deleted" ? "This record is deleted" : "");
        bool refused = false;
        ts().run([&] {
            try {
                f->db.edit();
            } catch (const web::UserError&) {
                refused = true;
            }
        });
        EXPECT_TRUE(refused);
        ts().closeForm(*f);
    }
    EXPECT_EQ(stored(kDraw, "Debits"), money("100"));
    EXPECT_EQ(cashLedger(), "0/100");
}

TEST_P(CashVouchersTest, EachScreenRightGovernsItsMembers) {
    fill(0, 0, "500");
    // One right governs the deposit and the draw, another the card and the expense draws.
    permissions({mastertest::rights("Cash_Deposit", false), mastertest::rights("CreditCard_Draw", false)});
    for (const Member* c : {&kDeposit, &kDraw, &kCard, &kExpense}) {
        SCOPED_TRACE(c->name);
        EXPECT_EQ(open(*c), nullptr);
        EXPECT_TRUE(ts().messages().empty()) << "a refused opener says nothing";
    }
    EXPECT_NE(open(kCheque), nullptr);
    ts().closeForm(*shown<TCashVoucherForm>());

    permissions({mastertest::rights("Cash_Deposit", true, false, false)});
    EXPECT_FALSE(save(kDraw, {{"Debits", 10}}));
    EXPECT_EQ(lastMessage(), mastertest::kNoRight);
    permissions({});
    ASSERT_TRUE(save(kDraw, {{"Debits", 10}}));
    permissions({mastertest::rights("Cash_Deposit", true, true, false)});
    EXPECT_FALSE(save(kDraw, {{"Debits", 20}}, 1));
    EXPECT_EQ(lastMessage(), mastertest::kNoRight);
    // The refusal reads as in every other form in Arabic too.
    m().IsRTL = true;
    EXPECT_FALSE(save(kDraw, {{"Debits", 20}}, 1));
    EXPECT_EQ(lastMessage(), "ليس لديك الصلاحية لعمل هذه الوظيفة");
    m().IsRTL = false;
    EXPECT_EQ(stored(kDraw, "Debits"), money("10"));
}

TEST_P(CashVouchersTest, TheExpenseTypeIsKeptByItsIdAndShownByItsName) {
    fill(0, 0, "500");
    ASSERT_TRUE(save(kExpense, {{"Debits", 25}, {"ExpenseType", 9}})) << lastMessage();
    TCashDrawExpences* f = nullptr;
    ts().run([&] { OpenCashDrawExpences(1, {}); });
    f = shown<TCashDrawExpences>();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->xExpenseType.value().toInt(), 9);
    // Saved unchanged but for the amount: the type stays, whatever the list's order.
    exec("DELETE FROM Lists WHERE List_Id = 11 AND Item_Id = 7");
    type(*f, {{"Debits", 30}});
    ts().click(f->btnSave);
    EXPECT_EQ(shown<TCashDrawExpences>(), nullptr) << lastMessage();
    EXPECT_EQ(count("SELECT ExpenseType FROM Vouchers WHERE Voucher_type = 4"), 9);
    EXPECT_EQ(scalar("SELECT Remarks FROM Vouchers WHERE Voucher_type = 4").toString(), "Fuel");
    EXPECT_EQ(stored(kExpense, "Debits"), money("30"));
}

VW_INSTANTIATE_ENGINES(CashVouchersTest);
