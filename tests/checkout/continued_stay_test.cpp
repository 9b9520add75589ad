// A stay its guest's own booking continues, seen from every screen that shows it: the rows and the
// nights billed, what is still free around it, the board's hover, Edit Rent, the check-out form, the
// invoice, the group's header and invoice, and the guest's ledger.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../shell/master_fixture.h"
#include "board/change_room_save.h"
#include "board/group_rent_save.h"
#include "board/master_layout.h"
#include "board/rent_form.h"
#include "board/rent_save.h"
#include "board/rent_services.h"
#include "board/session_board.h"
#include "cash/voucher_book.h"
#include "checkout/checkout_close.h"
#include "checkout/checkout_form.h"
#include "checkout/checkout_forms.h"
#include "checkout/group_checkout_close.h"
#include "database/schema.h"
#include "foundation/business_days.h"
#include "foundation/dates.h"
#include "platform/web/grid.h"
#include "reports/group_prints.h"
#include "reports/invoice_prints.h"
#include "reports/reports_fixture.h"
#include "reservations/res_save.h"
#include "session/availability.h"
#include "session/balance_texts.h"
#include "session/bill_figures.h"
#include "session/group_dues.h"
#include "session/session_text.h"
#include "session/settings.h"
#include "shell/main_form.h"
#include "support/currency_print.h"
#include "support/db_snapshot.h"
#include "support/print_slots.h"

using db::Currency;

namespace {

constexpr int kGuest = 5;

Currency money(int whole) {
    return Currency::fromInt(whole);
}

// Hotel 1 on 1 July 2024 at 09:05, a business day from 06:00 to 14:00, 15 % VAT: single units 101 to
// 104 (type 1) and suites 201 to 203 (type 2), a day at 100; guest 5 and another guest 6.
class ContinuedStayTest : public mastertest::MasterFormTest {
protected:
    static void SetUpTestSuite() { registerSchemaFunctions(); }

