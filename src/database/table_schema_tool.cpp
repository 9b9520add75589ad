/*
 * Holds a table description as a list of rows (TbSchema) and converts it between a live table's
 * columns, a numbered-code field list, an XML data packet and SQL text. The loading methods build
 * a new list aside, swap it into TbSchema on success and set RecNo to 0; the SQL generators read
 * TbSchema from RecNo onward and return statements as text without running them. Schema_FileName
 * remembers the latest schema file path, and GenerateDataSetFromSchema prefers that file to
 * TbSchema when it exists and parses. Copying table rows to and from XML works directly on the
 * connection and leaves the description alone.
 */
#include "database/table_schema_tool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <pugixml.hpp>
#include <sstream>
#include <stdexcept>

#include "database/name_helpers.h"
#include "database/schema.h"
#include "foundation/daily_log.h"
#include "foundation/dates.h"
#include "foundation/paths.h"
#include "foundation/sql_builders.h"
#include "foundation/text_utils.h"

namespace fs = std::filesystem;

namespace {

using database::findColumn;

// Bytes moved per read in CopyStreamToFile; the block lives on the stack, so raising this raises
// stack use.
constexpr std::size_t kCopyBlock = 16384;
// Longest text kept as VarChar(n); a longer or unsized one becomes Text.
constexpr int kLongestVarChar = 4000;

// Data type codes of the type table.
enum : int {
    // These numbers go into TSchemaRow::DATA_TYPE and from there into schema files, while
    // GetFieldDataType and modelColumn switch on the same values. Renumbering one would make
    // existing files read as another type.
    dtSmallInt = 2,
    dtInteger = 3,
    dtDouble = 5,
    dtMoney = 6,
    dtDate = 7,
    dtBoolean = 11,
    dtVariant = 12,
    dtTinyInt = 16,
    dtBigInt = 20,
    dtBinary = 128,
    dtChar = 129,
    dtTime = 134,
    dtTimeStamp = 135,
    dtAutoInc = 140,
    dtVarChar = 200,
    dtLongVarChar = 201,
    dtLongVarBinary = 205,
};

// Guard for names that end up inside SQL text, where they cannot be bound as parameters. It
// throws, so callers that would rather skip or refuse a name call IsSchemaToolName themselves.
void checkName(std::string_view name) {
    if (!IsSchemaToolName(name))
        throw std::invalid_argument("\"" + std::string(name) + "\" cannot name a table or a column");
}

// --- Data packets -------------------------------------------------------------------------------------

const char* fieldTypeOf(db::ColumnType t) {
    // Counterpart of columnTypeOf, but not a lossless one. Char, VarChar, Text and the types
    // without a case of their own all become "string", and only the WIDTH attribute tells them
    // apart on reading: a Char(10) comes back as VarChar with size 10, a Text as Text.
    switch (t) {
        case db::ColumnType::SmallInt: return "i2";
        case db::ColumnType::Integer: return "i4";
        case db::ColumnType::BigInt: return "i8";
        case db::ColumnType::Float: return "r8";
        case db::ColumnType::Money: return "fixedfmt";
        case db::ColumnType::DateTime: return "dateTime";
        case db::ColumnType::Boolean: return "boolean";
        default: return "string";
    }
}

// Accepts more spellings than fieldTypeOf writes, such as the unsigned and one-byte integers, and
// folds them into the nearest column type.
db::ColumnType columnTypeOf(std::string_view fieldType, int width) {
    if (fieldType == "i1" || fieldType == "ui1" || fieldType == "i2" || fieldType == "ui2")
        return db::ColumnType::SmallInt;
    if (fieldType == "i4" || fieldType == "ui4") return db::ColumnType::Integer;
    if (fieldType == "i8") return db::ColumnType::BigInt;
    if (fieldType == "r4" || fieldType == "r8") return db::ColumnType::Float;
    if (fieldType == "fixed" || fieldType == "fixedfmt") return db::ColumnType::Money;
    if (fieldType == "boolean") return db::ColumnType::Boolean;
    if (fieldType == "date" || fieldType == "dateTime" || fieldType == "time") return db::ColumnType::DateTime;
    // A packet field without WIDTH arrives here with width 0, so an unsized string, like any
    // unrecognised field type, becomes Text, while a width of 30 gives VarChar.
    return width > 0 ? db::ColumnType::VarChar : db::ColumnType::Text;
}

// Turns attribute text into a typed value. Integer, money and date text that does not parse is
// kept as a string instead of being dropped, so "12" becomes the number 12 and "12x" stays text.
db::Variant valueOf(std::string_view text, db::ColumnType type) {
    const std::string s(text);
    switch (type) {
        case db::ColumnType::SmallInt:
        case db::ColumnType::Integer:
        case db::ColumnType::BigInt: {
            char* end = nullptr;
            const long long v = std::strtoll(s.c_str(), &end, 10);
            // The whole text must be consumed for it to count as a number. The empty text needs
            // its own test, because strtoll leaves end at the start, where the terminator already
            // stands.
            return end && *end == '\0' && !s.empty() ? db::Variant(v) : db::Variant(s);
        }
        case db::ColumnType::Float: return std::strtod(s.c_str(), nullptr);
        case db::ColumnType::Money: {
            if (auto c = db::Currency::parse(s)) return *c;
            return s;
        }
        // writePacket emits TRUE in capitals, so this depends on SameText ignoring case. Text
        // other than true or 1 reads as false.
        case db::ColumnType::Boolean: return SameText(s, "true") || s == "1";
        case db::ColumnType::DateTime: {
            if (auto dt = db::DateTime::parse(s)) return *dt;
            return s;
        }
        default: return s;
    }
}

// Builds the whole packet in memory before saving it: the column descriptions under METADATA, then
// one ROW per record with the values as attributes named after their columns.
void writePacket(const db::Recordset& rs, std::ostream& out) {
    pugi::xml_document doc;
    auto decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    decl.append_attribute("standalone") = "yes";
    pugi::xml_node packet = doc.append_child("DATAPACKET");
    packet.append_attribute("Version") = "2.0";
    pugi::xml_node fields = packet.append_child("METADATA").append_child("FIELDS");
    for (const db::ColumnInfo& c : rs.columns()) {
        pugi::xml_node f = fields.append_child("FIELD");
        f.append_attribute("attrname") = c.name.c_str();
        f.append_attribute("fieldtype") = fieldTypeOf(c.type);
        // readPacket uses WIDTH to choose between VarChar and Text, so a sized column written
        // without it would come back as Text.
        if (c.type == db::ColumnType::VarChar || c.type == db::ColumnType::Char) f.append_attribute("WIDTH") = c.size;
    }
    pugi::xml_node data = packet.append_child("ROWDATA");
    for (const auto& row : rs.rows()) {
        pugi::xml_node r = data.append_child("ROW");
        for (std::size_t i = 0; i < rs.columnCount(); ++i) {
            // A null is expressed by leaving the attribute out. An empty string is still written
            // as an empty attribute, which keeps the two distinguishable on reading.
            if (row[i].isNull()) continue;
            // Dates are recognised by the value's own type, Booleans by the column's declared
            // type. A Boolean column whose value is held as a number therefore still goes through
            // toBool and is written as TRUE or FALSE.
            const std::string text = row[i].type() == db::VariantType::DateTime ? row[i].toDateTime()->toString()
                                     : rs.columns()[i].type == db::ColumnType::Boolean
                                         ? (row[i].toBool() ? "TRUE" : "FALSE")
                                         : row[i].toString();
            r.append_attribute(rs.columns()[i].name.c_str()) = text.c_str();
        }
    }
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
}

// False when the document is no data packet.
bool readPacket(const pugi::xml_document& doc, db::Recordset& rs) {
    // Assigns rs only after everything has been read, so a false result leaves the caller's record
    // set as it was. Missing child nodes are harmless in pugixml: a packet without FIELDS simply
    // gives a record set with no columns and still returns true.
    pugi::xml_node packet = doc.child("DATAPACKET");
    if (!packet) return false;
    std::vector<db::ColumnInfo> columns;
    for (pugi::xml_node f : packet.child("METADATA").child("FIELDS").children("FIELD")) {
        db::ColumnInfo c;
        c.name = f.attribute("attrname").as_string();
        // A field without a name could not be matched to any ROW attribute, so the whole packet is
        // refused.
        if (c.name.empty()) return false;
        c.size = f.attribute("WIDTH").as_int();
        c.type = columnTypeOf(f.attribute("fieldtype").as_string(), c.size);
        columns.push_back(std::move(c));
    }
    std::vector<std::vector<db::Variant>> rows;
    for (pugi::xml_node r : packet.child("ROWDATA").children("ROW")) {
        // The row gets a cell for each column up front; cells whose attribute is absent keep the
        // default Variant. Attributes are looked up by exact, case-sensitive name, and those
        // without a matching FIELD are ignored.
        std::vector<db::Variant> row(columns.size());
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (pugi::xml_attribute a = r.attribute(columns[i].name.c_str()))
                row[i] = valueOf(a.value(), columns[i].type);
        rows.push_back(std::move(row));
    }
    rs = db::Recordset(std::move(columns), std::move(rows));
    return true;
}

// A file that is missing, malformed or not a data packet gives the same false, so callers cannot
// tell these cases apart.
bool loadPacketFile(const std::string& file, db::Recordset& rs) {
    pugi::xml_document doc;
    if (!doc.load_file(file.c_str())) return false;
    return readPacket(doc, rs);
}

// Writes a temporary file readable by the server's user only (it may hold a table's rows).
void savePacketFile(const db::Recordset& rs, const std::string& file) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("Cannot write " + file);
    // Done while the file is still empty, before writePacket puts any content in it. The replace
    // option drops whatever group and other bits the umask had left.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    writePacket(rs, out);
    if (!out) throw std::runtime_error("Cannot write " + file);
}

