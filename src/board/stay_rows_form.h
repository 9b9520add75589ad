#pragma once

// What the forms that list the rows of a stay's bill share (services, damages, attendants,
// companions): the guest's name over a grid, the boxes under it editing the current row, and the
// bar of Add, Save, Cancel, Delete and Close following the data set's state. The form posts a row
// only through its own steps: checkRow before the row is written, applyRow to write it (or delete
// it), rowsChanged after either.
//
// A form derives from its controls' class first and from TStayRowsForm second: the buttons must
// come after the form's own controls on the page, and a class's bases are made in the order they
// are listed, so the panel the bar fills exists when TStayRowsForm adds its buttons.

#include <functional>
#include <string_view>
#include <vector>

#include "platform/db/currency.h"
#include "platform/web/web.h"

class TStayRowsForm {
public:
    web::Button& btnAdd;
    web::Button& btnSave;
    web::Button& btnCancel;
    web::Button& btnDel;
    web::Button& btnClose;

    // The bill whose rows are shown, and what runs after a row was written or deleted.
    db::Currency BillId;
    std::function<void()> OnChanged;

    virtual ~TStayRowsForm() = default;

    // Shows the guest, then the form's rows.
    virtual void LoadBill();
    // Asks for the right and "Delete this record", then deletes the current row.
    void btnDelClick();
    // Loads the bill and shows the form; the caller has checked the right to open it.
    void Open(db::Currency billId, std::function<void()> onChanged);

protected:
    // The buttons go at the end of bar; pickers are enabled while there is a current row.
    template <class Rows>
    TStayRowsForm(web::Form& form, web::Label& custName, Rows& rows, web::Panel& bar,
                  std::vector<web::Control*> pickers = {})
        : TStayRowsForm(form, custName, static_cast<web::DataSet&>(rows), bar, std::move(pickers)) {
        // Assigned through the data set's own type: a guarded data set hides the base hook, which
        // holds its guards.
        rows.beforePost = [this](web::DataSet& d) { checkRow(d); };
    }

    // Refuses with the usual text when the user lacks the right on the form's screen; each form names
    // its own screen, so that every checked key stands in its form's source.
    virtual void requireRowRight(std::string_view action) const = 0;

    virtual void loadRows() = 0;
    virtual void checkRow(web::DataSet& d) = 0;
    virtual void applyRow(web::DataSet& d, web::UpdateKind kind) = 0;
    virtual void rowsChanged();

private:
    TStayRowsForm(web::Form& form, web::Label& custName, web::DataSet& rows, web::Panel& bar,
                  std::vector<web::Control*>&& pickers);

    web::Form& form_;
    web::Label& custName_;
    web::DataSet& rows_;
};