    ContinuedStayTest() {
        useDefaultBusinessDay();
        m().SetupData.Taxpercentage = money(15);
        m().SetupData.RoomHasSingleBillCustomer = true;
        exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (1, 'H')");
        for (auto [type, name] : {std::pair{1, "Single"}, {2, "Suite"}})
            exec(
                "INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e, Image_id, UCapacityMax) VALUES (1, ?, "
                "?, ?, 1, 4)",
                {type, name, name});
        int gx = 4;
        for (auto [unit, type] :
             {std::pair{"101", 1}, {"102", 1}, {"103", 1}, {"104", 1}, {"201", 2}, {"202", 2}, {"203", 2}}) {
            exec(
                "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id, UCurrCapacity, UCapacityMax, Gx, Gy, "
                "Use_day, Rate_day, RMax_day) VALUES (1, ?, ?, 0, 1, 4, ?, 4, ?, 100, 150)",
                {unit, type, gx, true});
            gx += 60;
        }
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 5, 'Guest')");
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 6, 'Other')");
        RegisterRoomBoard();
        RegisterRentForms();
        RegisterCheckOutForms();
        ts().run([] { MainForm().show(); });
    }
    ~ContinuedStayTest() override {
        for (const char* item : {"opCheckIn", "opEditRent", "opInfo", "opCheckOut", "AskCheckOutOrExtend"})
            SetUnitMenuAction(item, {});
    }

    static void at(int day, int hhmm) { atDate(20240700 + day, hhmm); }
    static void atDate(int date, int hhmm) {
        SetClock([t = sessiontest::moment(date / 10000, date / 100 % 100, date % 100, hhmm / 100, hhmm % 100)] {
            return t;
        });
    }

    // Guest 5's group of the given units of type 1 (one line, two nights at 100 from now); its number.
    Currency checkInGroup(int units) {
        TGroupRentHeader h;
        h.Cust_id = money(kGuest);
        h.Date_in = TodayDateInt();
        TGroupRentLine l;
        l.Unit_type = 1;
        l.Rate = money(100);
        l.Freq = 2;
        l.RequiredRentedUnits = units;
        l.Date_in = TodayDateInt();
        l.Time_in = NowTimeInt();
        std::vector<TGroupRentLine> lines{l};
        TGroupRentSaveResult saved;
        ts().run([&] {
            ASSERT_FALSE(PlanGroupRent(m(), h, lines, {}));
            saved = SaveGroupRent(m(), h, lines);
        });
        EXPECT_TRUE(saved.Ok) << saved.English;
        return saved.Main_Bill_id;
    }
    // Guest 5 checked in on the unit for two nights, paying `paid` in cash.
    void checkIn(const char* unit, int paid = 0) {
        TRentSaveResult saved;
        ts().run([&] {
            TRentRow row = NewRentRow(m(), unit);
            row.Cust_id = money(kGuest);
            row.Freq = 2;
            ApplyDateOut(m(), row);
            TRentPayment p;
            p.Paid = money(paid);
            saved = SaveRent(m(), row, false, {}, p);
        });
        ASSERT_TRUE(saved.Ok) << saved.English;
    }
    // Guest 5 books the unit himself for two nights (or more) at 90 from the day, as the reservation
    // form does: the code its availability check gave (a code other than 0 asks the clerk a question).
    int book(const std::string& unit, int from, int nights = 2) {
        int code = -9;
        TResSaveResult saved;
        ts().run([&] {
            TResRow row = NewResRow(m(), unit);
            row.Cust_id = money(kGuest);
            row.Date_in = from;
            row.Date_inH = SwitchCalendarDate(from);
            row.Rate = money(90);
            row.Freq = nights;
            ApplyResDailyRates(row);
            ApplyResDateOut(row);
            code = ResUnitStatus(m(), row, TResTable::Live);
            saved = SaveReservation(m(), row, TResTable::Live, code);
        });
        EXPECT_TRUE(saved.Ok) << saved.English;
        return code;
    }

    // Guest 5 pays the amount in cash on his live booking of the unit, as the collection voucher does.
    void payBooking(const std::string& unit, int amount) {
        const Currency trans =
            figure("SELECT Trans_id FROM Reservations WHERE Unit_id = ? AND Deleted = ?", {unit, false});
        TVouchers v;
        v.Hotel_id = 1;
        v.Voucher_date = TodayDateInt();
        v.Voucher_dateH = SwitchCalendarDate(v.Voucher_date);
        v.Voucher_time = NowTimeInt();
        v.Bill_id = -trans;
        v.Cust_id = money(kGuest);
        v.User_id = m().CurrentUserID();
        v.Credits = money(amount);
        v.Pay_method = kPayCash;
        ts().run([&] { SaveVoucher(m(), kCollectVoucher, v); });
        ASSERT_EQ(figure("SELECT Credits FROM Vouchers WHERE Bill_id = ?", {-trans}), money(amount)) << lastMessage();
    }

    // The board computed for one unit, extensions written, as after a save on it.
    void recompute(const std::string& unit) {
        ts().run([&] { board::RecomputeSessionBoard(m(), unit); });
    }

    // The page's Refresh: the board recomputed, extensions written.
    TMasterLayout& refresh() {
        TMasterLayout* b = nullptr;
        ts().run([&] {
            MainForm().btnRefreshClick();
            b = dynamic_cast<TMasterLayout*>(MainForm().Board());
        });
        if (!b) throw std::runtime_error("no board");
        return *b;
    }
    TVireltanUnit& tile(TMasterLayout& b, const std::string& unit) {
        auto* t = dynamic_cast<TVireltanUnit*>(b.FindUnit(unit));
        if (!t) throw std::runtime_error("no tile " + unit);
        return *t;
    }

    // Edit Rent from the board's unit menu: the text typed into the box, then Save.
    void editRent(const std::string& unit, web::NumberEdit& (*box)(TRenTuniEdit&), const std::string& text) {
        TMasterLayout& board = refresh();
        ts().fire(tile(board, unit), "contextmenu", {{"x", 1}, {"y", 1}});
        ts().click(board.opMenu.get<web::MenuItem>("opEditRent"));
        TRenTuniEdit* edit = shown<TRenTuniEdit>();
        ASSERT_NE(edit, nullptr);
        ts().type(box(*edit), text).fire(box(*edit), "change");
        ts().click(edit->btnSave);
        ts().closeForm(*edit);
    }

    Currency figure(const std::string& sql, const db::Params& params = {}) {
        const db::Variant v = scalar(sql, params);
        return v.isNull() ? Currency() : v.toCurrency();
    }
    Currency billOf(const std::string& unit) {
        return figure("SELECT Bill_id FROM Bills_b WHERE Unit_id = ? AND Row_id = 1", {unit});
    }
    Currency total(Currency bill) { return figure("SELECT Total_cost FROM Bills_a WHERE Bill_id = ?", {bill}); }
    Currency credits(Currency bill) { return figure("SELECT Credits FROM Bills_a WHERE Bill_id = ?", {bill}); }
    // What guest 5 owes by his ledger's last month.
    Currency ledger() {
        const db::Recordset rs = conn().query(
            "SELECT End_debits, End_credits FROM Cust_ledger WHERE Hotel_id = 1 AND Cust_id = ? ORDER BY Year_id DESC, "
            "Month_id DESC",
            {kGuest});
        if (rs.empty()) return {};
        return rs.value(0, 0).toCurrency() - rs.value(0, 1).toCurrency();
    }
    // The check-out of the unit's first stay row now.
    TCheckOutPost leavingNow(const char* unit) {
        TCheckOutPost out;
        out.BillId = billOf(unit);
        out.RowId = 1;
        out.DateOut = TodayDateInt();
        out.DateOutH = SwitchCalendarDate(out.DateOut);
        out.TimeOut = NowTimeInt();
        return out;
    }
    // Laundry for 2 x 15 on the day, through the services form.
    void addLaundry(Currency bill, int day) {
        if (count("SELECT COUNT(*) FROM Lists WHERE List_Id = 5 AND Item_Id = 1") == 0)
            exec(
                "INSERT INTO Lists (Hotel_id, List_Id, Item_Id, Name_a, Name_e) VALUES (1, 5, 1, 'Laundry', "
                "'Laundry')");
        ts().run([&] { OpenRentServices(bill); });
        TRentServices* services = shown<TRentServices>();
        ASSERT_NE(services, nullptr);
        ts().click(services->btnAdd);
        ts().run([&] {
            services->ds.setField("Service_id", 1);
            services->ds.setField("Service_date", day);
            services->ds.setField("Qty", money(2));
            services->ds.setField("Cost", money(15));
        });
        ts().click(services->btnSave);
        ts().closeForm(*services);
    }
    // The group's header (as the group rent form shows it), its invoice and the sum of its bills are
    // the one figure; the guest's ledger is what he owes.
    void expectGroupFigure(Currency group, Currency expected) {
        TGroupDues invoice;
        ts().run([&] { CalcGroupDues(m(), 1, m().CurrentUserID(), group, {}, 0, 0, false, invoice); });
        EXPECT_EQ(figure("SELECT Total_Cost FROM Bills_AMainGroups WHERE Main_Bill_id = ?", {group}), expected)
            << "the group's header";
        EXPECT_EQ(invoice.TotalAfterTaxes, expected) << "the group's invoice";
        EXPECT_EQ(figure("SELECT SUM(Total_cost) FROM Bills_a WHERE Main_Bill_id = ?", {group}), expected)
            << "the group's bills";
        EXPECT_EQ(ledger(), owed());
    }
    // What guest 5 owes by his bills, his bookings still waiting and his payments.
    Currency owed() {
        return figure("SELECT SUM(Total_cost) FROM Bills_a WHERE Hotel_id = 1 AND Cust_id = ?", {kGuest}) +
               figure("SELECT SUM(Rate * Freq) FROM Reservations WHERE Hotel_id = 1 AND Cust_id = ? AND Deleted = ?",
                      {kGuest, false}) -
               figure("SELECT SUM(Credits - Debits) FROM Vouchers WHERE Hotel_id = 1 AND Cust_id = ? AND Deleted = ?",
                      {kGuest, false});
    }

    // Whether the unit is free for another guest: a booking of the night (the reservation form's
    // check), and a rent from now to tomorrow's check-out (the rent form's and the group rent
    // search's checks).
    bool bookable(const std::string& unit, int night) {
        const TCheckOutMoment end = RentCheckOutDateTime(DaySettingsOf(m().SetupData), IncDaysDateInt(night, 1));
        int code = -9, rented = 0, reserved = 0;
        ts().run([&] {
            code = CheckUnitStatus(m(), 1, night, m().SetupData.DayStart, end.Date, end.Time, unit, rented, reserved,
                                   money(-999), true);
        });
        return code == uaFree;
    }
    struct RentNow {
        int single = -9;  // the rent form's
        int group = -9;   // the group rent search's
    };
    RentNow rentableNow(const std::string& unit) {
        const int tonight = RentDayBounds(DaySettingsOf(m().SetupData), TodayDateInt(), NowTimeInt()).FirstDate;
        const TCheckOutMoment end = RentCheckOutDateTime(DaySettingsOf(m().SetupData), IncDaysDateInt(tonight, 1));
        RentNow r;
        std::string lines;
        ts().run([&] {
            int rented = 0, reserved = 0;
            r.single = CheckUnitStatus(m(), 1, TodayDateInt(), NowTimeInt(), end.Date, end.Time, unit, rented, reserved,
                                       Currency(), false);
            ASSERT_TRUE(CheckUnitsStatus(m(), 1, TodayDateInt(), NowTimeInt(), end.Date, end.Time, "0", money(800000),
                                         TUnitRequest::Rent, lines));
        });
        for (const TunitCheck& u : ParseUnitsStatus(lines).unitCheck)
            if (u.Unit_id == unit) r.group = u.UnitStatus;
        return r;
    }
};

