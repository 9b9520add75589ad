#pragma once

// The group booking forms: TResGroup ("Res_Group", a group of units of the session's hotel) and
// TResGroupAllHotels ("Res_Group_AllHotels", a chain booking whose lines book units of any hotel of
// the database). One base shows a header with its lines and each line's unit rows (live and
// over-booking tabs); a new group and more lines come from the availability search, and every write
// goes through group_res_book.h, one transaction each. The members give their tables, their search,
// their print, their payment, their conversion and the check of their own screen's rights.

#include <functional>
#include <string>

#include "foundation/msg_holder.h"
#include "platform/db/currency.h"
#include "platform/web/web.h"
#include "reservations/group_res_book.h"
#include "session/group_allocation.h"

class TResGroupBase : public web::Form {
public:
    TResGroupBase();

    web::Panel& FormCap = add<web::Panel>("FormCap");
    web::Label& lblCap = FormCap.add<web::Label>("lblCap");
    web::Panel& ToolBar = add<web::Panel>("ToolBar");
    web::Button& btnFirst = ToolBar.add<web::Button>("btnFirst");
    web::Button& btnPrior = ToolBar.add<web::Button>("btnPrior");
    web::Button& btnNext = ToolBar.add<web::Button>("btnNext");
    web::Button& btnLast = ToolBar.add<web::Button>("btnLast");
    web::Button& btnAdd = ToolBar.add<web::Button>("btnAdd");
    web::Button& btnSave = ToolBar.add<web::Button>("btnSave");
    web::Button& btnCancel = ToolBar.add<web::Button>("btnCancel");
    web::Button& btnFind = ToolBar.add<web::Button>("btnFind");
    web::Button& btnRent = ToolBar.add<web::Button>("btnRent");
    web::Button& btnPay = ToolBar.add<web::Button>("btnPay");
    web::Button& btnPrintAll = ToolBar.add<web::Button>("btnPrintAll");
    web::Button& btnRefresh = ToolBar.add<web::Button>("btnRefresh");
    web::Button& btnClose = ToolBar.add<web::Button>("btnClose");

    // The header.
    web::Panel& gbHeader = add<web::Panel>("gbHeader");
    web::Panel& PHead = gbHeader.add<web::Panel>("PHead");
    web::Edit& xMain_Trans_id = PHead.add<web::Edit>("xMain_Trans_id");
    web::Edit& xTrans_date = PHead.add<web::Edit>("xTrans_date");
    web::Edit& xTrans_dateH = PHead.add<web::Edit>("xTrans_dateH");
    web::TimeEdit& xTrans_time = PHead.add<web::TimeEdit>("xTrans_time");
    web::Edit& xCust_name = PHead.add<web::Edit>("xCust_name");
    web::Button& xCust_id = PHead.add<web::Button>("xCust_id");
    web::Button& NewCustomer = PHead.add<web::Button>("NewCustomer");
    web::Edit& xCustBalance = PHead.add<web::Edit>("xCustBalance");
    web::Panel& PPeriod = gbHeader.add<web::Panel>("PPeriod");
    web::DateEdit& xDate_in = PPeriod.add<web::DateEdit>("xDate_in");
    web::Edit& xDate_out = PPeriod.add<web::Edit>("xDate_out");
    web::LookupCombo& xRate_type = PPeriod.add<web::LookupCombo>("xRate_type");
    web::NumberEdit& xFreq = PPeriod.add<web::NumberEdit>("xFreq");
    web::Edit& xTotal_Cost = PPeriod.add<web::Edit>("xTotal_Cost");
    web::NumberEdit& xCredits = PPeriod.add<web::NumberEdit>("xCredits");
    web::Edit& xGrVoucher_id = PPeriod.add<web::Edit>("xGrVoucher_id");
    web::Edit& xRemarks = PPeriod.add<web::Edit>("xRemarks");
    web::CheckBox& chIsBackupOverRes = PPeriod.add<web::CheckBox>("chIsBackupOverRes");

    // The lines.
    web::GroupBox& gbLines = add<web::GroupBox>("gbLines");
    web::Panel& PLineList = gbLines.add<web::Panel>("PLineList");
    web::Grid& GLines = PLineList.add<web::Grid>("GLines");
    web::Panel& PLineTools = PLineList.add<web::Panel>("PLineTools");
    web::Button& btnAdd2 = PLineTools.add<web::Button>("btnAdd2");
    web::Button& btnSave2 = PLineTools.add<web::Button>("btnSave2");
    web::Button& btnCancel2 = PLineTools.add<web::Button>("btnCancel2");
    web::Button& btnDelete2 = PLineTools.add<web::Button>("btnDelete2");
    web::Panel& PLine = gbLines.add<web::Panel>("PLine");
    web::Edit& xLineHotel = PLine.add<web::Edit>("xLineHotel");
    web::LookupCombo& xUnit_Type = PLine.add<web::LookupCombo>("xUnit_Type");
    web::LookupCombo& cbLineRate_type = PLine.add<web::LookupCombo>("cbLineRate_type");
    web::NumberEdit& xLineFreq = PLine.add<web::NumberEdit>("xLineFreq");
    web::NumberEdit& xLineRate = PLine.add<web::NumberEdit>("xLineRate");
    web::NumberEdit& xLineExtraDay = PLine.add<web::NumberEdit>("xLineExtraDay");
    web::NumberEdit& xLinePayBack = PLine.add<web::NumberEdit>("xLinePayBack");
    web::NumberEdit& xLineUnits = PLine.add<web::NumberEdit>("xLineUnits");
    web::NumberEdit& xLinePersons = PLine.add<web::NumberEdit>("xLinePersons");
    web::Label& lblLineDateIn = PLine.add<web::Label>("lblLineDateIn");
    web::Button& btn_Date_in = PLine.add<web::Button>("btn_Date_in");
    web::Label& lblLineDateInH = PLine.add<web::Label>("lblLineDateInH");
    web::Button& btn_Date_inH = PLine.add<web::Button>("btn_Date_inH");

