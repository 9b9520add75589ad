/*
 * Opens the report-criteria dialogs in a test session, presses their buttons and checks the
 * conditions, order, dates and refusals they hand back. The fixture seeds a small two-hotel
 * database and fixes the clock. A test passes an opening function the callback from keep(),
 * pressOk() fills the dialog and clicks OK, and the accepted result lands in the shared member
 * got. rows() then appends that result to a report-like query and turns the selected rows into a
 * short key string, so the conditions are judged by what they select and not by their text.
 * check() runs this path over a table of cases. Since keep() empties got at every opening, rows()
 * may only follow an accepted OK.
 */
#include "reports/criteria_forms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/db/connection.h"
#include "session/session_test_fixture.h"
#include "shell/form_setup.h"
#include "shell/pickers.h"

namespace {

// Hotel 1 on 1 July 2024 with users 2 (Admin) and 3 (clerk) of group 1, and a unit and user of
// hotel 2. Guests 5 Ahmed Saleh (engineer, blocked no), 6 O'Neil (doctor, blocked) and 7 Sara Ali
// (engineer). Bill 10 of guest 5, checked out: row 1 in unit 101 (28 Jun 14:00 to 29 Jun 12:00,
// closed by a change of room), row 2 in unit 102 (29 Jun 13:00 to 30 Jun 12:00). Bill 11 of guest
// 6 in the house: unit 103 from 1 Jul 10:00 to 3 Jul 12:00.
class CriteriaFormsTest : public sessiontest::CompanySessionTest {
protected:
    // The session clock stands at 1 July 2024, 09:05, so a dialog that starts on today's date
    // starts on 20240701. Moving it breaks the cases that set no dates, such as "today only",
    // which expects just bill 11.
    CriteriaFormsTest() : CompanySessionTest(sessiontest::moment(2024, 7, 1, 9, 5)) {
        m().LoggedIn = true;
        m().UserInfo.User_id = 2;
        m().UserInfo.User_name = "Admin";
        exec(
            "INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e) VALUES (1, 1, 'غرفة', 'Room'), "
            "(2, 1, 'جناح', 'Suite')");
        // Unit 104 belongs to hotel 2, so it must be missing from the unit list of a dialog opened
        // for hotel 1. User 9 and guest 8 below play the same part for the user list and the guest
        // picker.
        exec(
            "INSERT INTO Units (Hotel_id, Unit_id, Unit_type) VALUES (1, '101', 1), (1, '102', 1), (1, '103', 1), "
            "(2, '104', 1)");
        // Managers has Parent_id 0 and is the group the other two hotel 1 rows point to. The
        // transfer dialog has to leave it out of its lists, while the daily form offers it as "1:
        // Managers".
        exec(
            "INSERT INTO secUsers (Hotel_id, User_id, Parent_id, User_name) VALUES (1, 1, 0, 'Managers'), "
            "(1, 2, 1, 'Admin'), (1, 3, 1, 'clerk'), (2, 9, 1, 'Elsewhere')");
        // Each guest differs from the others in a column some dialog filters or sorts on. Sponsors
        // 5 and 6 both contain "ab" but 7 does not, only guest 6 is blocked, and 0559999 stands in
        // Phone_3 alone. The nationality numbers 2, 1, 3 give an order that is not the order of
        // the guest numbers.
        exec(
            "INSERT INTO Customers (Hotel_id, Cust_id, Cust_name, ID_number, Job_id, National_id, SP_name, Phone_1, "
            "Phone_3, Is_blocked) VALUES (1, 5, 'Ahmed Saleh', 1000000001, 1, 2, 'Alabama Co', '0551234', '', 0), "
            "(1, 6, 'O''Neil', 2000000002, 2, 1, 'Zabco', '', '0559999', 1), "
            "(1, 7, 'Sara Ali', 3000000003, 1, 3, 'Other', '', '', 0), (2, 8, 'Elsewhere', 0, 1, 1, '', '', '', 0)");
        // Item 1 occurs in several lists, so an item is only identified together with its List_Id.
        // The queries below join list 5 for services and list 10 for damage types; without these
        // rows pick() would find no code to choose.
        exec(
            "INSERT INTO Lists (Hotel_id, List_Id, Item_Id, Name_a, Name_e) VALUES (1, 7, 1, 'مهندس', 'Engineer'), "
            "(1, 7, 2, 'طبيب', 'Doctor'), (1, 5, 2, 'غسيل', 'Laundry'), (1, 10, 1, 'زجاج', 'Broken glass'), "
            "(1, 11, 1, 'لوازم', 'Supplies')");
        exec(
            "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Checked_out, User_id) VALUES "
            "(1, 10, 20240628, 0, 5, 1, 2), (1, 11, 20240701, 0, 6, 0, 3)");
        // Dates are numbers of the form yyyymmdd and times of the form hhmm, so 1400 is 14:00. The
        // two rows of bill 10 leave a gap on 29 June from 12:00 to 13:00, in which later tests
        // place a voucher and a damage. Only row 1 carries a Remark_id, and it is the row the
        // daily report must leave out.
        exec(
            "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Time_in, Date_out, Time_out, "
            "Checked_out, Remark_id, User_id) VALUES (1, 10, 1, 5, '101', 20240628, 1400, 20240629, 1200, 1, 3, 2), "
            "(1, 10, 2, 5, '102', 20240629, 1300, 20240630, 1200, 1, 0, 2), "
            "(1, 11, 1, 6, '103', 20240701, 1000, 20240703, 1200, 0, 0, 3)");
    }

    void exec(const std::string& sql, const db::Params& params = {}) { conn().exec(sql, params); }

