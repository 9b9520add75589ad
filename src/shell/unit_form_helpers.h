#pragma once

// What the unit type list, the unit list and the unit editor share: the rental periods a unit or a
// type may allow, the icon folder of the unit-type pictures and small data-set readers.

#include <string_view>

#include "platform/web/web.h"
#include "shell/master_data.h"

namespace shell {

// The folder of files/Graphics/ that holds the unit-type icons of the rent forms.
inline constexpr const char* kRentIconFolder = "Rent";

struct PeriodText {
    const char* Suffix;
    TLangText Allow;
};
inline constexpr PeriodText kPeriods[] = {
    {"day", {"Allow daily rental", "السماح بالتأجير اليومي"}},
    {"week", {"Allow weekly rental", "السماح بالتأجير الأسبوعي"}},
    {"month", {"Allow monthly rental", "السماح بالتأجير الشهري"}},
    {"annual", {"Allow annually rental", "السماح بالتأجير السنوي"}},
};

inline int intField(const web::DataSet& ds, std::string_view name) {
    return static_cast<int>(ds.field(name).toCurrency().truncated());
}

inline bool hasRow(const web::DataSet& ds) {
    return ds.active() && !ds.isEmpty();
}

}  // namespace shell
