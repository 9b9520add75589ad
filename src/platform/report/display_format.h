#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/db/variant.h"
#include "platform/report/layout.h"

namespace report {

// The text of a value in a memo. Without a format: numbers in their plain form, dates as
// dd/mm/yyyy (with hh:nn when they carry a time), null as nothing.
std::string plainText(const db::Variant& value);

// Applies a memo's display format. Numeric formats take either the printf-like form ("%2.2n",
// "%d", "%g") or the picture form ("#,##0.00", "0.###", with ";"-sections for negative and
// zero values); money is rounded exactly, never through a double. Date formats use the usual
// letters (yyyy, mm, dd, hh, nn, ss, mmm, dddd...); an integer yyyymmdd is taken as a date and 0
// as no date. A value the format does not fit is shown plainly.
std::string formatValue(const db::Variant& value, const DisplayFormat& format);

std::string formatNumber(const db::Variant& value, std::string_view format, std::string_view decimalSeparator = ".",
                         std::string_view thousandSeparator = ",");
std::string formatDate(const db::DateTime& value, std::string_view format);

// A date value of a variant: a DateTime, an integer yyyymmdd or a "yyyy-mm-dd[ hh:mm[:ss]]" text.
std::optional<db::DateTime> dateOf(const db::Variant& value);

}  // namespace report
