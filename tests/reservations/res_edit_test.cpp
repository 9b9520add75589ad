/*
 * Exercises reservation saving at two levels: first the functions that fill, check, save and
 * announce a row, then the edit form that a clerk works with. The row tests take a fresh row from
 * the master, alter some fields and look at the returned result and at the tables. The form tests
 * inherit the same hotel data, add the board and the forms, and then type, fire change events,
 * click and answer dialogs. Functions that take the master run inside the session's run call. The
 * guest's balance in Customers serves in both halves as the measure of what a save did to the
 * ledger.
 */
#include "reservations/res_edit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "../shell/master_fixture.h"
#include "board/master_layout.h"
#include "cash/voucher_collect.h"
#include "reservations/res_save.h"
#include "reservations/reservation_forms.h"
#include "session/availability.h"
#include "session/settings.h"
#include "shell/main_form.h"

using db::Currency;
using mastertest::rights;

namespace {

// Hotel 1 at 09:05 on 1 July 2024: units 101 and 102 for one person (day 100, week 700, month 3000),
// guest 5 (two phone numbers) and guest 6 (blocked).
class ResTest : public mastertest::MasterFormTest {
protected:
    // The numbers chosen here come back in the expectations below: rate 100 with one day gives a
    // balance of 100, and Image_id 7 gives the picture Room_07.ico. The clock value 905 lies
    // between DayStart 600 and DayEnd 1400, and a new row starts on 1 July.
    ResTest() {
        m().SetupData.UseDayCheck = true;
        m().SetupData.DayStart = 600;
        m().SetupData.DayEnd = 1400;
        exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (1, 'H')");
        exec(
            "INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e, Image_id, UCapacityMax) "
            "VALUES (1, 1, 'مفرد', 'Single', 7, 1)");
        // Both units take one person only, so a single overlapping stay is enough to fill a unit
        // and raise a conflict. The flag is bound as a parameter, which keeps engine-dependent
        // boolean literals out of the SQL.
        for (auto [unit, gx] : {std::pair{"101", 4}, {"102", 92}})
            exec(
                "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id, UCurrCapacity, UCapacityMax, Gx, Gy, "
                "Use_day, Rate_day, Rate_week, Rate_month) VALUES (1, ?, 1, 0, 1, 1, ?, 4, ?, 100, 700, 3000)",
                {unit, gx, true});
        // Phone_1 holds two numbers separated by a space; the notice test expects the text message
        // to go to the first, 0501.
        exec(
            "INSERT INTO Customers (Hotel_id, Cust_id, Cust_name, Phone_1, Cust_Email) "
            "VALUES (1, 5, 'Guest', '0501 0502', 'g@x.test')");
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name, Is_blocked) VALUES (1, 6, 'Blocked', ?)", {true});
    }

    // Gives a row that can be saved as it stands: the defaults for the unit plus guest 5. Tests of
    // a missing or different guest overwrite Cust_id afterwards.
    TResRow newRow(const char* unit = "101") {
        TResRow r;
        ts().run([&] { r = NewResRow(m(), unit); });
        r.Cust_id = Currency::fromInt(5);
        return r;
    }
    // The last argument is the conflict code that the operator has already agreed to; 0 means that
    // nothing was agreed, so a save over an occupied unit is refused. The outcome comes back in
    // the result, which the tests read through Ok, Inserted, Saved and English.
    TResSaveResult save(const TResRow& row, TResTable table = TResTable::Live, int accepted = 0) {
        TResSaveResult out;
        ts().run([&] { out = SaveReservation(m(), row, table, accepted); });
        return out;
    }
    // The guest's balance as the ledger left it in Customers.
    Currency balance(int cust = 5) {
        // Positive means the guest owes money. COALESCE makes totals that were never set count as
        // 0. The query filters on the guest number alone, so a test must not reuse a number in
        // another hotel.
        return scalar("SELECT COALESCE(Debits, 0) - COALESCE(Credits, 0) FROM Customers WHERE Cust_id = ?", {cust})
            .toCurrency();
    }
    // A stored reservation of the unit (one person) from 1 to 3 July.
    void reservation(const char* table, int transId, const char* unit = "101", bool deleted = false,
                     bool converted = false) {
        // Writes the row directly and so bypasses the ledger: the guest's balance does not change,
        // although the row carries rate 100 for 2 days. The table name is joined into the text
        // because SQL cannot bind it as a parameter.
        exec(std::string("INSERT INTO ") + table +
                 " (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Cust_id, RequiredCapacity, Unit_id, "
                 "Date_in, Date_out, Rate_type, Rate, Freq, Voucher_id, Deleted, Converted_TRent) "
                 "VALUES (1, ?, 20240620, 0, 900, 5, 1, ?, 20240701, 20240703, 0, 100, 2, 0, ?, ?)",
             {transId, unit, deleted, converted});
    }
};

