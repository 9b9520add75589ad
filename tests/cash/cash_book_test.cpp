#include "cash/cash_book.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <tuple>

#include "cash/cash_vouchers.h"
#include "cash/voucher_collect.h"
#include "cash_fixture.h"
#include "database/schema.h"
#include "platform/report/log.h"
#include "reports/cash_book_prints.h"
#include "reports/report_output.h"

using cashtest::money;

namespace {

constexpr int kDay = 20240701;
constexpr int kBefore = 20240630;

struct V {
    int type, id, date, user, pay;
    int credits, debits;
    bool deleted = false;
    int bill = 0;
    bool transfer = false;
};

// Two cashiers (2, the session's, and 3) over two days, every voucher type and pay method of both
// books, with deleted vouchers, vouchers of other pay methods and of types neither book lists.
const std::vector<V> kVouchers = {
    // The day before.
    {0, 1, kBefore, 2, 0, 1000, 0},
    {4, 1, kBefore, 2, 0, 0, 300},
    {0, 2, kBefore, 3, 0, 500, 0},
    {0, 3, kBefore, 2, 1, 200, 0},
    {10, 1, kBefore, 2, 2, 0, 50},
    {0, 4, kBefore, 2, 2, 400, 0},
    {1, 1, kBefore, 2, 0, 0, 100, true},
    {5, 2, kBefore, 2, 0, 300, 0, false, 10},
    {8, 1, kBefore, 2, 0, 0, 100},
    {6, 1, kBefore, 3, 0, 0, 20, false, 10},
    // The book's day.
    {0, 5, kDay, 2, 0, 250, 0, false, 10},
    {1, 2, kDay, 2, 0, 0, 40},
    {3, 1, kDay, 2, 0, 60, 0},
    {9, 1, kDay, 2, 1, 0, 150},
    {0, 6, kDay, 2, 2, 70, 0},
    {0, 7, kDay, 2, 3, 999, 0},  // paid by company: listed, counted nowhere
    {0, 8, kDay, 3, 0, 30, 0},
    {4, 2, kDay, 2, 0, 0, 500, true},
    {2, 1, kDay, 2, 0, 80, 0},  // an adjustment moves no box
    {5, 1, kDay, 2, 0, 111, 0, false, 10},
    {7, 1, kDay, 2, 0, 40, 0},
    {6, 2, kDay, 2, 1, 0, 25, false, 10},
    {5, 4, kDay, 2, 0, 1000, 0, true, 10},
    {8, 2, kDay, 3, 0, 0, 15, false, 0, true},  // a transfer out of the insurance box
};

class CashBookTest : public cashtest::CashTest {
protected:
    static void SetUpTestSuite() { registerSchemaFunctions(); }

    CashBookTest() {
        exec("INSERT INTO secUsers (Hotel_id, User_id, Parent_id, User_name) VALUES (1, 2, 1, 'Admin')");
        exec("INSERT INTO secUsers (Hotel_id, User_id, Parent_id, User_name) VALUES (1, 3, 1, 'Sara')");
        exec("UPDATE Bills_a SET Credits = 250, InsuranceCredits = 411 WHERE Bill_id = 10");
        for (const V& v : kVouchers) add(v);
    }

    void add(const V& v, int time = 900) {
        exec(
            "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Voucher_time, Cust_id, Bill_id, "
            "Credits, Debits, Pay_method, User_id, Deleted, Is_Transfer, Is_insTransfer) "
            "VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)",
            {v.type, v.id, v.date, time, v.bill ? 5 : 0, v.bill, v.credits, v.debits, v.pay, v.user, v.deleted ? 1 : 0,
             v.transfer ? 1 : 0});
    }

    template <class Book>
    Book* open() {
        ts().run([] {
            if constexpr (std::is_same_v<Book, TCashBook>)
                OpenCashBook();
            else
                OpenCashInsuranceBook();
        });
        return shown<Book>();
    }

    // The report viewers the session holds.
    std::size_t viewers() {
        std::size_t n = 0;
        for (auto& form : ts().session().forms()) n += dynamic_cast<TFormUrlView*>(form.get()) != nullptr;
        return n;
    }

