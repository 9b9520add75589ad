/*
 * Shows a tree of the hotel's reports and prints the one chosen. A double-click checks the
 * report's right, keeps its key and then opens a criteria dialog, another form or the date panel,
 * or leaves the report to the Print button. A dialog's callback stores its answer in dialog_ and
 * calls PrintReport, which has BuildReportSql fetch the rows, loads the layout named by the key
 * and answers row variables through RepGenericValue. An empty reportKey_ means there is nothing to
 * print or design. The form survives its closing, so OpenRepGeneric resets it before showing it
 * again.
 */
#include "reports/report_catalogue.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <utility>

#include "foundation/date_texts.h"
#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "platform/report/report.h"
#include "platform/web/catalogue.h"
#include "reports/report_loading.h"
#include "reports/report_output.h"
#include "reports/shift_reports.h"
#include "session/guarded_data.h"
#include "session/lang_boxes.h"
#include "session/main_module.h"
#include "session/print_gate.h"
#include "session/session_text.h"
#include "shell/calendar_picker.h"
#include "shell/form_setup.h"
#include "shell/main_menu.h"

namespace {

// The right that opens the catalogue itself. It also decides for the reports that have no right of
// their own.
constexpr const char* kCatalogueScreen = "Rep_Generic";
// The reports with a screen right of their own in the registry.
constexpr const char* kJobsReport = "Jobs";
constexpr const char* kShiftReport = "Shift_report";
constexpr const char* kEndOfDayReport = "Daily_summary_Report";
// This key and the next are in capitals because they are compared with reportKey_ by ==, and
// choose() puts that in upper case. The keys above go to CheckPermission as they are spelled here.
constexpr const char* kCsvReport = "TAXBLAD_TRANSACTIONSCSV";
constexpr const char* kSecurityReport = "SECURITY_REPORT";

// It throws and does not come back, so callers need no return after it.
[[noreturn]] void refuseNoRight() {
    throw web::UserError(kNoPermissionText, "ليس لديك الصلاحية لعمل هذه الوظيفة");
}

// The other reports have no screen of their own: the registry does not know their keys, and the
// session refuses an unknown key to everybody, so they are the catalogue's to allow.
bool catalogueReportAllowed(std::string_view reportKey) {
    // SameText ignores case, so the tree's spelling of a key is enough. The check runs when a
    // report is chosen and again when it is printed or designed.
    TUniMainModule& m = UniMainModule();
    if (SameText(reportKey, kJobsReport)) return m.CheckPermission(kJobsReport, kActionOpen);
    if (SameText(reportKey, kShiftReport)) return m.CheckPermission(kShiftReport, kActionOpen);
    if (SameText(reportKey, kEndOfDayReport)) return m.CheckPermission(kEndOfDayReport, kActionOpen);
    return m.CheckPermission(kCatalogueScreen, kActionOpen);
}

}  // namespace

// The variables that are worked out for each printed row, by report. The map's lookup is
// case-sensitive, so the key must come in upper case; std::less<> lets a string_view be looked up
// without building a string.
const std::map<std::string, std::vector<std::string>, std::less<>>& RepGenericValueNames() {
    static const std::map<std::string, std::vector<std::string>, std::less<>> table = {
        {"LEAVING_CUSTOMERS", {"Time_out", "Days_Count"}},
        {"SERVICES_REPORT", {"Service_time"}},
        {"SECURITY_REPORT", {"Time_in", "Time_out"}},
        {"DAILY_ROOM_REPORT", {"Time_in", "Time_out"}},
        {"DAILY_INCOME", {"Time_in", "Time_out"}},
        {"ACCOUNT_ANALYSIS", {"Time_in", "Time_out"}},
        {"UNITS_TRANSFER_LIST", {"Time_in", "Time_out"}},
        {"DAILY_RENTAL", {"Time_in"}},
        {"INSURANCE_COST", {"Damage_time"}},
    };
    return table;
}

