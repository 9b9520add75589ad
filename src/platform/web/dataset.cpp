/*
 * Keeps a query's rows in memory with a cursor on one of them and a one-row buffer for edits, and
 * tells observers and handlers of each step. The opening calls end in openRows, navigation goes
 * through moveTo, and edit or append fills the buffer that setField changes until post stores it
 * or cancel drops it. Most calls need an open set, and moving off a row being edited posts it
 * first. readListRows loads only the head of a long list, with totals over the whole and a
 * callback that sort uses to query again in another order. The functions at the end turn typed
 * text into field values, or throw errors worded in English and Arabic.
 */
#include "platform/web/dataset.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <stdexcept>

#include "platform/web/control.h"

namespace web {

namespace {
// Field names, like the recordset's, without regard to case.
bool sameName(std::string_view a, std::string_view b) {
    // The sizes are compared first because this form of std::equal reads as far into b as a is
    // long. The characters pass as unsigned char since std::tolower is undefined for negative
    // values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char p, unsigned char q) {
               return std::tolower(p) == std::tolower(q);
           });
}
}  // namespace

// Unbinding here takes the observer off the data set's list, so notify does not call an object
// that is gone.
DataObserver::~DataObserver() {
    observe(nullptr);
}

void DataObserver::observe(DataSet* ds) {
    // Binding to the same set again changes nothing, so an observer stands in a set's list at most
    // once.
    if (ds_ == ds) return;
    if (ds_) std::erase(ds_->observers_, this);
    ds_ = ds;
    if (ds_) ds_->observers_.push_back(this);
}

DataSet::~DataSet() {
    // Observers, details and master are linked by plain pointers in both directions, so the set
    // clears the pointers that lead to it and leaves its own master's list.
    for (auto* o : observers_) o->ds_ = nullptr;
    for (auto* d : details_) d->master_ = nullptr;
    if (master_) std::erase(master_->details_, this);
}

void DataSet::addDetail(DataSet& detail) {
    // A detail has one master at a time: a new master first takes it off the former one's list. A
    // set cannot be its own detail.
    if (&detail == this || detail.master_ == this) return;
    if (detail.master_) std::erase(detail.master_->details_, &detail);
    detail.master_ = this;
    details_.push_back(&detail);
}

void DataSet::notify(DataEvent e) {
    // An observer may bind or unbind while it is told.
    auto list = observers_;
    // The loop runs over the copy but checks the live list before each call. If the first observer
    // unbinds or destroys the second, the second is skipped; one bound during the round is not
    // told of this event.
    for (auto* o : list)
        if (std::find(observers_.begin(), observers_.end(), o) != observers_.end()) o->dataChanged(e);
}

void DataSet::setState(DataState s) {
    if (state_ == s) return;
    state_ = s;
    stateChanged();
}

void DataSet::stateChanged() {
    // Observers hear of the change before the handler does. append, post and cancel set state_
    // themselves and call this later, when their buffer and cursor are already in order.
    notify(DataEvent::StateChanged);
    if (onStateChange) onStateChange(*this);
}

void DataSet::requireActive() const {
    if (state_ == DataState::Inactive) throw std::logic_error("the data set is not open");
}

std::size_t DataSet::indexOf(std::string_view name) const {
    int i = rs_.fieldIndex(name);
    // Throwing here lets the callers use the result as an index without a check of their own.
    if (i < 0) throw std::out_of_range("no field " + std::string(name));
    return static_cast<std::size_t>(i);
}

const db::ColumnInfo& DataSet::fieldInfo(std::string_view name) const {
    return rs_.columns()[indexOf(name)];
}

