#pragma once

// Hotel 1 at 09:05 on 1 July 2024 with units 101 to 103, guests 5 and 6 of the hotel and guest 9 of
// hotel 2, and the booking user 2 (the session's user, with every right); reservations are added
// per test. The main page is shown so that the room board can be built on demand.

#include <initializer_list>
#include <string>

#include "../shell/master_fixture.h"
#include "board/master_layout.h"
#include "foundation/safe_readers.h"
#include "shell/main_form.h"

namespace reslisttest {

using db::Currency;

struct Res {
    int id = 1;
    const char* unit = "101";
    int transDate = 20240620;
    int dateIn = 20240701;
    int cust = 5;
    int user = 2;
    bool deleted = false, converted = false;
    int attBill = 0, mainSuBill = 0;
    const char* attUnit = "";
    const char* mainSuUnit = "";
    bool suite = false, attachedRoom = false;
    int group = 0;
};

class ResListTest : public mastertest::MasterFormTest {
protected:
    ResListTest() {
        m().SetupData.UseDayCheck = true;
        m().SetupData.DayStart = 600;
        m().SetupData.DayEnd = 1400;
        exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (1, 'H')");
        exec(
            "INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e, Image_id, UCapacityMax) "
            "VALUES (1, 1, 'مفرد', 'Single', 7, 2)");
        int gx = 4;
        for (const char* unit : {"101", "102", "103"}) {
            exec(
                "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id, UCurrCapacity, UCapacityMax, Gx, Gy, "
                "Use_day, Rate_day, Rate_week, Rate_month) VALUES (1, ?, 1, 0, 2, 2, ?, 4, ?, 100, 700, 3000)",
                {unit, gx, true});
            gx += 88;
        }
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 5, 'Ahmed Saleh')");
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (1, 6, 'Sara_Nour')");
        exec("INSERT INTO Customers (Hotel_id, Cust_id, Cust_name) VALUES (2, 9, 'Elsewhere')");
        exec("INSERT INTO secUsers (Hotel_id, User_id, User_name) VALUES (1, 2, 'Admin')");
        RegisterRoomBoard();
        ts().run([] { MainForm().show(); });
    }

    void add(const Res& r, const char* table = "Reservations") {
        exec(std::string("INSERT INTO ") + table +
                 " (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time, Cust_id, RequiredCapacity, Unit_id, "
                 "Date_in, Date_out, Rate_type, Rate, Freq, Voucher_id, User_id, Deleted, Converted_TRent, "
                 "Att_Bill_id, MainSu_Bill_id, Att_Units_Id, MainSu_Units_Id, Is_Suite, Is_AttchedRoom, "
                 "Main_Trans_id) VALUES (1, ?, ?, 0, 900, ?, 1, ?, ?, ?, 0, 100, 2, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
             {r.id, r.transDate, r.cust, r.unit, r.dateIn, r.dateIn + 2, r.user, r.deleted, r.converted, r.attBill,
              r.mainSuBill, r.attUnit, r.mainSuUnit, r.suite, r.attachedRoom, r.group});
    }
    // Hotel 2 ("Second") with unit 201 of its own type 1 (two persons, 90 a day), for a chain over both hotels.
    void addSecondHotel() {
        exec("INSERT INTO Hotels (Hotel_id, Hotel_name) VALUES (2, 'Second')");
        exec(
            "INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e, Image_id, UCapacityMax) "
            "VALUES (2, 1, 'مزدوج', 'Double', 7, 2)");
        exec(
            "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id, UCurrCapacity, UCapacityMax, Gx, Gy, "
            "Use_day, Rate_day) VALUES (2, '201', 1, 0, 2, 2, 0, 0, ?, 90)",
            {true});
    }
    // Unit type 2 ("Suite", one to two persons, `rate` a day) with its units.
    void addSuites(std::initializer_list<const char*> units, int rate = 0) {
        exec(
            "INSERT INTO UnitTypes (Hotel_id, Unit_type, Name_a, Name_e, Image_id, UCapacityMin, UCapacityMax, "
            "Rate_day) VALUES (1, 2, 'جناح', 'Suite', 7, 1, 2, ?)",
            {rate});
        for (const char* unit : units)
            exec(
                "INSERT INTO Units (Hotel_id, Unit_id, Unit_type, Status_id, UCurrCapacity, UCapacityMax, Gx, Gy, "
                "Use_day, Rate_day) VALUES (1, ?, 2, 0, 2, 2, 0, 0, ?, ?)",
                {unit, true, rate});
    }
    // A deposit (credits) or a refund (debits) on the reservation's voucher key.
    void voucher(int id, int transId, int credits, int debits = 0, int type = 0) {
        exec(
            "INSERT INTO Vouchers (Hotel_id, Voucher_type, Voucher_id, Voucher_date, Voucher_dateH, Voucher_time, "
            "Cust_id, Bill_id, Debits, Credits, Pay_method, Deleted) VALUES (1, ?, ?, 20240620, 0, 900, 5, ?, ?, ?, "
            "0, 0)",
            {type, id, -transId, debits, credits});
    }
    bool flagged(int transId, const char* table = "Reservations") {
        return scalar(std::string("SELECT Deleted FROM ") + table + " WHERE Hotel_id = 1 AND Trans_id = ?", {transId})
                   .toInt() != 0;
    }
    Currency balance(int cust = 5) {
        return scalar("SELECT COALESCE(Debits, 0) - COALESCE(Credits, 0) FROM Customers WHERE Cust_id = ?", {cust})
            .toCurrency();
    }
    // The Trans_id of a data set's rows in order.
    std::string ids(const web::DataSet& ds) {
        if (!ds.active()) return "-";
        std::string out;
        const auto col = static_cast<std::size_t>(ds.fieldIndex("Trans_id"));
        for (std::size_t r = 0; r < ds.recordCount(); ++r)
            out += (out.empty() ? "" : ",") + FieldAsCurrSafe(ds.value(r, col)).toString();
        return out;
    }
    void select(web::DataSet& ds, int transId) {
        ts().run([&] { ASSERT_TRUE(ds.locate("Trans_id", transId)); });
    }
    std::string dialogText() { return ts().openDialog().value("text", std::string()); }
    // The board of the main page, built on first use.
    TMasterLayout& board() {
        TMasterLayout* b = nullptr;
        ts().run([&] {
            if (!MainForm().Board()) MainForm().CreateBoard(false);
            b = dynamic_cast<TMasterLayout*>(MainForm().Board());
        });
        return *b;
    }
};

}  // namespace reslisttest
