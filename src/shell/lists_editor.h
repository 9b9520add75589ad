#pragma once

// The lookup lists editor TSetupList ("Setup programs lists", screen key "Setup_list_Form"): the
// hotel's pick lists (List_Names) on the left, the items of the chosen list (Lists) on the right,
// edited in the grid. An item of the nationalities (list 3) or the services (list 5) carries the
// tourism platform's code of it, picked from the platform's own table.
//
// Adding or changing an item needs both "Add" and "Edit"; deleting needs "Delete". A month is
// never deleted, and neither is an item that customers, stays or vouchers of the hotel still name.

#include <string>

#include "platform/db/connection.h"
#include "platform/web/web.h"
#include "session/guarded_data.h"

class TSetupList : public web::Form {
public:
    TSetupList();

    web::Panel& PBody = add<web::Panel>("PBody");
    web::Grid& grdLists = PBody.add<web::Grid>("grdLists");
    web::Panel& PItems = PBody.add<web::Panel>("PItems");
    web::Grid& grdItems = PItems.add<web::Grid>("grdItems");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnAdd = buttons.add<web::Button>("btnAdd");
    web::Button& btnDelete = buttons.add<web::Button>("btnDelete");
    web::Button& btnSave = buttons.add<web::Button>("btnSave");
    web::Button& btnCancel = buttons.add<web::Button>("btnCancel");
    web::Button& btnScth = buttons.add<web::Button>("btnScth");
    web::Button& btnClose = buttons.add<web::Button>("btnClose");

    web::DataSet dsLists;
    Tx60ADODataSet dsItems;

    void LoadLists();
    // Shows the items of the lists grid's current list.
    void OpenItems();
    void btnDeleteClick();
    // Picks the platform's code of the current item (nationalities and services only).
    void btnScthClick();

    int CurrentListId() const { return listId_; }

private:
    int listId_ = 0;
};

// Opens the editor when the user may open "Setup_list_Form".
void OpenSetupList();

// Fills the tourism platform's code tables BookingExpenses and Nationalities-Shomos with the rows of
// a new database when they are empty. A failure leaves the table as it was (logged).
void FillPlatformCodeTables(db::Connection& conn);
