#pragma once

// The unit search of a group rent (TRentUnitsOperationSearch, "Rent Unit Search"): the operator gives
// the period (today or earlier: a rent never starts in the future), the rate type and periods, how
// many units or persons, and the guest; Find lists the hotel's free units once per unit type and once
// per unit, the wish already spread over them; the operator adjusts or ticks rows and OK hands the
// ticked types with their ticked units to the caller. Nothing is written: the group rent form checks
// every unit again inside its save.
//
// The rows are built, spread and returned by the group searches' allocation (session/group_allocation.h)
// under the rent's rules (kGroupRentRules). Only free units (status 0, never a unit out of service)
// become rows.
//
// Rights: opening needs "Add" on "Rent_Group_Edit", deleting a row "Delete" on it.

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "board/group_rent_save.h"
#include "platform/web/web.h"
#include "session/group_allocation.h"

// What the search needs of the hotel's unit types (their name, rate per rate type and least persons
// per unit), by unit type.
using TRentTypeTable = std::map<int, TUnitTypeFacts>;

struct TRentSearchTerms {
    int DateIn = 0, DateOut = 0;
    int RateType = 0;
    int Freq = 0;
    int Units = 0;
    int Persons = 0;
    bool SingleBill = true;
};

// The date out of Freq days, weeks or thirty-day months; 0 for another rate type or a missing term.
int RentSearchDateOut(int dateIn, int rateType, int freq);
// The periods from dateIn that reach dateOut (the last one may end after it); 0 for a rate type
// without a fixed length or a date out not after the date in.
int RentSearchPeriodsTo(int dateIn, int rateType, int dateOut);
// The checks of Find, in the operator's order; today is the server's date.
std::optional<TGroupRentRefusal> CheckRentSearchTerms(const TRentSearchTerms& terms, int today);
// The rows of a search: one per type and per free unit, the wish spread in list order. Rows that get
// a share start ticked.
TGroupSelection RentSearchRows(const TunitsCheck& list, const TRentSearchTerms& terms, const TRentTypeTable& types);
// Spreads an edited type row's units and persons over the unit rows of its type: ticked units first,
// then the others; units that get nothing end unticked, and all of them when the type row is.
void SpreadRentTypeRow(const TGroupSearchRow& type, std::vector<TGroupSearchRow>& units, bool single);
// OK: the checks, then one record per ticked type row that wants something, with its ticked units.
std::optional<TGroupRentRefusal> RentSearchResult(const TGroupSelection& sel, int unitsBox, db::Currency custId,
                                                  bool single, int dateIn, int today,
                                                  TReservationListGroupInfoRecArr& out);

class TRentUnitsOperationSearch : public web::Form {
public:
    TRentUnitsOperationSearch();

    web::Panel& FormCap = add<web::Panel>("FormCap");
    web::Label& lblCap = FormCap.add<web::Label>("lblCap");
    web::Panel& PInputs = add<web::Panel>("PInputs");
    web::ComboBox& dlUnitType = PInputs.add<web::ComboBox>("dlUnitType");
    web::ComboBox& dlRateType = PInputs.add<web::ComboBox>("dlRateType");
    web::Edit& xFreq = PInputs.add<web::Edit>("xFreq");
    web::Edit& xRequiredRentedUnits = PInputs.add<web::Edit>("xRequiredRentedUnits");
    web::Edit& xRequiredCapacity = PInputs.add<web::Edit>("xRequiredCapacity");
    web::Button& btnFind = PInputs.add<web::Button>("btnFind");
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
    web::Button& btnFindRoom = PUnitTools.add<web::Button>("btnFindRoom");
    web::Button& btnSave2 = PUnitTools.add<web::Button>("btnSave2");
    web::Button& btnCancel2 = PUnitTools.add<web::Button>("btnCancel2");
    web::Button& btnDelete2 = PUnitTools.add<web::Button>("btnDelete2");
    web::Grid& g2 = add<web::Grid>("g2");
    web::Panel& PBottom = add<web::Panel>("PBottom");
    web::Button& btnOKFinish = PBottom.add<web::Button>("btnOKFinish");
    web::Button& btnCancel3 = PBottom.add<web::Button>("btnCancel3");

    web::DataSet CDS, cdsD;
    TGroupSelection Sel;
    TRentTypeTable Types;
    TReservationListGroupInfoRecArr Result;
    int DateIn = 0, DateOut = 0;
    db::Currency CustId;

    void Prepare();
    void SetDateIn(int date);
    // A picked date to; a day, week or month rate takes the periods that reach it.
    void SetDateOut(int date);
    // The guest and the name it has in the hotel.
    void SetCustomer(db::Currency id);
    void Find();
    void ToggleType();
    void ToggleUnit();
    void TickAll(bool checked, bool shownOnly);
    // Shows the unit typed in the unit box, with its type.
    void FindRoom();
    void DeleteRentTypeRow();
    // The unit row under the cursor leaves the offer, and its type's free figures with it.
    void DeleteRentUnitRow();
    void OkFinish();

private:
    void updateDateOut();
    void showDates();
    void pickDate(bool dateOut, bool hijri);
    int rateType() const;
    void loadTypes();
    void show(int keepType);
    void showUnits();
    TGroupSearchRow* currentType();
    TGroupSearchRow* currentUnit();
    void checkPostedRow(const TGroupSearchRow& row);
    void typeBeforePost();
    void unitBeforePost();
    void requireRowDeleteRight();
    bool showing_ = false;
    int shownAfterPost_ = 0;
    std::string unitAfterPost_;
};

using TRentUnitsSearchCallback = std::function<void(int result, const TReservationListGroupInfoRecArr& picked)>;

// Needs "Add" on "Rent_Group_Edit"; a session without a user gets nothing.
void OpenRentUnitsSearch(TRentUnitsSearchCallback callback);
