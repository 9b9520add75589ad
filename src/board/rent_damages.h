#pragma once

// The insurance damages of a rent (TRentDamages, "Customer Insurance Dues", screen key
// "Rent_Damages"): the deductions charged against the guest's insurance deposit, one row of Damages
// each. The bill's InsuranceDebits is the sum of its rows' Qty * Cost; a save or a delete rewrites it
// in the same transaction as the row, so the two never disagree. A save that would take the
// deductions above the deposit (InsuranceCredits) asks first; the label under the grid shows the
// insurance balance after every change, and the caller's callback is told (the check-out form
// refreshes its insurance figures, the board its tile).
//
// As on the services form, the grid lists the rows and the boxes under it edit the current one.

#include <string>
#include <vector>

#include "board/rent_services.h"
#include "board/stay_rows_form.h"
#include "foundation/msg_holder.h"
#include "platform/db/currency.h"
#include "platform/web/web.h"

// The controls, declared ahead of TStayRowsForm so that its buttons follow them.
class TRentDamagesView : public web::Form {
public:
    web::Label& CustName = add<web::Label>("CustName");
    web::Grid& G = add<web::Grid>("G");
    web::Panel& PEdit = add<web::Panel>("PEdit");
    web::LookupCombo& xCostType = PEdit.add<web::LookupCombo>("xCostType");
    web::DateEdit& xDate = PEdit.add<web::DateEdit>("xDate");
    web::TimeEdit& xTime = PEdit.add<web::TimeEdit>("xTime");
    web::NumberEdit& xQty = PEdit.add<web::NumberEdit>("xQty");
    web::NumberEdit& xCost = PEdit.add<web::NumberEdit>("xCost");
    web::Edit& xRef = PEdit.add<web::Edit>("xRef");
    web::Panel& PText = add<web::Panel>("PText");
    web::Edit& xDescA = PText.add<web::Edit>("xDescA");
    web::Edit& xDescE = PText.add<web::Edit>("xDescE");
    web::Panel& buttons = add<web::Panel>("buttons");
    web::Label& InsBalanceTitle = buttons.add<web::Label>("InsBalanceTitle");
    web::Label& InsBalance = buttons.add<web::Label>("InsBalance");

    // The bill's deductions, with Gross and the cost type's names for the grid.
    web::DataSet ds;
};

class TRentDamages : public TRentDamagesView, public TStayRowsForm {
public:
    TRentDamages();

    Tx60MsgHolder Fx;

private:
    struct CostType {
        int Id = 0;
        std::string NameA, NameE;
    };
    std::vector<CostType> costTypes_;

    void showNames(web::DataSet& d);
    // Also shows the bill's insurance balance.
    void loadRows() override;
    void checkRow(web::DataSet& d) override;
    void applyRow(web::DataSet& d, web::UpdateKind kind) override;
    void rowsChanged() override;

protected:
    void requireRowRight(std::string_view action) const override;
};

// Opens the deductions of the bill when the user may open "Rent_Damages"; OnChange is told after
// every saved or deleted row.
void OpenRentDamages(TRentRowsChanged OnChange, db::Currency BillId);
