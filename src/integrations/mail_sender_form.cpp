/*
 * Finds guests of the current hotel, lets the user tick them and sends mail or SMS to one
 * recipient after another. Search turns the inputs into SQL through GuestSearchStatement and loads
 * the result into the in-memory Guests set, where the ticks live. The ticked addresses or mobiles
 * are copied into a To box, and the send methods work from that box, not from the ticks. sendEach
 * collects one outcome per recipient, and showOutcomes puts them into Results. Start has to run
 * before a search or a send, since it opens both sets with the columns that later loads reuse.
 */
#include "integrations/mail_sender_form.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <tuple>

#include "foundation/dates.h"
#include "foundation/safe_readers.h"
#include "foundation/screen_registry.h"
#include "foundation/sql_builders.h"
#include "foundation/text_utils.h"
#include "foundation/trace_log.h"
#include "integrations/email_sender.h"
#include "integrations/sms_sender.h"
#include "platform/web/catalogue.h"
#include "session/main_module.h"
#include "session/session_data.h"
#include "session/session_text.h"
#include "shell/calendar_picker.h"
#include "shell/form_setup.h"
#include "shell/main_menu.h"

namespace {

using web::tr;

constexpr const char* kMailSenderScreen = "Mail_Sender";

// "0" is what a missing mail password row starts with: nothing stored.
bool passwordStored(const std::string& stored) {
    return !stored.empty() && stored != "0";
}

bool MailSenderScreenRight(const char* action) {
    return UniMainModule().CheckPermission(kMailSenderScreen, action);
}

// Search, SendEmail and SendSms ask this themselves, so the check at opening is not the only one a
// running form passes.
void requireMailSenderRight() {
    if (!SessionHasUser() || !MailSenderScreenRight(kActionOpen))
        throw web::UserError("You do not have permission to do this task", "ليس لديك الصلاحية لعمل هذه الوظيفة");
}

[[noreturn]] void refuseRange() {
    throw web::UserError("Incorrect guest numbers range.", "مجال أرقام النزلاء غير صحيحة.");
}

// A guest number as typed: digits only, 1 or more.
long long guestNumber(const std::string& typed) {
    const std::string t = Trim(typed);
    // Fifteen digits stay far below the long long limit, so std::stoll cannot overflow, and the
    // digit test keeps it from meeting a sign, a blank or a letter. An empty box is refused as
    // well, so a guest range needs both ends.
    if (t.empty() || t.size() > 15 || t.find_first_not_of("0123456789") != std::string::npos) refuseRange();
    const long long n = std::stoll(t);
    if (n < 1) refuseRange();
    return n;
}

using TFieldDefs = std::initializer_list<std::tuple<const char*, db::ColumnType, int>>;

// The fields of an in-memory data set: name, type and size (of a text).
std::vector<db::ColumnInfo> memoryFields(TFieldDefs defs) {
    std::vector<db::ColumnInfo> fields;
    for (const auto& [name, type, size] : defs) {
        fields.emplace_back();
        fields.back().name = name;
        fields.back().type = type;
        fields.back().size = size;
    }
    return fields;
}

// SwitchCalendarDate turns a date into the other calendar, whichever that is. Without the test a
// Gregorian date would come out as Hijri.
int gregorian(int date) {
    return IsHijriDate(date) ? SwitchCalendarDate(date) : date;
}

// The daily-log lines written on this thread while it lives, passed on to the writer it replaces:
// the SMS sender says only there why a message was not sent.
class LogLinesSeen {
public:
    // The installed writer captures this object, so the object has to stay where it is until the
    // destructor puts the earlier writer back. Lines still reach that writer, or std::clog when
    // there was none, so watching the log does not swallow it.
    LogLinesSeen() {
        previous_ = SetThreadDailyLogWriter([this](const std::string& line) {
            lines_.push_back(line);
            if (previous_)
                previous_(line);
            else
                std::clog << line << '\n';
        });
    }
    ~LogLinesSeen() { SetThreadDailyLogWriter(std::move(previous_)); }
    // A copy would put the earlier writer back a second time, while the installed one still points
    // at the first object.
    LogLinesSeen(const LogLinesSeen&) = delete;
    LogLinesSeen& operator=(const LogLinesSeen&) = delete;
    const std::vector<std::string>& lines() const { return lines_; }

private:
    DailyLogWriter previous_;
    std::vector<std::string> lines_;
};

TSendOutcome smsTo(const std::string& number, const std::string& message) {
    TSendOutcome o{number, false, {}};
    LogLinesSeen log;
    try {
        // This is the free function of the SMS sender; TMailSender::SendSms shares the name but is
        // out of reach here.
        o.Sent = SendSms(number, message);
    } catch (const std::exception& e) {
        o.Reason = e.what();
    }
    // The log is searched only when no exception gave a reason. Each line other than the message
    // overwrites the one before, so the last wins: for the lines message, "a", "b" the reason is
    // "b".
    if (!o.Sent && o.Reason.empty()) {
        // The sender writes the message first, then what went wrong.
        for (const std::string& line : log.lines())
            if (line != message) o.Reason = line;
        if (o.Reason.empty()) o.Reason = "The gateway did not accept the message";
    }
    return o;
}

TSendOutcome mailTo(const TMail& settings, const std::string& address, const std::string& from,
                    const std::string& password, const std::string& subject, const std::string& body,
                    const std::string& attachment) {
    TSendOutcome o{address, false, {}};
    try {
        const std::string result = SendMailWithSettings(settings, from, password, address, subject, body, attachment);
        // Just the exact success text counts as sent. Otherwise the known prefix is cut off, so
        // "Mail not sent: timeout" is reported as "timeout", and a result that leaves nothing gets
        // a reason of its own. An exception also ends as a reason, so the loop in sendEach goes on
        // to the next address.
        o.Sent = result == kMailSentResult;
        const std::string prefix = kMailNotSentResult;
        if (!o.Sent) o.Reason = result.starts_with(prefix) ? result.substr(prefix.size()) : result;
        if (!o.Sent && o.Reason.empty()) o.Reason = "The mail component gave no result";
    } catch (const std::exception& e) {
        o.Reason = e.what();
    }
    return o;
}

}  // namespace

