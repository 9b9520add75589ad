/*
 * Looks up field names and cell values for rows held in memory as plain vectors.
 */
#include "platform/report/data_source.h"

#include <algorithm>
#include <cctype>

namespace report {

int RowSource::fieldIndex(std::string_view name) const {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const std::string& f = fields_[i];
        if (std::equal(f.begin(), f.end(), name.begin(), name.end(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
            return static_cast<int>(i);
    }
    return -1;
}

// at() throws for a bad row, while a missing field yields a static null, so the returned reference
// outlives the call.
const db::Variant& RowSource::value(std::size_t row, std::size_t field) const {
    static const db::Variant null;
    const auto& r = rows_.at(row);
    return field < r.size() ? r[field] : null;
}

}  // namespace report
