/*
 * Asks the user for a report's filters in a modal dialog and turns the answers into a bound WHERE
 * statement, an order text and a period. An opener creates the dialog through openCriteria, which
 * prepares it, fills its lists with Load and shows it. OK copies the period into a fresh result,
 * lets the dialog's BuildWhere add conditions and closes; the callback then gets the result. An
 * error thrown in BuildWhere leaves the dialog open. Conditions name table aliases of the report
 * queries, so both sides must change together. Dates are kept as Gregorian numbers, 0 meaning
 * unset.
 */
#include "reports/criteria_forms.h"

#include <charconv>
#include <string>
#include <utility>
#include <vector>

#include "foundation/date_texts.h"
#include "foundation/dates.h"
#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "reports/report_templates.h"
#include "session/lang_boxes.h"
#include "session/main_module.h"
#include "session/row_writer.h"
#include "session/session_text.h"
#include "shell/calendar_picker.h"
#include "shell/form_setup.h"
#include "shell/pickers.h"

namespace {

// The dialogs belong to the report catalogue's screen.
constexpr const char* kCriteriaScreen = "Rep_Generic";

// Ends the opener by throwing, so no dialog is created after a refusal.
[[noreturn]] void criteriaNoRight() {
    throw web::UserError("You do not have permission to do this task", "ليس لديك الصلاحية لعمل هذه الوظيفة");
}

// The catalogue checks its own right before it opens a dialog; the dialog checks it again, as it may
// be reached by other roads (the form catalogue).
bool CriteriaDialogAllowed() {
    return UniMainModule().CheckPermission(kCriteriaScreen, kActionOpen);
}

// Takes digits only and the whole text: "12a", "-5", " 7", an empty text and a number too large
// for 64 bits all give nothing. Callers decide whether that is an error or a 0.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
    std::int64_t v = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || text.front() == '-' || res.ec != std::errc() || res.ptr != text.data() + text.size())
        return std::nullopt;
    return v;
}

[[noreturn]] void notANumber(std::string_view item) {
    throw web::UserError("\"" + std::string(item) + "\" is not a number.", "\"" + std::string(item) + "\" ليس رقماً.");
}