// ---- Pure rules ---------------------------------------------------------------------------------

std::string GuestNamePattern(std::string_view typed) {
    // The closing % makes this a search by beginning: "Al*ed" becomes "Al%ed%", and a leading *
    // finds the text anywhere in the name. A backslash is doubled because the LIKE conditions of
    // GuestSearchStatement name it as their escape character.
    std::string out;
    for (char c : typed) {
        if (c == '*')
            out += '%';
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out + "%";
}

db::Statement GuestSearchStatement(const TGuestSearch& s, int hotelId, const db::Dialect& dialect) {
    std::string where;
    db::Params params;
    // The placeholders are positional, so params must follow the order of the conditions in the
    // text. This helper and withBill add a condition together with its values; a new filter should
    // go through one of them to keep the two in step.
    auto add = [&](const std::string& condition, std::initializer_list<db::Variant> values) {
        AddCondition(condition, where, true);
        params.insert(params.end(), values);
    };
    if (s.UseRange) {
        const long long from = guestNumber(s.FromNo);
        const long long to = guestNumber(s.ToNo);
        // Equal ends are allowed and find that one guest, because BETWEEN includes both.
        if (from > to) refuseRange();
        add("Customers.Cust_id Between ? And ?", {from, to});
    }
    const std::string like = std::string(" ") + dialect.likeCi() + " ? ESCAPE '\\'";
    if (!Trim(s.Name).empty()) add("Customers.Cust_name" + like, {GuestNamePattern(Trim(s.Name))});
    if (!Trim(s.Sponsor).empty()) add("Customers.SP_name" + like, {GuestNamePattern(Trim(s.Sponsor))});
    // A deleted bill is no stay of the guest: it decides neither balance nor stay nor date.
    auto withBill = [&](const std::string& billCondition, std::initializer_list<db::Variant> values) {
        // The subquery's hotel placeholder stands before those of the bill condition, so the hotel
        // id goes first. Each call makes a subquery of its own: with debit, checked-out and date
        // filters together, a guest matches even when a different bill meets each of them.
        db::Params all{hotelId};
        all.insert(all.end(), values);
        AddCondition(
            "Customers.Cust_id IN (SELECT b.Cust_id FROM Bills_a b WHERE b.Hotel_id = ? AND "
            "COALESCE(b.Deleted, 0) = 0 AND " +
                billCondition + ")",
            where, true);
        params.insert(params.end(), all.begin(), all.end());
    };
    // The values are the item indexes of rgBalance and rgStay, and 0 adds no condition. A bill
    // with a cost of 500 and credits of 300 leaves 200, which is above zero and counts as a debit.
    if (s.Balance == 1) withBill("COALESCE(b.Total_Cost, 0) - COALESCE(b.Credits, 0) > 0", {});
    if (s.Balance == 2) withBill("COALESCE(b.Total_Cost, 0) - COALESCE(b.Credits, 0) < 0", {});
    if (s.Stay == 1) withBill("COALESCE(b.Checked_out, 0) <> 0", {});
    if (s.Stay == 2) withBill("COALESCE(b.Checked_out, 0) = 0", {});
    // Both ends are needed; a date of 0 at either end leaves the filter out.
    if (s.DateFrom > 0 && s.DateTo > 0) withBill("b.Bill_date Between ? And ?", {s.DateFrom, s.DateTo});
    // Added whatever the inputs are, so the WHERE clause is not empty and the guests stay within
    // the one hotel even when no filter is set.
    add("Customers.Hotel_id = ?", {hotelId});
    return {
        "SELECT Customers.Cust_id, Customers.Cust_name, Customers.Cust_Email, Customers.Phone_1, "
        "Customers.Phone_2, Customers.Phone_3 FROM Customers WHERE " +
            where + " ORDER BY Customers.Cust_id",
        std::move(params)};
}

std::string GuestFirstMobile(std::string_view phone1, std::string_view phone2, std::string_view phone3) {
    // Joined with blanks and trimmed, so an empty first phone leaves nothing in front and the word
    // is taken from the next phone that is filled.
    std::string all = Trim(std::string(phone1) + " " + std::string(phone2) + " " + std::string(phone3));
    return NextWord(all, " ,-;_");
}

// Line breaks and semicolons count as commas, and the first of equal entries keeps its place: "a;
// b", a line break and "a," give a and b. Empty pieces, such as the one after a closing comma, are
// dropped, so an empty text gives an empty list.
std::vector<std::string> SplitRecipients(std::string_view text) {
    std::vector<std::string> out;
    std::string rest(text);
    for (char& c : rest)
        if (c == ';' || c == '\r' || c == '\n') c = ',';
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = rest.find(',', start);
        if (end == std::string::npos) end = rest.size();
        std::string item = Trim(rest.substr(start, end - start));
        bool seen = false;
        for (const std::string& o : out) seen = seen || SameText(o, item);
        if (!item.empty() && !seen) out.push_back(std::move(item));
        start = end + 1;
    }
    return out;
}

