/*
 * Builds customer queries from optional search fields and runs them for the list, its filter
 * dialog and the finder. Both dialogs collect conditions in a TCustFilter, where the order of the
 * values must follow the order of the "?" marks. The list keeps its filter, sort mode and optional
 * starting customer between readings, and LoadCustomers turns these three into one statement.
 * Find, Go to and a save end in ShowCustomer, which may move the starting place and read again.
 * Dialog answers come back through callbacks, so later steps run there and not after the opener's
 * call.
 */
#include "shell/customer_list.h"

#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "foundation/sql_builders.h"
#include "foundation/text_utils.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "shell/control_helpers.h"
#include "shell/customer_editor.h"
#include "shell/customer_helpers.h"
#include "shell/form_setup.h"
#include "shell/master_data.h"
#include "shell/question_forms.h"

namespace {

// One key serves the permission checks for opening and deleting as well as the binding of the
// form, so these must change together.
constexpr const char* kCustomerListScreen = "Cust_List";

// Our own.
constexpr TLangText kBadIdNumber{"The ID number must be digits only.", "رقم الهوية يجب أن يكون أرقاما فقط."};

// The engine's LIKE that ignores letter case, so that both engines find the same rows.
std::string likeOperator() {
    db::Connection* c = UniMainModule().Conn.Connection();
    // Without a connection the plain operator still gives a well-formed condition.
    return c ? c->dialect().likeCi() : "LIKE";
}

// The column goes into the SQL as it stands, so it must be a name written in the code, not typed
// text. Each call adds exactly one "?", for which the caller must supply one value. The escape
// character is a single backslash in the SQL, the same one that CustLikePattern puts before
// special characters.
std::string likeCondition(std::string_view column) {
    return std::string(column) + " " + likeOperator() + " ? ESCAPE '\\'";
}

// The code before ":" of a "code: name" item; 0 for none.
int comboCode(const web::ComboBox& combo) {
    // For "12: Driver" the colon is at index 2, so "12" is read and 12 returned. The empty item
    // that fillJobs puts first has no colon and gives 0, which adds no job condition.
    const std::string text = combo.text();
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) return 0;
    return VarAsIntSafe(db::Variant(text.substr(0, colon)));
}

// The jobs of the hotel as "code: name" items after an empty first item (no job chosen).
void fillJobs(web::ComboBox& combo) {
    FillComboFromSqlLang(combo,
                         "Select Item_Id, Name_a As NameA, Name_e As NameE From Lists where (Hotel_ID = ?) and "
                         "List_ID=7 Order By Item_Id",
                         "Item_Id", "NameA", "NameE", false, {shell::hotel()});
    // The items are copied, extended and set again. The blank entry has to be put in after the
    // fill, since the query returns only real jobs.
    std::vector<std::string> items = combo.items();
    items.insert(items.begin(), "");
    combo.setItems(std::move(items));
}

// The first characters of a long text, whole UTF-8 characters.
std::string firstChars(const std::string& text, std::size_t count) {
    // Counts only bytes that begin a character; UTF-8 continuation bytes have the form 10xxxxxx
    // and are passed over. The cut falls just before the first character beyond the limit. With
    // count 2, "aéb" is cut at byte 3 and gives "aé", although "é" takes two bytes. A text of
    // count characters or fewer comes back whole.
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == count) return text.substr(0, i);
    }
    return text;
}

}  // namespace

// ---- Filters -----------------------------------------------------------------------------------------

void TCustFilter::Add(std::string_view condition, db::Params values) {
    // Leaving before the values are appended matters: values without their condition would shift
    // every later value to the wrong "?".
    if (Trim(condition).empty()) return;
    AddCondition(condition, Where, true);
    // The new values go to the end because the new condition does too; the "?" marks are matched
    // by position.
    Params.insert(Params.end(), std::make_move_iterator(values.begin()), std::make_move_iterator(values.end()));
}

std::string CustLikePattern(std::string_view typed) {
    // Typed "50%*a" becomes "%50\%%a%": the percent sign is escaped, the star turns into a
    // wildcard, and the outer wildcards let the match start and end anywhere. Working byte by byte
    // does not harm UTF-8 text, as the special characters are ASCII and do not occur inside a
    // longer character. Empty text gives "%%", which matches any value that is not null, so
    // AddCustSearchConditions tests for blank text first.
    std::string out = "%";
    for (char c : typed) {
        if (c == '\\' || c == '%' || c == '_') {
            out += '\\';
            out += c;
        } else if (c == '*') {
            out += '%';
        } else {
            out += c;
        }
    }
    return out + "%";
}