    // Finds the first form of type D that is showing in the session, or null. Closed forms may
    // still be in the list, hence the showing() test. The session keeps ownership, and because the
    // first match wins, a dialog left open would hide a later one of the same type.
    template <class D>
    D* shown() {
        for (auto& f : ts().session().forms())
            if (auto* t = dynamic_cast<D*>(f.get()); t && t->showing()) return t;
        return nullptr;
    }

    // The callback every opening hands over: it keeps what OK gave.
    TCriteriaCallback keep() {
        // Emptied at opening time, so a value found later can only come from this dialog and not
        // from an earlier case.
        got.reset();
        // The result is copied, so it can still be read once the dialog is gone. The callback
        // holds a pointer to the fixture.
        return [this](const TCriteriaResult& r) { got = r; };
    }

    // Opens a dialog, lets `set` fill it on the session's thread and presses OK. The result, or the
    // text of the box that refused it (the dialog then stays open).
    template <class D>
    std::string pressOk(const std::function<void(TCriteriaCallback)>& open, const std::function<void(D&)>& set) {
        // Counted before the dialog opens: a refusal is recognised by the number of message boxes
        // having grown, not by their text.
        const std::size_t boxes = ts().messages().size();
        run([&] { open(keep()); });
        D* d = shown<D>();
        // This text, like "(no result)" below, is never empty, so check() compares it with the
        // expected keys and the case fails instead of reading a missing result.
        if (!d) return "(not shown)";
        run([&] { set(*d); });
        ts().click(d->btnOk);
        const auto all = ts().messages();
        if (all.size() > boxes) {
            EXPECT_NE(shown<D>(), nullptr) << "a refusal leaves the dialog open";
            // The refused dialog has to be closed here, or shown() would return it again in the
            // next case with the old input still in it.
            run([&] { d->close(web::mrCancel); });
            // The "!" keeps a refusal apart from a list of keys, so a case that should be refused
            // cannot pass by selecting rows.
            return "!" + all.back();
        }
        // EXPECT and not ASSERT, because the fatal form of the macro can only be used in a
        // function that returns void.
        EXPECT_TRUE(got.has_value());
        return got ? std::string() : "(no result)";
    }

    // The keys of the rows the query selects with the dialog's conditions and order, each once, in
    // the order the query gives them.
    std::string rows(const std::string& query) {
        std::string sql = query;
        // The query must already have a WHERE clause, which is why some end in "WHERE 1 = 1". The
        // brackets matter as soon as the conditions contain an OR: without them an alternative
        // would escape the query's own hotel filter.
        if (!got->Where.sql.empty()) sql += " AND (" + got->Where.sql + ")";
        if (!got->OrderText.empty()) sql += " ORDER BY " + got->OrderText;
        // Only the dialog's parameters are bound, so the query passed in must have no placeholders
        // of its own.
        db::Recordset rs = conn().query(sql, got->Where.params);
        std::vector<std::string> keys;
        for (rs.first(); !rs.eof(); rs.next()) {
            // The key is the first column, plus "/" and the second if there is one: bill 10, row 2
            // becomes "10/2". Any further columns are ignored.
            std::string key = rs.field(std::size_t{0}).toString();
            if (rs.columnCount() > 1) key += "/" + rs.field(std::size_t{1}).toString();
            // Joins to the stay rows repeat a record, as a voucher of bill 10 matches both its
            // rows. The linear search drops the repeats and keeps the place of the first one,
            // which a set would lose.
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
        }
        // Without an order the engines may give the rows in any order.
        if (got->OrderText.empty()) std::sort(keys.begin(), keys.end());
        std::string out;
        for (const auto& k : keys) out += (out.empty() ? "" : " ") + k;
        return out;
    }

    // One line of a test table. `set` runs on the open dialog before OK is pressed. An empty
    // `expected` means that the dialog accepts the input and the query then selects nothing.
    template <class D>
    struct Case {
        const char* name;
        std::function<void(D&)> set;
        // The selected keys, or "!" and the refusal's text.
        std::string expected;
    };

    // Each case on a fresh dialog; the conditions run inside the report query's aliases.
    template <class D>
    void check(const std::function<void(TCriteriaCallback)>& open, const std::string& query,
               const std::vector<Case<D>>& cases) {
        for (const Case<D>& c : cases) {
            // Adds the case's name to any failure inside the loop, since the cases of one table
            // share the same source lines.
            SCOPED_TRACE(c.name);
            const std::string refusal = pressOk<D>(open, c.set);
            if (!refusal.empty()) {
                // Also reached when the dialog did not open or gave no result. The pressOk() texts
                // for these match no expected value, so the case fails here.
                EXPECT_EQ(refusal, c.expected);
                continue;
            }
            EXPECT_EQ(rows(query), c.expected) << got->Where.sql;
        }
    }

    // Position 0 is the blank entry that chooses nothing, so a code counts as found only from
    // position 1 on. A failed ASSERT leaves just this function; the case goes on and presses OK
    // without the choice.
    static void pick(web::ComboBox& combo, const char* code) { ASSERT_GT(SelectComboByCode(combo, code), 0) << code; }

