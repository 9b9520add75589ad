/*
 * Builds pieces of SQL as text, offers small text helpers, and declares fields on data sets or
 * repositions them. Criteria builders return conditions that AddCondition can join into one where
 * text. Text values pass through quoteSql, while table names, field names, aliases and where texts
 * are inserted unchanged, so callers must hand those over as finished SQL. Both ways of declaring
 * a field run through declareField, which picks the class for the engine and turns it into a
 * column type. Apart from the data set helpers, the functions keep no state and work only on their
 * arguments.
 */
#include "foundation/sql_builders.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <random>
#include <utility>

#include "foundation/boxes.h"
#include "foundation/daily_log.h"
#include "platform/web/dataset.h"
#include "platform/web/user_error.h"

namespace {

// Leaves quoting to the database layer's own literal form, so the builders here share one rule.
std::string quoteSql(std::string_view s) {
    return db::Variant(std::string(s)).toSqlLiteral();
}

// A whole number of a range list, in its plain decimal form.
std::string rangeNumber(std::string_view item, std::string_view whole) {
    std::int64_t v = 0;
    // from_chars reads a leading minus but neither a plus nor blanks, so only the minus needs its
    // own test. The end pointer must reach the end of the item, which refuses "12a", and a number
    // beyond 64 bits sets the error code. Writing the parsed value back turns "007" into "7".
    auto res = std::from_chars(item.data(), item.data() + item.size(), v);
    if (item.empty() || item.front() == '-' || res.ec != std::errc() || res.ptr != item.data() + item.size())
        throw web::UserError("\"" + std::string(whole) + "\" is not a number.",
                             "\"" + std::string(whole) + "\" ليس رقماً.");
    return std::to_string(v);
}

// The field of a run-time field class; nothing for a class that is not known.
std::optional<db::ColumnInfo> fieldOfClass(std::string_view className, int size, bool withMoneyAndDates) {
    struct Kind {
        const char* name;
        db::ColumnType type;
        bool sized, moneyOrDate;
    };
    static const Kind kKinds[] = {
        {"TStringField", db::ColumnType::VarChar, true, false},
        {"TWideStringField", db::ColumnType::VarChar, true, false},
        {"TMemoField", db::ColumnType::Text, false, false},
        {"TWideMemoField", db::ColumnType::Text, false, false},
        {"TWordField", db::ColumnType::SmallInt, false, false},
        {"TSmallintField", db::ColumnType::SmallInt, false, false},
        {"TBooleanField", db::ColumnType::Boolean, false, false},
        {"TIntegerField", db::ColumnType::Integer, false, false},
        {"TCurrencyField", db::ColumnType::Money, false, true},
        {"TDateTimeField", db::ColumnType::DateTime, false, true},
    };
    // With withMoneyAndDates false, the currency and date classes are passed over and end up as
    // unknown. Class names match in any letter case.
    for (const Kind& k : kKinds)
        if (SameText(className, k.name) && (withMoneyAndDates || !k.moneyOrDate)) {
            db::ColumnInfo info;
            info.type = k.type;
            // Only the string classes carry a size; for the others the caller's size is dropped.
            info.size = k.sized ? size : 0;
            return info;
        }
    return std::nullopt;
}

// The class for the engine: each engine its own when both are given, else the one given.
std::string_view classForEngine(std::string_view fileClass, std::string_view serverClass, db::Engine engine) {
    // If both are empty this returns an empty name, which fieldOfClass does not find, so
    // declareField returns false.
    if (IsEmptyText(fileClass)) return serverClass;
    if (IsEmptyText(serverClass)) return fileClass;
    return engine == db::Engine::File ? fileClass : serverClass;
}

bool declareField(web::DataSet& dataSet, std::string_view fieldName, std::string componentName, bool calculated,
                  int size, std::string_view fileClass, std::string_view serverClass, db::Engine engine,
                  bool withMoneyAndDates) {
    // The class is settled before the data set is touched, so a false result leaves it unchanged.
    auto info = fieldOfClass(classForEngine(fileClass, serverClass, engine), size, withMoneyAndDates);
    if (!info) return false;
    info->name = std::string(fieldName);
    dataSet.addField(web::FieldDef{std::move(*info), std::move(componentName), calculated});
    return true;
}

}  // namespace