    // The listed vouchers as "type/id", in the grid's order.
    static std::vector<std::string> listed(const TCashBookForm& f) {
        std::vector<std::string> out;
        for (std::size_t r = 0; r < f.db.recordCount(); ++r)
            out.push_back(std::to_string(FieldAsIntSafe(f.db.value(r, f.db.fieldIndex("Voucher_type")))) + "/" +
                          std::to_string(FieldAsIntSafe(f.db.value(r, f.db.fieldIndex("Voucher_id")))));
        return out;
    }

    // The panel's labels, row by row, as shown.
    static std::vector<std::string> panel(const TCashBookForm& f) {
        std::vector<std::string> out;
        for (const web::Label* l :
             {&f.CashPrevBalance, &f.CashSumCredits, &f.CashSumDebits, &f.CurrCash, &f.ChecksPrevBalance,
              &f.ChecksSumCredits, &f.ChecksSumDebits, &f.CurrChecks, &f.CardsPrevBalance, &f.CreditsSumCredits,
              &f.CreditsSumDebits, &f.CurrCredits, &f.PrevBalance, &f.SumCredits, &f.SumDebits, &f.CurrTotal})
            out.push_back(l->caption());
        return out;
    }

    // The invariant: the day's figures are the sums of the live listed vouchers paid in cash, by cheque
    // or by card, and each current balance is previous + credits - debits.
    static void expectDaySumsOfTheList(const TCashBookForm& f) {
        std::map<int, std::pair<db::Currency, db::Currency>> sums;  // pay method: credits, debits
        for (std::size_t r = 0; r < f.db.recordCount(); ++r) {
            if (FieldAsBoolSafe(f.db.value(r, f.db.fieldIndex("Deleted")))) continue;
            const int pay = FieldAsIntSafe(f.db.value(r, f.db.fieldIndex("Pay_method")));
            if (pay > 2) continue;
            sums[pay].first += FieldAsCurrSafe(f.db.value(r, f.db.fieldIndex("Credits")));
            sums[pay].second += FieldAsCurrSafe(f.db.value(r, f.db.fieldIndex("Debits")));
        }
        const TCashBookFigure* figures[] = {&f.Balances.Cash, &f.Balances.Checks, &f.Balances.Cards};
        for (int pay = 0; pay < 3; ++pay) {
            EXPECT_EQ(figures[pay]->Credits, sums[pay].first) << "pay method " << pay;
            EXPECT_EQ(figures[pay]->Debits, sums[pay].second) << "pay method " << pay;
        }
        const TCashBookFigure t = f.Balances.Total();
        EXPECT_EQ(t.Current(), t.Previous + sums[0].first + sums[1].first + sums[2].first - sums[0].second -
                                   sums[1].second - sums[2].second);
    }
};

struct BookCase {
    const char* name;
    bool insurance;
    int user;  // 0: every cashier
    std::vector<std::string> listed;
    std::vector<std::string> panel;
};

}  // namespace

