#pragma once

// Customers of the session's hotel: the list (TCustList, screen "Cust_List") with add, edit, delete,
// find by name, go to a number, filter and sort; the list's filter dialog (TCustListFilter); and the
// finder (TCustFind) that other screens use to pick one customer, blocked or not blocked, and
// optionally only customers with an open stay. The filter and the finder check no permission.
//
// Filters are conditions with "?" placeholders and their bound values, never typed text spliced
// into SQL. Name, sponsor and phone searches find the typed text anywhere in the column, without
// regard to letter case; a "*" in it stands for any run of characters, while "%" and "_" stand for
// themselves. The list holds the first rows of a long filter; Find and Go to search the whole filter
// in the database and bring the customer they find into the rows held.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/msg_holder.h"
#include "platform/db/connection.h"
#include "platform/db/currency.h"
#include "platform/web/web.h"

// A filter of Customers rows: conditions joined by " And ", and the values of their "?".
struct TCustFilter {
    std::string Where;
    db::Params Params;

    bool empty() const { return Where.empty(); }
    // Appends "(condition)" with its values; a blank condition is left out.
    void Add(std::string_view condition, db::Params values = {});
};

// The LIKE pattern of a typed search text: found anywhere, "*" matching any run of characters and
// every other character, "%", "_" and "\" included, only itself. Used with ESCAPE '\'.
std::string CustLikePattern(std::string_view typed);
// The search conditions the filter dialog and the finder share, each only when its text is not
// blank: the name, the identity number (digits only, else a bilingual error), the job (its code;
// 0 for none), the sponsor and the three phone numbers.
void AddCustSearchConditions(TCustFilter& filter, std::string_view name, std::string_view idNumber, int jobCode,
                             std::string_view sponsor, std::string_view phone);

class TCustList : public web::Form {
public:
    TCustList();

    web::Panel& FormCap = add<web::Panel>("FormCap");
    web::Label& lblCap = FormCap.add<web::Label>("lblCap");
    web::Panel& PTools = add<web::Panel>("PTools");
    web::Button& btnAdd = PTools.add<web::Button>("btnAdd");
    web::Button& btnEdit = PTools.add<web::Button>("btnEdit");
    web::Button& btnDelete = PTools.add<web::Button>("btnDelete");
    web::Button& btnFind = PTools.add<web::Button>("btnFind");
    web::Button& btnGoto = PTools.add<web::Button>("btnGoto");
    web::Button& btnFilter = PTools.add<web::Button>("btnFilter");
    web::SpeedButton& btnSort = PTools.add<web::SpeedButton>("btnSort");
    web::Button& btnRefresh = PTools.add<web::Button>("btnRefresh");
    web::Button& btnPrint = PTools.add<web::Button>("btnPrint");
    web::Button& btnClose = PTools.add<web::Button>("btnClose");
    web::PopupMenu& pmSort = add<web::PopupMenu>("pmSort");
    web::MenuItem& mSortByNumber = pmSort.item("mSortByNumber", "");
    web::MenuItem& mSortByName = pmSort.item("mSortByName", "");
    web::Grid& grdCust = add<web::Grid>("grdCust");
    web::Label& lblFilter = add<web::Label>("lblFilter");

    web::DataSet dsCust;
    Tx60MsgHolder Fx;

    // 0 by number, 1 by name.
    int SortMode = 0;
    TCustFilter Filter;
    // Where the list starts in its order, when Find, Go to or a save brought a customer beyond its
    // first rows into it: his number and his name as the name order reads it.
    struct TStart {
        db::Currency Id;
        std::string Name;
    };
    std::optional<TStart> Start;

    // Reads the list again with the filter and the sort, from Start on; a long list holds its first
    // rows only (web::readListRows). An error is shown and the list stays.
    void LoadCustomers();
    // The same from the first customer of the filter (opening, Refresh, a new sort or filter).
    void LoadFromTop();
    // Moves to the customer; one of the filter that the list does not hold brings the list to start
    // at him. False when the filter has no such customer.
    bool ShowCustomer(db::Currency custId);
    // The editor's result: the list is read again and moves to the customer when it is listed.
    void CustomerSaved(db::Currency custId);

    void btnAddClick();
    void btnEditClick();
    void btnDeleteClick();
    void btnFindClick();
    void btnGotoClick();
    void btnFilterClick();

private:
    void showButtons();
};

class TCustListFilter : public web::Form {
public:
    TCustListFilter();

    web::Panel& PFields = add<web::Panel>("PFields");
    web::Edit& xRecords = PFields.add<web::Edit>("xRecords");
    web::Edit& xName = PFields.add<web::Edit>("xName");
    web::Edit& xIdNumber = PFields.add<web::Edit>("xIdNumber");
    web::ComboBox& cbJob = PFields.add<web::ComboBox>("cbJob");
    web::Edit& xSponsor = PFields.add<web::Edit>("xSponsor");
    web::Edit& xPhone = PFields.add<web::Edit>("xPhone");
    web::ComboBox& cbStatus = PFields.add<web::ComboBox>("cbStatus");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnOk = buttons.add<web::Button>("btnOk");
    web::Button& btnCancel = buttons.add<web::Button>("btnCancel");

    // What "Ok" built: every non-blank field's condition.
    TCustFilter Result;

    // Builds Result (a bad record-number list or identity number refuses with a box) and closes
    // with mrOk.
    void btnOkClick();
};

class TCustFind : public web::Form {
public:
    TCustFind();

    web::Panel& PFields = add<web::Panel>("PFields");
    web::Edit& xCustId = PFields.add<web::Edit>("xCustId");
    web::Edit& xName = PFields.add<web::Edit>("xName");
    web::Edit& xIdNumber = PFields.add<web::Edit>("xIdNumber");
    web::ComboBox& cbJob = PFields.add<web::ComboBox>("cbJob");
    web::Edit& xSponsor = PFields.add<web::Edit>("xSponsor");
    web::Edit& xPhone = PFields.add<web::Edit>("xPhone");
    web::Button& btnRun = PFields.add<web::Button>("btnRun");
    web::Grid& grdFound = add<web::Grid>("grdFound");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Button& btnOk = buttons.add<web::Button>("btnOk");
    web::Button& btnCancel = buttons.add<web::Button>("btnCancel");

    web::DataSet dsFound;

    // Inputs: only customers that are not blocked (else only blocked ones), and only those with an
    // open stay row.
    bool NotBlocked = true;
    bool OnlyRenting = false;
    // Result.
    db::Currency PickedCustId;

    // The number box puts that customer's name into the name box.
    void xCustIdChange();
    void btnRunClick();
    void btnOkClick();
};

using TCustFilterCallback = std::function<void(const TCustFilter& filter)>;
using TCustFindCallback = std::function<void(TCustFind& form, int result)>;

// The customer list; needs "Open" on "Cust_List".
void OpenCustList();
// The filter dialog; the callback gets the filter after "Ok" only.
void OpenCustListFilter(TCustFilterCallback callback);
// The finder over every customer, or only those with an open stay; both return 0 at once.
int OpenCustFind(TCustFindCallback callback, bool NotBlocked);
int OpenCustFindRenting(TCustFindCallback callback, bool NotBlocked);