void AddCustSearchConditions(TCustFilter& filter, std::string_view name, std::string_view idNumber, int jobCode,
                             std::string_view sponsor, std::string_view phone) {
    if (!Trim(name).empty()) filter.Add(likeCondition("Cust_name"), {CustLikePattern(name)});
    const std::string id = Trim(idNumber);
    if (!id.empty()) {
        std::optional<db::Currency> number;
        // Only pure digits reach the parser, so a sign or a decimal point is refused. The number
        // also stays unset when the parser cannot take the digits.
        if (id.find_first_not_of("0123456789") == std::string::npos) number = db::Currency::parse(id);
        // The next line reads the number without a test, so this call must leave the function by
        // an exception.
        if (!number) RefuseWith(kBadIdNumber);
        filter.Add("ID_number = ?", {*number});
    }
    if (jobCode != 0) filter.Add("Job_id = ?", {jobCode});
    if (!Trim(sponsor).empty()) filter.Add(likeCondition("SP_name"), {CustLikePattern(sponsor)});
    if (!Trim(phone).empty()) {
        // The condition has three "?" marks, so the same pattern is bound three times. The Or
        // terms rely on the brackets that Add puts round the whole condition; without them they
        // would break out of the And chain and bypass the other conditions, the hotel's included.
        const std::string pattern = CustLikePattern(phone);
        filter.Add("(" + likeCondition("Phone_1") + ") Or (" + likeCondition("Phone_2") + ") Or (" +
                       likeCondition("Phone_3") + ")",
                   {pattern, pattern, pattern});
    }
}

// ---- Openers -----------------------------------------------------------------------------------------

void OpenCustList() {
    // A missing user or right ends the call silently, with no message.
    if (!SessionHasUser() || !UniMainModule().CheckPermission(kCustomerListScreen, kActionOpen)) return;
    auto& list = web::session().instance<TCustList>();
    list.bindScreen(kCustomerListScreen);
    // Only the starting place is reset here; a filter or sort mode already held by the instance
    // still applies.
    list.LoadFromTop();
    list.show();
}

void OpenCustListFilter(TCustFilterCallback callback) {
    if (!SessionHasUser()) return;
    auto& dlg = web::create<TCustListFilter>();
    // The callback is moved into the handler because the answer arrives after this function has
    // returned. An empty callback is allowed.
    web::showModal(dlg, [callback = std::move(callback)](TCustListFilter& f, int result) {
        if (result == web::mrOk && callback) callback(f.Result);
    });
}

namespace {
// Common part of the two finder openers. Unlike the filter dialog, it passes on every result, a
// cancel included, so the callback must check for mrOk before it uses PickedCustId.
int openFind(TCustFindCallback callback, bool notBlocked, bool onlyRenting) {
    if (!SessionHasUser()) return 0;
    auto& dlg = web::create<TCustFind>();
    // Both inputs must be set before the dialog is shown, since btnRunClick reads them to build
    // its query.
    dlg.NotBlocked = notBlocked;
    dlg.OnlyRenting = onlyRenting;
    web::showModal(dlg, [callback = std::move(callback)](TCustFind& f, int result) {
        if (callback) callback(f, result);
    });
    // The return value says nothing about the choice; that reaches the caller only through the
    // callback.
    return 0;
}
}  // namespace

int OpenCustFind(TCustFindCallback callback, bool NotBlocked) {
    return openFind(std::move(callback), NotBlocked, false);
}

int OpenCustFindRenting(TCustFindCallback callback, bool NotBlocked) {
    return openFind(std::move(callback), NotBlocked, true);
}

// ---- List --------------------------------------------------------------------------------------------

