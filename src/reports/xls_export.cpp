/*
 * Lets the user pick, order and rename the columns of a record set, then writes the picked columns
 * to a worksheet file and downloads it. DataSetToXLS opens the dialog through ChooseExportFields;
 * Prepare fills the dialog's table from a saved layout or from the data's own columns, and OK
 * turns the table into Choice, which the callback passes to WriteXlsExport. A layout name ties the
 * dialog to an XML file under Reports, read on opening and rewritten on OK; an empty name means
 * nothing is remembered. Prepare must run before the form is shown, and Choice is filled before
 * the form closes because the callback reads it afterwards.
 */
#include "reports/xls_export.h"

#include <pugixml.hpp>

#include <algorithm>
#include <set>
#include <system_error>

#include "platform/web/catalogue.h"
#include "reports/xls_writer.h"
#include "session/main_module.h"
#include "shell/form_setup.h"

namespace fs = std::filesystem;

namespace {

// The width of the table's name columns, as the design has it.
constexpr int kNameSize = 150;

// The choice used without a saved layout: the columns in data order, all shown, each headed by its
// own name. The sequence is taken from the size before the push, so three columns get 1, 2 and 3.
std::vector<TExportFieldRow> fieldsOf(const db::Recordset& rows) {
    std::vector<TExportFieldRow> out;
    for (const auto& c : rows.columns()) out.push_back({static_cast<int>(out.size()) + 1, true, c.name, c.name});
    return out;
}

// Stable, so fields given the same number keep their relative order: A=2, B=1, C=2 becomes B, A,
// C.
void sortBySequence(std::vector<TExportFieldRow>& rows) {
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TExportFieldRow& a, const TExportFieldRow& b) { return a.Sequence < b.Sequence; });
}

// The layout name is joined to a folder path, so separators, control characters and the two dot
// names are refused. An empty name passes here; ExportLayoutFile deals with it first.
bool plainFileName(const std::string& name) {
    if (name == "." || name == "..") return false;
    return std::none_of(name.begin(), name.end(), [](unsigned char c) { return c == '/' || c == '\\' || c < 0x20; });
}

// Builds the error for the caller to throw. The message carries the file name without its folder.
web::UserError writeFailed(const fs::path& file) {
    const std::string q = "\"" + file.filename().string() + "\"";
    return web::UserError("The Excel file " + q + " could not be written.", "تعذرت كتابة ملف الإكسل " + q + ".");
}

}  // namespace

// An empty path is the agreed sign for "no saved choice", which Prepare, btnOkClick and
// ResetFields test before they touch the disk.
fs::path ExportLayoutFile(const std::string& layoutName) {
    if (layoutName.empty()) return {};
    if (!plainFileName(layoutName))
        throw web::UserError("The export layout name \"" + layoutName + "\" is not a plain file name.",
                             "اسم تخطيط التصدير \"" + layoutName + "\" ليس اسم ملف صالحاً.");
    return fs::path(UniMainModule().FilesPath) / "Reports" / (layoutName + ".Xml");
}

// Matches a saved layout against the columns the data has now. When the file cannot be parsed or
// has another root element, all fields are returned and ignoreHeaders is left as it was, so the
// caller must initialise it.
std::vector<TExportFieldRow> ReadExportLayout(const fs::path& file, const db::Recordset& rows, bool& ignoreHeaders) {
    pugi::xml_document doc;
    const pugi::xml_node root = doc.load_file(file.c_str()) ? doc.child("ExportFields") : pugi::xml_node();
    if (!root) return fieldsOf(rows);
    ignoreHeaders = root.attribute("IgnoreHeaders").as_bool(false);
    std::vector<TExportFieldRow> out;
    std::set<int> taken;
    for (pugi::xml_node f : root.children("Field")) {
        // The set of taken column indexes also drops a second entry for the same column and later
        // tells which columns the file did not mention.
        const int index = rows.fieldIndex(f.attribute("Expresion").as_string());
        // A field the data no longer has would fail every export until the choice is reset.
        if (index < 0 || !taken.insert(index).second) continue;
        // The name is taken from the data set and not from the file, while the heading is the
        // user's saved text.
        out.push_back({f.attribute("Sequence").as_int(), f.attribute("Output").as_bool(true),
                       rows.columns()[static_cast<std::size_t>(index)].name, f.attribute("Expresion2").as_string()});
    }
    // Sorting first puts the highest number last, so the numbering of new columns can go on from
    // it: saved numbers 1, 2 and 5 make the next column 6.
    sortBySequence(out);
    int next = out.empty() ? 1 : out.back().Sequence + 1;
    // Columns the layout does not know are listed but hidden, so a column added to the query does
    // not enter a user's chosen export until it is ticked.
    for (std::size_t i = 0; i < rows.columnCount(); ++i)
        if (!taken.count(static_cast<int>(i)))
            out.push_back({next++, false, rows.columns()[i].name, rows.columns()[i].name});
    return out;
}

