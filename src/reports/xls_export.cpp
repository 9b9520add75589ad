#include "reports/xls_export.h"

// Placeholder until the export is written.
void DataSetToXLS(db::Recordset, const std::string&, const std::string&) {}