TCustList::TCustList()
    : Fx("Fx", "CustList",
         {{1, "Can't delete this record because it exists in transactions.",
           "لايمكن إلغاء هذا السجل لأنه مستخدم في الحركات."},
          {2, "Attempt to delete customer record (@).", "سيتم إلغاء سجل النزيل (@)."},
          {3, "There are reservation records for customer. Do you want to continue?",
           "يوجد حجوزات لهذا النزيل ، هل تريد الإستمرار؟"},
          {4, "Find customer", "بحث عن نزيل"},
          {5, "Name", "الاسم"},
          {6, "No matched name found.", "لايوجد اسم مطابق للبحث."},
          {7, "Show specific record", "عرض سجل محدد"},
          {8, "Record no.", "رقم السجل"},
          {9, "The desired record not found.", "السجل المحدد غير موجود."}}) {
    using web::tr;
    setCaption(tr("Customers", "النزلاء"));
    setSize(880, 600);
    setLayout(web::Layout::Column, 6, 8);
    FormCap.setLayout(web::Layout::Row, 0, 6);
    lblCap.setCaption(tr("Customer Lists", "سجلات النزلاء"));
    PTools.setLayout(web::Layout::Wrap, 6).setStyleClass("toolbar");
    btnAdd.setCaption(tr("Add", "إضافة")).setIcon("+");
    btnEdit.setCaption(tr("Edit", "تعديل")).setIcon("✎");
    btnDelete.setCaption(tr("Delete", "حذف")).setIcon("✕");
    btnFind.setCaption(tr("Find", "بحث")).setIcon("🔍");
    btnGoto.setCaption(tr("Go to", "انتقال")).setIcon("➔");
    btnFilter.setCaption(tr("Filter", "تصفية"));
    btnSort.setCaption(tr("Sort", "ترتيب")).setDropdown(&pmSort);
    btnRefresh.setCaption(tr("Refresh", "تحديث")).setIcon("⟳");
    btnPrint.setCaption(tr("Print", "طباعة")).setVisible(false);
    btnClose.setCaption(tr("Close", "إغلاق")).setCancel(true).setIcon("⏻");
    mSortByNumber.setCaption(tr("Sort by record number", "ترتيب حسب رقم السجل"));
    mSortByName.setCaption(tr("Sort by name", "ترتيب حسب الاسم"));

    const bool arabic = SessionIsRTL();
    grdCust.setFlex(1);
    grdCust.addColumn("Cust_id", "#", 80).setFormat(web::fmt::plain());
    grdCust.addColumn("Cust_name", tr("Name", "الاسم"), 260);
    // The language is settled once, when the form is built. Both column names are aliases in the
    // LoadCustomers query and must stay the same in both places.
    grdCust.addColumn(arabic ? "NationalNameA" : "NationalNameE", tr("Nationality", "الجنسية"), 140);
    grdCust.addColumn("Is_blocked", tr("Blocked", "موقوف"), 70).setAlign("center");
    // The cut affects the display only; the data set keeps the full remark.
    grdCust.addColumn("Remarks", tr("Remarks", "ملاحظات"), 300).setFormat([](const db::Variant& v) {
        return firstChars(v.toString(), 200);
    });
    SetGridCheckColumns(grdCust, "Is_blocked");
    grdCust.setDataSet(dsCust);
    lblFilter.setStyleClass("muted");
    SetupForm(*this, {&Fx});

    btnAdd.onClick = [this] { btnAddClick(); };
    btnEdit.onClick = [this] { btnEditClick(); };
    btnDelete.onClick = [this] { btnDeleteClick(); };
    btnFind.onClick = [this] { btnFindClick(); };
    btnGoto.onClick = [this] { btnGotoClick(); };
    btnFilter.onClick = [this] { btnFilterClick(); };
    btnRefresh.onClick = [this] { LoadFromTop(); };
    btnClose.onClick = [this] { close(web::mrOk); };
    // A new order reads from the top because the old starting place was chosen for the other
    // order.
    mSortByNumber.onClick = [this] {
        SortMode = 0;
        LoadFromTop();
    };
    mSortByName.onClick = [this] {
        SortMode = 1;
        LoadFromTop();
    };
    // Double click and Enter can arrive while the list is empty, so both follow the state of the
    // Edit button.
    grdCust.onDblClick = [this] {
        if (btnEdit.enabled()) btnEditClick();
    };
    grdCust.onKeyPress = [this](const std::string& key) {
        if (key == "Enter" && btnEdit.enabled()) btnEditClick();
    };
}