// Writes what ReadExportLayout reads back, so the element and attribute names of the two must stay
// the same. Hidden fields are written too, which keeps their numbers and headings.
void SaveExportLayout(const fs::path& file, const std::vector<TExportFieldRow>& rows, bool ignoreHeaders) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("ExportFields");
    root.append_attribute("IgnoreHeaders") = ignoreHeaders ? "1" : "0";
    for (const auto& r : rows) {
        pugi::xml_node f = root.append_child("Field");
        f.append_attribute("Sequence") = r.Sequence;
        f.append_attribute("Output") = r.Output ? "1" : "0";
        f.append_attribute("Expresion") = r.Expresion.c_str();
        f.append_attribute("Expresion2") = r.Expresion2.c_str();
    }
    // Written beside and renamed over, so a failed save never leaves half a choice behind.
    std::error_code ec;
    // The error code is not tested here: if the folder could not be made, saving the temporary
    // file fails next and is reported.
    fs::create_directories(file.parent_path(), ec);
    const fs::path tmp = file.string() + ".tmp";
    // The rename runs only after a successful save; the comma expression then yields its error
    // code, so either failure leads into the block.
    if (!doc.save_file(tmp.c_str(), "  ", pugi::format_default, pugi::encoding_utf8) ||
        (fs::rename(tmp, file, ec), ec)) {
        // This overwrites the error code of the failed step, which the message below does not use.
        fs::remove(tmp, ec);
        const std::string q = "\"" + file.filename().string() + "\"";
        throw web::UserError("The choice of fields could not be kept in " + q + ".",
                             "تعذر حفظ اختيار الحقول في " + q + ".");
    }
}

// Returns false, with no file made, when no field is chosen. The record set is not const because
// writing moves its cursor.
bool WriteXlsExport(db::Recordset& rows, const TExportChoice& choice, const fs::path& file) {
    if (choice.Names.empty()) return false;
    std::vector<std::size_t> indexes;
    for (const auto& name : choice.Names) {
        // All names are resolved before the writer is created, so an unknown field is refused
        // before the target file is touched.
        const int i = rows.fieldIndex(name);
        if (i < 0)
            throw web::UserError("The field \"" + name + "\" is not in the data to export.",
                                 "الحقل \"" + name + "\" غير موجود في البيانات المصدرة.");
        indexes.push_back(static_cast<std::size_t>(i));
    }
    try {
        TXLSWriter w(file);
        // Raises the column limit for wide data, capped at what 16 bits hold: if 300 columns
        // exceed the limit, it becomes 301.
        if (rows.columnCount() > w.maxCols)
            w.maxCols = static_cast<std::uint16_t>(std::min<std::size_t>(rows.columnCount() + 1, 0xFFFF));
        w.WriteBOF();
        w.WriteCodePage();
        w.WriteDimensions();
        // Headings pair with names by position, and a missing heading is written as empty text.
        if (choice.WithHeader)
            for (std::size_t c = 0; c < indexes.size(); ++c)
                w.CellStr(0, static_cast<std::uint16_t>(c), c < choice.Headers.size() ? choice.Headers[c] : "");
        // Row 0 belongs to the headings, and data starts at row 1 whether or not they are written.
        std::uint32_t row = 1;
        // Ends at the last record or after row maxRows, whichever comes first. Cells follow the
        // order of the chosen names, not that of the data's columns.
        for (rows.first(); !rows.eof() && row <= w.maxRows; rows.next(), ++row)
            for (std::size_t c = 0; c < indexes.size(); ++c)
                w.WriteField(static_cast<std::uint16_t>(row), static_cast<std::uint16_t>(c), rows.field(indexes[c]),
                             rows.columns()[indexes[c]].type);
        w.WriteEOF();
        // Closing stays inside the try, so a TXlsWriteError raised here also reaches the user as
        // the message with the file name.
        w.Close();
    } catch (const TXlsWriteError&) {
        throw writeFailed(file);
    }
    return true;
}