// Guest 5 holds a group stay on 101 to 103 and single stays on 201 to 203 (paying 100 on 201), all
// two nights from 09:05 on 1 July: each leaves at 14:00 on the 3rd. At 15:00 on the 1st he books
// each unit again himself, two nights at 90: from the 3rd (the day the stay ends), the 4th (the day
// after) or the 8th (later). The board is refreshed then, on the 3rd before its day starts at 06:00,
// in its morning and after its day end, and on the 4th after its day end. A booking continues its
// stay only once the stay's row has closed for it (from the minute before the day of its first night
// starts); until then every screen shows the stay as checked in, and at every moment each night is
// held once and billed once, and the group's header, invoice and bills are one figure.
TEST_P(ContinuedStayTest, AGuestsOwnBookingContinuesHisStayOnlyOnceItsRowHasClosed) {
    const Currency group = checkInGroup(3);
    checkIn("201", 100);
    checkIn("202");
    checkIn("203");
    struct Case {
        const char* unit;
        int bookedFrom;  // July
        bool inGroup;
    };
    const Case cases[] = {{"101", 3, true},  {"102", 4, true},  {"103", 8, true},
                          {"201", 3, false}, {"202", 4, false}, {"203", 8, false}};
    at(1, 1500);
    for (const Case& c : cases)
        EXPECT_EQ(book(c.unit, 20240700 + c.bookedFrom), uaFree)
            << c.unit << ": a booking that shares no night with the stay asks no question";

    struct Moment {
        int day, time;
        // Per case: the stay's rows, its open row's date in and date out, its stay cost, the nights
        // of 1 to 8 July held for another guest ('x'), and the rent the check-out form shows now.
        struct Expect {
            int rows, dateIn, dateOut, cost;
            const char* held;
            int rent;
        };
        std::map<std::string, Expect> expect;
        int group;  // the group's header, its invoice and its bills, with VAT
    };
    const Moment::Expect stay = {1, 20240701, 20240703, 200, "", 0};
    auto as = [&](const char* held, int rent) {
        Moment::Expect e = stay;
        e.held = held;
        e.rent = rent;
        return e;
    };
    const char *day3 = "xxxx....", *day4 = "xx.xx...", *day8 = "xx.....x";
    // A group unit and the single stay booked again from the same day fare alike.
    auto alike = [](const Moment::Expect& from3, const Moment::Expect& from4, const Moment::Expect& from8) {
        return std::map<std::string, Moment::Expect>{{"101", from3}, {"102", from4}, {"103", from8},
                                                     {"201", from3}, {"202", from4}, {"203", from8}};
    };
    // Every stay running, with the rent of the nights stayed so far.
    auto running = [&](int rent) { return alike(as(day3, rent), as(day4, rent), as(day8, rent)); };
    const Moment moments[] = {
        // The afternoon of the booking: one night stayed.
        {1, 1500, running(100), 690},
        // The last night, before the 3rd's day starts: two nights stayed, nothing continued.
        {3, 500, running(200), 690},
        // The morning of the 3rd: a booking from the 3rd has continued its stay from the day start of
        // the 3rd (its row closed at 05:59); the other stays run on until their day end.
        {3, 1000, alike({2, 20240703, 20240705, 380, day3, 200}, as(day4, 200), as(day8, 200)), 897},
        // After the day end: the other guests, still in, stay on a night at its extra-day rate, on the
        // group's header as on its invoice and bills.
        {3, 1500,
         alike({2, 20240703, 20240705, 380, day3, 290}, {1, 20240701, 20240704, 300, "xxxxx...", 300},
               {1, 20240701, 20240704, 300, "xxx....x", 300}),
         1127},
        // After the day end of the 4th: the booking from the 4th continues the stay the board had
        // extended to it; the stay booked again from the 8th runs on another night.
        {4, 1500,
         alike({2, 20240703, 20240705, 380, day3, 380}, {2, 20240704, 20240706, 480, "xxxxx...", 390},
               {1, 20240701, 20240705, 400, "xxxx...x", 400}),
         1449},
    };

    for (const Moment& when : moments) {
        at(when.day, when.time);
        // Twice: a Refresh also brings a checked-out row's moment out back to now when it lies ahead.
        refresh();
        TMasterLayout& board = refresh();
        for (const Case& c : cases) {
            if (!when.expect.count(c.unit)) continue;
            const Moment::Expect& e = when.expect.at(c.unit);
            SCOPED_TRACE(std::string(c.unit) + " on " + std::to_string(when.day) + " at " + std::to_string(when.time));
            const Currency bill = billOf(c.unit);
            // The rows: one open row, named by the unit; the stay's cost is every night once.
            EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Bill_id = ?", {bill}), e.rows);
            const db::Recordset open = conn().query(
                "SELECT Row_id, Date_in, Date_out, Date_inH, Main_Bill_id FROM Bills_b WHERE Bill_id = ? AND "
                "Checked_out = ?",
                {bill, false});
            ASSERT_EQ(open.recordCount(), 1u);
            EXPECT_EQ(open.value(0, 1).toInt(), e.dateIn);
            EXPECT_EQ(open.value(0, 2).toInt(), e.dateOut);
            EXPECT_EQ(open.value(0, 3).toInt(), SwitchCalendarDate(e.dateIn));
            EXPECT_EQ(open.value(0, 4).toCurrency(), c.inGroup ? group : Currency());
            EXPECT_EQ(count("SELECT Row_id FROM Units WHERE Unit_id = ?", {c.unit}), open.value(0, 0).toInt());
            EXPECT_EQ(figure("SELECT SUM(Cost) FROM Bills_b WHERE Bill_id = ?", {bill}), money(e.cost));
            // The unit is held for every night of the stay and of the guest's booking, and for
            // nothing else; for tonight it is rented to nobody else, from the rent form or the
            // group search.
            const int tonight = RentDayBounds(DaySettingsOf(m().SetupData), TodayDateInt(), NowTimeInt()).FirstDate;
            for (int night = tonight; night <= 20240708; night = IncDaysDateInt(night, 1))
                EXPECT_EQ(!bookable(c.unit, night), e.held[night % 100 - 1] == 'x') << "the night of " << night;
            const RentNow now = rentableNow(c.unit);
            EXPECT_EQ(now.single, uaFullByRents);
            EXPECT_NE(now.group, uaFree);

            // The hover: his check-in, and what the bill owes.
            const Currency dues = total(bill) - credits(bill);
            ts().fire(tile(board, c.unit), "mouseenter");
            EXPECT_EQ(board.HoverValues.at("lblCheckIN")->caption(), DateIntToDashText(m(), e.dateIn));
            EXPECT_EQ(board.HoverValues.at("lblTotal")->caption(), web::fmt::moneyText(total(bill)));
            EXPECT_EQ(board.HoverValues.at("lblDues")->caption(), web::fmt::moneyText(dues));
            // Edit Rent: the open row with its Hijri date, and the bill's dues.
            ts().fire(tile(board, c.unit), "contextmenu", {{"x", 1}, {"y", 1}});
            ts().click(board.opMenu.get<web::MenuItem>("opEditRent"));
            TRenTuniEdit* edit = shown<TRenTuniEdit>();
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->lblDateInH.caption(), DateIntToDashText(SwitchCalendarDate(e.dateIn), false));
            EXPECT_EQ(edit->xBill_dues.text(), BillBalanceText(m(), bill));
            ts().closeForm(*edit);
            // The check-out form bills the nights stayed, whatever was paid.
            ts().fire(tile(board, c.unit), "contextmenu", {{"x", 1}, {"y", 1}});
            ts().click(board.opMenu.get<web::MenuItem>("opCheckOut"));
            TCheckOut* out = shown<TCheckOut>();
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(out->xTotalCost_b_.caption(), web::fmt::moneyText(money(e.rent)));
            ts().closeForm(*out);
            // The invoice's recalculation finds the bill as written.
            ts().run([&] { ASSERT_TRUE(ReCalcBill(m(), 1, bill)); });
            EXPECT_EQ(total(bill), dues + credits(bill));
        }
        // The group's header, its invoice and its bills; the guest's ledger.
        expectGroupFigure(group, money(when.group));
    }
}