// Checks the defaults of a new row and then how unit rate, day rates, end date and cost follow
// from the rate type and the number of periods.
TEST_P(ResTest, TheRulesFollowTheRateType) {
    TResRow r = newRow();
    EXPECT_EQ(r.Date_in, 20240701);
    EXPECT_EQ(r.Date_out, 20240702);
    EXPECT_EQ(r.Trans_time, 905);
    EXPECT_EQ(r.Freq, 1);
    EXPECT_EQ(r.Rate, Currency::fromInt(100));
    EXPECT_EQ(r.Rate_Extra_day, Currency::fromInt(100));
    EXPECT_EQ(r.Rate_Decreased_day, Currency::fromInt(100));

    // A week is 7 days and a month 30: 700 / 7 and 3000 / 30 both give 100 a day. Two weeks from 1
    // July end on 15 July, and three months are 90 days, which end on 29 September. A year at 3000
    // gives 3000 / 365 = 8.2, rounded to 8.
    struct Case {
        int rateType, freq;
        Currency rate, daily;
        int dateOut;
    } cases[] = {
        {1, 2, Currency::fromInt(700), Currency::fromInt(100), 20240715},
        {2, 3, Currency::fromInt(3000), Currency::fromInt(100), 20240929},
        // No unit price for a year: the rate stays, a year is 365 days.
        {3, 1, Currency::fromInt(3000), Currency::fromInt(8), 20250701},
    };
    // The same row runs through the cases, so their order matters: the year case expects the rate
    // of 3000 that the month case left behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rateType);
        r.Rate_type = c.rateType;
        r.Freq = c.freq;
        // The unit rate has to be applied first, because the day rates are worked out from the
        // Rate that is in the row at that moment.
        ts().run([&] { ApplyResUnitRate(m(), r); });
        ApplyResDailyRates(r);
        ApplyResDateOut(r);
        EXPECT_EQ(r.Rate, c.rate);
        EXPECT_EQ(r.Rate_Extra_day, c.daily);
        EXPECT_EQ(r.Date_out, c.dateOut);
        EXPECT_NE(r.Date_outH, 0);
        EXPECT_EQ(ResCost(r), c.rate * c.freq);
    }
    // Day rates round to the nearest whole amount: 1000 / 7 = 142.86 becomes 143, while the 8.2 of
    // the year case went down to 8.
    r.Rate = Currency::fromInt(1000);
    r.Rate_type = 1;
    ApplyResDailyRates(r);
    EXPECT_EQ(r.Rate_Extra_day, Currency::fromInt(143));
}

