#pragma once

// The group rent form TRentGroupEdit ("Group Guest check-in", screen key "Rent_Group_Edit"): a group of
// one customer checks in on several units at once. The form browses the hotel's group rents (header,
// its unit-type lines, the unit bills of the current line), makes a new group or adds lines to the
// current one from the rent unit search, keeps the header's advance payment and remarks, takes the
// group's payment and prints its invoice and each unit's contract and invoice.
//
// A group and the lines added to it are written by SaveGroupRent in one transaction (group_rent_save.h);
// a saved line, a unit row and the header are corrected the same way. After the commit every placed,
// rewritten or released unit's tile is recomputed and each stay written is reported to the tourism
// platform. The platform's sender form never closes this form.

#include <string>
#include <vector>

#include "board/group_rent_save.h"
#include "platform/web/web.h"
#include "session/group_allocation.h"

class TRentGroupEdit : public web::Form {
public:
    TRentGroupEdit();

    web::Panel& ToolBar = add<web::Panel>("ToolBar");
    web::Button& btnFirst = ToolBar.add<web::Button>("btnFirst");
    web::Button& btnPrior = ToolBar.add<web::Button>("btnPrior");
    web::Button& btnNext = ToolBar.add<web::Button>("btnNext");
    web::Button& btnLast = ToolBar.add<web::Button>("btnLast");
    web::Button& btnPrintAll = ToolBar.add<web::Button>("btnPrintAll");
    web::Button& btnRefresh = ToolBar.add<web::Button>("btnRefresh");
    web::Button& btnAdd = ToolBar.add<web::Button>("btnAdd");
    web::Button& btnSave = ToolBar.add<web::Button>("btnSave");
    web::Button& btnCancel = ToolBar.add<web::Button>("btnCancel");
    web::Button& btnFind = ToolBar.add<web::Button>("btnFind");
    web::Button& btnDelete = ToolBar.add<web::Button>("btnDelete");
    web::Button& btnPayment = ToolBar.add<web::Button>("btnPayment");
    web::Button& btnClose = ToolBar.add<web::Button>("btnClose");

    web::GroupBox& gbHeader = add<web::GroupBox>("gbHeader");
    web::Panel& PHead1 = gbHeader.add<web::Panel>("PHead1");
    web::Edit& xMain_Bill_id = PHead1.add<web::Edit>("xMain_Bill_id");
    web::Edit& xCust_name = PHead1.add<web::Edit>("xCust_name");
    web::Button& btnNewCust = PHead1.add<web::Button>("btnNewCust");
    web::NumberEdit& xCredits = PHead1.add<web::NumberEdit>("xCredits");
    web::Edit& xGrVoucher_id = PHead1.add<web::Edit>("xGrVoucher_id");
    web::Edit& xCustBalance = PHead1.add<web::Edit>("xCustBalance");
    web::Panel& PHead2 = gbHeader.add<web::Panel>("PHead2");
    web::Edit& xBill_date = PHead2.add<web::Edit>("xBill_date");
    web::TimeEdit& xBill_time = PHead2.add<web::TimeEdit>("xBill_time");
    web::LookupCombo& xRate_type = PHead2.add<web::LookupCombo>("xRate_type");
    web::NumberEdit& xFreq = PHead2.add<web::NumberEdit>("xFreq");
    web::DateEdit& xDate_in = PHead2.add<web::DateEdit>("xDate_in");
    web::Edit& xDate_out = PHead2.add<web::Edit>("xDate_out");
    web::Edit& xTotal_Cost = PHead2.add<web::Edit>("xTotal_Cost");
    web::Edit& xRemarks = PHead2.add<web::Edit>("xRemarks");

