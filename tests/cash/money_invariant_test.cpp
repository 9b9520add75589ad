// After a long mixed run of what cashiers do to money (vouchers of every kind, edits, cancellations,
// refusals), the stored figures must still be what the live vouchers say: each bill's paid and
// insurance columns, each customer's ledger, the hotel's cash ledger and every cashier's box.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <vector>

#include "board/board_store.h"
#include "board/change_room_save.h"
#include "board/group_check_in.h"
#include "board/group_rent_save.h"
#include "board/rent_save.h"
#include "board/session_board.h"
#include "cash/book_transfers.h"
#include "cash/cash_transfers.h"
#include "cash/cash_vouchers.h"
#include "cash/group_netting.h"
#include "cash/group_vouchers.h"
#include "cash/voucher_book.h"
#include "cash/voucher_insurance.h"
#include "cash_fixture.h"
#include "foundation/business_days.h"
#include "foundation/text_utils.h"
#include "platform/web/user_error.h"
#include "session/bill_figures.h"
#include "session/cash_books.h"
#include "session/ledgers.h"
#include "session/number_lock.h"
#include "session/reservation_to_rent.h"
#include "session/settings.h"
#include "support/currency_print.h"

using cashtest::money;

namespace {

constexpr int kHotel = 1;
constexpr int kFarDate = 20991231;
const std::vector<int> kUsers{2, 3};
// Customer of each bill and the cost its check-in booked on the customer's ledger.
struct Bill {
    int id;
    int cust;
    int date;
    int cost;
};
// Costs well above what the run collects, so that the group payments find dues to the end.
const std::vector<Bill> kBills{{10, 5, 20240701, 2500}, {11, 6, 20240720, 9000}, {12, 5, 20240810, 4000}};
const std::vector<int> kDates{20240702, 20240725, 20240811, 20240903, 20241002};
// Bills 11 and 12 are the units of group rent 3, whose clerk typed an advance of 500 on its form.
constexpr int kGroup = 3;
const db::Currency kAdvance = db::Currency::fromInt(500);
// Group reservation 7 of customer 6, whose clerk typed a deposit of 400 on its header: reservation 30
// of 3000 is its one unit row.
constexpr int kResGroup = 7;
constexpr int kResTrans = 30;
const db::Currency kTypedDeposit = db::Currency::fromInt(400);

class MoneyInvariantTest : public cashtest::CashTest {
protected:
    db::Currency stayGroup;
    TGroupRentLine groupLine;
    db::Currency depositPaid;  // what the group reservation's payments brought in

    MoneyInvariantTest() {
        // Both cashiers are users of the hotel's group, so that they may hand cash to each other.
        exec("INSERT INTO secUsers (Hotel_id, User_id, User_name, Parent_ID) VALUES (1, 2, 'First', 1)");
        exec("INSERT INTO secUsers (Hotel_id, User_id, User_name, Parent_ID) VALUES (1, 3, 'Second', 1)");
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 6, 'Other')");
        exec("INSERT INTO Lists (Hotel_id, List_Id, Item_Id, Name_a, Name_e) VALUES (1, 11, 9, 'وقود', 'Fuel')");
        exec("UPDATE Bills_a SET Total_Cost = ?, InsuranceCredits = 0 WHERE Bill_id = 10", {kBills.front().cost});
        for (const Bill& b : kBills) {
            if (b.id != 10)
                exec(
                    "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Total_Cost, Credits, "
                    "InsuranceCredits) VALUES (1, ?, ?, 0, ?, ?, 0, 0)",
                    {b.id, b.date, b.cust, b.cost});
            // What a check-in books: the stay's cost on the guest's ledger.
            RollLedgerMonth(conn(), TLedgerAccount::Cust(kHotel, db::Currency::fromInt(b.cust)), b.date,
                            db::Currency::fromInt(b.cost), {});
        }
        exec(
            "INSERT INTO Bills_AMainGroups (Hotel_id, Main_Bill_id, Bill_date, Bill_dateH, Cust_id, Credits) "
            "VALUES (1, ?, 20240701, 0, 6, ?)",
            {kGroup, kAdvance});
        for (int row : {1, 2})
            exec(
                "INSERT INTO Bills_AGroups (Hotel_id, Main_Bill_id, Main_Row_id, Bill_date, Bill_dateH, Cust_id) "
                "VALUES (1, ?, ?, 20240701, 0, 6)",
                {kGroup, row});
        exec("UPDATE Bills_a SET Main_Bill_id = ? WHERE Bill_id IN (11, 12)", {kGroup});
        exec(
            "INSERT INTO Reservations_Group_Main (Hotel_id, Main_Trans_id, Trans_date, Trans_dateH, Trans_time, "
            "Voucher_id, Cust_id, Credits, GrVoucher_id) VALUES (1, ?, 20240701, 0, 0, 0, 6, ?, 0)",
            {kResGroup, kTypedDeposit});
        exec(
            "INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Voucher_id, Cust_id, "
            "Unit_id, Rate, Freq, Credits, Main_Trans_id, Main_Trans_Row, Deleted, Converted_TRent) VALUES (1, ?, "
            "20240701, 0, 0, 0, 6, '305', 3000, 1, 0, ?, 1, ?, ?)",
            {kResTrans, kResGroup, false, false});
        RollLedgerMonth(conn(), TLedgerAccount::Cust(kHotel, db::Currency::fromInt(6)), 20240701,
                        db::Currency::fromInt(3000), {});
        checkInGroup();
        // Every cashier starts with cash in the box, so that refunds and draws have something to take.
        for (int user : kUsers) save(kCollectVoucher, 10, user, 1000, false, 0, kDates.front());
    }

