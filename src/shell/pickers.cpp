/*
 * Builds four modal pick forms and the functions that open them. An opener checks the session's
 * user, takes a form instance that may have served an earlier pick, overwrites its inputs and
 * results, loads the rows or tree and shows it; the answer arrives later, through the callback.
 * Inside a form, the OK button and a double click run the same handler, which stores the pick in
 * the form's fields before closing with mrOk. The general search also rebuilds its SQL from the
 * typed text, so its inputs must be complete before Filter runs.
 */
#include "shell/pickers.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "foundation/daily_log.h"
#include "foundation/safe_readers.h"
#include "foundation/sql_builders.h"
#include "foundation/text_utils.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "shell/form_setup.h"
#include "shell/main_menu.h"

namespace {

// Total width that the general search divides among its columns, less than the 600 set for the
// form itself.
constexpr int kGridWidth = 560;

// Accepts letters, digits, "_" and ".", starting with a letter or "_": "Lists.Name_a" passes,
// while "2nd", ".Id", "Name a" and an empty name fail.
bool plainColumnName(std::string_view name) {
    if (name.empty()) return false;
    // The bytes are taken as unsigned because std::isalnum is undefined for negative values, which
    // bytes of non-ASCII text can be where char is signed.
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '_' && c != '.') return false;
    return std::isalpha(static_cast<unsigned char>(name.front())) || name.front() == '_';
}

// "[Lists].[Name_a]" and "Name_a" alike; anything but a plain (dotted) name is a fault of the caller.
std::string searchColumn(std::string_view text) {
    // Brackets are dropped wherever they stand, so "[Lists].[Name_a]" becomes "Lists.Name_a"
    // before it is checked.
    std::string name;
    for (char c : Trim(text))
        if (c != '[' && c != ']') name += c;
    // A column name cannot be bound as a parameter and goes into the SQL text itself, hence the
    // strict check here. The message quotes the caller's text as it was given, not the stripped
    // name.
    if (!plainColumnName(name)) throw std::invalid_argument("search column is not a plain name: " + std::string(text));
    return name;
}

}  // namespace

// ---- Shared --------------------------------------------------------------------------------------------

bool PickerSessionHasUser() {
    // The Try form may give null, which counts as no user, so openers can ask this before they
    // touch the main module.
    TUniMainModule* m = TryUniMainModule();
    return m && m->CurrentUserID() != 0;
}

// Cancel closes by its own modal result. OK is given none, because each form's click handler must
// store the picked row first and then close; a form that uses this must wire ok.onClick itself.
void StylePickerButtons(web::Panel& buttons, web::Button& ok, web::Button& cancel, const TPickerButtonTexts& texts) {
    buttons.setLayout(web::Layout::Row, 8, 4).setAlign("right");
    ok.setCaption(web::tr(texts.OkEnglish, texts.OkArabic)).setHint("[Enter]").setDefault(true).setWidth(96);
    cancel.setCaption(web::tr(texts.CancelEnglish, texts.CancelArabic))
        .setHint("[Esc]")
        .setCancel(true)
        .setModalResult(web::mrCancel)
        .setWidth(96);
}

void StylePickerTitle(web::Panel& cap, web::Label& label, std::string text) {
    cap.setLayout(web::Layout::Row, 0, 8);
    label.setCaption(std::move(text));
}

// Puts "\" before each special character and "%" around the whole: "5%_a" becomes "%5\%\_a%".
// Empty text gives "%%", which matches any text that is not null. Going byte by byte is sound for
// UTF-8, since no byte of a multibyte character equals one of these three.
std::string LikeContainsPattern(std::string_view text) {
    std::string out = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\') out += '\\';
        out += c;
    }
    out += '%';
    return out;
}

// ---- TListsSearch ----------------------------------------------------------------------------------------