// --- TbSchema as a record set -------------------------------------------------------------------------

std::vector<db::ColumnInfo> schemaColumns() {
    using T = db::ColumnType;
    // The order here must match the cell order in schemaRecordset, which fills rows by position.
    // Reading goes by column name in schemaRowsFrom, so there the order does not matter.
    return {{"Field_id", T::Integer, 0, true, {}},
            {"DOMAIN_NAME", T::VarChar, 60, true, {}},
            {"COLUMN_NAME", T::VarChar, 30, true, {}},
            {"DATA_TYPE", T::Integer, 0, true, {}},
            {"CHARACTER_MAXIMUM_LENGTH", T::Integer, 0, true, {}},
            {"NUMERIC_PRECISION", T::Integer, 0, true, {}},
            {"NUMERIC_SCALE", T::SmallInt, 0, true, {}},
            {"IsImage", T::Boolean, 0, true, {}},
            {"ISUnique", T::Boolean, 0, true, {}}};
}

db::Recordset schemaRecordset(const std::vector<TSchemaRow>& rows) {
    std::vector<std::vector<db::Variant>> data;
    for (const TSchemaRow& r : rows)
        data.push_back({r.Field_id, r.DOMAIN_NAME, r.COLUMN_NAME, r.DATA_TYPE, r.CHARACTER_MAXIMUM_LENGTH,
                        r.NUMERIC_PRECISION, r.NUMERIC_SCALE, r.IsImage, r.ISUnique});
    return db::Recordset(schemaColumns(), std::move(data));
}