// ---- The screen ---------------------------------------------------------------------------------

TMailSender::TMailSender() {
    // Only builds the controls and connects their handlers. Settings, dates and the data sets come
    // in with Start.
    setCaption(tr("(Mail - SMS) Sender ", "مرسل (البريد - SMS)"));
    setSize(1320, 690);
    setLayout(web::Layout::Column, 6, 8);
    FormCap.setLayout(web::Layout::Row, 8, 4);
    lblCap.setCaption(tr("Mail and SMS to guests", "البريد والرسائل إلى النزلاء")).setBold(true).setFontSize(15);

    gbFilter.setCaption(tr("Search", "بحث")).setLayout(web::Layout::Column, 6, 6);
    PGuests.setLayout(web::Layout::Wrap, 10);
    chGuestNo.setCaption(tr("Guest No.", "رقم النزيل"));
    edFromNo.setLabel(tr("From", "من")).setKeyFilter(web::KeyFilter::Digits).setMaxLength(15).setWidth(90);
    edToNo.setLabel(tr("To", "إلى")).setKeyFilter(web::KeyFilter::Digits).setMaxLength(15).setWidth(90);
    edCustName.setLabel(tr("Customer name :", "اسم النزيل :")).setMaxLength(60).setWidth(220);
    edSponsor.setLabel(tr("Sponsor name :", "اسم الكفيل :")).setMaxLength(60).setWidth(220);
    PChoices.setLayout(web::Layout::Wrap, 16);
    // SearchInputs passes the item index on as Balance, and that of rgStay as Stay. The order of
    // the items is therefore bound to the numbers GuestSearchStatement tests: 1 for debits or
    // checked out, 2 for credits or existing.
    rgBalance.setItems({tr("Debits and Credits", "مدين ودائن"), tr("Debits", "مدين"), tr("Credits", "دائن")})
        .setColumns(3)
        .setItemIndex(0);
    rgStay.setItems({tr("Checked Out and Existing", "مغادر ومقيم"), tr("Checked Out", "مغادر"), tr("Existing", "مقيم")})
        .setColumns(3)
        .setItemIndex(0);
    PDates.setLayout(web::Layout::Wrap, 8);
    chDateRange.setCaption(tr("  Date range  ", "  فترة التاريخ  "));
    btnFromDate.setCaption(tr("From", "من"));
    btnToDate.setCaption(tr("To", "إلى"));
    for (web::Button* b : {&btnFromDate, &btnToDate}) b->setIcon("▦").setWidth(80);
    for (web::Button* b : {&btnFromDateH, &btnToDateH}) b->setCaption(tr("H", "هـ")).setIcon("☾").setWidth(56);
    for (web::Label* l : {&lblFromDate, &lblFromDateH, &lblToDate, &lblToDateH}) l->setWidth(92);
    btnSearch.setCaption(tr("Search", "بحث")).setIcon("🔍").setDefault(true).setWidth(110);
    lblStatus.setCaption(tr("Searching…", "جاري البحث…")).setStyleClass("muted").setVisible(false);

    PBody.setLayout(web::Layout::Row, 8).setFlex(1);
    PList.setLayout(web::Layout::Column, 6).setFlex(1);
    PTools.setLayout(web::Layout::Wrap, 6).setStyleClass("toolbar");
    btnSelectAll.setCaption(tr("Select All", "تحديد الكل")).setIcon("☑");
    btnDeselectAll.setCaption(tr("Deselect All", "إلغاء تحديد الكل")).setIcon("☐");
    btnAddToReceiver.setCaption(tr("Add to Receiver", "إضافة إلى المستلمين")).setIcon("➜");
    G.setFlex(1).setVisibleRows(7);
    // The column names refer to the fields Start gives to Guests, so a field renamed there has to
    // be renamed here and in addTicked's callers.
    G.addColumn("Checked", tr("Checked", "مختار"), 64).setFormat(web::fmt::check()).setAlign("center");
    G.addColumn("Cust_id", tr("Guest No.", "رقم النزيل"), 80).setFormat([](const db::Variant& v) {
        return v.isNull() ? std::string() : v.toCurrency().toString();
    });
    G.addColumn("Cust_Name", tr("Guest name", "اسم النزيل"), 200);
    G.addColumn("Phone_1", tr("Phone", "الجوال"), 110);
    G.addColumn("Email", tr("Email", "البريد"), 200);
    G.setDataSet(Guests);
    Progress.setMax(1).setPosition(0);

    pcSend.setWidth(400);
    tsEmail.setCaption(tr("Email ", "البريد ")).setLayout(web::Layout::Column, 6, 6);
    edFrom.setLabel(tr("From", "من")).setMaxLength(200);
    edPassword.setLabel(tr("Password", "كلمة المرور")).setPassword(true).setMaxLength(200);
    PMailTo.setLayout(web::Layout::Row, 6);
    edMailTo.setLabel(tr("To", "إلى")).setHeight(64).setFlex(1);
    btnFillMailTo.setCaption("…").setHint(tr("The ticked guests' e-mails", "بريد النزلاء المختارين")).setWidth(40);
    edSubject.setLabel(tr("Subject ", "الموضوع ")).setMaxLength(200);
    edBody.setLabel(tr("Body", "النص")).setHeight(150);
    edAttachment.setVisible(false);
    btnSendEmail.setCaption(tr("Send Email", "إرسال البريد")).setIcon("✉");
    tsSms.setCaption("SMS").setLayout(web::Layout::Column, 6, 6);
    PSmsTo.setLayout(web::Layout::Row, 6);
    edSmsTo.setLabel(tr("To", "إلى")).setHeight(64).setFlex(1);
    btnFillSmsTo.setCaption("…").setHint(tr("The ticked guests' mobiles", "جوالات النزلاء المختارين")).setWidth(40);
    edMessage.setLabel(tr("Message", "الرسالة")).setHeight(150).setMaxLength(1000);
    btnSendSms.setCaption(tr("Send SMs", "إرسال الرسائل")).setIcon("✆");
    tsResults.setCaption(tr("Results", "النتائج")).setLayout(web::Layout::Column, 6, 6);
    GResults.setFlex(1).setVisibleRows(8).setStyleClass("keep-widths");
    GResults.addColumn("Recipient", tr("Recipient", "المستلم"), 140);
    GResults.addColumn("Result", tr("Result", "النتيجة"), 420);
    GResults.setDataSet(Results);
    // Sent is a field of the data set without a column of its own; it serves to colour the rows
    // that failed.
    GResults.onRowStyle = [](const web::DataSet& d, std::size_t row) {
        const auto sent = static_cast<std::size_t>(d.fieldIndex("Sent"));
        return FieldAsBoolSafe(d.value(row, sent)) ? web::RowStyle{} : web::RowStyle{"", "var(--danger)", false};
    };

    PBottom.setLayout(web::Layout::Row, 8).setAlign("right");
    btnCancel.setCaption(tr("Cancel", "إلغاء")).setCancel(true).setWidth(96);
    SetupForm(*this);

    chGuestNo.onChange = [this] { showRange(); };
    btnFromDate.onClick = [this] { pickDate(false, false); };
    btnFromDateH.onClick = [this] { pickDate(false, true); };
    btnToDate.onClick = [this] { pickDate(true, false); };
    btnToDateH.onClick = [this] { pickDate(true, true); };
    btnSearch.onClick = [this] { Search(); };
    btnSelectAll.onClick = [this] { SetAll(true); };
    // Empties the mail recipients as well, including addresses typed by hand. The SMS box keeps
    // its numbers.
    btnDeselectAll.onClick = [this] {
        SetAll(false);
        edMailTo.setText("");
    };
    btnAddToReceiver.onClick = [this] { AddTickedEmails(); };
    btnFillMailTo.onClick = [this] { AddTickedEmails(); };
    btnFillSmsTo.onClick = [this] { AddTickedMobiles(); };
    G.onDblClick = [this] { ToggleCurrent(); };
    // Tab and Escape are left out so that leaving the grid or the form does not change a tick.
    G.onKeyPress = [this](const std::string& key) {
        if (key != "Tab" && key != "Escape") ToggleCurrent();
    };
    btnSendEmail.onClick = [this] { SendEmail(); };
    btnSendSms.onClick = [this] { SendSms(); };
    btnCancel.onClick = [this] { close(web::mrCancel); };
    // onChange runs on a change, so the first state of the two number boxes is set by hand.
    showRange();
}