TListsSearch::TListsSearch() {
    setCaption(web::tr("Setup program lists search", "بحث فى قوائم البرنامج"));
    setWidth(420);
    setHeight(460);
    setLayout(web::Layout::Column, 8, 10);
    StylePickerTitle(FormCap, lblCap, web::tr("Search program lists", "بحث فى قوائم البرنامج"));
    // The grid is tied to the data set once, here; later loads only refill dbList.
    GValueList.setDataSet(dbList).setFlex(1);
    GValueList.addColumn("Item_Id", "#", 60);
    GValueList.addColumn(SessionIsRTL() ? "Name_a" : "Name_e", web::tr("Name", "الاسم"), 300);
    StylePickerButtons(buttons, btnOk, btnCancel, {.OkEnglish = "OK"});
    btnOk.onClick = [this] { btnOkClick(); };
    GValueList.onDblClick = [this] { btnOkClick(); };
    SetupForm(*this);
}

// Reads ListId, so that must be set first. Both name columns are selected because the grid and
// btnOkClick each choose one by the session's direction.
void TListsSearch::LoadList() {
    TUniMainModule& m = UniMainModule();
    OpenMainDataSet(m, dbList, "Lists_Search",
                    "Select List_Id, Item_Id, Name_a, Name_e, Can_Del, Can_Edit From Lists "
                    "Where (List_Id = ?) And (Hotel_Id = ?) Order By Item_Id",
                    {ListId, m.LoginHotelNo});
}

void TListsSearch::btnOkClick() {
    // The results are reset first, so an empty list still closes with mrOk but reports item 0 and
    // no name; a callback has to test the id as well as the result.
    PickedItemId = 0;
    PickedName.clear();
    if (dbList.active() && !dbList.isEmpty()) {
        PickedItemId = FieldAsIntSafe(dbList.field("Item_Id"));
        PickedName = FieldAsTextSafe2(dbList.field(SessionIsRTL() ? "Name_a" : "Name_e"));
    }
    close(web::mrOk);
}

bool PickListItem(TListsSearchCallback callback, int ListId) {
    if (!PickerSessionHasUser()) return false;
    auto& f = PickerInstance<TListsSearch>();
    f.ListId = ListId;
    // The instance may still hold the pick of its last use; without this reset a cancelled form
    // would show that old item to the callback.
    f.PickedItemId = 0;
    f.PickedName.clear();
    f.LoadList();
    web::showModal(f, std::move(callback));
    return false;
}

// ---- TGeneralSearch --------------------------------------------------------------------------------------

TGeneralSearch::TGeneralSearch() {
    setCaption(web::tr("General search", "شاشة البحث"));
    setWidth(600);
    setHeight(520);
    setLayout(web::Layout::Column, 8, 10);
    StylePickerTitle(FormCap, lblCap, web::tr("General search", "شاشة البحث"));
    edtSearch.setLabel(web::tr("Search", "بحث")).setPlaceholder(web::tr("Type to search", "اكتب للبحث"));
    GValueList.setDataSet(dbgen).setFlex(1);
    StylePickerButtons(buttons, btnOk, btnCancel);
    // Two triggers lead to Filter: this change event, and the timer below, which catches text that
    // differs from what was last listed.
    edtSearch.onChange = [this] { Filter(); };
    edtSearch.onKeyPress = [this](const std::string& key) {
        if (key == "Enter") {
            // Enter takes the highlighted row of what the typed text lists, as a double click would.
            if (edtSearch.text() != filtered_) Filter();
            // With no row listed, this handler leaves the form open for more typing, whereas a
            // click on OK would close it with key 0.
            if (dbgen.active() && !dbgen.isEmpty()) btnOkClick();
        }
        if (key == "Escape") close(web::mrCancel);
    };
    tmSearch.setInterval(400);
    tmSearch.onTimer = [this] {
        // Comparing with filtered_ keeps an idle form from running the query again on each tick.
        if (edtSearch.text() != filtered_) Filter();
    };
    btnOk.onClick = [this] { btnOkClick(); };
    GValueList.onDblClick = [this] { btnOkClick(); };
    SetupForm(*this);
}