    std::optional<TCriteriaResult> got;
};

// Runs the daily dialog under several report keys, each against a query with that report's
// aliases. A condition that names an alias the query does not have fails as SQL, so these queries
// have to follow the aliases the dialog writes for the key.
TEST_P(CriteriaFormsTest, DailyFormFiltersEachReportOverItsOwnAliases) {
    auto open = [](const char* key) {
        // The key is captured by value because the returned opener outlives this call.
        return [key](TCriteriaCallback cb) { OpenDailyCri(std::move(cb), "عربي", "English", key); };
    };
    // The period runs to 1 July inclusive, so that bill 11, which begins that day, is found along
    // with the two rows of bill 10.
    auto june = [](TDailyCRI& d) { d.SetDates(20240601, 20240701); };
    const std::string stays =
        "SELECT B.Bill_id, B.Row_id FROM Bills_b B LEFT JOIN Customers C ON C.Cust_id = B.Cust_id AND C.Hotel_id = "
        "B.Hotel_id LEFT JOIN Bills_a A ON A.Bill_id = B.Bill_id AND A.Hotel_id = B.Hotel_id LEFT JOIN Units U ON "
        "U.Unit_id = B.Unit_id AND U.Hotel_id = B.Hotel_id WHERE B.Hotel_id = 1";
    // With no input the period is today, which leaves bill 11 alone. Over June row 10/2 joins it,
    // but 10/1 stays out because a change of room closed it, although its dates fit.
    check<TDailyCRI>(open("Daily_rent_transactions"), stays,
                     {
                         {"today only, rows closed by a change of room left out", [](TDailyCRI&) {}, "11/1"},
                         {"June", june, "10/2 11/1"},
                         {"unit", [&](TDailyCRI& d) { june(d), pick(d.xUnitID, "102"); }, "10/2"},
                         {"customer", [&](TDailyCRI& d) { june(d), d.xCustID.setText("6"); }, "11/1"},
                         {"user", [&](TDailyCRI& d) { june(d), pick(d.User_id, "3"); }, "11/1"},
                         {"customer no. that is no number", [](TDailyCRI& d) { d.xCustID.setText("6x"); },
                          "!Customer no.: \"6x\" is not a number."},
                     });
    // Bill 11 written here by user 3 of hotel 2 (a chain's conversion): not this hotel's clerk's.
    exec("UPDATE Bills_a SET User_Hotel_ID = 2 WHERE Bill_id = 11");
    check<TDailyCRI>(open("Daily_rent_transactions"), stays,
                     {{"a user of another hotel", [&](TDailyCRI& d) { june(d), pick(d.User_id, "3"); }, ""}});
    exec("UPDATE Bills_a SET User_Hotel_ID = 0 WHERE Bill_id = 11");
    // The tax reports take the checked-out stays by their day out, whatever literal wrote the flag.
    exec("UPDATE Bills_a SET Checked_out = -1 WHERE Bill_id = 10");
    // Both keys must select the same rows. Bill 11 is missing in either case because it is not
    // checked out, and row 10/1 counts here although the daily report above skips it.
    for (const char* key : {"Tax_transactions", "taxblad_transactionsCSV"})
        check<TDailyCRI>(
            open(key), stays,
            {
                {"June", june, "10/1 10/2"},
                {"unit and user", [&](TDailyCRI& d) { june(d), pick(d.xUnitID, "101"), pick(d.User_id, "2"); }, "10/1"},
            });
    // The stay rows with their guest and bill, under the tables' own names.
    const std::string billRows =
        "SELECT Bills_b.Bill_id, Bills_b.Row_id FROM Bills_b JOIN Customers ON Customers.Cust_id = Bills_b.Cust_id "
        "AND Customers.Hotel_id = Bills_b.Hotel_id JOIN Bills_a ON Bills_a.Bill_id = Bills_b.Bill_id AND "
        "Bills_a.Hotel_id = Bills_b.Hotel_id";
    // Bill 10 is checked out, so only bill 11 is in the house. Unit 101 belongs to bill 10 and
    // therefore gives no row, even with dates that fit.
    check<TDailyCRI>(open("Daily_room_report"),
                     billRows +
                         " JOIN secUsers ON secUsers.User_id = Bills_b.User_id AND secUsers.Hotel_id = "
                         "Bills_b.Hotel_id WHERE Bills_b.Hotel_id = 1",
                     {
                         {"in the house only", june, "11/1"},
                         {"another unit", [&](TDailyCRI& d) { june(d), pick(d.xUnitID, "101"); }, ""},
                     });
    // The derived table has just four columns: unit, guest, date in and time in. The conditions
    // for this key can use no others, and they must name them through MyTable.
    check<TDailyCRI>(open("Daily_rental"),
                     "SELECT MyTable.Unit_id, MyTable.Cust_id FROM (SELECT Unit_id, Cust_id, Date_in, Time_in FROM "
                     "Bills_b WHERE Hotel_id = 1) MyTable WHERE 1 = 1",
                     {
                         {"June", june, "101/5 102/5 103/6"},
                         {"guest", [&](TDailyCRI& d) { june(d), d.xCustID.setText("6"); }, "103/6"},
                     });
    // Row 10/1 is selected here although its bill is checked out and a change of room closed it,
    // so neither filter of the reports above applies to this key.
    check<TDailyCRI>(open("Units_debits"), billRows + " WHERE Bills_b.Hotel_id = 1",
                     {{"unit", [&](TDailyCRI& d) { june(d), pick(d.xUnitID, "101"); }, "10/1"}});
}

// Checks which inputs a key makes visible, then what a key without conditions hands back, then the
// contents of the two lists.
TEST_P(CriteriaFormsTest, DailyFormShowsTheInputsOfItsKeyAndAlwaysHandsBackTheDates) {
    auto shownFor = [&](const char* key) {
        run([&] { OpenDailyCri(keep(), "ضريبة", "Tourism fee", key); });
        TDailyCRI* d = shown<TDailyCRI>();
        // "unit " and "user " end in a blank and "customer" does not, so a form with the first two
        // gives "unit user " with the blank at the end.
        std::string parts = std::string(d->xUnitID.visible() ? "unit " : "") + (d->User_id.visible() ? "user " : "") +
                            (d->PCustomer.visible() ? "customer" : "");
        // OK closes the dialog, so the next opening is the one shown() finds. It also leaves the
        // result in got, and the checks below read the one from the last key, "Units_list".
        ts().click(d->btnOk);
        return parts;
    };
    EXPECT_EQ(shownFor("Daily_rent_transactions"), "unit user customer");
    EXPECT_EQ(shownFor("Tax_transactions"), "unit user ");
    EXPECT_EQ(shownFor("Daily_rental"), "unit customer");
    // The tourism fee asks what the tax report asks.
    EXPECT_EQ(shownFor("Tax_Tourism_transactions"), "unit user ");
    EXPECT_EQ(shownFor("Units_list"), "");
    // A key without conditions still gives today's dates.
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->Where.sql.empty());
    EXPECT_EQ(got->DateFrom, 20240701);
    EXPECT_EQ(got->DateTo, 20240701);
    // The same day is handed back twice, as the number 20240701 and as the text 01-07-2024 with
    // the day first.
    EXPECT_EQ(got->DateFromText, "01-07-2024");
    EXPECT_EQ(got->DateToText, "01-07-2024");
    // The lists hold the session hotel's units and users only, after the blank that chooses none.
    run([&] { OpenDailyCri(keep(), "", "", "Daily_rent_transactions"); });
    TDailyCRI* d = shown<TDailyCRI>();
    // The entries read "code: name", and pick() chooses by the code. Unit 104 and user 9 are
    // missing because they belong to hotel 2.
    EXPECT_EQ(d->xUnitID.items(), (std::vector<std::string>{"", "101: Room", "102: Room", "103: Room"}));
    EXPECT_EQ(d->User_id.items(), (std::vector<std::string>{"", "1: Managers", "2: Admin", "3: clerk"}));
}

