#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/db/variant.h"
#include "platform/web/control.h"
#include "platform/web/dataset.h"

namespace web {

// How a grid column shows its values.
namespace fmt {
using Formatter = std::function<std::string(const db::Variant&)>;
// Fixed decimals with thousands separators ("1,234.50"); exact for money.
Formatter number(int decimals);
// An amount of money as every screen shows it, in a grid, a label or a read-only box: to the halala
// with both decimals and thousands separators ("103,020.00", "-1,234.50"); a box a clerk types an
// amount into shows the same figure without the separators (NumberEdit::setMoney).
Formatter money();
std::string moneyText(db::Currency amount);
// A number as the documents write it, a guest's, a bill's or a voucher's kept in a money column: no
// separators, no decimals it does not have ("7", "1234"); null stays empty.
Formatter plain();
// A yyyymmdd integer as the session writes dates (WebSession::displayFormats), else "yyyy/mm/dd";
// 0 and null stay empty.
Formatter date();
// An hhmm integer as the session writes times, else "hh:mm".
Formatter time();
// "✓" for a true value, empty otherwise.
Formatter check();
}  // namespace fmt

struct GridColumn {
    std::string field;
    std::string caption;
    int width = 100;
    std::string align;  // "left", "right", "center"; empty: right for numbers, else left
    bool visible = true;
    bool readOnly = false;
    fmt::Formatter format;  // empty: the value's text (money with two decimals)
    // Offered as a pick list while the cell is edited.
    std::vector<std::string> items;

    GridColumn& setFormat(fmt::Formatter f) {
        format = std::move(f);
        return *this;
    }
    GridColumn& setReadOnly(bool v) {
        readOnly = v;
        return *this;
    }
    GridColumn& setVisible(bool v) {
        visible = v;
        return *this;
    }
    GridColumn& setAlign(std::string v) {
        align = std::move(v);
        return *this;
    }
    GridColumn& setItems(std::vector<std::string> v) {
        items = std::move(v);
        return *this;
    }
};

struct RowStyle {
    std::string color;  // background
    std::string fontColor;
    bool bold = false;
};

// A table bound to a data set: the current row follows the data set's cursor, a click moves
// it, a header click sorts, and in an editable grid a double click (or F2) edits a cell, which
// runs the data set's edit and post with their checks. Before a click or a sort moves the cursor
// away from a modified row (of the data set or of its details), the form asks whether to save it
// (Form::settleChanges); Cancel leaves the cursor where it is.
class Grid : public With<Grid>, private DataObserver {
public:
    Grid() : With("grid") {}

    Grid& setDataSet(DataSet& ds);
    DataSet* dataSet() const { return DataObserver::dataSet(); }
    GridColumn& addColumn(std::string field, std::string caption, int width = 100);
    std::vector<GridColumn>& columns() { return columns_; }
    // Call after changing columns() directly.
    void columnsChanged();

    // The number of rows the grid is made to show at least (its header aside); the browser makes
    // it that high even where the layout would squeeze it. Unset: 3.
    Grid& setVisibleRows(int n) { return set("visibleRows", n); }
    Grid& setEditable(bool v) { return set("editable", v); }
    Grid& setSortable(bool v) { return set("sortable", v); }
    // Adds a tick box per row; selectedRows() gives the ticked row numbers.
    Grid& setMultiSelect(bool v) { return set("multi", v); }
    const std::vector<std::size_t>& selectedRows() const { return selected_; }
    void setSelectedRows(std::vector<std::size_t> rows);

    // Colours of a row, asked for every row whenever the rows are sent.
    std::function<RowStyle(const DataSet&, std::size_t row)> onRowStyle;
    // After the user sorted by a column.
    Event<const std::string&> onSort{this, "sorted"};
    // After a cell edit was posted.
    Event<const std::string&> onCellEdited{this, "edited"};

protected:
    void fire(const std::string& event, const Json& args) override;
    void applyInput(const Json& v) override;
    void prepare() override;

private:
    void dataChanged(DataEvent e) override;
    std::string cellText(const GridColumn& c, const db::Variant& v, const db::ColumnInfo& info) const;
    // The row an event names: -1 for none (a click beside the rows), -2 for one that does not
    // exist or is no row number.
    int rowArg(const Json& args) const;
    // Moves the cursor; false when the user chose to stay on the modified row.
    bool selectRow(std::size_t row);
    // Settles the unsaved rows of the data set and its details before the cursor moves.
    bool leaveRow();
    // Puts the server's cursor, or rows and cursor, back in the browser after a refusal.
    void showCursorBack();
    void showRowsBack();
    // An act named a row, a column or a value the grid does not take: the rows and the cursor go back, and
    // the page drops the acts on the form it made before it showed why (as for a box's value,
    // WebSession::applyValues). refuse() ends the event with why.
    void showRefused();
    template <class Why>
    [[noreturn]] void refuse(const Why& why);

    std::vector<GridColumn> columns_;
    std::vector<std::size_t> selected_;
    bool rowsStale_ = true;
    bool cursorStale_ = true;
    bool columnsStale_ = true;
};

}  // namespace web