// Each book and each choice of cashier lists the day's vouchers of its types (deleted ones too,
// newest number first) and shows in the panel the live vouchers' previous balances and day sums by
// pay method, as every money figure reads, with both decimals; the day's figures equal the sums of the
// live listed vouchers.
TEST_P(CashBookTest, ThePanelSumsTheLiveVouchersOfTheBookTheDayAndTheCashier) {
    const std::vector<BookCase> cases = {
        {"normal, the session's cashier",
         false,
         2,
         {"0/7", "0/6", "0/5", "4/2", "1/2", "9/1", "3/1"},
         {"700.00", "310.00", "40.00", "970.00", "200.00", "", "150.00", "50.00", "350.00", "70.00", "", "420.00",
          "1,250.00", "380.00", "190.00", "1,440.00"}},
        {"normal, every cashier",
         false,
         0,
         {"0/8", "0/7", "0/6", "0/5", "4/2", "1/2", "9/1", "3/1"},
         {"1,200.00", "340.00", "40.00", "1,500.00", "200.00", "", "150.00", "50.00", "350.00", "70.00", "", "420.00",
          "1,750.00", "410.00", "190.00", "1,970.00"}},
        {"insurance, the session's cashier",
         true,
         2,
         {"5/4", "8/2", "6/2", "7/1", "5/1"},
         {"200.00", "151.00", "", "351.00", "", "", "25.00", "\u200E-25.00", "", "", "", "", "200.00", "151.00",
          "25.00", "326.00"}},
        {"insurance, every cashier",
         true,
         0,
         {"5/4", "8/2", "6/2", "7/1", "5/1"},
         {"180.00", "151.00", "15.00", "316.00", "", "", "25.00", "\u200E-25.00", "", "", "", "", "180.00", "151.00",
          "40.00", "291.00"}},
    };
    for (const BookCase& c : cases) {
        SCOPED_TRACE(c.name);
        TCashBookForm* f = c.insurance ? static_cast<TCashBookForm*>(open<TCashInsuranceBook>())
                                       : static_cast<TCashBookForm*>(open<TCashBook>());
        ASSERT_NE(f, nullptr) << lastMessage();
        EXPECT_EQ(f->BookDate, kDay);
        EXPECT_EQ(f->SelectedUserId, 2);
        if (c.user == 0) {
            auto* all = dynamic_cast<web::MenuItem*>(f->Menu.find("mUser0"));
            ASSERT_NE(all, nullptr);
            ts().click(*all);
            EXPECT_EQ(f->SelectedUser.caption(), "All users");
        }
        // The insurance book's transfer row belongs to cashier 3.
        std::vector<std::string> expected = c.listed;
        if (c.insurance && c.user == 2) std::erase(expected, "8/2");
        EXPECT_EQ(listed(*f), expected);
        EXPECT_EQ(panel(*f), c.panel);
        expectDaySumsOfTheList(*f);
        ts().click(f->x11SpeedButton1);
    }
}

// The cashier menu lists the hotel's cashiers; picking one shows only that cashier's vouchers and
// balances. Prior and Next move by one day across a month's end; the panel keeps carrying the balance.
TEST_P(CashBookTest, TheCashierMenuAndTheDayButtonsMoveTheBook) {
    TCashBook* f = open<TCashBook>();
    ASSERT_NE(f, nullptr);
    auto* sara = dynamic_cast<web::MenuItem*>(f->Menu.find("mUser3"));
    ASSERT_NE(sara, nullptr);
    EXPECT_NE(f->Menu.find("mUser2"), nullptr);
    ts().click(*sara);
    EXPECT_EQ(f->SelectedUser.caption(), "Sara");
    EXPECT_EQ(listed(*f), std::vector<std::string>{"0/8"});
    EXPECT_EQ(f->CashPrevBalance.caption(), "500.00");
    EXPECT_EQ(f->CurrCash.caption(), "530.00");

    ts().click(f->btnPrior);
    EXPECT_EQ(f->BookDate, kBefore);
    EXPECT_EQ(listed(*f), std::vector<std::string>{"0/2"});
    EXPECT_EQ(f->CashPrevBalance.caption(), "") << "nothing before the first day";
    EXPECT_EQ(f->CurrCash.caption(), "500.00");

    ts().run([&] { f->SetBookDate(20240731); });
    ts().click(f->btnNext);
    EXPECT_EQ(f->BookDate, 20240801);
    EXPECT_TRUE(f->db.isEmpty());
    EXPECT_FALSE(f->btnPrint.enabled()) << "an empty day prints nothing";
    EXPECT_EQ(f->CashPrevBalance.caption(), "530.00");
    EXPECT_EQ(f->CashSumCredits.caption(), "");
    EXPECT_EQ(f->CurrCash.caption(), "530.00");
    EXPECT_NE(f->DateName.caption().find("2024"), std::string::npos);
}