void DataSet::addField(FieldDef def) {
    // Declared fields join the rows while these are loaded, so a field added to an open set would
    // have no column in the rows it holds.
    if (active()) throw std::logic_error("fields cannot be added to an open data set");
    for (const FieldDef& d : declared_) {
        if (sameName(d.info.name, def.info.name)) throw std::logic_error("duplicate field name " + def.info.name);
        // Empty component names may repeat; only a name that was given must be unique.
        if (!def.componentName.empty() && sameName(d.componentName, def.componentName))
            throw std::logic_error("a component named " + def.componentName + " already exists");
    }
    declared_.push_back(std::move(def));
}

void DataSet::addDeclaredFields(db::Recordset& rows) const {
    if (declared_.empty()) return;
    // A declared field the query already returns only lends its type and size to that column; the
    // others become new columns on the right. With id and name queried, and name and total
    // declared, the result is id, name, total, and each row grows from two cells to three.
    std::vector<db::ColumnInfo> columns = rows.columns();
    std::size_t added = 0;
    for (const FieldDef& d : declared_) {
        int i = rows.fieldIndex(d.info.name);
        if (i >= 0) {
            columns[static_cast<std::size_t>(i)].type = d.info.type;
            columns[static_cast<std::size_t>(i)].size = d.info.size;
        } else {
            columns.push_back(d.info);
            ++added;
        }
    }
    std::vector<std::vector<db::Variant>> data = std::move(rows.rows());
    // Each row must grow by as many cells as there are new columns, since cells are found by
    // column index.
    for (auto& row : data) row.resize(row.size() + added);
    rows = db::Recordset(std::move(columns), std::move(data));
}

namespace {
std::atomic<std::size_t> listLimit{2000};
}  // namespace

std::size_t listRowLimit() {
    return listLimit.load();
}

void setListRowLimit(std::size_t rows) {
    // A limit of 0 becomes 1, so a list can show at least one row.
    listLimit = std::max<std::size_t>(1, rows);
}

namespace {

// Where the ORDER BY that ends a query begins: the last one outside brackets and quotes.
std::size_t finalOrderBy(std::string_view sql) {
    std::size_t found = std::string_view::npos;
    int depth = 0;
    char quote = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (quote) {
            // A doubled quote inside a literal, as in 'it''s', closes the literal and opens it
            // again at once, so the scan stays in step.
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '(') {
            // Depth leaves out an ORDER BY inside a subquery or a window's brackets, which does
            // not order the query as a whole.
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (depth == 0 && (c == 'O' || c == 'o') &&
                   (i == 0 || std::isspace(static_cast<unsigned char>(sql[i - 1])))) {
            // ORDER has five letters, and a blank is required on both sides of it, so names such
            // as reorder or order_id do not match.
            std::size_t k = i + 5;
            if (sql.size() > k && std::isspace(static_cast<unsigned char>(sql[k]))) {
                std::string word(sql.substr(i, 5));
                while (k < sql.size() && std::isspace(static_cast<unsigned char>(sql[k]))) ++k;
                std::string by(sql.substr(k, 2));
                for (char& ch : word) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                for (char& ch : by) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                if (word == "ORDER" && by == "BY" && k + 2 < sql.size() &&
                    std::isspace(static_cast<unsigned char>(sql[k + 2])))
                    found = i;
            }
        }
    }
    return found;
}

// A column name as a query gives it, safe to write into the query's order.
bool plainName(std::string_view name) {
    // The name is written into the SQL text without quotes and cannot be bound as a parameter, so
    // anything but letters, digits and underscores is turned down, as is a leading digit.
    return !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0])) &&
           std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

}  // namespace