namespace {

// The columns of the current row those variables are made of.
std::vector<std::string> valueColumns(std::string_view upperKey) {
    // Days_Count is no column of the query, so the three columns it is made from take its place.
    // LEAVING_CUSTOMERS thus gives Time_out, DateIn, DateOut and Freq, while a report that is not
    // in the table gives an empty list.
    const auto it = RepGenericValueNames().find(upperKey);
    if (it == RepGenericValueNames().end()) return {};
    std::vector<std::string> columns;
    for (const std::string& v : it->second) {
        if (SameText(v, "Days_Count"))
            columns.insert(columns.end(), {"DateIn", "DateOut", "Freq"});
        else
            columns.push_back(v);
    }
    return columns;
}

// Shows "Loading Report" while a print runs, whatever way it ends.
class StatusShown {
public:
    // The flush sends the label out before the long work starts; otherwise the change would wait
    // until the request is over, when the label is hidden again.
    explicit StatusShown(web::Label& label) : label_(label) {
        label_.setVisible(true);
        web::flush();
    }
    ~StatusShown() { label_.setVisible(false); }
    // A copy would hide the label as soon as it was destroyed, while the print was still running.
    StatusShown(const StatusShown&) = delete;
    StatusShown& operator=(const StatusShown&) = delete;

private:
    // Held by reference, so the label must outlive this object. In PrintReport it is a member of
    // the form.
    web::Label& label_;
};

}  // namespace

// The tree's groups and reports in display order. A report's key does several jobs: in upper case
// it picks the branch in tv1DblClick, the query and the layout, and as spelled here it is checked
// for the right. A new entry without a branch is simply printed with Print.
const std::vector<TCatalogueGroup>& CatalogueGroups() {
    static const std::vector<TCatalogueGroup> groups = {
        {"Setup list",
         "قوائم البرنامج",
         {{"Jobs", "Jobs", "الوظائف"},
          {"Nationalities", "Nationalities", "الجنسيات"},
          {"Services", "Services", "الخدمات"},
          {"Vouchers_type", "Vouchers type", "سندات الحركات المالية"},
          {"Insurance_dues_types", "Insurance dues types", "أنواع خصومات التأمين"},
          {"Card_Types", "Card Types", "بطاقات الائتمان "},
          {"Id_types", "Id types", "بطاقة الهوية"}}},
        {"Units",
         "الوحدات",
         {{"Units_list", "Units list", "قوائم الوحدات الفندقية"},
          {"Rented_units", "Rented units", "الوحدات المؤجره"},
          {"Unrented_units", "Unrented units", "الوحدات الغير مؤجره"},
          {"Free_units", "Free units", "الوحدات الخالية "},
          {"Extended_units_today", "Extended units today", "وحدات شارفت على التمديد"}}},
        {"Customers",
         "النزلاء",
         {{"Customers_list", "Customers list", "قوائم النزلاء"},
          {"Recent_customers", "Recent customers", "نزلاء اليوم الجدد"},
          {"Current_customers", "Current customers", "النزلاء المقيمين حاليا"},
          {"Debitors_CheckedOut_list", "Debitors CheckedOut list", "النزلاء المدينين  المغادرين"},
          {"Debitors_NotCheckedOut_list", "Debitors Not CheckedOut list", "النزلاء المدينين المقيمين"},
          {"Creditors_list", "Creditors list", "النزلاء الدائنون "},
          {"Leaving_customers", "Leaving customers", "النزلاء المغادرين"},
          {"Blocked_customers", "Blocked customers", "النزلاء المحظور التعامل معهم "}}},
        {"General reports",
         "تقارير عامة",
         {{"Reservations_list", "Reservations list", "كشف بالحجوزات"},
          {"Units_transfer_list", "Units transfer list", "قائمة التحويل بين الغرف"},
          {"Phone_calls", "Phone calls", "  فواتير المكالمات الهاتفية"},
          {"Services_report", "Services report", "تقرير الخدمات "},
          {"Insurance_cost", "Insurance cost report", "تقرير الخصومات التأمينية "},
          {"Security_report", "Security report", "التقرير الامنى"}}},
        {"Daily reports",
         "تقارير اليوم",
         {{"Shift_report", "Shift report", "تقرير الوردية"},
          {"Daily_rent_transactions", "Daily rent transactions", "حركات التأجير اليومية "},
          {"Daily_room_report", "Daily room report", "تقرير اليومية "},
          {"Daily_summary_Report", "Daily summary Report", "تقرير نهاية اليوم"}}},
        {"Rental dues",
         "مستحقات التأجير",
         {{"Daily_rental", "Daily -Weekly-Monthly rental", "مستحقات التأجير - يومى - اسبوعى - شهرى"},
          {"Units_debits", "Units debits", "المستحقات المتبقية على الوحدات "}}},
        {"Financials reports",
         "الماليات",
         {{"Daily_income", "Daily income", "الدخل اليومى"},
          {"Account_Analysis", "Account Analysis", "تحليل الأرصده"},
          {"Transfer_vouchers", "Transfer vouchers report", "تقرير التحويلات المالية "},
          {"Money_transactions", "Money transactions", "تقرير الحركات المالية "},
          {"Tax_transactions", "Tax report", "تقرير الضرائب"},
          {"TaxBlad_transactions", "Occupancy Tax ", "تقرير رسم الاشغال"},
          {"TaxBlad_transactionsCSV", "Occupancy Tax CSV", "CSV تقرير رسم الاشغال"},
          {"Tax_Tourism_transactions", "Tourism fee", "ضريبة السياحة"}}},
    };
    return groups;
}

