#pragma once

// The shared pick forms: one item of a program pick list (TListsSearch), one row of any query with
// a search box (TGeneralSearch), an account of the accounting chart (TAccSelect) and one of the open
// rents of a board unit (TAskForUniTInvoices).
//
// Every picker is opened the same way: the opener takes the session's instance of the form, sets
// its inputs, loads it, shows it modally and returns at once (the Boolean openers always give
// false, PickAccount gives 0). When the user closes the form the callback gets the form and the
// modal result, web::mrOk (1) or web::mrCancel (2), and reads the form's Picked... fields. Nothing is
// shown, and the callback never runs, while nobody is logged in. A double click on a row (Enter in
// the account tree) is the OK button.
//
//     PickFromSearchList(
//         [this](TGeneralSearch& f, int r) { if (r == web::mrOk) setNationality(f.PickedKey, f.PickedName); },
//         "Select National_id, Name_a, Name_e From Nationalities Where (Hotel_id = ?) and (1=1)",
//         "National_id", SessionIsRTL() ? "Name_a" : "Name_e", "Name_a|Name_e", false,
//         {UniMainModule().CurrentHotelID});

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/currency.h"
#include "platform/db/variant.h"
#include "platform/web/web.h"

class TBoardTile;

// ---- Shared by the pickers and the question forms ---------------------------------------------------

// True when the session has a logged-in user (current user id other than 0).
bool PickerSessionHasUser();
// The session's instance of a picker form: the one that is not on screen (a picker reopened from
// its own callback reuses the form just closed), else a new one.
template <class F>
F& PickerInstance() {
    F* f = web::session().find<F>();
    return f && !f->showing() ? *f : web::create<F>();
}
// The buttons row of a picker: OK (default, Enter) and Cancel (Escape, closes with mrCancel), with
// their captions in the session's language.
struct TPickerButtonTexts {
    const char* OkEnglish = "Ok";
    const char* OkArabic = "موافق";
    const char* CancelEnglish = "Cancel";
    const char* CancelArabic = "إهمال";
};
void StylePickerButtons(web::Panel& buttons, web::Button& ok, web::Button& cancel,
                        const TPickerButtonTexts& texts = {});
// The head panel with its text.
void StylePickerTitle(web::Panel& cap, web::Label& label, std::string text);

// ---- One item of a pick list (table Lists) ----------------------------------------------------------

class TListsSearch : public web::Form {
public:
    TListsSearch();

    web::Panel& FormCap = add<web::Panel>("FormCap");
    web::Label& lblCap = FormCap.add<web::Label>("lblCap");
    web::Grid& GValueList = add<web::Grid>("GValueList");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnOk = buttons.add<web::Button>("btnOk");
    web::Button& btnCancel = buttons.add<web::Button>("btnCancel");

    web::DataSet dbList;

    // Input: the list number (Lists.List_Id).
    int ListId = 0;
    // Results: Item_Id of the chosen row, and its Arabic name in an Arabic session, else its
    // English one.
    int PickedItemId = 0;
    std::string PickedName;

    // Reads the list's items of the session's hotel into the grid; an error is shown in a box.
    void LoadList();
    // Takes the current row (nothing when the list is empty) and closes with mrOk.
    void btnOkClick();
};

using TListsSearchCallback = std::function<void(TListsSearch& form, int result)>;
bool PickListItem(TListsSearchCallback callback, int ListId);

// ---- One row of a query, filtered as the user types --------------------------------------------------

class TGeneralSearch : public web::Form {
public:
    TGeneralSearch();

    web::Panel& FormCap = add<web::Panel>("FormCap");
    web::Label& lblCap = FormCap.add<web::Label>("lblCap");
    web::Edit& edtSearch = add<web::Edit>("edtSearch");
    // Filters while the user types: the typed text travels with each tick.
    web::Timer& tmSearch = add<web::Timer>("tmSearch");
    web::Grid& GValueList = add<web::Grid>("GValueList");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnOk = buttons.add<web::Button>("btnOk");
    web::Button& btnCancel = buttons.add<web::Button>("btnCancel");

    web::DataSet dbgen;

    // Inputs. SelectSQL is the program's own query ending in a where clause ("... where (1=1)") so
    // that " and " conditions can follow; SelectParams are the values bound to its "?". The field
    // and column names are the program's own too (plain names, "Table.Column" allowed).
    std::string SelectSQL;
    db::Params SelectParams;
    std::string KeyField;
    std::string NameField;
    std::vector<std::string> SearchColumns;
    bool HideUntilTyped = false;

    // Results: the key column of the chosen row as an integer (0 when null) and its name column as
    // text ("0" when null).
    std::int64_t PickedKey = 0;
    std::string PickedName;

