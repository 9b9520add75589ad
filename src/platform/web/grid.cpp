/*
 * Turns a data set into the columns, rows, styles and cursor a browser table shows, and carries
 * the user's clicks, sorts, ticks and cell edits back to it. Changes on the server only set stale
 * flags and mark the control dirty; prepare() later rebuilds just the stale parts as properties.
 * User events enter through fire() and ticks through applyInput(), which check what the page sent
 * against the data set before acting. A move to another row or a sort first lets the form settle
 * unsaved edits, and a refused act resends what the server holds, because the browser has already
 * changed its own display. The formatters at the top turn stored values into cell text.
 */
#include "platform/web/grid.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "platform/web/session.h"

namespace web {

namespace fmt {

// Rounds through Currency, so decimals is clamped to the 0 to 4 range, and a null gives an empty
// text.
Formatter number(int decimals) {
    return [decimals](const db::Variant& v) -> std::string {
        if (v.isNull()) return {};
        db::Currency c = v.type() == db::VariantType::Double ? db::Currency::fromDouble(v.toDouble()) : v.toCurrency();
        std::string plain = c.toString(std::clamp(decimals, 0, 4));
        // The sign is taken off before grouping, or it would count as a digit: -123456 would come
        // out as -,123,456.
        bool neg = !plain.empty() && plain[0] == '-';
        if (neg) plain.erase(0, 1);
        auto dot = plain.find('.');
        std::string whole = plain.substr(0, dot), frac = dot == std::string::npos ? "" : plain.substr(dot);
        std::string grouped;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            // A comma goes in wherever the digits still to come are a multiple of three: 1234567
            // has 7 digits, so commas fall before index 1 (6 left) and index 4 (3 left), giving
            // 1,234,567.
            if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ',';
            grouped += whole[i];
        }
        return (neg ? "-" : "") + grouped + frac;
    };
}

Formatter money() {
    return number(2);
}

std::string moneyText(db::Currency amount) {
    return number(2)(db::Variant(amount));
}

Formatter plain() {
    return [](const db::Variant& v) -> std::string {
        if (v.isNull()) return {};
        return (v.type() == db::VariantType::Double ? db::Currency::fromDouble(v.toDouble()) : v.toCurrency())
            .toString();
    };
}

// Takes dates stored as the number yyyymmdd: 20240131 becomes 2024/01/31 unless the session has a
// date format of its own. Zero and negative numbers show as empty.
Formatter date() {
    return [](const db::Variant& v) -> std::string {
        long long d = v.toInt();
        if (d <= 0) return {};
        // The upper bound also keeps the cast to int within range; larger numbers take the fixed
        // layout below.
        if (const WebSession* s = WebSession::tryCurrent(); s && s->displayFormats().date && d <= 99991231)
            return s->displayFormats().date(static_cast<int>(d));
        char buf[48];
        std::snprintf(buf, sizeof buf, "%04lld/%02lld/%02lld", d / 10000, d / 100 % 100, d % 100);
        return buf;
    };
}

// Takes times stored as hhmm: 930 becomes 09:30. Only null is empty here, since 0 is midnight and
// shows as 00:00.
Formatter time() {
    return [](const db::Variant& v) -> std::string {
        if (v.isNull()) return {};
        long long t = v.toInt();
        if (const WebSession* s = WebSession::tryCurrent(); s && s->displayFormats().time && t >= 0 && t <= 2359)
            return s->displayFormats().time(static_cast<int>(t));
        char buf[48];
        std::snprintf(buf, sizeof buf, "%02lld:%02lld", t / 100 % 100, t % 100);
        return buf;
    };
}

Formatter check() {
    return [](const db::Variant& v) -> std::string { return v.toBool() ? "✓" : ""; };
}

}  // namespace fmt

namespace {

// Under the rows of a list that holds the head of a longer one.
std::string partialNotice(const DataSet& ds) {
    const fmt::Formatter count = fmt::number(0);
    const std::string held = count(db::Variant(static_cast<std::int64_t>(ds.recordCount())));
    const std::string all = count(db::Variant(static_cast<std::int64_t>(ds.matchingCount())));
    return tr("Showing the first " + held + " of " + all + " rows. Narrow the filter to see the rest.",
              "يعرض أول " + held + " من " + all + " سجلاً. ضيّق شروط البحث لعرض الباقي.");
}

// The value an event's argument holds; null when it has none.
Json argOf(const Json& args, const char* key) {
    return args.is_object() ? args.value(key, Json()) : Json();
}

// A row or a column the page named that the grid does not hold: the list changed since the page drew it,
// or the page was changed by hand.
NotTaken rowNotInList(const Json& sent) {
    return input::notTakenFor("The row is not in the list", "الصف ليس في القائمة", sent);
}

NotTaken columnNotInList(const Json& sent) {
    return input::notTakenFor("The column is not in the list", "العمود ليس في القائمة", sent);
}

}  // namespace