// Answers one variable of a report's current row, with Field reading the row's columns. No value
// means that the name is not one of this report's, and PrintReport then tries the header
// variables.
std::optional<db::Variant> RepGenericValue(std::string_view upperKey, std::string_view name,
                                           const std::function<db::Variant(std::string_view)>& Field) {
    const auto it = RepGenericValueNames().find(upperKey);
    if (it == RepGenericValueNames().end()) return std::nullopt;
    const auto var =
        std::find_if(it->second.begin(), it->second.end(), [name](const std::string& v) { return SameText(v, name); });
    if (var == it->second.end()) return std::nullopt;
    if (SameText(*var, "Days_Count")) {
        // A stay is charged for at least its booked periods, and a longer stay for its days.
        const int in = FieldAsIntSafe(Field("DateIn"));
        const int out = FieldAsIntSafe(Field("DateOut"));
        const int freq = FieldAsIntSafe(Field("Freq"));
        // The difference of the two dates is rounded to whole days, and a missing date gives 0. In
        // on the 1st and out on the 4th is 3 days: with Freq 2 the answer is 3, with Freq 5 it is
        // 5. Without dates, Freq alone decides.
        const int days = in > 0 && out > 0 ? static_cast<int>(std::lround(IntToDate(out) - IntToDate(in))) : 0;
        return db::Variant(std::max(days, freq));
    }
    // The query turns times into texts of the session's clock; a time that still comes as hhmm is
    // shown the same way.
    const db::Variant v = Field(*var);
    // A numeric value is still an hhmm time and is put on the session's clock. Anything else is
    // already text and passes through as it is.
    if (v.isNumeric()) return db::Variant(TimeIntToSessionText(UniMainModule(), FieldAsIntSafe(v)));
    return db::Variant(FieldAsStrSafe(v));
}

// ---- The form ------------------------------------------------------------------------------------