// Each case changes one field of an otherwise acceptable row, so the message that comes back
// belongs to that field.
TEST_P(ResTest, TheChecksRefuseInTheirOrder) {
    // Zero is not treated alike in all fields: a zero Date_in or Freq is refused, whereas a zero
    // Date_out or Rate passes. A Date_out that is set must not lie before Date_in.
    struct Case {
        const char* name;
        std::function<void(TResRow&)> setUp;
        const char* want;  // nullptr: accepted
    } cases[] = {
        {"no date in", [](TResRow& r) { r.Date_in = 0; }, "Incorrect check in date."},
        {"date out before date in", [](TResRow& r) { r.Date_out = 20240630; }, "Incorrect date out."},
        {"no date out", [](TResRow& r) { r.Date_out = 0; }, nullptr},
        {"no periods", [](TResRow& r) { r.Freq = 0; }, "Incorrect duration of the stay."},
        {"negative rate", [](TResRow& r) { r.Rate = Currency::fromInt(-1); }, "Incorrect stay charge."},
        {"free stay", [](TResRow& r) { r.Rate = Currency(); }, nullptr},
        // The day rates and the deposit are refused below nothing as their boxes refuse them.
        {"negative extra day", [](TResRow& r) { r.Rate_Extra_day = Currency::fromInt(-1); },
         "The value of \"Extra Day Charge :\" must be at least 0."},
        {"negative day pay-back", [](TResRow& r) { r.Rate_Decreased_day = Currency::fromInt(-1); },
         "The value of \"Day Pay-back amount:\" must be at least 0."},
        {"negative deposit", [](TResRow& r) { r.Credits = Currency::fromInt(-5); },
         "The value of \"Credits :\" must be at least 0."},
        {"no guest", [](TResRow& r) { r.Cust_id = Currency(); }, "Please, enter correct guest information."},
        {"blocked guest before a bad rate", [](TResRow& r) { r.Cust_id = Currency::fromInt(6); },
         "This guest is blocked."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TResRow r = newRow();
        c.setUp(r);
        // An empty optional means the row was accepted. The comparison below turns both that and a
        // null expectation into the word "accepted", so a mismatch prints readable text.
        std::optional<TResRefusal> out;
        ts().run([&] { out = CheckResRow(m(), r); });
        EXPECT_EQ(out ? out->English : std::string("accepted"), c.want ? c.want : "accepted");
    }
}

TEST_P(ResTest, ASaveNumbersOverBothTablesAndMovesTheLedgerToTheLastAmount) {
    // The highest number sits in the backup table, 7 against 3, so a sequence that looked at the
    // live table alone would hand out 4 instead of 8. Both rows lie on unit 102 to keep 101 free
    // for the save.
    reservation("Reservations", 3, "102");
    reservation("BackupReservations", 7, "102");
    TResRow r = newRow();
    // The ledger amount is rate times periods, here 100 * 2 = 200.
    r.Freq = 2;
    TResSaveResult a = save(r);
    ASSERT_TRUE(a.Ok) << a.English;
    EXPECT_TRUE(a.Inserted);
    EXPECT_EQ(a.Saved.Trans_id, Currency::fromInt(8)) << "a backup reservation holds 7";
    EXPECT_EQ(a.Saved.User_id, 2);
    EXPECT_EQ(a.Saved.RequiredCapacity, 1);
    EXPECT_EQ(balance(), Currency::fromInt(200));

    // Saved again with another price and then on another guest: the ledger keeps the last amount only.
    exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 9, 'Other')");
    // Starting from the saved row keeps its Trans_id, which makes the next saves updates of
    // reservation 8 instead of new bookings.
    TResRow again = a.Saved;
    // 150 * 2 = 300 has to replace the earlier 200; a balance of 500 would mean that the old
    // amount was never taken back.
    again.Rate = Currency::fromInt(150);
    ASSERT_TRUE(save(again).Ok);
    EXPECT_EQ(balance(), Currency::fromInt(300));
    // Changing the guest must take the 300 off guest 5 and put it on guest 9, so both balances are
    // checked.
    again.Cust_id = Currency::fromInt(9);
    TResSaveResult moved = save(again);
    ASSERT_TRUE(moved.Ok) << moved.English;
    EXPECT_FALSE(moved.Inserted);
    EXPECT_EQ(balance(), Currency());
    EXPECT_EQ(balance(9), Currency::fromInt(300));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations WHERE Trans_id = 8 AND Cust_id = 9 AND Rate = 150"), 1);

    // A backup row takes the next number of the same sequence.
    TResSaveResult b = save(newRow("102"), TResTable::Backup, uaFullByReservations);
    ASSERT_TRUE(b.Ok) << b.English;
    EXPECT_EQ(b.Saved.Trans_id, Currency::fromInt(9));
    EXPECT_EQ(count("SELECT COUNT(*) FROM BackupReservations WHERE Trans_id = 9"), 1);
}

// Taking back the old ledger amount, writing the row and posting the new amount have to succeed or
// fail together.
TEST_P(ResTest, AFailedWriteLeavesTheLedgerAsItWas) {
    TResSaveResult a = save(newRow());
    ASSERT_TRUE(a.Ok);
    ASSERT_EQ(balance(), Currency::fromInt(100));
    // The update names this column; without it the write fails after the old amount left the ledger.
    exec("ALTER TABLE Reservations DROP COLUMN SCTH_totalGuests");
    TResRow edit = a.Saved;
    // The edit would raise the amount to 3 * 100 = 300. If only the first step had stuck the
    // balance would be 0; the 100 and the stored Freq of 1 show that the whole save was rolled
    // back.
    edit.Freq = 3;
    TResSaveResult r = save(edit);
    EXPECT_FALSE(r.Ok);
    EXPECT_NE(r.English.find("could not be saved"), std::string::npos) << r.English;
    EXPECT_EQ(balance(), Currency::fromInt(100));
    EXPECT_EQ(count("SELECT Freq FROM Reservations WHERE Trans_id = ?", {a.Saved.Trans_id}), 1);
}