void TMailSender::Start() {
    const TAppSetupDataRec& s = UniMainModule().SetupData;
    tsEmail.setVisible(s.AllowMailSender);
    tsSms.setVisible(s.SMSAllow);
    // Page 0 is mail, 1 is SMS and 2 the results. With both channels off the results page is the
    // one left to show.
    pcSend.setActivePage(s.AllowMailSender ? 0 : s.SMSAllow ? 1 : 2);
    edFrom.setText(s.Mail.SenderAdress);
    // The stored password is not put into the box; the placeholder just says that there is one.
    // SendEmail falls back on it when the box is left empty.
    edPassword.setText("");
    edPassword.setPlaceholder(passwordStored(s.Mail.SenderPassword)
                                  ? tr("Stored; type to use another", "محفوظة؛ اكتب لاستخدام غيرها")
                                  : std::string());
    edBody.setText("Dear ");
    edMessage.setText(s.SMSAllow ? "" : "Dear ");
    // Search fills its rows by position, so the order of these fields must match the order of the
    // values it pushes.
    Guests.openEmpty(memoryFields({{"Checked", db::ColumnType::Boolean, 0},
                                   {"Cust_id", db::ColumnType::Money, 0},
                                   {"Cust_Name", db::ColumnType::VarChar, 60},
                                   {"Email", db::ColumnType::VarChar, 200},
                                   {"Phone_1", db::ColumnType::VarChar, 45}}));
    // The same holds here for the rows showOutcomes builds: recipient, sent flag, text.
    Results.openEmpty(memoryFields({{"Recipient", db::ColumnType::VarChar, 200},
                                    {"Sent", db::ColumnType::Boolean, 0},
                                    {"Result", db::ColumnType::VarChar, 1000}}));
    int today = 0, time = 0;
    GetServerDateAndTime(today, time);
    // Today is only a starting value for both ends; SearchInputs passes the dates on once
    // chDateRange is ticked.
    SetDates(today, today);
    countTicks();
}