TRepGenric::TRepGenric() {
    using web::tr;
    setCaption(tr("Reports", "التقارير"));
    setSize(800, 500);
    setLayout(web::Layout::Column, 8, 8);
    // The form object stays in the session after closing, and its last choice and dates with it.
    // ResetCatalogue clears these before the next showing.
    setFreeOnClose(false);

    FormCap.setLayout(web::Layout::Row, 6, 6);
    lblCap.setBold(true).setFontSize(16).setFlex(1);

    PBody.setLayout(web::Layout::Row, 8).setFlex(1);
    gbReports.setCaption("Vireltan  Reports").setLayout(web::Layout::Column, 4, 6).setFlex(1);
    // A flexible tree in a box of no height of its own would shrink to nothing: it has the body's height.
    tv1.setHeight(286);

    PF_Date.setCaption(tr("Security report period", "فترة التقرير الأمني")).setLayout(web::Layout::Column, 8, 8);
    PF_Date.setWidth(270);
    for (web::Panel* p : {&PFrom, &PFromH, &PTo, &PToH}) p->setLayout(web::Layout::Row, 8);
    btn_From.setCaption(tr("From", "من")).setIcon("▦").setHint(tr("Start date", "تاريخ البداية"));
    btn_to.setCaption(tr("To", "إلى")).setIcon("▦").setHint(tr("End date", "تاريخ النهاية"));
    btn_fromH.setCaption(tr("From H", "من هـ")).setIcon("☾").setHint(tr("Hijri start date", "تاريخ البداية الهجري"));
    btn_ToH.setCaption(tr("To H", "إلى هـ")).setIcon("☾").setHint(tr("Hijri end date", "تاريخ النهاية الهجري"));
    for (web::Button* b : {&btn_From, &btn_to, &btn_fromH, &btn_ToH}) b->setWidth(100);
    for (web::Label* l : {&XFrom, &XFromH, &XTo, &XToH}) l->setWidth(110).setBold(true);
    lblDateHint.setCaption(tr("Pick both dates, then press Print.", "اختر التاريخين ثم اضغط طباعة."))
        .setWordWrap(true)
        .setStyleClass("muted");

    // The box is not shown to the user, but its state counts: ResetCatalogue sets it from the
    // session's language, and Criteria and PrintReport read the report's language from it.
    ch_arabic.setCaption(tr("Arabic Report", "تقرير عربي")).setVisible(false);

    PBottom.setLayout(web::Layout::Row, 8, 6).setStyleClass("toolbar");
    btnPRint.setCaption(tr("Print", "طباعة")).setIcon("🖶").setDefault(true).setWidth(110);
    lblStatus.setCaption(tr("Loading Report", "جاري تحميل التقرير")).setVisible(false);
    PSpace.setFlex(1);
    btn_design.setCaption(tr("Design", "تصميم"))
        .setIcon("✎")
        .setWidth(110)
        .setHint(tr("Download the layout file", "تنزيل ملف التصميم"));
    btnOk.setCaption(tr("Close", "إغلاق")).setIcon("⏻").setCancel(true).setWidth(110);

    // A double-click and the Enter key choose a report in the same way. Print and Design then work
    // on the choice already made, not on the node that is merely selected.
    tv1.onDblClick = [this] { tv1DblClick(); };
    tv1.onKeyPress = [this](const std::string& key) {
        if (key == "Enter") tv1DblClick();
    };
    btnPRint.onClick = [this] { PrintReport(); };
    btn_design.onClick = [this] { DesignReport(); };
    btnOk.onClick = [this] { close(web::mrCancel); };
    btn_From.onClick = [this] { pickPanelDate(false, false); };
    btn_fromH.onClick = [this] { pickPanelDate(false, true); };
    btn_to.onClick = [this] { pickPanelDate(true, false); };
    btn_ToH.onClick = [this] { pickPanelDate(true, true); };

    SetupForm(*this);
    // Runs last, once the controls it fills have been set up.
    ResetCatalogue();
    // Nobody logged in: nothing to show.
    onShow = [this] {
        if (!SessionHasUser()) close(web::mrCancel);
    };
}

// Brings the form back to its opening state: the tree in the session's language, no dates, no
// chosen report and no criteria.
void TRepGenric::ResetCatalogue() {
    BuildReportTree();
    ClearDatePanel();
    ch_arabic.setChecked(SessionIsRTL());
    choose(TMyTreeNode{});
    clearCriteria();
}

void TRepGenric::BuildReportTree() {
    const bool arabic = SessionIsRTL();
    tv1.clear();
    // Tree nodes carry an index into this list, so the list and the tree must be emptied and
    // filled together.
    nodeData_.clear();
    for (const TCatalogueGroup& g : CatalogueGroups()) {
        // A group gets an empty record too, which keeps the indexes in step and marks the node as
        // a group. The first group is 0 with its seven reports at 1 to 7, so the second group is
        // 8.
        nodeData_.push_back({});
        web::TreeNode& group = tv1.addNode(nullptr, arabic ? g.ArabicName : g.EnglishName,
                                           static_cast<std::int64_t>(nodeData_.size() - 1));
        for (const TCatalogueReport& r : g.Reports) {
            nodeData_.push_back({r.Key, "", "", ""});
            tv1.addNode(&group, arabic ? r.ArabicName : r.EnglishName, static_cast<std::int64_t>(nodeData_.size() - 1));
        }
        tv1.setExpanded(group, true);
    }
}

