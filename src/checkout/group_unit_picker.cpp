/*
 * Shows a modal list in which the operator ticks the units that are to leave, and collects the
 * ticked ones in Units. LoadRows copies the caller's rows into the form's own data set, so ticking
 * and deleting here leave the caller's data alone. Each post or delete in that copy triggers a
 * recount of the ticks, and the count decides whether the OK button returns a selection or closes
 * as a cancel.
 */
#include "checkout/group_unit_picker.h"

#include "checkout/checkout_date_filter.h"
#include "foundation/safe_readers.h"
#include "foundation/text_utils.h"
#include "platform/web/catalogue.h"
#include "session/main_module.h"
#include "shell/form_setup.h"

namespace {

db::ColumnInfo column(const char* name, db::ColumnType type, int size = 0) {
    db::ColumnInfo c;
    c.name = name;
    c.type = type;
    c.size = size;
    return c;
}

// A field the caller's data set lacks reads as null (0 or empty), as an empty one does.
db::Variant fieldOrNull(const web::DataSet& ds, const char* name) {
    return ds.fieldIndex(name) >= 0 ? ds.field(name) : db::Variant();
}

}  // namespace

TCheckoutUnitsSelect::TCheckoutUnitsSelect() {
    using web::tr;
    setCaption(tr("Checkout units select", "اختيار الوحدات للمغادرة"));
    setSize(560, 560);
    setLayout(web::Layout::Column, 6, 8);
    FormCap.setLayout(web::Layout::Row, 12, 6);
    lblCap.setCaption(tr("Checkout units select", "اختيار الوحدات للمغادرة")).setBold(true).setFontSize(16).setFlex(1);
    PTools.setLayout(web::Layout::Wrap, 6).setStyleClass("toolbar");
    btnSelectAll.setCaption(tr("Select All", "تحديد الكل")).setIcon("☑");
    btnDeselectAll.setCaption(tr("Deselect All", "إلغاء تحديد الكل")).setIcon("☐");
    edUnit.setWidth(90).setPlaceholder(tr("Unit", "الوحدة"));
    btnFindRoom.setCaption(tr("Find Room", "بحث عن غرفة")).setIcon("🔍");
    btnSave.setCaption(tr("Save", "حفظ")).setIcon("✔").setHint(" [F12]حفظ التعديلات").setShortcut("F12");
    btnCancelRow.setCaption(tr("Cancel", "إهمال")).setDiscards().setIcon("↶").setHint("إهمال التعديلات");
    btnDelete.setCaption(tr("Delete", "إلغاء")).setIcon("✕").setHint("إلغاء [Ctrl+Del]").setShortcut("Ctrl+Del");
    G.setFlex(1);
    G.addColumn("Checked", tr("checked", "مختار"), 70).setFormat(web::fmt::check()).setAlign("center");
    G.addColumn("Unit_ID", tr("Unit ID", "رقم الوحدة"), 140);
    G.addColumn("Bill_id", tr("Bill ID", "رقم الفاتورة"), 140).setFormat(web::fmt::plain());
    // Hidden from the operator, but the value stays in Rows because btnOKFinishClick needs it to
    // identify the stay.
    G.addColumn("Row_id", "Row", 60).setVisible(false);
    G.setDataSet(Rows);
    PBottom.setLayout(web::Layout::Row, 8).setAlign("right");
    btnOKFinish.setCaption(tr("ok", "موافق")).setIcon("✔").setDefault(true);
    btnCencel2.setCaption(tr("Cancel", "إلغاء")).setCancel(true);
    SetupForm(*this);

    // Double-click, Select All and the save button all end in a post, so this one hook keeps the
    // count right for each of them.
    Rows.afterPost = [this](web::DataSet&) { countTicks(); };
    Rows.afterDelete = [this](web::DataSet&) { countTicks(); };
    Rows.onStateChange = [this](web::DataSet&) { updateRowButtons(); };
    Rows.afterScroll = [this](web::DataSet&) { updateRowButtons(); };
    G.onDblClick = [this] { ToggleCurrent(); };
    btnSelectAll.onClick = [this] { SetAll(true); };
    btnDeselectAll.onClick = [this] { SetAll(false); };
    btnFindRoom.onClick = [this] { FindRoom(); };
    btnSave.onClick = [this] {
        if (Rows.editing()) Rows.post();
    };
    btnCancelRow.onClick = [this] {
        if (Rows.editing()) Rows.cancel();
    };
    // Removes the unit from this list only, which has the same effect on the result as clearing
    // its tick.
    btnDelete.onClick = [this] {
        if (Rows.active() && !Rows.isEmpty()) Rows.remove();
    };
    btnOKFinish.onClick = [this] { btnOKFinishClick(); };
    btnCencel2.onClick = [this] { close(web::mrCancel); };
    // Rows is not open yet, so these calls show a count of 0 and disable the row buttons until
    // LoadRows runs.
    countTicks();
    updateRowButtons();
}

