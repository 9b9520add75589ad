#include "reports/report_templates.h"

// Placeholder until the general, daily, rental and financial templates are written.
std::optional<TReportData> BuildMoneyReport(const TCatalogueCriteria&, const std::string&, bool& known) {
    known = false;
    return std::nullopt;
}