// Under each of seven day settings, in a month of its own from May, guest 5 checks in on five units in the first
// minutes of the 1st's business day for two nights at 100, and books each again himself from the day
// the stay ends, the 3rd, for three nights at 90, paying 50 on the booking. The stay's row closes for
// the booking at C, the earlier of the moment a stay whose last day is the 3rd checks out and the
// minute before the 3rd's business day starts. Each unit is computed first at another moment: a
// minute before C and then at C; on the evening of the 3rd; the next morning; two days later; and
// two days later after the board, not reading the booking (as an earlier build did not), had already
// extended the stay into the booking's nights. Before C the stay runs untouched; from C on, the stay
// row bills the 1st and the 2nd and the booking's row the 3rd to the 5th, each night once, the booking
// has ended with its 50 on the bill, and the bill, its recalculation and the ledger are one figure.
TEST_P(ContinuedStayTest, AGuestsOwnBookingContinuesHisStayFromTheMomentItsRowClosesUnderAnyDaySettings) {
    struct Setting {
        const char* name;
        bool check;
        int start, end;
        TDayMoment close;  // C: its day of the month and its time
    };
    const Setting settings[] = {
        {"no day check", false, 600, 1400, {2, 2359}},   {"06:00 to 14:00", true, 600, 1400, {3, 559}},
        {"02:00 to 20:00", true, 200, 2000, {2, 2000}},  {"14:00 to 12:00", true, 1400, 1200, {3, 1200}},
        {"22:00 to 10:00", true, 2200, 1000, {3, 2159}}, {"12:00 to 12:00", true, 1200, 1200, {3, 1159}},
        {"00:00 to 00:00", true, 0, 0, {2, 2359}},
    };
    const Currency nightly = money(100), booked = money(90);
    int month = 0;
    for (const Setting& s : settings) {
        SCOPED_TRACE(s.name);
        m().SetupData.UseDayCheck = s.check;
        m().SetupData.DayStart = s.start;
        m().SetupData.DayEnd = s.end;
        const TDaySettings day = DaySettingsOf(m().SetupData);
        const auto date = [month](int d) { return 20240500 + 100 * month + d; };
        const TDayMoment close{date(s.close.Date), s.close.Time};
        ++month;
        std::vector<std::string> units;
        for (int u = 1; u <= 5; ++u) {
            units.push_back(std::to_string(1000 + 10 * month + u));
            exec(
                "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id, UCurrCapacity, UCapacityMax, Use_day, "
                "Rate_day, RMax_day) VALUES (1, ?, 1, 0, 1, 4, ?, 100, 150)",
                {units.back(), true});
        }
        atDate(date(1), s.check ? s.start + 5 : 905);
        for (const std::string& unit : units) {
            checkIn(unit.c_str());
            EXPECT_EQ(book(unit, date(3), 3), uaFree) << unit;
            payBooking(unit, 50);
        }

        const auto liveBooking = [&](const std::string& unit) {
            return count("SELECT COUNT(*) FROM Reservations WHERE Unit_id = ? AND Deleted = ?", {unit, false}) == 1;
        };
        const auto stayCost = [&](const std::string& unit) {
            return figure("SELECT SUM(Cost) FROM Bills_b WHERE Bill_id = ?", {billOf(unit)});
        };
        const auto expectUntouched = [&](const std::string& unit) {
            SCOPED_TRACE(unit + " before its row closes");
            EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Bill_id = ?", {billOf(unit)}), 1);
            EXPECT_EQ(stayCost(unit), nightly * 2);
            EXPECT_TRUE(liveBooking(unit));
            EXPECT_EQ(ledger(), owed());
        };
        const auto expectContinued = [&](const std::string& unit) {
            SCOPED_TRACE(unit + " continued");
            const Currency bill = billOf(unit);
            const db::Recordset rows = conn().query(
                "SELECT Checked_out, Date_in, Time_in, Date_out, Time_out, Cost, Rate FROM Bills_b WHERE Bill_id = ? "
                "ORDER BY Row_id",
                {bill});
            ASSERT_EQ(rows.recordCount(), 2u);
            const auto at = [&](std::size_t r, std::size_t c) { return static_cast<int>(rows.value(r, c).toInt()); };
            // The stay's row closed at C, billing the 1st and the 2nd; the booking's row bills from the 3rd.
            EXPECT_TRUE(rows.value(0, 0).toBool());
            EXPECT_EQ((TDayMoment{at(0, 3), at(0, 4)}), close);
            EXPECT_EQ(RentDayBounds(day, at(0, 3), at(0, 4)).LastDate, date(2));
            EXPECT_EQ(rows.value(0, 5).toCurrency(), nightly * 2);
            EXPECT_FALSE(rows.value(1, 0).toBool());
            EXPECT_EQ(RentDayBounds(day, at(1, 1), at(1, 2)).FirstDate, date(3));
            EXPECT_EQ(rows.value(1, 5).toCurrency(), booked * 3);
            EXPECT_EQ(rows.value(1, 6).toCurrency(), booked);
            // The booking has ended, its payment on the bill.
            EXPECT_FALSE(liveBooking(unit));
            EXPECT_EQ(credits(bill), money(50));
            // The bill as its recalculation gives it, and the guest's ledger by it.
            const Currency written = total(bill);
            EXPECT_EQ(written, (nightly * 2 + booked * 3) * 115 / 100);
            ts().run([&] { ASSERT_TRUE(ReCalcBill(m(), 1, bill)); });
            EXPECT_EQ(total(bill), written);
            EXPECT_EQ(ledger(), owed());
        };

        // A minute before C, and at C.
        atDate(MinuteBefore(close).Date, MinuteBefore(close).Time);
        recompute(units[0]);
        expectUntouched(units[0]);
        atDate(close.Date, close.Time);
        recompute(units[0]);
        expectContinued(units[0]);
        // The evening of the 3rd.
        atDate(date(3), 2300);
        recompute(units[1]);
        expectContinued(units[1]);
        // The next morning.
        atDate(date(4), 800);
        recompute(units[2]);
        expectContinued(units[2]);
        // Two days later; and two days later once the board had extended the stay past its booking.
        atDate(date(5), 800);
        recompute(units[3]);
        expectContinued(units[3]);
        exec("UPDATE Reservations SET Deleted = ? WHERE Unit_id = ?", {true, units[4]});
        recompute(units[4]);
        EXPECT_GT(stayCost(units[4]), nightly * 2) << "the stay was extended into the booking's nights";
        exec("UPDATE Reservations SET Deleted = ? WHERE Unit_id = ?", {false, units[4]});
        recompute(units[4]);
        expectContinued(units[4]);
    }
}

