#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/currency.h"
#include "platform/db/recordset.h"
#include "platform/db/variant.h"
#include "platform/web/user_error.h"

namespace web {

class DataSet;

enum class DataState { Inactive, Browse, Edit, Insert };
enum class UpdateKind { Insert, Update, Delete };
enum class DataEvent { Opened, Closed, Scrolled, RowsChanged, RecordChanged, StateChanged };

// Something that shows a data set (a grid, a data-aware edit) and follows its changes.
class DataObserver {
public:
    DataObserver() = default;
    DataObserver(const DataObserver&) = delete;
    DataObserver& operator=(const DataObserver&) = delete;
    DataSet* dataSet() const { return ds_; }

protected:
    virtual ~DataObserver();
    virtual void dataChanged(DataEvent e) = 0;
    void observe(DataSet* ds);

private:
    friend class DataSet;
    DataSet* ds_ = nullptr;
};

// A field declared on a closed data set, as a form declares the fields it shows: every open gives the
// rows this field, null in each row, unless they hold a column of that name already, which then takes
// the declared type and size. A calculated field holds what the form computes; it is not in the query.
struct FieldDef {
    db::ColumnInfo info;
    std::string componentName;
    bool calculated = false;
};

// A list screen holds at most this many rows of its filter (readListRows); the rest are counted by
// the database, never read, so that one clerk's list of a year's vouchers costs the server a page.
std::size_t listRowLimit();
void setListRowLimit(std::size_t rows);

// What a list screen reads of its filter: the first rows, how many rows the filter matches in all,
// and the sums of the named fields over all of them, so that totals under a list stay the filter's.
struct ListRows {
    db::Recordset rows;
    std::size_t matching = 0;
    std::vector<db::Currency> sums;  // in the order of the fields asked for; null rows count 0
    bool partial() const { return matching > rows.recordCount(); }
    // Only when the rows are the head of a longer filter: reads the filter's first rows again in the
    // order of one of the query's columns (the query's own order after it, nulls lowest as a grid
    // sorts them); false for a name that is not a column of the query. Throws db::Error.
    std::function<bool(std::string_view field, bool ascending, db::Recordset& rows)> reorder;
};

// Reads the first limit rows of sql, a SELECT ending in its ORDER BY without a LIMIT of its own;
// only when more rows match does the database count and sum them all. Throws db::Error.
ListRows readListRows(db::Connection& conn, std::string_view sql, std::span<const db::Variant> params,
                      const std::vector<std::string>& sumFields = {}, std::size_t limit = listRowLimit());

// Rows in memory with a cursor and the edit states of a form's data set. Grids and data-aware
// edits bind to it. Permission checks go into the before-events: a before-event that throws
// (web::UserError) refuses the action and leaves the data set as it was. Writing to the
// database is the application's: onApply runs inside post() and remove() and may throw to
// refuse the change.
class DataSet {
public:
    using Hook = std::function<void(DataSet&)>;

    DataSet() = default;
    ~DataSet();
    DataSet(const DataSet&) = delete;
    DataSet& operator=(const DataSet&) = delete;

    // Opens on rows already read.
    void open(db::Recordset rows);
    // Opens on the first rows of a filter that matches more (readListRows): partial() tells the
    // grid, which says so under the rows.
    void open(db::Recordset rows, std::size_t matching);
    // Opens on what a list screen read (readListRows); shape makes the rows read into those the data
    // set holds (the figures a list adds to each row). A heading sort of a list that holds only the
    // head of its filter reads the filter's head in that order again, so that the rows shown stay
    // the first of the filter in the order shown; a column the query does not give sorts nothing
    // there.
    using RowShaper = std::function<db::Recordset(db::Recordset)>;
    void open(ListRows list, RowShaper shape = {});
    // Opens on a query; refresh() runs it again while the connection is open, and throws db::Error
    // once it is closed or gone (a new login makes a new connection).
    void open(db::Connection& conn, std::string sql, db::Params params = {});
    // An in-memory data set with these fields and no rows.
    void openEmpty(std::vector<db::ColumnInfo> fields);
    // Runs the query again and stays on the same row number where it can.
    void refresh();
    void close();
    // Declares a field (above). Throws std::logic_error while the data set is open, and when the
    // field name or the component name is declared already.
    void addField(FieldDef def);
    const std::vector<FieldDef>& declaredFields() const { return declared_; }

    bool active() const { return state_ != DataState::Inactive; }
    DataState state() const { return state_; }
    bool editing() const { return state_ == DataState::Edit || state_ == DataState::Insert; }
    // A field of the edited or inserted row was changed since edit() or append() (the defaults that
    // onNewRecord gives a new row do not count): the row holds something a cancel would lose.
    bool modified() const { return editing() && modified_; }

