/*
 * Wraps the test connection in short SQL helpers, seeds rows, and looks up what the session shows.
 * The constructor logs the session in and fills the pick lists before a derived fixture adds
 * customers in its own constructor. Tests then act through ts(), and read back through the helpers
 * or through the forms that shown finds.
 */
#pragma once

// The fixture of the customer forms' tests: hotel 1 of a company database of its own with a few
// pick-list items and customers, and a session logged in as user 2 with every right.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/screen_registry.h"
#include "permission_helpers.h"
#include "platform/web/testing.h"
#include "session/main_module.h"
#include "session/session_test_fixture.h"

namespace customertest {

// Every field has a default, so a test names only those it cares about. Designated initializers
// must follow the order of declaration: .phone has to come before .remarks.
struct Customer {
    int id = 0;
    std::string name = {};
    int hotel = 1;
    bool blocked = false;
    int nationality = 0;
    int job = 0;
    std::string phone = {};
    std::string sponsor = {};
    std::string remarks = {};
    int idType = 0;
    long long idNumber = 0;
};

using shelltest::rights;

class CustomerFormTest : public sessiontest::CompanySessionTest {
protected:
    // The session gets a fixed time, 1 July 2024 at 09:05, so results don't depend on the day the
    // tests run.
    CustomerFormTest() : CompanySessionTest(sessiontest::moment(2024, 7, 1, 9, 5)) {
        m().LoggedIn = true;
        m().UserInfo.User_id = 2;
        m().UserInfo.User_name = "Admin";
        // Each row is the list number, the item number, the Arabic name and the English name.
        // {"7", "2", ...} is item 2 of the job list, Teacher, which a customer with job = 2 refers
        // to.
        const char* lists[][4] = {
            {"3", "1", "سعودي", "Saudi"},       {"3", "2", "مصري", "Egyptian"}, {"4", "1", "هوية وطنية", "National ID"},
            {"4", "2", "جواز سفر", "Passport"}, {"8", "1", "ذكر", "Male"},      {"8", "2", "أنثى", "Female"},
            {"7", "1", "مهندس", "Engineer"},    {"7", "2", "معلم", "Teacher"},  {"2", "1", "مسلم", "Muslim"},
        };
        for (auto& l : lists)
            exec("INSERT INTO Lists (Hotel_id, List_Id, Item_Id, Name_a, Name_e) VALUES (1, ?, ?, ?, ?)",
                 {std::stoi(l[0]), std::stoi(l[1]), l[2], l[3]});
        // CustomerTypes and PurposeOfVisit come seeded with the new database.
    }

    void exec(const std::string& sql, const db::Params& params = {}) { conn().exec(sql, params); }
    db::Variant scalar(const std::string& sql, const db::Params& params = {}) { return conn().scalar(sql, params); }
    long long count(const std::string& sql, const db::Params& params = {}) { return scalar(sql, params).toInt(); }

    // Columns not listed here, such as Address and Photo, stay null, and tests rely on that to see
    // that nothing was stored.
    void addCustomer(const Customer& c) {
        exec(
            "INSERT INTO Customers (Hotel_id, Cust_id, Cust_name, Is_blocked, National_id, Job_id, Phone_1, SP_name, "
            "Remarks, ID_type, ID_number) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {c.hotel, db::Currency::fromInt(c.id), c.name, c.blocked, c.nationality, c.job, c.phone, c.sponsor,
             c.remarks, c.idType, db::Currency::fromInt(c.idNumber)});
    }
    std::string customerName(int id, int hotel = 1) {
        return scalar("SELECT Cust_name FROM Customers WHERE Hotel_id = ? AND Cust_id = ?",
                      {hotel, db::Currency::fromInt(id)})
            .toString();
    }
    // An open (or checked-out) stay row of a customer.
    void addStay(int bill, int row, int cust, const char* unit, bool checkedOut = false, int hotel = 1,
                 int dateIn = 20240630, int timeIn = 1500) {
        exec(
            "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Date_inH, Time_in, Date_out, "
            "Date_outH, Time_out, Checked_out) VALUES (?, ?, ?, ?, ?, ?, 0, ?, 20240703, 0, 1200, ?)",
            {hotel, bill, row, db::Currency::fromInt(cust), unit, dateIn, timeIn, checkedOut});
    }
    // Replaces the list and does not add to it. Passing an empty one gives full rights back.
    void permissions(std::vector<TzSecUsersFormPreviliges> list) { m().Permissions = std::move(list); }

    // Returns the first visible form of the type, or null. Forms that are hidden or closed but
    // still held by the session are skipped. The session owns the form, so the pointer must not be
    // used once the form is gone.
    template <class F>
    F* shown() {
        for (auto& f : ts().session().forms())
            if (auto* t = dynamic_cast<F*>(f.get()); t && t->showing()) return t;
        return nullptr;
    }
    // Every operation sent to the browser so far, as one text.
    std::string sentText() {
        std::string all;
        for (const web::Json& op : ts().sent()) all += op.dump();
        return all;
    }
    // Gives an empty string when there has been no message. An old message stays the last one, so
    // a test expecting silence should compare the number of messages.
    std::string lastMessage() {
        auto all = ts().messages();
        return all.empty() ? std::string() : all.back();
    }
};

}  // namespace customertest
