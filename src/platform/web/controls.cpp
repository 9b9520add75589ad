/*
 * Server-side behaviour of the form controls: each control keeps its state as JSON properties, and
 * a value sent by the browser arrives at that control's applyInput. There it is checked, compared
 * with the value held to tell whether it changed, stored with setQuiet when the page already shows
 * it, and passed to writeField for the bound field. A refusal leaves through rejectInput, and the
 * lines after such a call rely on it not returning. Setters called by the program go through set
 * or setProp instead. Trees gather changes and rebuild their node list in prepare, while buttons,
 * menus and timers turn browser events into handler calls.
 */
#include "platform/web/controls.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/web/form.h"
#include "platform/web/prop_helpers.h"
#include "platform/web/session.h"

namespace web {

namespace {
// A missing property and one of another type both read as empty text, so callers cannot tell them
// from a box that was cleared.
std::string stringProp(const Control& c, std::string_view key) {
    const Json& v = c.prop(key);
    return v.is_string() ? v.get<std::string>() : std::string();
}

// Years have four digits: yyyymmdd is the form every table and report holds.
bool validDate(int d) {
    // 20240305 splits into 2024, 3 and 5. Zero and negative numbers leave y below 1 and are
    // refused with the rest.
    int y = d / 10000, m = d / 100 % 100, day = d % 100;
    if (y < 1 || y > 9999 || m < 1 || m > 12 || day < 1) return false;
    // February counts 29 days here; the leap test below then matters for 29 February alone, so
    // 20000229 passes and 19000229 does not. The month was checked above, which keeps the index
    // inside the table.
    static const int len[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (day > len[m - 1]) return false;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return !(m == 2 && day == 29 && !leap);
}

// "2024-03-05", "2024/03/05" or "20240305"; 0 for an empty text; -1 when not a date.
int parseDate(const std::string& t) {
    if (t.empty()) return 0;
    std::string digits;
    for (char c : t) {
        if (std::isdigit(static_cast<unsigned char>(c)))
            digits += c;
        else if (c != '-' && c != '/')
            return -1;
    }
    // The parts must be padded: "2024-3-5" leaves six digits and is refused. Eight digits also fit
    // an int, so stoi cannot overflow.
    if (digits.size() != 8) return -1;
    int d = std::stoi(digits);
    return validDate(d) ? d : -1;
}

// "14:05", "9:05", "1405" or "905", "02:05p" or "2:05 PM", and "14:05:30" or "14:05:30.250" as the
// browser's time picker gives it with seconds; -1 when empty, -2 when not a time of day.
int parseTime(const std::string& t) {
    // Empty needs a value of its own below zero, because 0 is midnight.
    if (t.empty()) return -1;
    std::size_t i = 0;
    // Digits at i, at least least of them and at most most; -1 when fewer.
    auto number = [&](std::size_t least, std::size_t most) {
        // The closure moves i past the digits it reads, so each call goes on where the last one
        // stopped.
        std::size_t start = i;
        while (i < t.size() && i - start < most && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
        return i - start < least ? -1 : std::stoi(t.substr(start, i - start));
    };
    int h = 0, m = 0;
    if (t.find(':') == std::string::npos) {
        // "905" reads as 9 and 05, "1405" as 14 and 05. A fifth digit is left over and fails below
        // as an unknown mark.
        int v = number(3, 4);
        if (v < 0) return -2;
        h = v / 100;
        m = v % 100;
    } else {
        h = number(1, 2);
        // The test itself steps over the colon, which puts i on the first digit of the minutes.
        if (h < 0 || i >= t.size() || t[i++] != ':') return -2;
        m = number(2, 2);
        if (m < 0) return -2;
        if (i < t.size() && t[i] == ':') {
            ++i;
            int sec = number(2, 2);
            if (sec < 0 || sec > 59) return -2;
            // Seconds and their fraction are checked and then dropped: "14:05:30.250" gives 1405.
            if (i < t.size() && (t[i++] != '.' || number(1, 3) < 0)) return -2;
        }
    }
    // A 12-hour time carries its mark after the minutes, as the session writes it ("08:30p", "08:30م")
    // or as a clerk types it ("8:30 pm").
    while (i < t.size() && t[i] == ' ') ++i;
    if (i < t.size()) {
        std::string mark = t.substr(i);
        for (char& c : mark) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const bool am = mark == "a" || mark == "am" || mark == "\xd8\xb5";
        const bool pm = mark == "p" || mark == "pm" || mark == "\xd9\x85";
        if ((!am && !pm) || h > 12 || m > 59) return -2;
        // The remainder turns hour 12 into 0 before the half day is added: "12:05 am" gives 5,
        // "12:05 pm" gives 1205 and "2:05 pm" gives 1405.
        return (h % 12 + (pm ? 12 : 0)) * 100 + m;
    }
    if (h > 23 || m > 59) return -2;
    return h * 100 + m;
}

// Every character of the text (a whole UTF-8 sequence) is one of the allowed; any text when none
// are named.
bool onlyChars(const std::string& t, const std::string& allowed) {
    if (allowed.empty()) return true;
    for (std::size_t i = 0; i < t.size();) {
        auto lead = static_cast<unsigned char>(t[i]);
        // The lead byte tells how long the UTF-8 sequence is. Comparing whole sequences matters
        // because different Arabic letters share their first byte, and a search byte by byte would
        // let through letters that are not in the list.
        std::size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (allowed.find(t.substr(i, len)) == std::string::npos) return false;
        i += len;
    }
    return true;
}

bool matchesFilter(KeyFilter f, const std::string& t) {
    // Empty text passes whatever the filter, so a box can always be cleared as far as the filter
    // goes.
    if (t.empty()) return true;
    switch (f) {
        case KeyFilter::None: return true;
        case KeyFilter::Digits: return std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isdigit(c); });
        case KeyFilter::Number: {
            db::Currency c;
            // Only the form is judged here; an amount that is well formed but out of range passes.
            return input::parseAmount(t, c) != input::Amount::Malformed;
        }
        // parseDate gives 0 only for empty text, which was let through above, so a real date is
        // above 0. For a time the test is from 0 up, to admit midnight.
        case KeyFilter::Date: return parseDate(t) > 0;
        case KeyFilter::Time: return parseTime(t) >= 0;
    }
    return true;
}

std::size_t limitOf(int maxLength) {
    // A negative length cast straight to size_t would become a huge limit, so it is brought to 0
    // first.
    return maxLength > 0 ? static_cast<std::size_t>(maxLength) : 0;
}

input::Takes takesOf(KeyFilter f) {
    switch (f) {
        case KeyFilter::Digits: return input::Takes::Digits;
        case KeyFilter::Number: return input::Takes::Number;
        case KeyFilter::Date: return input::Takes::Date;
        case KeyFilter::Time: return input::Takes::Time;
        case KeyFilter::None: break;
    }
    return input::Takes::Text;
}

// The refusal of a value sent to a read-only box, else of one of the wrong kind.
NotTaken notTakenBy(const Control& box, std::string_view label, const Json& sent, input::Takes what) {
    return input::notTaken(label, sent, box.prop("readOnly") == true ? input::Takes::Nothing : what);
}

}  // namespace

// ---- Edit ----

std::string Edit::text() const {
    return stringProp(*this, "text");
}

Edit& Edit::setKeyFilter(KeyFilter f) {
    filter_ = f;
    // Indexed by the value of KeyFilter, so the order must follow that enum. A new filter needs a
    // name here and a case in both matchesFilter and takesOf. The entry for None is a placeholder,
    // since None sends null.
    static const char* names[] = {"", "digits", "number", "date", "time"};
    return set("filter", f == KeyFilter::None ? Json() : Json(names[static_cast<int>(f)]));
}

void Edit::applyInput(const Json& v) {
    std::string name = label();
    if (!v.is_string() || prop("readOnly") == true) rejectInput("text", notTakenBy(*this, name, v, input::Takes::Text));
    const auto& typed = v.get_ref<const std::string&>();
    if (auto why = input::textError(typed, {.maxLength = limitOf(maxLength()), .label = name}))
        rejectInput("text", *why);
    // A box that takes digits takes those of an Arabic keyboard as digits, as the page does; a page
    // that sent them as typed is shown the digits kept.
    const bool digits = filter_ != KeyFilter::None || chars_.find_first_of("0123456789") != std::string::npos;
    // From here on the checks and the stored value use t, while refusals still quote v, the value
    // as it was sent. Without a filter, and with no western digit among chars_, the text stays
    // exactly as typed.
    const std::string t = digits ? input::westernDigits(typed) : typed;
    // The browser filters keys too; a value that still does not fit is not taken.
    if (!matchesFilter(filter_, t)) rejectInput("text", input::notTaken(name, v, takesOf(filter_)));
    // The character list applies on top of the filter, so a text must satisfy both.
    if (!onlyChars(t, chars_)) rejectInput("text", input::notTaken(name, v, input::Takes::Characters, chars_));
    const bool changed = t != text();
    if (changed) held_.reset();
    if (t == typed)
        setQuiet("text", t);
    else
        set("text", t);
    // A cleared box writes a null to the field, not an empty string. The changed flag goes along
    // so that writeField can tell a new value from the same one sent again.
    writeField(t.empty() ? db::Variant() : db::Variant(t), changed);
}

// ---- Memo ----

std::string Memo::text() const {
    return stringProp(*this, "text");
}

// Works like Edit::applyInput, but admits line breaks and keeps the digits as typed, having no
// filter or character list to satisfy.
void Memo::applyInput(const Json& v) {
    std::string name = label();
    if (!v.is_string() || prop("readOnly") == true) rejectInput("text", notTakenBy(*this, name, v, input::Takes::Text));
    const auto& t = v.get_ref<const std::string&>();
    if (auto why = input::textError(t, {.multiLine = true, .maxLength = limitOf(maxLength()), .label = name}))
        rejectInput("text", *why);
    const bool changed = t != text();
    setQuiet("text", t);
    writeField(t.empty() ? db::Variant() : db::Variant(t), changed);
}

// ---- NumberEdit ----

std::string NumberEdit::text() const {
    return stringProp(*this, "text");
}

double NumberEdit::value() const {
    // The exact amount comes before the text, which may show fewer decimals. Next the text is read
    // as a currency, then as a plain double; text that neither can read, empty text included,
    // counts as 0.
    if (exact_) return exact_->toDouble();
    auto c = db::Currency::parse(text());
    if (c) return c->toDouble();
    try {
        return std::stod(text());
    } catch (...) {
        return 0;
    }
}

db::Currency NumberEdit::currency() const {
    if (exact_) return *exact_;
    // Unlike value(), this has no fallback through double: text that does not parse gives a
    // default Currency.
    return db::Currency::parse(text()).value_or(db::Currency());
}

// A money box shows its amount to the halala with both decimals, whatever decimals it was given: a
// box that showed 333 for 333.33 would have the clerk read, and save again, an amount nobody paid.
int NumberEdit::shownDecimals() const {
    // A result of -1 means that no number of decimals is fixed, and the setters then use the
    // value's own form.
    return money() ? 2 : intProp(*this, "decimals", -1);
}

NumberEdit& NumberEdit::setValue(double v) {
    int d = shownDecimals();
    if (d < 0) return setText(db::formatDouble(v));
    char buf[64];
    // With two decimals 2.5 becomes "2.50". No exact amount is kept on this path, so a later read
    // sees the rounded text.
    std::snprintf(buf, sizeof buf, "%.*f", d, v);
    return setText(buf);
}

NumberEdit& NumberEdit::setText(std::string v) {
    // The stored value shown again (its row read anew) leaves the clerk's refused text where it is.
    if (refused() && v != text()) setProp("refused", Json());
    // The exact amount belongs to the text it was set with; left in place, it would make value()
    // and currency() answer for the old text.
    exact_.reset();
    return set("text", std::move(v));
}

NumberEdit& NumberEdit::setValue(db::Currency v) {
    int d = shownDecimals();
    setText(d < 0 ? v.toString() : v.toString(std::min(d, 4)));
    // This must follow setText, which clears exact_. A money box given 333.3333 shows "333.33"
    // while currency() still returns 333.3333.
    exact_ = v;
    return *this;
}

NumberEdit& NumberEdit::showFieldAs(Conversion toShown, Conversion toField) {
    toShown_ = std::move(toShown);
    toField_ = std::move(toField);
    // The field may already be on show without the conversion, so the current row is shown anew at
    // once. With a closed or empty data set, or one without the field, there is no value to show
    // yet.
    if (const DataSet* ds = boundDataSet(); ds && ds->active() && !ds->isEmpty() && ds->fieldIndex(boundField()) >= 0)
        showField(ds->field(boundField()));
    return *this;
}

void NumberEdit::showField(const db::Variant& v) {
    if (v.isNull()) {
        setText("");
    } else if (toShown_) {
        // A conversion takes precedence over the field's type, and the value is read as a currency
        // whatever it was stored as.
        setValue(toShown_(v.toCurrency()));
    } else if (v.type() == db::VariantType::Currency) {
        setValue(v.toCurrency());
    } else if (v.type() == db::VariantType::Int) {
        // An integer 5 shows as "5.00" in a money box and as "5" in any other.
        if (money())
            setValue(db::Currency::fromInt(v.toInt()));
        else
            setText(v.toString());
    } else {
        setValue(v.toDouble());
    }
}

void NumberEdit::applyInput(const Json& v) {
    std::string name = label();
    // A number sent as a JSON number is not taken either: the box reads its text exactly.
    if (!v.is_string() || prop("readOnly") == true) rejectInput("text", notTakenBy(*this, name, v, input::Takes::Text));
    const auto& sent = v.get_ref<const std::string&>();
    if (auto why = input::textError(sent, {.label = name})) rejectInput("text", *why);
    // The digits of an Arabic keyboard are digits, as the page takes them; a page that sent them as
    // typed is shown the digits kept.
    const std::string t = input::westernDigits(sent);
    // The amount typed, as against the one shown: "14.0" over "14" is no edit.
    std::optional<db::Currency> typed;
    // Empty text skips the amount and range checks and leaves typed without a value, which stands
    // for a cleared box.
    if (!t.empty()) {
        db::Currency c;
        auto read = input::parseAmount(t, c);
        // Half-typed ("-") or not a plain number ("1e5", "10 SAR", "10,00").
        if (read == input::Amount::Malformed) rejectInput("text", input::notTaken(name, v, input::Takes::Number));
        if (read == input::Amount::OutOfRange) {
            rejectInput("text", input::rangeError(name, db::Currency::fromUnits(INT64_MIN).toString(),
                                                  db::Currency::fromUnits(INT64_MAX).toString()));
        }
        // Either bound may be missing. A missing one is not tested, and it goes into the message
        // as empty text.
        if ((min_ && c < *min_) || (max_ && c > *max_))
            rejectInput("text", input::rangeError(name, min_ ? min_->toString() : "", max_ ? max_->toString() : ""));
        // A box of money, or one bound to a money field, keeps it to the halala as the data set does.
        if (auto why = typedMoneyError(t, name); why && (money() || boundToMoney())) {
            // Neither taken nor put back: the page keeps the text for the clerk to correct, and sends it
            // again with the next act; each time it takes the focus back into the box.
            setProp("refused", true);
            // On a second attempt the flag is already true, so it is resent by name for the page
            // to act on it again.
            resend("refused");
            refusal_ = why;
            throw *why;
        }
        typed = c;
    }
    DataSet* ds = boundDataSet();
    bool bound = ds && ds->active() && ds->fieldIndex(boundField()) >= 0;
    db::Variant value;
    if (bound) {
        // The field's own parsing comes before the box changes anything, so a text it refuses
        // leaves the text and the exact amount as they were.
        try {
            value = parseFieldText(ds->fieldInfo(boundField()), t, name);
        } catch (const UserError& why) {
            rejectInput("text", why);
        }
    }
    std::optional<db::Currency> shown;
    if (db::Currency c; !text().empty() && input::parseAmount(text(), c) == input::Amount::Ok) shown = c;
    // Amounts are compared when they can be read: "14.0" over "14" is equal, and clearing "14" is
    // a change. When the box shows no readable amount the texts decide, so an empty box sent empty
    // again is unchanged.
    const bool changed = typed != shown || (!shown && t != text());
    if (changed) {
        // Reset on a real change only; typing the shown figure again must not cost the box its
        // hidden decimals.
        exact_.reset();
        // The typed figure is in the units shown, so it is converted back before it reaches the
        // field. A null stays null.
        if (bound && toField_ && !value.isNull()) value = toField_(value.toCurrency());
    } else if (bound && !ds->isEmpty()) {
        // The amount shown, typed again: the field keeps its own, to its last decimal.
        value = ds->field(boundField());
    }
    if (t == sent)
        setQuiet("text", t);
    else
        set("text", t);
    setProp("refused", Json());
    // A box bound to a data set that is closed, or lacks the field, holds no row to change.
    if (bound || !ds) writeField(value, changed);
}

void NumberEdit::dropRefused() {
    if (!refused()) return;
    // Lowers the flag and sends the held text again, so that the refused text on the page gives
    // way to the one the server kept.
    setProp("refused", Json());
    refusal_.reset();
    resend("text");
}

bool NumberEdit::boundToMoney() const {
    const DataSet* ds = boundDataSet();
    // Whether the data set is open and has the field is tested first, because fieldInfo is asked
    // about that field by name.
    return ds && ds->active() && ds->fieldIndex(boundField()) >= 0 &&
           ds->fieldInfo(boundField()).type == db::ColumnType::Money;
}

// ---- DateEdit, TimeEdit ----

int DateEdit::date() const {
    return intProp(*this, "date", 0);
}

void DateEdit::applyInput(const Json& v) {
    std::string name = label();
    if (prop("readOnly") == true) rejectInput("date", notTakenBy(*this, name, v, input::Takes::Date));
    // Stays -1, and so is refused, when the value is neither text nor readable as an integer.
    int d = -1;
    if (v.is_string()) {
        if (auto why = input::textError(v.get_ref<const std::string&>(), {.label = name})) rejectInput("date", *why);
        d = parseDate(v.get<std::string>());
    } else if (auto n = input::toInt(v)) {
        d = *n;
    }
    // 0 clears the box and skips the calendar check. A number sent directly has not been through
    // parseDate, so 20240231 is caught here.
    if (d < 0 || (d > 0 && !validDate(d))) rejectInput("date", input::notTaken(name, v, input::Takes::Date));
    const bool changed = d != date();
    setQuiet("date", d);
    writeField(d == 0 ? db::Variant() : db::Variant(d), changed);
}

int TimeEdit::time() const {
    return intProp(*this, "time", -1);
}

TimeEdit& TimeEdit::setTime(int hhmm) {
    std::string shown;
    // Midnight (0) and an empty box (-1) both skip the session's format, as does a call made with
    // no current session.
    if (const WebSession* s = WebSession::tryCurrent(); s && s->displayFormats().time && hhmm > 0 && hhmm <= 2359)
        shown = s->displayFormats().time(hhmm);
    // An empty text leaves the box to write "hh:mm" itself, midnight included.
    set("shown", shown);
    return set("time", hhmm);
}

void TimeEdit::applyInput(const Json& v) {
    std::string name = label();
    if (prop("readOnly") == true) rejectInput("time", notTakenBy(*this, name, v, input::Takes::Time));
    // Starts at -2, since -1 is a valid answer meaning empty.
    int t = -2;
    if (v.is_string()) {
        if (auto why = input::textError(v.get_ref<const std::string&>(), {.label = name})) rejectInput("time", *why);
        t = parseTime(v.get<std::string>());
    } else if (auto n = input::toInt(v)) {
        t = *n;
    }
    // Needed for times sent as numbers: 1275 lies within the range but has 75 minutes. Text was
    // already checked by parseTime.
    if (t < -1 || t > 2359 || (t >= 0 && t % 100 > 59))
        rejectInput("time", input::notTaken(name, v, input::Takes::Time));
    const bool changed = t != time();
    setQuiet("time", t);
    writeField(t < 0 ? db::Variant() : db::Variant(t), changed);
}

// ---- CheckBox, RadioGroup ----

bool CheckBox::checked() const {
    // A property that was never set counts as unticked, so a first false is no change.
    return prop("checked") == true;
}

void CheckBox::applyInput(const Json& v) {
    if (!v.is_boolean() || prop("readOnly") == true)
        rejectInput("checked", notTakenBy(*this, label(), v, input::Takes::Tick));
    bool on = v.get<bool>();
    const bool changed = on != checked();
    setQuiet("checked", on);
    // An unticked box writes false, not null.
    writeField(db::Variant(on), changed);
}

int RadioGroup::itemIndex() const {
    return intProp(*this, "index", -1);
}

void RadioGroup::applyInput(const Json& v) {
    // -1 is a legal choice, no item at all, so an unreadable value becomes -2 to fall outside the
    // range.
    int n = input::toInt(v).value_or(-2);
    // Without a list the count is 0, and -1 is then the one index accepted.
    int count = prop("items").is_array() ? static_cast<int>(prop("items").size()) : 0;
    if (n < -1 || n >= count || prop("readOnly") == true)
        rejectInput("index", notTakenBy(*this, label(), v, input::Takes::Item));
    const bool changed = n != itemIndex();
    setQuiet("index", n);
    writeField(n < 0 ? db::Variant() : db::Variant(n), changed);
}

// ---- ComboBox ----

ComboBox& ComboBox::setItems(std::vector<std::string> items) {
    // The text stays and the index follows it: with "B" shown, the list "A", "B" gives index 1,
    // and a list without "B" gives -1 while the text remains "B".
    std::string t = text();
    set("items", items);
    auto it = std::find(items.begin(), items.end(), t);
    return set("index", it == items.end() ? -1 : static_cast<int>(it - items.begin()));
}

std::vector<std::string> ComboBox::items() const {
    const Json& v = prop("items");
    return v.is_array() ? v.get<std::vector<std::string>>() : std::vector<std::string>{};
}

int ComboBox::itemIndex() const {
    return intProp(*this, "index", -1);
}

ComboBox& ComboBox::setItemIndex(int i) {
    auto list = items();
    // An index outside the list clears the choice, text included, instead of failing.
    if (i < 0 || i >= static_cast<int>(list.size())) i = -1;
    set("index", i);
    return set("text", i < 0 ? std::string() : list[i]);
}

std::string ComboBox::text() const {
    return stringProp(*this, "text");
}

ComboBox& ComboBox::setText(std::string v) {
    auto list = items();
    // A text outside the list is kept with index -1. Among equal items the first one is found.
    auto it = std::find(list.begin(), list.end(), v);
    set("index", it == list.end() ? -1 : static_cast<int>(it - list.begin()));
    return set("text", std::move(v));
}

void ComboBox::applyInput(const Json& v) {
    // A list shows the index, an editable box the text: both go back.
    auto showBack = [&] {
        // Must come before rejectInput, which does not come back.
        resend("index");
        rejectInput("text", notTakenBy(*this, label(), v, input::Takes::Item));
    };
    if (prop("readOnly") == true || !(v.is_string() || v.is_number())) showBack();
    auto list = items();
    std::string t;
    int index = -1;
    if (v.is_number()) {
        index = input::toInt(v).value_or(-2);
        if (index < -1 || index >= static_cast<int>(list.size())) showBack();
        // The index was checked just above, so only -1 remains as a case without an item.
        t = index < 0 ? std::string() : list[index];
    } else {
        t = v.get<std::string>();
        std::string name = label();
        if (auto why = input::textError(t, {.label = name})) {
            resend("index");
            rejectInput("text", *why);
        }
        auto it = std::find(list.begin(), list.end(), t);
        index = it == list.end() ? -1 : static_cast<int>(it - list.begin());
        // Only an editable box may hold a text outside its list; empty text is accepted by both
        // kinds and clears the choice.
        if (index < 0 && prop("editable") != true && !t.empty()) showBack();
    }
    // The text decides, not the index, because the text is what the field stores. Moving between
    // two items with the same text updates the index but counts as no change.
    const bool changed = t != text();
    setQuiet("index", index);
    setQuiet("text", t);
    writeField(t.empty() ? db::Variant() : db::Variant(t), changed);
}

// ---- LookupCombo ----

namespace {
Json keyJson(const db::Variant& v) {
    // Keys travel as strings, whatever their type in the data, and a null key as JSON null.
    // Comparisons in this class go through toString for the same reason.
    return v.isNull() ? Json() : Json(v.toString());
}
}  // namespace

LookupCombo& LookupCombo::setItems(std::vector<std::pair<db::Variant, std::string>> items) {
    items_ = std::move(items);
    Json list = Json::array();
    for (auto& [k, t] : items_) list.push_back(Json::array({keyJson(k), t}));
    set("items", std::move(list));
    // The chosen key survives a new list even when the list does not offer it; text() is then
    // empty until a matching item appears.
    return set("value", keyJson(value_));
}

LookupCombo& LookupCombo::setList(const DataSet& list, std::string_view keyField, std::string_view textField) {
    std::vector<std::pair<db::Variant, std::string>> items;
    int k = list.fieldIndex(keyField), t = list.fieldIndex(textField);
    // Both columns are looked up before any row is read, so a wrong name throws and leaves the
    // present items in place.
    if (k < 0 || t < 0)
        throw std::out_of_range("lookup list has no field " + std::string(k < 0 ? keyField : textField));
    for (std::size_t r = 0; r < list.recordCount(); ++r)
        items.emplace_back(list.value(r, k), list.value(r, t).toString());
    return setItems(std::move(items));
}

LookupCombo& LookupCombo::setValue(db::Variant key) {
    // The key is not compared with the items, so it may be set before the list is filled.
    value_ = std::move(key);
    return set("value", keyJson(value_));
}

std::string LookupCombo::text() const {
    for (auto& [k, t] : items_)
        if (!value_.isNull() && k.toString() == value_.toString()) return t;
    return {};
}

void LookupCombo::applyInput(const Json& v) {
    if (prop("readOnly") == true || !(v.is_null() || v.is_string()))
        rejectInput("value", notTakenBy(*this, label(), v, input::Takes::Item));
    // Null and an empty string both mean no choice, and both write a null to the field.
    if (v.is_null() || v.get_ref<const std::string&>().empty()) {
        const bool changed = !value_.isNull();
        value_ = db::Variant();
        setQuiet("value", Json());
        writeField(db::Variant(), changed);
        return;
    }
    const auto& key = v.get_ref<const std::string&>();
    for (auto& [k, t] : items_) {
        if (k.toString() == key) {
            const bool changed = value_.isNull() || value_.toString() != key;
            // Takes the item's own key, not the string received, so an integer key reaches the
            // field as an integer.
            value_ = k;
            setQuiet("value", key);
            writeField(k, changed);
            return;
        }
    }
    rejectInput("value", input::notTaken(label(), v, input::Takes::Item));  // not one of the offered keys
}

// ---- Buttons ----

void Button::fire(const std::string& event, const Json& args) {
    // Escape presses the form's cancel button (the browser says so); it drops nothing the user changed
    // without asking first.
    if (Form* f = form(); event == "click" && input::textArg(args, "key") == "Escape" && f && f->unsavedChanges()) {
        // Stops when the changes were not settled, or when settling them has already taken the
        // form off the screen; otherwise the click would go on to a form no longer shown.
        if (!f->settleChanges() || !f->showing()) return;
    }
    Control::fire(event, args);
    // The close comes last, after the click has been handled. An exception leaving Control::fire
    // skips it, and the form stays open.
    if (event == "click" && modalResult_ != mrNone && form()) form()->close(modalResult_);
}

SpeedButton& SpeedButton::setDropdown(PopupMenu* menu) {
    // The menu is named to the page by its id; a null pointer removes the dropdown.
    return set("dropdown", menu ? Json(menu->id()) : Json());
}

// ---- PageControl ----

TabSheet& PageControl::addPage(std::string name, std::string caption) {
    auto& page = add<TabSheet>(std::move(name));
    page.setCaption(std::move(caption));
    // The first page added becomes the active one; later pages leave the choice alone.
    if (activePage() < 0) setActivePage(0);
    return page;
}

int PageControl::activePage() const {
    return intProp(*this, "active", -1);
}

void PageControl::applyInput(const Json& v) {
    int n = input::toInt(v).value_or(-1);
    // The bounds are tested before the child is read. A hidden page is refused although its index
    // exists.
    if (n < 0 || n >= static_cast<int>(children().size()) || !children()[n]->visible())
        rejectInput("active", input::notTakenFor("The page picked is not one the window shows",
                                                 "الصفحة المختارة ليست من صفحات النافذة الظاهرة", v));
    setQuiet("active", n);
}

// ---- TreeView ----

TreeNode& TreeView::addNode(TreeNode* parent, std::string text, std::int64_t data) {
    auto node = std::make_unique<TreeNode>();
    node->id = nextId_++;
    node->text = std::move(text);
    node->data = data;
    node->parent = parent;
    // Taken before the pointer is moved away. The node lives on the heap, so the reference stays
    // good while the vectors grow, until clear(). The parent must be null, for a root, or a node
    // of this tree.
    TreeNode& ref = *node;
    (parent ? parent->children : roots_).push_back(std::move(node));
    changed_ = true;
    markDirty();
    return ref;
}

void TreeView::clear() {
    roots_.clear();
    // The selected node has just been destroyed with the roots, so the pointer must go too.
    // nextId_ runs on: a late click on an old node then finds nothing instead of hitting a new
    // node with the same id.
    selected_ = nullptr;
    changed_ = true;
    markDirty();
}

void TreeView::select(TreeNode* node) {
    selected_ = node;
    setProp("selected", node ? Json(node->id) : Json());
}

void TreeView::setExpanded(TreeNode& node, bool v) {
    node.expanded = v;
    changed_ = true;
    markDirty();
}

TreeNode* TreeView::findNode(std::uint64_t id) const {
    // An explicit stack walks the tree without recursion. Ids are unique, so the order of the
    // visit does not affect the result.
    std::vector<TreeNode*> stack;
    for (auto& n : roots_) stack.push_back(n.get());
    while (!stack.empty()) {
        TreeNode* n = stack.back();
        stack.pop_back();
        if (n->id == id) return n;
        for (auto& c : n->children) stack.push_back(c.get());
    }
    return nullptr;
}

void TreeView::applyInput(const Json& v) {
    TreeNode* n = nullptr;
    if (!v.is_null()) {
        // Node ids start at 1; anything else names no node.
        n = v.is_number_unsigned() ? findNode(v.get<std::uint64_t>()) : nullptr;
        if (!n)
            rejectInput("selected",
                        input::notTakenFor("The item picked is not in the tree", "العنصر المختار ليس في الشجرة", v));
    }
    selected_ = n;
    setQuiet("selected", n ? Json(n->id) : Json());
}

void TreeView::prepare() {
    // The node list is built again only after a change, or when it was never built, so any code
    // that alters nodes has to set changed_.
    if (!changed_ && prop("nodes").is_array()) return;
    changed_ = false;
    // A std::function gives the lambda a name by which it can call itself for the children.
    std::function<Json(const std::vector<std::unique_ptr<TreeNode>>&)> list = [&](auto& nodes) {
        Json a = Json::array();
        for (auto& n : nodes) {
            Json j = {{"id", n->id}, {"text", n->text}};
            // "open" and "children" are sent only where they apply; a closed leaf carries just its
            // id and text.
            if (n->expanded) j["open"] = true;
            if (!n->children.empty()) j["children"] = list(n->children);
            a.push_back(std::move(j));
        }
        return a;
    };
    setProp("nodes", list(roots_));
    if (selected_ && !findNode(selected_->id)) select(nullptr);
}

// ---- menus, timer ----

void PopupMenu::popupAt(int x, int y) {
    Form* f = form();
    WebSession* s = WebSession::tryCurrent();
    // Does nothing unless there is a session to send to and the menu's form is on show.
    if (!f || !s || !f->showing()) return;
    s->pushOp({{"op", "popup"}, {"form", f->id()}, {"menu", id()}, {"x", x}, {"y", y}});
}

void PopupMenu::fire(const std::string& event, const Json& args) {
    if (event == "popup") {
        // The handler runs before the menu is sent, so it can still act on the menu about to
        // appear.
        onPopup();
        popupAt(input::intArg(args, "x", 0), input::intArg(args, "y", 0));
        return;
    }
    Control::fire(event, args);
}

void Timer::fire(const std::string& event, const Json& args) {
    if (event == "timer") {
        onTimer();
        return;
    }
    Control::fire(event, args);
}

int ProgressBar::position() const {
    return intProp(*this, "position", 0);
}

Image::~Image() {
    dropCopy();
}

Image& Image::setUrl(std::string url) {
    // The old picture's copy goes first; once the url changes, this image has no more use for it.
    dropCopy();
    return set("url", std::move(url));
}

bool Image::showCopy(const std::filesystem::path& picture) {
    WebSession& s = WebSession::current();
    // A random name keeps copies of the same picture apart, and the extension is carried over from
    // the original.
    const std::filesystem::path copy = s.filePath(randomHex(16) + fileExtension(picture.filename().string()));
    std::error_code ec;
    std::filesystem::copy_file(picture, copy, ec);
    if (ec) {
        // A failed copy may leave part of a file behind. The picture shown before is cleared too,
        // so the image does not go on showing the wrong one.
        std::filesystem::remove(copy, ec);
        setUrl("");
        return false;
    }
    setUrl(s.fileUrl(copy));
    // Must come after setUrl, which deletes whatever copy_ names: set earlier, the file just made
    // would be removed.
    copy_ = copy;
    return true;
}

void Image::dropCopy() {
    if (copy_.empty()) return;
    std::error_code ec;
    // copy_ is emptied as the file is removed, so a second call returns at once. A failed removal
    // is ignored, which also keeps the destructor from throwing.
    std::filesystem::remove(std::exchange(copy_, {}), ec);
}

UrlFrame& UrlFrame::showFile(const std::filesystem::path& file) {
    // Serves the file itself, where Image::showCopy makes a copy and later deletes it.
    return setUrl(WebSession::current().fileUrl(file));
}

}  // namespace web