ListRows readListRows(db::Connection& conn, std::string_view sql, std::span<const db::Variant> params,
                      const std::vector<std::string>& sumFields, std::size_t limit) {
    // One row past the limit tells whether the filter matches more, without counting it.
    db::Params bound(params.begin(), params.end());
    // The limit is bound last because its marker ends the statement. A limit of 2000 asks for 2001
    // rows.
    bound.emplace_back(static_cast<std::int64_t>(limit) + 1);
    ListRows out;
    // The clause is appended to the text as it stands, so the query must not end in a LIMIT or a
    // semicolon of its own.
    out.rows = conn.query(std::string(sql) + " LIMIT ?", bound);
    out.sums.assign(sumFields.size(), db::Currency());
    if (out.rows.recordCount() <= limit) {
        // All matching rows are here, so the sums are made in memory, leaving nulls out as SUM
        // does. reorder stays empty, and DataSet::sort then orders the rows in memory.
        out.matching = out.rows.recordCount();
        for (std::size_t k = 0; k < sumFields.size(); ++k) {
            const int column = out.rows.fieldIndex(sumFields[k]);
            if (column < 0) throw db::Error("no field " + sumFields[k] + " to sum");
            for (std::size_t r = 0; r < out.rows.recordCount(); ++r)
                if (const db::Variant& v = out.rows.value(r, static_cast<std::size_t>(column)); !v.isNull())
                    out.sums[k] += v.toCurrency();
        }
        return out;
    }
    // The extra row has done its work and is dropped: of 2001 rows read under a limit of 2000, the
    // first 2000 stay.
    std::vector<std::vector<db::Variant>> head = std::move(out.rows.rows());
    head.resize(limit);
    out.rows = db::Recordset(out.rows.columns(), std::move(head));
    // The field names are the program's own, never the user's.
    std::string whole = "SELECT COUNT(*)";
    for (const std::string& f : sumFields) whole += ", SUM(q." + f + ")";
    whole += " FROM (" + std::string(sql) + ") q";
    // This query has no LIMIT, so it takes the caller's parameters and not the extended list. The
    // count is column 0, which puts the sum of field k in column k + 1.
    const db::Recordset all = conn.query(whole, params);
    out.matching = static_cast<std::size_t>(all.value(0, 0).toInt());
    for (std::size_t k = 0; k < sumFields.size(); ++k)
        if (const db::Variant& v = all.value(0, k + 1); !v.isNull()) out.sums[k] = v.toCurrency();
    // The rows held are a head: sorted in memory they would be the head of nothing the notice names.
    const std::size_t order = finalOrderBy(sql);
    if (order == std::string_view::npos) return out;
    std::vector<std::string> columns;
    for (const db::ColumnInfo& c : out.rows.columns()) columns.push_back(c.name);
    // The callback runs long after this call has returned, so it owns copies of the SQL, the
    // column names and the parameters. The connection is held by reference only, with its lifetime
    // token beside it.
    out.reorder = [&conn, alive = conn.lifetime(), head = std::string(sql.substr(0, order)),
                   terms = std::string(sql.substr(order + 5)), columns = std::move(columns),
                   params = db::Params(params.begin(), params.end()),
                   limit](std::string_view field, bool ascending, db::Recordset& rows) {
        const auto named = std::find_if(columns.begin(), columns.end(), [&](const std::string& c) {
            return c.size() == field.size() && std::equal(c.begin(), c.end(), field.begin(), [](char a, char b) {
                       return std::tolower(static_cast<unsigned char>(a)) ==
                              std::tolower(static_cast<unsigned char>(b));
                   });
        });
        // False tells DataSet::sort to leave the rows as they are. The name that goes into the SQL
        // is the query's own spelling, not the text passed in.
        if (named == columns.end() || !plainName(*named)) return false;
        // The token is tested first: once it has expired, conn refers to an object that is gone
        // and must not be touched.
        if (alive.expired() || !conn.isOpen()) throw db::Error("Connection is closed");
        // The list's own order stays behind the column's, so that equal values keep it.
        const std::size_t by = terms.find_first_not_of(" \t\r\n");
        db::Params bound = params;
        bound.emplace_back(static_cast<std::int64_t>(limit));
        // A list ending in "ORDER BY name, id", sorted by city descending, is run as "ORDER BY
        // city DESC NULLS LAST, name, id LIMIT ?". The database picks the head anew from all
        // matching rows, and nulls fall where compareValues puts them.
        rows = conn.query(head + "ORDER BY " + *named + (ascending ? " ASC NULLS FIRST, " : " DESC NULLS LAST, ") +
                              terms.substr(terms.find_first_not_of(" \t\r\n", by + 2)) + " LIMIT ?",
                          bound);
        return true;
    };
    return out;
}