// A node whose index is out of range answers the shared empty record, which the caller treats like
// a group. The reference points into nodeData_, so it holds only until the tree is rebuilt.
const TMyTreeNode& TRepGenric::NodeData(const web::TreeNode& node) const {
    static const TMyTreeNode none;
    if (node.data < 0 || static_cast<std::size_t>(node.data) >= nodeData_.size()) return none;
    return nodeData_[static_cast<std::size_t>(node.data)];
}

void TRepGenric::ClearDatePanel() {
    // 0 stands for a date not yet picked, and PrintReport refuses the security report while either
    // date is 0.
    panelFrom_ = panelTo_ = 0;
    for (web::Label* l : {&XFrom, &XFromH, &XTo, &XToH}) l->setCaption("");
    PF_Date.setVisible(false);
}

void TRepGenric::SetPanelDate(bool to, int date) {
    const bool arabic = SessionIsRTL();
    // The date may come in either calendar, but the period is kept in Gregorian, so that its two
    // ends can be compared and passed to the query. Zero or a negative number clears this end and
    // both of its labels.
    const int gregorian = date > 0 && IsHijriDate(date) ? SwitchCalendarDate(date) : std::max(date, 0);
    const int hijri = gregorian > 0 ? SwitchCalendarDate(gregorian) : 0;
    auto text = [arabic](int d) { return d > 0 ? DateIntToDashText(d, arabic) : std::string(); };
    (to ? panelTo_ : panelFrom_) = gregorian;
    (to ? XTo : XFrom).setCaption(text(gregorian));
    (to ? XToH : XFromH).setCaption(text(hijri));
}

void TRepGenric::pickPanelDate(bool to, bool hijri) {
    PickDatePair(
        [this, to](int gregorian, int) {
            // The picker may answer after the form is gone, hence the test. An answer without a
            // Gregorian date leaves the earlier pick as it was.
            if (FormAlive(this) && gregorian > 0) SetPanelDate(to, gregorian);
        },
        hijri);
}

void TRepGenric::clearCriteria() {
    dialog_ = {};
}

void TRepGenric::takeCriteria(const TCriteriaResult& r) {
    dialog_ = r;
}

// Gathers all that BuildReportSql needs: the dialog's answer, the panel's dates and the chosen
// key. Both date sources are always passed along, and one that was not used is simply empty or 0.
TCatalogueCriteria TRepGenric::Criteria() const {
    TCatalogueCriteria c;
    c.ReportKey = reportKey_;
    c.Where = dialog_.Where;
    c.OrderText = dialog_.OrderText;
    c.DateFromText = dialog_.DateFromText;
    c.DateToText = dialog_.DateToText;
    c.DateFrom = dialog_.DateFrom;
    c.DateTo = dialog_.DateTo;
    c.PanelFrom = panelFrom_;
    c.PanelTo = panelTo_;
    // The texts are taken from the labels, so the paper shows the period just as the panel does.
    c.PanelFromText = XFrom.caption();
    c.PanelToText = XTo.caption();
    c.Arabic = ch_arabic.checked();
    return c;
}

TCriteriaCallback TRepGenric::StandardCallback() {
    // Every report's hotel terms are the builder's, so the hotel-terms reports share this one. A
    // catalogue closed meanwhile prints nothing.
    return [this](const TCriteriaResult& r) {
        if (!FormAlive(this) || !showing()) return;
        takeCriteria(r);
        PrintReport();
    };
}