namespace {
// The list's order, and the rows at or after a customer's place in it (the name's blank for none, so
// that both engines put customers without a name in the same place).
constexpr const char* kByName = "COALESCE(Customers.Cust_name, '')";
}  // namespace

void TCustList::LoadCustomers() {
    TUniMainModule& m = UniMainModule();
    // The left join keeps customers whose nationality has no matching entry. The hotel number is
    // bound twice, first for the join and then for the where clause.
    std::string sql =
        "Select Customers.Cust_id, Customers.Cust_name, Customers.National_id, Customers.Is_blocked, "
        "Customers.Remarks, Lists.Name_a as NationalNameA, Lists.Name_e as NationalNameE "
        "From Customers Left join Lists on ((Lists.Item_Id = Customers.National_id) and (Lists.List_id = 3) and "
        "(Lists.Hotel_id = ?)) where (Customers.Hotel_ID = ?)";
    db::Params params{m.CurrentHotelID, m.CurrentHotelID};
    // The filter's values must follow the two hotel numbers, as its "?" marks come after theirs.
    // The same conditions are also added to queries on Customers alone in ShowCustomer and
    // btnFindClick, so they may name only columns of that table.
    if (!Filter.empty()) {
        sql += " AND " + Filter.Where;
        params.insert(params.end(), Filter.Params.begin(), Filter.Params.end());
    }
    // Starting at number 7 named "Ali", the list takes all later names, and among those named
    // "Ali" only numbers from 7 up. The number breaks ties between equal names, so this test must
    // agree with the order by clause below.
    if (Start && SortMode == 1) {
        sql += std::string(" AND ((") + kByName + " > ?) Or ((" + kByName + " = ?) And (Customers.Cust_id >= ?)))";
        params.insert(params.end(), {Start->Name, Start->Name, Start->Id});
    } else if (Start) {
        sql += " AND (Customers.Cust_id >= ?)";
        params.emplace_back(Start->Id);
    }
    sql += SortMode == 1 ? std::string(" order by ") + kByName + ", Customers.Cust_id" : " order by Customers.Cust_id";
    // A long list holds its first rows (the grid says so); a query that fails leaves the rows shown before.
    std::optional<web::ListRows> rows = OpenMainListRows(m, sql, params);
    if (rows) dsCust.open(std::move(*rows));
    // The caption tells the user why rows may be absent. With a filter and a start at customer 12
    // it reads "Filtered list - From customer 12".
    std::string caption = Filter.empty() ? std::string() : web::tr("Filtered list", "قائمة مصفاة");
    if (Start) {
        const std::string from = web::tr("From customer ", "ابتداءً من النزيل ") + Start->Id.toString();
        caption = caption.empty() ? from : caption + " - " + from;
    }
    lblFilter.setCaption(caption);
    showButtons();
}

void TCustList::LoadFromTop() {
    // Must come before the reading, which would otherwise turn the old start into a condition
    // again.
    Start.reset();
    LoadCustomers();
}

bool TCustList::ShowCustomer(db::Currency custId) {
    // A row already held is selected without a query, and the list keeps its starting place.
    if (dsCust.active() && dsCust.locate("Cust_id", custId)) return true;
    // Not among the rows held: the list is read again from the customer's place, when the filter has him.
    TUniMainModule& m = UniMainModule();
    // This query checks that the customer exists within the filter and also fetches the name that
    // the name order needs for a start.
    std::string sql = "Select Cust_id, Cust_name From Customers Where (Hotel_ID = ?) and (Cust_id = ?)";
    db::Params params{m.CurrentHotelID, custId};
    if (!Filter.empty()) {
        sql += " AND " + Filter.Where;
        params.insert(params.end(), Filter.Params.begin(), Filter.Params.end());
    }
    std::optional<db::Recordset> rs = OpenMainRecordset(m, sql, params);
    // Leaves before Start is changed, so a failed search does not disturb the list.
    if (!rs || rs->eof()) return false;
    Start = TStart{custId, FieldAsStrSafe(FieldValue(*rs, "Cust_name"))};
    LoadCustomers();
    // Searched again because the reading may have failed; the old rows then remain, the customer
    // is not among them, and the result is false.
    return dsCust.active() && dsCust.locate("Cust_id", custId);
}

