#pragma once

// The picker of a group's open units (TCheckoutUnitsSelect): the group check-out hands it the
// group's open stay rows, the operator ticks the units that leave now, and "ok" gives the ticked
// units in the grid's order. It works on its own copy of the rows and writes nothing.

#include <functional>
#include <string>
#include <vector>

#include "platform/db/currency.h"
#include "platform/web/web.h"

// One picked unit. Checked is always false in the picker's result: only ticked rows are in it.
struct TUnitsListRec {
    int Hotel_ID = 0;
    bool Checked = false;
    std::string Units_ID;
    db::Currency Bill_ID;
    int Row_ID = 0;
};

struct TUnitsListRecArr {
    std::vector<TUnitsListRec> unitList;
};

class TCheckoutUnitsSelect : public web::Form {
public:
    TCheckoutUnitsSelect();

    web::Panel& FormCap = add<web::Panel>("FormCap");
    web::Label& lblCap = FormCap.add<web::Label>("lblCap");
    web::Label& lblCount = FormCap.add<web::Label>("lblCount");
    web::Panel& PTools = add<web::Panel>("PTools");
    web::Button& btnSelectAll = PTools.add<web::Button>("btnSelectAll");
    web::Button& btnDeselectAll = PTools.add<web::Button>("btnDeselectAll");
    web::Edit& edUnit = PTools.add<web::Edit>("edUnit");
    web::Button& btnFindRoom = PTools.add<web::Button>("btnFindRoom");
    web::Button& btnSave = PTools.add<web::Button>("btnSave");
    web::Button& btnCancelRow = PTools.add<web::Button>("btnCancelRow");
    web::Button& btnDelete = PTools.add<web::Button>("btnDelete");
    web::Grid& G = add<web::Grid>("G");
    web::ProgressBar& Progress = add<web::ProgressBar>("Progress");
    web::Panel& PBottom = add<web::Panel>("PBottom");
    web::Button& btnOKFinish = PBottom.add<web::Button>("btnOKFinish");
    web::Button& btnCencel2 = PBottom.add<web::Button>("btnCencel2");

    // Checked, Hotel_id, Bill_id, Row_id, Unit_ID: the copy of the rows the picker was given.
    web::DataSet Rows;
    // The result, filled by "ok"; the caller copies it in its callback.
    TUnitsListRecArr Units;
    // The number of ticked rows.
    int TickedCount() const { return ticked_; }

    // Copies the rows (each ticked) from the caller's data set, which is left after its last row.
    void LoadRows(web::DataSet& rows);
    // Flips the tick of the current row.
    void ToggleCurrent();
    void SetAll(bool checked);
    // Moves to the unit typed in edUnit; "Unit Not found" when the list has none.
    void FindRoom();
    // Builds the result and closes with mrOk, or with mrCancel when nothing is ticked.
    void btnOKFinishClick();

private:
    void countTicks();
    void updateRowButtons();
    int ticked_ = 0;
};

using TCheckoutUnitsSelectCallback = std::function<void(TCheckoutUnitsSelect& form, int result)>;

// Shows the picker modally over the open rows (fields Hotel_id, Bill_id, Row_id and Unit_ID); the
// callback gets the closing form and its result (mrOk: form.Units holds the picked units). No
// right is checked: the caller's screen has checked its own.
void OpenCheckoutUnitsSelect(TCheckoutUnitsSelectCallback callback, web::DataSet& rows);