// Covers two separate hurdles of a save: a conflict with another stay, which the operator may
// accept, and a stored row that was cancelled or converted, which no acceptance overrides.
TEST_P(ResTest, ConflictsAreAskedAndAStoredRowThatChangedIsRefused) {
    reservation("Reservations", 3);
    TResRow r = newRow();
    int code = 0;
    std::string question;
    // The status code selects the wording of the question, and the same code is what the save must
    // receive as accepted once the answer is Yes.
    ts().run([&] {
        code = ResUnitStatus(m(), r, TResTable::Live);
        question = ResConflictQuestion(m(), code, "101");
    });
    EXPECT_EQ(code, uaFullByReservations);
    EXPECT_EQ(question, "Exist conflict with reservation to unit 101");
    EXPECT_FALSE(save(r).Ok) << "a conflict nobody agreed to";
    EXPECT_TRUE(save(r, TResTable::Live, uaFullByReservations).Ok) << "the operator answered Yes";

    // An open rent of unit 102 from 30 June to 2 July, not checked out, covers the new row's night
    // of 1 July and yields the rent code instead of the reservation code.
    exec("INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id) VALUES (1, 900, 20240630, 0, 5)");
    exec(
        "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Time_in, Date_out, Time_out, "
        "RentedCapacity, Checked_out) VALUES (1, 900, 1, 5, '102', 20240630, 1500, 20240702, 1200, 1, ?)",
        {false});
    TResRow rented = newRow("102");
    ts().run([&] {
        code = ResUnitStatus(m(), rented, TResTable::Live);
        question = ResConflictQuestion(m(), code, "102");
    });
    EXPECT_EQ(code, uaFullByRents);
    EXPECT_EQ(question, "Exist conflict with rent of unit 102");

    // Another session cancelled or converted the row meanwhile.
    reservation("Reservations", 20, "102", true);
    reservation("Reservations", 21, "102", false, true);
    // The rent conflict is passed as accepted, so the refusal has to come from the state of the
    // stored row, and the message must name that state.
    for (auto [id, words] : {std::pair{20, "cancelled meanwhile"}, {21, "converted to rent"}}) {
        TResRow stored = newRow("102");
        stored.Trans_id = Currency::fromInt(id);
        const TResSaveResult out = save(stored, TResTable::Live, uaFullByRents);
        EXPECT_FALSE(out.Ok);
        EXPECT_NE(out.English.find(words), std::string::npos) << out.English;
    }
}

// Two sessions on the same database save at the same moment, first for one unit and then for two
// different ones.
TEST_P(ResTest, TwoSessionsNeverBookOneUnitTwiceNorShareANumber) {
    sessiontest::SessionHost other(sessiontest::moment(2024, 7, 1, 9, 5));
    other.connectTo(tdb_);
    other.m().CurrentHotelID = 1;
    other.m().LoggedIn = true;
    other.m().UserInfo.User_id = 3;
    // Both sessions need the same settings, so that the saves are checked under the same rules.
    other.m().SetupData = m().SetupData;

    // The rows are built before the threads start, because newRow runs in the first session. Each
    // thread then uses only its own session and writes only its own result, and both results are
    // read after the joins.
    auto race = [&](const char* unitA, const char* unitB) {
        const TResRow a = newRow(unitA), b = newRow(unitB);
        TResSaveResult ra, rb;
        // A starting gate: each thread raises the counter once it is inside its session and spins
        // until it reads 2, so that neither save begins before both sessions are running.
        std::atomic<int> ready{0};
        auto go = [&ready] {
            ++ready;
            while (ready < 2) std::this_thread::yield();
        };
        std::thread t1([&] {
            ts().run([&] {
                go();
                ra = SaveReservation(m(), a, TResTable::Live, 0);
            });
        });
        std::thread t2([&] {
            other.run([&] {
                go();
                rb = SaveReservation(other.m(), b, TResTable::Live, 0);
            });
        });
        t1.join();
        t2.join();
        return std::pair{ra, rb};
    };

    // Exactly one of the two may win, whichever comes first; the checks therefore pick out the
    // loser at run time. Both rows belong to guest 5, so a balance of 200 would mean that the lost
    // save had still posted its amount.
    auto [a, b] = race("101", "101");
    EXPECT_NE(a.Ok, b.Ok) << a.English << " / " << b.English;
    const TResSaveResult& lost = a.Ok ? b : a;
    EXPECT_NE(lost.English.find("was just booked"), std::string::npos) << lost.English;
    EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations WHERE Unit_id = '101'"), 1);
    EXPECT_EQ(balance(), Currency::fromInt(100)) << "the lost save left no ledger amount";

    exec("INSERT INTO Units (Hotel_id, Unit_id, Unit_type, UCurrCapacity, UCapacityMax) VALUES (1, '103', 1, 1, 1)");
    // Different units do not conflict, so both saves must succeed, and the numbers they draw at
    // the same moment have to differ.
    auto [e, f] = race("102", "103");
    ASSERT_TRUE(e.Ok && f.Ok) << e.English << " / " << f.English;
    EXPECT_NE(e.Saved.Trans_id, f.Saved.Trans_id);
}

