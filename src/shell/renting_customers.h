#pragma once

// The renting customers list (TRentingCustomers, screen "Renting_Customers"): the customers of the
// session's hotel who hold at least one open stay row, and under the selected one the units that
// customer holds with their dates and times in and out. Read-only; the list is read when the form
// opens and does not refresh by itself.

#include "foundation/msg_holder.h"
#include "platform/db/currency.h"
#include "platform/web/web.h"

class TRentingCustomers : public web::Form {
public:
    TRentingCustomers();

    web::Panel& FormCap = add<web::Panel>("FormCap");
    web::Label& lblCap = FormCap.add<web::Label>("lblCap");
    web::Grid& grdCustomers = add<web::Grid>("grdCustomers");
    web::Label& lblUnits = add<web::Label>("lblUnits");
    web::Grid& grdUnits = add<web::Grid>("grdUnits");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnFind = buttons.add<web::Button>("btnFind");
    web::Button& btnClose = buttons.add<web::Button>("btnClose");

    web::DataSet dsCustomers;
    web::DataSet dsUnits;
    Tx60MsgHolder Fx;

    void LoadCustomers();
    // The open stay rows of the selected customer (nothing when the list is empty).
    void LoadUnits();
    // The finder of non-blocked customers with an open stay; the picked one is selected.
    void btnFindClick();
    // Selects a listed customer; a customer not listed shows "No matched name found.".
    void SelectCustomer(db::Currency custId);
};

// Needs "Open" on "Renting_Customers".
void OpenRentingCustomers();
