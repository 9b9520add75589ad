#pragma once

// The report catalogue (TRepGenric, screen "Rep_Generic"): forty reports of the hotel in seven groups,
// opened from the main page's Reports button. A double click on a report either opens its criteria
// dialog, whose OK prints at once, or makes it the report that Print prints; the shift and end-of-day
// reports have forms of their own, which the catalogue only opens. Every print asks the report
// templates for its rows (limited to the session's hotel) and the layout "Reports/<key>.fr3" (in
// English "<key>_e.fr3") and shows a PDF, or for the occupancy-tax CSV report sends a CSV file.
//
// Only the jobs list has a screen right of its own ("Jobs"); every other report is the catalogue's
// and needs the catalogue's right, checked again at every double click and print.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/connection.h"
#include "platform/web/web.h"
#include "reports/report_criteria.h"
#include "reports/report_templates.h"

// Needs "Open" on "Rep_Generic"; shows the session's catalogue (not modal).
void OpenRepGeneric();
// Hands the main page's Reports button its opener; called once at program start.
void RegisterReportForms();

// The data of a tree node: the report key, empty for a group.
struct TMyTreeNode {
    std::string ReportName;
    std::string UniRepFormName;
    std::string ArabicName;
    std::string EnglishName;
};

// One report of the catalogue, and one group of them, in the order the tree shows them.
struct TCatalogueReport {
    const char* Key;
    const char* EnglishName;
    const char* ArabicName;
};
struct TCatalogueGroup {
    const char* EnglishName;
    const char* ArabicName;
    std::vector<TCatalogueReport> Reports;
};
const std::vector<TCatalogueGroup>& CatalogueGroups();

// What the layout of a report asks for beyond its variables and fields, from the current row (Field
// gives a column of it, null when the row has none): the stay's days of the leaving guests and the
// time texts of a file database's integer times. Nothing for other names.
std::optional<db::Variant> RepGenericValue(std::string_view upperKey, std::string_view name,
                                           const std::function<db::Variant(std::string_view)>& Field);
// The variables RepGenericValue answers, by upper-case report key.
const std::map<std::string, std::vector<std::string>, std::less<>>& RepGenericValueNames();

class TRepGenric : public web::Form {
public:
    TRepGenric();

    web::Panel& FormCap = add<web::Panel>("FormCap");
    web::Label& lblCap = FormCap.add<web::Label>("lblCap");
    web::Panel& PBody = add<web::Panel>("PBody");
    web::GroupBox& gbReports = PBody.add<web::GroupBox>("gbReports");
    web::TreeView& tv1 = gbReports.add<web::TreeView>("tv1");
    web::GroupBox& PF_Date = PBody.add<web::GroupBox>("PF_Date");
    web::Panel& PFrom = PF_Date.add<web::Panel>("PFrom");
    web::Button& btn_From = PFrom.add<web::Button>("btn_From");
    web::Label& XFrom = PFrom.add<web::Label>("XFrom");
    web::Panel& PFromH = PF_Date.add<web::Panel>("PFromH");
    web::Button& btn_fromH = PFromH.add<web::Button>("btn_fromH");
    web::Label& XFromH = PFromH.add<web::Label>("XFromH");
    web::Panel& PTo = PF_Date.add<web::Panel>("PTo");
    web::Button& btn_to = PTo.add<web::Button>("btn_to");
    web::Label& XTo = PTo.add<web::Label>("XTo");
    web::Panel& PToH = PF_Date.add<web::Panel>("PToH");
    web::Button& btn_ToH = PToH.add<web::Button>("btn_ToH");
    web::Label& XToH = PToH.add<web::Label>("XToH");
    web::Label& lblDateHint = PF_Date.add<web::Label>("lblDateHint");
    web::CheckBox& ch_arabic = add<web::CheckBox>("ch_arabic");
    web::Panel& PBottom = add<web::Panel>("PBottom");
    web::Button& btnPRint = PBottom.add<web::Button>("btnPRint");
    web::Label& lblStatus = PBottom.add<web::Label>("lblStatus");
    web::Panel& PSpace = PBottom.add<web::Panel>("PSpace");
    web::Button& btn_design = PBottom.add<web::Button>("btn_design");
    web::Button& btnOk = PBottom.add<web::Button>("btnOk");

    // The chosen report: its key in capitals (empty: none) and as the catalogue lists it.
    const std::string& ReportKey() const { return reportKey_; }
    const std::string& PermissionKey() const { return permissionKey_; }
    // The criteria the next print hands the report templates.
    TCatalogueCriteria Criteria() const;
    // The node data of a tree node; a group's for a node the tree does not know.
    const TMyTreeNode& NodeData(const web::TreeNode& node) const;

    // A fresh start: the tree in the session's language, no report chosen, no dates, no criteria.
    void ResetCatalogue();
    void BuildReportTree();
    void ClearDatePanel();
    // The security report's dates: Gregorian or Hijri yyyymmdd, 0 to clear; the twin follows.
    void SetPanelDate(bool to, int date);
    void tv1DblClick();
    void PrintReport();
    void DesignReport();

    // The callbacks the criteria dialogs run after OK: each takes the dialog's result and prints,
    // as long as this catalogue is still open. The recent and leaving guests' reports make their
    // own conditions of the date dialog's unit and dates.
    TCriteriaCallback StandardCallback();
    TCriteriaCallback RecentCustomersCallback();
    TCriteriaCallback LeavingCustomersCallback();

private:
    void choose(const TMyTreeNode& node);
    void clearCriteria();
    void takeCriteria(const TCriteriaResult& r);
    void pickPanelDate(bool to, bool hijri);

    std::vector<TMyTreeNode> nodeData_;
    TMyTreeNode selected_;
    std::string reportKey_;
    std::string permissionKey_;
    // What the criteria dialog handed back, with the catalogue's own conditions where it makes them.
    TCriteriaResult dialog_;
    int panelFrom_ = 0, panelTo_ = 0;
};