// Tries the guest dialog's filters one at a time, then looks at the SQL itself to see that typed
// text travels as parameters.
TEST_P(CriteriaFormsTest, CustomerListBindsEveryTypedValue) {
    const std::string query = "SELECT C.Cust_id FROM Customers C WHERE C.Hotel_id = 1";
    using D = TCustomerListCRI;
    // Record numbers can be a range or a list: "5-6" gives 5 and 6, "5 , 7" gives 5 and 7. The
    // sort cases expect the query's order and not the sorted one: nationalities 2, 1, 3 of guests
    // 5, 6, 7 give "6 5 7", and jobs 1, 2, 1 give "5 7 6".
    check<D>(OpenCustomerListCri, query,
             {
                 {"nothing", [](D&) {}, "5 6 7"},
                 {"record numbers", [](D& d) { d.Cust_id.setText("5-6"); }, "5 6"},
                 {"numbers with blanks", [](D& d) { d.Cust_id.setText("5 , 7"); }, "5 7"},
                 {"a name with a quote", [](D& d) { d.Cust_name.setText("O'Neil"); }, "6"},
                 {"a name pattern", [](D& d) { d.Cust_name.setText("%Ali"); }, "7"},
                 {"identity number", [](D& d) { d.ID_number.setText("1000000001"); }, "5"},
                 {"job", [](D& d) { pick(d.xjob_ID, "1"); }, "5 7"},
                 {"sponsor with an asterisk", [](D& d) { d.SP_Name.setText("*ab"); }, "5 6"},
                 {"phone in the third column", [](D& d) { d.Phone.setText("9999"); }, "6"},
                 {"blocked only", [](D& d) { d.Status.setItemIndex(1); }, "6"},
                 {"non-blocked only", [](D& d) { d.Status.setItemIndex(2); }, "5 7"},
                 {"by name", [](D& d) { d.Sorting.setItemIndex(2); }, "5 6 7"},
                 {"by nationality", [](D& d) { d.Sorting.setItemIndex(3); }, "6 5 7"},
                 {"by job", [](D& d) { d.Sorting.setItemIndex(4); }, "5 7 6"},
                 {"record numbers that are none", [](D& d) { d.Cust_id.setText("5,x"); }, "!\"x\" is not a number."},
                 {"blank record numbers", [](D& d) { d.Cust_id.setText(" , "); }, "!No numbers."},
             });
    // A typed text is a value, never SQL; the sponsor's asterisk is a wildcard.
    pressOk<D>(OpenCustomerListCri, [](D& d) {
        d.Cust_name.setText("O'Neil");
        d.SP_Name.setText("*ab");
    });
    ASSERT_TRUE(got);
    EXPECT_EQ(got->Where.sql.find("Neil"), std::string::npos);
    // Two filled boxes give two parameters, the name first and the sponsor second.
    ASSERT_EQ(got->Where.params.size(), 2u);
    // The asterisk turns into a percent sign and the text is then wrapped in two more: "*ab"
    // becomes "%ab" and then "%%ab%". The doubled sign matches the same texts as a single one.
    EXPECT_EQ(got->Where.params[1].toString(), "%%ab%");
    EXPECT_EQ(got->OrderText, "");
    // This dialog has no period, which shows in the result as date 0 and an empty text.
    EXPECT_EQ(got->DateFrom, 0);
    EXPECT_EQ(got->DateFromText, "");
}