// Composes the notices twice for one row, first without a manager's number and then without the
// guest's phone and mail address. Only the texts and flags are looked at.
TEST_P(ResTest, TheNoticesFollowTheSwitches) {
    TResRow r = newRow();
    r.Date_out = 20240703;
    TAppSetupDataRec& s = m().SetupData;
    s.SMSAllow = true;
    s.SMSLang = 1;
    s.SMSISSendSTomanger = s.SMSManAfterReservation = true;
    // A number field holding just a space counts as empty, so the manager gets no text although
    // his switch is on.
    s.SMSManNumbers = " ";
    s.SMSISSendSToCust = s.SMSCustAfterReservation = true;
    s.SMSCustSendCustomer = s.SMSCustSendUnitData = s.SMSCustSendReservations = true;
    s.AllowMailSender = true;
    s.Mail.SendMAfterRes = s.Mail.SendCustAfterRes = true;
    s.Mail.ManagerEmails = "boss@x.test";
    s.FirmInfo.FirmName = "Palm";
    TResNotices n;
    ts().run([&] { n = ComposeResNotices(m(), r); });
    EXPECT_FALSE(n.ManagerSms) << "no manager's number";
    EXPECT_TRUE(n.GuestSms) << "the guest is texted all the same";
    EXPECT_EQ(n.GuestNumber, "0501");
    // The three guest parts switched on above, name, unit and reservation, appear in that order,
    // each opened by a dash. Dates turn from 20240703 into 03-07-2024.
    EXPECT_EQ(n.GuestSmsText, "-Guest Guest-Unit 101 Single-Reservation IN 01-07-2024 Out 03-07-2024");
    EXPECT_EQ(n.GuestEmail, "g@x.test");
    // rfind with position 0 can match only at the start, so this checks the opening of the mail
    // and leaves the rest of it open.
    EXPECT_EQ(n.ManagerMail.rfind("Dear  Manager  : \n\rCustomer  : Guest\n\rUnit :101\n\r Single\n\r", 0), 0u)
        << n.ManagerMail;
    EXPECT_NE(n.GuestMail.find("Your reservation data : \n\r"), std::string::npos);
    EXPECT_NE(n.GuestMail.find("Hotel :Palm\n\r"), std::string::npos);
    EXPECT_EQ(n.GuestMail.find("Adress :"), std::string::npos) << "an empty firm line is left out";

    s.SMSManNumbers = "0555";
    // With the guest's switches still on, a missing phone number and address alone must be enough
    // to silence his text and his mail.
    exec("UPDATE Customers SET Phone_1 = NULL, Cust_Email = NULL WHERE Cust_id = 5");
    ts().run([&] { n = ComposeResNotices(m(), r); });
    EXPECT_TRUE(n.ManagerSms);
    EXPECT_EQ(n.ManagerSmsText, "") << "every part switched off still sends an empty text";
    EXPECT_FALSE(n.GuestSms);
    EXPECT_TRUE(n.GuestMail.empty());
}

// Runs each ResTest case once for every engine that testEngines() returns.
INSTANTIATE_TEST_SUITE_P(Engines, ResTest, ::testing::ValuesIn(testsupport::testEngines()));

// ---- The form --------------------------------------------------------------------------------------

class ResFormTest : public ResTest {
protected:
    // The forms and the board are registered before the main page is shown, as the tests open
    // reservations both from the board's menu and by direct calls.
    ResFormTest() {
        RegisterRoomBoard();
        RegisterReservationForms();
        ts().run([] { MainForm().show(); });
    }
    // Puts an empty action back on the opBook menu item, so that a handler set during the test
    // does not stay behind.
    ~ResFormTest() override { SetUnitMenuAction("opBook", {}); }