void AddCondition(std::string_view condition, std::string& where, bool useAnd) {
    if (IsEmptyText(condition)) return;
    // Only the new condition gets parentheses, not the text already there. Adding b with Or and
    // then c with And to "(a)" gives "(a) Or (b) And (c)", which SQL reads as a or (b and c).
    if (!IsEmptyText(where)) where += useAnd ? " And " : " Or ";
    where += "(" + std::string(condition) + ")";
}

// Turns "3,7-9" for the field No into "(No = 3) Or (No Between 7 And 9)". The whole has no outer
// parentheses, so pass it through AddCondition before combining it with And.
std::string RangeListToSql(std::string_view list, std::string_view field) {
    if (IsEmptyText(list)) throw web::UserError("No numbers.", "لاتوجد أرقام.");
    std::string rest(list), out;
    while (!IsEmptyText(rest)) {
        std::string item = NextWord(rest, " ,");
        if (item.empty()) continue;  // separators in a row ("1, 2")
        std::string term;
        auto dash = item.find('-');
        // Splits at the first dash, so malformed items fail in rangeNumber: "-5" has an empty
        // lower part, "5-" an empty upper part, and "1-2-3" leaves "2-3", which is not a number.
        // The full item is passed along so that the message quotes what the user typed.
        if (dash == std::string::npos) {
            term = std::string(field) + " = " + rangeNumber(item, item);
        } else {
            std::string_view v(item);
            term = std::string(field) + " Between " + rangeNumber(v.substr(0, dash), item) + " And " +
                   rangeNumber(v.substr(dash + 1), item);
        }
        if (!out.empty()) out += " Or ";
        out += "(" + term + ")";
    }
    return out;
}

std::string YearMonthCriteria(int year, int month, std::string_view alias) {
    // The dot belongs to the prefix, so without an alias the columns stand bare: alias "u" with
    // 2024 and 3 gives "(u.Year_id=2024) And (u.Month_id=3)".
    std::string prefix = IsEmptyText(alias) ? std::string() : std::string(alias) + ".";
    return "(" + prefix + "Year_id=" + std::to_string(year) + ") And (" + prefix + "Month_id=" + std::to_string(month) +
           ")";
}

std::string UnitCriteria(std::string_view unitId, std::string_view alias) {
    std::string prefix = IsEmptyText(alias) ? std::string() : std::string(alias) + ".";
    return "(" + prefix + "Unit_id=" + quoteSql(unitId) + ")";
}

std::string QuotedCsv(std::string_view text) {
    std::string out;
    std::size_t start = 0;
    // A start equal to the size is still valid and yields an empty last item; the step past the
    // end then stops the loop. Blank items are dropped, so "a, b,,c" gives three literals.
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view item = TrimView(text.substr(start, end - start));
        if (!item.empty()) {
            if (!out.empty()) out += ",";
            out += quoteSql(item);
        }
        start = end + 1;
    }
    return out;
}

std::string DateTimeToSqlText(bool asAccessLiteral, const db::DateTime& value, int milliseconds) {
    char buf[64];
    // Parts carry no leading zeros: 5 March 2024, 07:04:09 becomes "2024-3-5 7:4:9". Only the
    // Access form gets its "#" delimiters here; otherwise the caller has to add the quotes.
    std::snprintf(buf, sizeof buf, "%d-%d-%d %d:%d:%d", value.year, value.month, value.day, value.hour, value.minute,
                  value.second);
    std::string s = buf;
    if (milliseconds != 0) s += "." + std::to_string(milliseconds);
    return asAccessLiteral ? "#" + s + "#" : s;
}

std::string StripQuoteChars(std::string_view text) {
    static const std::string_view marks[] = {"\xE2\x80\x9C", "\"", "\xE2\x80\x9D", "\xEF\xBF\xAD", "\xEF\xBF\xAC"};
    std::string s(text);
    // Each mark is replaced as a whole byte sequence, since removing single bytes could damage
    // other UTF-8 characters. Trimming comes last to catch blanks that stood inside the quotes.
    for (std::string_view m : marks) s = ReplaceText(s, m, "");
    return Trim(s);
}

std::string StripSqlComments(std::string_view text) {
    std::string s(text);
    for (std::size_t open = s.find("/*"); open != std::string::npos; open = s.find("/*")) {
        std::size_t close = s.find("*/", open + 2);
        // A comment that is never closed stays in the text; without the break the loop would find
        // it forever.
        if (close == std::string::npos) break;
        s.erase(open, close + 2 - open);
    }
    std::size_t pos = 0;
    while ((pos = s.find("//", pos)) != std::string::npos) {
        std::size_t end = s.find_first_of("\r\n", pos);
        // Keeps the line break, so the next line does not run into this one. pos then stands on
        // that break or at the end, and the search can go on from there.
        s.erase(pos, (end == std::string::npos ? s.size() : end) - pos);
    }
    return s;
}