void DataSet::open(db::Recordset rows) {
    open(std::move(rows), 0);
}

void DataSet::open(db::Recordset rows, std::size_t matching) {
    // The callbacks of a list opened earlier belong to its query; kept, a later sort could bring
    // that list's rows back.
    reorder_ = {};
    shape_ = {};
    openRows(std::move(rows), matching);
}

void DataSet::open(ListRows list, RowShaper shape) {
    reorder_ = std::move(list.reorder);
    shape_ = std::move(shape);
    // The shaper runs before openRows adds the declared fields; sort keeps the same order when it
    // loads rows again.
    openRows(shape_ ? shape_(std::move(list.rows)) : std::move(list.rows), list.matching);
}

void DataSet::openRows(db::Recordset rows, std::size_t matching) {
    // An edit still open belongs to the old rows, so it is dropped before they are replaced.
    if (editing()) cancel();
    matching_ = matching;
    addDeclaredFields(rows);
    rs_ = std::move(rows);
    pos_ = 0;
    // Both flags are true together when there are no rows.
    eof_ = bof_ = rs_.recordCount() == 0;
    sortField_.clear();
    bool opening = state_ == DataState::Inactive;
    // The state is set directly, so observers get Opened and no StateChanged. onStateChange runs
    // only when the set was closed before, not when new rows replace old ones.
    state_ = DataState::Browse;
    notify(DataEvent::Opened);
    if (opening && onStateChange) onStateChange(*this);
    if (afterOpen) afterOpen(*this);
    scrolled();
}

void DataSet::open(db::Connection& conn, std::string sql, db::Params params) {
    // The query runs before any member changes: if it throws, the set keeps its rows and the query
    // that refresh repeats.
    db::Recordset rows = conn.query(sql, params);
    conn_ = &conn;
    connAlive_ = conn.lifetime();
    sql_ = std::move(sql);
    params_ = std::move(params);
    open(std::move(rows));
}

void DataSet::openEmpty(std::vector<db::ColumnInfo> fields) {
    // Without a connection, refresh keeps the rows it has and only announces them again.
    conn_ = nullptr;
    open(db::Recordset(std::move(fields), {}));
}

void DataSet::refresh() {
    requireActive();
    if (editing()) cancel();
    // The position is taken after cancel, which moves the cursor when a new row is dropped. It is
    // kept by index, not by key, so the cursor may land on another record.
    std::size_t keep = pos_;
    if (conn_) {
        if (connAlive_.expired() || !conn_->isOpen()) throw db::Error("Connection is closed");
        rs_ = conn_->query(sql_, params_);
        matching_ = 0;
        addDeclaredFields(rs_);
        if (!sortField_.empty() && rs_.hasField(sortField_)) {
            // sort takes a view of the name and assigns sortField_ itself, so it is given a copy.
            std::string f = sortField_;
            sortField_.clear();
            sort(f, sortAsc_);
        }
    }
    // The old index is held within the new rows: position 7 with five rows left becomes 4. This
    // also overrides the place sort gave the cursor.
    pos_ = rs_.recordCount() == 0 ? 0 : std::min(keep, rs_.recordCount() - 1);
    eof_ = bof_ = rs_.recordCount() == 0;
    notify(DataEvent::RowsChanged);
    scrolled();
}

void DataSet::close() {
    if (state_ == DataState::Inactive) return;
    rs_ = db::Recordset();
    matching_ = 0;
    reorder_ = {};
    shape_ = {};
    // An edit in progress is dropped without the cancel handlers being run.
    buffer_.clear();
    pos_ = 0;
    eof_ = bof_ = true;
    modified_ = false;
    state_ = DataState::Inactive;
    notify(DataEvent::Closed);
    if (onStateChange) onStateChange(*this);
}