// Runs at the end of every LoadCustomers, so the buttons follow the rows now held. Add and Filter
// are left alone: with an empty list they are the ways to get rows again.
void TCustList::showButtons() {
    const bool any = dsCust.active() && !dsCust.isEmpty();
    btnEdit.setEnabled(any);
    btnDelete.setEnabled(any);
    btnGoto.setEnabled(any);
    btnFind.setEnabled(any);
}

void TCustList::CustomerSaved(db::Currency custId) {
    // The editor may report back after the list has been closed.
    if (!showing()) return;
    // Reading first is needed even when the customer is already held: ShowCustomer would find the
    // old row and stop there, leaving the values from before the save on screen.
    LoadCustomers();
    ShowCustomer(custId);
}

void TCustList::btnAddClick() {
    // Passes a default number where Edit passes the selected customer's; both hand the number that
    // comes back to CustomerSaved.
    OpenCustEdit(db::Currency(), [this](const db::Variant& id) { CustomerSaved(id.toCurrency()); });
}

void TCustList::btnEditClick() {
    if (!dsCust.active() || dsCust.isEmpty()) return;
    OpenCustEdit(FieldAsCurrSafe(dsCust.field("Cust_id")),
                 [this](const db::Variant& id) { CustomerSaved(id.toCurrency()); });
}

void TCustList::btnDeleteClick() {
    TUniMainModule& m = UniMainModule();
    if (!m.CheckPermission(kCustomerListScreen, kActionDelete)) RefuseWith(kNoRightText);
    if (!dsCust.active() || dsCust.isEmpty()) return;
    // The number is taken now and captured by value, so the answer applies to the customer named
    // in the question even if the selected row changes meanwhile.
    const db::Currency id = FieldAsCurrSafe(dsCust.field("Cust_id"));
    const char* used = "(Hotel_ID = ?) and Cust_ID = ?";
    const db::Params key{m.CurrentHotelID, id};
    auto inUse = [this] { throw web::UserError(Fx.GetStrE(1), Fx.GetStrA(1)); };
    // Bills or vouchers refuse the deletion before any question is asked.
    if (MainDCount(m, "Bills_a", used, key) > 0 || MainDCount(m, "Vouchers", used, key) > 0) inUse();
    std::string question = Fx.GetItem(2);
    question = ReplaceText(question, "@", FieldAsStrSafe(dsCust.field("Cust_name")));
    web::confirm(question, [this, id, inUse](int answer) {
        if (answer != web::mrYes) return;
        TUniMainModule& mm = UniMainModule();
        const db::Params k{mm.CurrentHotelID, id};
        // Reservations are counted only after Yes, and one is enough to stop the deletion with the
        // same message.
        if (MainDCount(mm, "Reservations", "(Hotel_ID = ?) and Cust_ID = ?", k) > 0) inUse();
        if (!MainExec(mm, "Delete From Customers Where (Hotel_ID = ?) and Cust_id = ?", k))
            throw web::UserError(mm.Conn.ErrorMessage, mm.Conn.ErrorMessage);
        // Start is kept, so the list stays at its place. This works even if the starting customer
        // was the one deleted, because the condition asks for rows at or after that place.
        LoadCustomers();
    });
}

void TCustList::btnFindClick() {
    AskForText(
        [this](TUniFormAskFor& d, int result) {
            if (result != web::mrOk) return;
            TUniMainModule& m = UniMainModule();
            // The first listed customer whose name holds the text.
            std::string sql =
                "Select Cust_id From Customers Where (Hotel_ID = ?) and (" + likeCondition("Cust_name") + ")";
            db::Params params{m.CurrentHotelID, CustLikePattern(Trim(d.Text()))};
            if (!Filter.empty()) {
                sql += " AND " + Filter.Where;
                params.insert(params.end(), Filter.Params.begin(), Filter.Params.end());
            }
            // The lowest matching number is taken in either sort order.
            sql += " Order By Cust_id LIMIT 1";
            std::optional<db::Recordset> rs = OpenMainRecordset(m, sql, params);
            // The tests must stay in this order: the record set has to exist and hold a row before
            // its field is read. A failed query ends in the same message as a search without a
            // match.
            if (!rs || rs->eof() || !ShowCustomer(FieldAsCurrSafe(FieldValue(*rs, "Cust_id"))))
                web::showMessage(Fx.GetItem(6));
        },
        Fx.GetItem(4), Fx.GetItem(5), "");
}