// Uses the dialog's unit and date but writes its own conditions, with the aliases B and C that the
// report's query must define. Only rows not checked out are listed.
TCriteriaCallback TRepGenric::RecentCustomersCallback() {
    return [this](const TCriteriaResult& r) {
        if (!FormAlive(this) || !showing()) return;
        takeCriteria(r);
        // The dialog's own conditions are dropped, while its date texts and numbers stay in
        // dialog_ for Criteria to pass on.
        dialog_.Where = {};
        AddBoundCondition(dialog_.Where, "B.Checked_out = 0");
        if (const std::string unit = Trim(r.UnitIdText); !unit.empty())
            AddBoundCondition(dialog_.Where, "B.Unit_ID = ?", {unit});
        // One day only, by equality. With no date the condition is left out, and the guests still
        // staying are listed whatever day they came.
        if (r.DateFrom > 0) AddBoundCondition(dialog_.Where, "B.Date_in = ?", {r.DateFrom});
        dialog_.OrderText = "C.Cust_name";
        PrintReport();
    };
}

// Like the callback above, but for bills that are checked out and with a period of departure
// dates. It names the tables in full instead of using aliases.
TCriteriaCallback TRepGenric::LeavingCustomersCallback() {
    return [this](const TCriteriaResult& r) {
        if (!FormAlive(this) || !showing()) return;
        takeCriteria(r);
        dialog_.Where = {};
        AddBoundCondition(dialog_.Where, "Bills_a.Checked_out <> 0");
        if (const std::string unit = Trim(r.UnitIdText); !unit.empty())
            AddBoundCondition(dialog_.Where, "Bills_b.Unit_ID = ?", {unit});
        // Both ends count, as BETWEEN includes them. A single date leaves the period open on the
        // other side, and with no date at all every departure is listed.
        if (r.DateFrom > 0 && r.DateTo > 0)
            AddBoundCondition(dialog_.Where, "Bills_b.Date_out BETWEEN ? AND ?", {r.DateFrom, r.DateTo});
        else if (r.DateFrom > 0)
            AddBoundCondition(dialog_.Where, "Bills_b.Date_out >= ?", {r.DateFrom});
        else if (r.DateTo > 0)
            AddBoundCondition(dialog_.Where, "Bills_b.Date_out <= ?", {r.DateTo});
        // The order chosen in the dialog is dropped along with its conditions, so no order text is
        // passed on for this report.
        dialog_.OrderText.clear();
        PrintReport();
    };
}

// Makes a node the current choice; an empty one cancels it, which turns Print and Design into
// no-ops. The caption returns to the hint, and tv1DblClick replaces it with the report's name once
// the right is granted.
void TRepGenric::choose(const TMyTreeNode& node) {
    selected_ = node;
    reportKey_ = UpperCaseAscii(node.ReportName);
    permissionKey_ = node.ReportName;
    lblCap.setCaption(web::tr("Double-click a report to choose it", "انقر نقرا مزدوجا على التقرير لاختياره"));
}