    // Builds the board on the first call and returns the existing one afterwards.
    TMasterLayout& board() {
        TMasterLayout* b = nullptr;
        ts().run([&] {
            if (!MainForm().Board()) MainForm().CreateBoard(false);
            b = dynamic_cast<TMasterLayout*>(MainForm().Board());
        });
        return *b;
    }
    // Opens a stored reservation, or a new one when transId is 0, and returns the showing form of
    // the requested table. Null means that no such form is showing. A form of the same table left
    // open earlier would be found as well, so a test that expects a refusal has to close that one
    // first.
    TResEdit* open(const char* unit, int transId, bool backup = false) {
        ts().run([&] {
            if (backup)
                OpenResBackupEdit(unit, {}, Currency::fromInt(transId));
            else
                OpenResEdit(unit, {}, Currency::fromInt(transId));
        });
        for (auto& f : ts().session().forms())
            if (auto* t = dynamic_cast<TResEdit*>(f.get());
                t && t->showing() && (t->Table == TResTable::Backup) == backup)
                return t;
        return nullptr;
    }
};

// Follows a booking from the tile's context menu to the stored row, including one refused save
// without a guest.
TEST_P(ResFormTest, BookFromTheBoardSavesTheReservationAndRefreshesTheTile) {
    TMasterLayout& b = board();
    ts().fire(*dynamic_cast<TVireltanUnit*>(b.FindUnit("101")), "contextmenu", {{"x", 1}, {"y", 1}});
    ts().click(b.opMenu.get<web::MenuItem>("opBook"));
    TResEdit* f = shown<TResEdit>();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->xRate.currency(), Currency::fromInt(100));
    EXPECT_EQ(f->xCost.currency(), Currency::fromInt(100));
    EXPECT_EQ(f->xDate_out.text(), "2024-07-02");
    EXPECT_EQ(f->xFreq.prop("label"), "No. of days:");
    EXPECT_EQ(f->imgUnitType.prop("url"), "files/Graphics/Large/Room_07.ico");
    EXPECT_TRUE(f->btnSave.enabled());

    ts().click(f->btnSave);
    EXPECT_EQ(lastMessage(), "Please, enter correct guest information.");
    // Typing and the change event are separate steps here; the guest's name, and below it the end
    // date and the cost, are read after the change event.
    ts().type(f->xCust_id, "5");
    ts().fire(f->xCust_id, "change");
    EXPECT_EQ(f->lblCustName.prop("caption"), "Guest");
    // Three days from 1 July end on 4 July and cost 3 * 100 = 300, the amount that the ledger must
    // show after the save.
    ts().type(f->xFreq, "3");
    ts().fire(f->xFreq, "change");
    EXPECT_EQ(f->xDate_out.text(), "2024-07-04");
    EXPECT_EQ(f->xCost.currency(), Currency::fromInt(300));
    ts().click(f->btnSave);

    EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations WHERE Unit_id = '101' AND Cust_id = 5 AND Freq = 3"), 1);
    // Both reservation tables were empty, so the first number is 1, and the form has to take it
    // over from the saved row.
    EXPECT_EQ(f->TransId, Currency::fromInt(1));
    EXPECT_EQ(f->xTrans_id.text(), "1");
    EXPECT_FALSE(f->btnSave.enabled()) << "the saved row is shown again";
    EXPECT_TRUE(f->showing()) << "with the platform link off the form stays";
    EXPECT_EQ(balance(), Currency::fromInt(300));
}

// The number of stored rows tells the answers apart: it stays 1 after No and becomes 2 after Yes.
TEST_P(ResFormTest, AConflictIsAQuestionAndCancelClosesOnlyANewReservation) {
    reservation("Reservations", 3);
    TResEdit* f = open("101", 0);
    ASSERT_NE(f, nullptr);
    ts().type(f->xCust_id, "5");
    ts().click(f->btnSave);
    EXPECT_EQ(ts().openDialog()["text"], "Exist conflict with reservation to unit 101");
    ts().answer(web::mrNo);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations"), 1);
    EXPECT_TRUE(f->btnSave.enabled()) << "No leaves the row in editing";
    ts().click(f->btnSave);
    ts().answer(web::mrYes);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations"), 2);

    // An existing reservation stays open on Cancel; a new one closes.
    ts().type(f->xFreq, "4");
    ts().fire(f->xFreq, "change");
    ts().click(f->btnCancel);
    EXPECT_TRUE(f->showing());
    f = open("102", 0);
    ASSERT_NE(f, nullptr);
    ts().click(f->btnCancel);
    EXPECT_EQ(shown<TResEdit>(), nullptr);
}