// Like the two readers below, works on the current record and treats a missing column as the
// neutral value (0, empty text or false), which lets packets with fewer columns load.
int intField(const db::Recordset& rs, std::string_view name) {
    const int i = rs.fieldIndex(name);
    return i < 0 ? 0 : static_cast<int>(rs.field(static_cast<std::size_t>(i)).toInt());
}

std::string textField(const db::Recordset& rs, std::string_view name) {
    const int i = rs.fieldIndex(name);
    return i < 0 ? std::string() : rs.field(static_cast<std::size_t>(i)).toString();
}

bool boolField(const db::Recordset& rs, std::string_view name) {
    const int i = rs.fieldIndex(name);
    return i >= 0 && rs.field(static_cast<std::size_t>(i)).toBool();
}

// Takes the record set by value because walking it moves its cursor. COLUMN_NAME and DATA_TYPE are
// required, the rest is optional. The check comes before out is cleared, so on false the caller's
// rows survive; GenerateDataSetFromSchema counts on that.
bool schemaRowsFrom(db::Recordset rs, std::vector<TSchemaRow>& out) {
    if (rs.fieldIndex("COLUMN_NAME") < 0 || rs.fieldIndex("DATA_TYPE") < 0) return false;
    out.clear();
    for (rs.first(); !rs.eof(); rs.next()) {
        TSchemaRow r;
        r.Field_id = intField(rs, "Field_id");
        r.DOMAIN_NAME = textField(rs, "DOMAIN_NAME");
        r.COLUMN_NAME = textField(rs, "COLUMN_NAME");
        r.DATA_TYPE = intField(rs, "DATA_TYPE");
        r.CHARACTER_MAXIMUM_LENGTH = intField(rs, "CHARACTER_MAXIMUM_LENGTH");
        r.NUMERIC_PRECISION = intField(rs, "NUMERIC_PRECISION");
        r.NUMERIC_SCALE = intField(rs, "NUMERIC_SCALE");
        r.IsImage = boolField(rs, "IsImage");
        r.ISUnique = boolField(rs, "ISUnique");
        out.push_back(std::move(r));
    }
    return true;
}

// --- DDL ----------------------------------------------------------------------------------------------

// The schema model's column for a described one. Throws std::invalid_argument for a type that no
// column of the company schema can hold.
SchemaColumn modelColumn(const TSchemaRow& r) {
    // Checked first, so a bad name throws before its type is looked at, and the callers can put
    // the name into index statements afterwards.
    checkName(r.COLUMN_NAME);
    SchemaColumn c;
    c.name = r.COLUMN_NAME;
    switch (r.DATA_TYPE) {
        case 129:
        case 130:
        case dtVarChar:
        case 202:
            // A length of 400 gives VarChar(400), while 0 or 4001 falls through to Text.
            if (r.CHARACTER_MAXIMUM_LENGTH > 0 && r.CHARACTER_MAXIMUM_LENGTH <= kLongestVarChar) {
                c.type = SchemaType::VarChar;
                c.size = r.CHARACTER_MAXIMUM_LENGTH;
            } else {
                c.type = SchemaType::Text;
            }
            break;
        case dtLongVarChar:
        case 203: c.type = SchemaType::Text; break;
        case dtBoolean: c.type = SchemaType::Bit; break;
        case dtSmallInt:
        case 17: c.type = SchemaType::Smallint; break;
        case dtTinyInt: c.type = SchemaType::Tinyint; break;
        case dtInteger:
        case 18:
        case dtAutoInc: c.type = SchemaType::Integer; break;
        // Exact numbers beyond an Integer and the floating ones are kept as exact money values.
        case 4:
        case dtDouble:
        case dtMoney:
        case 14:
        case 19:
        case dtBigInt:
        case 21:
        case 131:
        case 139: c.type = SchemaType::Money; break;
        case dtDate:
        case 64:
        case 133:
        case dtTime:
        case dtTimeStamp:
        case 137: c.type = SchemaType::DateTime; break;
        // GetFieldDataType calls this code a GUID; it is stored as text, not as a type of its own.
        case 72:
            c.type = SchemaType::VarChar;
            c.size = 38;
            break;
        default:
            // The binary codes and Variant end up here. A schema with a Blob column can thus be
            // loaded, saved and listed, but asking for its SQL throws.
            throw std::invalid_argument("The column " + r.COLUMN_NAME + " has the type " +
                                        TTable_Operation::GetFieldDataType(r.DATA_TYPE) +
                                        ", which no company database column holds");
    }
    return c;
}

// The index name is built from table and column, so the table Cards and the column Code give
// Cards_Code_Ko. The same pair gives the same name each time. Callers pass names that have already
// been through checkName.
std::string indexSql(db::Engine engine, std::string_view table, std::string_view column) {
    return "CREATE UNIQUE INDEX " + sqlName(engine, std::string(table) + "_" + std::string(column) + "_Ko") + " ON " +
           sqlName(engine, table) + " (" + sqlName(engine, column) + ")";
}

