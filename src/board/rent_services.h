#pragma once

// The services of a rent (TRentServices, "  Guest servicing", screen key "Rent_Services"): laundry,
// food, parking and the like charged to one bill, one row of Bills_c each, with its day, time,
// quantity and unit price.
//
// A row is saved in one transaction with what it moves: the guest's customer ledger (an edited row's
// stored amount taken out, its new amount booked) and the bill's figures (ReCalcBill). Deleting a
// row takes its amount out of the ledger and recalculates the bill in the same way, so the bill's
// totals never wait for the next save. After each change the caller's callback runs (the board
// recomputes the unit's tile); without one the bill's tile on the board is re-totalled.
//
// The grid lists the rows; the boxes under it edit the current one (the first keystroke starts the
// edit, Save posts it), so a row is judged once it is complete rather than cell by cell.

#include <functional>
#include <string>
#include <vector>

#include "board/stay_rows_form.h"
#include "foundation/msg_holder.h"
#include "platform/db/currency.h"
#include "platform/web/web.h"

// Told after a row of a rent's services or damages was saved or deleted; the value is 0.
using TRentRowsChanged = std::function<void(const db::Variant&)>;
// The form's own callback for one of these; empty for an empty one.
std::function<void()> TellRentRowsChanged(TRentRowsChanged onChange);

// The controls, declared ahead of TStayRowsForm so that its buttons follow them.
class TRentServicesView : public web::Form {
public:
    web::Label& CustName = add<web::Label>("CustName");
    web::Grid& G = add<web::Grid>("G");
    web::Panel& PEdit = add<web::Panel>("PEdit");
    web::LookupCombo& xService = PEdit.add<web::LookupCombo>("xService");
    web::DateEdit& xDate = PEdit.add<web::DateEdit>("xDate");
    web::TimeEdit& xTime = PEdit.add<web::TimeEdit>("xTime");
    web::NumberEdit& xQty = PEdit.add<web::NumberEdit>("xQty");
    web::NumberEdit& xCost = PEdit.add<web::NumberEdit>("xCost");
    web::Edit& xRef = PEdit.add<web::Edit>("xRef");
    web::Panel& buttons = add<web::Panel>("buttons");

    // The bill's services, with Gross and the service's names for the grid.
    web::DataSet ds;
};

class TRentServices : public TRentServicesView, public TStayRowsForm {
public:
    TRentServices();

    Tx60MsgHolder Fx;

private:
    struct Service {
        int Id = 0;
        std::string NameA, NameE;
    };
    std::vector<Service> services_;

    void showNames(web::DataSet& d);
    void loadRows() override;
    void checkRow(web::DataSet& d) override;
    void applyRow(web::DataSet& d, web::UpdateKind kind) override;
    void rowsChanged() override;

protected:
    void requireRowRight(std::string_view action) const override;
};

// Opens the services of the bill when the user may open "Rent_Services".
void OpenRentServices(db::Currency BillId, TRentRowsChanged OnChange = {});

// Connects the board's unit-menu items "Services" and "Damages"; each form tells the board after a
// change, which recomputes the unit's tile. Called from RegisterRentForms.
void RegisterRentServiceForms();
