#pragma once

// The availability searches of a group booking: TUnitsOperationSearch over the session's hotel and
// TUnitsOperationAllHotelsSearch over one or every hotel of the chain. The operator gives the period
// (date in, rate type, frequency), the units or persons wanted and the guest, finds the free units
// as one row per (hotel,) unit type and one row per unit, adjusts or ticks them, and OK hands the
// picked types with their picked units to the caller's callback. Nothing is written to the
// database; the group booking forms check availability again when they save.
//
// The allocation itself lives in group_allocation.h; the forms read the unit list and the facts of
// the unit types in a few statements per search, whatever the number of units or nights, and show
// and edit the rows.
//
// Rights: opening needs "Add" on the group booking's screen ("Res_Group", or "Res_Group_AllHotels"
// for the chain), deleting a unit row "Delete" on the search's own screen.

#include <functional>
#include <string>

#include "platform/db/currency.h"
#include "platform/web/web.h"
#include "session/group_allocation.h"

class TUnitsOperationSearchBase : public web::Form {
public:
    explicit TUnitsOperationSearchBase(bool chain);

    web::Panel& FormCap = add<web::Panel>("FormCap");
    web::Label& lblCap = FormCap.add<web::Label>("lblCap");
    web::Panel& PInputs = add<web::Panel>("PInputs");
    web::ComboBox& dlHotelName = PInputs.add<web::ComboBox>("dlHotelName");
    web::ComboBox& dlUnitType = PInputs.add<web::ComboBox>("dlUnitType");
    web::ComboBox& dlRateType = PInputs.add<web::ComboBox>("dlRateType");
    web::Edit& xFreq = PInputs.add<web::Edit>("xFreq");
    web::Edit& xRequiredRentedUnits = PInputs.add<web::Edit>("xRequiredRentedUnits");
    web::Edit& xRequiredCapacity = PInputs.add<web::Edit>("xRequiredCapacity");
    web::Panel& PDates = add<web::Panel>("PDates");
    web::Label& lblFrom = PDates.add<web::Label>("lblFrom");
    web::Button& btn_From = PDates.add<web::Button>("btn_From");
    web::Button& btn_fromH = PDates.add<web::Button>("btn_fromH");
    web::Label& lblTo = PDates.add<web::Label>("lblTo");
    web::Button& btn_to = PDates.add<web::Button>("btn_to");
    web::Button& btn_ToH = PDates.add<web::Button>("btn_ToH");
    web::Label& lblCust = PDates.add<web::Label>("lblCust");
    web::Button& btnCust_ID = PDates.add<web::Button>("btnCust_ID");
    web::Label& xCustName = PDates.add<web::Label>("xCustName");
    web::Button& btnNew = PDates.add<web::Button>("btnNew");
    web::CheckBox& chIsBackupOverRes = PDates.add<web::CheckBox>("chIsBackupOverRes");
    web::Button& btnFind = PDates.add<web::Button>("btnFind");
    web::Panel& PTypeTools = add<web::Panel>("PTypeTools");
    web::Button& btnSelectAll = PTypeTools.add<web::Button>("btnSelectAll");
    web::Button& btnDeselectALl = PTypeTools.add<web::Button>("btnDeselectALl");
    web::Button& btnSave = PTypeTools.add<web::Button>("btnSave");
    web::Button& btnCancel = PTypeTools.add<web::Button>("btnCancel");
    web::Button& btnDelete = PTypeTools.add<web::Button>("btnDelete");
    web::Grid& G = add<web::Grid>("G");
    web::Panel& PUnitTools = add<web::Panel>("PUnitTools");
    web::Label& lblRecCount = PUnitTools.add<web::Label>("lblRecCount");
    web::Button& btnSelectAllD = PUnitTools.add<web::Button>("btnSelectAllD");
    web::Button& btnDeselctAllD = PUnitTools.add<web::Button>("btnDeselctAllD");
    web::Edit& edUnit = PUnitTools.add<web::Edit>("edUnit");
    web::Button& x11SpeedButton2 = PUnitTools.add<web::Button>("x11SpeedButton2");
    web::Button& btnSave2 = PUnitTools.add<web::Button>("btnSave2");
    web::Button& btnCancel2 = PUnitTools.add<web::Button>("btnCancel2");
    web::Button& btnDelete2 = PUnitTools.add<web::Button>("btnDelete2");
    web::Grid& g2 = add<web::Grid>("g2");
    web::Panel& PBottom = add<web::Panel>("PBottom");
    web::ProgressBar& Progress = PBottom.add<web::ProgressBar>("Progress");
    web::Button& btnOKFinish = PBottom.add<web::Button>("btnOKFinish");
    web::Button& btnCancel3 = PBottom.add<web::Button>("btnCancel3");

