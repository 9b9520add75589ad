/*
 * Wires the buttons of a bill's row form to its data set, and the data set's hooks to the virtual
 * steps a derived form supplies. Open stores the bill and callback, loads the guest and rows, then
 * shows the form. From there a button moves the data set, whose apply hook writes the row and
 * whose after hooks reach rowsChanged.
 */
#include "board/stay_rows_form.h"

#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "shell/master_data.h"

TStayRowsForm::TStayRowsForm(web::Form& form, web::Label& custName, web::DataSet& rows, web::Panel& bar,
                             std::vector<web::Control*>&& pickers)
    : btnAdd(bar.add<web::Button>("btnAdd")),
      btnSave(bar.add<web::Button>("btnSave")),
      btnCancel(bar.add<web::Button>("btnCancel")),
      btnDel(bar.add<web::Button>("btnDel")),
      btnClose(bar.add<web::Button>("btnClose")),
      form_(form),
      custName_(custName),
      rows_(rows) {
    using web::tr;
    btnAdd.setCaption(tr("Add", "إضافة")).setWidth(90);
    btnSave.setCaption(tr("Save", "حفظ")).setDefault(true).setWidth(90);
    btnCancel.setCaption(tr("Cancel", "إلغاء")).setWidth(90);
    btnDel.setCaption(tr("Delete", "حذف")).setWidth(90);
    btnClose.setCaption(tr("Close", "إغلاق")).setCancel(true).setWidth(90);

    // The hooks call the virtual steps later, once the derived form is complete; a direct call
    // from this constructor would not reach its overrides.
    rows.onApply = [this](web::DataSet& d, web::UpdateKind kind) { applyRow(d, kind); };
    rows.afterPost = [this](web::DataSet&) { rowsChanged(); };
    rows.afterDelete = [this](web::DataSet&) { rowsChanged(); };
    form.bindEditButtons(rows, {.edit = {&btnSave},
                                .cancel = {&btnCancel},
                                .browse = {&btnAdd},
                                .browseRow = {&btnDel},
                                .row = std::move(pickers)});

    // Post and cancel do nothing outside an edit; a closed data set (a bill that failed to load)
    // has nowhere to append.
    btnAdd.onClick = [this] {
        if (rows_.active()) rows_.append();
    };
    btnSave.onClick = [this] { rows_.post(); };
    btnCancel.onClick = [this] { rows_.cancel(); };
    btnDel.onClick = [this] { btnDelClick(); };
    btnClose.onClick = [this] { form_.closeByUser(web::mrCancel); };
}

void TStayRowsForm::LoadBill() {
    TUniMainModule& m = UniMainModule();
    // The bill row gives the customer's number, which then finds the name; both lookups are held
    // to the session's hotel.
    const db::Variant cust =
        MainDLookup(m, "Bills_a", "Cust_id", "(Hotel_ID = ?) and (Bill_id = ?)", {m.CurrentHotelID, BillId});
    custName_.setCaption(FieldAsStrSafe(
        MainDLookup(m, "Customers", "Cust_name", "(Hotel_ID = ?) and (Cust_id = ?)", {m.CurrentHotelID, cust})));
    loadRows();
}

void TStayRowsForm::btnDelClick() {
    // A row being edited is not deleted, and the right is checked before the question is put.
    if (!rows_.active() || rows_.isEmpty() || rows_.editing()) return;
    requireRowRight(kActionDelete);
    // The form may have been closed, or the row begun again, while the question was open.
    MasterConfirmDelete([this] {
        if (form_.showing() && rows_.active() && !rows_.isEmpty() && !rows_.editing()) rows_.remove();
    });
}

void TStayRowsForm::Open(db::Currency billId, std::function<void()> onChanged) {
    // LoadBill reads BillId, so it is set before the load.
    BillId = billId;
    OnChanged = std::move(onChanged);
    LoadBill();
    form_.show();
}

// An override replaces this step, so it must run OnChanged itself if the caller is to hear of the
// change.
void TStayRowsForm::rowsChanged() {
    if (OnChanged) OnChanged();
}