// Ends each statement with a semicolon and a line break. An empty list gives an empty text, which
// callers can read as nothing to do.
std::string joinStatements(const std::vector<std::string>& statements) {
    std::string out;
    for (const std::string& s : statements) out += s + ";\n";
    return out;
}

// Parts that are blank after trimming are dropped, so "A| |B|" gives A and B, and an empty text
// gives an empty list.
std::vector<std::string> splitList(std::string_view text) {
    std::vector<std::string> out;
    for (const std::string& part : SplitDelimited('|', text)) {
        std::string t = Trim(part);
        if (!t.empty()) out.push_back(std::move(t));
    }
    return out;
}

}  // namespace

// Accepts 1 to 60 ASCII characters: a letter or underscore first, then also digits and hyphens.
// Item-2 passes, 2Item does not. A hyphen is not valid in a bare SQL identifier, so accepted names
// still have to go through sqlName. Dots and bars are excluded, and the list syntax of
// GenerateDeleteRenameSQLText relies on that.
bool IsSchemaToolName(std::string_view name) {
    if (name.empty() || name.size() > 60) return false;
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!letter(name[0])) return false;
    for (char c : name)
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '-') return false;
    return true;
}

// With FullPath false, Ext is ignored and just the generated name comes back. Otherwise the Temp
// folder is created if needed and a path in it is returned, but the file itself is not created.
// AppFolder has to end with a separator, since Temp is appended directly.
std::string TTable_Operation::GenFilename(std::string_view Ext, bool FullPath) {
    const std::string digits = NewGuidFileName("");
    if (!FullPath) return digits;
    const std::string folder = AppFolder() + "Temp/";
    fs::create_directories(folder);
    return folder + digits + std::string(Ext);
}

// These texts are more than labels: GenerateDataSetFromSchema compares them letter for letter to
// choose a field code. Changing a spelling or even a capital, such as MONEY or numeric, changes
// that choice.
std::string TTable_Operation::GetFieldDataType(int FieldType) {
    switch (FieldType) {
        case 0: return "Empty";
        case 2: return "SmallInt";
        case 3: return "Integer";
        case 4: return "Single";
        case 5: return "numeric";
        case 6: return "MONEY";
        case 7: return "Date";
        case 8: return "BSTR";
        case 9: return "IDispatch";
        case 10: return "Error";
        case 11: return "Boolean";
        case 12: return "Variant";
        case 13: return "IUnknown";
        case 14: return "Decimal";
        case 16: return "TinyInt";
        case 17: return "numeric";
        case 18: return "UnsignedSmallInt";
        case 19: return "UnsignedInt";
        case 20: return "BigInt";
        case 21: return "UnsignedBigInt";
        case 64: return "FileTime";
        case 72: return "GUID";
        case 128: return "varbinary(max)";
        case 129: return "Char";
        case 130: return "WChar";
        case 131: return "Numeric";
        case 132: return "UserDefined";
        case 133: return "Date";
        case 134: return "Time";
        case 135: return "Time";
        case 136: return "Chapter";
        case 137: return "DBFileTime";
        case 138: return "PropVariant";
        case 139: return "VarNumeric";
        case 140: return "AutoInc";
        case 200: return "VarChar";
        case 201: return "LongVarChar";
        case 202: return "VarWChar";
        case 203: return "LongVarWChar";
        case 204:
        case 205: return "varbinary(max)";
        default: return "<Unknown>";
    }
}

void TTable_Operation::CopyStreamToFile(std::istream& sStream, const std::string& DstFile) {
    // O_EXCL makes the call fail when the path already exists, so an existing file is not
    // overwritten, and mode 0600 limits access to the owner from the moment of creation.
    const int fd = ::open(DstFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("Cannot create " + DstFile);
    // Closes the descriptor on every way out, including the throw in the write loop below. The int
    // is on the heap only because unique_ptr needs a pointer to own.
    std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* p) {
        ::close(*p);
        delete p;
    });
    char block[kCopyBlock];
    for (;;) {
        // The last, partial read sets the stream's fail state yet still delivers bytes, so the
        // loop goes by gcount and not by the state. A stream of 20000 bytes gives blocks of 16384
        // and 3616, then 0, which ends the loop.
        sStream.read(block, sizeof block);
        const std::streamsize n = sStream.gcount();
        if (n <= 0) break;
        for (std::streamsize done = 0; done < n;) {
            // write may take fewer bytes than offered, so the rest of the block is offered again
            // from where it stopped.
            const ssize_t w = ::write(fd, block + done, static_cast<std::size_t>(n - done));
            if (w <= 0) throw std::runtime_error("Cannot write " + DstFile);
            done += w;
        }
    }
}

