/*
 * Turns line-based schema data into an in-memory description of tables and seed rows, then renders
 * that as SQL for either database engine. Parsing cuts the sources into lines, reads them token by
 * token and checks names, keys, indexes and seed values against what was read before, so a table
 * must precede its seeds and a column its keys. The parsed schema is built once and shared
 * read-only. Creating a database runs the table and index statements, the seed inserts, the stored
 * routines and the change-mark triggers, in that order and inside one transaction.
 */
#include "database/schema.h"

#include <strings.h>

#include <cctype>
#include <charconv>
#include <functional>
#include <optional>
#include <unordered_set>

#include "database/embedded_scripts.h"
#include "database/name_helpers.h"

namespace {

using database::joinNames;
using database::lower;

bool sameName(std::string_view a, std::string_view b) {
    // Sizes are compared first because the views need not end in a NUL; strncasecmp then reads no
    // further than both reach.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool isSchemaNameChar(char c) {
    // The cast keeps bytes above 127 from reaching isalnum as negative values, which is undefined
    // behaviour.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
}

// Characters, not bytes: VARCHAR(n) counts characters on the server engine.
std::size_t utf8Length(std::string_view s) {
    std::size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so the two bytes C3 A9 of
    // "é" count as one character.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

bool isTextType(SchemaType t) {
    // DateTime belongs here because its defaults and seed values are written as quoted text in the
    // schema data.
    return t == SchemaType::VarChar || t == SchemaType::Text || t == SchemaType::DateTime;
}

// One line of schema data, read token by token.
class LineReader {
public:
    // Keeps views of the label and the line, so the source text must outlive the reader and the
    // words taken from it.
    LineReader(std::string_view label, int lineNo, std::string_view line)
        : label_(label), lineNo_(lineNo), line_(line) {}

    // Being noreturn lets callers such as value() end in a fail() without a return after it.
    [[noreturn]] void fail(const std::string& what) const {
        throw SchemaError(std::string(label_) + ", line " + std::to_string(lineNo_) + ": " + what);
    }

    bool atEnd() {
        // Moving past the blanks here also makes the rest quoted by expectEnd() start at the first
        // unexpected character.
        skipBlanks();
        return pos_ >= line_.size();
    }

    bool peek(char c) {
        // Blanks are consumed even when the answer is false, but the character asked about stays
        // for the next read.
        skipBlanks();
        return pos_ < line_.size() && line_[pos_] == c;
    }

    bool acceptChar(char c) {
        if (!peek(c)) return false;
        ++pos_;
        return true;
    }

    void expect(char c) {
        if (!acceptChar(c)) fail(std::string("expected \"") + c + "\"");
    }

    // A name of letters, digits, "_" and "-"; empty when none stands here.
    std::string_view word() {
        // A word ends at the first character outside the name set, so "VarChar(50)" yields
        // "VarChar" and leaves the bracket for expect().
        skipBlanks();
        std::size_t start = pos_;
        while (pos_ < line_.size() && isSchemaNameChar(line_[pos_])) ++pos_;
        return line_.substr(start, pos_ - start);
    }

    std::string_view name(const char* what) {
        auto w = word();
        if (w.empty()) fail(std::string("expected ") + what);
        return w;
    }

    // Takes the keyword when it stands next (without regard to case).
    bool accept(std::string_view keyword) {
        skipBlanks();
        std::size_t save = pos_;
        // The whole word is compared, so a column called "primaryPhone" is not taken for the
        // keyword "primary". On a mismatch the position goes back to where the word began, and the
        // caller can try another keyword or read it as a name.
        if (sameName(word(), keyword)) return true;
        pos_ = save;
        return false;
    }

    void expectEnd() {
        if (!atEnd()) fail("unexpected \"" + std::string(line_.substr(pos_)) + "\"");
    }

    // "(a, b, c)"
    std::vector<std::string> nameList(const char* what) {
        std::vector<std::string> out;
        expect('(');
        // At least one name is required: both "()" and a trailing comma as in "(a,)" fail in
        // name(). Callers rely on the result not being empty.
        do {
            out.emplace_back(name(what));
        } while (acceptChar(','));
        expect(')');
        return out;
    }

    // A number, a "quoted" text (doubled quotes inside) or null.
    db::Variant value() {
        // The first character decides the kind: a quote starts a text, a digit or "-" a number,
        // and what remains must be the word null. Characters after the value are left for the
        // caller, which rejects them through expect() or expectEnd().
        skipBlanks();
        if (pos_ >= line_.size()) fail("expected a value");
        char c = line_[pos_];
        if (c == '"') {
            std::string text;
            ++pos_;
            for (;;) {
                // The reader holds a single line, so a text cannot run on to the next one.
                if (pos_ >= line_.size()) fail("unterminated text");
                if (line_[pos_] == '"') {
                    // Two quotes in a row stand for one inside the text: "a""b" gives a"b. The
                    // check must come before the closing case, or the text would end at the first
                    // of the pair.
                    if (pos_ + 1 < line_.size() && line_[pos_ + 1] == '"') {
                        text += '"';
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                text += line_[pos_++];
            }
            return text;
        }
        if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
            // The sign or first digit is already known to fit, so scanning starts one further on.
            // A lone "-" passes here and is refused by from_chars below.
            std::size_t start = pos_++;
            while (pos_ < line_.size() && (std::isdigit(static_cast<unsigned char>(line_[pos_])) || line_[pos_] == '.'))
                ++pos_;
            std::string_view num = line_.substr(start, pos_ - start);
            // A point makes the value a Currency and its absence a whole number: 12.50 is a
            // decimal, 12 an integer. checkSeedValue() relies on that difference to keep decimals
            // out of whole-number columns.
            if (num.find('.') != std::string_view::npos) {
                if (auto cur = db::Currency::parse(num)) return *cur;
                fail("bad number \"" + std::string(num) + "\"");
            }
            long long v = 0;
            auto r = std::from_chars(num.data(), num.data() + num.size(), v);
            // Both tests are needed: ec reports a missing or overflowing number, ptr shows whether
            // every character was used.
            if (r.ec != std::errc() || r.ptr != num.data() + num.size())
                fail("bad number \"" + std::string(num) + "\"");
            return v;
        }
        if (accept("null")) return db::Variant();
        fail("expected a value");
    }

    std::vector<db::Variant> valueList() {
        std::vector<db::Variant> out;
        do {
            out.push_back(value());
        } while (acceptChar(','));
        // A row must fill its line, so a missing comma between two values is reported instead of
        // dropping the second.
        expectEnd();
        return out;
    }

private:
    // "\r" counts as blank because parse() splits at "\n" alone; lines ending in "\r\n" would
    // otherwise leave a stray character.
    void skipBlanks() {
        while (pos_ < line_.size() && (line_[pos_] == ' ' || line_[pos_] == '\t' || line_[pos_] == '\r')) ++pos_;
    }

    std::string_view label_;
    int lineNo_;
    std::string_view line_;
    std::size_t pos_ = 0;
};

// Reads what follows the column's name in a fixed order: type, size for a VarChar, null or not
// null, then an optional default. Nullability must be spelled out, so the struct's default of
// nullable is never relied on. A full line is: Name VarChar(50) not null default "x".
SchemaColumn readColumn(LineReader& in, std::string_view columnName) {
    SchemaColumn col;
    col.name = columnName;
    auto type = in.name("a type");
    static const std::pair<const char*, SchemaType> kTypes[] = {
        {"Integer", SchemaType::Integer}, {"Smallint", SchemaType::Smallint}, {"Tinyint", SchemaType::Tinyint},
        {"Bit", SchemaType::Bit},         {"Money", SchemaType::Money},       {"VarChar", SchemaType::VarChar},
        {"Text", SchemaType::Text},       {"DateTime", SchemaType::DateTime}};
    bool known = false;
    for (auto& [text, t] : kTypes) {
        if (sameName(type, text)) {
            col.type = t;
            known = true;
        }
    }
    if (!known) in.fail("unknown type \"" + std::string(type) + "\"");
    if (col.type == SchemaType::VarChar) {
        in.expect('(');
        db::Variant size = in.value();
        // The type test runs first, so toInt() is asked of integers alone. Sizes 1 to 10000 pass,
        // which also keeps the narrowing to int below within range.
        if (size.type() != db::VariantType::Int || size.toInt() < 1 || size.toInt() > 10000)
            in.fail("bad VarChar size");
        col.size = static_cast<int>(size.toInt());
        in.expect(')');
    }
    if (in.accept("not")) {
        if (!in.accept("null")) in.fail("expected \"null\" after \"not\"");
        col.nullable = false;
    } else if (!in.accept("null")) {
        in.fail("expected \"null\" or \"not null\"");
    }
    if (in.accept("default")) {
        col.defaultValue = in.value();
        // A null in defaultValue is how the column says it has no default, so an explicit one
        // could not be told apart from none.
        if (col.defaultValue.isNull()) in.fail("a default of null is no default");
        // Both sides are booleans: a quoted default needs a text-like type and a number a numeric
        // one. The value 0 on a VarChar column gives false against true and fails.
        if ((col.defaultValue.type() == db::VariantType::Text) != isTextType(col.type))
            in.fail("the default does not suit the column's type");
    }
    in.expectEnd();
    return col;
}

void checkSeedValue(LineReader& in, const SchemaColumn& col, const db::Variant& v) {
    if (v.isNull()) {
        // Seed columns take null by their declared nullability, even when the column has a
        // default, since the row binds the null itself.
        if (!col.nullable) in.fail("null in the not-null column " + col.name);
        return;
    }
    bool text = v.type() == db::VariantType::Text;
    if (text != isTextType(col.type)) in.fail("the value for " + col.name + " does not suit its type");
    // Money accepts whole numbers as well as decimals; the other numeric types take whole numbers
    // alone.
    if (v.type() == db::VariantType::Currency && col.type != SchemaType::Money)
        in.fail("a decimal value for the whole-number column " + col.name);
    // textPtr() can be followed here because the check above let nothing but text through for a
    // VarChar column.
    if (col.type == SchemaType::VarChar && utf8Length(*v.textPtr()) > static_cast<std::size_t>(col.size))
        in.fail("the text for " + col.name + " is longer than " + std::to_string(col.size) + " characters");
}

std::string literal(const db::Variant& v) {
    // Defaults come from the schema data, never from input; texts are quoted all the same.
    return v.toSqlLiteral();
}

}  // namespace

const char* schemaTypeName(SchemaType type) {
    switch (type) {
        case SchemaType::Integer: return "Integer";
        case SchemaType::Smallint: return "Smallint";
        case SchemaType::Tinyint: return "Tinyint";
        case SchemaType::Bit: return "Bit";
        case SchemaType::Money: return "Money";
        case SchemaType::VarChar: return "VarChar";
        case SchemaType::Text: return "Text";
        case SchemaType::DateTime: return "DateTime";
    }
    // Reached only by a value outside the enum; the switch returns for each declared type.
    return "?";
}

db::ColumnType SchemaColumn::columnType() const {
    switch (type) {
        case SchemaType::Integer: return db::ColumnType::Integer;
        // Three declared types share one reported type, so the mapping cannot be turned back; the
        // schema's own spelling comes from declaredType().
        case SchemaType::Smallint:
        case SchemaType::Tinyint:
        case SchemaType::Bit: return db::ColumnType::SmallInt;
        case SchemaType::Money: return db::ColumnType::Money;
        case SchemaType::VarChar: return db::ColumnType::VarChar;
        case SchemaType::Text: return db::ColumnType::Text;
        case SchemaType::DateTime: return db::ColumnType::DateTime;
    }
    return db::ColumnType::Unknown;
}

std::string SchemaColumn::declaredType() const {
    std::string out = schemaTypeName(type);
    if (type == SchemaType::VarChar) out += "(" + std::to_string(size) + ")";
    return out;
}

const SchemaColumn* SchemaTable::column(std::string_view columnName) const {
    // The pointer leads into the columns vector and stops being valid once a column is added to
    // it.
    for (auto& c : columns)
        if (sameName(c.name, columnName)) return &c;
    return nullptr;
}

CompanySchema CompanySchema::parse(std::span<const SchemaSource> sources) {
    CompanySchema schema;
    // Kept across all sources, because an index name must be unique in the whole database and not
    // just in its table.
    std::unordered_set<std::string> indexNames;  // lower case; one namespace per database

    for (const auto& source : sources) {
        // At most one of the two pointers is set; it names the open block that following lines
        // belong to. Both start empty for each source, so a block cannot continue into the next
        // one, while the tables already read stay known.
        SchemaTable* table = nullptr;
        SchemaSeed* seed = nullptr;
        std::size_t pos = 0;
        int lineNo = 0;
        // "<=" lets the last line through without a closing newline. For "a\nb", pos goes 0, 2, 4
        // and stops past the size of 3; a text ending in a newline gives one more empty line,
        // which is skipped below.
        while (pos <= source.text.size()) {
            std::size_t end = source.text.find('\n', pos);
            if (end == std::string_view::npos) end = source.text.size();
            std::string_view line = source.text.substr(pos, end - pos);
            pos = end + 1;
            ++lineNo;
            LineReader in(source.label, lineNo, line);
            // A "#" marks a comment only as the first non-blank character of a line; after a
            // column or row it is an error.
            if (in.atEnd() || in.peek('#')) continue;

            // The block keywords are tried before anything else, so "table" and "seed" cannot
            // serve as column names.
            if (in.accept("table")) {
                std::string name(in.name("a table name"));
                in.expectEnd();
                if (schema.table(name)) in.fail("table " + name + " is defined twice");
                schema.tables_.push_back(SchemaTable{name, {}, {}, {}});
                // Adding a table may move the vector's elements, so the pointer is taken after
                // push_back and replaced whenever another table starts.
                table = &schema.tables_.back();
                seed = nullptr;
            } else if (in.accept("seed")) {
                std::string name(in.name("a table name"));
                const SchemaTable* target = schema.table(name);
                if (!target) in.fail("seed rows for the unknown table " + name);
                if (schema.seedCount(name) > 0) in.fail("seed rows for " + name + " are given twice");
                auto columns = in.nameList("a column name");
                in.expectEnd();
                for (auto& c : columns)
                    if (!target->column(c)) in.fail("table " + name + " has no column " + c);
                // A seed block may leave out columns that are nullable or have a default. Any
                // other column must be listed, or the inserts would fail later in the database
                // instead of here with a line number.
                for (auto& c : target->columns)
                    if (!c.nullable && !c.hasDefault()) {
                        bool given = false;
                        for (auto& s : columns) given = given || sameName(s, c.name);
                        if (!given) in.fail("the seed rows leave out the not-null column " + c.name);
                    }
                // Stores the table's own spelling, whatever case the seed line used.
                schema.seeds_.push_back(SchemaSeed{target->name, std::move(columns), {}});
                seed = &schema.seeds_.back();
                table = nullptr;
            } else if (seed) {
                // Inside a seed block each line is one row, with its values in the order of the
                // header's columns.
                auto values = in.valueList();
                if (values.size() != seed->columns.size())
                    in.fail("expected " + std::to_string(seed->columns.size()) + " values");
                const SchemaTable* target = schema.table(seed->table);
                // The header's columns were checked against this table, so column() finds each of
                // them and can be dereferenced.
                for (std::size_t i = 0; i < values.size(); ++i)
                    checkSeedValue(in, *target->column(seed->columns[i]), values[i]);
                seed->rows.push_back(std::move(values));
            } else if (!table) {
                in.fail("expected \"table\" or \"seed\"");
            } else if (in.accept("primary")) {
                if (!in.accept("key")) in.fail("expected \"key\" after \"primary\"");
                // An empty list means no key yet; this works because nameList() never returns an
                // empty one.
                if (!table->primaryKey.empty()) in.fail("a second primary key");
                table->primaryKey = in.nameList("a column name");
                in.expectEnd();
                // Columns are looked up as they stand now, so the key line has to follow the
                // columns it names.
                for (auto& k : table->primaryKey) {
                    auto* col = table->column(k);
                    if (!col) in.fail("the key names the unknown column " + k);
                    if (col->nullable) in.fail("the key column " + k + " must be not null");
                }
            } else if (in.peek('(')) {
                in.fail("expected a column or a key");
            } else {
                // Read with word() instead of accept(), because a word that is no keyword is the
                // name of a new column and is still needed below.
                std::string_view first = in.word();
                bool unique = sameName(first, "unique");
                if (unique || sameName(first, "index")) {
                    // "unique" has to be followed by "index", so neither word can begin a column
                    // line.
                    if (unique && !in.accept("index")) in.fail("expected \"index\" after \"unique\"");
                    SchemaIndex idx;
                    idx.unique = unique;
                    idx.name = in.name("an index name");
                    idx.columns = in.nameList("a column name");
                    in.expectEnd();
                    for (auto& c : idx.columns)
                        if (!table->column(c)) in.fail("index " + idx.name + " names the unknown column " + c);
                    // insert() reports false for a name already present; lower-casing first makes
                    // IX_A and ix_a collide.
                    if (!indexNames.insert(lower(idx.name)).second)
                        in.fail("the index name " + idx.name + " is used twice in the database");
                    table->indexes.push_back(std::move(idx));
                } else {
                    // A line starting with a character that no name can contain ends up here with
                    // an empty word.
                    if (first.empty()) in.fail("expected a column name");
                    if (table->column(first)) in.fail("column " + std::string(first) + " is defined twice");
                    table->columns.push_back(readColumn(in, first));
                }
            }
        }
    }
    // Index names share one namespace with the tables on both engines.
    for (auto& t : schema.tables_)
        if (indexNames.count(lower(t.name))) throw SchemaError("the index name " + t.name + " is also a table");
    // A table block has no closing mark, so whether it got columns is known only after all sources
    // are read. The error therefore names the table and not a line.
    for (auto& t : schema.tables_)
        if (t.columns.empty()) throw SchemaError("table " + t.name + " has no columns");
    return schema;
}

const SchemaTable* CompanySchema::table(std::string_view name) const {
    for (auto& t : tables_)
        if (sameName(t.name, name)) return &t;
    return nullptr;
}

std::size_t CompanySchema::seedCount(std::string_view table) const {
    // Counts the rows of the first block for the table; a block still without rows gives 0, the
    // same as no block.
    for (auto& s : seeds_)
        if (sameName(s.table, table)) return s.rows.size();
    return 0;
}

std::string CompanySchema::columnDefinition(const SchemaColumn& column, db::Engine engine) {
    std::string out =
        sqlName(engine, column.name) + " " + db::Dialect(engine).typeName(column.columnType(), column.size);
    if (!column.nullable) out += " NOT NULL";
    // The default is written into the text as a literal, unlike seed values, which are bound.
    if (column.hasDefault()) out += " DEFAULT " + literal(column.defaultValue);
    return out;
}

std::string CompanySchema::createTableSql(const SchemaTable& table, db::Engine engine) {
    std::string sql = "CREATE TABLE " + sqlName(engine, table.name) + " (";
    // The comma goes before each column but the first, and the key follows as one more entry:
    // CREATE TABLE T (A ..., B ..., PRIMARY KEY (A)).
    for (std::size_t i = 0; i < table.columns.size(); ++i)
        sql += (i ? ", " : "") + columnDefinition(table.columns[i], engine);
    if (!table.primaryKey.empty()) sql += ", PRIMARY KEY (" + joinNames(engine, table.primaryKey) + ")";
    return sql + ")";
}

std::vector<std::string> CompanySchema::createIndexSql(const SchemaTable& table, db::Engine engine) {
    std::vector<std::string> out;
    for (auto& idx : table.indexes)
        out.push_back(std::string(idx.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + sqlName(engine, idx.name) +
                      " ON " + sqlName(engine, table.name) + " (" + joinNames(engine, idx.columns) + ")");
    return out;
}

std::vector<std::string> CompanySchema::createStatements(db::Engine engine) const {
    std::vector<std::string> out;
    for (auto& t : tables_) {
        // The table comes before its indexes because CREATE INDEX needs it to exist.
        out.push_back(createTableSql(t, engine));
        for (auto& s : createIndexSql(t, engine)) out.push_back(std::move(s));
    }
    return out;
}

std::vector<db::Statement> CompanySchema::seedStatements(db::Engine engine) const {
    std::vector<db::Statement> out;
    for (auto& seed : seeds_) {
        std::string sql =
            "INSERT INTO " + sqlName(engine, seed.table) + " (" + joinNames(engine, seed.columns) + ") VALUES (";
        // One placeholder per column, so three columns give "?, ?, ?". Their order is that of the
        // row's values, which parse() has checked to be equal in number.
        for (std::size_t i = 0; i < seed.columns.size(); ++i) sql += i ? ", ?" : "?";
        sql += ")";
        // The SQL text is built once per block and paired with a copy of each row; a block without
        // rows adds no statement.
        for (auto& row : seed.rows) out.push_back(db::Statement{sql, row});
    }
    return out;
}

std::string sqlName(db::Engine engine, std::string_view name) {
    // An empty name, a leading digit or a character such as "-" forces quoting. Room_No stays
    // bare, while Room-No becomes "room-no" on the server engine and "Room-No" on the file engine.
    bool bare = !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0]));
    for (char c : name) bare = bare && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
    if (bare) return std::string(name);
    std::string quoted = "\"";
    for (char c : engine == db::Engine::Server ? lower(name) : std::string(name)) {
        // A quote inside the name is doubled, so it does not end the quoted name early.
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

const CompanySchema& companySchema() {
    // A local static is initialised once even when threads race to it. If parse() throws, it stays
    // unset and the next call tries again. The schema keeps its own copies of names and values, so
    // the sources array may go away afterwards.
    static const CompanySchema schema = [] {
        // The tables must come first, because a seed block is refused when its table has not been
        // read.
        const SchemaSource sources[] = {{"company_schema.txt", embeddedScript("company_schema.txt")},
                                        {"company_seeds.txt", embeddedScript("company_seeds.txt")}};
        return CompanySchema::parse(sources);
    }();
    return schema;
}

void createCompanySchema(db::Connection& conn) {
    const CompanySchema& schema = companySchema();
    // Checked before the transaction opens and before the first write. Tables the schema does not
    // define are passed over.
    for (auto& existing : conn.tables())
        if (schema.table(existing))
            throw db::Error("The database already holds the table " + existing +
                            "; a company database is created "
                            "only in an empty one");
    db::Engine engine = conn.engine();
    // Everything up to commit() stands or falls together: an exception from a statement or a
    // missing script leaves through this object with nothing committed.
    db::Transaction tx(conn);
    for (auto& sql : schema.createStatements(engine)) conn.exec(sql);
    for (auto& st : schema.seedStatements(engine)) conn.exec(st);
    createSchemaRoutines(conn);
    // Comes after the tables, which the triggers are attached to, and after the seed rows, so on
    // the file engine those inserts leave no marks.
    createUnitChangeMarks(conn);
    tx.commit();
}

namespace {

// The file engine has no trigger functions: each table gets a trigger per kind of change, whose
// statements mark the units its row reaches as it was and as it is, as vw_MarkUnitChanges of
// scripts/unit_changes.pgsql does on the server engine.
std::vector<std::string> fileEngineMarkTriggers() {
    // Each marks function below completes this opening into whole statements, with r being the
    // trigger's row name, NEW or OLD. The lambdas capture these locals by reference, so they must
    // not leave the function; only finished strings do.
    const std::string insert = "INSERT INTO UnitChanges (Hotel_id, Unit_id) SELECT ";
    using Marks = std::function<std::string(const std::string& row)>;
    const Marks unit = [&](const std::string& r) {
        // For NEW this selects NEW.Hotel_id, NEW.Unit_id without a FROM, giving one row or none.
        // The null test matters because UnitChanges.Unit_id is NOT NULL, and a failed mark would
        // make the user's own write fail.
        return insert + r + ".Hotel_id, " + r + ".Unit_id WHERE " + r + ".Unit_id IS NOT NULL;\n";
    };
    // The units of the bill's open stays, whose totals the bill's rows make.
    const Marks billUnits = [&](const std::string& r) {
        // DISTINCT gives one mark for a unit that several open rows of the same bill refer to.
        return insert + "DISTINCT Hotel_id, Unit_id FROM Bills_b WHERE Hotel_id = " + r +
               ".Hotel_id AND Bill_id = " + r + ".Bill_id AND Checked_out = 0 AND Unit_id IS NOT NULL;\n";
    };
    struct Table {
        const char* name;
        Marks marks;
        // There is no switch for updates, since every table gets an update trigger; these two
        // leave out the other kinds.
        bool onInsert = true, onDelete = true;
        const char* when = nullptr;  // an update's condition
    };
    // A marks function may return nothing for one row name, as Units does for OLD, but each
    // trigger must still end up with a statement, because SQLite does not accept an empty body.
    // That is why Units has no delete trigger and Customers has neither insert nor delete.
    const Table tables[] = {
        {"Units", [&](const std::string& r) { return r == "NEW" ? unit(r) : ""; }, true, false},
        {"UnitTypes",
         [&](const std::string& r) {
             // Reaches every unit of the type, since one change to the type's row can alter all of
             // them.
             return insert + "Hotel_id, Unit_id FROM Units WHERE Hotel_id = " + r + ".Hotel_id AND Unit_type = " + r +
                    ".Unit_type;\n";
         }},
        {"Bills_a", billUnits},
        {"Bills_c", billUnits},
        {"Bills_b",
         [&](const std::string& r) {
             // The row's own unit is marked besides the bill's open stays, because an AFTER
             // trigger sees the table as already changed. When Checked_out goes from 0 to 1, or
             // the row is deleted, the query on Bills_b no longer finds it, and OLD.Unit_id
             // supplies the mark.
             return billUnits(r) + insert + r + ".Hotel_id, " + r + ".Unit_id WHERE " + r +
                    ".Unit_id IS NOT NULL AND " + r + ".Checked_out = 0;\n";
         }},
        {"Reservations", unit},
        // A guest's name is on the tiles of his open stays and live reservations.
        {"Customers",
         [&](const std::string& r) {
             if (r != "NEW") return std::string();
             // UNION drops duplicates, so a unit with both an open stay and a live reservation of
             // the guest is marked once. The trigger's condition uses IS NOT, which also notices a
             // name changing from or to null, where <> would yield null.
             return insert + "Hotel_id, Unit_id FROM (SELECT Hotel_id, Unit_id FROM Bills_b WHERE Hotel_id = " + r +
                    ".Hotel_id AND Cust_id = " + r + ".Cust_id AND Checked_out = 0 UNION SELECT Hotel_id, Unit_id " +
                    "FROM Reservations WHERE Hotel_id = " + r + ".Hotel_id AND Cust_id = " + r +
                    ".Cust_id AND Deleted = 0) x WHERE Unit_id IS NOT NULL;\n";
         },
         false, false, "OLD.Cust_name IS NOT NEW.Cust_name"},
    };
    // Marks are only added, never updated: see scripts/unit_changes.pgsql.
    std::vector<std::string> out{
        "CREATE TABLE IF NOT EXISTS UnitChanges (Mark_id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "Hotel_id INTEGER NOT NULL, Unit_id VARCHAR(50) NOT NULL)",
        "CREATE INDEX IF NOT EXISTS UnitChanges_Unit ON UnitChanges (Hotel_id, Unit_id)"};
    // The triggers are appended after the UnitChanges table and its index, and the caller runs the
    // list in order.
    for (const Table& t : tables) {
        // SQLite offers NEW alone to an insert, OLD alone to a delete and both to an update. The
        // pair of rows is also what identifies the update below, where the table's condition is
        // added.
        const struct {
            const char* op;
            bool made;
            std::vector<std::string> rows;
        } kinds[] = {
            {"INSERT", t.onInsert, {"NEW"}}, {"UPDATE", true, {"NEW", "OLD"}}, {"DELETE", t.onDelete, {"OLD"}}};
        for (const auto& k : kinds) {
            if (!k.made) continue;
            std::string body;
            // An update joins the statements for both rows, so a reservation moved from unit 5 to
            // unit 7 marks 7 and then 5.
            for (const auto& row : k.rows) body += t.marks(row);
            // Names follow table and operation, as in vw_uc_units_insert. IF NOT EXISTS keeps a
            // trigger already under that name, so an edited body does not reach a database that
            // has the old one unless it is dropped first.
            out.push_back("CREATE TRIGGER IF NOT EXISTS vw_uc_" + lower(t.name) + "_" + lower(k.op) + " AFTER " + k.op +
                          " ON " + t.name + (t.when && k.rows.size() == 2 ? std::string(" WHEN ") + t.when : "") +
                          " BEGIN\n" + body + "END");
        }
    }
    return out;
}

}  // namespace

void createUnitChangeMarks(db::Connection& conn) {
    if (conn.engine() != db::Engine::Server) {
        // One exec() per statement here, while the server engine gets its script in a single call.
        for (const std::string& sql : fileEngineMarkTriggers()) conn.exec(sql);
    } else {
        std::string_view script = embeddedScript("unit_changes.pgsql");
        // An empty script is treated as an error, so a database is not set up without its marks
        // unnoticed.
        if (script.empty()) throw db::Error("The board's change marks are missing from the program");
        conn.exec(script);
    }
}

void createSchemaRoutines(db::Connection& conn) {
    if (conn.engine() != db::Engine::Server) return;
    std::string_view script = embeddedScript("company_routines.pgsql");
    // Thrown inside createCompanySchema(), this stops the creation before its commit.
    if (script.empty()) throw db::Error("The stored routines are missing from the program");
    conn.exec(script);
}