void DataSet::scrolled() {
    notify(DataEvent::Scrolled);
    // The handler is spared an empty set, so it may read fields at once; observers are told either
    // way.
    if (afterScroll && !isEmpty()) afterScroll(*this);
}

void DataSet::moveTo(std::size_t row) {
    requireActive();
    // The edited row is saved before the cursor leaves it, and an exception from post keeps the
    // cursor there. The rows are counted afterwards because a posted insert adds one.
    if (editing()) post();
    std::size_t n = rs_.recordCount();
    if (n == 0) {
        eof_ = bof_ = true;
        return;
    }
    std::size_t target = std::min(row, n - 1);
    eof_ = bof_ = false;
    // Staying on the same row clears the end flags but announces nothing.
    if (target == pos_) return;
    pos_ = target;
    scrolled();
}

void DataSet::first() {
    moveTo(0);
    // Set after the move, because moveTo clears both flags.
    bof_ = true;
    eof_ = rs_.recordCount() == 0;
}

void DataSet::last() {
    moveTo(rs_.recordCount() == 0 ? 0 : rs_.recordCount() - 1);
    eof_ = true;
    bof_ = rs_.recordCount() == 0;
}

void DataSet::next() {
    requireActive();
    if (editing()) post();
    // Stepping past the last row sets eof and leaves the cursor there, so a loop that runs until
    // eof still visits the last row.
    if (rs_.recordCount() == 0 || pos_ + 1 >= rs_.recordCount()) {
        eof_ = true;
        return;
    }
    moveTo(pos_ + 1);
}

void DataSet::prior() {
    requireActive();
    if (editing()) post();
    if (pos_ == 0) {
        bof_ = true;
        return;
    }
    moveTo(pos_ - 1);
}

namespace {
bool sameValue(const db::Variant& a, const db::Variant& b) {
    // Null equals only null, so locate can look for an empty field.
    if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
    // Both readings must agree: doubles may differ beyond the decimals a Currency keeps, and its
    // 64-bit units hold more digits than a double.
    if (a.isNumeric() && b.isNumeric()) return a.toCurrency() == b.toCurrency() && a.toDouble() == b.toDouble();
    std::string x = a.toString(), y = b.toString();
    return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), [](unsigned char p, unsigned char q) {
               return std::tolower(p) == std::tolower(q);
           });
}

// Numbers by value, texts without regard to case, nulls first.
int compareValues(const db::Variant& a, const db::Variant& b) {
    if (a.isNull() || b.isNull()) return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    if (a.isNumeric() && b.isNumeric()) {
        // Without a Double on either side the comparison is exact; with one, both values are
        // compared as doubles.
        if (a.type() != db::VariantType::Double && b.type() != db::VariantType::Double) {
            auto x = a.toCurrency(), y = b.toCurrency();
            return x < y ? -1 : (y < x ? 1 : 0);
        }
        double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    std::string x = a.toString(), y = b.toString();
    for (auto& c : x) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (auto& c : y) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return x.compare(y) < 0 ? -1 : (x == y ? 0 : 1);
}
}  // namespace

bool DataSet::locate(std::string_view field, const db::Variant& value) {
    return locate({{std::string(field), value}});
}

bool DataSet::locate(const std::vector<std::pair<std::string, db::Variant>>& match) {
    requireActive();
    std::vector<std::size_t> cols;
    // Names are resolved before the scan, so an unknown field throws even when there are no rows.
    for (const auto& m : match) cols.push_back(indexOf(m.first));
    for (std::size_t r = 0; r < rs_.recordCount(); ++r) {
        bool all = true;
        for (std::size_t k = 0; k < cols.size() && all; ++k) all = sameValue(rs_.value(r, cols[k]), match[k].second);
        if (all) {
            // The search reads the stored rows, not the edit buffer. A pending edit is posted only
            // when a match is found; otherwise cursor and edit stay as they were.
            moveTo(r);
            return true;
        }
    }
    return false;
}