// Works on copies of SelectSQL and SelectParams, so each run starts from the caller's query and
// conditions do not pile up as the user types.
void TGeneralSearch::Filter() {
    TUniMainModule& m = UniMainModule();
    const std::string typed = edtSearch.text();
    // Recorded before the query runs, so a text whose query fails is not tried again by each timer
    // tick.
    filtered_ = typed;
    std::string sql = SelectSQL;
    db::Params params = SelectParams;
    // Three cases: a blank box with HideUntilTyped adds a condition that is never true, search
    // columns add the text condition, and with no search columns the query runs as given, whatever
    // is typed.
    if (IsEmptyText(typed) && HideUntilTyped) {
        sql += " and (1=2)";
    } else if (!SearchColumns.empty()) {
        // Without a connection the File dialect stands in, so that the statement can still be put
        // together.
        db::Connection* conn = m.Conn.Connection();
        const db::Dialect dialect(conn ? conn->dialect() : db::Dialect(db::Engine::File));
        std::string any;
        // Each column adds one "?" and one pattern, which keeps markers and values in step. The
        // caller's values come first in params because their markers stand earlier in the text.
        for (const std::string& column : SearchColumns) {
            if (!any.empty()) any += " Or ";
            // The cast lets number columns be searched by part of their digits: "20" finds 1205.
            // The ESCAPE character has to stay the one LikeContainsPattern writes.
            any += "(" + dialect.castToText(column) + " " + dialect.likeCi() + " ? ESCAPE '\\')";
            params.push_back(LikeContainsPattern(typed));
        }
        // The outer parentheses are needed because And binds tighter than Or: without them a match
        // in the second column would bypass the caller's where clause, the hotel condition
        // included.
        sql += " and (" + any + ")";
    }
    // A table of a hundred thousand guests must not be read whole on every opening: the list holds
    // the first rows of what is typed, in the key's order, and the grid says when there are more.
    // Rows without a key last on both engines.
    const std::string key = "q." + KeyField.substr(KeyField.rfind('.') + 1);
    // The caller's query becomes the subquery q, where table names are no longer visible, so the
    // sort key is only the part after the last dot: "Customers.Cust_id" gives q.Cust_id. With no
    // dot, rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name. The query must
    // therefore select its key column.
    std::optional<web::ListRows> page =
        OpenMainListRows(m, "SELECT * FROM (" + sql + ") q ORDER BY (" + key + " IS NULL), " + key, params);
    // The rows may be only the first part of the result, so the number of matching rows is passed
    // beside them.
    if (page)
        dbgen.open(std::move(page->rows), page->matching);
    else
        dbgen.close();
    // One column per field of the query, sharing the grid's width.
    const auto& fields = dbgen.fields();
    // Columns are rebuilt only when the field names or their order changed, as when a reused form
    // gets another query; plain typing leaves the grid's columns alone. Testing "same" first in
    // the loop also prevents indexing past the grid's columns when the counts differ.
    bool same = fields.size() == GValueList.columns().size();
    for (std::size_t i = 0; same && i < fields.size(); ++i) same = fields[i].name == GValueList.columns()[i].field;
    // With no fields the old columns stay, and the division below never meets a zero.
    if (!same && !fields.empty()) {
        GValueList.columns().clear();
        // Two fields get 280 - 5 = 275 each; three get 187 - 5 = 182, as 186.67 is rounded first.
        const int width = static_cast<int>(std::lround(double(kGridWidth) / double(fields.size()))) - 5;
        for (const auto& f : fields) {
            auto& c = GValueList.addColumn(f.name, SearchColumnCaption(f.name), width);
            // Keys are often money columns holding whole numbers: no decimals for those.
            if (f.type == db::ColumnType::Money)
                c.setFormat([](const db::Variant& v) {
                    // An amount is whole when its units divide evenly by the scale: 12 shows
                    // without decimals, 12.5 with two. A null shows as blank, not as zero.
                    const db::Currency m = v.toCurrency();
                    return v.isNull() ? std::string() : m.toString(m.units() % db::Currency::kScale == 0 ? 0 : 2);
                });
        }
    }
}

void TGeneralSearch::btnOkClick() {
    // These defaults remain when the list is empty or the query has no such field, and the form
    // still closes with mrOk. The name's default is the text "0", not an empty string.
    PickedKey = 0;
    PickedName = "0";
    if (dbgen.active() && !dbgen.isEmpty()) {
        if (dbgen.fieldIndex(KeyField) >= 0) PickedKey = dbgen.field(KeyField).toInt();
        if (dbgen.fieldIndex(NameField) >= 0) PickedName = VarToTextOr0(dbgen.field(NameField));
    }
    close(web::mrOk);
}