void TRepGenric::tv1DblClick() {
    // Done on every double-click, so a security period has to be picked again even when the same
    // report is chosen twice.
    ClearDatePanel();
    web::TreeNode* node = tv1.selected();
    if (!node) {
        choose(TMyTreeNode{});
        return;
    }
    const TMyTreeNode& data = NodeData(*node);
    if (data.ReportName.empty()) {
        // A group: its reports open and close as in any tree.
        choose(data);
        tv1.setExpanded(*node, !node->expanded);
        return;
    }
    if (!catalogueReportAllowed(data.ReportName)) {
        // The earlier choice is cancelled before the refusal is thrown, so Print cannot run the
        // previous report while the user believes that another one is selected.
        choose(TMyTreeNode{});
        refuseNoRight();
    }
    choose(data);
    // Criteria left by the report before would otherwise filter this one, above all a report that
    // has no dialog and goes straight to Print.
    clearCriteria();
    // This is a reference, so clearing reportKey_ in a branch below empties key as well. That does
    // no harm there, because the comparisons are over by then.
    const std::string& key = reportKey_;
    for (const TCatalogueGroup& g : CatalogueGroups())
        for (const TCatalogueReport& r : g.Reports)
            if (UpperCaseAscii(r.Key) == key) lblCap.setCaption(PickLangText(r.EnglishName, r.ArabicName));

    if (key == "CUSTOMERS_LIST") {
        OpenCustomerListCri(StandardCallback());
    } else if (key == "RECENT_CUSTOMERS") {
        OpenDateCri(RecentCustomersCallback(), "نزلاء اليوم الجدد", "Today Residents", false, true);
    } else if (key == "LEAVING_CUSTOMERS") {
        OpenDateCri(LeavingCustomersCallback(), "النزلاء المغادرين", "Leaving customers", true, true);
    } else if (key == "RESERVATIONS_LIST") {
        OpenReservationsListCri(StandardCallback());
    } else if (key == "UNITS_TRANSFER_LIST") {
        OpenUnitsTransferListCri(StandardCallback());
    } else if (key == "PHONE_CALLS") {
        // Without the call-accounting link there are no calls to list.
        if (UniMainModule().SetupData.LinkToTelvarin) {
            OpenPhoneCallsCri(StandardCallback());
        } else {
            // With the key cleared, Print does nothing for a report that cannot be listed.
            reportKey_.clear();
            web::showMessage(web::tr("Phone calls are listed only while the link to the call accounting is on.",
                                     "تعرض المكالمات الهاتفية فقط عند تفعيل الربط مع نظام حساب المكالمات."));
        }
    } else if (key == "SERVICES_REPORT") {
        OpenServicesReportCri(StandardCallback());
    } else if (key == "INSURANCE_COST") {
        OpenInsuranceCostCri(StandardCallback());
    } else if (key == kSecurityReport) {
        PF_Date.setVisible(true);
    } else if (key == "SHIFT_REPORT") {
        // The shift report has a form of its own, so the key is cleared and the catalogue's Print
        // has nothing to run. The daily summary below works the same way.
        reportKey_.clear();
        OpenRep408();
    } else if (key == "DAILY_SUMMARY_REPORT") {
        reportKey_.clear();
        OpenRep409();
    } else if (key == "DAILY_RENT_TRANSACTIONS") {
        OpenDailyCri(StandardCallback(), "حركات التأجير اليومية", "Daily rent transactions", data.ReportName);
    } else if (key == "DAILY_ROOM_REPORT") {
        OpenDailyCri(StandardCallback(), "تقرير اليومية ", "Daily room report", data.ReportName);
    } else if (key == "DAILY_RENTAL") {
        OpenDailyCri(StandardCallback(), "مستحقات التأجير - يومى - اسبوعى - شهرى", "Daily -Weekly-Monthly rental",
                     data.ReportName);
    } else if (key == "UNITS_DEBITS") {
        OpenDailyCri(StandardCallback(), "المستحقات المتبقية على الوحدات", "Units Debits", data.ReportName);
    } else if (key == "DAILY_INCOME" || key == "ACCOUNT_ANALYSIS") {
        // These two have no dialog: today's date is filled in as text, and the report waits for
        // Print.
        dialog_.DateFromText = DateIntToDashText(UniMainModule(), TodayDateInt());
    } else if (key == "TRANSFER_VOUCHERS") {
        OpenTransferVouchersCri(StandardCallback());
    } else if (key == "MONEY_TRANSACTIONS") {
        OpenMoneyTransactionsCri(StandardCallback());
    } else if (key == "TAX_TRANSACTIONS") {
        OpenDailyCri(StandardCallback(), "تقرير الضرائب ", "Tax transactions", data.ReportName);
    } else if (key == "TAXBLAD_TRANSACTIONS") {
        OpenDailyCri(StandardCallback(), "تقرير رسم الاشغال  ", "Occupancy Tax", data.ReportName);
    } else if (key == kCsvReport) {
        OpenDailyCri(StandardCallback(), "CSV تقرير رسم الاشغال  ", "Occupancy Tax CSV", data.ReportName);
    } else if (key == "TAX_TOURISM_TRANSACTIONS") {
        OpenDailyCri(StandardCallback(), "ضريبة السياحة", "Tourism fee", data.ReportName);
    }
    // Every other report is printed with Print as it stands.
}