    web::Panel& PTypeTools = add<web::Panel>("PTypeTools");
    web::Label& lblTypes = PTypeTools.add<web::Label>("lblTypes");
    web::Button& btnAddType = PTypeTools.add<web::Button>("btnAddType");
    web::Button& btnDeleteType = PTypeTools.add<web::Button>("btnDeleteType");
    web::Button& btnSaveType = PTypeTools.add<web::Button>("btnSaveType");
    web::Button& btnCancelType = PTypeTools.add<web::Button>("btnCancelType");
    // The current line's guest, beside its tools.
    web::Label& lblTypeCust = PTypeTools.add<web::Label>("lblTypeCust");
    web::Edit& xTypeCust_name = PTypeTools.add<web::Edit>("xTypeCust_name");
    web::Button& btnTypeCust = PTypeTools.add<web::Button>("btnTypeCust");
    web::Grid& GTypes = add<web::Grid>("GTypes");
    // The current line's edit panel (its number is the grid's Invoice column).
    web::Panel& PType = add<web::Panel>("PType");
    web::LookupCombo& cbUnit_type = PType.add<web::LookupCombo>("cbUnit_type");
    web::LookupCombo& cbTypeRate_type = PType.add<web::LookupCombo>("cbTypeRate_type");
    web::NumberEdit& xTypeFreq = PType.add<web::NumberEdit>("xTypeFreq");
    web::DateEdit& xTypeDate_in = PType.add<web::DateEdit>("xTypeDate_in");
    web::TimeEdit& xTypeTime_in = PType.add<web::TimeEdit>("xTypeTime_in");
    web::Edit& xTypeDate_out = PType.add<web::Edit>("xTypeDate_out");
    web::TimeEdit& xTypeTime_out = PType.add<web::TimeEdit>("xTypeTime_out");
    web::NumberEdit& xTypeRate = PType.add<web::NumberEdit>("xTypeRate");
    web::Edit& xTypeCost = PType.add<web::Edit>("xTypeCost");
    web::NumberEdit& xTypeExtraDay = PType.add<web::NumberEdit>("xTypeExtraDay");
    web::NumberEdit& xTypePersons = PType.add<web::NumberEdit>("xTypePersons");
    web::NumberEdit& xTypeUnits = PType.add<web::NumberEdit>("xTypeUnits");

    web::Panel& PUnitTools = add<web::Panel>("PUnitTools");
    web::Label& lblUnits = PUnitTools.add<web::Label>("lblUnits");
    web::Button& btnPrint = PUnitTools.add<web::Button>("btnPrint");
    web::Button& btnDesign = PUnitTools.add<web::Button>("btnDesign");
    web::Button& btnPrintInvoice = PUnitTools.add<web::Button>("btnPrintInvoice");
    web::Button& btnDeleteUnit = PUnitTools.add<web::Button>("btnDeleteUnit");
    web::Grid& GUnits = add<web::Grid>("GUnits");

    web::DataSet Header, Types, Units, UnitTypes, RateTypes;

    // Opens the hotel's groups and shows the last one (or the given group).
    void LoadGroups(db::Currency locate = {});
    // A new group (mainBill 0) or further lines of a group from the search's picks: planned, saved in
    // one transaction, then the tiles and the platform. False when refused (the reason is shown).
    bool AddFromSearch(const TReservationListGroupInfoRecArr& picked, db::Currency mainBill);
    void SaveGroupRentHeader();
    void DeleteGroupHeader();
    void DeleteGroupLine();
    // The edit panel's line written over the saved one with its unit bills (group_rent_save.h); a
    // guest picked for the line takes its unit bills over, with their totals on his ledger.
    bool SaveGroupLine();
    // The current unit row's rent removed from the group.
    void DeleteGroupUnitRow();
    void FindGroup(int number);
    void OpenGroupPayment();
    db::Currency CurrentGroup() const;

private:
    void showHeader();
    void openTypes();
    void openUnits();
    void updateButtons();
    void showLine();
    void lineEdited();
    void applyLineRates(bool fromUnits);
    void showLineDateOut();
    TGroupRentLine lineOfPanel() const;
    TGroupHeaderEdit headerOfPanel() const;
    void saveHeader(const TGroupHeaderEdit& e);
    void pickLineGuest();
    // Reads the group again after a change of its lines or units; what was typed into its header stays.
    void reloadKeepingHeader(db::Currency group);
    // Before another group (or the same read again) is shown: "Save changes?" about typed work (Yes
    // saves it, No shows the stored values again); false for Cancel or a refused save.
    bool settleTyped();
    db::Currency lineCust_;
    bool headerEdited_ = false;
    bool checkedOut_ = false;  // every unit of the group shown has checked out
    bool lineEdited_ = false;
    bool showing_ = false;
};

// Needs "Open" on "Rent_Group_Edit"; refuses silently otherwise.
void OpenRentGroupEdit();
// Fills the main-menu item of the group rent.
void RegisterGroupRentForms();