// Guest 5's group on 101 to 104, two nights from 09:05 on 1 July. On the 2nd each of its stays is
// changed another way: 101 moves to 201, a unit of a dearer day; Edit Rent gives 102 a night more; 103
// leaves early through the check-out form and 104 through the group check-out, the group still open.
// After each the group's header is its invoice and its bills; a service is on the bills alone, the
// header holding the stays' rent with its taxes.
TEST_P(ContinuedStayTest, AGroupsHeaderFollowsEveryChangeOfItsStays) {
    const Currency group = checkInGroup(4);
    exec("UPDATE Units SET Rate_day = 120 WHERE Unit_id = '201'");
    const auto bills = [&] { return figure("SELECT SUM(Total_cost) FROM Bills_a WHERE Main_Bill_id = ?", {group}); };
    expectGroupFigure(group, money(920));
    at(2, 1000);
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"101 moves to 201",
         [&] {
             TRoomChangeResult moved;
             ts().run([&] {
                 const TRoomChangeCurrent cur = LoadRoomChangeCurrent(m(), billOf("101"), 1);
                 TRoomChangeNew nw = NewRoomChangeRow(m(), cur);
                 ASSERT_FALSE(ChooseRoomChangeUnit(m(), cur, nw, "201: Suite"));
                 moved = SaveRoomChange(
                     m(), cur, nw, DefaultCalcLastDay(DaySettingsOf(m().SetupData), cur, TodayDateInt(), NowTimeInt()),
                     Currency());
             });
             ASSERT_TRUE(moved.Ok) << moved.English;
         }},
        {"Edit Rent gives 102 a night more",
         [&] {
             editRent(
                 "102", [](TRenTuniEdit& e) -> web::NumberEdit& { return e.xFreq; }, "3");
             ASSERT_EQ(count("SELECT Freq FROM Bills_b WHERE Unit_id = '102'"), 3) << lastMessage();
         }},
        {"103 leaves through the check-out form", [&] { ts().run([&] { CloseStay(m(), leavingNow("103"), true); }); }},
        {"104 leaves through the group check-out",
         [&] { ts().run([&] { EXPECT_FALSE(CloseGroupUnit(m(), group, leavingNow("104"), true).GroupClosed); }); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        const Currency before = bills();
        change();
        EXPECT_NE(bills(), before);
        expectGroupFigure(group, bills());
    }

    const Currency header = figure("SELECT Total_Cost FROM Bills_AMainGroups WHERE Main_Bill_id = ?", {group});
    addLaundry(billOf("102"), 20240702);
    EXPECT_EQ(bills(), header + money(30) + money(30) * 15 / 100) << lastMessage();
    EXPECT_EQ(figure("SELECT Total_Cost FROM Bills_AMainGroups WHERE Main_Bill_id = ?", {group}), header);
}