// Go to moves the book to the day of the typed voucher of its own types, among every cashier's when
// another cashier wrote it; a number the book does not hold is said so and moves nothing.
TEST_P(CashBookTest, GoToMovesTheBookToTheVouchersDay) {
    TCashBook* f = open<TCashBook>();
    ASSERT_NE(f, nullptr);
    ts().type(f->xFindNo, "3").click(f->btnGoto);
    EXPECT_EQ(f->BookDate, kBefore);
    EXPECT_EQ(f->SelectedUserId, 2);
    EXPECT_EQ(FieldAsIntSafe(f->db.field("Voucher_id")), 3);
    ts().type(f->xFindNo, "8").click(f->btnGoto);
    EXPECT_EQ(f->BookDate, kDay);
    EXPECT_EQ(f->SelectedUserId, 0) << "Sara's voucher";
    EXPECT_EQ(FieldAsIntSafe(f->db.field("Voucher_id")), 8);

    TCashInsuranceBook* ins = open<TCashInsuranceBook>();
    ASSERT_NE(ins, nullptr);
    ts().type(ins->xFindNo, "3").click(ins->btnGoto);
    EXPECT_EQ(lastMessage(), "No voucher of this book has that number.");
    EXPECT_EQ(ins->BookDate, kDay);
}

// A deleted voucher is drawn grey; a live one is not.
TEST_P(CashBookTest, ADeletedVoucherIsGrey) {
    TCashBook* f = open<TCashBook>();
    ASSERT_NE(f, nullptr);
    for (std::size_t r = 0; r < f->db.recordCount(); ++r) {
        const bool deleted = FieldAsBoolSafe(f->db.value(r, f->db.fieldIndex("Deleted")));
        EXPECT_EQ(f->G.onRowStyle(f->db, r).fontColor, deleted ? "var(--muted)" : "") << r;
    }
}

// One right opens both books; without it neither opens, and nothing opens without a logged-in user.
TEST_P(CashBookTest, OneRightOpensBothBooks) {
    permissions({mastertest::rights("Cash_Book", false)});
    EXPECT_EQ(open<TCashBook>(), nullptr);
    EXPECT_EQ(open<TCashInsuranceBook>(), nullptr);
    permissions({mastertest::rights("Cash_Book", true)});
    EXPECT_NE(open<TCashBook>(), nullptr);
    EXPECT_NE(open<TCashInsuranceBook>(), nullptr);
    EXPECT_TRUE(shown<TCashBook>()->btnCardDraw.visible());
    EXPECT_FALSE(shown<TCashBook>()->btnDelete.visible());
    EXPECT_FALSE(shown<TCashInsuranceBook>()->btnCardDraw.visible());
    EXPECT_TRUE(shown<TCashInsuranceBook>()->btnDelete.visible());
    ts().click(shown<TCashBook>()->x11SpeedButton1);
    m().UserInfo.User_id = 0;
    EXPECT_EQ(open<TCashBook>(), nullptr);
}

// The unit of a voucher: the stay row current at its moment, the last row after the stay, a later row
// before it, the first row before check-in on the first day, a reservation's unit, none without a bill.
TEST_P(CashBookTest, TheUnitIsTheStayRowOfTheVouchersMoment) {
    exec("DELETE FROM Vouchers");
    exec(
        "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Time_in, Date_out, Time_out) "
        "VALUES (1, 10, 1, 5, '101', 20240625, 1400, 20240628, 1200), "
        "(1, 10, 2, 5, '102', 20240628, 1300, 20240701, 1000)");
    exec(
        "INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Unit_id, Voucher_id) "
        "VALUES (1, 7, 20240601, 14451125, 900, '305', 9)");
    struct UnitCase {
        int date, time, bill;
        const char* unit;
    };
    const std::vector<UnitCase> cases = {
        {20240626, 900, 10, "101"},   // inside the first row
        {20240628, 1100, 10, "101"},  // on the day the first row ends, before it ends
        {20240629, 900, 10, "102"},   // inside the second row
        {20240701, 1100, 10, "102"},  // after check-out on the last day: the last row
        {20240705, 900, 10, "102"},   // days after the stay: the last row
        {20240620, 900, 10, "101"},   // before the stay: the first later row
        {20240625, 1000, 10, "101"},  // on the first day before check-in: the first row
        {20240610, 900, -7, "305"},   // a reservation's deposit
        {20240610, 900, 0, ""},       // no bill
    };
    int id = 0;
    for (const UnitCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.date) + " " + std::to_string(c.time) + " bill " + std::to_string(c.bill));
        exec("DELETE FROM Vouchers");
        add({0, ++id, c.date, 2, 0, 10, 0, false, c.bill}, c.time);
        const auto rows = call([&] { return CashBookDayRows(m(), TCashBookKind::Normal, c.date, 0, false); });
        ASSERT_TRUE(rows);
        ASSERT_EQ(rows->recordCount(), 1u);
        EXPECT_EQ(FieldAsStrSafe(rows->field("Unit_ID")), c.unit);
    }
}

