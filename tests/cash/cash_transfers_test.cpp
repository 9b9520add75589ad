#include "cash/cash_transfers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "board/refusing_connection.h"
#include "cash/cash_transfer_form.h"
#include "cash/cash_transfer_list.h"
#include "cash/cash_transfer_report.h"
#include "cash/cash_vouchers.h"
#include "cash/voucher_book.h"
#include "cash_fixture.h"
#include "reports/cash_transfer_prints.h"
#include "reports/report_output.h"
#include "session/cash_books.h"
#include "shell/form_setup.h"

namespace fs = std::filesystem;
using cashtest::money;

namespace {

// Users 2 (Admin, the session's), 3 and 4 of hotel 1 in the group 1 "Admins", and 5 of hotel 2. On 2024-07-01 Admin's
// normal box holds 1000 and his insurance box 300; on 07-03 he draws 700 from the normal box.
class CashTransferTest : public cashtest::CashTest {
protected:
    CashTransferTest() {
        exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (2, 'Two')");
        for (auto [hotel, user, name, parent] : {std::tuple{1, 1, "Admins", 0},
                                                 {1, 2, "Admin", 1},
                                                 {1, 3, "Sara", 1},
                                                 {1, 4, "Omar", 1},
                                                 {2, 5, "Far", 1}})
            exec("INSERT INTO secUsers (Hotel_id, User_id, User_name, Parent_ID) VALUES (?, ?, ?, ?)",
                 {hotel, user, name, parent});
        seed(0, 2, 20240701, 1000);
        seed(5, 2, 20240701, 300);
        seed(4, 2, 20240703, -700);
    }

    // A cash voucher of the user's box: a positive amount a credit, a negative one a debit.
    void seed(int type, int user, int date, int amount) {
        const int id = static_cast<int>(count("SELECT COUNT(*) FROM Vouchers WHERE Voucher_type = ?", {type})) + 1;
        exec(
            "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Debits, Credits, Pay_method, "
            "User_id, Deleted) VALUES (1, ?, ?, ?, ?, ?, 0, ?, 0)",
            {type, id, date, money(std::to_string(amount < 0 ? -amount : 0)),
             money(std::to_string(amount > 0 ? amount : 0)), user});
    }
    db::Currency cash(const TCashTransferBook& book, int user, int date = 20240701) {
        db::Currency c;
        ts().run([&] { c = TransferBoxCash(m(), book, user, date); });
        return c;
    }
    void fill(web::DataSet& ds, const std::vector<std::pair<std::string, db::Variant>>& values) {
        ts().run([&] {
            if (!ds.editing()) ds.edit();
            for (const auto& [field, value] : values) ds.setField(field, value);
        });
    }
    long long transferRows(const TCashTransferBook& book) {
        return count(std::string("SELECT COUNT(*) FROM ") + book.Table) +
               count("SELECT COUNT(*) FROM Vouchers WHERE Is_Transfer = 1");
    }
    TCashTransferRow transfer(int from, int to, int amount, int date = 20240701) {
        TCashTransferRow t;
        t.Transfer_date = date;
        t.User_id = 2;
        t.User_ID_From = from;
        t.User_ID_To = to;
        t.Amount = db::Currency::fromInt(amount);
        return t;
    }
    // The refusal of a direct call, or "" when it went through.
    std::string attempt(const std::function<void()>& fn) {
        std::string refusal;
        ts().run([&] {
            try {
                fn();
            } catch (const web::UserError& e) {
                refusal = e.what();
            }
        });
        return refusal;
    }
};

struct TransferBookCase {
    const TCashTransferBook* Book;
    void (*OpenList)();
};
const TransferBookCase kBooks[] = {{&kCashTransferBook, OpenCashTransfer},
                                   {&kCashInsuranceTransferBook, OpenCashInsuranceTransfer}};

}  // namespace