// No taxes, and totals rounded to whole units: Edit Rent gives each stay of a group of two a rate of
// 100.20 for its two nights. Each bill still comes to 200, its figures unmoved, but the stays' rent
// grows by 0.40 each time: the group's header follows its rows, 400 after the first and 401 after the
// second.
TEST_P(ContinuedStayTest, AGroupsHeaderFollowsItsRowsWhenTheirBillsRoundTheChangeAway) {
    m().SetupData.Taxpercentage = {};
    m().SetupData.UseTotalsAproxNearstInt = true;
    const Currency group = checkInGroup(2);
    const auto header = [&] {
        return figure("SELECT Total_Cost FROM Bills_AMainGroups WHERE Main_Bill_id = ?", {group});
    };
    EXPECT_EQ(header(), money(400));
    at(2, 1000);
    for (auto [unit, expected] : {std::pair{"101", 400}, {"102", 401}}) {
        SCOPED_TRACE(unit);
        editRent(
            unit, [](TRenTuniEdit& e) -> web::NumberEdit& { return e.xRate; }, "100.20");
        EXPECT_EQ(figure("SELECT Cost FROM Bills_b WHERE Unit_id = ?", {unit}), money(20040) / 100) << lastMessage();
        EXPECT_EQ(total(billOf(unit)), money(200));
        EXPECT_EQ(header(), money(expected));
    }
}