// The dialog's conditions join several alternatives, for vouchers of a bill, of a reservation and
// without a bill. The tests make sure that the period, the user, the numbers and the deleted flag
// bind whichever alternative selects the voucher.
TEST_P(CriteriaFormsTest, MoneyTransactionsAlternativesAllKeepDeletedVouchersOut) {
    // Stay vouchers 0/1 (bill 10, inside row 1) and 0/2 (bill 11), a deleted one 0/3, a stay voucher
    // 0/5 of bill 10 outside both its rows (taken between the two rooms: money taken all the same),
    // a deposit 3/1 and a draw 4/1 without a bill, and a reservation's voucher 0/4.
    exec(
        "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Voucher_dateH, Voucher_time, "
        "Cust_id, Bill_id, Debits, Credits, Pay_method, User_id, Deleted, ExpenseType) VALUES "
        "(1, 0, 1, 20240628, 0, 1500, 5, 10, 0, 100, 0, 2, 0, 0), (1, 0, 2, 20240701, 0, 1100, 6, 11, 0, 50, 1, 3, 0, "
        "0), "
        "(1, 0, 3, 20240701, 0, 1100, 6, 11, 0, 70, 0, 3, 1, 0), (1, 0, 5, 20240629, 0, 1230, 5, 10, 0, 10, 0, 2, 0, "
        "0), "
        "(1, 3, 1, 20240630, 0, 900, 0, 0, 30, 0, 0, 2, 0, 1), (1, 4, 1, 20240630, 0, 900, 0, 0, 20, 0, 0, 3, 0, 0), "
        "(1, 0, 4, 20240627, 0, 1000, 7, -4, 0, 80, 0, 3, 0, 0), (2, 0, 6, 20240628, 0, 1500, 5, 10, 0, 1, 0, 2, 0, "
        "0)");
    // The query does not look at Deleted, so only the dialog's conditions can keep voucher 0/3
    // out. The hotel 2 voucher 0/6 is left out by the query's own filter.
    const std::string query =
        "SELECT V.Voucher_type, V.Voucher_id FROM Vouchers v LEFT JOIN Bills_b b ON b.Bill_id = v.Bill_id AND "
        "b.Hotel_id = v.Hotel_id LEFT JOIN VoucherTypes ON VoucherTypes.Voucher_type = v.Voucher_type LEFT JOIN "
        "PayMethods ON PayMethods.Pay_method = v.Pay_method LEFT JOIN secUsers ON secUsers.User_id = v.User_id AND "
        "secUsers.Hotel_id = v.Hotel_id LEFT JOIN Customers C ON C.Cust_id = v.Cust_id AND C.Hotel_id = v.Hotel_id "
        "WHERE v.Hotel_id = 1";
    using D = TMoneytransactionsCRI;
    auto june = [](D& d) { d.SetDates(20240601, 20240701); };
    // `type` is captured by value because the returned function is called after typed() has ended.
    // `june` lives as long as the test and can stay a reference.
    auto typed = [&](const char* type) { return [&, type](D& d) { june(d), pick(d.VoucherTypeID, type); }; };
    // The expected keys follow the dialog's order: the vouchers of user 2 come first (0/1 0/5
    // 3/1), then those of user 3 (0/2 0/4 4/1). A plain sort would start 0/1 0/2. Draw 4/1 appears
    // among every kind, but choosing its type selects nothing.
    check<D>(
        OpenMoneyTransactionsCri, query,
        {
            {"every kind", june, "0/1 0/5 3/1 0/2 0/4 4/1"},
            {"today", [](D&) {}, "0/2"},
            {"collections", typed("0"), "0/1 0/5 0/2 0/4"},
            {"deposits: the vouchers without a bill of that type", typed("3"), "3/1"},
            {"draws are not among the vouchers without a bill", typed("4"), ""},
            {"user", [&](D& d) { june(d), pick(d.User_id, "3"); }, "0/2 0/4 4/1"},
            {"expense type", [&](D& d) { june(d), pick(d.expenseTypeID, "1"); }, "3/1"},
            {"pay method", [&](D& d) { june(d), pick(d.PayMethodID, "1"); }, "0/2"},
            {"guest picked", [&](D& d) { june(d), d.SetCustomer(6, "O'Neil"); }, "0/2"},
            {"numbers bound every alternative",
             [&](D& d) {
                 // Numbers are only accepted together with a type, so the type is picked first.
                 // From 2 to 4 the collections are 0/2, 0/3 and 0/4; 0/3 is deleted, and 0/5 lies
                 // above the range.
                 typed("0")(d);
                 d.FromVoucherID.setText("2");
                 d.ToVoucherID.setText("4");
             },
             "0/2 0/4"},
            {"one number", [&](D& d) { typed("0")(d), d.FromVoucherID.setText("2"); }, "0/5 0/2 0/4"},
            {"equal numbers",
             [&](D& d) {
                 typed("0")(d);
                 d.FromVoucherID.setText("2");
                 d.ToVoucherID.setText("2");
             },
             "0/2"},
            {"a number without a type", [&](D& d) { june(d), d.ToVoucherID.setText("25"); }, "!Select voucher type."},
            {"numbers the wrong way round",
             [&](D& d) {
                 // The range 9 to 2 is refused with a message and is neither swapped nor run as an
                 // empty selection.
                 typed("0")(d);
                 d.FromVoucherID.setText("9");
                 d.ToVoucherID.setText("2");
             },
             "!The first voucher number is above the last."},
        });
}

