#include "reports/report_templates.h"

// Placeholder until the setup-list, unit and customer templates are written.
std::optional<TReportData> BuildListReport(const TCatalogueCriteria&, const std::string&, bool& known) {
    known = false;
    return std::nullopt;
}