    // The type rows and the unit rows of the current type as the grids show them.
    web::DataSet CDS, cdsD;
    // The rows of the last search with the operator's changes.
    TGroupSelection Sel;
    // The facts of the searched hotels' unit types.
    TUnitTypeTable Types;
    // Filled by OK; the callback hands it on.
    TReservationListGroupInfoRecArr Result;
    int DateIn = 0, DateInH = 0, DateOut = 0, DateOutH = 0;
    db::Currency CustId;

    // Empties the inputs and the rows, and sets the dates to today.
    void Prepare();
    void UpdateDateOut();
    void SetDateIn(int date, bool hijri);
    void SetCustomer(db::Currency id, const std::string& name);
    // The checks of the inputs, then the search; the rows are replaced.
    void Find();
    // Flips the tick of the current row of a grid, as a key press or double click does.
    void ToggleType();
    void ToggleUnit();
    void TickAllTypes(bool checked);
    void TickShownUnits(bool checked);
    void FindRoom();
    void DeleteTypeRow();
    void DeleteUnitRow();
    // Checks and builds Result, then closes with mrOk.
    void OkFinish();

protected:
    // The unit list of the period (CheckUnitsStatus or CheckAllHotelsUnitsStatus); false when it
    // could not be read (already shown to the operator).
    virtual bool readUnitLines(int dateIn, int timeIn, int dateOut, int timeOut, const std::string& unitType,
                               std::string& lines) = 0;
    // The hotel searched (0: every hotel of the chain).
    virtual int searchedHotel() const = 0;
    // Throws when the session's user may not delete unit rows of this search.
    virtual void requireUnitRowDeleteRight() const = 0;
    const bool chain_;

private:
    void loadTypeFacts(int hotel);
    void showTypes(int keepHotel, int keepType);
    void showUnits();
    TGroupSearchRow* currentType();
    TGroupSearchRow* currentUnit();
    void typeBeforePost();
    void typeAfterPost();
    void unitBeforePost();
    void unitAfterPost();
    // A type row's new wish or tick, checked and spread over its units.
    void commitType(TGroupSearchRow row, bool ask);
    void commitUnit(TGroupSearchRow row, bool ask, bool syncType);
    void refuseOrAsk(const std::optional<TGroupRefusal>& refusal, bool ask);
    bool busy_ = false;
    bool showing_ = false;
    std::optional<TGroupSearchRow> pending_;
    std::map<int, std::string> hotelNames_;
};

class TUnitsOperationSearch : public TUnitsOperationSearchBase {
public:
    TUnitsOperationSearch();

protected:
    bool readUnitLines(int dateIn, int timeIn, int dateOut, int timeOut, const std::string& unitType,
                       std::string& lines) override;
    int searchedHotel() const override;
    void requireUnitRowDeleteRight() const override;
};

class TUnitsOperationAllHotelsSearch : public TUnitsOperationSearchBase {
public:
    TUnitsOperationAllHotelsSearch();
    // Refills the unit types of the chosen hotel.
    void HotelChanged();

protected:
    bool readUnitLines(int dateIn, int timeIn, int dateOut, int timeOut, const std::string& unitType,
                       std::string& lines) override;
    int searchedHotel() const override;
    void requireUnitRowDeleteRight() const override;
};

// The callback gets the modal result (web::mrOk: selection is the picked types; web::mrCancel:
// selection is what the caller gave, or empty).
using TUnitsSearchCallback = std::function<void(int result, const TReservationListGroupInfoRecArr& selection)>;

// Needs "Add" on "Res_Group".
void OpenUnitsOperationSearch(TUnitsSearchCallback callback);
// Needs "Add" on "Res_Group_AllHotels". The form starts from the caller's selection; Cancel hands it
// back unchanged.
void OpenUnitsOperationAllHotelsSearch(const TReservationListGroupInfoRecArr& selection, TUnitsSearchCallback callback);