bool PickFromSearchList(TGeneralSearchCallback callback, std::string SelectSQL, std::string KeyField,
                        std::string NameField, std::string_view SearchColumns, bool HideUntilTyped,
                        db::Params SelectParams) {
    // Names are checked before the session test and before a form is taken, so a faulty call
    // throws even with nobody logged in and leaves no form half set up.
    std::vector<std::string> columns;
    // Blank parts are skipped, so "Name_a||Name_e" gives two columns and an empty string gives
    // none, which turns text filtering off.
    for (const std::string& c : SplitDelimited('|', SearchColumns))
        if (!IsEmptyText(c)) columns.push_back(searchColumn(c));
    // The list is ordered by its key.
    if (!plainColumnName(KeyField)) throw std::invalid_argument("key column is not a plain name: " + KeyField);
    if (!PickerSessionHasUser()) return false;
    auto& f = PickerInstance<TGeneralSearch>();
    f.SelectSQL = std::move(SelectSQL);
    f.SelectParams = std::move(SelectParams);
    f.KeyField = std::move(KeyField);
    f.NameField = std::move(NameField);
    f.SearchColumns = std::move(columns);
    f.HideUntilTyped = HideUntilTyped;
    // Until OK is pressed the name is empty, so a cancelled form differs from an OK without a row,
    // which gives "0".
    f.PickedKey = 0;
    f.PickedName.clear();
    // Must come before Filter, which reads the box: text left from the last use would otherwise
    // narrow the new list.
    f.edtSearch.setText("");
    // With HideUntilTyped the query still runs, on "(1=2)": the grid gets its columns and no row.
    f.Filter();
    web::showModal(f, std::move(callback));
    return false;
}

// Only the name is searched; a guest number typed in the box is not looked up in Cust_id. The
// single "?" takes the current hotel.
bool PickGuest(TGeneralSearchCallback callback, bool HideUntilTyped) {
    return PickFromSearchList(std::move(callback),
                              "Select Cust_id, Cust_name From Customers Where (Hotel_ID = ?) and (1=1)", "Cust_id",
                              "Cust_name", "Cust_name", HideUntilTyped, {UniMainModule().CurrentHotelID});
}

// Only the heading is translated; the grid column stays bound to the field's real name.
std::string SearchColumnCaption(std::string_view field) {
    struct Caption {
        std::string_view field;
        const char* english;
        const char* arabic;
    };
    static constexpr Caption kCaptions[] = {
        {"Cust_id", "Guest No.", "رقم النزيل"},
        {"Cust_name", "Guest name", "اسم النزيل"},
        {"Id", "No.", "الرقم"},
        {"Name_a", "Arabic name", "الاسم العربي"},
        {"Name_e", "English name", "الاسم الإنجليزي"},
        {"ArabicName", "Arabic name", "الاسم العربي"},
        {"EnglishName", "English name", "الاسم الإنجليزي"},
        {"ExpenseTypeAr", "Arabic name", "الاسم العربي"},
        {"ExpenseTypeEn", "English name", "الاسم الإنجليزي"},
        {"ExpenseTypeID", "Code", "الكود"},
        {"NIC_Code", "Code", "الكود"},
        {"National_id", "No.", "الرقم"},
        {"Unit_Type", "Type No.", "رقم النوع"},
        {"Rate_Type", "Type No.", "رقم النوع"},
        {"Voucher_type", "Type No.", "رقم النوع"},
        {"User_id", "User No.", "رقم المستخدم"},
        {"User_name", "User name", "اسم المستخدم"},
    };
    // Letter case is ignored, so "user_ID" finds the "User_id" entry. A field not in the table,
    // such as "Room_No", comes out as "Room No" in either language.
    for (const Caption& c : kCaptions)
        if (SameText(c.field, field)) return web::tr(c.english, c.arabic);
    std::string text(field);
    std::replace(text.begin(), text.end(), '_', ' ');
    return text;
}

// ---- TAccSelect ------------------------------------------------------------------------------------------