// Translates a field list, with its own type codes 0 to 7, into schema rows. One bad name or
// unknown code refuses the whole list, and TbSchema and RecNo then stay as they were.
bool TTable_Operation::GenerateSchemaDataSet(const db::Recordset& fieldList) {
    // Nothing is written to this path here. Pointing Schema_FileName at a fresh name keeps
    // GenerateDataSetFromSchema from reading an earlier schema file, so it falls back to TbSchema.
    Schema_FileName = GenFilename(".Temp", true);
    std::vector<TSchemaRow> rows;
    // Walking the records moves the cursor, which the const argument does not allow, so a copy is
    // walked.
    db::Recordset list = fieldList;
    for (list.first(); !list.eof(); list.next()) {
        TSchemaRow r;
        r.COLUMN_NAME = Trim(textField(list, "Field_name"));
        if (!IsSchemaToolName(r.COLUMN_NAME)) return false;
        const int size = intField(list, "FSize");
        // The codes are the ones GenerateDataSetFromSchema writes, so both lists must change
        // together. A missing Data_type column reads as 0 and makes the field text.
        switch (intField(list, "Data_type")) {
            case 0:
                r.DATA_TYPE = dtVarChar;
                // A text field without a positive size gets 400. A size above kLongestVarChar is
                // kept here and becomes Text later, in modelColumn.
                r.CHARACTER_MAXIMUM_LENGTH = size > 0 ? size : 400;
                break;
            case 1: r.DATA_TYPE = dtInteger; break;
            case 2: r.DATA_TYPE = dtDate; break;
            case 3: r.DATA_TYPE = dtTime; break;
            case 4: r.DATA_TYPE = dtBoolean; break;
            case 5: r.DATA_TYPE = dtAutoInc; break;
            case 6: r.DATA_TYPE = dtBinary; break;
            case 7:
                r.DATA_TYPE = dtMoney;
                // modelColumn ignores the length of a money column; the value is carried into the
                // schema file and into FSize of the field list.
                r.CHARACTER_MAXIMUM_LENGTH = 15;
                break;
            default: return false;
        }
        r.Field_id = intField(list, "Field_id");
        r.IsImage = boolField(list, "IsImage");
        const int duplicate = list.fieldIndex("Duplicate");
        // A field is unique only when Duplicate is present, not null and 0. Where the column is
        // absent or null, duplicates are allowed.
        r.ISUnique = duplicate >= 0 && !list.field(static_cast<std::size_t>(duplicate)).isNull() &&
                     list.field(static_cast<std::size_t>(duplicate)).toInt() == 0;
        rows.push_back(std::move(r));
    }
    TbSchema = std::move(rows);
    // The SQL generators start at RecNo, so a position left from an earlier list would skip the
    // first columns of the new one.
    RecNo = 0;
    return true;
}

// Expects a field list as GenerateDataSetFromSchema saves it, not a file from
// SaveSchemaTO_Xml_File. That one has no Field_name column, so its first record would read as an
// empty name and be refused.
bool TTable_Operation::GenerateSchemaDataSetFromXMLFile(const std::string& XMLFileName) {
    db::Recordset list;
    if (!loadPacketFile(XMLFileName, list)) return false;
    return GenerateSchemaDataSet(list);
}

// Describes an existing table, numbering its columns from 1 in the order the connection reports
// them. The code follows from the column type alone, so an auto-numbered key is described as a
// plain integer. False means no columns were reported, and TbSchema is then unchanged.
bool TTable_Operation::LoadTableSchemaFromTable(db::Connection& conn, std::string_view TableName) {
    checkName(TableName);
    const std::vector<db::ColumnInfo> columns = conn.columns(TableName);
    if (columns.empty()) return false;
    std::vector<TSchemaRow> rows;
    int id = 0;
    for (const db::ColumnInfo& c : columns) {
        TSchemaRow r;
        r.Field_id = ++id;
        r.COLUMN_NAME = c.name;
        switch (c.type) {
            case db::ColumnType::SmallInt:
                r.DATA_TYPE = dtSmallInt;
                // The precision is stored in the schema file, but modelColumn does not read it, so
                // it has no effect on the generated SQL.
                r.NUMERIC_PRECISION = 5;
                break;
            case db::ColumnType::Integer:
                r.DATA_TYPE = dtInteger;
                r.NUMERIC_PRECISION = 10;
                break;
            case db::ColumnType::BigInt:
                r.DATA_TYPE = dtBigInt;
                r.NUMERIC_PRECISION = 19;
                break;
            case db::ColumnType::Float: r.DATA_TYPE = dtDouble; break;
            case db::ColumnType::Money:
                r.DATA_TYPE = dtMoney;
                r.CHARACTER_MAXIMUM_LENGTH = 15;
                r.NUMERIC_PRECISION = 19;
                break;
            case db::ColumnType::Char:
                r.DATA_TYPE = dtChar;
                r.CHARACTER_MAXIMUM_LENGTH = c.size;
                break;
            case db::ColumnType::VarChar:
                r.DATA_TYPE = dtVarChar;
                r.CHARACTER_MAXIMUM_LENGTH = c.size;
                break;
            case db::ColumnType::Text: r.DATA_TYPE = dtLongVarChar; break;
            // GetFieldDataType names this code Time, so in a field list the column shows as time.
            // Loading that list gives dtTime, which modelColumn turns into DateTime just the same.
            case db::ColumnType::DateTime: r.DATA_TYPE = dtTimeStamp; break;
            case db::ColumnType::Boolean: r.DATA_TYPE = dtBoolean; break;
            case db::ColumnType::Blob: r.DATA_TYPE = dtLongVarBinary; break;
            case db::ColumnType::Unknown: r.DATA_TYPE = dtVariant; break;
        }
        bool unique = false;
        // Only the flag matters here; the returned index name is dropped. This queries the
        // database for each column.
        CheckIf_FieldIs_Unique(conn, TableName, c.name, unique);
        r.ISUnique = unique;
        rows.push_back(std::move(r));
    }
    TbSchema = std::move(rows);
    RecNo = 0;
    return true;
}