// Editing a listed voucher opens it in its own form; once saved, the book shows the new figures at
// once. A transfer voucher is refused.
TEST_P(CashBookTest, AnEditedVoucherReloadsTheBook) {
    TCashBook* f = open<TCashBook>();
    ASSERT_NE(f, nullptr);
    ts().run([&] { f->db.locate({{"Voucher_type", 0}, {"Voucher_id", 5}}); });
    ts().click(f->btnEdit);
    auto* v = shown<TVoucherCollect>();
    ASSERT_NE(v, nullptr) << lastMessage();
    EXPECT_EQ(v->VoucherId, 5);
    ts().run([&] {
        v->db.edit();
        v->db.setField("Credits", 200);
    });
    ts().click(v->btnSave);
    EXPECT_EQ(shown<TVoucherCollect>(), nullptr) << lastMessage();
    EXPECT_EQ(f->CashSumCredits.caption(), "260.00");
    EXPECT_EQ(FieldAsIntSafe(f->db.field("Voucher_id")), 5) << "the book stays on the voucher";
    expectDaySumsOfTheList(*f);

    TCashInsuranceBook* ins = open<TCashInsuranceBook>();
    ASSERT_NE(ins, nullptr);
    ts().click(*dynamic_cast<web::MenuItem*>(ins->Menu.find("mUser0")));
    ts().run([&] { ins->db.locate({{"Voucher_type", 8}, {"Voucher_id", 2}}); });
    for (web::Button* b : {&ins->btnEdit, &ins->btnDelete}) {
        ts().click(*b);
        EXPECT_EQ(lastMessage(), "Cann't edit or delete Transfer Vouchers from this form.");
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM Vouchers WHERE Voucher_type = 8 AND Voucher_id = 2 AND Deleted = 0"), 1);
}

// The box buttons open the cashier's voucher forms; once one is saved the book shows the new figures.
TEST_P(CashBookTest, ABoxVoucherSavedFromTheBookShowsAtOnce) {
    struct BoxCase {
        bool insurance;
        web::Button& (*button)(TCashBookForm&);
        const char* column;
        web::Label& (*figure)(TCashBookForm&);
        const char* before;
        const char* after;
    };
    const std::vector<BoxCase> cases = {
        {false, [](TCashBookForm& f) -> web::Button& { return f.BtnDeposit; }, "Credits",
         [](TCashBookForm& f) -> web::Label& { return f.CashSumCredits; }, "310.00", "410.00"},
        {true, [](TCashBookForm& f) -> web::Button& { return f.BtnDraw; }, "Debits",
         [](TCashBookForm& f) -> web::Label& { return f.CashSumDebits; }, "", "30.00"},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.insurance ? "insurance draw" : "deposit");
        TCashBookForm* f = c.insurance ? static_cast<TCashBookForm*>(open<TCashInsuranceBook>())
                                       : static_cast<TCashBookForm*>(open<TCashBook>());
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(c.figure(*f).caption(), c.before);
        ts().click(c.button(*f));
        auto* v = shown<TCashVoucherForm>();
        ASSERT_NE(v, nullptr) << lastMessage();
        ts().run([&] {
            v->db.edit();
            v->db.setField(c.column, c.insurance ? 30 : 100);
        });
        ts().click(v->btnSave);
        EXPECT_EQ(shown<TCashVoucherForm>(), nullptr) << lastMessage();
        EXPECT_EQ(c.figure(*f).caption(), c.after);
        expectDaySumsOfTheList(*f);
    }
}

