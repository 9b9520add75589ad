#pragma once

// The vouchers preview (TVouchersPreview, screen "Vouchers_Preview"): the vouchers of the session's
// hotel of every type and cashier, filtered by cashier, customer, bill, group, type, date range and
// the cancelled flag, newest first, cancelled ones greyed. From the list the user opens a voucher in
// its own form, prints its receipt or the whole list (PrintRep432), and cancels an adjustment
// voucher, which takes it off its bill's credits and the customer's ledger.
//
// The criteria travel as values (TVouchersCriteria) and reach SQL bound. The list is empty until
// the first search. A long list holds its first rows only and says so under them (web::readListRows);
// the totals under it are of every voucher the filter matches. A cancellation is one transaction and
// is refused for a voucher already cancelled or posted to the accounts, or without the adjustment
// voucher's "Delete" right.

#include <optional>
#include <string>

#include "foundation/msg_holder.h"
#include "platform/db/currency.h"
#include "platform/web/web.h"
#include "reports/vouchers_list_print.h"

inline constexpr const char* kVouchersPreviewScreen = "Vouchers_Preview";

// Cancels adjustment voucher VoucherId of the session's hotel: flags it deleted, lowers its bill's
// credits by its credit and raises them by its debit (bills only; a reservation's voucher changes no
// reservation) and books the opposite amounts in the customer's ledger month of its date, all or
// nothing. Refusals raise web::UserError.
void CancelAdjustVoucher(int VoucherId);

// One date bound of the filter: a Gregorian and a Hijri button, each with its label; the filter
// compares the Gregorian day.
class TPreviewDate {
public:
    TPreviewDate(web::Form& owner, web::Button& gregorian, web::Button& hijri, web::Label& gregorianLabel,
                 web::Label& hijriLabel);
    int Gregorian() const { return gregorian_; }
    // A date of either calendar (a year of 1300 to 1499 is Hijri); 0 empties the bound.
    void SetDate(int date);

private:
    web::Label& lblG_;
    web::Label& lblH_;
    int gregorian_ = 0;
};

class TVouchersPreview : public web::Form {
public:
    TVouchersPreview();

    web::Panel& FormCap = add<web::Panel>("FormCap");
    web::Label& lblCap = FormCap.add<web::Label>("lblCap");
    web::Button& btnClose = FormCap.add<web::Button>("btnClose");

    web::Panel& PFilter = add<web::Panel>("PFilter");
    web::SpeedButton& btnUser = PFilter.add<web::SpeedButton>("btnUser");
    web::Edit& xUserName = PFilter.add<web::Edit>("xUserName");
    web::Button& btnPickUser = PFilter.add<web::Button>("btnPickUser");
    web::Edit& xCustName = PFilter.add<web::Edit>("xCustName");
    web::Button& btnPickCust = PFilter.add<web::Button>("btnPickCust");
    web::Edit& xTypeName = PFilter.add<web::Edit>("xTypeName");
    web::Button& btnPickType = PFilter.add<web::Button>("btnPickType");
    web::Edit& xBillId = PFilter.add<web::Edit>("xBillId");
    web::Edit& xGroups = PFilter.add<web::Edit>("xGroups");
    web::CheckBox& chDeleted = PFilter.add<web::CheckBox>("chDeleted");

    web::Panel& PDates = add<web::Panel>("PDates");
    web::GroupBox& gbDates = PDates.add<web::GroupBox>("gbDates");
    web::Button& btnFrom = gbDates.add<web::Button>("btnFrom");
    web::Label& lblFrom = gbDates.add<web::Label>("lblFrom");
    web::Button& btnFromH = gbDates.add<web::Button>("btnFromH");
    web::Label& lblFromH = gbDates.add<web::Label>("lblFromH");
    web::Button& btnTo = gbDates.add<web::Button>("btnTo");
    web::Label& lblTo = gbDates.add<web::Label>("lblTo");
    web::Button& btnToH = gbDates.add<web::Button>("btnToH");
    web::Label& lblToH = gbDates.add<web::Label>("lblToH");
    web::Button& btnFind = PDates.add<web::Button>("btnFind");
    web::Button& btnClear = PDates.add<web::Button>("btnClear");

    web::Panel& PTools = add<web::Panel>("PTools");
    web::Button& btnOpenVoucher = PTools.add<web::Button>("btnOpenVoucher");
    web::Button& btnPrintSelected = PTools.add<web::Button>("btnPrintSelected");
    web::Button& btnPrintList = PTools.add<web::Button>("btnPrintList");
    web::Button& btnDelete = PTools.add<web::Button>("btnDelete");

    web::PopupMenu& UserMenu = add<web::PopupMenu>("UserMenu");
    web::Grid& G = add<web::Grid>("G");
    // How many vouchers the filter matches and their credits and debits, however few rows the list holds.
    web::Label& lblTotals = add<web::Label>("lblTotals");

    // The list (see VouchersListData).
    web::DataSet db;
    Tx60MsgHolder Fx;

    // Filter state besides the boxes: the cashier (0: all), the customer's name, the type.
    int FilterUserId = 0;
    std::string FilterCustName;
    std::optional<int> FilterType;
    TPreviewDate DateFrom{*this, btnFrom, btnFromH, lblFrom, lblFromH};
    TPreviewDate DateTo{*this, btnTo, btnToH, lblTo, lblToH};

    // The criteria as the inputs stand.
    TVouchersCriteria Criteria() const;
    // Lists the vouchers of the criteria (the first rows of a long list: web::listRowLimit) with the
    // totals of all of them; bad numbers and query errors are shown, the list closes.
    void Search();
    // Empties every criterion and closes the list.
    void Clear();
    // Cashier menu: "All users", a separator, then the hotel's users (not groups).
    void BuildUserMenu();
    void SelectUser(int userId, const std::string& name);
    void PrintSelected();
    void PrintList();
    void OpenSelected();
    void DeleteSelected();

private:
    void rowChanged();
    void showTotals(const web::ListRows* list);
    bool hasRow() const { return db.active() && !db.isEmpty(); }
};

// Needs "Open" on "Vouchers_Preview" and a logged-in user (a refusal does nothing); shows the
// session's preview with an empty list.
void OpenVouchersPreview();

// Fills this file's main-menu items; called once at program start by RegisterCashForms().
void RegisterVouchersPreviewForms();