const db::Variant& DataSet::field(std::string_view name) const {
    std::size_t col = indexOf(name);
    // During an insert the cursor stands past the last row, so the buffer must be read first. The
    // reference returned lasts only until the buffer or the rows change.
    if (editing()) return buffer_[col];
    if (rs_.recordCount() == 0) throw std::out_of_range("the data set has no rows");
    return rs_.value(pos_, col);
}

const db::Variant& DataSet::oldValue(std::string_view name) const {
    std::size_t col = indexOf(name);
    // These are the values from the start of the edit; for a new row they are all null, even where
    // onNewRecord filled in defaults.
    if (editing()) return old_[col];
    return field(name);
}

void DataSet::setField(std::string_view name, db::Variant value) {
    if (!editing()) throw std::logic_error("the data set is not in edit or insert state");
    std::size_t col = indexOf(name);
    // The type counts as well, so an equal value of another type is a change. Setting what is
    // already there fires nothing, which also stops handlers that set the same field again.
    if (buffer_[col] == value && buffer_[col].type() == value.type()) return;
    buffer_[col] = std::move(value);
    modified_ = true;
    notify(DataEvent::RecordChanged);
    if (onFieldChange) onFieldChange(*this, rs_.columns()[col].name);
}

void DataSet::append() {
    requireActive();
    if (editing()) post();
    // The handler can refuse by throwing, as neither buffer nor cursor has changed yet.
    if (beforeInsert) beforeInsert(*this);
    buffer_.assign(rs_.columnCount(), db::Variant());
    old_ = buffer_;
    // The new row has no place among the rows until post: with three rows the cursor is 3, and
    // field reads the buffer.
    pos_ = rs_.recordCount();
    eof_ = bof_ = false;
    // The insert state comes first so that onNewRecord may call setField. modified_ is cleared
    // after it, so defaults do not count as the user's changes.
    state_ = DataState::Insert;
    if (onNewRecord) onNewRecord(*this);
    modified_ = false;
    stateChanged();
    notify(DataEvent::Scrolled);
    if (afterInsert) afterInsert(*this);
}

void DataSet::edit() {
    requireActive();
    if (editing()) return;
    if (rs_.recordCount() == 0) throw std::logic_error("the data set has no row to edit");
    // An exception here leaves the set browsing; FieldControl then shows the stored value again.
    if (beforeEdit) beforeEdit(*this);
    // The edit works on a copy, so cancel needs only to drop the buffer.
    buffer_ = rs_.rows()[pos_];
    old_ = buffer_;
    modified_ = false;
    setState(DataState::Edit);
    if (afterEdit) afterEdit(*this);
}

void DataSet::post() {
    if (!editing()) return;
    // beforePost and onApply run while the set is still editing, so an exception from either keeps
    // the buffer and the state, and the user can correct the row and post again.
    if (beforePost) beforePost(*this);
    bool inserting = state_ == DataState::Insert;
    if (onApply) onApply(*this, inserting ? UpdateKind::Insert : UpdateKind::Update);
    if (inserting) {
        // A new row goes to the end of the rows, whatever order they were sorted in.
        rs_.rows().push_back(std::move(buffer_));
        pos_ = rs_.recordCount() - 1;
    } else {
        rs_.rows()[pos_] = std::move(buffer_);
    }
    buffer_.clear();
    old_.clear();
    modified_ = false;
    state_ = DataState::Browse;
    notify(DataEvent::RowsChanged);
    stateChanged();
    if (afterPost) afterPost(*this);
}