// Deleting an insurance voucher needs its screen's Delete right and a Yes; it lowers the bill's
// insurance credits, the row turns grey and the panel drops it at once.
TEST_P(CashBookTest, TheInsuranceBookCancelsAVoucher) {
    TCashInsuranceBook* f = open<TCashInsuranceBook>();
    ASSERT_NE(f, nullptr);
    ts().run([&] { f->db.locate({{"Voucher_type", 5}, {"Voucher_id", 1}}); });
    permissions({mastertest::rights("Voucher_Insur_Collect", true, true, true, false)});
    ts().click(f->btnDelete);
    EXPECT_EQ(lastMessage(), "You do not have permission to do this task");
    permissions({});
    ts().click(f->btnDelete);
    EXPECT_EQ(ts().openDialog()["text"], "Attempt to delete voucher (Insurance Collecting slip 1).");
    ts().answer(web::mrYes);
    EXPECT_EQ(count("SELECT Deleted FROM Vouchers WHERE Voucher_type = 5 AND Voucher_id = 1"), 1);
    EXPECT_EQ(scalar("SELECT InsuranceCredits FROM Bills_a WHERE Bill_id = 10").toCurrency(), money("300"));
    EXPECT_EQ(f->CashSumCredits.caption(), "40.00");
    EXPECT_TRUE(FieldAsBoolSafe(f->db.field("Deleted")));
    EXPECT_FALSE(f->btnDelete.enabled());
    expectDaySumsOfTheList(*f);
}

// Print Voucher prints the current row's receipt by its type.
TEST_P(CashBookTest, PrintVoucherPrintsTheRowsReceipt) {
    TCashBook* f = open<TCashBook>();
    ASSERT_NE(f, nullptr);
    ts().run([&] { f->db.locate({{"Voucher_type", 9}, {"Voucher_id", 1}}); });
    ts().click(f->btnPrintV);
    EXPECT_EQ(prints, std::vector<std::string>{"9:1"});
}

// The day's print holds only the live vouchers of the book and the cashier, oldest first, and the
// balance block puts a negative previous balance on the credit side as it is and a negative current
// balance on the debit side, negated.
TEST_P(CashBookTest, ThePrintsDataAndBalanceBlock) {
    const auto rows = call([&] { return CashBookDayRows(m(), TCashBookKind::Insurance, kDay, 3, true); });
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->recordCount(), 1u);
    EXPECT_EQ(FieldAsIntSafe(rows->field("Voucher_type")), 8);
    const auto live = call([&] { return CashBookDayRows(m(), TCashBookKind::Normal, kDay, 2, true); });
    ASSERT_TRUE(live);
    EXPECT_EQ(live->recordCount(), 6u) << "the deleted draw is left out";
    EXPECT_EQ(FieldAsStrSafe(live->field("PaymentMethodName")), "Cash");
    // The pay methods as the day's prints name them.
    for (auto [pay, arabic, name] : {std::tuple{0, true, "نقدى"},
                                     {1, false, "Check"},
                                     {1, true, "شيك"},
                                     {2, false, "Credit card"},
                                     {2, true, "كارت إئتمان"},
                                     {3, false, ""}})
        EXPECT_EQ(CashBookPaymentName(db::Variant(pay), arabic), name) << pay;
    EXPECT_EQ(FieldAsStrSafe(live->field("Voucherdate")), "01-07-2024");

    exec(
        "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Voucher_time, Debits, Credits, "
        "Pay_method, User_id, Deleted) VALUES (1, 6, 9, 20240601, 900, 500, 0, 0, 3, 0)");
    const auto vars = call([&] { return CashBookPrintVariables(m(), TCashBookKind::Insurance, kDay, 3); });
    std::map<std::string, std::string> v;
    for (const auto& [name, value] : vars) v[name] = value.toString();
    // Sara: -520 carried; 15 drawn today.
    EXPECT_EQ(v["UserName"], "Sara");
    EXPECT_EQ(v["CashPrevC"], db::Currency::fromInt(-520).toString());
    EXPECT_EQ(v["CashPrevD"], db::Currency().toString());
    EXPECT_EQ(v["CashD"], money("15").toString());
    EXPECT_EQ(v["CashCurrC"], db::Currency().toString());
    EXPECT_EQ(v["CashCurrD"], money("535").toString());
    EXPECT_EQ(v["CurrD"], money("535").toString());
    const auto all = call([&] { return CashBookPrintVariables(m(), TCashBookKind::Normal, kDay, 0); });
    EXPECT_EQ(all.front().second.toString(), "All users");
}