// The invoices of every kind of stay are previewed and printed: the open and the final stay invoice of
// each bill, the group's invoice. Both recalculate the bill first, and on a bill the system wrote
// that finds nothing to change: the bills, their rows, the services and the guest's ledger stay as
// they were. The stays, all of guest 5 from 09:05 on 1 July for two nights: 101 in a group; 201
// part paid; 202 with services; 203, which his own booking from the 3rd continues; 204 and 205 left
// on the 2nd at noon, 204 with 40 off. After the day end of the 3rd the board has extended 101, 201
// and 202 by the night their guests stayed on.
TEST_P(ContinuedStayTest, AnInvoicePrintFindsNothingToChange) {
    reportstest::copyShippedLayouts(std::filesystem::path(m().FilesPath) / "Reports");
    // The upgrade adds the guest's VAT number to every company database; the final invoice names it.
    exec("ALTER TABLE Customers ADD VAT_NO VARCHAR(50)");
    for (const char* unit : {"204", "205"})
        exec(
            "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id, UCurrCapacity, UCapacityMax, Use_day, "
            "Rate_day, RMax_day) VALUES (1, ?, 2, 0, 1, 4, ?, 100, 150)",
            {unit, true});
    const Currency group = checkInGroup(1);
    checkIn("201", 100);
    for (const char* unit : {"202", "203", "204", "205"}) checkIn(unit);
    addLaundry(billOf("202"), 20240701);
    ASSERT_EQ(count("SELECT COUNT(*) FROM Bills_c"), 1) << lastMessage();

    const auto printsChangeNothing = [&](const std::string& when) {
        SCOPED_TRACE(when);
        const db::Recordset bills = conn().query("SELECT Bill_id FROM Bills_a ORDER BY Bill_id");
        ASSERT_EQ(bills.recordCount(), 6u);
        std::vector<std::function<void()>> prints;
        for (std::size_t r = 0; r < bills.recordCount(); ++r) {
            const std::int64_t bill = bills.value(r, 0).toInt();
            prints.emplace_back([bill] { PrintRep403(false, bill); });
            prints.emplace_back([bill] { PrintRep467(false, bill); });
        }
        prints.emplace_back([&] { PrintRep471(false, group.truncated()); });
        for (std::size_t i = 0; i < prints.size(); ++i) {
            const testsupport::DbSnapshot before = testsupport::takeSnapshot(conn());
            ts().run(prints[i]);
            EXPECT_EQ(testsupport::snapshotDifference(before, testsupport::takeSnapshot(conn())), "")
                << "print " << i << " of " << prints.size();
        }
        if (std::getenv("VW_SOURCE_DIR")) {
            EXPECT_EQ(printtest::pdfCount(ts().session().folder()), static_cast<int>(prints.size()));
        }
        for (const auto& f : std::filesystem::directory_iterator(ts().session().folder()))
            if (f.path().extension() == ".pdf") std::filesystem::remove(f.path());
    };

    at(1, 1500);
    EXPECT_EQ(book("203", 20240703), uaFree);
    refresh();
    refresh();  // a Refresh also brings a checked-out row's moment out back to now when it lies ahead
    printsChangeNothing("the afternoon of the booking");

    at(2, 1200);
    for (auto [unit, discount] : {std::pair{"204", 40}, {"205", 0}}) {
        TCheckOutPost out = leavingNow(unit);
        out.Discount = money(discount);
        ts().run([&] { CloseStay(m(), out, true); });
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_a WHERE Checked_out = ? AND Special_disc = 40", {true}), 1);
    printsChangeNothing("the day two guests left");

    at(3, 1500);
    refresh();
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Unit_id = '203'"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Bills_b WHERE Unit_id IN ('101', '201', '202') AND Date_out = 20240704"), 3);
    printsChangeNothing("after the day end of the 3rd");
    EXPECT_EQ(ledger(), owed());
}

INSTANTIATE_TEST_SUITE_P(Engines, ContinuedStayTest, ::testing::ValuesIn(testsupport::testEngines()));

}  // namespace