// The period of a reservation takes no number below one as typed; the row keeps its period.
TEST_P(ResFormTest, AFrequencyBelowOneIsRefusedAsTyped) {
    TResEdit* f = open("101", 0);
    ASSERT_NE(f, nullptr);
    ts().type(f->xCust_id, "5");
    for (const char* typed : {"0", "-1"}) {
        SCOPED_TRACE(typed);
        ts().type(f->xFreq, typed);
        ts().click(f->btnSave);
        EXPECT_EQ(lastMessage(), "The value of \"No. of days:\" must be at least 1.");
        // The refused text must not reach the data row, which still holds the 1 day that a new
        // reservation starts with.
        EXPECT_EQ(f->db.field("Freq").toInt(), 1);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations"), 0);
}

TEST_P(ResFormTest, AnArabicSessionReadsArabic) {
    reservation("Reservations", 3);
    // The language is set before the form opens, so the captions, the unit type, the messages and
    // the conflict question should all come in Arabic. The date keeps its year-month-day digits.
    m().IsRTL = true;
    TResEdit* f = open("101", 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->xUnitType.text(), "مفرد");
    EXPECT_EQ(f->xFreq.prop("label"), "عدد الأيام:");
    EXPECT_EQ(f->xRate.prop("label"), "تكلفة اليوم:");
    EXPECT_EQ(f->lblDateIn.prop("caption"), "2024-07-01");
    ts().click(f->btnSave);
    EXPECT_EQ(lastMessage(), "من فضلك أدخل معلومات النزيل بشكل صحيح.");
    ts().type(f->xCust_id, "5");
    ts().click(f->btnSave);
    EXPECT_EQ(ts().openDialog()["text"], "يوجد تعارض مع حجوزات الوحدة 101");
    ts().answer(web::mrNo);
}

// A typed deposit leads to a voucher window after the save; the reservation keeps the deposit only
// if a voucher stands behind it.
TEST_P(ResFormTest, TheDepositIsAskedForOnce) {
    TResEdit* f = open("101", 0);
    ASSERT_NE(f, nullptr);
    ts().type(f->xCust_id, "5");
    ts().type(f->xCredits, "500");
    ts().click(f->btnSave);
    TVoucherCollect* v = shown<TVoucherCollect>();
    ASSERT_NE(v, nullptr);
    // The voucher refers to a reservation by its negated number, so reservation 1 appears as bill
    // -1.
    EXPECT_EQ(v->BillId, Currency::fromInt(-1));
    EXPECT_EQ(v->xCredits.currency(), Currency::fromInt(500));
    // Closing the voucher window without saving must set the stored Credits back to 0, since no
    // payment was booked.
    ts().click(v->btnClose);
    EXPECT_EQ(scalar("SELECT Credits FROM Reservations WHERE Trans_id = 1").toCurrency(), Currency())
        << "a dropped voucher drops the deposit";
    EXPECT_EQ(f->xCredits.currency(), Currency()) << "the form shows the stored row";

    // A voucher now holds the deposit: a second save books nothing twice.
    exec("UPDATE Reservations SET Credits = 500, Voucher_id = 4 WHERE Trans_id = 1");
    f = open("101", 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->xCredits.prop("readOnly"), true) << "the voucher owns the deposit";
    ts().type(f->xFreq, "2");
    ts().click(f->btnSave);
    EXPECT_EQ(shown<TVoucherCollect>(), nullptr);
    EXPECT_EQ(scalar("SELECT Voucher_id FROM Reservations WHERE Trans_id = 1").toInt(), 4);
    EXPECT_EQ(balance(), Currency::fromInt(200));
}

TEST_P(ResFormTest, RightsOpenAndActionsAndTheBackupTable) {
    // Number 7 exists in both tables on different units, so the unit shown reveals which table the
    // form has read.
    reservation("Reservations", 7, "102");
    reservation("BackupReservations", 7, "101");
    reservation("BackupReservations", 8, "101", true);
    reservation("Reservations", 9, "102", false, true);

    TResEdit* backup = open("101", 7, true);
    ASSERT_NE(backup, nullptr);
    EXPECT_EQ(backup->xUnit_id.text(), "101") << "the backup row 7, not the live one";
    EXPECT_EQ(backup->ScreenKey, "Res_Backup_Edit");
    // The backup form has to be closed here, or the next call of open would find it and could not
    // return null.
    ts().click(backup->btnClose);
    EXPECT_EQ(open("101", 8, true), nullptr) << "a deleted backup row does not open";

    // A converted reservation opens but takes no change.
    TResEdit* converted = open("102", 9);
    ASSERT_NE(converted, nullptr);
    ts().type(converted->xFreq, "5");
    ts().fire(converted->xFreq, "change");
    EXPECT_EQ(lastMessage(), "This group converted to rent can not be edited ");
    ts().click(converted->btnClose);

    // Opening a backup reservation depends on its own right: Res_Edit is granted here, and the
    // backup form still does not open.
    permissions({rights("Res_Edit", true), rights("Res_Backup_Edit", false)});
    EXPECT_EQ(open("101", 7, true), nullptr);
    // The right to change is asked again when the change is saved.
    permissions({rights("Res_Edit", true), rights("Res_Backup_Edit", true)});
    TResEdit* f = open("102", 7);
    ASSERT_NE(f, nullptr);
    ts().type(f->xFreq, "4");
    ts().fire(f->xFreq, "change");
    // The right is withdrawn while the form already holds a change, so the refusal can only come
    // at the save, and the stored Freq stays 2.
    permissions({rights("Res_Edit", true, true, false)});
    ts().click(f->btnSave);
    EXPECT_EQ(lastMessage(), mastertest::kNoRight);
    EXPECT_EQ(count("SELECT Freq FROM Reservations WHERE Trans_id = 7"), 2);
}

// A clerk who may open reservations but not add one: the board's Book is refused before a window shows
// (a window without its new row would hold nothing its pickers could fill), and the reservation he has
// open stays as it was; an existing one still opens.
TEST_P(ResFormTest, BookWithoutTheAddRightOpensNoWindow) {
    reservation("Reservations", 7, "102");
    permissions({rights("Res_Edit", true, /*add*/ false)});
    TMasterLayout& b = board();
    ts().fire(*dynamic_cast<TVireltanUnit*>(b.FindUnit("101")), "contextmenu", {{"x", 1}, {"y", 1}});
    ts().click(b.opMenu.get<web::MenuItem>("opBook"));
    EXPECT_EQ(shown<TResEdit>(), nullptr);
    EXPECT_EQ(lastMessage(), mastertest::kNoRight);

    TResEdit* f = open("102", 7);
    ASSERT_NE(f, nullptr);
    // Calls OpenResEdit directly because the helper open would return the form already showing and
    // hide the refusal. The empty Currency asks for a new reservation.
    ts().run([] { OpenResEdit("101", {}, Currency()); });
    EXPECT_EQ(lastMessage(), mastertest::kNoRight);
    ASSERT_TRUE(f->showing());
    EXPECT_EQ(f->TransId, Currency::fromInt(7)) << "the open reservation is left as it was";
    EXPECT_EQ(f->UnitId, "102");
}

// Closing the reservation form over a typed booking asks "Save changes?": Cancel keeps it, No drops
// it, Yes saves it, the conflict question of a save included. An untouched form closes at once.
TEST_P(ResFormTest, ClosingOverATypedBookingAsksToSaveIt) {
    TResEdit* f = open("101", 0);
    ASSERT_NE(f, nullptr);
    ts().closeForm(*f);
    EXPECT_TRUE(ts().openDialog().is_null()) << "nothing typed, nothing asked";
    EXPECT_EQ(shown<TResEdit>(), nullptr);

    f = open("101", 0);
    ASSERT_NE(f, nullptr);
    ts().type(f->xCust_id, "5");
    ts().fire(f->xCust_id, "change");
    ts().click(f->btnClose);
    EXPECT_EQ(ts().openDialog()["text"], "Save changes?");
    ts().answer(web::mrCancel);
    ASSERT_EQ(shown<TResEdit>(), f) << "Cancel keeps the form";
    EXPECT_EQ(f->db.field("Cust_id").toInt(), 5) << "and what was typed";
    ts().fire(f->btnClose, "click", {{"key", "Escape"}});
    EXPECT_EQ(ts().openDialog()["text"], "Save changes?");
    ts().answer(web::mrNo);
    EXPECT_EQ(shown<TResEdit>(), nullptr);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations"), 0) << "No writes nothing";

    // The stored row on unit 101 makes the save raise its conflict question, so two dialogs follow
    // each other. The form may close only after the second Yes, when the new row is in the table.
    reservation("Reservations", 3);
    f = open("101", 0);
    ASSERT_NE(f, nullptr);
    ts().type(f->xCust_id, "5");
    ts().fire(f->xCust_id, "change");
    ts().closeForm(*f);
    ts().answer(web::mrYes);
    EXPECT_EQ(ts().openDialog()["text"], "Exist conflict with reservation to unit 101");
    ts().answer(web::mrYes);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Reservations"), 2);
    EXPECT_EQ(shown<TResEdit>(), nullptr);
}

// Repeats the form tests for each engine too, since a parameterized suite runs only where it is
// instantiated and ResTest's line does not cover the derived fixture.
INSTANTIATE_TEST_SUITE_P(Engines, ResFormTest, ::testing::ValuesIn(testsupport::testEngines()));

}  // namespace