    // Lists the rows whose search columns hold the search box's text anywhere (any letter case; the
    // text is bound, "%" and "_" in it match only themselves), in the order of the key. A blank box
    // lists every row, or nothing when HideUntilTyped. A long list holds its first rows only and the
    // grid says how many match (web::readListRows): typing searches the whole table in the database.
    // An error is shown in a box and leaves the grid empty.
    void Filter();
    void btnOkClick();

private:
    std::string filtered_;
};

using TGeneralSearchCallback = std::function<void(TGeneralSearch& form, int result)>;
// SearchColumns: the searched columns separated by "|". A search or key column name that is not a
// plain name throws std::invalid_argument (a fault of the calling code). The list is loaded at once unless
// HideUntilTyped.
bool PickFromSearchList(TGeneralSearchCallback callback, std::string SelectSQL, std::string KeyField,
                        std::string NameField, std::string_view SearchColumns, bool HideUntilTyped,
                        db::Params SelectParams = {});

// The hotel's guests, searched by name: PickedKey is the guest's number, PickedName the name.
bool PickGuest(TGeneralSearchCallback callback, bool HideUntilTyped);

// The heading of a search list's column: a caption in the session's language for the fields the
// program's lists select, else the field's name with blanks for its underscores.
std::string SearchColumnCaption(std::string_view field);

// The LIKE pattern that finds the text anywhere, with "%", "_" and the escape character "\" of the
// text escaped; used with ESCAPE '\'.
std::string LikeContainsPattern(std::string_view text);

// ---- An account of the accounting chart -----------------------------------------------------------

class TAccSelect : public web::Form {
public:
    TAccSelect();

    web::Panel& FormCap = add<web::Panel>("FormCap");
    web::Label& lblCap = FormCap.add<web::Label>("lblCap");
    web::TreeView& tv1 = add<web::TreeView>("tv1");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btn_ok = buttons.add<web::Button>("btn_ok");
    web::Button& btn_Cancel = buttons.add<web::Button>("btn_Cancel");

    int FirmId = 0;
    int YearId = 0;
    int AccTypeFrom = 1;
    int AccTypeTo = 4;
    // Input and result: an account id.
    db::Currency PickedAccId;
    // Parent accounts may be chosen.
    bool AllowMainAccounts = false;

    // Reads the chart of FirmId and YearId between the two account types into the tree.
    void LoadTree();
    // Nothing for no selection or for a parent account while main accounts are not allowed;
    // otherwise takes the selected account and closes with mrOk.
    void btn_okClick();
};

using TAccSelectCallback = std::function<void(TAccSelect& form, int result)>;
// Shows nothing while the hotel's setting LinkToAccounts is off. Account types 1 to 4, parent
// accounts not allowed. Returns 0.
int PickAccount(TAccSelectCallback callback, int FirmId, int YearId, db::Currency PickedAccId = {});

// ---- One of the open rents of a board unit -----------------------------------------------------------

// One open rent of a unit tile, as the board shows it.
struct TRentInfoRec {
    db::Currency mcurRentBill_ID;  // the invoice number
    std::string mstrRentCusta;     // the customer's Arabic name
    std::string mstrRentCuste;     // the customer's English name
    int miRentDateIn = 0;          // yyyymmdd
    db::Currency miTotalCost_b;    // rent
    db::Currency miTotalCost_c;    // services
    db::Currency miTotalCost_a;    // the invoice total
    db::Currency miTotalCredits;
    db::Currency miTotalDues;
    int miRentCapacity = 0;
};

// The open rents of a tile's bills, read from the session's database: one entry per bill in the
// tile's order; a bill that cannot be read keeps only its number. Bills are of the session's hotel.
std::vector<TRentInfoRec> ReadTileRents(const TBoardTile& tile);

class TAskForUniTInvoices : public web::Form {
public:
    TAskForUniTInvoices();

    web::Panel& FormCap = add<web::Panel>("FormCap");
    web::Label& lblCap = FormCap.add<web::Label>("lblCap");
    web::Grid& G = add<web::Grid>("G");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btn_Ok = buttons.add<web::Button>("btn_Ok");
    web::Button& btn_Cancel = buttons.add<web::Button>("btn_Cancel");

    // One row per open rent: Unit_id and the fields of TRentInfoRec.
    web::DataSet Rents;

    // Result: the chosen invoice number.
    std::int64_t PickedBillId = 0;

    void FillList(std::string_view UnitId, const std::vector<TRentInfoRec>& rents);
    // Takes the current row's invoice (nothing when the list is empty) and closes with mrOk.
    void btn_OkClick();
};

using TUnitInvoicesCallback = std::function<void(TAskForUniTInvoices& form, int result)>;
bool PickUnitInvoice(TUnitInvoicesCallback callback, const TBoardTile& UnitTile);
// The same over rents the caller already holds (the board's own tile records).
bool PickUnitInvoice(TUnitInvoicesCallback callback, std::string_view UnitId, const std::vector<TRentInfoRec>& rents);