    // Group rent of customer 5 checked in on 1 July: units 301 and 302 for five nights at 100.
    void checkInGroup() {
        useDefaultBusinessDay();
        m().SetupData.RoomHasSingleBillCustomer = true;
        exec("INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e, UCapacityMax) VALUES (1, 1, 'm', 'S', 2)");
        for (const char* unit : {"301", "302", "303", "304", "305"})
            exec(
                "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id, UCurrCapacity, UCapacityMax, Use_day, "
                "Rate_day, RMax_day) VALUES (1, ?, 1, 0, 1, 2, ?, 100, 150)",
                {unit, true});
        const TGroupRentLine l = boardtest::groupLine(1, db::Currency::fromInt(100), 5, 2, 20240701, 905);
        TGroupRentSaveResult saved;
        ts().run([&] { saved = boardtest::checkInGroup(m(), db::Currency::fromInt(5), l); });
        ASSERT_TRUE(saved.Ok) << saved.English;
        stayGroup = saved.Main_Bill_id;
        groupLine = l;
        groupLine.Main_Row_id = db::Currency::fromInt(1);
    }
    // A reservation of a unit made on the date, its nights booked on the guest's ledger as a booking's are.
    void book(int trans, int cust, const char* unit, int date, int in, int out, int rate, int freq) {
        exec(
            "INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Cust_id, "
            "RequiredCapacity, Unit_id, Date_in, Date_out, Rate_type, Rate, Freq, Credits, Voucher_id, Deleted) "
            "VALUES (1, ?, ?, 0, 1000, ?, 1, ?, ?, ?, 0, ?, ?, 0, 0, 0)",
            {trans, date, cust, unit, in, out, rate, freq});
        RollLedgerMonth(conn(), TLedgerAccount::Cust(kHotel, db::Currency::fromInt(cust)), date,
                        db::Currency::fromInt(rate * freq), {});
    }
    // The group's guest has booked 302 again himself, from five days after the group leaves; the
    // board computes the unit's tile on the second day, then the clerk gives the group line the unit
    // type 3: its units move to 401 and 402, and the booking waits on 302 as it was.
    bool bookThenRetype() {
        SetClock([] { return sessiontest::moment(2024, 7, 2, 10, 0); });
        exec("INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e, UCapacityMax) VALUES (1, 3, 'ج', 'T', 2)");
        for (const char* unit : {"401", "402", "403"})
            exec(
                "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id, UCurrCapacity, UCapacityMax, Use_day, "
                "Rate_day, RMax_day) VALUES (1, ?, 3, 0, 1, 2, ?, 100, 150)",
                {unit, true});
        book(32, 5, "302", 20240701, 20240711, 20240713, 100, 2);
        ts().run([&] { board::RecomputeSessionBoard(m(), std::string("302")); });
        groupLine.Unit_type = 3;
        const TGroupEditResult edited = editGroupLine();
        EXPECT_TRUE(edited.Ok) << edited.English;
        EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Main_Bill_id = ? AND Checked_out = ? AND Unit_id IN "
                        "('401', '402')",
                        {stayGroup, false}),
                  2);
        EXPECT_EQ(
            count("SELECT COUNT(*) FROM Reservations WHERE Trans_id = 32 AND Unit_id = '302' AND Deleted = ?", {false}),
            1);
        return edited.Ok;
    }
    // On the third day the guest of 401 changes room to 403; then the clerk adds a night to the line.
    bool moveThenLengthen() {
        SetClock([] { return sessiontest::moment(2024, 7, 3, 10, 0); });
        const db::Recordset open =
            conn().query("SELECT Bill_id, Row_id FROM Bills_b WHERE Unit_id = '401' AND Checked_out = ?", {false});
        if (open.empty()) return false;
        TRoomChangeResult moved;
        ts().run([&] {
            const TRoomChangeCurrent cur =
                LoadRoomChangeCurrent(m(), open.value(0, 0).toCurrency(), static_cast<int>(open.value(0, 1).toInt()));
            TRoomChangeNew nw = NewRoomChangeRow(m(), cur);
            if (ChooseRoomChangeUnit(m(), cur, nw, "403: T")) return;
            moved = SaveRoomChange(m(), cur, nw,
                                   DefaultCalcLastDay(DaySettingsOf(m().SetupData), cur, TodayDateInt(), NowTimeInt()),
                                   db::Currency());
        });
        if (!moved.Ok) return false;
        groupLine.Freq = 6;
        return editGroupLine().Ok;
    }
    // The group line saved again as groupLine now says.
    TGroupEditResult editGroupLine() {
        TGroupRentHeader h;
        h.Main_Bill_id = stayGroup;
        h.Cust_id = db::Currency::fromInt(5);
        TGroupEditResult edited;
        ts().run([&] {
            if (!PlanGroupLineEdit(m(), h, groupLine, {})) edited = SaveGroupLineEdit(m(), h, groupLine);
        });
        return edited;
    }
    // The bills of the checked-in group.
    std::vector<int> groupBills() {
        db::Recordset rs = conn().query(
            "SELECT Bill_id FROM Bills_a WHERE Hotel_id = 1 AND Main_Bill_id = ? ORDER BY "
            "Bill_id",
            {stayGroup});
        std::vector<int> out;
        for (std::size_t r = 0; r < rs.recordCount(); ++r) out.push_back(static_cast<int>(rs.value(r, 0).toInt()));
        return out;
    }

    // What the desk adds to the run: guest 5 checked in on 101 for two days, paying 100 by cheque in
    // the payment dialog, then given 40 off in Edit Rent; guest 6's reservation of three nights on
    // 102 converted to a rent. Both bills take part in the guests' group payments of the run.
    void deskBills() {
        m().SetupData.Taxpercentage = db::Currency::fromInt(15);
        m().SetupData.Taxpercentage2 = money("2.5");
        m().SetupData.TaxbaladyPercent = db::Currency::fromInt(5);
        // A type of their own: the group's rooms are of type 1.
        exec(
            "INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e, Image_id, UCapacityMax) "
            "VALUES (1, 2, 'مفرد', 'Single', 7, 2)");
        for (const char* unit : {"101", "102"})
            exec(
                "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id, UCurrCapacity, UCapacityMax, Use_day, "
                "Rate_day, RMax_day) VALUES (1, ?, 2, 0, 1, 2, ?, 100, 150)",
                {unit, true});

        TRentRow row;
        TRentSaveResult saved;
        ts().run([&] {
            row = NewRentRow(m(), "101");
            row.Cust_id = db::Currency::fromInt(5);
            row.Freq = 2;
            ApplyDateOut(m(), row);
            TRentPayment p;
            p.Paid = db::Currency::fromInt(100);
            p.Record.Pay_method = kPayCheque;
            p.Record.Check_id = "7788";
            p.Record.Check_date = 20240715;
            p.Record.Check_dateH = SwitchCalendarDate(20240715);
            p.Record.Bank_id = 1;
            saved = SaveRent(m(), row, false, {}, p);
        });
        ASSERT_TRUE(saved.Ok) << saved.English;
        checkedIn_ = saved.BillId;
        const std::optional<TVouchers> cheque = ReadVoucher(conn(), kHotel, 0, saved.VoucherId);
        ASSERT_TRUE(cheque);
        EXPECT_EQ(cheque->Bank_id, 1);
        EXPECT_EQ(cheque->Check_bank, "Gulf");
        EXPECT_EQ(cheque->Check_date, 20240715);
        // The discount, as Edit Rent books it: its recalculation moves the guest's ledger from the old total
        // to the new.
        const db::Currency before = total(checkedIn_);
        ts().run([&] { ASSERT_TRUE(ReCalcBill(m(), kHotel, checkedIn_, db::Currency::fromInt(40))); });
        EXPECT_LT(total(checkedIn_), before);

        // Guest 5 on 104 for two nights, who books it again himself from the day he leaves: on the
        // afternoon of that day the board continues his stay by the booking (continueStay).
        exec(
            "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id, UCurrCapacity, UCapacityMax, Use_day, "
            "Rate_day, RMax_day) VALUES (1, '104', 2, 0, 1, 2, ?, 100, 150)",
            {true});
        ts().run([&] {
            TRentRow stay = NewRentRow(m(), "104");
            stay.Cust_id = db::Currency::fromInt(5);
            stay.Freq = 2;
            ApplyDateOut(m(), stay);
            saved = SaveRent(m(), stay, false, {}, {});
        });
        ASSERT_TRUE(saved.Ok) << saved.English;
        continued_ = saved.BillId;
        book(33, 5, "104", 20240701, 20240703, 20240705, 90, 2);

        book(31, 6, "102", 20240625, 20240701, 20240704, 90, 3);
        ts().run([&] {
            converted_ = ReservationToRent(m(), kHotel, m().CurrentUserID(), db::Currency::fromInt(31), false);
        });
        ASSERT_GT(converted_, db::Currency());
    }

    // 3 July, the day 104's guest leaves: the board leaves his stay running until its row closes for his
    // booking, the minute before the day starts at 06:00, and continues it by the booking from then on.
    bool continueStay() {
        const auto rows = [&] { return count("SELECT COUNT(*) FROM Bills_b WHERE Bill_id = ?", {continued_}); };
        SetClock([] { return sessiontest::moment(2024, 7, 3, 5, 30); });
        ts().run([&] { board::RecomputeSessionBoard(m(), std::string("104")); });
        if (rows() != 1) return false;
        SetClock([] { return sessiontest::moment(2024, 7, 3, 15, 0); });
        ts().run([&] { board::RecomputeSessionBoard(m(), std::string("104")); });
        return rows() == 2 &&
               count(
                   "SELECT COUNT(*) FROM Bills_b WHERE Bill_id = ? AND Checked_out = ? AND Row_id = 2 AND "
                   "Date_in = 20240703",
                   {continued_, false}) == 1 &&
               count("SELECT Deleted FROM Reservations WHERE Trans_id = 33") == 1;
    }

    // The group rent's first bill paid 60 beyond its cost while the second still owes, then the group
    // settled against itself as its check-out does: the surplus moved by a linked pair of adjustments.
    bool netStayGroup() {
        const std::vector<int> bills = groupBills();
        if (bills.size() < 2) return false;
        auto dues = [&](int bill) {
            return total(db::Currency::fromInt(bill)) -
                   scalar("SELECT Credits FROM Bills_a WHERE Hotel_id = 1 AND Bill_id = ?", {bill}).toCurrency();
        };
        if (dues(bills[1]) < db::Currency::fromInt(60)) return false;
        TVouchers v;
        v.Hotel_id = kHotel;
        v.Voucher_date = 20240811;
        v.Voucher_time = 1700;
        v.Bill_id = db::Currency::fromInt(bills[0]);
        v.Cust_id = db::Currency::fromInt(5);
        v.User_id = kUsers[0];
        v.Credits = std::max(dues(bills[0]), db::Currency()) + db::Currency::fromInt(60);
        if (!attempt([&] { SaveVoucher(m(), kCollectVoucher, v); })) return false;
        std::vector<TGroupClosingBill> closing;
        for (int bill : bills) closing.push_back({db::Currency::fromInt(bill), total(db::Currency::fromInt(bill))});
        TGroupNetting netted;
        const bool ok = attempt([&] {
            db::Connection& c = *m().Conn.Connection();
            db::Transaction tx(c);
            LockHotelForNumbers(c, kHotel);
            netted = NetGroupBills(m(), c, stayGroup, closing, 20240811, 1710);
            tx.commit();
        });
        EXPECT_EQ(netted.Moves.size(), 1u);
        EXPECT_EQ(dues(bills[0]), db::Currency()) << "the surplus went to the owing bill";
        return ok;
    }

    db::Currency total(db::Currency bill) {
        return scalar("SELECT Total_cost FROM Bills_a WHERE Hotel_id = 1 AND Bill_id = ?", {bill}).toCurrency();
    }

    db::Currency checkedIn_, converted_, continued_;

    // One voucher through the writer the forms use; a refusal is part of the run.
    bool save(const TVoucherKind& kind, int bill, int user, int amount, bool debit, int payMethod, int date,
              int voucherId = 0) {
        TVouchers v;
        v.Hotel_id = kHotel;
        v.Voucher_id = voucherId;
        v.Voucher_date = date;
        v.Voucher_dateH = date - 5800000;
        v.Voucher_time = 1200;
        v.Bill_id = db::Currency::fromInt(bill);
        v.Cust_id = db::Currency::fromInt(custOf(bill));
        v.User_id = user;
        v.De = debit;
        v.Credits = db::Currency::fromInt(amount);
        v.Pay_method = payMethod;
        if (payMethod == kPayCheque) {
            v.Check_id = "55";
            v.Check_date = date;
            v.Bank_id = 1;
        }
        if (payMethod == kPayCard) v.Card_type = 1;
        return attempt([&] { SaveVoucher(m(), kind, v); });
    }

    // One of the cashier's own box movements.
    bool box(const TCashBoxVoucher& kind, int user, int amount, int date) {
        TVouchers v;
        v.Hotel_id = kHotel;
        v.Voucher_date = date;
        v.Voucher_dateH = date - 5800000;
        v.Voucher_time = 1500;
        v.User_id = user;
        v.Pay_method = kind.PayMethod;
        v.Credits = db::Currency::fromInt(amount);
        if (kind.ExpenseType) v.ExpenseType = 9;
        return attempt([&] { SaveCashBoxVoucher(m(), kind, v); });
    }

    // A stored voucher saved again through its box form's writer.
    bool box(const TCashBoxVoucher& kind, TVouchers v) {
        return attempt([&] { SaveCashBoxVoucher(m(), kind, v); });
    }

    // Runs one step as a handler would; false when it was refused or failed (nothing written).
    bool attempt(const std::function<void()>& step) {
        bool done = false;
        try {
            ts().run([&] {
                step();
                done = true;
            });
        } catch (const web::UserError&) {
        }
        return done;
    }

    // Cancels one live voucher of the types, picked by the run, as a cash book does.
    bool cancelOne(const char* types, const std::function<std::size_t(std::size_t)>& pick) {
        const auto vouchers = live(types);
        if (vouchers.empty()) return false;
        const auto [type, id] = vouchers[pick(vouchers.size())];
        bool ok = false;
        ts().run([&] {
            ok = type < 5 ? DeleteVoucher(m(), m().CurrentUserID(), kHotel, type, id)
                          : DeleteInsuranceVoucher(m(), kHotel, type, id);
        });
        return ok;
    }

    // The live transfers of a table, by number.
    std::vector<int> liveTransfers(const char* table) {
        db::Recordset rs = conn().query(std::string("SELECT Transfer_id FROM ") + table +
                                            " WHERE Hotel_id = 1 AND (Deleted IS NULL OR Deleted = ?) ORDER BY "
                                            "Transfer_id",
                                        {false});
        std::vector<int> out;
        for (std::size_t r = 0; r < rs.recordCount(); ++r) out.push_back(static_cast<int>(rs.value(r, 0).toInt()));
        return out;
    }

    static int custOf(int bill) {
        for (const Bill& b : kBills)
            if (b.id == bill) return b.cust;
        return 0;
    }

    // A live voucher picked by the run: (type, id), or nothing.
    std::vector<std::pair<int, int>> live(const char* types) {
        db::Recordset rs = conn().query(std::string("SELECT Voucher_type, Voucher_id FROM Vouchers WHERE Hotel_id = 1 "
                                                    "AND Deleted = ? AND Voucher_type IN (") +
                                            types + ") ORDER BY Voucher_type, Voucher_id",
                                        {false});
        std::vector<std::pair<int, int>> out;
        for (std::size_t r = 0; r < rs.recordCount(); ++r)
            out.emplace_back(static_cast<int>(rs.value(r, 0).toInt()), static_cast<int>(rs.value(r, 1).toInt()));
        return out;
    }

    // The sum of Credits - Debits of the live vouchers that match the condition.
    db::Currency net(const std::string& where, const db::Params& params = {}) {
        db::Variant v =
            scalar("SELECT SUM(Credits - Debits) FROM Vouchers WHERE Hotel_id = 1 AND Deleted = ? AND " + where, [&] {
                db::Params p{false};
                p.insert(p.end(), params.begin(), params.end());
                return p;
            }());
        return v.isNull() ? db::Currency() : v.toCurrency();
    }

    // Debits - credits closing the latest month of a ledger.
    db::Currency closing(const std::string& table, const std::string& where, const db::Params& params) {
        db::Recordset rs = conn().query("SELECT End_debits, End_credits FROM " + table + " WHERE " + where +
                                            " ORDER BY Year_id DESC, Month_id DESC",
                                        params);
        if (rs.empty()) return {};
        auto money = [&](std::size_t c) {
            return rs.value(0, c).isNull() ? db::Currency() : rs.value(0, c).toCurrency();
        };
        return money(0) - money(1);
    }

    // One payment spread over the bills of a customer or of the group rent.
    bool payGroup(int user, int date, int amount, int payMethod, int cust, int group) {
        TGrVoucher g;
        g.Hotel_id = kHotel;
        g.Voucher_date = date;
        g.Voucher_time = 1600;
        g.User_id = user;
        g.Cust_id = db::Currency::fromInt(cust);
        g.Bill_id = db::Currency::fromInt(group);
        g.Credits = db::Currency::fromInt(amount);
        g.Pay_method = payMethod;
        g.Check_id = "56";
        g.Check_date = date;
        g.Bank_id = 1;
        g.Card_type = 1;
        return attempt([&] {
            SaveGrVoucher(m(), {{}, group ? db::Currency() : g.Cust_id, db::Currency::fromInt(group), {}, {}}, g);
        });
    }

    // The live transfers whose two vouchers are not both live, marked and of the transfer's amount.
    long long brokenTransfers(const TCashTransferBook& book) {
        const std::string half =
            "EXISTS (SELECT 1 FROM Vouchers v WHERE v.Hotel_id = t.Hotel_id AND v.Voucher_type = ? AND v.Voucher_id = "
            "t.Voucher_ID_@ AND v.Deleted = ? AND v.Is_Transfer = ? AND v.Debits + v.Credits = t.Amount)";
        return count(std::string("SELECT COUNT(*) FROM ") + book.Table +
                         " t WHERE t.Hotel_id = 1 AND (t.Deleted IS NULL OR t.Deleted = ?) AND NOT (" +
                         ReplaceText(half, "@", "From") + " AND " + ReplaceText(half, "@", "To") + ")",
                     {false, book.DrawType, false, true, book.DepositType, false, true});
    }

    void expectInvariants(const std::string& when) {
        SCOPED_TRACE(when);
        for (const TCashTransferBook* book : {&kCashTransferBook, &kCashInsuranceTransferBook})
            EXPECT_EQ(brokenTransfers(*book), 0) << book->Table;
        // The group's advance is what its clerk typed; the grouping vouchers credit the group's type rows.
        EXPECT_EQ(scalar("SELECT Credits FROM Bills_AMainGroups WHERE Main_Bill_id = ?", {kGroup}).toCurrency(),
                  kAdvance);
        const db::Variant paid =
            scalar("SELECT SUM(Credits) FROM GrVouchers WHERE Hotel_id = 1 AND Bill_id = ?", {kGroup});
        EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_AGroups WHERE Main_Bill_id = ? AND Credits = ?",
                        {kGroup, paid.isNull() ? db::Currency() : paid.toCurrency()}),
                  2);
        // The group reservation's header holds what its payments brought in; the typed deposit only
        // until the first of them.
        EXPECT_EQ(
            scalar("SELECT Credits FROM Reservations_Group_Main WHERE Main_Trans_id = ?", {kResGroup}).toCurrency(),
            depositPaid.isZero() ? kTypedDeposit : depositPaid)
            << "the group reservation's header";
        std::vector<int> bills{static_cast<int>(checkedIn_.truncated()), static_cast<int>(converted_.truncated())};
        for (const Bill& b : kBills) bills.push_back(b.id);
        std::vector<int> stays = groupBills();
        stays.push_back(static_cast<int>(continued_.truncated()));
        bills.insert(bills.end(), stays.begin(), stays.end());
        for (int bill : bills) {
            SCOPED_TRACE("bill " + std::to_string(bill));
            const db::Recordset row = conn().query(
                "SELECT Credits, InsuranceCredits FROM Bills_a WHERE Hotel_id = 1 AND Bill_id = ?", {bill});
            EXPECT_EQ(row.value(0, 0).toCurrency(), net("Bill_id = ? AND Voucher_type IN (0, 1, 2)", {bill}));
            EXPECT_EQ(row.value(0, 1).toCurrency(), net("Bill_id = ? AND Voucher_type IN (5, 6)", {bill}));
        }
        // Every day of a group unit's stay, and of the stay a booking continued, is billed once, on
        // whichever of its rows it was spent.
        const TDaySettings day = DaySettingsOf(m().SetupData);
        for (int bill : stays) {
            SCOPED_TRACE("stay of bill " + std::to_string(bill));
            const db::Recordset rows = conn().query(
                "SELECT Date_in, Time_in, Date_out, Time_out, Freq FROM Bills_b WHERE Hotel_id = 1 AND Bill_id = ? "
                "ORDER BY Row_id",
                {bill});
            ASSERT_FALSE(rows.empty());
            long long nights = 0;
            for (std::size_t r = 0; r < rows.recordCount(); ++r) nights += rows.value(r, 4).toInt();
            const std::size_t last = rows.recordCount() - 1;
            EXPECT_EQ(nights, RentDaysBetweenMoments(day, static_cast<int>(rows.value(0, 0).toInt()),
                                                     static_cast<int>(rows.value(0, 1).toInt()),
                                                     static_cast<int>(rows.value(last, 2).toInt()),
                                                     static_cast<int>(rows.value(last, 3).toInt())));
        }
        std::map<int, db::Currency> owed;
        for (const Bill& b : kBills) owed[b.cust] += db::Currency::fromInt(b.cost);
        owed[6] += db::Currency::fromInt(3000);
        const db::Variant stayed =
            scalar("SELECT SUM(Total_cost) FROM Bills_a WHERE Hotel_id = 1 AND Main_Bill_id = ?", {stayGroup});
        owed[5] += stayed.isNull() ? db::Currency() : stayed.toCurrency();
        owed[5] += total(checkedIn_) + total(continued_);
        owed[6] += total(converted_);
        // The guest's own booking still waiting, charged when it was booked.
        const db::Recordset waiting = conn().query(
            "SELECT Rate, Freq FROM Reservations WHERE Hotel_id = 1 AND Cust_id = 5 AND Deleted = ? AND "
            "COALESCE(Converted_TRent, 0) = 0",
            {false});
        for (std::size_t r = 0; r < waiting.recordCount(); ++r)
            owed[5] += waiting.value(r, 0).toCurrency() * static_cast<int>(waiting.value(r, 1).toInt());

        // The tile of the discounted stay owes what its bill says.
        std::vector<board::TUnitTile> tiles;
        ts().run([&] {
            tiles = board::ReadBoard(conn(), kHotel, board::SessionBoardSettings(m()), board::BoardClockNow(), "101");
        });
        ASSERT_EQ(tiles.size(), 1u);
        ASSERT_FALSE(tiles[0].Rents.empty());
        EXPECT_EQ(tiles[0].Rents[0].BillId, checkedIn_);
        EXPECT_EQ(tiles[0].Rents[0].Dues, total(checkedIn_) - billCredits(static_cast<int>(checkedIn_.truncated())))
            << "the tile's dues";
        // The converted stay's row holds the taxes of one night, and a recalculation keeps its total.
        const db::Recordset stay = conn().query(
            "SELECT Rate, Added_Tax_amount, Added_Tax_amount2, Tax_Balady_amount FROM Bills_b WHERE Hotel_id = 1 AND "
            "Bill_id = ?",
            {converted_});
        const db::Currency rate = stay.value(0, 0).toCurrency();
        EXPECT_EQ(stay.value(0, 1).toCurrency(), PercentOf(m().SetupData.Taxpercentage, rate));
        EXPECT_EQ(stay.value(0, 2).toCurrency(), PercentOf(m().SetupData.Taxpercentage2, rate));
        EXPECT_EQ(stay.value(0, 3).toCurrency(), PercentOf(m().SetupData.TaxbaladyPercent, rate));
        const db::Currency converted = total(converted_);
        ts().run([&] { ASSERT_TRUE(ReCalcBill(m(), kHotel, converted_)); });
        EXPECT_EQ(total(converted_), converted) << "the converted bill's total";
        for (const auto& [cust, cost] : owed) {
            SCOPED_TRACE("customer " + std::to_string(cust));
            EXPECT_EQ(closing("Cust_ledger", "Hotel_id = 1 AND Cust_id = ?", {cust}),
                      cost - net("Cust_id = ? AND Voucher_type IN (0, 1, 2)", {cust}));
        }
        EXPECT_EQ(closing("Cash_ledger", "Hotel_id = 1", {}), net("Pay_method = 0 AND Voucher_type IN (0, 1, 3, 4)"))
            << "the hotel's cash ledger";
        for (int user : kUsers) {
            SCOPED_TRACE("cashier " + std::to_string(user));
            EXPECT_EQ(CashAmount(m(), kHotel, user, kFarDate),
                      net("User_id = ? AND Pay_method = 0 AND Voucher_type IN (0, 1, 3, 4)", {user}));
            EXPECT_EQ(CheckAmount(m(), kHotel, kFarDate, user),
                      net("User_id = ? AND Pay_method = 1 AND Voucher_type IN (0, 1, 3, 4, 9)", {user}));
            EXPECT_EQ(CreditCardAmount(m(), kHotel, kFarDate, user),
                      net("User_id = ? AND Pay_method = 2 AND Voucher_type IN (0, 1, 3, 4, 10)", {user}));
            EXPECT_EQ(CashInsuranceAmount(m(), kHotel, user, kFarDate),
                      net("User_id = ? AND Pay_method = 0 AND Voucher_type IN (5, 6, 7, 8)", {user}));
        }
    }
};

}  // namespace