TEST_P(CashTransferTest, ATransferFromTheListMovesCashBetweenBoxesAndItsCancelPutsItBack) {
    for (const TransferBookCase& c : kBooks) {
        const TCashTransferBook& book = *c.Book;
        SCOPED_TRACE(book.Table);
        // The giver's box holds halalas too.
        exec(
            "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Debits, Credits, Pay_method, "
            "User_id, Deleted) VALUES (1, ?, 90, 20240701, 0, 46.77, 0, 2, 0)",
            {&book == &kCashTransferBook ? 0 : 5});
        const db::Currency giver = cash(book, 2);
        ts().run(c.OpenList);
        TCashTransferList* list = shown<TCashTransferList>();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->ShownDate(), 20240701);
        EXPECT_EQ(list->db.recordCount(), 0u);
        EXPECT_FALSE(list->btnDelete.enabled()) << "nothing to cancel on an empty day";

        ts().click(list->btnNew);
        TCashTransferForm* f = shown<TCashTransferForm>();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->xCashFrom.text(), "0.00") << "no giver chosen yet";
        fill(f->db, {{"User_ID_From", 2}, {"User_ID_To", 3}, {"Amount", money("250.5")}, {"Remarks", "till"}});
        EXPECT_EQ(f->xCashFrom.text(), &book == &kCashTransferBook ? "1,046.77" : "346.77");
        ts().click(f->btnSave);
        ASSERT_EQ(shown<TCashTransferForm>(), nullptr) << lastMessage();

        // The list shows the saved transfer; its vouchers are the first of their types.
        ASSERT_EQ(list->db.recordCount(), 1u);
        EXPECT_EQ(FieldAsIntSafe(list->db.field("Transfer_id")), 1);
        EXPECT_EQ(FieldAsTextSafe2(list->db.field("UserNameTo")), "Sara");
        EXPECT_TRUE(list->btnDelete.enabled());
        db::Recordset v = conn().query(
            "SELECT Voucher_type, Voucher_id, Debits, Credits, User_id, Is_Transfer, Voucher_date, Remarks "
            "FROM Vouchers WHERE Is_Transfer = 1 AND Voucher_type IN (?, ?) ORDER BY Credits",
            {book.DrawType, book.DepositType});
        ASSERT_EQ(v.recordCount(), 2u);
        const int drawId = FieldAsIntSafe(v.value(0, 1)), depositId = FieldAsIntSafe(v.value(1, 1));
        EXPECT_EQ(FieldAsIntSafe(v.value(0, 0)), book.DrawType);
        EXPECT_EQ(FieldAsCurrSafe(v.value(0, 2)), money("250.5"));
        EXPECT_EQ(FieldAsIntSafe(v.value(0, 4)), 2);
        EXPECT_EQ(FieldAsTextSafe2(v.value(0, 7)), "تحويل إلى المستخدم Sara");
        EXPECT_EQ(FieldAsCurrSafe(v.value(1, 3)), money("250.5"));
        EXPECT_EQ(FieldAsIntSafe(v.value(1, 4)), 3);
        EXPECT_EQ(FieldAsTextSafe2(v.value(1, 7)), "تحويل من المستخدم Admin");
        EXPECT_EQ(FieldAsIntSafe(v.value(1, 6)), 20240701);
        EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + book.Table +
                            " WHERE Voucher_ID_From = ? AND Voucher_ID_To = ? AND Amount = ? AND Remarks = 'till'",
                        {drawId, depositId, money("250.5")}),
                  1);
        EXPECT_EQ(cash(book, 2), giver - money("250.5"));
        EXPECT_EQ(cash(book, 3), money("250.5"));
        EXPECT_EQ(cashLedger(), "none") << "the hotel's cash does not move";

        ts().click(list->btnDelete);
        EXPECT_EQ(cash(book, 2), giver) << lastMessage();
        EXPECT_EQ(cash(book, 3), db::Currency());
        EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + book.Table + " WHERE Deleted = 1") +
                      count("SELECT COUNT(*) FROM Vouchers WHERE Deleted = 1 AND Voucher_type IN (?, ?)",
                            {book.DrawType, book.DepositType}),
                  3);
        EXPECT_FALSE(list->btnDelete.enabled()) << "the cancelled transfer stays listed, not cancellable";
        ts().click(list->btnClose);
    }
}