TGuestSearch TMailSender::SearchInputs() const {
    TGuestSearch s;
    s.UseRange = chGuestNo.checked();
    s.FromNo = edFromNo.text();
    s.ToNo = edToNo.text();
    s.Name = edCustName.text();
    s.Sponsor = edSponsor.text();
    // An index below zero, with no item chosen, counts as the first item and so as no filter.
    s.Balance = std::max(0, rgBalance.itemIndex());
    s.Stay = std::max(0, rgStay.itemIndex());
    if (chDateRange.checked()) {
        s.DateFrom = dateFrom_;
        s.DateTo = dateTo_;
    }
    return s;
}

void TMailSender::Search() {
    requireMailSenderRight();
    TUniMainModule& m = UniMainModule();
    db::Connection* conn = m.Conn.Connection();
    if (!conn) throw web::UserError("The database is not connected.", "قاعدة البيانات غير متصلة.");
    // Built before the status label appears, so a refused guest range leaves the label hidden and
    // the present list untouched.
    const db::Statement st = GuestSearchStatement(SearchInputs(), m.CurrentHotelID, conn->dialect());
    lblStatus.setCaption(tr("Searching…", "جاري البحث…")).setVisible(true);
    Progress.setPosition(0);
    // The query blocks this call, so the caption and the emptied bar are pushed out before it
    // starts.
    web::flush();
    // A search with no filter finds every guest of the hotel: the list holds the first of them and
    // the grid says how many there are; a send reaches the guests ticked among those held.
    std::optional<web::ListRows> page = OpenMainListRows(m, st.sql, st.params);
    lblStatus.setVisible(false);
    if (!page) return;  // the error is shown; the list stays as it was
    db::Recordset* found = &page->rows;

    std::vector<std::vector<db::Variant>> rows;
    rows.reserve(found->recordCount());
    const int total = static_cast<int>(found->recordCount());
    Progress.setMax(std::max(total, 1)).setPosition(0);
    int n = 0;
    // Every row starts unticked, so a new search drops the earlier ticks. What was already copied
    // into the To boxes stays there.
    for (found->first(); !found->eof(); found->next()) {
        rows.push_back(
            {false, FieldAsCurrSafe(found->field("Cust_id")), FieldAsStrSafe(found->field("Cust_name")),
             FieldAsStrSafe(found->field("Cust_Email")),
             GuestFirstMobile(FieldAsStrSafe(found->field("Phone_1")), FieldAsStrSafe(found->field("Phone_2")),
                              FieldAsStrSafe(found->field("Phone_3")))});
        // Pushing the bar out for every row would be slow. With 450 rows it moves at 200 and 400,
        // and the line after the loop takes it to 450.
        if (++n % 200 == 0) {
            Progress.setPosition(n);
            web::flush();
        }
    }
    Progress.setPosition(total);
    // Takes a copy of the field definitions from the set that open is about to replace; the new
    // record set needs the same ones.
    std::vector<db::ColumnInfo> columns = Guests.fields();
    Guests.open(db::Recordset(std::move(columns), std::move(rows)), page->matching);
    countTicks();
}