// Covers four dialogs in turn. Each section adds the rows it needs, and the damages and services
// are placed by date and time against the stay rows of the fixture.
TEST_P(CriteriaFormsTest, TransferInsuranceServicesAndUnitMovesFilterTheirRows) {
    // Only transfer 1 fits the first case: 2 has the right users but is deleted, and 3 goes from
    // clerk to Admin. The query itself does not filter deleted transfers.
    exec(
        "INSERT INTO CashTransfer (Hotel_id, Transfer_id, Transfer_date, User_ID_From, User_ID_To, Amount, "
        "Voucher_ID_From, Voucher_ID_To, Deleted) VALUES (1, 1, 20240630, 2, 3, 10, 1, 1, 0), "
        "(1, 2, 20240701, 2, 3, 10, 2, 2, 1), (1, 3, 20240701, 3, 2, 10, 3, 3, 0)");
    using T = TTransfer_vouchers_reportCRI;
    check<T>(OpenTransferVouchersCri,
             "SELECT CashTransfer.Transfer_id FROM CashTransfer LEFT JOIN secUsers A ON A.User_id = "
             "CashTransfer.User_ID_From AND A.Hotel_id = CashTransfer.Hotel_id LEFT JOIN secUsers B ON B.User_id = "
             "CashTransfer.User_ID_To AND B.Hotel_id = CashTransfer.Hotel_id WHERE CashTransfer.Hotel_id = 1",
             {
                 {"from Admin to clerk in June",
                  [](T& d) {
                      d.SetDates(20240601, 20240701);
                      pick(d.From_User_id, "2");
                      pick(d.To_User_id, "3");
                  },
                  "1"},
                 {"a user missing", [](T& d) { pick(d.From_User_id, "2"); }, "!Incorrect user name."},
                 {"a date missing",
                  [](T& d) {
                      pick(d.From_User_id, "2");
                      pick(d.To_User_id, "3");
                      // Date 0 stands for no date. Both users are picked here, so the refusal can
                      // only be about the period.
                      d.SetDates(20240601, 0);
                  },
                  "!Incorrect date."},
             });
    run([&] { OpenTransferVouchersCri(keep()); });
    // Groups hand over no money: only users are offered.
    EXPECT_EQ(shown<T>()->From_User_id.items(), (std::vector<std::string>{"", "2: Admin", "3: clerk"}));

    // Damage 1 inside row 10/1, damage 2 between the rows of bill 10, damage 3 inside row 11/1.
    exec(
        "INSERT INTO Damages (Hotel_id, Bill_id, Damage_id, InsuranceCostID, Damage_date, Damage_time) VALUES "
        "(1, 10, 1, 1, 20240628, 1600), (1, 10, 2, 1, 20240629, 1250), (1, 11, 3, 1, 20240701, 1100)");
    using I = TInsurance_cost_reportCRI;
    // A generic lambda, because the insurance, services and unit-move dialogs are different types
    // that all offer SetDates.
    auto june = [](auto& d) { d.SetDates(20240601, 20240701); };
    // Damage 10/2 at 12:50 on 29 June falls after row 1 ends at 12:00 and before row 2 begins at
    // 13:00, so no stay holds it and it is left out. Voucher 0/5, taken in the same gap, does
    // count in the money report.
    check<I>(
        OpenInsuranceCostCri,
        "SELECT d.Bill_id, d.Damage_id FROM Damages d LEFT JOIN Bills_b b ON b.Bill_id = d.Bill_id AND b.Hotel_id "
        "= d.Hotel_id LEFT JOIN Bills_a a ON a.Bill_id = d.Bill_id AND a.Hotel_id = d.Hotel_id LEFT JOIN "
        "Customers cust ON cust.Cust_id = a.Cust_id AND cust.Hotel_id = a.Hotel_id LEFT JOIN Lists I ON "
        "I.Item_Id = d.InsuranceCostID AND I.List_Id = 10 AND I.Hotel_id = d.Hotel_id WHERE d.Hotel_id = 1",
        {
            {"inside the stays", june, "10/1 11/3"},
            {"type and unit", [&](I& d) { june(d), pick(d.insurance_type_ID, "1"), pick(d.xUnitID, "103"); }, "11/3"},
            {"guest", [&](I& d) { june(d), d.xCustID.setText("5"); }, "10/1"},
        });

    // A laundry service inside row 11/1 and a phone call inside row 10/1.
    exec(
        "INSERT INTO Bills_c (Hotel_id, Bill_id, Row_id, Service_id, Service_date, Service_time) VALUES "
        "(1, 10, 1, 0, 20240628, 1500), (1, 11, 2, 2, 20240701, 1100)");
    using S = TServices_reportCRI;
    // The call 10/1 at 15:00 on 28 June lies inside row 1, and the laundry 11/2 at 11:00 on 1 July
    // inside the stay in unit 103. Unit 101 finds the call through that stay row, since the
    // service itself names no unit.
    check<S>(OpenServicesReportCri,
             "SELECT c.Bill_id, c.Row_id FROM Bills_c c LEFT JOIN Bills_b b ON b.Bill_id = c.Bill_id AND b.Hotel_id = "
             "c.Hotel_id LEFT JOIN Bills_a a ON a.Bill_id = c.Bill_id AND a.Hotel_id = c.Hotel_id LEFT JOIN Customers "
             "cust ON cust.Cust_id = a.Cust_id AND cust.Hotel_id = a.Hotel_id LEFT JOIN Lists S ON S.Item_Id = "
             "c.Service_id AND S.List_Id = 5 AND S.Hotel_id = c.Hotel_id WHERE 1 = 1",
             {
                 {"inside the stays", june, "10/1 11/2"},
                 {"service", [&](S& d) { june(d), pick(d.Service_ID, "2"); }, "11/2"},
                 {"guest's name", [&](S& d) { june(d), d.CustomerName.setText("Ahmed%"); }, "10/1"},
                 {"unit", [&](S& d) { june(d), pick(d.xUnitID, "101"); }, "10/1"},
             });

    using U = TUnits_transfer_listCRI;
    // E is the row before B on the same bill. Row 10/2 has 10/1 before it, closed by the change of
    // room. Row 11/1 is the first of its bill, so it is left out although its date fits, and user
    // 3, who wrote it, gets nothing.
    check<U>(OpenUnitsTransferListCri,
             "SELECT B.Bill_id, B.Row_id FROM bills_b B LEFT JOIN Customers C ON C.Cust_id = B.Cust_id AND C.Hotel_id "
             "= B.Hotel_id JOIN Bills_a A ON A.Bill_id = B.Bill_id AND A.Hotel_id = B.Hotel_id JOIN units U ON "
             "U.Unit_id = B.Unit_id AND U.Hotel_id = B.Hotel_id JOIN SecUsers ON SecUsers.User_id = B.User_id AND "
             "SecUsers.Hotel_id = B.Hotel_id LEFT JOIN Bills_b E ON E.Bill_id = B.Bill_id AND E.Hotel_id = "
             "B.Hotel_id AND E.Row_id = B.Row_id - 1 WHERE B.Hotel_id = 1",
             {
                 {"rows a change of room opened", june, "10/2"},
                 {"another user", [&](U& d) { june(d), pick(d.User_id, "3"); }, ""},
             });
}

