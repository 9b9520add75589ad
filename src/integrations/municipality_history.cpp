/*
 * Searches the municipality log of the session's hotel and shows the selected entry's request and
 * answer below the grid. Find turns the filters into one bound statement, reads the rows, works
 * out the process column and loads the data set that the grid shows. Moving through that data set
 * calls showCurrent, which fills the two memos. Find checks the bill id before it reads anything
 * and replaces the list only after a successful read, so a refused or failed search leaves the old
 * rows standing.
 */
#include "integrations/municipality_history.h"

#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/text_utils.h"
#include "platform/db/dialect.h"
#include "session/main_module.h"
#include "session/session_text.h"
#include "shell/calendar_picker.h"
#include "shell/form_setup.h"
#include "shell/pickers.h"

namespace {

// Shared out evenly among the columns, so adding a column narrows the others instead of widening
// the grid.
constexpr int kHistoryGridWidth = 1060;

// The entry's bill list as one comma list without blanks or brackets, framed by commas, so that a
// bill is found as a whole item: bill 12 is not found in "112,120".
constexpr const char* kBillListItem =
    "(',' || REPLACE(REPLACE(REPLACE(REPLACE(COALESCE(Bill_ids, ''), ' ', ''), ';', ','), '[', ''), ']', '') || "
    "',') LIKE ? ESCAPE '\\'";

// A blank box gives no value, which Find takes as "no bill condition". Only plain digits pass, at
// most 15 of them, so "-5", "1.5" and "12a" are all refused with the message.
std::optional<db::Currency> typedBill(std::string_view typed) {
    const std::string t = Trim(typed);
    if (t.empty()) return std::nullopt;
    std::optional<db::Currency> id;
    if (t.size() <= 15 && t.find_first_not_of("0123456789") == std::string::npos) id = db::Currency::parse(t);
    if (!id) throw web::UserError("Bill ID must be a number", "رقم الفاتورة يجب أن يكون رقماً");
    return id;
}

}  // namespace

// The tests run from the last flag to the first, so the later one wins: with upload and
// checkStatus both set the answer is "check Status". Changing their order changes what the log
// shows.
std::string MunicipalityProcessType(bool upload, bool checkStatus, bool checkInvoice, bool arabic) {
    if (checkInvoice) return arabic ? "فحص فاتورة" : "check Invoice";
    if (checkStatus) return arabic ? "فحص حالة" : "check Status";
    if (upload) return arabic ? "تحميل فاتورة" : "Upload Invoice";
    return {};
}

TMunicipalitySendHistoryList_::TMunicipalitySendHistoryList_() {
    using web::tr;
    setCaption(tr("Municipality_ history", "سجل الإرسال للبلدية"));
    setSize(1100, 720);
    setLayout(web::Layout::Column, 6, 8);

    filters.setLayout(web::Layout::Row, 8, 2);
    xBillID.setLabel(tr("Bill ID", "رقم الفاتورة")).setMaxLength(15).setWidth(110);
    xGenWord.setLabel(tr("Gen Word", "كلمة عامة")).setMaxLength(200).setWidth(220);
    btnDate.setCaption(tr("Date", "التاريخ")).setIcon("▦");
    lblDate.setWidth(100);
    btnFind.setCaption(tr("Find", "بحث")).setIcon("🔍").setDefault(true).setWidth(96);
    btnClear.setCaption(tr("Clear", "إخلاء")).setIcon("⌫").setWidth(96);
    btnClose.setCaption(tr("Close", "إغلاق")).setIcon("⏻").setCancel(true).setWidth(96);

    const std::vector<std::pair<const char*, std::string>> columns = {
        {"Municipality_Id", tr("Municipality No.", "رقم البلدية")},
        {"RequestId", tr("Request ID", "رقم الطلب")},
        {"ProccessType", tr("Process", "نوع العملية")},
        {"Send_date", tr("Send date", "تاريخ الإرسال")},
        {"Send_Time", tr("Send time", "وقت الإرسال")},
        {"Bill_ids", tr("Invoice No", "رقم الفاتورة")},
        {"ErrorCode", tr("ErrorCode", "رمز الخطأ")},
        {"ResRequestId", tr("ResRequestId", "رقم طلب الرد")},
    };
    // Whole-number division: 1060 / 8 columns is 132, less 5 gives 127 for each.
    const int width = kHistoryGridWidth / static_cast<int>(columns.size()) - 5;
    for (const auto& [field, caption] : columns) {
        web::GridColumn& c = G.addColumn(field, caption, width);
        if (std::string_view(field) == "Municipality_Id") c.setFormat(web::fmt::number(0));
        if (std::string_view(field) == "Send_date") c.setFormat(web::fmt::date());
        if (std::string_view(field) == "Send_Time") c.setFormat(web::fmt::time());
    }
    G.setFlex(1).setDataSet(db);

    PMemos.setLayout(web::Layout::Row, 8);
    mRequest.setLabel(tr("Request", "الطلب")).setReadOnly(true).setFlex(1).setHeight(220);
    mResponse.setLabel(tr("Response", "الرد")).setReadOnly(true).setFlex(1).setHeight(220);
    SetupForm(*this);

    // Keeps the memos on the row the grid stands on, whatever moved it there.
    db.afterScroll = [this](web::DataSet&) { showCurrent(); };
    btnFind.onClick = [this] { Find(); };
    btnClear.onClick = [this] { Clear(); };
    btnClose.onClick = [this] { close(web::mrOk); };
    btnDate.onClick = [this] {
        PickDateFromCalendar(
            [this](TTUniFormCalendar& c, int result) {
                // The calendar answers through a callback, and this form may be gone by then;
                // FormAlive is asked before the form is touched. A cancelled pick keeps the
                // earlier date.
                if (result == web::mrOk && c.SelectedDate > 0 && FormAlive(this)) SetFilterDate(c.SelectedDate);
            },
            false);
    };
}