void DataSet::cancel() {
    if (!editing()) return;
    if (beforeCancel) beforeCancel(*this);
    bool inserting = state_ == DataState::Insert;
    buffer_.clear();
    old_.clear();
    modified_ = false;
    state_ = DataState::Browse;
    // The cursor stood past the end during the insert. It goes to the last row, not back to the
    // row it was on before append.
    if (inserting) pos_ = rs_.recordCount() == 0 ? 0 : rs_.recordCount() - 1;
    notify(DataEvent::RowsChanged);
    stateChanged();
    if (afterCancel) afterCancel(*this);
    if (inserting) scrolled();
}

void DataSet::remove() {
    requireActive();
    // A row not yet posted was never stored, so dropping it asks no delete handler and applies
    // nothing.
    if (state_ == DataState::Insert) {
        cancel();
        return;
    }
    if (state_ == DataState::Edit) cancel();
    if (rs_.recordCount() == 0) throw std::logic_error("the data set has no row to delete");
    if (beforeDelete) beforeDelete(*this);
    // The deletion is applied first: if the handler throws, the row stays in memory too.
    if (onApply) onApply(*this, UpdateKind::Delete);
    rs_.rows().erase(rs_.rows().begin() + static_cast<std::ptrdiff_t>(pos_));
    // The cursor moves to the row that follows, or back by one when the last row went: with three
    // rows and position 2, two rows are left and the position is 1.
    if (pos_ >= rs_.recordCount() && pos_ > 0) --pos_;
    eof_ = bof_ = rs_.recordCount() == 0;
    notify(DataEvent::RowsChanged);
    if (afterDelete) afterDelete(*this);
    scrolled();
}

void DataSet::sort(std::string_view field, bool ascending) {
    requireActive();
    if (editing()) post();
    std::size_t col = indexOf(field);
    // With only the head of a list in memory, the callback fetches the head of the new order.
    // Other rows may come back, so there is no current row to follow and the cursor goes to the
    // first.
    if (partial() && reorder_) {
        const std::string name = rs_.columns()[col].name;
        db::Recordset rows;
        if (!reorder_(name, ascending, rows)) return;
        if (shape_) rows = shape_(std::move(rows));
        addDeclaredFields(rows);
        rs_ = std::move(rows);
        pos_ = 0;
        eof_ = bof_ = rs_.recordCount() == 0;
        sortField_ = name;
        sortAsc_ = ascending;
        notify(DataEvent::RowsChanged);
        scrolled();
        return;
    }
    auto& rows = rs_.rows();
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    // Indexes are sorted instead of rows so that the current row can be followed. Descending order
    // tests c > 0 rather than reversing the result, so equal rows keep their order both ways.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        int c = compareValues(rows[a][col], rows[b][col]);
        return ascending ? c < 0 : c > 0;
    });
    std::vector<std::vector<db::Variant>> sorted;
    sorted.reserve(rows.size());
    std::size_t newPos = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        // If the order comes out as 2, 0, 1 and the cursor was on row 0, that row is now at index
        // 1.
        if (order[i] == pos_) newPos = i;
        sorted.push_back(std::move(rows[order[i]]));
    }
    rows = std::move(sorted);
    pos_ = newPos;
    sortField_ = rs_.columns()[col].name;
    sortAsc_ = ascending;
    notify(DataEvent::RowsChanged);
    // Observers are told directly, without scrolled(), because the current record is the same one
    // and afterScroll need not run.
    notify(DataEvent::Scrolled);
}

namespace {
UserError notANumber(std::string_view label) {
    if (label.empty()) return UserError("The value is not a number.", "القيمة ليست رقماً.");
    std::string q = "\"" + std::string(label) + "\"";
    return UserError("The value of " + q + " is not a number.", "قيمة " + q + " ليست رقماً.");
}

db::Variant wholeNumber(std::string_view text, std::int64_t least, std::int64_t most, std::string_view label) {
    db::Currency c;
    auto read = input::parseAmount(text, c);
    if (read == input::Amount::Malformed) throw notANumber(label);
    // A Currency counts in units of 1/kScale, so a remainder means decimals: 12.5 leaves half of
    // kScale and is refused.
    bool whole = c.units() % db::Currency::kScale == 0;
    if (read == input::Amount::OutOfRange || !whole || c.truncated() < least || c.truncated() > most)
        throw input::rangeError(label, std::to_string(least), std::to_string(most), true);
    return db::Variant(static_cast<long long>(c.truncated()));
}
}  // namespace