// Checks the reservation filters. The query ends in "WHERE 1 = 1", so the hotel and the deleted
// flag have to come from the dialog's conditions.
TEST_P(CriteriaFormsTest, ReservationsListByUnitGuestAndRateType) {
    // Reservation 3 is deleted and 5 belongs to hotel 2; both begin on 1 July and would otherwise
    // show up in the July case. All were written on 20 June, so a period taken from Trans_date
    // instead of Date_in would find none of them.
    exec(
        "INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Cust_id, Unit_id, "
        "Date_in, Rate_type, Voucher_id, Deleted) VALUES (1, 1, 20240620, 0, 900, 5, '101', 20240701, 0, 0, 0), "
        "(1, 2, 20240620, 0, 900, 6, '102', 20240705, 2, 0, 0), (1, 3, 20240620, 0, 900, 7, '101', 20240701, 0, 0, 1), "
        "(1, 4, 20240620, 0, 900, 6, '103', 20240710, 3, 0, 0), (2, 5, 20240620, 0, 900, 8, '104', 20240701, 0, 0, 0)");
    using R = TReservations_listCRI;
    auto july = [](R& d) { d.SetDates(20240701, 20240731); };
    // The positions in RateTypes match the stored numbers in the cases used: position 2 selects
    // reservation 2 with rate type 2, and position 3 selects reservation 4 with rate type 3.
    check<R>(OpenReservationsListCri,
             "SELECT Reservations.Trans_id FROM Reservations JOIN Customers ON Customers.Cust_id = "
             "Reservations.Cust_id AND Customers.Hotel_id = Reservations.Hotel_id LEFT JOIN RateTypes ON "
             "RateTypes.Rate_type = Reservations.Rate_type WHERE 1 = 1",
             {
                 {"July", july, "1 2 4"},
                 {"monthly", [&](R& d) { july(d), d.RateTypes.setItemIndex(2); }, "2"},
                 {"yearly", [&](R& d) { july(d), d.RateTypes.setItemIndex(3); }, "4"},
                 {"guest's name with a quote", [&](R& d) { july(d), d.CustomerName.setText("O'N%"); }, "2 4"},
                 {"guest no.", [&](R& d) { july(d), d.xCustID.setText("5"); }, "1"},
                 {"unit", [&](R& d) { july(d), pick(d.xUnitID, "102"); }, "2"},
             });
}

// In this dialog a tick box decides whether an input counts: a value without its tick is ignored,
// and a tick without a usable value is refused.
TEST_P(CriteriaFormsTest, PhoneCallsCountOnlyTheTickedInputs) {
    // A call the check-out booked (service 1) on bill 10, an imported one (service 0) and a laundry
    // service on bill 11; the report's own filter keeps the calls.
    exec(
        "INSERT INTO Bills_c (Hotel_id, Bill_id, Row_id, Service_id, Service_date, Service_time) VALUES "
        "(1, 10, 1, 1, 20240628, 1500), (1, 11, 1, 0, 20240701, 1000), (1, 11, 2, 2, 20240701, 1100)");
    using P = TPhone_callsCRI;
    // 11/1 before 10/1 is the dialog's own order, as a plain sort would put bill 10 first. The
    // call on bill 10 joins both its stay rows, so the unit range 100 to 101 finds it through unit
    // 101. "1O" ends in the letter O, hence the refusal.
    check<P>(
        OpenPhoneCallsCri,
        "SELECT bills_c.Bill_id, bills_c.Row_id FROM bills_c JOIN bills_b ON bills_b.Bill_id = bills_c.Bill_id "
        "AND bills_b.Hotel_id = bills_c.Hotel_id JOIN customers ON customers.Cust_id = bills_b.Cust_id AND "
        "customers.Hotel_id = bills_b.Hotel_id JOIN Units ON Units.Unit_id = bills_b.Unit_id AND Units.Hotel_id = "
        "bills_b.Hotel_id WHERE bills_c.Hotel_id = 1 AND bills_c.Service_id IN (0, 1)",
        {
            {"every call", [](P&) {}, "11/1 10/1"},
            {"period", [](P& d) { d.C1.setChecked(true), d.SetDates(20240701, 20240701); }, "11/1"},
            {"period without dates", [](P& d) { d.C1.setChecked(true); }, "!Incorrect Date."},
            {"units as a range", [](P& d) { d.C2.setChecked(true), d.F2.setText("100 - 101"); }, "10/1"},
            {"units as a list", [](P& d) { d.C2.setChecked(true), d.F2.setText("103,105"); }, "11/1"},
            {"units blank", [](P& d) { d.C2.setChecked(true), d.F2.setText(" "); }, "!Incorrect  number of units."},
            {"guest", [](P& d) { d.C3.setChecked(true), pick(d.Cust_id, "6"); }, "11/1"},
            {"guest chosen, box not ticked", [](P& d) { pick(d.Cust_id, "6"); }, "11/1 10/1"},
            {"invoices", [](P& d) { d.C4.setChecked(true), d.F4.setText("10"); }, "10/1"},
            {"invoices blank", [](P& d) { d.C4.setChecked(true); }, "!Incorrect  number of bills."},
            {"invoices that are none", [](P& d) { d.C4.setChecked(true), d.F4.setText("1O"); },
             "!\"1O\" is not a number."},
        });
    // Ticking a box enables its input; no period is set until the user picks one.
    run([&] { OpenPhoneCallsCri(keep()); });
    P* d = shown<P>();
    EXPECT_FALSE(d->F2.enabled());
    EXPECT_EQ(d->FromDate.hint(), "");
    ts().type(d->C2, true);
    // The tick is set first and the change event fired after it, so whatever answers the event
    // sees the new state. Only F2 may open up; F4 belongs to another box and has to stay disabled.
    ts().fire(d->C2, "change");
    EXPECT_TRUE(d->F2.enabled());
    EXPECT_FALSE(d->F4.enabled());
}