Grid& Grid::setDataSet(DataSet& ds) {
    observe(&ds);
    rowsStale_ = cursorStale_ = true;
    markDirty();
    return *this;
}

// The reference is to the stored column, so what the caller sets on it is what prepare() reads. A
// change made after prepare() has run needs columnsChanged() to be shown.
GridColumn& Grid::addColumn(std::string field, std::string caption, int width) {
    GridColumn c;
    c.field = std::move(field);
    c.caption = std::move(caption);
    c.width = width;
    columns_.push_back(std::move(c));
    columnsChanged();
    return columns_.back();
}

// Rows go stale with the columns because a row is sent as an array of cells in column order.
void Grid::columnsChanged() {
    columnsStale_ = rowsStale_ = true;
    markDirty();
}

void Grid::setSelectedRows(std::vector<std::size_t> rows) {
    selected_ = std::move(rows);
    setProp("selected", selected_);
}

// A scroll moves only the cursor, so the rows are not rebuilt for it.
void Grid::dataChanged(DataEvent e) {
    if (e == DataEvent::Scrolled)
        cursorStale_ = true;
    else
        rowsStale_ = cursorStale_ = true;
    // Ticks are row positions, not keys: once the set opens, closes or changes its rows, the same
    // numbers could mean other records, so they are dropped.
    if (e == DataEvent::Opened || e == DataEvent::Closed || (e == DataEvent::RowsChanged && !selected_.empty())) {
        selected_.clear();
        setProp("selected", Json());
    }
    markDirty();
}

// The column's own format comes first and gets nulls too. Without one, money shows two decimals,
// and a null in a money column skips the conversion to currency.
std::string Grid::cellText(const GridColumn& c, const db::Variant& v, const db::ColumnInfo& info) const {
    if (c.format) return c.format(v);
    if (v.type() == db::VariantType::Currency || (info.type == db::ColumnType::Money && !v.isNull()))
        return v.toCurrency().toString(2);
    return v.toString();
}

void Grid::prepare() {
    DataSet* ds = dataSet();
    if (columnsStale_) {
        columnsStale_ = false;
        Json cols = Json::array();
        for (auto& c : columns_) {
            std::string align = c.align;
            // An alignment can be derived only while the data set is open, as the field type comes
            // from it; otherwise the empty text is sent.
            if (align.empty() && ds && ds->active() && ds->fieldIndex(c.field) >= 0)
                align = db::isNumericType(ds->fieldInfo(c.field).type) ? "right" : "left";
            Json j = {{"field", c.field}, {"caption", c.caption}, {"w", c.width}, {"align", align}};
            if (!c.visible) j["hidden"] = true;
            if (c.readOnly) j["readOnly"] = true;
            if (!c.items.empty()) j["items"] = c.items;
            cols.push_back(std::move(j));
        }
        setProp("columns", std::move(cols));
    }
    if (rowsStale_) {
        rowsStale_ = false;
        Json rows = Json::array();
        Json styles = Json::array();
        bool anyStyle = false;
        if (ds && ds->active()) {
            std::vector<int> idx;
            for (auto& c : columns_) idx.push_back(ds->fieldIndex(c.field));
            auto& infos = ds->fields();
            std::size_t n = ds->recordCount();
            bool inserting = ds->state() == DataState::Insert;
            // An insert adds one row past the stored ones: with 5 records r runs from 0 to 5.
            for (std::size_t r = 0; r < n + (inserting ? 1 : 0); ++r) {
                // The row being edited is read from the edit buffer, so the grid shows values not
                // yet posted.
                bool buffered = ds->editing() && r == ds->recNo();
                Json row = Json::array();
                for (std::size_t k = 0; k < columns_.size(); ++k) {
                    if (idx[k] < 0) {
                        // A column whose field the data set lacks still gets a cell, or the cells
                        // after it would shift one column to the left.
                        row.push_back("");
                        continue;
                    }
                    const auto& info = infos[idx[k]];
                    const db::Variant& v = buffered ? ds->field(info.name) : ds->value(r, idx[k]);
                    row.push_back(cellText(columns_[k], v, info));
                }
                rows.push_back(std::move(row));
                // The handler is asked about stored rows only, never about the row being inserted.
                if (onRowStyle && r < n) {
                    RowStyle s = onRowStyle(*ds, r);
                    if (!s.color.empty() || !s.fontColor.empty() || s.bold) {
                        anyStyle = true;
                        Json st = Json::object();
                        if (!s.color.empty()) st["bg"] = s.color;
                        if (!s.fontColor.empty()) st["fg"] = s.fontColor;
                        if (s.bold) st["bold"] = true;
                        styles.push_back(std::move(st));
                        continue;
                    }
                }
                // Every row adds exactly one entry, null when it has no style, so styles and rows
                // share the same index.
                styles.push_back(nullptr);
            }
            setProp("sort",
                    ds->sortField().empty() ? Json() : Json{{"field", ds->sortField()}, {"asc", ds->sortAscending()}});
        }
        setProp("rows", std::move(rows));
        setProp("styles", anyStyle ? std::move(styles) : Json());
        setProp("notice", ds && ds->active() && ds->partial() ? Json(partialNotice(*ds)) : Json());
    }
    if (cursorStale_) {
        cursorStale_ = false;
        bool has = ds && ds->active() && !ds->isEmpty();
        setProp("row", has ? Json(ds->recNo()) : Json(-1));
    }
}