TEST_P(MoneyInvariantTest, EveryStoredFigureIsWhatTheLiveVouchersSayAfterAMixedRun) {
    deskBills();
    ASSERT_TRUE(bookThenRetype());
    expectInvariants("after the group line's change of unit type beside the guest's own later booking");
    std::mt19937 rng(20241213);
    auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    int saved = 0, refused = 0, cancelled = 0, transfers = 0, grouped = 0, groupRents = 0, transferEdits = 0,
        deposits = 0;
    for (int step = 0; step < 400; ++step) {
        const Bill& b = kBills[pick(kBills.size())];
        const int user = kUsers[pick(kUsers.size())];
        const int date = kDates[pick(kDates.size())];
        const int amount = 5 + static_cast<int>(pick(120));
        bool ok = false;
        if (step == 200) {
            ASSERT_TRUE(moveThenLengthen());
            expectInvariants("after a change of room in the group and a night added to its line");
        }
        if (step == 300) {
            ASSERT_TRUE(continueStay());
            expectInvariants("after a guest's own booking continued his stay");
        }
        if (step == 350) {
            ASSERT_TRUE(netStayGroup());
            expectInvariants("after the group rent's bills were settled against each other");
        }
        switch (pick(19)) {
            case 0:
            case 1: ok = save(kCollectVoucher, b.id, user, amount, false, static_cast<int>(pick(3)), date); break;
            case 2: ok = save(kOutlayVoucher, b.id, user, amount / 2, true, static_cast<int>(pick(2)), date); break;
            case 3: ok = save(kAdjustVoucher, b.id, user, amount / 3, pick(2) == 0, kPayCash, date); break;
            case 4: ok = save(kInsurCollectVoucher, b.id, user, amount, false, kPayCash, date); break;
            case 5: ok = save(kInsurOutlayVoucher, b.id, user, amount / 4, true, kPayCash, date); break;
            case 6: {  // an edit of a live guest voucher to another amount
                const auto vouchers = live("0, 1, 2");
                if (vouchers.empty()) break;
                const auto [type, id] = vouchers[pick(vouchers.size())];
                std::optional<TVouchers> v = ReadVoucher(conn(), kHotel, type, id);
                const TVoucherKind& kind = type == 0 ? kCollectVoucher : type == 1 ? kOutlayVoucher : kAdjustVoucher;
                ok = save(kind, static_cast<int>(v->Bill_id.units() / db::Currency::kScale), v->User_id, amount / 2,
                          v->De, v->Pay_method, v->Voucher_date, id);
                break;
            }
            case 7:  // a guest's voucher cancelled from a cash book
                ok = cancelOne("0, 1, 2, 5, 6", pick);
                cancelled += ok;
                break;
            case 8:
            case 9: {  // a cashier hands cash of the normal or the insurance box to another
                const TCashTransferBook& book = pick(2) == 0 ? kCashTransferBook : kCashInsuranceTransferBook;
                TCashTransferRow t;
                t.Transfer_date = date;
                t.Transfer_dateH = date - 5800000;
                t.Transfer_time = 1300;
                t.User_id = user;
                t.User_ID_From = user;
                t.User_ID_To = user == kUsers[0] ? kUsers[1] : kUsers[0];
                t.Amount = db::Currency::fromInt(amount);
                ok = attempt([&] { SaveCashTransfer(m(), book, t); });
                if (ok) ++transfers;
                break;
            }
            case 10: {  // a transfer between cashiers cancelled from its list
                const bool insurance = pick(2) == 0;
                const auto ids = liveTransfers(insurance ? "CashInsuranceTransfer" : "CashTransfer");
                if (ids.empty()) break;
                const int id = ids[pick(ids.size())];
                ok = attempt(
                    [&] { CancelCashTransfer(m(), insurance ? kCashInsuranceTransferBook : kCashTransferBook, id); });
                if (ok) ++cancelled;
                break;
            }
            case 11: {  // a bill's money moved between its normal and its insurance book
                TBookTransfer t;
                t.Hotel_id = kHotel;
                t.Transfer_date = date;
                t.Transfer_dateH = date - 5800000;
                t.Transfer_time = 1400;
                t.Bill_id = db::Currency::fromInt(b.id);
                t.User_id = m().CurrentUserID();
                t.Book_ID_From = pick(2) == 0 ? kBookNormal : kBookInsurance;
                t.Book_ID_To = t.Book_ID_From == kBookNormal ? kBookInsurance : kBookNormal;
                t.Amount = db::Currency::fromInt(amount / 4);
                ok = attempt([&] { SaveBookTransfer(m(), t); });
                if (ok) ++transfers;
                break;
            }
            case 13: {  // the cashier's own box: money in or out, of either book or pay method
                const TCashBoxVoucher* kinds[] = {
                    &kCashDepositVoucher,      &kCashDrawVoucher,      &kChequeDrawVoucher, &kCreditCardDrawVoucher,
                    &kInsuranceDepositVoucher, &kInsuranceDrawVoucher, &kExpenseDrawVoucher};
                ok = box(*kinds[pick(std::size(kinds))], user, amount, date);
                break;
            }
            case 14:  // a box movement (or half of a transfer, which is refused) cancelled from its cash book
                ok = cancelOne("3, 4, 7, 8", pick);
                cancelled += ok;
                break;
            case 15:  // one payment of a guest spread over all of the guest's bills
                ok = payGroup(user, date, amount / 2, static_cast<int>(pick(3)), b.cust, 0);
                if (ok) ++grouped;
                break;
            case 16:  // one payment of the group rent, over its typed advance
                ok = payGroup(user, date, amount / 2, static_cast<int>(pick(3)), 6, kGroup);
                if (ok) ++groupRents;
                break;
            case 18: {  // a payment of the group reservation, whose header has a typed deposit
                TGrVoucher g;
                g.Hotel_id = kHotel;
                g.Voucher_date = date;
                g.Voucher_time = 1600;
                g.User_id = user;
                g.Cust_id = db::Currency::fromInt(6);
                g.Bill_id = db::Currency::fromInt(-kResGroup);
                g.Credits = db::Currency::fromInt(amount);
                g.Pay_method = kPayCash;
                ok = attempt([&] { SaveGrVoucher(m(), {{}, g.Cust_id, {}, db::Currency::fromInt(kResGroup), {}}, g); });
                if (ok) {
                    depositPaid += g.Credits;
                    ++deposits;
                }
                break;
            }
            case 17: {  // a half of a transfer opened from the vouchers preview and changed in its box form
                const auto vouchers = live("3, 4, 7, 8");
                std::vector<TVouchers> halves;
                for (const auto& [type, id] : vouchers)
                    if (std::optional<TVouchers> v = ReadVoucher(conn(), kHotel, type, id); v && v->Is_Transfer)
                        halves.push_back(*v);
                if (halves.empty()) break;
                TVouchers v = halves[pick(halves.size())];
                v.Credits = db::Currency::fromInt(amount);
                const TCashBoxVoucher& kind = v.Voucher_type == 3   ? kCashDepositVoucher
                                              : v.Voucher_type == 4 ? kCashDrawVoucher
                                              : v.Voucher_type == 7 ? kInsuranceDepositVoucher
                                                                    : kInsuranceDrawVoucher;
                ok = box(kind, v);
                ++transferEdits;
                break;
            }
            case 12: {
                const auto ids = liveTransfers("CashTransferBetweenBooks");
                if (ids.empty()) break;
                const int id = ids[pick(ids.size())];
                ok = attempt([&] { CancelBookTransfer(m(), id); });
                if (ok) ++cancelled;
                break;
            }
        }
        (ok ? saved : refused) += 1;
        if (step % 100 == 99) expectInvariants("after step " + std::to_string(step));
    }
    expectInvariants("at the end");
    // The run must have exercised every path, refusals included.
    EXPECT_GT(saved, 150);
    EXPECT_GT(transfers, 5);
    EXPECT_GT(grouped, 2);
    EXPECT_GT(groupRents, 2);
    EXPECT_GT(transferEdits, 2);
    EXPECT_GT(deposits, 2);
    EXPECT_GT(refused, 0);
    EXPECT_GT(cancelled, 5);
}

VW_INSTANTIATE_ENGINES(MoneyInvariantTest);
