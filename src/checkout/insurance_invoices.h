#pragma once

// The insurance invoices list (TListInsuranceInvoices, screen "Rent_Damages"): the rent bills of the
// session's hotel with the guest's insurance deposit, what was collected, what was charged or paid
// back, and the difference, newest bill first. Filters: the guest's name (beginning, "*" for any
// run), the bill number, the bill date and whether the deposit is settled. From a row with money
// left the operator is offered the insurance vouchers and the damages of that bill. A long list holds
// its first bills and says so under them; its totals and its print are of every bill of the filter.

#include <map>
#include <memory>
#include <string>

#include "checkout/checkout_date_filter.h"
#include "platform/db/connection.h"
#include "platform/web/web.h"

inline constexpr const char* kInsuranceInvoicesScreen = "Rent_Damages";

class TListInsuranceInvoices : public web::Form {
public:
    TListInsuranceInvoices();

    web::Panel& FormCap = add<web::Panel>("FormCap");
    web::Label& lblCap = FormCap.add<web::Label>("lblCap");
    web::Panel& PFilters = add<web::Panel>("PFilters");
    web::Edit& xCust_name = PFilters.add<web::Edit>("xCust_name");
    web::Edit& xBill_id = PFilters.add<web::Edit>("xBill_id");
    web::Panel& PDate = PFilters.add<web::Panel>("PDate");
    web::Button& btnDateG = PDate.add<web::Button>("btnDateG");
    web::Label& lblDateG = PDate.add<web::Label>("lblDateG");
    web::Button& btnDateH = PDate.add<web::Button>("btnDateH");
    web::Label& lblDateH = PDate.add<web::Label>("lblDateH");
    web::ComboBox& cbPaid = PFilters.add<web::ComboBox>("cbPaid");
    web::Button& btnFind = PFilters.add<web::Button>("btnFind");
    web::Button& btnEmpty = PFilters.add<web::Button>("btnEmpty");
    web::Panel& PTools = add<web::Panel>("PTools");
    web::Button& btnCollect = PTools.add<web::Button>("btnCollect");
    web::Button& btnOutlay = PTools.add<web::Button>("btnOutlay");
    web::Button& btnDamages = PTools.add<web::Button>("btnDamages");
    web::Button& btnPrint = PTools.add<web::Button>("btnPrint");
    web::Grid& G = add<web::Grid>("G");
    web::Panel& PTotals = add<web::Panel>("PTotals");
    web::Label& lblTotals = PTotals.add<web::Label>("lblTotals");
    web::Label& lblTotalPayed = PTotals.add<web::Label>("lblTotalPayed");
    web::Label& lblTotalCharged = PTotals.add<web::Label>("lblTotalCharged");
    web::Label& lblTotalDues = PTotals.add<web::Label>("lblTotalDues");
    web::Button& x11SpeedButton1 = PTotals.add<web::Button>("x11SpeedButton1");

    // Every Bills_a column, Cust_name, and DayName, Billdate, BilldateH and Dues worked out per row.
    web::DataSet db;
    TCheckoutDateFilter BillDate{*this, btnDateG, btnDateH, lblDateG, lblDateH};

    // Reads the list by the filters. A bill number that is not a whole number is refused before
    // anything is read, and the list stays as it was.
    void Find_Invoice();
    // The filters as terms on Bills_a and Customers, every value bound; refuses as Find_Invoice does.
    db::Statement Criteria() const;
    void Empty_Filters();
    void Button_Click(web::Button& button);

private:
    void rowChanged();
    // The totals of every bill of the filter, as the database summed them.
    void showTotals(db::Currency payed, db::Currency charged);
};

// Needs "Open" on "Rent_Damages"; shows the session's list with every bill of the hotel (the first
// rows of a long list: web::readListRows).
void OpenListInsuranceInvoices();

// Prints the hotel's bills that meet the criteria (terms of TListInsuranceInvoices::Criteria) as they
// are now, newest first, on layout "461"; with Design the layout goes to the designer instead.
void PrintRep461(const db::Statement& Criteria, bool Design);