// Both ends are held as Gregorian dates whatever the picker gave, so the query compares one
// calendar and showDates can derive the Hijri label from it. Zero or less means no date.
void TMailSender::SetDates(int from, int to) {
    dateFrom_ = from > 0 ? gregorian(from) : 0;
    dateTo_ = to > 0 ? gregorian(to) : 0;
    showDates();
}

void TMailSender::showDates() {
    const bool arabic = SessionIsRTL();
    auto text = [arabic](int date) { return date > 0 ? DateIntToDashText(date, arabic) : std::string(); };
    lblFromDate.setCaption(text(dateFrom_));
    // SwitchCalendarDate is called only for a date above zero; a missing one gives an empty label.
    lblFromDateH.setCaption(text(dateFrom_ > 0 ? SwitchCalendarDate(dateFrom_) : 0));
    lblToDate.setCaption(text(dateTo_));
    lblToDateH.setCaption(text(dateTo_ > 0 ? SwitchCalendarDate(dateTo_) : 0));
}

void TMailSender::pickDate(bool to, bool hijri) {
    PickDatePair(
        [this, to](int picked, int) {
            // The picker answers through a callback, by which time the form may be gone, so this
            // is tested before any member is touched. A value of zero or less picks nothing and
            // leaves both dates alone.
            if (!FormAlive(this) || picked <= 0) return;
            SetDates(to ? dateFrom_ : picked, to ? picked : dateTo_);
            // Without the tick SearchInputs would ignore the date just picked. The other end of
            // the range keeps its value.
            chDateRange.setChecked(true);
        },
        hijri);
}

void TMailSender::showRange() {
    const bool on = chGuestNo.checked();
    edFromNo.setVisible(on);
    edToNo.setVisible(on);
}

void TMailSender::ToggleCurrent() {
    // An empty list has no current row to edit.
    if (!Guests.active() || Guests.isEmpty()) return;
    if (!Guests.editing()) Guests.edit();
    Guests.setField("Checked", !FieldAsBoolSafe(Guests.field("Checked")));
    Guests.post();
    countTicks();
}

void TMailSender::SetAll(bool checked) {
    if (!Guests.active()) return;
    // Moving to another row needs the open edit finished first, so it is posted here. The loop
    // then moves the set's current row through the whole list and ends by returning to the first.
    if (Guests.editing()) Guests.post();
    const std::size_t n = Guests.recordCount();
    for (std::size_t r = 0; r < n; ++r) {
        Guests.moveTo(r);
        Guests.edit();
        Guests.setField("Checked", checked);
        Guests.post();
    }
    if (n > 0) Guests.first();
    countTicks();
}

