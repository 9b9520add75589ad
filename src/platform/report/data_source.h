#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/recordset.h"
#include "platform/db/variant.h"

namespace report {

// Rows a report reads through a data set name. Field names are matched without regard to case.
class DataSource {
public:
    virtual ~DataSource() = default;
    virtual std::size_t rowCount() const = 0;
    // -1 when the source has no such field.
    virtual int fieldIndex(std::string_view name) const = 0;
    virtual const db::Variant& value(std::size_t row, std::size_t field) const = 0;
};

// The rows of a query. The source keeps its own copy (or the moved recordset).
class RecordsetSource : public DataSource {
public:
    explicit RecordsetSource(db::Recordset rows) : rows_(std::move(rows)) {}
    std::size_t rowCount() const override { return rows_.recordCount(); }
    int fieldIndex(std::string_view name) const override { return rows_.fieldIndex(name); }
    const db::Variant& value(std::size_t row, std::size_t field) const override { return rows_.value(row, field); }
    const db::Recordset& recordset() const { return rows_; }

private:
    db::Recordset rows_;
};

// Rows built in code: field names and one vector of values per row (short rows read as null).
class RowSource : public DataSource {
public:
    RowSource(std::vector<std::string> fields, std::vector<std::vector<db::Variant>> rows)
        : fields_(std::move(fields)), rows_(std::move(rows)) {}
    void addRow(std::vector<db::Variant> row) { rows_.push_back(std::move(row)); }
    std::size_t rowCount() const override { return rows_.size(); }
    int fieldIndex(std::string_view name) const override;
    const db::Variant& value(std::size_t row, std::size_t field) const override;

private:
    std::vector<std::string> fields_;
    std::vector<std::vector<db::Variant>> rows_;
};

// How a detail data set follows its master: for each master row only the detail rows whose key
// fields equal the master's key fields are printed. Without keys every detail row prints under
// every master row.
struct DetailLink {
    std::string master;                                     // the master's data set name
    std::vector<std::pair<std::string, std::string>> keys;  // master field, detail field
};

}  // namespace report