// Saves all of TbSchema, whatever RecNo is, under a new name on each call, and
// GenerateDataSetFromSchema reads from that file afterwards.
std::string TTable_Operation::SaveSchemaTO_Xml_File() {
    Schema_FileName = GenFilename(".Temp", true);
    savePacketFile(schemaRecordset(TbSchema), Schema_FileName);
    return Schema_FileName;
}

// The stream is copied to a file because the packet reader works on files, and the copy is kept
// because GenerateDataSetFromSchema reads it again. On false, TbSchema and RecNo are unchanged,
// though Schema_FileName already names the new copy.
bool TTable_Operation::LoadTableSchema(std::istream& XMLStream) {
    Schema_FileName = GenFilename(".Temp", true);
    CopyStreamToFile(XMLStream, Schema_FileName);
    db::Recordset rs;
    std::vector<TSchemaRow> rows;
    if (!loadPacketFile(Schema_FileName, rs) || !schemaRowsFrom(std::move(rs), rows)) return false;
    TbSchema = std::move(rows);
    RecNo = 0;
    return true;
}

// Looks for an index on this one field and returns its name, with isUnique telling whether it
// forbids duplicates. No such index gives an empty name and false. Indexes over several columns do
// not count: uniqueness of a pair still lets either column repeat.
std::string TTable_Operation::CheckIf_FieldIs_Unique(db::Connection& DBConn, std::string_view TableName,
                                                     std::string_view FieldName, bool& isUnique) {
    isUnique = false;
    checkName(TableName);
    const db::Variant table{std::string(TableName)};
    if (DBConn.engine() == db::Engine::Server) {
        // The catalog query keeps one-column indexes through indnatts = 1, so indkey[0] is the
        // whole key. to_regclass parses its text as an identifier, which is why the name goes
        // through sqlName even as a bound value, and it yields NULL for an unknown table, giving
        // no rows instead of an error.
        db::Recordset rs = DBConn.query(
            "SELECT c.relname, ix.indisunique OR ix.indisprimary, a.attname "
            "FROM pg_index ix JOIN pg_class c ON c.oid = ix.indexrelid "
            "JOIN pg_attribute a ON a.attrelid = ix.indrelid AND a.attnum = ix.indkey[0] "
            "WHERE ix.indrelid = to_regclass(?) AND ix.indnatts = 1 ORDER BY c.relname",
            {db::Variant(sqlName(db::Engine::Server, TableName))});
        for (const auto& row : rs.rows())
            if (SameText(row[2].toString(), FieldName)) {
                isUnique = row[1].toBool();
                return row[0].toString();
            }
        return {};
    }
    // An INTEGER primary key of one column is the row id itself and has no index of its own.
    db::Recordset pk = DBConn.query("SELECT name FROM pragma_table_info(?) WHERE pk > 0", {table});
    if (pk.recordCount() == 1 && SameText(pk.field(std::size_t{0}).toString(), FieldName)) {
        // A one-column key that is not the row id has an automatic index, listed with origin pk,
        // and its name is returned. With none listed, the text PRIMARY KEY is returned so that the
        // result is not empty.
        db::Recordset any = DBConn.query("SELECT name FROM pragma_index_list(?) WHERE origin = 'pk'", {table});
        isUnique = true;
        return any.empty() ? "PRIMARY KEY" : any.field(std::size_t{0}).toString();
    }
    db::Recordset indexes = DBConn.query("SELECT name, \"unique\" FROM pragma_index_list(?) ORDER BY name", {table});
    for (const auto& idx : indexes.rows()) {
        db::Recordset cols = DBConn.query("SELECT name FROM pragma_index_info(?)", {idx[0]});
        if (cols.recordCount() == 1 && SameText(cols.field(std::size_t{0}).toString(), FieldName)) {
            isUnique = idx[1].toBool();
            return idx[0].toString();
        }
    }
    return {};
}

// Describes a new table from the rows at RecNo and after. Returns an empty text when there are
// none, and throws through modelColumn for a bad name or a type without a counterpart.
std::string TTable_Operation::GenerateSChemaSQLText(std::string_view TBName, db::Engine engine) const {
    checkName(TBName);
    SchemaTable table;
    table.name = std::string(TBName);
    std::vector<std::string> indexes;
    for (std::size_t i = RecNo; i < TbSchema.size(); ++i) {
        table.columns.push_back(modelColumn(TbSchema[i]));
        if (TbSchema[i].ISUnique) indexes.push_back(indexSql(engine, TBName, TbSchema[i].COLUMN_NAME));
    }
    if (table.columns.empty()) return {};
    // The table must come before its indexes, which are therefore collected apart and appended.
    std::vector<std::string> statements{CompanySchema::createTableSql(table, engine)};
    statements.insert(statements.end(), indexes.begin(), indexes.end());
    return joinStatements(statements);
}