int TMailSender::TickedCount() const {
    if (!Guests.active()) return 0;
    // Reads the values by row and column without moving the current row, so counting does not
    // disturb the user's place in the grid.
    const auto col = static_cast<std::size_t>(Guests.fieldIndex("Checked"));
    int ticked = 0;
    for (std::size_t r = 0; r < Guests.recordCount(); ++r)
        if (FieldAsBoolSafe(Guests.value(r, col))) ++ticked;
    return ticked;
}

void TMailSender::countTicks() {
    lblCount.setCaption(tr("Ticked: ", "المختارون: ") + std::to_string(TickedCount()) + " / " +
                        std::to_string(Guests.active() ? Guests.recordCount() : 0));
}

// Appends the ticked guests' values of one field to a To box and keeps what is already there. With
// "a" in the box and guests a, b and one without a value ticked, the box ends as "a,b".
void TMailSender::addTicked(web::Memo& box, const char* field) {
    if (!Guests.active()) return;
    // A tick still being edited is posted first so that the loop reads it.
    if (Guests.editing()) Guests.post();
    // Starting from the box's own entries keeps a recipient typed by hand from being added again;
    // each new item joins the list so that two guests sharing an address give it once.
    std::vector<std::string> have = SplitRecipients(box.text());
    const auto checked = static_cast<std::size_t>(Guests.fieldIndex("Checked"));
    const auto value = static_cast<std::size_t>(Guests.fieldIndex(field));
    const std::size_t n = Guests.recordCount();
    Progress.setMax(std::max<int>(static_cast<int>(n), 1)).setPosition(0);
    std::string text = Trim(box.text());
    for (std::size_t r = 0; r < n; ++r) {
        if (!FieldAsBoolSafe(Guests.value(r, checked))) continue;
        const std::string item = FieldAsStrSafe(Guests.value(r, value));
        if (item.empty()) continue;
        bool seen = false;
        for (const std::string& h : have) seen = seen || SameText(h, item);
        if (seen) continue;
        have.push_back(item);
        // A box ending in a comma gets a second one here, which does no harm because
        // SplitRecipients drops the empty piece.
        text += (text.empty() ? "" : ",") + item;
    }
    Progress.setPosition(static_cast<int>(n));
    box.setText(text);
}

void TMailSender::AddTickedEmails() {
    addTicked(edMailTo, "Email");
}

void TMailSender::AddTickedMobiles() {
    // Phone_1 of Guests is not the guest's first phone column but the number GuestFirstMobile
    // chose during the search.
    addTicked(edSmsTo, "Phone_1");
}

// Every refusal comes before the first mail, so a missing recipient or sender cannot stop a run
// halfway.
void TMailSender::SendEmail() {
    requireMailSenderRight();
    const TAppSetupDataRec& s = UniMainModule().SetupData;
    if (!s.AllowMailSender)
        throw web::UserError("Sending e-mail is off in the settings.", "إرسال البريد متوقف في الإعدادات.");
    // Ticks are used only when the box is empty. Once it holds something, the box alone decides,
    // and a guest ticked later gets no mail until added to it.
    if (Trim(edMailTo.text()).empty()) AddTickedEmails();
    const std::vector<std::string> to = SplitRecipients(edMailTo.text());
    if (to.empty())
        throw web::UserError("No recipients: tick guests with an e-mail address or type the addresses in To.",
                             "لا يوجد مستلمون: اختر نزلاء لهم بريد أو اكتب العناوين في إلى.");
    const std::string from = Trim(edFrom.text());
    if (from.empty()) throw web::UserError("Type the sender's address in From.", "اكتب عنوان المرسل في من.");
    // The stored password belongs to the stored sender: another address logs in only with what is
    // typed for it.
    std::string password = edPassword.text();
    if (password.empty() && passwordStored(s.Mail.SenderPassword) && SameText(from, Trim(s.Mail.SenderAdress)))
        password = s.Mail.SenderPassword;

    // Read once before the loop, so each recipient gets the same subject, body and attachment.
    const std::string subject = edSubject.text(), body = edBody.text(), attachment = edAttachment.text();
    // Each address gets a mail of its own, so recipients do not see one another. The copy
    // recipients of the hotel's settings go with every mail: three addresses mean three copies for
    // them.
    showOutcomes(sendEach(to,
                          [&](const std::string& address) {
                              return mailTo(s.Mail, address, from, password, subject, body, attachment);
                          }),
                 tr("E-mail", "البريد"));
}