std::optional<UserError> typedMoneyError(std::string_view typed, std::string_view label) {
    const auto dot = typed.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    std::string_view decimals = typed.substr(dot + 1);
    while (!decimals.empty() && decimals.back() == '0') decimals.remove_suffix(1);
    // Zeros at the end do not count: "12.500" leaves one decimal and passes, while "12.345" leaves
    // three and is refused.
    if (decimals.size() <= 2) return std::nullopt;
    // The label without the colon that ends it.
    while (!label.empty() && (label.back() == ':' || label.back() == ' ')) label.remove_suffix(1);
    const std::string en = label.empty() ? std::string("An amount") : "\"" + std::string(label) + "\"";
    const std::string ar = label.empty() ? std::string("المبلغ") : "\"" + std::string(label) + "\"";
    const std::string shown(typed);
    return UserError(en + " takes at most two decimals (halalas): " + shown + " cannot be kept. Correct the amount.",
                     ar + " يقبل منزلتين عشريتين على الأكثر (هللات): لا يمكن حفظ " + shown + ". صحّح المبلغ.");
}

db::Variant parseFieldText(const db::ColumnInfo& field, const std::string& text, std::string_view label) {
    if (text.empty()) return {};
    // Blanks around a number typed into a grid cell are no fault, and the digits of an Arabic keyboard are
    // digits, as in every box that takes numbers.
    std::string_view trimmed = text;
    while (!trimmed.empty() && trimmed.front() == ' ') trimmed.remove_prefix(1);
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
    const std::string western = input::westernDigits(trimmed);
    const std::string_view number = western;
    switch (field.type) {
        case db::ColumnType::SmallInt:
        case db::ColumnType::Boolean: return wholeNumber(number, INT16_MIN, INT16_MAX, label);
        case db::ColumnType::Integer: return wholeNumber(number, INT32_MIN, INT32_MAX, label);
        // Typed numbers go through db::Currency, whose whole part is the limit here.
        case db::ColumnType::BigInt:
            // The value times kScale must fit in 64 bits, hence the division of both bounds.
            return wholeNumber(number, -(INT64_MAX / db::Currency::kScale), INT64_MAX / db::Currency::kScale, label);
        case db::ColumnType::Money: {
            db::Currency c;
            auto read = input::parseAmount(number, c);
            if (read == input::Amount::Malformed) throw notANumber(label);
            if (read == input::Amount::OutOfRange)
                throw input::rangeError(label, db::Currency::fromUnits(INT64_MIN).toString(),
                                        db::Currency::fromUnits(INT64_MAX).toString());
            if (auto why = typedMoneyError(number, label)) throw *why;
            return db::Variant(c);
        }
        case db::ColumnType::Float: {
            // A plain decimal, as every number is typed here: no exponent ("1e1"), no hexadecimal, no
            // infinity, which the library's reading would take.
            db::Currency plain;
            // parseAmount serves here only to check the form of the text. An amount out of
            // Currency's range is accepted, since a double reaches further.
            if (input::parseAmount(number, plain) == input::Amount::Malformed) throw notANumber(label);
            const double d = std::strtod(western.c_str(), nullptr);
            // A very long run of digits overflows to infinity in strtod and is refused here.
            if (!std::isfinite(d)) throw notANumber(label);
            return db::Variant(d);
        }
        // Other types keep the text exactly as typed, with its blanks and its own digits.
        default: return db::Variant(text);
    }
}

}  // namespace web