// Compares the description with the live table: missing columns are added, existing ones get the
// described type. Columns that the description lacks are left alone, and an index is never
// dropped, even where ISUnique is false.
std::string TTable_Operation::GenerateSChemaUpdateSQLText(db::Connection& DBConn, std::string_view TBName) const {
    checkName(TBName);
    const db::Engine engine = DBConn.engine();
    const std::vector<db::ColumnInfo> existing = DBConn.columns(TBName);
    const std::string table = sqlName(engine, TBName);
    std::vector<std::string> statements, indexes;
    for (std::size_t i = RecNo; i < TbSchema.size(); ++i) {
        const SchemaColumn c = modelColumn(TbSchema[i]);
        if (!findColumn(existing, c.name)) {
            statements.push_back("ALTER TABLE " + table + " ADD COLUMN " + CompanySchema::columnDefinition(c, engine));
        } else if (engine == db::Engine::Server) {
            statements.push_back("ALTER TABLE " + table + " ALTER COLUMN " + sqlName(engine, c.name) + " TYPE " +
                                 DBConn.dialect().typeName(c.columnType(), c.size));
        }
        // A column that is still to be added cannot have an index yet, so the lookup is skipped
        // for it. For an existing column, a unique index found under any name prevents a second
        // one.
        bool unique = false;
        if (TbSchema[i].ISUnique && findColumn(existing, c.name))
            CheckIf_FieldIs_Unique(DBConn, TBName, c.name, unique);
        if (TbSchema[i].ISUnique && !unique) indexes.push_back(indexSql(engine, TBName, c.name));
    }
    // Indexes go last because they may refer to columns added by the statements above.
    statements.insert(statements.end(), indexes.begin(), indexes.end());
    return joinStatements(statements);
}

// Both lists are separated by bars, and renames are written old.new, as in
// "Price.Cost|Code.Number". Drops come before renames, so one call can drop Note and then rename
// Remark to Note.
std::string TTable_Operation::GenerateDeleteRenameSQLText(db::Connection& DBConn, std::string_view TBName,
                                                          std::string_view DeletedField,
                                                          std::string_view FieldNameChange) {
    checkName(TBName);
    const db::Engine engine = DBConn.engine();
    const std::string table = sqlName(engine, TBName);
    const std::vector<db::ColumnInfo> existing = DBConn.columns(TBName);
    std::vector<std::string> statements;
    for (const std::string& name : splitList(DeletedField)) {
        checkName(name);
        // Deleting a column the table does not have is skipped quietly; renames are not compared
        // with the existing columns.
        if (findColumn(existing, name))
            statements.push_back("ALTER TABLE " + table + " DROP COLUMN " + sqlName(engine, name));
    }
    for (const std::string& pair : splitList(FieldNameChange)) {
        // Valid names contain no dot, so the first one separates the pair. In "a.b.c" the new name
        // would be "b.c", which checkName refuses.
        const std::size_t dot = pair.find('.');
        if (dot == std::string::npos) throw std::invalid_argument("\"" + pair + "\" is no pair old.new");
        const std::string from = Trim(pair.substr(0, dot)), to = Trim(pair.substr(dot + 1));
        checkName(from);
        checkName(to);
        statements.push_back("ALTER TABLE " + table + " RENAME COLUMN " + sqlName(engine, from) + " TO " +
                             sqlName(engine, to));
    }
    return joinStatements(statements);
}

// Inserts the rows of a data packet into a table that must already have columns. False means the
// packet could not be read or the table has no columns; a row that fails to insert is logged and
// ends the copying, but the result is still true.
bool TTable_Operation::MigrateDataFromXML(std::string_view TableName, std::istream& XMLStream, db::Connection& DBConn,
                                          int UserId, bool TableExist) {
    checkName(TableName);
    const std::string file = GenFilename(".Temp", true);
    CopyStreamToFile(XMLStream, file);
    // Deletes the temporary copy on every way out from here, including exceptions. The error_code
    // form is used because a destructor must not throw.
    struct Remove {
        std::string f;
        ~Remove() {
            std::error_code ec;
            fs::remove(f, ec);
        }
    } removeAtEnd{file};

    db::Recordset rows;
    if (!loadPacketFile(file, rows)) return false;
    const std::vector<db::ColumnInfo> target = DBConn.columns(TableName);
    if (target.empty()) return false;
    const db::Engine engine = DBConn.engine();

    // With TableExist set, the rows join those already present, so the file's AutoNo values are
    // replaced by new ones. Otherwise AutoNo is copied like any other field.
    const bool numbered = TableExist && findColumn(target, "AutoNo");
    std::int64_t firstFree = 1;
    // COALESCE covers the empty table, where MAX is null and numbering starts at 1. With 41 as the
    // highest number, the rows get 42, 43 and so on.
    if (numbered)
        firstFree = DBConn.scalar("SELECT COALESCE(MAX(AutoNo), 0) + 1 FROM " + sqlName(engine, TableName)).toInt();

    // The file's fields the table has, in the file's order; then the columns the copy sets itself.
    std::vector<std::size_t> taken;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < rows.columnCount(); ++i) {
        const std::string& name = rows.columns()[i].name;
        if (!IsSchemaToolName(name) || !findColumn(target, name)) continue;
        // These columns are filled by the copy itself; taking them from the file as well would
        // name a column twice in the INSERT.
        if ((numbered && SameText(name, "AutoNo")) || SameText(name, "User_ID") || SameText(name, "Card_Date") ||
            SameText(name, "Print_count"))
            continue;
        taken.push_back(i);
        names.push_back(name);
    }
    std::vector<std::pair<std::string, db::Variant>> fixed;
    if (findColumn(target, "User_ID")) fixed.emplace_back("User_ID", UserId);
    if (findColumn(target, "Card_Date")) fixed.emplace_back("Card_Date", TodayDateInt());
    if (findColumn(target, "Print_count")) fixed.emplace_back("Print_count", 0);

    std::string sql = "INSERT INTO " + sqlName(engine, TableName) + " (";
    std::size_t count = 0;
    // count decides whether a comma is needed and afterwards gives the number of placeholders, so
    // every column name has to be added through this helper.
    auto addName = [&](const std::string& n) { sql += (count++ ? ", " : "") + sqlName(engine, n); };
    for (const std::string& n : names) addName(n);
    if (numbered) addName("AutoNo");
    for (const auto& f : fixed) addName(f.first);
    sql += ") VALUES (";
    for (std::size_t i = 0; i < count; ++i) sql += i ? ", ?" : "?";
    sql += ")";

    for (std::size_t r = 0; r < rows.recordCount(); ++r) {
        // The values must follow the order in which the names were added: the file's fields, then
        // AutoNo, then the fixed columns.
        db::Params params;
        for (std::size_t i : taken) params.push_back(rows.value(r, i));
        if (numbered) params.emplace_back(firstFree + static_cast<std::int64_t>(r));
        for (const auto& f : fixed) params.push_back(f.second);
        try {
            DBConn.exec(sql, params);
        } catch (const std::exception& e) {
            WriteAppLog("MigrateDataFromXML: " + std::string(TableName) + " row " + std::to_string(r + 1) + ": " +
                        e.what());
            // Stops at the first failed row. Each row is its own statement, so the rows before it
            // stay unless the caller rolls back a transaction around the call.
            break;
        }
    }
    return true;
}