void TMailSender::SendSms() {
    requireMailSenderRight();
    const TAppSetupDataRec& s = UniMainModule().SetupData;
    if (!s.SMSAllow) throw web::UserError("Sending SMS is off in the settings.", "إرسال الرسائل متوقف في الإعدادات.");
    // Asked once up front; otherwise each number would be tried and fail for the same reason.
    if (SmsGatewayKind(s.SMSDomainName) == TSmsGatewayKind::None)
        throw web::UserError("The SMS host in the settings is no gateway this system knows; nothing was sent.",
                             "مزود الرسائل في الإعدادات غير معروف؛ لم يرسل شيء.");
    // As with mail, ticked guests fill the box only when it is empty.
    if (Trim(edSmsTo.text()).empty()) AddTickedMobiles();
    const std::vector<std::string> to = SplitRecipients(edSmsTo.text());
    if (to.empty())
        throw web::UserError("No recipients: tick guests with a mobile number or type the numbers in To.",
                             "لا يوجد مستلمون: اختر نزلاء لهم جوال أو اكتب الأرقام في إلى.");
    const std::string message = edMessage.text();
    // Trim serves the test alone; the message goes out as typed, with its blanks and line breaks.
    if (Trim(message).empty()) throw web::UserError("Type the message.", "اكتب الرسالة.");

    showOutcomes(sendEach(to, [&](const std::string& number) { return smsTo(number, message); }), "SMS");
}

// Sends in list order and waits for each one, so the outcomes stand in the order of the
// recipients. The function passed in has to turn failures into an outcome, as mailTo and smsTo do:
// an exception would leave the loop and lose the outcomes of messages already sent.
std::vector<TSendOutcome> TMailSender::sendEach(const std::vector<std::string>& recipients,
                                                const std::function<TSendOutcome(const std::string&)>& one) {
    std::vector<TSendOutcome> outcomes;
    const std::string count = " / " + std::to_string(recipients.size());
    Progress.setMax(static_cast<int>(recipients.size())).setPosition(0);
    for (std::size_t i = 0; i < recipients.size(); ++i) {
        lblStatus.setCaption(tr("Sending ", "جاري الإرسال ") + std::to_string(i + 1) + count).setVisible(true);
        // Shows "Sending 2 / 5" before the second send begins, since the send itself holds up this
        // call.
        web::flush();
        outcomes.push_back(one(recipients[i]));
        Progress.setPosition(static_cast<int>(i + 1));
    }
    lblStatus.setVisible(false);
    return outcomes;
}

// Replaces the results of the run before. Whatever was not sent counts as failed, so five outcomes
// with four sent report one, and a single failure turns the closing message into a warning.
void TMailSender::showOutcomes(const std::vector<TSendOutcome>& outcomes, const std::string& channel) {
    std::vector<std::vector<db::Variant>> rows;
    int sent = 0;
    for (const TSendOutcome& o : outcomes) {
        if (o.Sent) ++sent;
        rows.push_back({o.Recipient, o.Sent, o.Sent ? tr("Sent", "أرسلت") : tr("Not sent: ", "لم ترسل: ") + o.Reason});
    }
    std::vector<db::ColumnInfo> columns = Results.fields();
    Results.open(db::Recordset(std::move(columns), std::move(rows)));
    const int failed = static_cast<int>(outcomes.size()) - sent;
    const std::string summary = channel + ": " + std::to_string(sent) + tr(" sent, ", " أرسلت، ") +
                                std::to_string(failed) + tr(" not sent.", " لم ترسل.");
    lblResults.setCaption(summary);
    // Page 2 is the results tab, the same index Start uses.
    pcSend.setActivePage(2);
    if (failed == 0)
        web::showMessage(summary);
    else
        web::showWarning(summary + tr(" The Results tab says why.", " سبب كل منها في صفحة النتائج."));
}

// Without a signed-in user this returns quietly, while a user who lacks the right gets the error.
void OpenMailSender() {
    if (!SessionHasUser()) return;
    if (!MailSenderScreenRight(kActionOpen))
        throw web::UserError("You do not have permission to do this task", "ليس لديك الصلاحية لعمل هذه الوظيفة");
    auto& f = web::create<TMailSender>();
    f.bindScreen(kMailSenderScreen);
    // Fills the form before it is shown, so the tabs, the sender and the empty lists are in place
    // when it appears.
    f.Start();
    f.show();
}

void RegisterMailSenderForms() {
    // The menu goes through OpenMailSender, so the permission check there applies to it too.
    SetMenuOpener("mMailSmsSender", [] { OpenMailSender(); });
}

// Entering through OpenMailSender rather than creating the form directly keeps the check, the
// screen binding and Start in the path.
VW_CATALOGUE_FORM(TMailSender, [] { OpenMailSender(); });