void TCustList::btnGotoClick() {
    AskForAmount(
        [this](TUniFormAskFor& d, int result) {
            if (result != web::mrOk) return;
            // A customer who exists but falls outside the current filter is also reported as not
            // found.
            if (!ShowCustomer(d.AmountValue())) web::showMessage(Fx.GetItem(9));
        },
        Fx.GetItem(7), Fx.GetItem(8), db::Currency(), 1, 999999999);
}

void TCustList::btnFilterClick() {
    OpenCustListFilter([this](const TCustFilter& filter) {
        // The new filter replaces the old one and is not added to it. Pressing Ok with every field
        // blank therefore brings back all customers.
        Filter = filter;
        LoadFromTop();
    });
}

// ---- Filter dialog -----------------------------------------------------------------------------------

TCustListFilter::TCustListFilter() {
    using web::tr;
    setCaption(tr("Customer records filter", "تصفية سجلات النزلاء"));
    setWidth(460);
    setLayout(web::Layout::Column, 10, 12);
    PFields.setLayout(web::Layout::Column, 8);
    xRecords.setLabel(tr("Record numbers :", "أرقام السجلات :")).setKeyChars("0123456789-, ");
    xRecords.setPlaceholder("1-5, 8");
    xName.setLabel(tr("Customer name :", "اسم النزيل :")).setMaxLength(60);
    xIdNumber.setLabel(tr("ID number :", "رقم الهوية :")).setKeyFilter(web::KeyFilter::Digits).setMaxLength(14);
    cbJob.setLabel(tr("Job title :", "المهنة :"));
    xSponsor.setLabel(tr("Sponsor name :", "اسم الكفيل :")).setMaxLength(60);
    xPhone.setLabel(tr("Phone no. :", "رقم الهاتف :")).setMaxLength(15);
    cbStatus.setLabel(tr("Status :", "الحالة :"));
    cbStatus.setItems({tr("All records", "جميع السجلات"), tr("Blocked only", "الموقوفين فقط"),
                       tr("Non-blocked only", "الغير موقوفين فقط")});
    // No choice has the same effect as "All records", since btnOkClick acts only on items 1 and 2.
    cbStatus.setItemIndex(-1);
    fillJobs(cbJob);
    shell::styleDialogButtons(buttons, btnOk, btnCancel);
    SetupForm(*this);
    btnOk.onClick = [this] { btnOkClick(); };
}

void TCustListFilter::btnOkClick() {
    // Built in a local variable, so a refused entry leaves Result as it was and the dialog open.
    TCustFilter f;
    // The condition made from a text such as "1-5, 8" carries its numbers itself, so no values go
    // with it.
    if (!Trim(xRecords.text()).empty()) f.Add(RangeListToSql(xRecords.text(), "Customers.Cust_id"));
    AddCustSearchConditions(f, xName.text(), xIdNumber.text(), comboCode(cbJob), xSponsor.text(), xPhone.text());
    // These positions depend on the order of the items set in the constructor.
    if (cbStatus.itemIndex() == 1) f.Add("Is_blocked <> 0");
    if (cbStatus.itemIndex() == 2) f.Add("Is_blocked = 0");
    Result = std::move(f);
    close(web::mrOk);
}

// ---- Finder ------------------------------------------------------------------------------------------

