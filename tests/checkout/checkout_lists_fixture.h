#pragma once

// Hotel 1 on 1 July 2024 with its guests, bills and stay rows added per test, and a hotel 2 that
// reuses the same guest, bill and unit numbers, so that a statement that loses the hotel on a join
// shows up as a foreign or a doubled row. The session is user 2 with every right.

#include <string>
#include <vector>

#include "../shell/master_fixture.h"
#include "foundation/safe_readers.h"

namespace checkoutliststest {

using db::Currency;

struct Bill {
    int hotel = 1;
    int id = 1;
    int cust = 5;
    int date = 20240620;
    bool checkedOut = false;
    int total = 0, credits = 0;
    int insCredits = 0, insDebits = 0;
};

struct Stay {
    int hotel = 1;
    int bill = 1;
    int row = 1;
    int cust = 5;
    const char* unit = "101";
    int dateIn = 20240628;
    int dateOut = 20240701;
    bool checkedOut = false;
};

class CheckoutListsTest : public mastertest::MasterFormTest {
protected:
    void customer(int hotel, int id, const std::string& name) {
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name, Debits, Credits) VALUES (?, ?, ?, 0, 0)",
             {hotel, id, name});
    }
    void bill(const Bill& b) {
        exec(
            "INSERT INTO Bills_a (Hotel_id, Bill_id, Bill_date, Bill_dateH, Cust_id, Checked_out, Total_Cost, Credits, "
            "InsuranceCredits, InsuranceDebits) VALUES (?, ?, ?, 14451214, ?, ?, ?, ?, ?, ?)",
            {b.hotel, b.id, b.date, b.cust, b.checkedOut, b.total, b.credits, b.insCredits, b.insDebits});
    }
    void stay(const Stay& s) {
        exec(
            "INSERT INTO Bills_b (Hotel_id, Bill_id, Row_id, Cust_id, Unit_id, Date_in, Date_inH, Date_out, Date_outH, "
            "Checked_out) VALUES (?, ?, ?, ?, ?, ?, 14451222, ?, 14451225, ?)",
            {s.hotel, s.bill, s.row, s.cust, s.unit, s.dateIn, s.dateOut, s.checkedOut});
    }
    // A field of every row in order, joined by ",".
    static std::string column(const web::DataSet& ds, const char* field) {
        if (!ds.active()) return "-";
        std::string out;
        const auto col = static_cast<std::size_t>(ds.fieldIndex(field));
        for (std::size_t r = 0; r < ds.recordCount(); ++r) out += (r ? "," : "") + FieldAsStrSafe(ds.value(r, col));
        return out;
    }
    template <class F>
    F* open(void (*opener)()) {
        ts().run([&] { opener(); });
        return shown<F>();
    }
};

}  // namespace checkoutliststest