TAccSelect::TAccSelect() {
    setCaption(web::tr("View Accounts Tree And Select Account", "عرض شجرة الحسابات واختيار حساب"));
    setWidth(460);
    setHeight(520);
    setLayout(web::Layout::Column, 8, 10);
    StylePickerTitle(FormCap, lblCap,
                     web::tr("View Accounts Tree And Select Account", "عرض شجرة الحسابات واختيار حساب"));
    tv1.setFlex(1);
    StylePickerButtons(buttons, btn_ok, btn_Cancel);
    btn_ok.onClick = [this] { btn_okClick(); };
    tv1.onDblClick = [this] { btn_okClick(); };
    // Enter goes through the same checks as OK, so on a parent account that may not be chosen the
    // form stays open.
    tv1.onKeyPress = [this](const std::string& key) {
        if (key == "Enter") btn_okClick();
        if (key == "Escape") close(web::mrCancel);
    };
    SetupForm(*this);
}

// Fills the tree, then selects the account in PickedAccId, so the firm, year, type range and that
// id must be set before the call.
void TAccSelect::LoadTree() {
    tv1.clear();
    FillAccountsTree(UniMainModule(), tv1, FirmId, YearId, AccTypeFrom, AccTypeTo);
    // The id is held as Currency, and its whole part is what the tree is searched for. When it is
    // not found the tree stays filled with nothing selected here.
    const int index = TreeIndexOfId(tv1, static_cast<int>(PickedAccId.truncated()));
    if (index < 0) return;
    // The tree's order is depth first, as TreeIndexOfId counts.
    int n = 0;
    // Counts each node before its children, with n shared by all levels of the recursion. For A
    // with children B and C, followed by D, the numbers are 0, 1, 2, 3, so index 2 is C. A
    // std::function is used because the lambda has to call itself by name.
    std::function<web::TreeNode*(const std::vector<std::unique_ptr<web::TreeNode>>&)> walk =
        [&](const std::vector<std::unique_ptr<web::TreeNode>>& nodes) -> web::TreeNode* {
        for (auto& node : nodes) {
            if (n++ == index) return node.get();
            if (web::TreeNode* hit = walk(node->children)) return hit;
        }
        return nullptr;
    };
    if (web::TreeNode* node = walk(tv1.nodes())) {
        tv1.select(node);
        // Opens each ancestor up to the root, as the selected account would stay hidden under a
        // closed branch.
        for (web::TreeNode* p = node->parent; p; p = p->parent) tv1.setExpanded(*p, true);
    }
}

void TAccSelect::btn_okClick() {
    const web::TreeNode* node = tv1.selected();
    // Both refusals leave the form open and PickedAccId untouched. After Cancel that field still
    // holds the opener's input, so a callback must look at the result before using it.
    if (!node) return;
    if (!AllowMainAccounts && !node->children.empty()) return;
    PickedAccId = db::Currency::fromInt(node->data);
    close(web::mrOk);
}

int PickAccount(TAccSelectCallback callback, int FirmId, int YearId, db::Currency PickedAccId) {
    // The user test stands first because the setting is read from the session's main module.
    if (!PickerSessionHasUser() || !UniMainModule().SetupData.LinkToAccounts) return 0;
    auto& f = PickerInstance<TAccSelect>();
    f.FirmId = FirmId;
    f.YearId = YearId;
    f.AccTypeFrom = 1;
    f.AccTypeTo = 4;
    f.AllowMainAccounts = false;
    // Set before LoadTree, which uses it to find the account to select.
    f.PickedAccId = PickedAccId;
    f.LoadTree();
    web::showModal(f, std::move(callback));
    return 0;
}

// ---- TAskForUniTInvoices ---------------------------------------------------------------------------------