// Tests the plain date dialog in its two forms, a range and a single date. It builds no conditions
// and hands back dates and a unit text for the caller to use.
TEST_P(CriteriaFormsTest, DateDialogNeedsTheShownDates) {
    using D = TDateCRI;
    auto range = [](TCriteriaCallback cb) { OpenDateCri(std::move(cb), "النزلاء المغادرين", "Leaving", true, true); };
    auto single = [](TCriteriaCallback cb) { OpenDateCri(std::move(cb), "نزلاء اليوم", "Today", false, true); };
    // In the range form PickedDate takes 1 for the first date and 2 for the last. One of them
    // alone is refused.
    EXPECT_EQ(pressOk<D>(range, [](D& d) { d.PickedDate(1, 20240601); }), "!Please enter date or date range.");
    // The single form reads date 0, so a value stored as date 1 does not count and OK is refused
    // in the same way.
    EXPECT_EQ(pressOk<D>(single, [](D& d) { d.PickedDate(1, 20240601); }), "!Please enter date or date range.");
    EXPECT_EQ(pressOk<D>(range,
                         [](D& d) {
                             d.PickedDate(1, 20240601);
                             d.PickedDate(2, 20240630);
                             d.xUnit_ID.setText(" 101 ");
                         }),
              "");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->DateFromText, "01-06-2024");
    EXPECT_EQ(got->DateToText, "30-06-2024");
    EXPECT_EQ(got->DateFrom, 20240601);
    EXPECT_EQ(got->DateTo, 20240630);
    // The blanks around " 101 " are cut off. The unit comes back as text only, which is why the
    // SQL stays empty although a unit was typed.
    EXPECT_EQ(got->UnitIdText, "101");
    EXPECT_TRUE(got->Where.sql.empty());
    EXPECT_EQ(pressOk<D>(single, [](D& d) { d.PickedDate(0, 20240701); }), "");
    EXPECT_EQ(got->DateFrom, 20240701);
    // A single date comes back as DateFrom, with DateTo left at 0. The unit is empty again, as
    // this is a new dialog that knows nothing of the 101 typed before.
    EXPECT_EQ(got->DateTo, 0);
    EXPECT_EQ(got->UnitIdText, "");
}

// Goes through the guest search opened from a criteria dialog and checks that number and name are
// filled in together.
TEST_P(CriteriaFormsTest, CustomerPickerOffersTheHotelsGuestsAndFillsBothBoxes) {
    run([&] { OpenServicesReportCri(keep()); });
    TServices_reportCRI* d = shown<TServices_reportCRI>();
    auto pickTyped = [&](const char* typed) {
        ts().click(d->btnCustomerName);
        // The search form is looked up after the click, because it is the click that opens it, and
        // again on each call.
        TGeneralSearch& f = ts().form<TGeneralSearch>();
        ts().type(f.edtSearch, typed);
        ts().fire(f.edtSearch, "change");
        ts().click(f.btnOk);
    };
    // Part of the name is enough: "Neil" finds O'Neil, and OK takes guest 6 without a row being
    // chosen by hand.
    pickTyped("Neil");
    EXPECT_EQ(d->xCustID.text(), "6");
    EXPECT_EQ(d->CustomerName.text(), "O'Neil");
    // Another hotel's guest is not offered; OK on the empty list leaves the boxes as they were.
    pickTyped("Elsewhere");
    EXPECT_EQ(d->xCustID.text(), "6");
    EXPECT_EQ(d->CustomerName.text(), "O'Neil");
}

// Three ways to get no result: no user in the session, a missing permission, and Cancel.
TEST_P(CriteriaFormsTest, DialogsStayClosedWithoutAUserOrTheCataloguesRight) {
    m().UserInfo.User_id = 0;
    run([&] { OpenMoneyTransactionsCri(keep()); });
    EXPECT_EQ(shown<TMoneytransactionsCRI>(), nullptr);
    m().UserInfo.User_id = 2;
    // The one entry has all its flags false, and that is what refuses the dialog. After the
    // clear() further down, the same user can open the customer dialog.
    m().Permissions = {TzSecUsersFormPreviliges{"Rep_Generic", "", "", false, false, false, false}};
    run([&] { OpenDateCri(keep(), "", "", false, false); });
    EXPECT_EQ(shown<TDateCRI>(), nullptr);
    EXPECT_EQ(ts().messages().back(), "You do not have permission to do this task");
    // Cancel hands nothing back.
    m().Permissions.clear();
    run([&] { OpenCustomerListCri(keep()); });
    ts().click(shown<TCustomerListCRI>()->btnCancel);
    EXPECT_EQ(shown<TCustomerListCRI>(), nullptr);
    // keep() emptied got when the dialog opened, so a value here could only mean that Cancel had
    // called the callback.
    EXPECT_FALSE(got);
}

// TEST_P only defines the tests; they run once they are instantiated, here for the database
// engines. Expected values therefore have to hold on whichever engine runs them, including the row
// order.
VW_INSTANTIATE_ENGINES(CriteriaFormsTest);

}  // namespace