    // The unit rows of the current line.
    web::PageControl& pcUnits = add<web::PageControl>("pcUnits");
    web::TabSheet& tsRes = pcUnits.addPage("tsRes", "");
    web::Grid& GUnits = tsRes.add<web::Grid>("GUnits");
    web::Panel& PResTools = tsRes.add<web::Panel>("PResTools");
    web::Button& btnEdit = PResTools.add<web::Button>("btnEdit");
    web::Button& btnDel = PResTools.add<web::Button>("btnDel");
    web::Button& btnPrint = PResTools.add<web::Button>("btnPrint");
    web::TabSheet& tsBackup = pcUnits.addPage("tsBackup", "");
    web::Grid& GBackup = tsBackup.add<web::Grid>("GBackup");
    web::Panel& PBackupTools = tsBackup.add<web::Panel>("PBackupTools");
    web::Button& btnResDelete = PBackupTools.add<web::Button>("btnResDelete");

    web::DataSet dsMain, dsLines, dsUnits, dsBackup, dsRateTypes, dsUnitTypes;
    Tx60MsgHolder Fx;

    // The group the lists return to after a reload (0: the last one).
    db::Currency CurrentGroup;

    // (Re)opens the headers at CurrentGroup, with the current line's rows; what the clerk typed into
    // the header or the line shown stays in its boxes.
    void LoadGroups();
    // A new group from the search, or more lines of the current one.
    void AddGroup();
    void AddLines();
    // The search's result written as a new group (groupId 0) or as lines of groupId; false when
    // refused (the reason is shown).
    bool WriteSelection(db::Currency groupId, const TReservationListGroupInfoRecArr& sel);
    // Each false when refused (the reason is shown); a line whose old units wait for their
    // cancellation is written later, and false too.
    bool SaveHeader();
    bool SaveLine();
    void Convert();
    void Pay();
    void FindGroup();
    void DeleteUnit(bool backup);
    void EditUnit();

    virtual const TGroupBookKind& Kind() const = 0;

protected:
    // The member's own screen right for the action (a literal key at each member's check).
    virtual bool permitsGroupAction(const char* action) const = 0;
    // What differs between the members besides their tables and their rights.
    struct TGroupFormRoads {
        std::function<void(std::function<void(int, const TReservationListGroupInfoRecArr&)>)> Search;
        std::function<void(db::Currency groupId)> Print;
        std::function<TGroupConvertResult(db::Currency groupId)> Convert;
        // The payment over the group's reservations.
        std::function<void(db::Currency custId, db::Currency groupId, std::function<void(int, int)> callback)> Pay;
    };
    // Titles, roads and the chain's columns.
    void setUp(const std::string& english, const std::string& arabic, TGroupFormRoads roads);

private:
    bool requireAction(const char* action);
    void headerChanged();
    void lineChanged();
    void showHeader();
    void showLine();
    void refreshButtons();
    void moveHeader(int to);
    void pickLineDate(bool hijri);
    void lineRates(bool fromType);
    void pickCustomer();
    // Writes a planned line edit whose cancellations the platform has taken; refreshes the lists.
    bool writeLineEdit(db::Currency group, int row, const TGroupLineEdit& edit);
    // The header's and the line's boxes differ from their stored rows.
    bool headerTyped() const;
    bool periodTyped() const;
    bool lineTyped() const;
    // The form holds unsaved work while a box holds a typed value.
    void syncUnsaved();
    // Before other rows are shown: "Save changes?" about typed work (Yes saves it, No shows the stored
    // values again); false for Cancel or a refused save.
    bool settleTyped();
    // LoadGroups, leaving out the part just saved from what stays typed.
    void reload(bool keepHeader, bool keepLine);
    db::Currency groupOfRow() const;
    int lineRowOfRow() const;
    bool converted() const;

    TGroupFormRoads roads_;
    int lineDateIn_ = 0;
    bool loading_ = false;
    // During a reload: the group and line shown before it and which of them held typed values.
    // Typed values a reload keeps; the header's period among them only when it was typed itself: a line's
    // save moves it, and boxes left showing the old one would read as a period typed.
    struct TKeptTyping {
        db::Currency Group;
        int Row = 0;
        bool Header = false, Line = false, Period = false;
    } kept_;
};

class TResGroup : public TResGroupBase {
public:
    TResGroup();
    const TGroupBookKind& Kind() const override { return kHotelGroupBook; }

protected:
    bool permitsGroupAction(const char* action) const override;
};

class TResGroupAllHotels : public TResGroupBase {
public:
    TResGroupAllHotels();
    const TGroupBookKind& Kind() const override { return kChainGroupBook; }

protected:
    bool permitsGroupAction(const char* action) const override;
};

// Needs "Open" on "Res_Group".
void OpenResGroup();
// Needs "Open" on "Res_Group_AllHotels".
void OpenResGroupAllHotels();