std::vector<TRentInfoRec> ReadTileRents(const TBoardTile& tile) {
    std::vector<TRentInfoRec> rents;
    TUniMainModule& m = UniMainModule();
    const std::string unit = tile.UnitId();
    // Each bill gives one entry, whatever happens to its query, so the result keeps the tile's
    // count and order.
    for (const db::Currency& bill : tile.RentBills()) {
        TRentInfoRec r;
        r.mcurRentBill_ID = bill;
        db::Connection* conn = m.Conn.Connection();
        // Without a connection the entry keeps its bill number, and the other fields keep their
        // defaults.
        if (conn) try {
                // The sums are subqueries, not joins: joining 2 rent lines with 3 service lines
                // would give 6 rows and count each rent three times. Date_in is the earliest for
                // this unit alone, while Rent and Services cover the whole bill. The unit is bound
                // first because its "?" comes first in the text. The left join keeps a bill whose
                // customer is not found.
                db::Recordset rs = conn->query(
                    "Select a.Total_Cost, a.Credits, a.RentedCapacity, c.Cust_name, "
                    "(Select Min(b.Date_in) From Bills_b b Where b.Hotel_id = a.Hotel_id And b.Bill_id = a.Bill_id "
                    "And b.Unit_id = ?) As Date_in, "
                    "(Select Sum(b.Cost) From Bills_b b Where b.Hotel_id = a.Hotel_id And b.Bill_id = a.Bill_id) "
                    "As Rent, "
                    "(Select Sum(s.Qty * s.Cost) From Bills_c s Where s.Hotel_id = a.Hotel_id "
                    "And s.Bill_id = a.Bill_id) As Services "
                    "From Bills_a a Left Join Customers c On (c.Hotel_id = a.Hotel_id) And (c.Cust_id = a.Cust_id) "
                    "Where (a.Hotel_id = ?) And (a.Bill_id = ?)",
                    {unit, m.CurrentHotelID, bill});
                if (!rs.empty()) {
                    rs.first();
                    // The query reads a single name, so both language fields get it and the grid
                    // shows it in either session.
                    r.mstrRentCusta = r.mstrRentCuste = FieldAsStrSafe(rs, "Cust_name");
                    r.miRentDateIn = FieldAsIntSafe(rs, "Date_in");
                    r.miTotalCost_b = FieldAsCurrSafe(rs, "Rent");
                    r.miTotalCost_c = FieldAsCurrSafe(rs, "Services");
                    r.miTotalCost_a = FieldAsCurrSafe(rs, "Total_Cost");
                    r.miTotalCredits = FieldAsCurrSafe(rs, "Credits");
                    // A total of 500 with credits of 200 leaves dues of 300; more credits than
                    // total gives a negative amount.
                    r.miTotalDues = r.miTotalCost_a - r.miTotalCredits;
                    r.miRentCapacity = FieldAsIntSafe(rs, "RentedCapacity");
                }
            } catch (const std::exception& e) {
                // The error is logged and the loop goes on, so one failing bill does not cost the
                // user the others.
                WriteAppLog(std::string("ReadTileRents:") + e.what());
            }
        // Stands outside the try block, so a failed bill is still listed and can be picked by its
        // number.
        rents.push_back(std::move(r));
    }
    return rents;
}

TAskForUniTInvoices::TAskForUniTInvoices() {
    setCaption(web::tr("Ask for unit invoices", "فواتير الوحدة"));
    setWidth(860);
    setHeight(360);
    setLayout(web::Layout::Column, 8, 10);
    StylePickerTitle(FormCap, lblCap, web::tr("Ask for unit invoices", "فواتير الوحدة"));
    // Grid columns find their values by field name, so the names below must match those FillList
    // declares.
    G.setDataSet(Rents).setFlex(1);
    const auto money = web::fmt::number(2);
    G.addColumn("miRentDateIn", web::tr("Date in", "تاريخ الدخول"), 104).setFormat(web::fmt::date());
    G.addColumn("mcurRentBill_ID", web::tr("Invoice", "الفاتورة"), 80).setFormat(web::fmt::number(0));
    G.addColumn(SessionIsRTL() ? "mstrRentCusta" : "mstrRentCuste", web::tr("Customer", "النزيل"), 166);
    G.addColumn("miTotalCost_b", web::tr("Rent", "الإيجار"), 80).setFormat(money);
    G.addColumn("miTotalCost_c", web::tr("Services", "الخدمات"), 80).setFormat(money);
    G.addColumn("miTotalCost_a", web::tr("Total", "الإجمالي"), 80).setFormat(money);
    G.addColumn("miTotalCredits", web::tr("Credits", "المدفوع"), 80).setFormat(money);
    G.addColumn("miTotalDues", web::tr("Dues", "المتبقي"), 80).setFormat(money);
    G.addColumn("miRentCapacity", web::tr("No Person", "عدد الأشخاص"), 70);
    StylePickerButtons(buttons, btn_Ok, btn_Cancel);
    btn_Ok.onClick = [this] { btn_OkClick(); };
    G.onDblClick = [this] { btn_OkClick(); };
    SetupForm(*this);
}