TDatasetFieldSelect::TDatasetFieldSelect() {
    using web::tr;
    setCaption(tr("Change Fields", "تغيير الحقول"));
    setSize(640, 540);
    setLayout(web::Layout::Column, 6, 8);
    FormCap.setLayout(web::Layout::Row, 0, 6);
    lblCap.setCaption(tr("Change Fields", "تغيير الحقول")).setBold(true).setFontSize(16);
    PTools.setLayout(web::Layout::Wrap, 6).setStyleClass("toolbar");
    btnFirst.setIcon("⏮").setHint(tr("First", "الأول"));
    btnPrior.setIcon("◀").setHint(tr("Prior", "السابق"));
    btnNext.setIcon("▶").setHint(tr("Next", "التالي"));
    btnLast.setIcon("⏭").setHint(tr("Last", "الأخير"));
    btnToggle.setCaption(tr("Show / Hide", "إظهار / إخفاء")).setIcon("☑").setHint(tr("[Enter]", "[Enter]"));
    CbCheckAll.setCaption(tr("Check all", "تحديد الكل")).setChecked(true);
    cbIgnoreHeader.setCaption(tr("Ignore Headers", "تجاهل العناوين"));
    DBGrid.setFlex(1).setVisibleRows(10).setEditable(true).setSortable(false);
    DBGrid.addColumn("Sequence", tr("Sequence", "الترتيب"), 80);
    // Read-only in the grid: the flag changes through ToggleCurrent and SetAll, which post the row
    // themselves.
    DBGrid.addColumn("Output", tr("Show", "إظهار"), 60)
        .setFormat(web::fmt::check())
        .setAlign("center")
        .setReadOnly(true);
    // Read-only because this name is the key by which the export and the saved layout find the
    // column.
    DBGrid.addColumn("Expresion", tr("Original Name", "الاسم الأصلي"), 210).setReadOnly(true);
    DBGrid.addColumn("Expresion2", tr("Converted Name", "الاسم المحول"), 210);
    DBGrid.setDataSet(dbAutoTable);
    PBottom.setLayout(web::Layout::Row, 8);
    x11SpeedButton1.setCaption(tr("Reset Fields", "إعادة الحقول")).setIcon("↺");
    lblGap.setFlex(1);
    btnOk.setCaption(tr("Ok", "موافق")).setIcon("✔").setDefault(true);
    btnCancel.setCaption(tr("Cancel", "إلغاء")).setCancel(true);
    SetupForm(*this);

    const auto column = [](std::string name, db::ColumnType type, int size = 0) {
        db::ColumnInfo c;
        c.name = std::move(name);
        c.type = type;
        c.size = size;
        return c;
    };
    // These column names are the ones the grid, Prepare, Rows and the toggles use, so a rename has
    // to be made in all of them.
    dbAutoTable.openEmpty({column("Sequence", db::ColumnType::Integer), column("Output", db::ColumnType::Boolean),
                           column("Expresion", db::ColumnType::VarChar, kNameSize),
                           column("Expresion2", db::ColumnType::VarChar, kNameSize)});
    // Sorting and the conversion to a whole number in Rows need a value here, so a row without one
    // is refused when posted.
    dbAutoTable.beforePost = [](web::DataSet& d) {
        if (d.field("Sequence").isNull())
            throw web::UserError("Give the field a sequence number.", "أدخل رقم الترتيب للحقل.");
    };
    DBGrid.onCellEdited = [this](const std::string& field) {
        if (field == "Sequence") resort();
    };
    DBGrid.onKeyPress = [this](const std::string& key) {
        if (key == "Enter") ToggleCurrent();
    };
    btnFirst.onClick = [this] { dbAutoTable.first(); };
    btnPrior.onClick = [this] { dbAutoTable.prior(); };
    btnNext.onClick = [this] { dbAutoTable.next(); };
    btnLast.onClick = [this] { dbAutoTable.last(); };
    btnToggle.onClick = [this] { ToggleCurrent(); };
    CbCheckAll.onChange = [this] { SetAll(CbCheckAll.checked()); };
    btnOk.onClick = [this] { btnOkClick(); };
    btnCancel.onClick = [this] { close(web::mrCancel); };
    x11SpeedButton1.onClick = [this] { ResetFields(); };
    // Without a signed-in user the form closes as cancelled, and DataSetToXLS then exports
    // nothing.
    onShow = [this] {
        if (!SessionHasUser()) close(web::mrCancel);
    };
}

