#include "reports/report_catalogue.h"

// Placeholders until the catalogue is written.
void OpenRepGeneric() {}
void RegisterReportForms() {}