// Builds the data set in memory, without a query, from records already read. An empty vector gives
// an open data set with no rows.
void TAskForUniTInvoices::FillList(std::string_view UnitId, const std::vector<TRentInfoRec>& rents) {
    auto col = [](const char* name, db::ColumnType type, int size = 0) {
        db::ColumnInfo c;
        c.name = name;
        c.type = type;
        c.size = size;
        return c;
    };
    using db::ColumnType;
    std::vector<db::ColumnInfo> cols = {
        col("Unit_id", ColumnType::VarChar, 15),       col("mcurRentBill_ID", ColumnType::Money),
        col("mstrRentCusta", ColumnType::VarChar, 60), col("mstrRentCuste", ColumnType::VarChar, 60),
        col("miRentDateIn", ColumnType::Integer),      col("miTotalCost_b", ColumnType::Money),
        col("miTotalCost_c", ColumnType::Money),       col("miTotalCost_a", ColumnType::Money),
        col("miTotalCredits", ColumnType::Money),      col("miTotalDues", ColumnType::Money),
        col("miRentCapacity", ColumnType::Integer),
    };
    std::vector<std::vector<db::Variant>> rows;
    // Values are matched to columns by position: the order here must follow cols exactly, and a
    // new field has to be added to both at the same place.
    for (const TRentInfoRec& r : rents)
        rows.push_back({std::string(UnitId), r.mcurRentBill_ID, r.mstrRentCusta, r.mstrRentCuste, r.miRentDateIn,
                        r.miTotalCost_b, r.miTotalCost_c, r.miTotalCost_a, r.miTotalCredits, r.miTotalDues,
                        r.miRentCapacity});
    Rents.open(db::Recordset(std::move(cols), std::move(rows)));
}

void TAskForUniTInvoices::btn_OkClick() {
    // Stays 0 when no rent is listed, though the form closes with mrOk all the same.
    PickedBillId = 0;
    if (Rents.active() && !Rents.isEmpty()) PickedBillId = Rents.field("mcurRentBill_ID").toInt();
    close(web::mrOk);
}

bool PickUnitInvoice(TUnitInvoicesCallback callback, std::string_view UnitId, const std::vector<TRentInfoRec>& rents) {
    if (!PickerSessionHasUser()) return false;
    auto& f = PickerInstance<TAskForUniTInvoices>();
    f.PickedBillId = 0;
    // Refills the grid on each opening, so rows of the unit shown before do not remain.
    f.FillList(UnitId, rents);
    web::showModal(f, std::move(callback));
    return false;
}

bool PickUnitInvoice(TUnitInvoicesCallback callback, const TBoardTile& UnitTile) {
    // Tested here as well as in the overload it calls, because ReadTileRents would query the
    // session's database before that second test is reached.
    if (!PickerSessionHasUser()) return false;
    return PickUnitInvoice(std::move(callback), UnitTile.UnitId(), ReadTileRents(UnitTile));
}

// These entries open each form with sample input and an empty callback, so no pick is passed on.
VW_CATALOGUE_FORM(TListsSearch, [] { PickListItem({}, 1); });
// The sample query ends in its where clause, as Filter appends " and (...)" straight after it.
VW_CATALOGUE_FORM(TGeneralSearch, [] {
    PickFromSearchList({}, " Select Unit_Type ,Name_a,Name_e From UnitTypes where (Hotel_ID = ?) ", "Unit_Type",
                       SessionIsRTL() ? "Name_a" : "Name_e", "Name_a|Name_e", false, {UniMainModule().CurrentHotelID});
});
// Shown directly, without PickAccount: neither the user nor LinkToAccounts is tested, and LoadTree
// is not called.
VW_CATALOGUE_FORM(TAccSelect, [] { web::showModal(PickerInstance<TAccSelect>(), {}); });
// Two default records give two rows with zero amounts, without reading any bill.
VW_CATALOGUE_FORM(TAskForUniTInvoices, [] { PickUnitInvoice({}, "101", {TRentInfoRec{}, TRentInfoRec{}}); });