// Walks the caller's data set with its own cursor, which is left past the last row afterwards.
void TCheckoutUnitsSelect::LoadRows(web::DataSet& rows) {
    Rows.openEmpty({column("Checked", db::ColumnType::Boolean), column("Hotel_id", db::ColumnType::Integer),
                    column("Bill_id", db::ColumnType::Money), column("Row_id", db::ColumnType::SmallInt),
                    column("Unit_ID", db::ColumnType::VarChar, 15)});
    // An inactive source gives an open but empty list, from which OK can only cancel.
    if (rows.active()) {
        for (rows.first(); !rows.eof(); rows.next()) {
            Rows.append();
            // Units start ticked, so the operator clears those that stay.
            Rows.setField("Checked", true);
            Rows.setField("Hotel_id", FieldAsIntSafe(fieldOrNull(rows, "Hotel_id")));
            Rows.setField("Bill_id", FieldAsCurrSafe(fieldOrNull(rows, "Bill_id")));
            Rows.setField("Row_id", FieldAsIntSafe(fieldOrNull(rows, "Row_id")));
            Rows.setField("Unit_ID", FieldAsStrSafe(fieldOrNull(rows, "Unit_ID")));
            Rows.post();
        }
    }
    Rows.first();
    // With no row copied, no post has run the recount, so the label is brought up to date here.
    countTicks();
    updateRowButtons();
}

void TCheckoutUnitsSelect::ToggleCurrent() {
    if (!Rows.active() || Rows.isEmpty()) return;
    // A row already being edited keeps its pending changes, and the post below stores them
    // together with the flipped tick.
    if (!Rows.editing()) Rows.edit();
    Rows.setField("Checked", !FieldAsBoolSafe(Rows.field("Checked")));
    Rows.post();
}

void TCheckoutUnitsSelect::SetAll(bool checked) {
    if (!Rows.active()) return;
    // A pending edit is stored before the loop moves to other rows.
    if (Rows.editing()) Rows.post();
    const std::size_t n = Rows.recordCount();
    Progress.setMax(static_cast<int>(n)).setPosition(0);
    for (std::size_t r = 0; r < n; ++r) {
        Rows.moveTo(r);
        Rows.edit();
        Rows.setField("Checked", checked);
        // Each post recounts the whole list, so the work grows with the square of the rows: 40
        // units mean 40 recounts of 40 rows.
        Rows.post();
        Progress.setPosition(static_cast<int>(r + 1));
    }
    if (n > 0) Rows.first();
}

void TCheckoutUnitsSelect::FindRoom() {
    const std::string unit = edUnit.text();
    if (Rows.active()) {
        const auto col = static_cast<std::size_t>(Rows.fieldIndex("Unit_ID"));
        // The whole text must be equal, so "12" does not stop at "112". The first match becomes
        // the current row; a list that is not open ends in the same error as an unknown unit.
        for (std::size_t r = 0; r < Rows.recordCount(); ++r)
            if (FieldAsTextSafe2(Rows.value(r, col)) == unit) {
                Rows.moveTo(r);
                return;
            }
    }
    throw web::UserError("Unit Not found", "الغرفة غير موجوده");
}

void TCheckoutUnitsSelect::btnOKFinishClick() {
    // Posting comes before the test of ticked_, since a tick still being edited is counted only by
    // the recount that the post triggers.
    if (Rows.editing()) Rows.post();
    // No tick means nothing to check out, so the form reports a cancel instead of OK with an empty
    // list.
    if (ticked_ == 0) {
        close(web::mrCancel);
        return;
    }
    Units.unitList.clear();
    auto col = [this](const char* name) { return static_cast<std::size_t>(Rows.fieldIndex(name)); };
    // Reads by row number without moving the cursor, and keeps the list's order, which is the
    // order in which the caller gets the units.
    for (std::size_t r = 0; r < Rows.recordCount(); ++r) {
        if (!FieldAsBoolSafe(Rows.value(r, col("Checked")))) continue;
        TUnitsListRec u;
        u.Hotel_ID = FieldAsIntSafe(Rows.value(r, col("Hotel_id")));
        u.Units_ID = FieldAsStrSafe(Rows.value(r, col("Unit_ID")));
        u.Bill_ID = FieldAsCurrSafe(Rows.value(r, col("Bill_id")));
        u.Row_ID = FieldAsIntSafe(Rows.value(r, col("Row_id")));
        Units.unitList.push_back(std::move(u));
    }
    close(web::mrOk);
}

// Counts afresh instead of adding or subtracting one, so a post that leaves the tick unchanged or
// a deleted row cannot make ticked_ drift.
void TCheckoutUnitsSelect::countTicks() {
    ticked_ = 0;
    if (Rows.active()) {
        const auto col = static_cast<std::size_t>(Rows.fieldIndex("Checked"));
        for (std::size_t r = 0; r < Rows.recordCount(); ++r)
            if (FieldAsBoolSafe(Rows.value(r, col))) ++ticked_;
    }
    lblCount.setCaption("(" + std::to_string(ticked_) + ")" + web::tr("Room", "حجرة"));
}

void TCheckoutUnitsSelect::updateRowButtons() {
    const bool open = Rows.active();
    const bool editing = open && Rows.editing();
    btnSave.setEnabled(editing);
    btnCancelRow.setEnabled(editing);
    // Delete waits until an edit is saved or cancelled, and needs a row to act on.
    btnDelete.setEnabled(open && !editing && !Rows.isEmpty());
}

void OpenCheckoutUnitsSelect(TCheckoutUnitsSelectCallback callback, web::DataSet& rows) {
    // Without a signed-in user no form opens, and the callback is not called from here.
    if (!SessionHasUser()) return;
    auto& f = web::create<TCheckoutUnitsSelect>();
    f.LoadRows(rows);
    web::showModal(f, std::move(callback));
}

VW_CATALOGUE_FORM(TCheckoutUnitsSelect, [] {
    web::DataSet none;  // copied at once, so it may go
    OpenCheckoutUnitsSelect({}, none);
});