    const std::vector<db::ColumnInfo>& fields() const { return rs_.columns(); }
    int fieldIndex(std::string_view name) const { return rs_.fieldIndex(name); }
    const db::ColumnInfo& fieldInfo(std::string_view name) const;

    // Navigation. recNo() is 0-based; in the insert state it is the new row's place.
    std::size_t recordCount() const { return rs_.recordCount(); }
    // The rows held are the head of a longer list of matchingCount() rows.
    bool partial() const { return matching_ > rs_.recordCount(); }
    std::size_t matchingCount() const { return std::max(matching_, rs_.recordCount()); }
    bool isEmpty() const { return rs_.recordCount() == 0 && state_ != DataState::Insert; }
    std::size_t recNo() const { return pos_; }
    void moveTo(std::size_t row);
    void first();
    void last();
    void next();
    void prior();
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    // Moves to the first row whose field equals the value (texts without regard to case).
    bool locate(std::string_view field, const db::Variant& value);
    // The same over several fields, all of which must match; false and the cursor kept when no row does.
    bool locate(const std::vector<std::pair<std::string, db::Variant>>& match);

    // The current row's value (the edit buffer while editing). A missing field throws.
    const db::Variant& field(std::string_view name) const;
    // The value before the edit began (the same as field() in browse).
    const db::Variant& oldValue(std::string_view name) const;
    // Any row's stored value.
    const db::Variant& value(std::size_t row, std::size_t column) const { return rs_.value(row, column); }
    // Sets a field of the edit buffer; edit() or append() must come first.
    void setField(std::string_view name, db::Variant value);

    void append();
    void edit();
    void post();
    void cancel();
    void remove();

    // In memory; on the head of a longer list (open(ListRows)), the database's order (above).
    void sort(std::string_view field, bool ascending = true);
    const std::string& sortField() const { return sortField_; }
    bool sortAscending() const { return sortAsc_; }

    // A data set whose rows follow this one's current row (its afterScroll opens them again): a
    // grid that moves this data set settles the detail's unsaved row first, as it does its own.
    void addDetail(DataSet& detail);
    const std::vector<DataSet*>& details() const { return details_; }

    Hook beforeInsert, afterInsert, onNewRecord;
    Hook beforeEdit, afterEdit;
    Hook beforePost, afterPost;
    Hook beforeCancel, afterCancel;
    Hook beforeDelete, afterDelete;
    Hook afterScroll, afterOpen;
    // After every change of state(): open, close, edit, append, post, cancel.
    Hook onStateChange;
    // Writes the change to the database: Insert and Update see the new values through
    // field() (and oldValue()); Delete sees the row being deleted.
    std::function<void(DataSet&, UpdateKind)> onApply;
    std::function<void(DataSet&, std::string_view field)> onFieldChange;

private:
    friend class DataObserver;
    void notify(DataEvent e);
    void setState(DataState s);
    void stateChanged();
    void requireActive() const;
    void scrolled();
    std::size_t indexOf(std::string_view name) const;
    void addDeclaredFields(db::Recordset& rows) const;
    void openRows(db::Recordset rows, std::size_t matching);

    db::Recordset rs_;
    std::size_t matching_ = 0;
    decltype(ListRows::reorder) reorder_;
    RowShaper shape_;
    db::Connection* conn_ = nullptr;
    std::weak_ptr<const void> connAlive_;
    std::string sql_;
    db::Params params_;
    DataState state_ = DataState::Inactive;
    std::size_t pos_ = 0;
    bool eof_ = true;
    bool bof_ = true;
    std::vector<db::Variant> buffer_;
    std::vector<db::Variant> old_;
    std::string sortField_;
    bool sortAsc_ = true;
    bool modified_ = false;
    std::vector<DataObserver*> observers_;
    std::vector<DataSet*> details_;
    std::vector<FieldDef> declared_;
    DataSet* master_ = nullptr;
};

// Text typed in the browser turned into a value of a field's type (empty is null). A text that
// is not a number, or a number the field cannot hold (a fraction or more than the integer type
// holds, an amount beyond db::Currency, money finer than a halala), throws web::UserError naming
// the label.
db::Variant parseFieldText(const db::ColumnInfo& field, const std::string& text, std::string_view label = {});

// Typed money is kept to the halala: an amount typed with more than two decimals ("0.005",
// "12.3456"; zeros at the end add nothing) gives the refusal that names the box or column by its
// label, in both languages; any other text gives nothing.
std::optional<UserError> typedMoneyError(std::string_view typed, std::string_view label);

}  // namespace web
