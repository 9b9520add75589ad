#pragma once

// The checked-out dues list (TPayingCheckedoutDues, screen "Pay_Checkedout_Dues"): guests who have
// left while their bill is not settled, one line per stay row of the bill. "Debit Customers" owe the
// hotel (cost above credits) and are paid with a collection voucher; "Credit Customers" are owed by
// it (credits above cost) and are paid back with an outlay voucher. The list is read again when a
// voucher form reports back on a bill. A long list holds its first rows and says so under them.

#include <string>

#include "cash/voucher_form.h"
#include "checkout/checkout_date_filter.h"
#include "foundation/msg_holder.h"
#include "platform/web/web.h"

inline constexpr const char* kPayCheckedoutDuesScreen = "Pay_Checkedout_Dues";

class TPayingCheckedoutDues : public web::Form {
public:
    TPayingCheckedoutDues();

    web::Panel& FormCap = add<web::Panel>("FormCap");
    web::Label& lblCap = FormCap.add<web::Label>("lblCap");
    web::RadioGroup& rgKind = add<web::RadioGroup>("rgKind");  // 0 Debit Customers, 1 Credit Customers
    web::Panel& PFilters = add<web::Panel>("PFilters");
    web::Edit& xCust_name = PFilters.add<web::Edit>("xCust_name");
    web::Edit& xUnit_id = PFilters.add<web::Edit>("xUnit_id");
    web::Panel& PDate = PFilters.add<web::Panel>("PDate");
    web::Button& btnDateOutG = PDate.add<web::Button>("btnDateOutG");
    web::Label& lblDateOutG = PDate.add<web::Label>("lblDateOutG");
    web::Button& btnDateOutH = PDate.add<web::Button>("btnDateOutH");
    web::Label& lblDateOutH = PDate.add<web::Label>("lblDateOutH");
    web::Button& btnFind = PFilters.add<web::Button>("btnFind");
    web::Button& btnClear = PFilters.add<web::Button>("btnClear");
    web::Grid& G = add<web::Grid>("G");
    web::Panel& PBottom = add<web::Panel>("PBottom");
    web::Button& btnPay = PBottom.add<web::Button>("btnPay");
    web::Button& btnClose = PBottom.add<web::Button>("btnClose");

    // Bill_id, Cust_name, Unit_id, the stay dates with their Hijri twins, Dues, and the dates as
    // text (Datein, DateinH, Dateout, DateoutH).
    web::DataSet db1;
    Tx60MsgHolder Fx;
    TCheckoutDateFilter DateOut{*this, btnDateOutG, btnDateOutH, lblDateOutG, lblDateOutH};

    bool CreditChosen() const { return rgKind.itemIndex() != 0; }
    void Find_Customer();
    void Empty_Filters();
    void Button_Click(web::Control& sender);
    // Pays the current row's bill: an outlay voucher for a credit guest, a collection voucher for
    // a debit guest. Nothing without a row.
    void GDblClick();
    // A voucher form's answer: a bill number above 0 reads the list again.
    void Notify(const VoucherResultArray& values);
};

// Needs "Open" on "Pay_Checkedout_Dues"; shows the list of credit guests.
void OpenPayCheckedoutDues();