// Names the columns one by one so that Blob columns can be left out; the packet has no binary
// field type and would declare them as strings.
void TTable_Operation::SaveTableDataToXml(db::Connection& DBConn, std::string_view TableName, std::ostream& out) {
    checkName(TableName);
    std::string columns;
    for (const db::ColumnInfo& c : DBConn.columns(TableName))
        if (c.type != db::ColumnType::Blob) columns += (columns.empty() ? "" : ", ") + sqlName(DBConn.engine(), c.name);
    // This also catches a table made up of Blob columns only, for which the SELECT would have no
    // column list.
    if (columns.empty()) throw std::invalid_argument("The table " + std::string(TableName) + " has no columns");
    writePacket(DBConn.query("SELECT " + columns + " FROM " + sqlName(DBConn.engine(), TableName)), out);
}

// Turns the schema back into the field list that GenerateSchemaDataSet reads, hands it over in db
// and also saves it to a new temporary file, whose path is returned. Schema_FileName is not
// changed.
std::string TTable_Operation::GenerateDataSetFromSchema(db::Recordset& db) {
    std::vector<TSchemaRow> rows = TbSchema;
    if (!Schema_FileName.empty() && fs::exists(Schema_FileName)) {
        db::Recordset rs;
        // The result can be ignored: when the file is refused, rows still holds the copy of
        // TbSchema made above.
        if (loadPacketFile(Schema_FileName, rs)) schemaRowsFrom(std::move(rs), rows);
    }
    using T = db::ColumnType;
    std::vector<db::ColumnInfo> columns{
        {"Field_name", T::VarChar, 30, true, {}},  {"Data_type", T::Integer, 0, true, {}},
        {"FSize", T::Integer, 0, true, {}},        {"ISIMAge", T::Boolean, 0, true, {}},
        {"Design_order", T::Integer, 0, true, {}}, {"Field_ID", T::Integer, 0, true, {}},
        {"Duplicate", T::Integer, 0, true, {}}};
    std::vector<std::vector<db::Variant>> data;
    int order = 0;
    for (const TSchemaRow& r : rows) {
        ++order;
        std::string type = GetFieldDataType(r.DATA_TYPE);
        // The domain name, when present, overrides the general date or time name. A code 135
        // column reads as Time and gets code 3, but with the domain DBDate it gets code 2.
        if ((type == "Time" || type == "Date") && !r.DOMAIN_NAME.empty()) type = r.DOMAIN_NAME;
        // Stays 100 for types the field list has no code for, such as BigInt or numeric.
        // GenerateSchemaDataSet refuses that code, so such a list can be shown but not loaded
        // back.
        int code = 100;
        if (type == "WChar" || type == "Char" || type == "VarChar" || type == "LongVarChar" || type == "VarWChar")
            code = 0;
        else if (type == "Boolean")
            code = 4;
        else if (type == "DBTime" || type == "Time")
            code = 3;
        else if (type == "DBDate" || type == "Date")
            code = 2;
        else if (type == "Integer" || type == "SmallInt")
            code = 1;
        else if (type == "MONEY")
            code = 7;  // money stays money, so that the list describes the same table again
        else if (type == "AutoInc")
            code = 5;
        else if (type == "varbinary(max)")
            code = 6;
        // Cells follow the column order above. A row without a Field_id takes its position as the
        // id, and Duplicate is the reverse of ISUnique: 0 for a unique field, 1 otherwise.
        data.push_back({r.COLUMN_NAME, code, r.CHARACTER_MAXIMUM_LENGTH, r.CHARACTER_MAXIMUM_LENGTH == 2048, order,
                        r.Field_id != 0 ? r.Field_id : order, r.ISUnique ? 0 : 1});
    }
    // The parameter shares its name with the namespace; before the double colon C++ looks up only
    // namespaces and types, so db::Recordset still resolves.
    db = db::Recordset(std::move(columns), std::move(data));
    const std::string file = GenFilename(".Temp", true);
    savePacketFile(db, file);
    return file;
}