// Runs from the Print button and from the dialogs' callbacks, always on the stored key and
// criteria.
void TRepGenric::PrintReport() {
    if (reportKey_.empty()) return;
    // Asked again here because a dialog may answer, or Print be pressed, long after the report was
    // chosen.
    if (!catalogueReportAllowed(permissionKey_)) refuseNoRight();
    // The period must be whole: without it the report would list every stay of the hotel.
    if (reportKey_ == kSecurityReport && (panelFrom_ <= 0 || panelTo_ <= 0 || panelFrom_ > panelTo_))
        throw web::UserError("Incorrect date range.", "مجال التاريخ غير صحيح.");
    const TUniMainModule& m = UniMainModule();
    // The slot and the status label last until this method ends, whether it returns or throws. The
    // slot comes first, so the label does not appear if taking the slot throws.
    TReportSlot slot(m.CurrentHotelID, m.CurrentUserID());
    StatusShown status(lblStatus);
    std::optional<TReportData> data = BuildReportSql(Criteria());
    if (!data) return;  // a refusal or a failed query has been shown
    // A copy, so the handlers below do not depend on the form's current choice.
    const std::string key = reportKey_;
    try {
        report::Report rep;
        rep.setDataSet("db", std::move(data->Rows));
        bool found = true;
        const bool arabic = ch_arabic.checked();
        if (!LoadReport(rep, key, data->Vars, found, arabic ? rlmArabic : rlmEnglish)) return;
        // The English layouts are drawn left to right already; mirroring would turn them back.
        if (found && arabic) MarkLayoutRightToLeft(rep);
        const std::vector<std::string> columns = valueColumns(key);
        // The two handlers share this map: the first fills it from the current row and the second
        // reads it. Each holds the shared pointer, so the map lives as long as either handler.
        auto row = std::make_shared<std::map<std::string, db::Variant, std::less<>>>();
        if (!columns.empty())
            rep.onBeforePrint([row, columns](report::PrintObject& o) {
                for (const std::string& c : columns) (*row)[c] = o.value("db", c);
            });
        // Called for names the layout asks for. The report's own row variables are tried first,
        // then the header ones, so a row variable wins over a header variable of the same name.
        rep.onValueRequest([row, key](std::string_view name) -> std::optional<db::Variant> {
            auto field = [&row](std::string_view f) {
                const auto it = row->find(f);
                return it == row->end() ? db::Variant() : it->second;
            };
            if (auto v = RepGenericValue(key, name, field)) return v;
            return SetReportHeaderValue(name);
        });
        const report::PreparedReport pages = rep.prepare();
        if (key == kCsvReport)
            DataFrTools().MyFrxShowcsv(pages);
        else
            DataFrTools().MyFrxShow(pages);
    } catch (const web::UserError&) {
        // A message already written for the user goes on unchanged; any other exception is wrapped
        // below in a general text with its cause.
        throw;
    } catch (const std::exception& e) {
        throw web::UserError(std::string("The report could not be printed: ") + e.what(),
                             std::string("تعذرت طباعة التقرير: ") + e.what());
    }
}

// Needs the same right as printing but no criteria or dates, since only the layout is handed out.
void TRepGenric::DesignReport() {
    if (reportKey_.empty()) return;
    if (!catalogueReportAllowed(permissionKey_)) refuseNoRight();
    OfferReportLayout(reportKey_);
}

// ---- Openers -------------------------------------------------------------------------------------

void OpenRepGeneric() {
    // Without a user it returns silently, whereas a user without the right is told so by the
    // exception.
    if (!SessionHasUser()) return;
    if (!UniMainModule().CheckPermission(kCatalogueScreen, kActionOpen)) refuseNoRight();
    web::WebSession& s = web::session();
    TRepGenric* open = s.find<TRepGenric>();
    if (open && open->showing()) return;
    // Shown again: afresh, in the session's language of now.
    if (open) open->ResetCatalogue();
    // Returns the session's existing form or makes a new one, whose constructor has already run
    // ResetCatalogue.
    s.instance<TRepGenric>().bindScreen(kCatalogueScreen).show();
}

void RegisterReportForms() {
    SetMenuOpener("btnc_Reports", OpenRepGeneric);
}

// Opening goes through OpenRepGeneric here as well, so the login and right checks and the reset
// apply just as they do from the menu.
VW_CATALOGUE_FORM(TRepGenric, [] { OpenRepGeneric(); });