TCustFind::TCustFind() {
    using web::tr;
    setCaption(tr("Find a customer", "بحث عن نزيل"));
    setSize(760, 560);
    setLayout(web::Layout::Column, 8, 10);
    PFields.setLayout(web::Layout::Wrap, 10);
    xCustId.setLabel(tr("Record no.", "رقم السجل")).setKeyFilter(web::KeyFilter::Digits).setMaxLength(12).setWidth(100);
    xName.setLabel(tr("Customer name :", "اسم النزيل :")).setMaxLength(60).setWidth(240);
    xIdNumber.setLabel(tr("ID number :", "رقم الهوية :"))
        .setKeyFilter(web::KeyFilter::Digits)
        .setMaxLength(14)
        .setWidth(150);
    cbJob.setLabel(tr("Job title :", "المهنة :")).setWidth(170);
    xSponsor.setLabel(tr("Sponsor name :", "اسم الكفيل :")).setMaxLength(60).setWidth(200);
    xPhone.setLabel(tr("Phone no. :", "رقم الهاتف :")).setMaxLength(15).setWidth(140);
    btnRun.setCaption(tr("Run", "بحث")).setIcon("🔍").setDefault(true);
    grdFound.setFlex(1);
    grdFound.addColumn("Cust_id", "#", 80).setFormat(web::fmt::plain());
    grdFound.addColumn("Cust_name", tr("Name", "الاسم"), 260);
    grdFound.addColumn("Phone_1", tr("Phone 1", "هاتف 1"), 120);
    grdFound.addColumn("Phone_2", tr("Phone 2", "هاتف 2"), 120);
    grdFound.addColumn("Phone_3", tr("Phone 3", "هاتف 3"), 120);
    grdFound.setDataSet(dsFound);
    buttons.setLayout(web::Layout::Row, 8).setAlign("right");
    // Ok has no modal result of its own: btnOkClick must store the picked number first. It stays
    // disabled until a run finds rows.
    btnOk.setCaption(tr("Ok", "موافق")).setWidth(96).setEnabled(false);
    btnCancel.setCaption(tr("Cancel", "إهمال")).setCancel(true).setModalResult(web::mrCancel).setWidth(96);
    fillJobs(cbJob);
    SetupForm(*this);

    xCustId.onChange = [this] { xCustIdChange(); };
    btnRun.onClick = [this] { btnRunClick(); };
    btnOk.onClick = [this] { btnOkClick(); };
    grdFound.onDblClick = [this] {
        if (btnOk.enabled()) btnOkClick();
    };
}

void TCustFind::xCustIdChange() {
    // Text that is not a number counts as 0 and so clears the name below.
    const db::Currency id = db::Currency::parse(Trim(xCustId.text())).value_or(db::Currency());
    if (id <= db::Currency()) {
        xName.setText("");
        return;
    }
    TUniMainModule& m = UniMainModule();
    // The number box only fills in the name; btnRunClick does not read it. The run then searches
    // by that name and can also list others whose names contain it.
    xName.setText(FieldAsStrSafe(
        MainDLookup(m, "Customers", "Cust_name", "(Hotel_ID = ?) and (Cust_id = ?)", {m.CurrentHotelID, id})));
    // A result of "0" is taken to mean that no name was found.
    if (xName.text() == "0") xName.setText("");
}

void TCustFind::btnRunClick() {
    TUniMainModule& m = UniMainModule();
    TCustFilter f;
    // One of the two conditions is always added, so Where is never empty and the text after
    // "where" in the query stays valid.
    f.Add(NotBlocked ? "Customers.Is_blocked = 0" : "Customers.Is_blocked <> 0");
    // Added before the hotel condition, so the subquery's hotel number is also bound first.
    if (OnlyRenting)
        f.Add("Customers.Cust_id in (Select Cust_id From Bills_b where (Hotel_ID = ?) and Checked_out = 0)",
              {m.CurrentHotelID});
    f.Add("Customers.Hotel_ID = ?", {m.CurrentHotelID});
    AddCustSearchConditions(f, xName.text(), xIdNumber.text(), comboCode(cbJob), xSponsor.text(), xPhone.text());
    // Run with no field filled, it finds every customer of the hotel: the first ones are held.
    std::optional<web::ListRows> rows = OpenMainListRows(
        m, "Select Cust_id, Cust_name, Phone_1, Phone_2, Phone_3 From Customers where " + f.Where + " order by Cust_id",
        f.Params);
    // When the query fails, the rows of the previous run remain and Ok follows them.
    if (rows) dsFound.open(std::move(*rows));
    btnOk.setEnabled(dsFound.active() && !dsFound.isEmpty());
}

void TCustFind::btnOkClick() {
    if (!dsFound.active() || dsFound.isEmpty()) return;
    // Must be set before closing, because the callback reads it from the form.
    PickedCustId = FieldAsCurrSafe(dsFound.field("Cust_id"));
    close(web::mrOk);
}

// The catalogue opens both dialogs with empty callbacks, which is one reason the openers test a
// callback before calling it.
VW_CATALOGUE_FORM(TCustListFilter, [] { OpenCustListFilter({}); });
VW_CATALOGUE_FORM(TCustFind, [] { OpenCustFind({}, false); });