// The layout path is worked out first, so a refused name throws before the form's data is
// replaced.
void TDatasetFieldSelect::Prepare(db::Recordset rows, std::string fileName, std::string layoutName) {
    layoutFile_ = ExportLayoutFile(layoutName);
    data_ = std::move(rows);
    fileName_ = std::move(fileName);
    bool ignoreHeaders = false;
    std::error_code ec;
    const auto list = !layoutFile_.empty() && fs::exists(layoutFile_, ec)
                          ? ReadExportLayout(layoutFile_, data_, ignoreHeaders)
                          : fieldsOf(data_);
    cbIgnoreHeader.setChecked(ignoreHeaders);
    // An unfinished edit is dropped before the old rows are removed, so a second Prepare starts
    // from an empty table.
    if (dbAutoTable.editing()) dbAutoTable.cancel();
    while (!dbAutoTable.isEmpty()) dbAutoTable.remove();
    for (const auto& r : list) {
        dbAutoTable.append();
        dbAutoTable.setField("Sequence", r.Sequence);
        dbAutoTable.setField("Output", r.Output);
        dbAutoTable.setField("Expresion", r.Expresion);
        dbAutoTable.setField("Expresion2", r.Expresion2);
        dbAutoTable.post();
    }
    resort();
    dbAutoTable.first();
    // The box starts ticked only if no field is hidden; one hidden field out of ten leaves it
    // clear.
    CbCheckAll.setChecked(std::all_of(list.begin(), list.end(), [](const TExportFieldRow& r) { return r.Output; }));
}

void TDatasetFieldSelect::resort() {
    dbAutoTable.sort("Sequence");
}

// Posts a pending edit first, so a value still being typed counts; that post can throw when the
// sequence is empty. The copy is sorted here and does not depend on the grid having been sorted
// again after the last edit.
std::vector<TExportFieldRow> TDatasetFieldSelect::Rows() {
    if (dbAutoTable.editing()) dbAutoTable.post();
    std::vector<TExportFieldRow> out;
    const int seq = dbAutoTable.fieldIndex("Sequence"), show = dbAutoTable.fieldIndex("Output"),
              name = dbAutoTable.fieldIndex("Expresion"), header = dbAutoTable.fieldIndex("Expresion2");
    for (std::size_t r = 0; r < dbAutoTable.recordCount(); ++r) {
        const auto at = [&](int c) -> const db::Variant& { return dbAutoTable.value(r, static_cast<std::size_t>(c)); };
        out.push_back(
            {static_cast<int>(at(seq).toInt()), at(show).toBool(), at(name).toString(), at(header).toString()});
    }
    sortBySequence(out);
    return out;
}

void TDatasetFieldSelect::ToggleCurrent() {
    if (!dbAutoTable.active() || dbAutoTable.isEmpty()) return;
    // A row already in edit keeps its other changes, which are posted together with the flag.
    if (!dbAutoTable.editing()) dbAutoTable.edit();
    dbAutoTable.setField("Output", !dbAutoTable.field("Output").toBool());
    dbAutoTable.post();
}

