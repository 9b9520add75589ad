#pragma once

// TVouchers: one voucher in memory, as the rent form's payment dialog fills it and the voucher
// forms write it. Dates are yyyymmdd with their Hijri twins, the time hhmm.

#include <string>

#include "platform/db/currency.h"

struct TVouchers {
    int Hotel_id = 0;
    int Voucher_type = 0;
    int Voucher_id = 0;
    int Voucher_date = 0;
    int Voucher_dateH = 0;
    int Voucher_time = 0;
    db::Currency Cust_id;
    db::Currency Bill_id;
    bool De = false;
    db::Currency Credits;
    int Pay_method = 0;
    std::string Check_id;
    int Check_date = 0;
    int Check_dateH = 0;
    std::string Check_bank;
    int Card_type = 0;
    std::string Remarks;
    int User_id = 0;
    bool Deleted = false;
    bool Posted = false;
    int Bank_id = 0;
    bool Is_Transfer = false;
    bool Is_insTransfer = false;
    int ExpenseType = 0;
    int Parent_Voucher_id = 0;

    bool operator==(const TVouchers&) const = default;
};