// Items of a list such as "1-5,7" or "101 - 105, 110": split at commas and blanks around a dash
// are dropped first.
std::vector<std::string> rangeItems(std::string_view list, bool blanksSplit) {
    // First pass: a blank becomes a comma when blanksSplit is set and vanishes otherwise. "1 2" is
    // then two items for number lists, but the single item "12" for unit lists.
    std::string text;
    for (char c : list) {
        const bool blank = c == ' ' || c == '\t';
        if (blank && !blanksSplit) continue;
        text += blank ? ',' : c;
    }
    // "1 - 5" read with blanks as separators would be three items: join a dash to its neighbours.
    std::string joined;
    // Drops a comma that touches a dash. "101 - 105, 110" has become "101,-,105,,110" and leaves
    // here as "101-105,,110", which the last pass splits into "101-105" and "110".
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ',' &&
            ((i + 1 < text.size() && text[i + 1] == '-') || (!joined.empty() && joined.back() == '-')))
            continue;
        joined += text[i];
    }
    std::vector<std::string> items;
    std::size_t start = 0;
    // Empty pieces are skipped, so doubled or trailing commas do no harm: "1,,3," gives "1" and
    // "3". A list of commas alone gives no items, which the callers must test.
    while (start <= joined.size()) {
        std::size_t end = joined.find(',', start);
        if (end == std::string::npos) end = joined.size();
        if (end > start) items.push_back(joined.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

// The shown text of a date for the result and the labels.
std::string dashText(int date) {
    // An unset date shows as blank instead of a text made from 0.
    return date > 0 ? DateIntToDashText(UniMainModule(), date) : std::string();
}

// Dates of either calendar may come in; a Hijri one is converted, and an unset one passes through
// unchanged.
int gregorianOf(int date) {
    return date > 0 && IsHijriDate(date) ? SwitchCalendarDate(date) : date;
}

// Shows a fresh dialog of the class modally; the callback gets the result after OK. Nothing is
// shown while nobody is logged in.
template <class D, class Prepare = void (*)(D&)>
void openCriteria(
    TCriteriaCallback callback, Prepare prepare = [](D&) {}) {
    // The order matters: the right is checked before the form exists, prepare sets up the mode or
    // report key, and Load fills the lists before the dialog is shown.
    if (!SessionHasUser()) return;
    if (!CriteriaDialogAllowed()) criteriaNoRight();
    auto& d = web::create<D>();
    d.bindScreen(kCriteriaScreen);
    // Runs within this call, so a prepare function may capture the opener's arguments by
    // reference.
    prepare(d);
    d.Load();
    // The callback is moved into the handler, because the answer may come after this function's
    // own arguments are gone.
    web::showModal(d, [callback = std::move(callback)](D& f, int result) {
        // The form catalogue opens these dialogs with an empty callback, so it is tested before
        // the call. Any result other than OK drops the entries.
        if (result == web::mrOk && callback) callback(f.Result);
    });
}

}  // namespace

db::Statement RangeListBound(std::string_view list, std::string_view field) {
    if (IsEmptyText(list)) throw web::UserError("No numbers.", "لاتوجد أرقام.");
    db::Statement s;
    for (const std::string& item : rangeItems(list, true)) {
        const auto dash = item.find('-');
        if (!s.sql.empty()) s.sql += " Or ";
        if (dash == std::string::npos) {
            const auto n = wholeNumber(item);
            if (!n) notANumber(item);
            s.sql += "(" + std::string(field) + " = ?)";
            s.params.emplace_back(static_cast<long long>(*n));
        } else {
            // Splits at the first dash. "1-2-3" leaves "2-3" as its end and "-5" leaves an empty
            // start; neither is a whole number, so both are refused with the item named.
            const auto a = wholeNumber(std::string_view(item).substr(0, dash));
            const auto b = wholeNumber(std::string_view(item).substr(dash + 1));
            if (!a || !b) notANumber(item);
            s.sql += "(" + std::string(field) + " Between ? And ?)";
            s.params.emplace_back(static_cast<long long>(*a));
            s.params.emplace_back(static_cast<long long>(*b));
        }
    }
    // Reached with no terms when the list holds nothing but commas. An empty condition would
    // otherwise filter nothing and widen the report to all rows.
    if (s.sql.empty()) throw web::UserError("No numbers.", "لاتوجد أرقام.");
    return s;
}

// ---- The shared dialog ---------------------------------------------------------------------------

TCriteriaForm::TCriteriaForm(std::string_view english, std::string_view arabic, Parts parts) : parts_(parts) {
    using web::tr;
    setCaption(tr(std::string(english), std::string(arabic)));
    // Leaves room for two fields side by side in Body, which wraps further ones to the next line.
    setWidth(2 * fieldWidth_ + 60);
    setLayout(web::Layout::Column, 10, 12);
    FormCap.setLayout(web::Layout::Row, 6, 6);
    lblCap.setCaption(Trim(PickLangText(english, arabic))).setBold(true).setFontSize(15).setFlex(1);
    Body.setLayout(web::Layout::Wrap, 12);

    // The customer and date panels are set up in every dialog and only hidden when not asked for,
    // so a dialog may show or hide one later, as TDailyCRI does with the customer.
    PCustomer.setLayout(web::Layout::Row, 8).setVisible(parts.Customer);
    xCustID.setLabel(tr("Customer no.", "رقم النزيل")).setKeyFilter(web::KeyFilter::Digits).setWidth(120);
    CustomerName.setLabel(tr("Customer name", "اسم النزيل")).setFlex(1);
    btnCustomerName.setCaption("...").setHint("[Ctrl+D]").setShortcut("Ctrl+D").setWidth(44);
    btnCustomerName.onClick = [this] { pickCustomer(); };

    PDates.setLayout(web::Layout::Column, 6).setVisible(parts.Dates);
    for (web::Panel* p : {&PFrom, &PTo}) p->setLayout(web::Layout::Row, 8);
    FromDate.setCaption(tr("From date", "من تاريخ"));
    ToDate.setCaption(tr("To date", "إلى تاريخ"));
    for (web::Button* b : {&FromDate, &ToDate}) b->setIcon("▦").setWidth(120);
    for (web::Button* b : {&FromDateH, &ToDateH}) b->setCaption(tr("H", "هـ")).setIcon("☾").setWidth(64);
    for (web::Label* l : {&XFrom, &XFromH, &Xto, &XtoH}) l->setWidth(100);
    // The first argument tells which end is picked (true is the end date), the second whether the
    // Hijri calendar is offered.
    FromDate.onClick = [this] { pickDate(false, false); };
    FromDateH.onClick = [this] { pickDate(false, true); };
    ToDate.onClick = [this] { pickDate(true, false); };
    ToDateH.onClick = [this] { pickDate(true, true); };

    ToolBar.setLayout(web::Layout::Row, 8).setAlign("right");
    btnOk.setCaption(tr("Ok", "موافق")).setDefault(true).setWidth(90);
    btnCancel.setCaption(tr("Cancel", "إلغاء")).setCancel(true).setModalResult(web::mrCancel).setWidth(90);
    btnOk.onClick = [this] { btnOkClick(); };

    SetupForm(*this);
    // Both ends start at today. Without a main module the dates stay unset, because showing a set
    // date asks UniMainModule for its text.
    if (parts.Dates && TryUniMainModule()) {
        const int today = TodayDateInt();
        SetDates(today, today);
    }
}

// The single place that stores the period, and it refreshes the labels at once. The ends are not
// compared, so a start after the end is kept as given.
void TCriteriaForm::SetDates(int from, int to) {
    from_ = gregorianOf(from);
    to_ = gregorianOf(to);
    showDates();
}

// The hints carry the dates as plain numbers and the labels as texts in both calendars. The Hijri
// text is worked out from the Gregorian date, so the two labels of one end agree.
void TCriteriaForm::showDates() {
    FromDate.setHint(from_ > 0 ? std::to_string(from_) : std::string());
    ToDate.setHint(to_ > 0 ? std::to_string(to_) : std::string());
    XFrom.setCaption(dashText(from_));
    Xto.setCaption(dashText(to_));
    // Only a set date is converted; 0 goes on to dashText as it is and shows as blank.
    XFromH.setCaption(dashText(from_ > 0 ? SwitchCalendarDate(from_) : 0));
    XtoH.setCaption(dashText(to_ > 0 ? SwitchCalendarDate(to_) : 0));
}

// Replaces one end and keeps the other. With a period of 20240101 to 20240131, picking 20240115 as
// the end gives 20240101 to 20240115.
void TCriteriaForm::pickDate(bool to, bool hijri) {
    PickDatePair(
        [this, to](int gregorian, int) {
            // The picker may answer after this dialog has closed, so the form is checked before
            // any member is touched.
            if (!FormAlive(this)) return;
            SetDates(to ? from_ : gregorian, to ? gregorian : to_);
        },
        hijri);
}

// An id of 0 or below empties the number box, so AddCustomerId then adds no condition. Without a
// name the button's hint goes back to its shortcut.
void TCriteriaForm::SetCustomer(std::int64_t id, const std::string& name) {
    xCustID.setText(id > 0 ? std::to_string(id) : std::string());
    CustomerName.setText(name);
    btnCustomerName.setHint(name.empty() ? std::string("[Ctrl+D]") : name);
}

void TCriteriaForm::pickCustomer() {
    PickGuest(
        [this](TGeneralSearch& f, int result) {
            // OK on an empty list picks no guest (its key is 0): the boxes keep what they hold.
            if (result != web::mrOk || f.PickedKey <= 0 || !FormAlive(this)) return;
            SetCustomer(f.PickedKey, f.PickedName);
        },
        false);
}

// Builds the answer in a local result first: when BuildWhere throws, neither Result nor the open
// dialog has changed and the user can correct the entry.
void TCriteriaForm::btnOkClick() {
    TCriteriaResult r;
    // The period is copied before BuildWhere runs, so a dialog can still clear or replace it
    // there, as TPhone_callsCRI does.
    if (parts_.Dates) {
        r.DateFrom = from_;
        r.DateTo = to_;
        r.DateFromText = dashText(from_);
        r.DateToText = dashText(to_);
    }
    BuildWhere(r);
    Result = std::move(r);
    close(web::mrOk);
}

// Puts a blank item before the rows read and selects it, so that index 0 means no choice. Chosen
// relies on this, and without the blank the first row would act as a filter nobody picked.
void TCriteriaForm::FillList(web::ComboBox& combo, std::string_view sql, std::string_view codeField,
                             std::string_view arabicField, std::string_view englishField, const db::Params& params) {
    FillComboFromSqlLang(combo, sql, codeField, arabicField, englishField, false, params);
    std::vector<std::string> items = combo.items();
    items.insert(items.begin(), std::string());
    combo.setItems(std::move(items));
    combo.setItemIndex(0);
}

// The code of each item is the unit's id, read back with CodeText and bound as text; the unit
// type's name is what describes it in the session's language.
void TCriteriaForm::FillUnits(web::ComboBox& combo) {
    const int hotel = UniMainModule().CurrentHotelID;
    FillList(combo,
             "SELECT Units.Unit_id, UnitTypes.Name_a AS UnitName_a, UnitTypes.Name_e AS UnitName_e FROM Units "
             "INNER JOIN UnitTypes ON Units.Unit_type = UnitTypes.Unit_type AND UnitTypes.Hotel_ID = Units.Hotel_ID "
             "WHERE Units.Hotel_ID = ? ORDER BY Units.Unit_id",
             "Unit_id", "UnitName_a", "UnitName_e", {hotel});
}

// Users have one name, so it serves both languages. With usersOnly the list leaves out rows whose
// Parent_ID is not above 0.
void TCriteriaForm::FillUsers(web::ComboBox& combo, bool usersOnly) {
    const int hotel = UniMainModule().CurrentHotelID;
    FillList(combo,
             usersOnly ? "SELECT User_id, User_name FROM secUsers WHERE Hotel_ID = ? AND User_id > 0 AND Parent_ID > 0 "
                         "ORDER BY User_id"
                       : "SELECT User_id, User_name FROM secUsers WHERE Hotel_ID = ? AND User_id > 0 ORDER BY User_id",
             "User_id", "User_name", "User_name", {hotel});
}

// Fixed choices behind a blank first item. The dialogs read them back by position, so a new or
// moved item also means a change to the table used in BuildWhere.
void TCriteriaForm::SetItems(web::ComboBox& combo, std::initializer_list<std::pair<const char*, const char*>> items) {
    std::vector<std::string> list{std::string()};
    for (const auto& [english, arabic] : items) list.push_back(PickLangText(english, arabic));
    combo.setItems(std::move(list));
    combo.setItemIndex(0);
}

// False for the blank first item and for a box with nothing selected (a negative index).
bool TCriteriaForm::Chosen(const web::ComboBox& combo) {
    return combo.itemIndex() > 0 && !IsEmptyText(combo.text());
}

std::string TCriteriaForm::CodeText(const web::ComboBox& combo) {
    return Trim(ComboSelectedCode(combo));
}

// A code that is no whole number gives 0, as does a blank choice, so ask Chosen first where 0
// could be a real code.
std::int64_t TCriteriaForm::CodeNumber(const web::ComboBox& combo) {
    return wholeNumber(CodeText(combo)).value_or(0);
}

// An empty box gives nothing, meaning no filter, while a text such as "12a" stops the OK with an
// error that names the box. The two must stay apart, or a typing mistake would quietly widen the
// report.
std::optional<std::int64_t> TCriteriaForm::BoxNumber(const web::Edit& box, std::string_view english,
                                                     std::string_view arabic) {
    const std::string text = Trim(box.text());
    if (text.empty()) return std::nullopt;
    const auto n = wholeNumber(text);
    if (!n)
        throw web::UserError(std::string(english) + ": \"" + text + "\" is not a number.",
                             std::string(arabic) + ": \"" + text + "\" ليس رقماً.");
    return n;
}

// Both ends are included, and an unset end leaves that side open: from 20240105 with no end adds
// just the ">=" condition.
void TCriteriaForm::AddDateConditions(db::Statement& where, std::string_view column) const {
    const std::string c(column);
    if (from_ > 0) AddBoundCondition(where, c + " >= ?", {from_});
    if (to_ > 0) AddBoundCondition(where, c + " <= ?", {to_});
}

// Filters by the typed or picked number; the name beside it is left to each dialog, as the reports
// use it differently.
void TCriteriaForm::AddCustomerId(db::Statement& where, std::string_view idColumn) const {
    if (auto id = BoxNumber(xCustID, "Customer no.", "رقم النزيل"))
        AddBoundCondition(where, std::string(idColumn) + " = ?", {static_cast<long long>(*id)});
}

// ---- Customers list ------------------------------------------------------------------------------

TCustomerListCRI::TCustomerListCRI() : TCriteriaForm("  Customers list", "قوائم النزلاء", {}) {
    // The two escapes in the Arabic label isolate the sample as left-to-right text, so "1-5,7" is
    // not reordered inside the right-to-left caption.
    field(Cust_id, "Record numbers (1-5,7)", "أرقام السجلات (\u20661-5,7\u2069)");
    field(Cust_name, "Name", "الاسم");
    field(ID_number, "ID number", "رقم الهوية").setKeyFilter(web::KeyFilter::Digits);
    field(xjob_ID, "Job", "الوظيفة");
    field(SP_Name, "Sponsor (* any text)", "الكفيل (* أي نص)");
    field(Phone, "Phone", "الهاتف");
    field(Status, "Status", "الحالة");
    field(Sorting, "Sort by", "الترتيب حسب");
    // The order of these items is the order of kOrders in BuildWhere, where index 0 is the blank
    // item.
    SetItems(Sorting, {{"Customer number", "رقم النزيل"},
                       {"Customer name", "اسم النزيل"},
                       {"Nationality", "الجنسية"},
                       {"Job title", "الوظيفة"}});
    // This list has no blank item: its first entry already means no filter, which is why
    // BuildWhere compares the index with 1 and 2 instead of calling Chosen.
    Status.setItems({PickLangText("All records", "كل السجلات"), PickLangText("Blocked only", "المحظورون فقط"),
                     PickLangText("Non-blocked only", "غير المحظورين فقط")});
    Status.setItemIndex(0);
}

void TCustomerListCRI::Load() {
    FillList(xjob_ID, "SELECT Item_Id, Name_a, Name_e FROM Lists WHERE Hotel_ID = ? AND List_Id = 7 ORDER BY Item_Id",
             "Item_Id", "Name_a", "Name_e", {UniMainModule().CurrentHotelID});
}

void TCustomerListCRI::BuildWhere(TCriteriaResult& r) {
    db::Statement& w = r.Where;
    if (!IsEmptyText(Cust_id.text())) {
        // The Or terms are built apart and handed over as one condition, so the other filters
        // apply to the list as a whole.
        const db::Statement ids = RangeListBound(Cust_id.text(), "C.Cust_id");
        AddBoundCondition(w, ids.sql, ids.params);
    }
    // The typed text is the whole pattern, with no wildcard put around it, unlike the sponsor and
    // the phone below.
    if (!IsEmptyText(Cust_name.text())) AddBoundCondition(w, "C.Cust_name Like ?", {Cust_name.text()});
    if (auto id = BoxNumber(ID_number, "ID number", "رقم الهوية"))
        AddBoundCondition(w, "C.ID_number = ?", {static_cast<long long>(*id)});
    if (Chosen(xjob_ID)) AddBoundCondition(w, "C.Job_id = ?", {static_cast<long long>(CodeNumber(xjob_ID))});
    // A star stands for any text and both ends are open: "Al*Co" searches for "%Al%Co%".
    if (!IsEmptyText(SP_Name.text()))
        AddBoundCondition(w, "C.SP_name Like ?", {"%" + ReplaceText(SP_Name.text(), "*", "%") + "%"});
    if (!IsEmptyText(Phone.text())) {
        const std::string p = "%" + Phone.text() + "%";
        // One entry is looked for in all three phone columns, so the same pattern is bound three
        // times.
        AddBoundCondition(w, "(C.Phone_1 Like ?) Or (C.Phone_2 Like ?) Or (C.Phone_3 Like ?)", {p, p, p});
    }
    if (Status.itemIndex() == 1) AddBoundCondition(w, "C.Is_blocked <> 0");
    // A null flag counts as not blocked, so those guests are listed here.
    if (Status.itemIndex() == 2) AddBoundCondition(w, "COALESCE(C.Is_blocked, 0) = 0");
    static const char* const kOrders[] = {"", "C.Cust_id", "C.Cust_name,C.Cust_id",
                                          "C.National_id,C.Cust_name,C.Cust_id", "C.Job_id,C.Cust_name,C.Cust_id"};
    const int sort = Sorting.itemIndex();
    // The blank item and an index outside the table give no order text. "Nationality", index 3,
    // sorts by nationality and then by name and number to keep the order steady.
    r.OrderText = sort > 0 && sort < 5 ? kOrders[sort] : "";
}

// ---- Daily reports -------------------------------------------------------------------------------

namespace {

// Groups the report keys that share the same filter columns and fixed conditions.
enum class DailyKind { RentTransactions, RoomReport, Rental, UnitsDebits, Tax, Other };

// Any key not named here becomes Other, which hides the unit, user and customer boxes and adds no
// conditions. A new daily report therefore needs its key here and, for a new kind, its columns in
// dailyColumns.
DailyKind dailyKind(std::string_view key) {
    const std::string k = Trim(key);
    if (SameText(k, "Daily_rent_transactions")) return DailyKind::RentTransactions;
    if (SameText(k, "Daily_room_report")) return DailyKind::RoomReport;
    if (SameText(k, "Daily_rental") || SameText(k, "Weekly_rental") || SameText(k, "Monthly_Rental"))
        return DailyKind::Rental;
    if (SameText(k, "Units_debits")) return DailyKind::UnitsDebits;
    // The tourism fee is a tax of the checked-out stays like the others, asked for the same period.
    if (SameText(k, "Tax_transactions") || SameText(k, "TaxBlad_transactions") ||
        SameText(k, "TaxBlad_transactionsCSV") || SameText(k, "Tax_Tourism_transactions"))
        return DailyKind::Tax;
    return DailyKind::Other;
}

// The columns a key's conditions use; empty: the key does not filter by it.
struct DailyColumns {
    // The members are table aliases and columns as the report's query writes them, and are joined
    // into the SQL text.
    const char* Unit;
    const char* Customer;
    const char* User;
    const char* Date;
};

DailyColumns dailyColumns(DailyKind kind) {
    switch (kind) {
        case DailyKind::RentTransactions: return {"U.Unit_ID", "C.Cust_id", "A.User_id", "B.Date_in"};
        case DailyKind::RoomReport: return {"Bills_b.Unit_id", "Bills_b.Cust_id", "Bills_b.User_id", "Bills_b.Date_in"};
        case DailyKind::Rental: return {"MyTable.Unit_ID", "MyTable.Cust_id", "", "MyTable.Date_in"};
        case DailyKind::UnitsDebits: return {"Bills_b.Unit_ID", "Bills_b.Cust_id", "", "Bills_b.Date_in"};
        // Taxes are counted on the day the stay ended, so the period applies to Date_out; the
        // other kinds filter on Date_in.
        case DailyKind::Tax: return {"U.Unit_ID", "", "A.User_id", "B.Date_out"};
        case DailyKind::Other: break;
    }
    return {"", "", "", ""};
}

}  // namespace

TDailyCRI::TDailyCRI() : TCriteriaForm("Daily Rental Transactions", "حركات التأجير اليومية", {true, true}) {
    field(xUnitID, "Unit", "الوحدة");
    field(User_id, "User", "المستخدم");
    // The name is shown for information only: this dialog filters by the customer number, and the
    // picker fills in both.
    CustomerName.setReadOnly(true);
}

// Must run before OK, as BuildWhere reads the stored key. It hides the boxes whose column is empty
// for this kind of report, so the user is not offered a filter that would do nothing.
void TDailyCRI::SetReportKey(std::string_view key) {
    key_ = std::string(key);
    const DailyColumns c = dailyColumns(dailyKind(key));
    xUnitID.setVisible(*c.Unit != '\0');
    User_id.setVisible(*c.User != '\0');
    PCustomer.setVisible(*c.Customer != '\0');
}

// The lists are filled whatever the report key, even for boxes that SetReportKey has hidden.
void TDailyCRI::Load() {
    FillUnits(xUnitID);
    FillUsers(User_id);
}

void TDailyCRI::BuildWhere(TCriteriaResult& r) {
    const DailyKind kind = dailyKind(key_);
    const DailyColumns c = dailyColumns(kind);
    db::Statement& w = r.Where;
    // Leaves the condition empty, but the result still carries the period that btnOkClick copied
    // before.
    if (kind == DailyKind::Other) return;
    if (kind == DailyKind::RoomReport) AddBoundCondition(w, "Bills_b.Checked_out = 0");
    // A checked-out flag is true as "<> 0" on both engines, whatever literal wrote it.
    if (kind == DailyKind::Tax) AddBoundCondition(w, "A.Checked_out <> 0");
    // Needs no test of c.Unit: the kinds that get past the return above all have a unit column.
    if (Chosen(xUnitID)) AddBoundCondition(w, std::string(c.Unit) + " = ?", {CodeText(xUnitID)});
    if (*c.Customer) AddCustomerId(w, c.Customer);
    if (*c.User && Chosen(User_id)) {
        // The list's own hotel's user: a row written by a user of another hotel carries the same number.
        const std::string column(c.User), row = column.substr(0, column.find('.'));
        AddBoundCondition(w, column + " = ? AND " + BillWriterHotel(row) + " = " + row + ".Hotel_id",
                          {static_cast<long long>(CodeNumber(User_id))});
    }
    AddDateConditions(w, c.Date);
    // Rows closed by a change of room are not rents of the day.
    if (kind == DailyKind::RentTransactions) AddBoundCondition(w, "B.Remark_id <> 3");
    if (kind == DailyKind::RoomReport) r.OrderText = "Bills_b.User_Id";
    // The rental kinds are ordered by arrival date and time. A kind not named in these lines gets
    // no order text from the dialog.
    if (kind == DailyKind::Rental) r.OrderText = "MyTable.Date_in, MyTable.Time_in";
}

// ---- Money transactions --------------------------------------------------------------------------

TMoneytransactionsCRI::TMoneytransactionsCRI()
    : TCriteriaForm("Money Transactions Report", "تقرير الحركات المالية", {true, true}) {
    field(PayMethodID, "Pay method", "طريقة الدفع");
    field(VoucherTypeID, "Voucher type", "نوع السند");
    field(User_id, "User", "المستخدم");
    field(expenseTypeID, "Expense type", "نوع المصروف");
    field(FromVoucherID, "From voucher no.", "من سند رقم").setKeyFilter(web::KeyFilter::Digits);
    field(ToVoucherID, "To voucher no.", "إلى سند رقم").setKeyFilter(web::KeyFilter::Digits);
}

void TMoneytransactionsCRI::Load() {
    const int hotel = UniMainModule().CurrentHotelID;
    // Pay methods and voucher types are read without a hotel term, while users and expense types
    // belong to the current hotel.
    FillList(PayMethodID, "SELECT Pay_method, Name_a, Name_e FROM PayMethods ORDER BY Pay_method", "Pay_method",
             "Name_a", "Name_e");
    FillList(VoucherTypeID, "SELECT Voucher_type, Name_a, Name_e FROM VoucherTypes ORDER BY Voucher_type",
             "Voucher_type", "Name_a", "Name_e");
    FillUsers(User_id);
    FillList(expenseTypeID,
             "SELECT Item_Id, Name_a, Name_e FROM Lists WHERE Hotel_ID = ? AND List_Id = 11 ORDER BY Item_Id",
             "Item_Id", "Name_a", "Name_e", {hotel});
}

void TMoneytransactionsCRI::BuildWhere(TCriteriaResult& r) {
    const bool typed = Chosen(VoucherTypeID);
    // Is 0 when no type is chosen, and 0 is also a voucher type. That is why the tests below ask
    // typed as well.
    const long long type = CodeNumber(VoucherTypeID);
    // An empty box counts as 0 and sets no bound, so the number range may be open at either end.
    const long long first = BoxNumber(FromVoucherID, "From voucher no.", "من سند رقم").value_or(0);
    const long long last = BoxNumber(ToVoucherID, "To voucher no.", "إلى سند رقم").value_or(0);
    // Voucher numbers run per type: a number bound means nothing without one.
    if ((first > 0 || last > 0) && !typed) throw web::UserError("Select voucher type.", "اختر نوع السند.");
    // Compared only when both bounds are given; 20 to 10 would find nothing, so the user is told
    // instead.
    if (first > 0 && last > 0 && first > last)
        throw web::UserError("The first voucher number is above the last.", "رقم السند الأول أكبر من الأخير.");

    // Which vouchers: every one of a stay and of a reservation (bill id minus the reservation's
    // number), and those without a bill (deposits, draws, expenses; only the types that have them
    // when a type is chosen). A stay's voucher need not lie inside one of its rows: a deposit taken
    // while the stay was still a reservation moves to the bill with its earlier date, and a debt may
    // be settled after the check-out. The cash book counts them all, and so does this report; the
    // report's query puts each on one row of its stay for the unit it shows.
    db::Statement& w = r.Where;
    // Assigns the text instead of adding to it, so it must stay the first condition. Type 4 gets
    // this term and lists only vouchers with a bill or reservation; type 3, or no type at all,
    // also lists those without one.
    if (typed && type != 2 && type != 3 && type != 6 && type != 7) w.sql = "(COALESCE(v.Bill_id, 0) <> 0)";
    // The filters hold for every kind alike: a chosen guest, user or pay method shows only its own
    // vouchers, and a deleted voucher none.
    if (Chosen(PayMethodID))
        AddBoundCondition(w, "v.Pay_method = ?", {static_cast<long long>(CodeNumber(PayMethodID))});
    // The name must match in full here. If the number box is filled too, both conditions apply.
    if (!IsEmptyText(CustomerName.text())) AddBoundCondition(w, "C.Cust_name = ?", {Trim(CustomerName.text())});
    AddCustomerId(w, "C.Cust_Id");
    AddDateConditions(w, "V.Voucher_date");
    // A user of this hotel: not the user of another hotel with the same number (a group payment's share).
    if (Chosen(User_id))
        AddBoundCondition(w, "v.User_id = ? AND " + VoucherWriterHotel("v") + " = v.Hotel_id",
                          {static_cast<long long>(CodeNumber(User_id))});
    if (Chosen(expenseTypeID))
        AddBoundCondition(w, "v.ExpenseType = ?", {static_cast<long long>(CodeNumber(expenseTypeID))});
    // Added for type 0 as well, since typed and not the number decides.
    if (typed) AddBoundCondition(w, "V.Voucher_type = ?", {type});
    if (first > 0) AddBoundCondition(w, "V.Voucher_ID >= ?", {first});
    if (last > 0) AddBoundCondition(w, "V.Voucher_ID <= ?", {last});
    AddBoundCondition(w, "V.Deleted = 0");
    // Groups the rows by cashier and voucher type and puts the numbers in rising order within each
    // group.
    r.OrderText = "secUsers.User_name ,VoucherTypes.Name_e,  V.Voucher_id asc";
}

// ---- Transfer vouchers ---------------------------------------------------------------------------

TTransfer_vouchers_reportCRI::TTransfer_vouchers_reportCRI()
    : TCriteriaForm("  Transfer Vouchers ", "تقرير التحويلات المالية", {false, true}) {
    field(From_User_id, "From user", "من المستخدم");
    field(To_User_id, "To user", "إلى المستخدم");
}

void TTransfer_vouchers_reportCRI::Load() {
    // Both boxes get the narrower user list, without the rows whose Parent_ID is not above 0.
    FillUsers(From_User_id, true);
    FillUsers(To_User_id, true);
}

void TTransfer_vouchers_reportCRI::BuildWhere(TCriteriaResult& r) {
    // Unlike most filters in these dialogs, both users are required, and so are both dates; a
    // missing one stops the OK before any condition is built.
    if (!Chosen(From_User_id) || !Chosen(To_User_id))
        throw web::UserError("Incorrect user name.", "اسم المستخدم غير صحيح.");
    if (DateFrom() <= 0 || DateTo() <= 0) throw web::UserError("Incorrect date.", "التاريخ غير صحيح.");
    db::Statement& w = r.Where;
    AddBoundCondition(w, "CashTransfer.Deleted = 0");
    AddBoundCondition(w, "CashTransfer.User_ID_From = ?", {static_cast<long long>(CodeNumber(From_User_id))});
    AddBoundCondition(w, "CashTransfer.User_ID_To = ?", {static_cast<long long>(CodeNumber(To_User_id))});
    // Both ends are set by now, so this adds a lower and an upper bound.
    AddDateConditions(w, "CashTransfer.Transfer_date");
}

// ---- Insurance cost ------------------------------------------------------------------------------

TInsurance_cost_reportCRI::TInsurance_cost_reportCRI()
    : TCriteriaForm("Insurance Cost Report", "تقرير الخصومات التأمينية", {true, true}) {
    field(insurance_type_ID, "Insurance discount type", "نوع الخصم التأميني");
    field(xUnitID, "Unit", "الوحدة");
}

void TInsurance_cost_reportCRI::Load() {
    FillList(insurance_type_ID,
             "SELECT Item_Id, Name_a, Name_e FROM Lists WHERE Hotel_ID = ? AND List_Id = 10 ORDER BY Item_Id",
             "Item_Id", "Name_a", "Name_e", {UniMainModule().CurrentHotelID});
    // Units are offered by id and filtered below on the stay row's unit, not on the damage row.
    FillUnits(xUnitID);
}

void TInsurance_cost_reportCRI::BuildWhere(TCriteriaResult& r) {
    db::Statement& w = r.Where;
    // Added whatever the user picks: it relates the damage's date and time to the stay row b,
    // whose unit the filter below reads.
    AddBoundCondition(w, StayWindowSql("d.Damage_date", "d.Damage_time", "b"));
    // The damage row names its discount type; the list row joined to it carries only the name.
    if (Chosen(insurance_type_ID))
        AddBoundCondition(w, "d.InsuranceCostID = ?", {static_cast<long long>(CodeNumber(insurance_type_ID))});
    AddCustomerId(w, "cust.Cust_id");
    if (Chosen(xUnitID)) AddBoundCondition(w, "b.Unit_id = ?", {CodeText(xUnitID)});
    AddDateConditions(w, "d.Damage_date");
}

// ---- Phone calls ---------------------------------------------------------------------------------

TPhone_callsCRI::TPhone_callsCRI()
    : TCriteriaForm("In Details Phone calls invoices", "فواتير المكالمات الهاتفية بالتفصيل", {false, true}) {
    using web::tr;
    // This box takes a full line of two fields and the gap between them, so that each later check
    // box has its own field beside it.
    C1.setCaption(tr("Specific period", "فترة محددة")).setWidth(2 * fieldWidth_ + 12);
    C2.setCaption(tr("Specific rooms", "غرف محددة")).setWidth(fieldWidth_);
    field(F2, "Units (101-105,110)", "الوحدات (\u2066101-105,110\u2069)");
    C3.setCaption(tr("Specific guest", "نزيل محدد")).setWidth(fieldWidth_);
    field(Cust_id, "Guest", "النزيل");
    C4.setCaption(tr("Specific invoices", "فواتير محددة")).setWidth(fieldWidth_);
    field(F4, "Invoices (1-5,7)", "الفواتير (\u20661-5,7\u2069)");
    for (web::CheckBox* c : {&C1, &C2, &C3, &C4}) c->onChange = [this] { ChecksChanged(); };
    // The period starts unset: the calls of every day unless the user asks for a period.
    SetDates(0, 0);
    // Called once by hand so the fields start in the state that matches the check boxes; later
    // changes come through onChange.
    ChecksChanged();
}

void TPhone_callsCRI::Load() {
    // The guests' names serve both languages, and the list is sorted by name while the code stays
    // the guest's number.
    FillList(Cust_id, "SELECT Cust_id, Cust_name FROM Customers WHERE Hotel_ID = ? ORDER BY Cust_name", "Cust_id",
             "Cust_name", "Cust_name", {UniMainModule().CurrentHotelID});
}

// Keeps each field usable only while its box is checked. Values in a disabled field stay there, so
// BuildWhere tests the check boxes and not the fields.
void TPhone_callsCRI::ChecksChanged() {
    PDates.setEnabled(C1.checked());
    for (web::Button* b : {&FromDate, &FromDateH, &ToDate, &ToDateH}) b->setEnabled(C1.checked());
    F2.setEnabled(C2.checked());
    Cust_id.setEnabled(C3.checked());
    F4.setEnabled(C4.checked());
}

void TPhone_callsCRI::BuildWhere(TCriteriaResult& r) {
    // Which services are calls (imported ones and those the check-out books) is the report's own
    // filter; the dialog only narrows the calls down.
    db::Statement& w = r.Where;
    if (C1.checked()) {
        if (DateFrom() <= 0 || DateTo() <= 0) throw web::UserError("Incorrect Date.", "التاريخ غير صحيح.");
        AddBoundCondition(w, "(bills_c.Service_date >= ?) And (bills_c.Service_date <= ?)", {DateFrom(), DateTo()});
    } else {
        // Clears the period that btnOkClick copied: a user may have picked dates and then
        // unchecked the box, and the report must not print a period it did not apply.
        r.DateFrom = r.DateTo = 0;
        r.DateFromText.clear();
        r.DateToText.clear();
    }
    if (C2.checked()) {
        // Blanks are dropped here instead of splitting, so "101 - 105, 110" gives "101-105" and
        // "110".
        const std::vector<std::string> items = rangeItems(F2.text(), false);
        if (items.empty()) throw web::UserError("Incorrect  number of units.", "أرقام الوحدات غير صحيحة.");
        db::Statement units;
        for (const std::string& item : items) {
            if (!units.sql.empty()) units.sql += " Or ";
            const auto dash = item.find('-');
            if (dash == std::string::npos) {
                // Unit ids are bound as text without a number check, so ids with letters work:
                // "A1-A5" becomes Between with "A1" and "A5".
                units.sql += "(bills_b.Unit_id = ?)";
                units.params.emplace_back(item);
            } else {
                units.sql += "(bills_b.Unit_id Between ? And ?)";
                units.params.emplace_back(item.substr(0, dash));
                units.params.emplace_back(item.substr(dash + 1));
            }
        }
        // The terms were collected in a statement of their own, so their parameters stay together
        // and in the order of their question marks.
        AddBoundCondition(w, units.sql, units.params);
    }
    // A checked box with no guest chosen adds no condition, whereas the checks for units and
    // invoices refuse an empty field.
    if (C3.checked() && Chosen(Cust_id))
        AddBoundCondition(w, "customers.Cust_id = ?", {static_cast<long long>(CodeNumber(Cust_id))});
    if (C4.checked()) {
        // Tested here so that an empty field gets this dialog's message and not the general one of
        // RangeListBound.
        if (IsEmptyText(F4.text())) throw web::UserError("Incorrect  number of bills.", "أرقام الفواتير غير صحيحة.");
        const db::Statement bills = RangeListBound(F4.text(), "bills_c.Bill_id");
        AddBoundCondition(w, bills.sql, bills.params);
    }
    // Newest calls come first.
    r.OrderText = "bills_c.Service_date DESC, bills_c.Service_time DESC";
}

// ---- Reservations list ---------------------------------------------------------------------------

TReservations_listCRI::TReservations_listCRI() : TCriteriaForm("Reservations List", "كشف بالحجوزات", {true, true}) {
    field(xUnitID, "Unit", "الوحدة");
    field(RateTypes, "Rate type", "نوع الإيجار");
    // The position of each item is looked up in kRateCodes below, so the two lists must change
    // together.
    SetItems(RateTypes, {{"Daily", "يومي"}, {"Monthly", "شهري"}, {"Yearly", "سنوي"}});
}

void TReservations_listCRI::Load() {
    FillUnits(xUnitID);
}

void TReservations_listCRI::BuildWhere(TCriteriaResult& r) {
    const int hotel = UniMainModule().CurrentHotelID;
    db::Statement& w = r.Where;
    // Customers and reservations are each held to the current hotel, as their numbers may repeat
    // in another hotel.
    AddBoundCondition(w, "Customers.Hotel_ID = ?", {hotel});
    AddBoundCondition(w, "Reservations.Hotel_ID = ?", {hotel});
    AddBoundCondition(w, "Reservations.Deleted = 0");
    if (Chosen(xUnitID)) AddBoundCondition(w, "Reservations.Unit_id = ?", {CodeText(xUnitID)});
    AddCustomerId(w, "Reservations.Cust_id");
    // The typed name is used as the Like pattern as it stands, and it applies together with the
    // number if both are filled.
    if (!IsEmptyText(CustomerName.text()))
        AddBoundCondition(w,
                          "Reservations.Cust_id IN (SELECT Customers.Cust_id FROM Customers WHERE "
                          "Customers.Hotel_ID = ? AND Customers.Cust_name Like ?)",
                          {hotel, CustomerName.text()});
    AddDateConditions(w, "Reservations.Date_in");
    static const int kRateCodes[] = {0, 0, 2, 3};  // after the blank item: daily, monthly, yearly
    const int rate = RateTypes.itemIndex();
    // The blank item must not reach the table: its entry is 0, the code of daily, and would hide
    // the other reservations. "Monthly" is index 2 and gives code 2.
    if (rate > 0 && rate < 4) AddBoundCondition(w, "Reservations.Rate_type = ?", {kRateCodes[rate]});
}

// ---- Services ------------------------------------------------------------------------------------

TServices_reportCRI::TServices_reportCRI() : TCriteriaForm("Services Report", "تقرير الخدمات", {true, true}) {
    field(Service_ID, "Service", "الخدمة");
    field(xUnitID, "Unit", "الوحدة");
}

void TServices_reportCRI::Load() {
    FillList(Service_ID,
             "SELECT Item_Id, Name_a, Name_e FROM Lists WHERE Hotel_ID = ? AND List_Id = 5 ORDER BY Item_Id", "Item_Id",
             "Name_a", "Name_e", {UniMainModule().CurrentHotelID});
    FillUnits(xUnitID);
}

void TServices_reportCRI::BuildWhere(TCriteriaResult& r) {
    const int hotel = UniMainModule().CurrentHotelID;
    db::Statement& w = r.Where;
    // Adds the hotel condition for the four table aliases at once; the aliases must be the ones
    // the report's query uses.
    const db::Statement terms = HotelTerms({"c", "b", "a", "cust"}, hotel);
    AddBoundCondition(w, terms.sql, terms.params);
    // Relates the service's date and time to the stay row b, so that the unit filter below works
    // on the row that fits the service.
    AddBoundCondition(w, StayWindowSql("c.Service_date", "c.Service_time", "b"));
    AddBoundCondition(w, "c.Bill_Id = b.Bill_id");
    AddCustomerId(w, "cust.Cust_id");
    // The name is matched through a subquery on the hotel's guests, with the hotel bound before
    // the name as the question marks stand.
    if (!IsEmptyText(CustomerName.text()))
        AddBoundCondition(w,
                          "cust.Cust_id IN (SELECT Customers.Cust_id FROM Customers WHERE Customers.Hotel_ID = ? AND "
                          "Customers.Cust_name Like ?)",
                          {hotel, CustomerName.text()});
    // The service row names its service; the list row joined to it carries only the name.
    if (Chosen(Service_ID)) AddBoundCondition(w, "c.Service_id = ?", {static_cast<long long>(CodeNumber(Service_ID))});
    if (Chosen(xUnitID)) AddBoundCondition(w, "b.Unit_id = ?", {CodeText(xUnitID)});
    AddDateConditions(w, "c.Service_date");
}

// ---- Units transfer list -------------------------------------------------------------------------

TUnits_transfer_listCRI::TUnits_transfer_listCRI()
    : TCriteriaForm("Unit Transfer List", "قائمة التحويل بين الغرف", {false, true}) {
    field(xUnitID, "Unit", "الوحدة");
    field(User_id, "User", "المستخدم");
}

void TUnits_transfer_listCRI::Load() {
    FillUnits(xUnitID);
    FillUsers(User_id);
}

void TUnits_transfer_listCRI::BuildWhere(TCriteriaResult& r) {
    db::Statement& w = r.Where;
    // Rows after a bill's first are the ones a change of room opened.
    AddBoundCondition(w, "B.Row_ID > 1");
    // Filters on the user and, below, the unit of the row opened by the change, which is the unit
    // moved to and not the one left.
    if (Chosen(User_id)) AddBoundCondition(w, "B.User_id = ?", {static_cast<long long>(CodeNumber(User_id))});
    if (Chosen(xUnitID)) AddBoundCondition(w, "B.Unit_ID = ?", {CodeText(xUnitID)});
    AddDateConditions(w, "B.Date_in");
    r.OrderText = "B.Time_in, B.Time_out";
}

// ---- Date ----------------------------------------------------------------------------------------

TDateCRI::TDateCRI() : TCriteriaForm("Date", "التاريخ", {}) {
    using web::tr;
    for (web::Panel* p : {&P1, &P2, &P3}) p->setLayout(web::Layout::Row, 8).setWidth(2 * fieldWidth_ + 12);
    MaskEdit1.setLabel(tr("Date", "التاريخ")).setWidth(150);
    DateRange_a.setLabel(tr("From", "من")).setWidth(150);
    DateRange_b.setLabel(tr("To", "إلى")).setWidth(150);
    // The boxes are read-only because their text comes from PickedDate, which keeps it in step
    // with the number stored in dates_.
    for (web::Edit* e : {&MaskEdit1, &DateRange_a, &DateRange_b}) e->setReadOnly(true).setMaxLength(10);
    for (web::Button* b : {&btnDate, &btnPickDate_a, &btnPickDate_b}) b->setCaption("...").setIcon("▦").setWidth(56);
    xUnit_ID.setLabel(tr("Unit", "الوحدة")).setWidth(150).setMaxLength(15);
    // The argument is an index into dates_: 0 for the single date, 1 for the start and 2 for the
    // end.
    btnDate.onClick = [this] { pick(0); };
    btnPickDate_a.onClick = [this] { pick(1); };
    btnPickDate_b.onClick = [this] { pick(2); };
    // Starts with a single date and no unit; OpenDateCri sets the mode again before the dialog is
    // shown.
    SetMode(false, false);
}

// Exactly one of the two date panels is visible afterwards. BuildWhere reads the mode back from
// that visibility, so no separate flag is kept.
void TDateCRI::SetMode(bool rangeMode, bool showUnit) {
    P1.setVisible(!rangeMode);
    P2.setVisible(rangeMode);
    P3.setVisible(showUnit);
}

void TDateCRI::pick(int box) {
    PickDatePair(
        [this, box](int gregorian, int) {
            // The picker may outlive the dialog, so the form is checked before it is used.
            if (FormAlive(this)) PickedDate(box, gregorian);
        },
        false);
}

void TDateCRI::PickedDate(int box, int date) {
    // Ignores an unknown box and an empty date, which protects the array access below and keeps
    // the earlier choice.
    if (box < 0 || box > 2 || date <= 0) return;
    dates_[box] = date;
    web::Edit* boxes[] = {&MaskEdit1, &DateRange_a, &DateRange_b};
    boxes[box]->setText(DateIntToDashText(date, SessionIsRTL()));
}

// Gives back dates, their texts and a unit instead of SQL conditions, so the caller has to apply
// them itself. The dialog is built without the shared date panel, so btnOkClick has put no period
// in the result.
void TDateCRI::BuildWhere(TCriteriaResult& r) {
    const bool single = P1.visible();
    if ((single && IsEmptyText(MaskEdit1.text())) ||
        (!single && (IsEmptyText(DateRange_a.text()) || IsEmptyText(DateRange_b.text()))))
        throw web::UserError("Please enter date or date range.", "من فضلك أدخل التاريخ أو مجال الفترة.");
    // Only the shown boxes count: a date picked before the mode changed is not the user's choice.
    const int from = single ? dates_[0] : dates_[1];
    r.DateFrom = from;
    r.DateFromText = single ? MaskEdit1.text() : DateRange_a.text();
    // With a single date the end is left at the result's initial value; the caller gets just
    // DateFrom.
    if (!single) {
        r.DateTo = dates_[2];
        r.DateToText = DateRange_b.text();
    }
    // A unit counts only while its panel is shown, and an empty box leaves the result without one.
    if (P3.visible() && !IsEmptyText(xUnit_ID.text())) r.UnitIdText = Trim(xUnit_ID.text());
}

// ---- Openers -------------------------------------------------------------------------------------

void OpenCustomerListCri(TCriteriaCallback callback) {
    // The openers pass no prepare function unless the dialog has a mode to set, as the daily and
    // the date dialogs do.
    openCriteria<TCustomerListCRI>(std::move(callback));
}
void OpenMoneyTransactionsCri(TCriteriaCallback callback) {
    openCriteria<TMoneytransactionsCRI>(std::move(callback));
}
void OpenTransferVouchersCri(TCriteriaCallback callback) {
    openCriteria<TTransfer_vouchers_reportCRI>(std::move(callback));
}
void OpenInsuranceCostCri(TCriteriaCallback callback) {
    openCriteria<TInsurance_cost_reportCRI>(std::move(callback));
}
void OpenPhoneCallsCri(TCriteriaCallback callback) {
    openCriteria<TPhone_callsCRI>(std::move(callback));
}
void OpenReservationsListCri(TCriteriaCallback callback) {
    openCriteria<TReservations_listCRI>(std::move(callback));
}
void OpenServicesReportCri(TCriteriaCallback callback) {
    openCriteria<TServices_reportCRI>(std::move(callback));
}
void OpenUnitsTransferListCri(TCriteriaCallback callback) {
    openCriteria<TUnits_transfer_listCRI>(std::move(callback));
}

// One dialog serves several daily reports: the key decides its boxes and conditions, and the
// captions replace the heading set by the constructor.
void OpenDailyCri(TCriteriaCallback callback, std::string_view CaptionArabic, std::string_view CaptionEnglish,
                  std::string_view ReportKey) {
    // Capturing by reference is sound because openCriteria calls this function before it returns
    // and does not keep it.
    openCriteria<TDailyCRI>(std::move(callback), [&](TDailyCRI& d) {
        d.lblCap.setCaption(Trim(PickLangText(CaptionEnglish, CaptionArabic)));
        d.SetReportKey(ReportKey);
    });
}

void OpenDateCri(TCriteriaCallback callback, std::string_view CaptionArabic, std::string_view CaptionEnglish,
                 bool RangeMode, bool ShowUnit) {
    openCriteria<TDateCRI>(std::move(callback), [&](TDateCRI& d) {
        d.lblCap.setCaption(Trim(PickLangText(CaptionEnglish, CaptionArabic)));
        // Set before the dialog is shown, so the user sees just the panels this report needs.
        d.SetMode(RangeMode, ShowUnit);
    });
}

// These entries open the dialogs from the form catalogue with an empty callback: OK still checks
// the entries, but no report follows.
VW_CATALOGUE_FORM(TCustomerListCRI, [] { OpenCustomerListCri({}); });
// The key is needed here too, as without it the dialog would treat the report as Other and add no
// conditions.
VW_CATALOGUE_FORM(TDailyCRI, [] {
    OpenDailyCri({}, "حركات التأجير اليومية", "Daily rent transactions", "Daily_rent_transactions");
});
VW_CATALOGUE_FORM(TMoneytransactionsCRI, [] { OpenMoneyTransactionsCri({}); });
VW_CATALOGUE_FORM(TTransfer_vouchers_reportCRI, [] { OpenTransferVouchersCri({}); });
VW_CATALOGUE_FORM(TInsurance_cost_reportCRI, [] { OpenInsuranceCostCri({}); });
VW_CATALOGUE_FORM(TPhone_callsCRI, [] { OpenPhoneCallsCri({}); });
VW_CATALOGUE_FORM(TReservations_listCRI, [] { OpenReservationsListCri({}); });
VW_CATALOGUE_FORM(TServices_reportCRI, [] { OpenServicesReportCri({}); });
VW_CATALOGUE_FORM(TUnits_transfer_listCRI, [] { OpenUnitsTransferListCri({}); });
// Opened with range and unit both on, which shows the two range boxes and the unit box and hides
// the single date.
VW_CATALOGUE_FORM(TDateCRI, [] { OpenDateCri({}, "النزلاء المغادرين", "Leaving customers", true, true); });