void GetTableSelectFields(const db::Recordset& rs, std::vector<std::string>& names, std::string& fieldText) {
    names.clear();
    fieldText.clear();
    for (const db::ColumnInfo& c : rs.columns()) {
        // The names stay plain for building assignments, while fieldText brackets them: columns Id
        // and Name give "[Id],[Name]".
        names.push_back(c.name);
        if (!fieldText.empty()) fieldText += ",";
        fieldText += "[" + c.name + "]";
    }
}

std::string GenerateDataInsertDBSQLText(std::string_view table, const db::Recordset& rs, bool isInsert, bool isUpdate,
                                        std::string_view where, db::Engine engine) {
    if (rs.empty() || rs.eof()) return {};
    std::vector<std::string> names;
    std::string fieldText;
    GetTableSelectFields(rs, names, fieldText);

    std::string head;
    // Insert wins when both flags are set. With neither, head stays empty and each row yields just
    // its bracketed value list.
    if (isInsert)
        head = "Insert into [" + std::string(table) + "] (" + fieldText + ")" + " values ";
    else if (isUpdate)
        head = "Update  [" + std::string(table) + "] set ";
    // Closes the literal, appends the two characters by function call and opens it again; the
    // function's name differs between the engines.
    const std::string lineBreak = engine == db::Engine::File ? "'||char(13)||char(10)||'" : "'||chr(13)||chr(10)||'";

    std::string out;
    // Runs from the current row to the last and reads by index, so the recordset's cursor does not
    // move.
    for (std::size_t row = rs.position(); row < rs.recordCount(); ++row) {
        std::string values;
        for (std::size_t col = 0; col < names.size(); ++col) {
            const db::ColumnInfo& info = rs.columns()[col];
            const db::Variant& v = rs.value(row, col);
            std::string item;
            // Blob contents are not written out; such a column becomes Null in the statement.
            if (v.isNull() || info.type == db::ColumnType::Blob) {
                item = "Null";
            } else {
                std::string text;
                if (info.type == db::ColumnType::Boolean)
                    text = v.toBool() ? db::Dialect::trueLiteral() : db::Dialect::falseLiteral();
                else if (v.type() == db::VariantType::DateTime || info.type == db::ColumnType::DateTime)
                    text = v.toDateTime() ? v.toDateTime()->toString() : v.toString();
                else
                    text = v.toString();
                std::string quoted = quoteSql(text);
                // Must follow the quoting, because the quotes inside lineBreak are SQL syntax and
                // would otherwise be escaped as data. On the file engine, a and b on two lines
                // become 'a'||char(13)||char(10)||'b'.
                item = " " + ReplaceText(quoted, "\r\n", lineBreak) + " ";
            }
            if (!isInsert && isUpdate) item = names[col] + "=" + item;
            if (col) values += ",";
            values += item;
        }
        if (!isInsert && isUpdate)
            values += " where " + std::string(where);
        else
            values = "(" + values + ")";
        out += head + " " + values + ";";
    }
    return out;
}

void SplitBalance(db::Currency x, db::Currency y, db::Currency& first, db::Currency& second) {
    // At most one result differs from zero: 70 and 100 give 0 and 30, and equal amounts give zero
    // twice. x and y are copies, so the caller may pass the same variables for the results.
    first = x > y ? x - y : db::Currency();
    second = y > x ? y - x : db::Currency();
}