// Walks the table by position, which holds because only Output changes and nothing is sorted on
// the way. The user's row is remembered and restored at the end.
void TDatasetFieldSelect::SetAll(bool output) {
    if (!dbAutoTable.active()) return;
    if (dbAutoTable.editing()) dbAutoTable.post();
    const std::size_t keep = dbAutoTable.recNo();
    for (std::size_t r = 0; r < dbAutoTable.recordCount(); ++r) {
        dbAutoTable.moveTo(r);
        dbAutoTable.edit();
        dbAutoTable.setField("Output", output);
        dbAutoTable.post();
    }
    // An empty table has no row to go back to.
    if (dbAutoTable.recordCount() > 0) dbAutoTable.moveTo(keep);
}

// Turns the table into Choice, with Names and Headers filled in step so that equal positions
// belong together. With A hidden and B shown as "Guest", Names holds B and Headers holds "Guest".
// With nothing shown the form still closes with OK, and the caller has to test for empty Names.
void TDatasetFieldSelect::btnOkClick() {
    const auto rows = Rows();
    Choice = {};
    for (const auto& r : rows) {
        if (!r.Output) continue;
        Choice.Names.push_back(r.Expresion);
        Choice.Headers.push_back(r.Expresion2);
    }
    Choice.WithHeader = !cbIgnoreHeader.checked();
    // The choice is kept even when the export that follows fails: the user made it on purpose.
    if (!layoutFile_.empty()) {
        try {
            SaveExportLayout(layoutFile_, rows, cbIgnoreHeader.checked());
        } catch (const web::UserError& e) {
            web::showError(e.text(SessionIsRTL()));
        }
    }
    close(web::mrOk);
}

// Deletes the saved layout and closes as cancelled, so nothing is exported and the next opening
// lists all fields again. When there is no saved layout it returns at once, leaving the form and
// its edits as they are.
void TDatasetFieldSelect::ResetFields() {
    std::error_code ec;
    if (layoutFile_.empty() || !fs::exists(layoutFile_, ec)) return;
    if (!fs::remove(layoutFile_, ec) || ec) {
        const std::string q = "\"" + layoutFile_.filename().string() + "\"";
        throw web::UserError("The saved choice of fields " + q + " could not be deleted.",
                             "تعذر حذف اختيار الحقول المحفوظ " + q + ".");
    }
    close(web::mrCancel);
}

// The callback gets the form and its result for a cancel as well, so it must check the result
// before using Choice. Work that depends on the choice belongs in it.
void ChooseExportFields(db::Recordset rows, const std::string& fileName, const std::string& layoutName,
                        TExportCallback callback) {
    ExportLayoutFile(layoutName);  // a bad name is refused before a form is made
    auto& form = web::create<TDatasetFieldSelect>();
    form.Prepare(std::move(rows), fileName, layoutName);
    web::showModal(form, std::move(callback));
}

void DataSetToXLS(db::Recordset DataSet, const std::string& FileName, const std::string& LayoutName) {
    ChooseExportFields(std::move(DataSet), FileName, LayoutName, [](TDatasetFieldSelect& form, int result) {
        if (result != web::mrOk || form.Choice.Names.empty()) return;
        const fs::path file = web::session().filePath(form.FileName());
        // The return value needs no test because empty Names were turned away above. An exception
        // from the write skips the download and the closing message.
        WriteXlsExport(form.Data(), form.Choice, file);
        // A browser cannot show a worksheet inside the page: the file view's frame would only fetch
        // it as a download of its own and stay empty. The user gets the download alone.
        web::session().download(file);
        web::showMessage(web::tr("Process Done", "تمت العملية"));
    });
}

// A neutral opening for the layout walk: three columns of a small list, no saved choice.
VW_CATALOGUE_FORM(TDatasetFieldSelect, [] {
    std::vector<db::ColumnInfo> cols(3);
    cols[0].name = "Inv_No";
    cols[1].name = "Cust_Name";
    cols[2].name = "Amount";
    // The row's values follow the order of the three columns, and the empty layout name keeps an
    // OK here from writing a layout file.
    DataSetToXLS(db::Recordset(cols, {{1, "محمد", db::Currency::fromInt(150)}}), "Export.xls", "");
});