// Returns the row index, -1 when the event names no row, or -2 when it names one the grid does not
// hold or that is no number. With 5 records 0 to 4 are valid, and 5 only during an insert.
int Grid::rowArg(const Json& args) const {
    if (!args.is_object() || !args.contains("row")) return -1;
    auto row = input::toInt(args["row"]);
    if (row == -1) return -1;
    DataSet* ds = dataSet();
    if (!row || *row < 0 || !ds || !ds->active()) return -2;
    std::size_t limit = ds->recordCount() + (ds->state() == DataState::Insert ? 1 : 0);
    return static_cast<std::size_t>(*row) < limit ? *row : -2;
}

void Grid::showCursorBack() {
    cursorStale_ = true;
    resend("row");
    markDirty();
}

void Grid::showRowsBack() {
    rowsStale_ = true;
    resend("rows");
    showCursorBack();
}

void Grid::showRefused() {
    showRowsBack();
    WebSession* s = WebSession::tryCurrent();
    if (const Form* f = form(); f && s) s->pushOp({{"op", "refused"}, {"form", f->id()}});
}

// Puts the display back before throwing, and never returns: fire() relies on that when it uses an
// iterator or a data set right after a check.
template <class Why>
void Grid::refuse(const Why& why) {
    showRefused();
    throw why;
}

// Returns true when the cursor may move and false when the user chose to stay. Needs a data set.
// The details are settled along with it, because their rows depend on the master's current row.
bool Grid::leaveRow() {
    DataSet* ds = dataSet();
    Form* f = form();
    if (!f) return true;
    std::vector<DataSet*> sets{ds};
    sets.insert(sets.end(), ds->details().begin(), ds->details().end());
    try {
        if (f->settleChanges(sets)) return true;
    } catch (...) {
        // A refused save keeps the cursor; the browser must show it back where it is.
        showCursorBack();
        throw;
    }
    showCursorBack();
    return false;
}

bool Grid::selectRow(std::size_t row) {
    DataSet* ds = dataSet();
    // Acting on the current row asks nothing, so an edit in progress there goes on.
    if (row == ds->recNo()) return true;
    if (!leaveRow()) return false;
    try {
        ds->moveTo(row);
    } catch (...) {
        showCursorBack();
        throw;
    }
    return true;
}