// The Print button shows the day as a PDF through the shipped layouts of both books and languages,
// with every field and variable the layouts name and the Hijri dates when asked for; without the print's right nothing
// happens.
TEST_P(CashBookTest, PrintShowsTheDayThroughItsLayout) {
    const char* source = std::getenv("VW_SOURCE_DIR");
    if (!source) GTEST_SKIP() << "VW_SOURCE_DIR names the tree whose files/Reports hold the layouts";
    const std::filesystem::path reports = std::filesystem::path(m().FilesPath) / "Reports";
    std::filesystem::create_directories(reports);
    for (const char* name : {"407.fr3", "407_e.fr3", "442.fr3", "442_e.fr3"})
        std::filesystem::copy_file(std::filesystem::path(source) / "files" / "Reports" / name, reports / name,
                                   std::filesystem::copy_options::overwrite_existing);
    std::vector<std::string> notes;
    report::setLogger([&](std::string_view line) { notes.emplace_back(line); });
    for (bool arabic : {false, true}) {
        m().IsRTL = arabic;
        m().SetupData.ShowHijriInReport = arabic;  // the Hijri date under the date
        for (bool insurance : {false, true}) {
            SCOPED_TRACE(std::string(arabic ? "Arabic " : "English ") + (insurance ? "insurance" : "normal"));
            TCashBookForm* f = insurance ? static_cast<TCashBookForm*>(open<TCashInsuranceBook>())
                                         : static_cast<TCashBookForm*>(open<TCashBook>());
            ASSERT_NE(f, nullptr);
            const std::size_t before = viewers();
            ts().click(f->btnPrint);
            EXPECT_EQ(lastMessage(), "");
            EXPECT_EQ(viewers(), before + 1);
            ts().click(f->x11SpeedButton1);
        }
    }
    report::setLogger({});
    EXPECT_EQ(notes, std::vector<std::string>{});

    m().IsRTL = false;
    permissions({mastertest::rights("Rep_407", false)});
    TCashBook* f = open<TCashBook>();
    ASSERT_NE(f, nullptr);
    const std::size_t before = viewers();
    ts().click(f->btnPrint);
    EXPECT_EQ(viewers(), before);
}

// The User button drops down the cashier menu the book holds: the item the cashier picks there
// switches the book to that cashier, or to all of them.
TEST_P(CashBookTest, TheUserButtonsMenuSwitchesTheBook) {
    TCashBook* f = open<TCashBook>();
    ASSERT_NE(f, nullptr);
    const std::vector<std::string> sara{"0/8"};
    const std::vector<std::string> all{"0/8", "0/7", "0/6", "0/5", "4/2", "1/2", "9/1", "3/1"};
    const std::vector<std::string> admin{"0/7", "0/6", "0/5", "4/2", "1/2", "9/1", "3/1"};
    for (auto [item, user, caption, rows] :
         {std::tuple{"mUser3", 3, "Sara", sara}, {"mUser0", 0, "All users", all}, {"mUser2", 2, "Admin", admin}}) {
        SCOPED_TRACE(item);
        web::Control* offered = f->Menu.find(item);
        ASSERT_NE(offered, nullptr);
        const std::uint64_t id = offered->id();
        ts().click(f->btnUser);
        web::Control* picked = f->byId(id);
        ASSERT_NE(picked, nullptr) << "the item the drop-down shows is still the book's";
        ts().click(*picked);
        EXPECT_EQ(f->SelectedUserId, user);
        EXPECT_EQ(f->SelectedUser.caption(), caption);
        EXPECT_EQ(listed(*f), rows);
    }
}

VW_INSTANTIATE_ENGINES(CashBookTest);
