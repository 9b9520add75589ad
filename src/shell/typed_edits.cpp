#include "shell/typed_edits.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "foundation/text_utils.h"

namespace {

std::string textOf(const web::Json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer()) return std::to_string(v.get<long long>());
    if (v.is_number()) return db::formatDouble(v.get<double>());
    return {};
}

std::string trimmed(std::string_view t) {
    std::size_t b = 0, e = t.size();
    while (b < e && static_cast<unsigned char>(t[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(t[e - 1]) <= ' ') --e;
    return std::string(t.substr(b, e - b));
}

bool readInt64(std::string_view t, std::int64_t& v) {
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    return !t.empty() && ec == std::errc() && end == t.data() + t.size();
}

// A decimal number with "." as its point: a sign, digits and at most one point, no exponent.
bool readFloat(std::string_view t, double& v) {
    std::string_view digits = t;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
    bool any = false, point = false;
    for (char c : digits) {
        if (c >= '0' && c <= '9')
            any = true;
        else if (c == '.' && !point)
            point = true;
        else
            return false;
    }
    if (!any) return false;
    std::string s(t);
    if (s.front() == '+') s.erase(0, 1);
    v = std::strtod(s.c_str(), nullptr);
    return std::isfinite(v);
}

bool hasOnly(const std::string& t, const std::string& allowed) {
    for (std::size_t i = 0; i < t.size();) {
        auto lead = static_cast<unsigned char>(t[i]);
        std::size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (allowed.find(t.substr(i, len)) == std::string::npos) return false;
        i += len;
    }
    return true;
}

int widthOf(int fixedSize) {
    return FixedSizeWidth(fixedSize);
}

// A text a field could not read ends the event with the field's word, in the session's language: the
// act that came with it (a Save) does not run past a value the field could not keep.
web::UserError unreadableDate(std::string_view text, const std::exception& e) {
    const auto word = [&](bool rightToLeft) -> std::string {
        try {
            ParseDateText(text, rightToLeft);
        } catch (const std::exception& x) {
            return x.what();
        }
        return e.what();
    };
    return web::UserError(word(false), word(true));
}

// "Incorrect number.": a number edit's or a time edit's word on a text it cannot read.
web::UserError incorrectNumber() {
    return web::UserError(IncorrectNumberText(false), IncorrectNumberText(true));
}

}  // namespace

int FixedSizeWidth(int fixedSize) {
    return fixedSize >= 1 && fixedSize <= 6 ? 101 + (fixedSize - 1) * 104 : 0;
}

// ---- Tx11Edit ----

Tx11Edit::Tx11Edit() {
    setWidth(FixedSizeWidth(fixedSize_));
}

Tx11Edit& Tx11Edit::SetFixedSize(int fixedSize) {
    fixedSize_ = fixedSize;
    setWidth(widthOf(fixedSize));
    return *this;
}

Tx11Edit& Tx11Edit::SetDataEntry(TxDataEntry entry) {
    dataEntry_ = entry;
    // The number filter keeps "-" first and one "."; an integer has no "." at all.
    setKeyFilter(entry == DeAnything ? web::KeyFilter::None : web::KeyFilter::Number);
    setKeyChars(entry == DeInteger ? "-0123456789" : entry == DeFloat ? "-.0123456789" : "");
    return *this;
}

bool Tx11Edit::IsEmpty() const {
    return IsEmptyText(text());
}

std::int64_t Tx11Edit::AsInteger() const {
    std::int64_t v = 0;
    return readInt64(trimmed(text()), v) ? v : 0;
}

double Tx11Edit::AsFloat() const {
    double v = 0;
    return readFloat(trimmed(text()), v) ? v : 0;
}

DateTimeValue Tx11Edit::AsDate() const {
    try {
        int d = ParseDateText(trimmed(text()));
        return d > 0 && !IsHijriDate(d) ? IntToDate(d) : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

DateTimeValue Tx11Edit::AsDateTime() const {
    std::string t = trimmed(text());
    auto blank = t.find(' ');
    DateTimeValue date = 0;
    try {
        int d = ParseDateText(t.substr(0, blank));
        if (d <= 0 || IsHijriDate(d)) return 0;
        date = IntToDate(d);
    } catch (const std::exception&) {
        return 0;
    }
    if (blank == std::string::npos) return date;
    int hours = 0, minutes = 0;
    if (!ReadTimeText(t.substr(blank + 1), hours, minutes)) return 0;
    return date + EncodeTimeValue(hours, minutes);
}

void Tx11Edit::SetAsInteger(std::int64_t v) {
    setText(std::to_string(v));
}

void Tx11Edit::SetAsFloat(double v) {
    setText(std::isfinite(v) ? db::formatDouble(v) : "#Error#");
}

void Tx11Edit::SetAsDate(DateTimeValue v) {
    if (v == 0) {
        setText("");
        return;
    }
    int y = 0, m = 0, d = 0;
    if (!DecodeDateValue(v, y, m, d)) {
        setText("#Error#");
        return;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d, m, y);
    setText(buf);
}

void Tx11Edit::SetAsDateTime(DateTimeValue v) {
    SetAsDate(v);
    if (v == 0 || text() == "#Error#") return;
    int h = 0, n = 0, s = 0;
    DecodeTimeValue(v, h, n, s);
    char buf[16];
    std::snprintf(buf, sizeof buf, " %02d:%02d", h, n);
    setText(text() + buf);
}

void Tx11Edit::applyInput(const web::Json& v) {
    const std::string t = trimmed(textOf(v));
    // A character the browser would not have let through is not taken, as the base does.
    if (dataEntry_ != DeAnything && v.is_string() && !t.empty() && prop("readOnly") != true && hasOnly(t, keyChars())) {
        std::int64_t i = 0;
        double f = 0;
        bool ok = dataEntry_ == DeInteger ? readInt64(t, i) : readFloat(t, f);
        if (!ok) rejectInput("text", incorrectNumber());
    }
    web::Edit::applyInput(v);
}

// ---- Tx11dbEdit ----

Tx11dbEdit::Tx11dbEdit() {
    setWidth(FixedSizeWidth(fixedSize_));
}

Tx11dbEdit& Tx11dbEdit::SetFixedSize(int fixedSize) {
    fixedSize_ = fixedSize;
    setWidth(widthOf(fixedSize));
    return *this;
}

// ---- Tx11DateEdit ----

Tx11DateEdit::Tx11DateEdit() {
    setKeyChars(std::string(Tx11DateField::ValidChars));
    setPlaceholder("d-m-yyyy");
    // Leaving the edit sends the typed date, so it is checked when the user moves on.
    onExit = [] {};
}

Tx11DateEdit& Tx11DateEdit::setDate(int yyyymmdd) {
    Field.SetAsInteger(yyyymmdd);
    setText(Field.DisplayText());
    return *this;
}

Tx11DateEdit& Tx11DateEdit::clearDate() {
    Field.Clear();
    setText("");
    return *this;
}

void Tx11DateEdit::applyInput(const web::Json& v) {
    if (prop("readOnly") == true || !v.is_string())
        rejectInput("text",
                    web::input::notTaken(
                        label(), v, prop("readOnly") == true ? web::input::Takes::Nothing : web::input::Takes::Text));
    const std::string t = trimmed(textOf(v));
    if (!hasOnly(t, keyChars())) rejectInput("text", web::input::notTaken(label(), v, web::input::Takes::Date));
    const db::Variant before = Field.AsVariant();
    try {
        Field.SetTypedText(t);
    } catch (const std::exception& e) {
        // The field keeps its date; the edit shows it again.
        setText(Field.DisplayText());
        rejectInput("text", unreadableDate(t, e));
    }
    setQuiet("text", t);
    setText(Field.DisplayText());
    writeField(Field.AsVariant(), !(Field.AsVariant() == before));
}

void Tx11DateEdit::showField(const db::Variant& v) {
    Field.SetAsVariant(v);
    setText(Field.DisplayText());
}

// ---- Tx11TimeEdit ----

Tx11TimeEdit::Tx11TimeEdit() {
    applyKeys();
    onExit = [] {};
}

void Tx11TimeEdit::applyKeys() {
    // A 12-hour text is shown with a blank before its suffix, so a blank may be typed too.
    setKeyChars(Field.ValidChars() + (Field.Format24 ? "" : " "));
    setPlaceholder(Field.Format24 ? "hh:mm" : "hh:mm am");
}

Tx11TimeEdit& Tx11TimeEdit::setTime(int hhmm) {
    if (hhmm < 0)
        Field.Clear();
    else
        Field.SetAsInteger(hhmm);
    setText(Field.DisplayText());
    return *this;
}

Tx11TimeEdit& Tx11TimeEdit::clearTime() {
    return setTime(-1);
}

Tx11TimeEdit& Tx11TimeEdit::setFormat24(bool v) {
    Field.Format24 = v;
    applyKeys();
    setText(Field.DisplayText());
    return *this;
}

void Tx11TimeEdit::applyInput(const web::Json& v) {
    if (prop("readOnly") == true || !v.is_string())
        rejectInput("text",
                    web::input::notTaken(
                        label(), v, prop("readOnly") == true ? web::input::Takes::Nothing : web::input::Takes::Text));
    const std::string t = trimmed(textOf(v));
    if (!hasOnly(t, keyChars())) rejectInput("text", web::input::notTaken(label(), v, web::input::Takes::Time));
    const db::Variant before = Field.AsVariant();
    // Only an empty text clears the time (the field says so, as it does); one it cannot read leaves the
    // field its time, and the edit shows it again.
    bool read = t.empty() || Tx11TimeField::IsReadableTypedText(t);
    try {
        if (read) Field.SetTypedText(t);
    } catch (const std::exception&) {
        read = false;
    }
    if (!read) {
        setText(Field.DisplayText());
        rejectInput("text", incorrectNumber());
    }
    setQuiet("text", t);
    setText(Field.DisplayText());
    writeField(Field.AsVariant(), !(Field.AsVariant() == before));
}

void Tx11TimeEdit::showField(const db::Variant& v) {
    Field.SetAsVariant(v);
    setText(Field.DisplayText());
}