void Grid::applyInput(const Json& v) {
    // The ticked rows of a multi-select grid. Rows that do not exist are dropped, the browser shows
    // the ticks the server keeps and an act that came with them does not run.
    const auto notTicks = [&v] {
        return input::notTakenFor("The rows ticked are not all in the list", "بعض الصفوف المعلَّمة ليست في القائمة", v);
    };
    if (!v.is_array() || prop("multi") != true) rejectInput("selected", notTicks());
    DataSet* ds = dataSet();
    std::size_t n = ds && ds->active() ? ds->recordCount() : 0;
    std::vector<std::size_t> rows;
    for (auto& r : v) {
        auto row = input::toInt(r);
        if (row && *row >= 0 && static_cast<std::size_t>(*row) < n) rows.push_back(static_cast<std::size_t>(*row));
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // Duplicates count as dropped too: with 5 rows, ticks 2, 2 and 7 leave only 2, and 1 kept
    // against 3 sent is a rejection.
    bool dropped = rows.size() != v.size();
    selected_ = rows;
    // The kept ticks are stored before the rejection, so that they are what the browser is shown.
    setQuiet("selected", std::move(rows));
    if (dropped) rejectInput("selected", notTicks());
}

void Grid::fire(const std::string& event, const Json& args) {
    DataSet* ds = dataSet();
    if (event == "click" || event == "dblclick") {
        // The act runs on the row it names or not at all: never on the current row in place of one the
        // grid no longer holds, nor of one the user chose not to leave the current row for.
        int row = rowArg(args);
        if (row == -2) refuse(rowNotInList(argOf(args, "row")));
        // A row of -1 skips the move, so a click that names no row still reaches the handlers. A
        // valid index implies an open data set, which selectRow() needs.
        if (row >= 0 && !selectRow(static_cast<std::size_t>(row))) return;
        Control::fire(event, args);
        return;
    }
    if (event == "sort") {
        if (!ds || !ds->active() || prop("sortable") == false) return;
        std::string field = input::textArg(args, "field");
        auto it = std::find_if(columns_.begin(), columns_.end(), [&](auto& c) { return c.field == field; });
        if (it == columns_.end() || ds->fieldIndex(field) < 0) refuse(columnNotInList(argOf(args, "field")));
        // Sorting again by the field already sorted ascending turns it descending; any other case
        // starts ascending.
        bool asc = !(ds->sortField() == ds->fieldInfo(field).name && ds->sortAscending());
        if (!leaveRow()) return;
        ds->sort(field, asc);
        onSort(field);
        return;
    }
    if (event == "cell") {
        // The browser already shows the typed text in the cell; an edit the grid does not take puts it
        // back and says why, and the act does not run.
        if (!ds || !ds->active()) refuse(rowNotInList(argOf(args, "row")));
        std::string field = input::textArg(args, "field");
        auto it = std::find_if(columns_.begin(), columns_.end(), [&](auto& c) { return c.field == field; });
        if (it == columns_.end() || !it->visible || ds->fieldIndex(field) < 0)
            refuse(columnNotInList(argOf(args, "field")));
        const Json value = argOf(args, "value");
        if (prop("editable") != true || it->readOnly)
            refuse(input::notTaken(it->caption, value, input::Takes::Nothing));
        int row = rowArg(args);
        // Unlike a click, a cell edit must name a row, so -1 is refused as well as -2.
        if (row < 0) refuse(rowNotInList(argOf(args, "row")));
        const input::Takes takes = it->items.empty() ? input::Takes::Text : input::Takes::Item;
        if (!value.is_string()) refuse(input::notTaken(it->caption, value, takes));
        const auto& text = value.get_ref<const std::string&>();
        if (auto why = input::textError(text, {.label = it->caption})) refuse(*why);
        if (!it->items.empty() && std::find(it->items.begin(), it->items.end(), text) == it->items.end())
            refuse(input::notTaken(it->caption, value, takes));
        db::Variant v;
        try {
            // The text is parsed before the cursor moves, so a value that does not fit the field
            // neither leaves the current row nor raises the question about unsaved changes.
            v = parseFieldText(ds->fieldInfo(field), text, it->caption);
        } catch (...) {
            showRefused();
            throw;
        }
        try {
            // When the user chose to stay, the typed text is taken back without an error, as
            // nothing was refused.
            if (!selectRow(static_cast<std::size_t>(row))) return showRowsBack();
        } catch (...) {
            showRefused();
            throw;
        }
        // A row already edited in the form's boxes keeps what was typed there when the post is
        // refused; a row the cell put into edit goes back to its stored values.
        const bool began = !ds->editing();
        try {
            if (began) ds->edit();
            ds->setField(field, std::move(v));
            // Each cell edit is posted at once, together with whatever else was pending in that
            // row; onCellEdited runs only after the post succeeded.
            ds->post();
        } catch (...) {
            if (began && ds->editing()) ds->cancel();
            showRefused();
            throw;
        }
        onCellEdited(field);
        return;
    }
    Control::fire(event, args);
}

}  // namespace web