std::vector<std::string> SplitDelimited(char delimiter, std::string_view text) {
    std::vector<std::string> out;
    std::size_t p = 0;
    while (p < text.size()) {
        std::string item;
        if (text[p] == '"') {
            ++p;
            while (p < text.size()) {
                if (text[p] == '"') {
                    // A doubled quote inside a quoted item stands for one quote, so "a""b" reads
                    // as a"b. Delimiters in there are plain text.
                    if (p + 1 < text.size() && text[p + 1] == '"') {
                        item += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            std::size_t start = p;
            while (p < text.size() && text[p] != delimiter) ++p;
            item = std::string(text.substr(start, p - start));
        }
        out.push_back(std::move(item));
        if (p < text.size() && text[p] == delimiter) {
            // A delimiter at the very end announces one more, empty item, which the loop would not
            // reach: "a," gives "a" and "". An empty text gives no items at all.
            if (p + 1 == text.size()) out.emplace_back();
            ++p;
        }
    }
    return out;
}

std::string IntToStrZeroPad(int width, std::int64_t value) {
    std::string s = std::to_string(value);
    // Only the low four bits of width count, so padding reaches 15 characters at most and a width
    // of 16 adds nothing. Longer numbers are not cut; width 5 turns 42 into "00042".
    std::size_t w = static_cast<std::size_t>(width & 15);
    if (width > 0 && s.size() < w) s.insert(0, w - s.size(), '0');
    return s;
}

std::string NewGuidFileName(std::string_view suffix) {
    // Straight from the system's random source: these names are the only key to a produced file.
    std::random_device rd;
    unsigned char bytes[16];
    for (int i = 0; i < 16; i += 4) {
        // Four draws of 32 bits fill the 16 bytes, lowest byte first. The two masks below fix six
        // bits, which leaves 122 random ones.
        std::uint32_t r = rd();
        for (int k = 0; k < 4; ++k) bytes[i + k] = static_cast<unsigned char>(r >> (8 * k));
    }
    bytes[7] = static_cast<unsigned char>((bytes[7] & 0x0F) | 0x40);  // version 4, in memory order
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // variant
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    // The name is 32 hex digits without dashes, and the suffix follows as given, so an extension
    // must bring its own dot.
    return out + std::string(suffix);
}

std::string TextBeforeDelims(std::string_view text, const CharSet& delims) {
    std::string copy(text);
    return NextWord(copy, delims);
}

bool AddFieldToDataSet(web::DataSet& dataSet, std::string_view prefix, std::string_view fieldName,
                       std::string_view fileClass, std::string_view serverClass, int size, db::Engine engine) {
    std::string component = std::string(prefix) + std::string(fieldName);
    // Only the component name is cleaned; the field keeps its real name. Prefix "q" and field
    // "Room No" give "____qRoom_No".
    for (char& c : component)
        if (c == ' ' || c == '|' || c == '.') c = '_';
    // The last argument refuses currency and date classes, which AddFieldToDB accepts. Exceptions
    // from the data set reach the caller here, whereas AddFieldToDB logs them.
    return declareField(dataSet, fieldName, "____" + component, false, size, fileClass, serverClass, engine, false);
}

bool AddFieldToDB(web::DataSet& dataSet, std::string_view prefix, std::string_view fieldName, bool calculated, int size,
                  std::string_view fileClass, std::string_view serverClass, db::Engine engine) {
    try {
        return declareField(dataSet, fieldName, std::string(prefix) + std::string(fieldName), calculated, size,
                            fileClass, serverClass, engine, true);
    } catch (const std::exception& e) {
        WriteAppLog("AddFieldToDB: " + std::string(e.what()));
        // The caller sees the same false as for an unknown class; only this case leaves a log
        // line.
        return false;
    }
}

void CloseDataSetSafe(web::DataSet& dataSet) {
    try {
        dataSet.close();
    } catch (const std::exception& e) {
        // Shows the failure instead of passing it on, so the caller's remaining steps still run.
        ShowError("Error: " + std::string(e.what()));
    }
}

// Pairs the names in keyFields, split at ";", with keyValues by position: "Id;Name" needs exactly
// two values. The refresh comes first, so the data may have been reloaded even when the result is
// false.
bool RefreshAndLocate(web::DataSet& dataSet, std::string_view keyFields, const std::vector<db::Variant>& keyValues) {
    try {
        dataSet.refresh();
        std::vector<std::pair<std::string, db::Variant>> match;
        std::string rest(keyFields);
        std::size_t k = 0;
        while (!IsEmptyText(rest)) {
            std::string name = Trim(NextWord(rest, ";"));
            if (name.empty()) continue;
            if (k >= keyValues.size()) return false;
            match.emplace_back(std::move(name), keyValues[k++]);
        }
        // Refuses surplus values as well as an empty name list, so the search never runs on part
        // of a key.
        return !match.empty() && k == keyValues.size() && dataSet.locate(match);
    } catch (const std::exception&) {
        // The row may be gone or the connection lost; the caller's form stays as it is.
        return false;
    }
}
