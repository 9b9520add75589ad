#include "reports/report_criteria.h"

// Placeholders until the criteria dialogs are written.
void OpenCustomerListCri(TCriteriaCallback) {}
void OpenMoneyTransactionsCri(TCriteriaCallback) {}
void OpenTransferVouchersCri(TCriteriaCallback) {}
void OpenInsuranceCostCri(TCriteriaCallback) {}
void OpenPhoneCallsCri(TCriteriaCallback) {}
void OpenReservationsListCri(TCriteriaCallback) {}
void OpenServicesReportCri(TCriteriaCallback) {}
void OpenUnitsTransferListCri(TCriteriaCallback) {}
void OpenDailyCri(TCriteriaCallback, std::string_view, std::string_view, std::string_view) {}
void OpenDateCri(TCriteriaCallback, std::string_view, std::string_view, bool, bool) {}