// Sets the filter and its label together, so that the two never disagree. Zero or a negative
// number clears both; Find then leaves the date condition out.
void TMunicipalitySendHistoryList_::SetFilterDate(int date) {
    FilterDate = date > 0 ? date : 0;
    lblDate.setCaption(FilterDate > 0 ? DateIntToDashText(FilterDate, SessionIsRTL()) : std::string());
}

void TMunicipalitySendHistoryList_::Find() {
    TUniMainModule& m = UniMainModule();
    // Parsed first, because a wrong id throws: nothing has been read or changed at that point.
    const std::optional<db::Currency> bill = typedBill(xBillID.text());
    db::Connection* conn = m.Conn.Connection();
    if (!conn) return;
    std::string sql = "SELECT * FROM Municipality_Loger WHERE Hotel_ID = ?";
    db::Params params{m.CurrentHotelID};
    if (bill) {
        sql += std::string(" AND ") + kBillListItem;
        // The commas belong to the pattern: bill 12 becomes "%,12,%", which matches ",7,12," but
        // not ",112,120,".
        params.emplace_back("%," + bill->toString() + ",%");
    }
    // The word is bound twice, once for the request and once for the answer. Parameters go by
    // position, so each condition here must add its values in the order of its question marks.
    if (const std::string word = Trim(xGenWord.text()); !word.empty()) {
        const std::string like = std::string(" ") + conn->dialect().likeCi() + " ? ESCAPE '\\'";
        sql += " AND ((Request" + like + ") OR (Response" + like + "))";
        params.emplace_back(LikeContainsPattern(word));
        params.emplace_back(LikeContainsPattern(word));
    }
    if (FilterDate > 0) {
        sql += " AND Send_date = ?";
        params.emplace_back(FilterDate);
    }
    // The numbers run downwards, which puts the newest entries at the top.
    sql += " ORDER BY Municipality_Id DESC, Send_date, Send_Time";

    // Each logged send keeps its request and answer: a long history holds its newest rows only.
    web::ListRows list;
    try {
        list = web::readListRows(*conn, sql, params);
    } catch (const db::Error& e) {
        // The return leaves the data set untouched, so the operator keeps the previous list.
        web::showError(web::tr("The municipality log could not be read: ", "تعذرت قراءة سجل البلدية: ") + e.what());
        return;
    }
    // The function given to open adds one column to the rows read. Every row gets exactly one
    // value at its end, matching the column description added last; the two must stay in step.
    db.open(std::move(list), [](db::Recordset rows) {
        std::vector<db::ColumnInfo> columns = rows.columns();
        columns.emplace_back();
        std::tie(columns.back().name, columns.back().type, columns.back().size) =
            std::make_tuple("ProccessType", db::ColumnType::VarChar, 20);
        auto col = [&](const char* name) { return static_cast<std::size_t>(rows.fieldIndex(name)); };
        const std::size_t upload = col("Is_upload_invoices"), status = col("Is_check_status"),
                          invoice = col("Is_check_invoice");
        const bool arabic = SessionIsRTL();
        std::vector<std::vector<db::Variant>> all = std::move(rows.rows());
        for (auto& row : all)
            row.emplace_back(MunicipalityProcessType(FieldAsBoolSafe(row[upload]), FieldAsBoolSafe(row[status]),
                                                     FieldAsBoolSafe(row[invoice]), arabic));
        return db::Recordset(std::move(columns), std::move(all));
    });
    db.first();
    showCurrent();
}

// The grid keeps its rows until the next Find.
void TMunicipalitySendHistoryList_::Clear() {
    xBillID.setText("");
    xGenWord.setText("");
    SetFilterDate(0);
}

// With no rows both memos are emptied, so the text of an entry from an earlier search does not
// stay on the screen.
void TMunicipalitySendHistoryList_::showCurrent() {
    const bool any = db.active() && !db.isEmpty();
    mRequest.setText(any ? FieldAsStrSafe(db.field("Request")) : std::string());
    mResponse.setText(any ? FieldAsStrSafe(db.field("Response")) : std::string());
}

void OpenMunicipalityHistory() {
    // The log has no screen key of its own to be refused by; a session without a user sees nothing.
    if (!SessionHasUser()) return;
    auto& f = web::session().instance<TMunicipalitySendHistoryList_>();
    // Read before the form is shown, so it appears with its rows already in place.
    f.Find();
    f.show();
}