TEST_P(CashTransferTest, TheFormRefusesBadTransfersAndWritesNothing) {
    struct Case {
        const char* name;
        const TCashTransferBook* book;
        std::vector<std::pair<std::string, db::Variant>> values;
        std::string refusal;
    };
    const std::vector<Case> cases{
        {"no receiver", &kCashTransferBook, {{"User_ID_From", 2}, {"Amount", 10}}, "InValid From user  or To user."},
        {"the same user, before the amount",
         &kCashTransferBook,
         {{"User_ID_From", 3}, {"User_ID_To", 3}},
         "Cann't Transfer cash to the same user."},
        {"zero", &kCashTransferBook, {{"User_ID_From", 2}, {"User_ID_To", 3}}, "Incorrect amount of money."},
        {"negative",
         &kCashTransferBook,
         {{"User_ID_From", 2}, {"User_ID_To", 3}, {"Amount", -5}},
         "Incorrect amount of money."},
        {"a user of another hotel",
         &kCashTransferBook,
         {{"User_ID_From", 2}, {"User_ID_To", 5}, {"Amount", 10}},
         "InValid From user  or To user."},
        {"a group, which has no box",
         &kCashTransferBook,
         {{"User_ID_From", 2}, {"User_ID_To", 1}, {"Amount", 10}},
         "InValid From user  or To user."},
        {"more than the box holds",
         &kCashTransferBook,
         {{"User_ID_From", 2}, {"User_ID_To", 3}, {"Amount", 1001}},
         std::string(kCashBelowZeroE)},
        {"what a later draw needs",
         &kCashTransferBook,
         {{"User_ID_From", 2}, {"User_ID_To", 3}, {"Amount", 301}},
         std::string(kCashBelowZeroLaterE)},
        {"more than the insurance box holds",
         &kCashInsuranceTransferBook,
         {{"User_ID_From", 2}, {"User_ID_To", 3}, {"Amount", 301}},
         std::string(kCashBelowZeroE)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ts().run([&] { (c.book->Insurance ? OpenNewCashInsuranceTransfer : OpenNewCashTransfer)({}); });
        TCashTransferForm* f = shown<TCashTransferForm>();
        ASSERT_NE(f, nullptr);
        fill(f->db, c.values);
        ts().click(f->btnSave);
        EXPECT_EQ(lastMessage(), c.refusal);
        EXPECT_TRUE(f->db.editing()) << "the typed transfer stays";
        EXPECT_EQ(transferRows(*c.book), 0);
        closeDropping(f->btnClose);
    }
}

TEST_P(CashTransferTest, ACancelNeedsTheMoneyStillInTheReceiversBoxAndHappensOnce) {
    TCashTransferRow t = transfer(2, 3, 200);
    ASSERT_EQ(attempt([&] { SaveCashTransfer(m(), kCashTransferBook, t); }), "");
    seed(4, 3, 20240702, -150);  // Sara spends most of it the next day
    EXPECT_EQ(attempt([&] { CancelCashTransfer(m(), kCashTransferBook, t.Transfer_id); }), kCashBelowZeroLaterE);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Vouchers WHERE Deleted = 1"), 0);

    exec("DELETE FROM Vouchers WHERE Voucher_type = 4 AND User_id = 3");
    EXPECT_EQ(attempt([&] { CancelCashTransfer(m(), kCashTransferBook, t.Transfer_id); }), "");
    EXPECT_EQ(attempt([&] { CancelCashTransfer(m(), kCashTransferBook, t.Transfer_id); }), kTransferDeletedE);
    EXPECT_EQ(attempt([&] { CancelCashTransfer(m(), kCashTransferBook, 99); }), "Transfer number 99 not found.");
}

// The vouchers preview opens a transfer's draw or deposit in the box voucher form: changed there alone, the
// voucher lost its transfer mark and booked the hotel's cash while the transfer row kept the old amount.
TEST_P(CashTransferTest, AHalfOfATransferCannotBeChangedAloneInItsBoxVoucherForm) {
    struct Half {
        const TCashTransferBook& book;
        const TCashBoxVoucher& kind;
        void (*open)(int, std::function<void()>);
        bool draw;
    };
    for (const Half& h :
         {Half{kCashTransferBook, kCashDrawVoucher, OpenCashDraw, true},
          Half{kCashTransferBook, kCashDepositVoucher, OpenCashDeposit, false},
          Half{kCashInsuranceTransferBook, kInsuranceDrawVoucher, OpenCashInsuranceDraw, true},
          Half{kCashInsuranceTransferBook, kInsuranceDepositVoucher, OpenCashInsuranceDeposit, false}}) {
        SCOPED_TRACE(h.kind.JournalTag);
        TCashTransferRow t = transfer(2, 3, 100);
        ASSERT_EQ(attempt([&] { SaveCashTransfer(m(), h.book, t); }), "");
        const int id = h.draw ? t.Voucher_ID_From : t.Voucher_ID_To;

        ts().run([&] { h.open(id, {}); });
        TCashVoucherForm* f = shown<TCashVoucherForm>();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(attempt([&] { f->db.edit(); }), kTransferVoucherE) << "the form takes no change";
        ts().closeForm(*f);

        // The save refuses it too, whatever road reaches it.
        std::optional<TVouchers> v = ReadVoucher(conn(), 1, h.kind.VoucherType, id);
        ASSERT_TRUE(v);
        v->Credits = money("40");
        EXPECT_EQ(attempt([&] { SaveCashBoxVoucher(m(), h.kind, *v); }), kTransferVoucherE);
        EXPECT_EQ(count("SELECT COUNT(*) FROM Vouchers WHERE Voucher_type = ? AND Voucher_id = ? AND Is_Transfer = 1 "
                        "AND Debits + Credits = 100",
                        {h.kind.VoucherType, id}),
                  1);
        EXPECT_EQ(cashLedger(), "none");
    }
}

TEST_P(CashTransferTest, AFailingWriteLeavesNothingHalfMoved) {
    struct Case {
        const char* refused;
        bool cancel;
    };
    for (const Case c : {Case{"INSERT INTO CashTransfer", false}, Case{"UPDATE CashTransfer", true}}) {
        SCOPED_TRACE(c.refused);
        exec("DELETE FROM CashTransfer");
        exec("DELETE FROM Vouchers WHERE Is_Transfer = 1");
        TCashTransferRow t = transfer(2, 3, 100);
        if (c.cancel) {
            ASSERT_EQ(attempt([&] { SaveCashTransfer(m(), kCashTransferBook, t); }), "");
        }
        connectTo(tdb_, [&](std::unique_ptr<db::Connection> inner) -> std::unique_ptr<db::Connection> {
            return std::make_unique<boardtest::RefusingConnection>(std::move(inner), c.refused);
        });
        const std::string refusal = attempt([&] {
            if (c.cancel)
                CancelCashTransfer(m(), kCashTransferBook, t.Transfer_id);
            else
                SaveCashTransfer(m(), kCashTransferBook, t);
        });
        EXPECT_NE(refusal.find(c.cancel ? "was not cancelled" : "was not saved"), std::string::npos) << refusal;
        EXPECT_EQ(count("SELECT COUNT(*) FROM Vouchers WHERE Is_Transfer = 1"), c.cancel ? 2 : 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM Vouchers WHERE Deleted = 1"), 0);
        EXPECT_EQ(cash(kCashTransferBook, 3), c.cancel ? money("100") : db::Currency());
        connectTo(tdb_);
    }
}

TEST_P(CashTransferTest, TwoSessionsSavingAtOnceTakeDistinctNumbers) {
    // This session is Admin's of hotel 1 already; the other one logs in the same way.
    sessiontest::SessionHost other(sessiontest::moment(2024, 7, 1, 9, 5));
    other.connectTo(tdb_);
    other.m().CurrentHotelID = m().CurrentHotelID;
    other.m().LoggedIn = true;
    other.m().UserInfo.User_id = 2;
    constexpr int kEach = 10;
    // Each session passes small amounts back and forth with its own partner, so no box runs dry; each
    // thread keeps its own refusals.
    auto saveMany = [&](sessiontest::SessionHost& s, int partner, std::vector<std::string>& refusals) {
        for (int i = 0; i < kEach; ++i)
            s.run([&] {
                TCashTransferRow t = i % 2 ? transfer(partner, 2, 1) : transfer(2, partner, 1);
                try {
                    SaveCashTransfer(s.m(), kCashTransferBook, t);
                } catch (const std::exception& e) {
                    refusals.push_back(e.what());
                }
            });
    };
    std::vector<std::string> refusedHere, refusedThere;
    std::thread a([&] { saveMany(*this, 3, refusedHere); });
    std::thread b([&] { saveMany(other, 4, refusedThere); });
    a.join();
    b.join();
    other.m().Conn.Close();
    EXPECT_EQ(refusedHere, std::vector<std::string>());
    EXPECT_EQ(refusedThere, std::vector<std::string>());
    EXPECT_EQ(count("SELECT COUNT(DISTINCT Transfer_id) FROM CashTransfer"), 2 * kEach);
    EXPECT_EQ(count("SELECT COUNT(DISTINCT Voucher_ID_From) FROM CashTransfer"), 2 * kEach);
    EXPECT_EQ(count("SELECT COUNT(DISTINCT Voucher_ID_To) FROM CashTransfer"), 2 * kEach);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Vouchers WHERE Is_Transfer = 1"), 4 * kEach);
    EXPECT_EQ(cash(kCashTransferBook, 2), money("1000"));
}

TEST_P(CashTransferTest, EachActionNeedsItsRight) {
    TCashTransferRow t = transfer(2, 3, 10);
    ASSERT_EQ(attempt([&] { SaveCashTransfer(m(), kCashTransferBook, t); }), "");
    const std::string noRight = "You do not have permission to do this task";

    permissions({mastertest::rights("Cash_Transfer", true, true, true, false)});
    ts().run(OpenCashTransfer);
    TCashTransferList* list = shown<TCashTransferList>();
    ASSERT_NE(list, nullptr);
    ts().click(list->btnDelete);
    EXPECT_EQ(lastMessage(), noRight);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CashTransfer WHERE Deleted = 1"), 0);

    permissions({mastertest::rights("New_Cash_Transfer", true, false)});
    ts().run([] { OpenNewCashTransfer({}); });
    TCashTransferForm* f = shown<TCashTransferForm>();
    ASSERT_NE(f, nullptr);
    fill(f->db, {{"User_ID_From", 2}, {"User_ID_To", 3}, {"Amount", 5}});
    ts().click(f->btnSave);
    EXPECT_EQ(lastMessage(), noRight);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CashTransfer"), 1);

    permissions({mastertest::rights("Rep_456", false)});
    ts().run(OpenRep456);
    EXPECT_EQ(lastMessage(), noRight);
    EXPECT_EQ(shown<TRep456>(), nullptr);
}

TEST_P(CashTransferTest, TheReportListsTheLiveTransfersOfTheTwoUsersInThePeriod) {
    for (auto [from, to, amount, date] :
         {std::tuple{2, 3, 100, 20240701}, {2, 3, 70, 20240702}, {3, 2, 50, 20240701}, {2, 3, 30, 20240705}}) {
        TCashTransferRow t = transfer(from, to, amount, date);
        ASSERT_EQ(attempt([&] { SaveCashTransfer(m(), kCashTransferBook, t); }), "");
    }
    ASSERT_EQ(attempt([&] { CancelCashTransfer(m(), kCashTransferBook, 2); }), "");
    struct Case {
        int from, to;
        std::vector<std::string> amounts;
    };
    for (const Case& c :
         {Case{20240701, 20240705, {"100", "30"}}, Case{20240702, 20240704, {}}, Case{20240705, 20240701, {}}}) {
        SCOPED_TRACE(std::to_string(c.from) + "-" + std::to_string(c.to));
        std::optional<db::Recordset> rows;
        ts().run([&] { rows = CashTransferReportRows(m(), {"CashTransfer", "457", 2, 3, c.from, c.to}); });
        ASSERT_TRUE(rows);
        std::vector<std::string> amounts;
        for (std::size_t r = 0; r < rows->recordCount(); ++r) {
            amounts.push_back(FieldAsCurrSafe(rows->value(r, rows->fieldIndex("Amount"))).toString());
            EXPECT_EQ(FieldAsTextSafe2(rows->value(r, rows->fieldIndex("ToUserName"))), "Sara");
        }
        EXPECT_EQ(amounts, c.amounts);
    }

    // The form asks for both users, then prints the layout of the files folder.
    const fs::path reports = fs::path(m().FilesPath) / "Reports";
    fs::create_directories(reports);
    const char* source = std::getenv("VW_SOURCE_DIR");
    if (!source) GTEST_SKIP() << "VW_SOURCE_DIR names the tree whose layouts are printed";
    for (const char* name : {"457.fr3", "457_e.fr3"})
        fs::copy_file(fs::path(source) / "files" / "Reports" / name, reports / name,
                      fs::copy_options::overwrite_existing);
    ts().run(OpenRep456);
    TRep456* rep = shown<TRep456>();
    ASSERT_NE(rep, nullptr);
    ts().click(rep->btnOk);
    EXPECT_EQ(lastMessage(), "Incorrect user name.");
    ts().run([&] {
        SelectComboByCode(rep->cbFromUser, "2");
        SelectComboByCode(rep->cbToUser, "3");
        rep->SetDates(20240701, 20240705);
    });
    ts().click(rep->btnOk);
    EXPECT_NE(shown<TFormUrlView>(), nullptr) << lastMessage();
}

VW_INSTANTIATE_ENGINES(CashTransferTest);
