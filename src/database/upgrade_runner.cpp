/*
 * Executes the upgrade's SQL, answers questions about the present schema, and builds tables,
 * columns and keys from the schema models. The table and column probes answer from a cache filled
 * on first use, which ForgetSchema empties; the methods here that change the schema call it
 * afterwards, also on failure, so that the next probe reads the database again. Simple changes go
 * through ExecScript, which has no transaction, while creating a table, rebuilding one and copying
 * rows each use a transaction of their own. Database errors are mostly logged and turned into
 * false, but a lost server is rethrown except in the table copy, and a name unknown to the models
 * raises logic_error.
 */
#include "database/upgrade_runner.h"

#include <cctype>
#include <stdexcept>

#include "database/embedded_scripts.h"
#include "database/name_helpers.h"
#include "foundation/sql_builders.h"
#include "foundation/text_utils.h"
#include "foundation/trace_log.h"

namespace {

using database::lower;

// Parsed on first use and kept for the life of the program, so references and pointers into it may
// be handed out.
const CompanySchema& upgradeSchema() {
    static const CompanySchema schema = [] {
        const SchemaSource sources[] = {{"upgrade_schema.txt", embeddedScript("upgrade_schema.txt")}};
        return CompanySchema::parse(sources);
    }();
    return schema;
}

// The first word of a statement tells whether it changes the schema the probes have read.
bool changesSchema(std::string_view sql) {
    std::string_view s = TrimView(sql);
    // The character after the word must not be a letter or digit: "CREATE TABLE x" counts,
    // "created" does not. A false hit would cost no more than a fresh read of the schema.
    for (std::string_view word : {"alter", "create", "drop"})
        if (s.size() > word.size() && SameText(s.substr(0, word.size()), word) &&
            !std::isalnum(static_cast<unsigned char>(s[word.size()])))
            return true;
    return false;
}

// DateTime belongs to the text types here, so a not-null DateTime column without a default gets an
// empty string and not 0.
bool isTextColumn(SchemaType type) {
    return type == SchemaType::VarChar || type == SchemaType::Text || type == SchemaType::DateTime;
}

// The model's definition of a column as ALTER TABLE ... ADD takes it: a not-null column without a
// default gets its type's zero, or no table with rows would take it.
std::string addDefinition(std::string_view table, std::string_view column, db::Engine engine) {
    // Works on a copy, so the default added for ALTER TABLE does not find its way into the shared
    // model, from which CREATE TABLE is also rendered.
    SchemaColumn c = UpgradeColumnModel(table, column);
    if (!c.nullable && !c.hasDefault())
        c.defaultValue = isTextColumn(c.type) ? db::Variant(std::string()) : db::Variant(0);
    return CompanySchema::columnDefinition(c, engine);
}

std::string nameList(db::Engine engine, const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + sqlName(engine, n);
    return out;
}

// Order counts, since a key on (A, B) is not the key on (B, A); case does not.
bool sameNames(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!SameText(a[i], b[i])) return false;
    return true;
}

}  // namespace

const SchemaTable* UpgradeTableModel(std::string_view table) {
    if (const SchemaTable* t = companySchema().table(table)) return t;
    return upgradeSchema().table(table);
}

// Looks for the column in both models, not just in the first that has the table: a table known to
// the company model may have columns that are found in the upgrade model alone.
const SchemaColumn& UpgradeColumnModel(std::string_view table, std::string_view column) {
    if (const SchemaTable* t = companySchema().table(table))
        if (const SchemaColumn* c = t->column(column)) return *c;
    if (const SchemaTable* t = upgradeSchema().table(table))
        if (const SchemaColumn* c = t->column(column)) return *c;
    throw std::logic_error("The schema model has no column " + std::string(table) + "." + std::string(column));
}

TDBUpgradeRunner::TDBUpgradeRunner(Tx11AdoConnection& conn, TUpgradeProgress* progress)
    : conn_(conn), progress_(progress) {}

// ErrorMessage holds just the latest problem; when several statements fail in a row, the earlier
// ones are found in the log.
void TDBUpgradeRunner::LogProblem(std::string_view message, std::string_view script) {
    conn_.ErrorMessage = std::string(message);
    FoundationDailyLog("Update Problem :" + std::string(message) + ":" + std::string(script));
}

// Ends the life of any reference columnsOf has returned, so no caller may hold one across a
// statement that changes the schema.
void TDBUpgradeRunner::ForgetSchema() {
    tablesRead_ = false;
    tables_.clear();
    columns_.clear();
}

// ---- Statements ----------------------------------------------------------------------------------

bool TDBUpgradeRunner::ExecScript(std::string_view script) {
    db::Connection* c = conn_.Connection();
    if (!c) return false;
    // Comments go first, because a semicolon inside one would otherwise cut the script in the
    // wrong place. The log still gets the script as it was passed in.
    std::string rest = StripSqlComments(script);
    const CharSet semicolon(';');
    bool schemaChanged = false;
    try {
        while (!TrimView(rest).empty()) {
            std::string piece = Trim(NextWord(rest, semicolon));
            piece = ReplaceText(piece, ";", "");
            if (TrimView(piece).empty()) continue;
            // Noted before the piece runs and kept once set, so a script that alters a table and
            // then fails on a later UPDATE still clears the cache: the alteration has already
            // taken effect.
            schemaChanged = schemaChanged || changesSchema(piece);
            c->exec(piece);
        }
    } catch (const std::exception& e) {
        if (ServerUnavailable(e)) throw;
        if (schemaChanged) ForgetSchema();
        LogProblem(e.what(), script);
        return false;
    }
    if (schemaChanged) ForgetSchema();
    return true;
}

bool TDBUpgradeRunner::ExecStatement(const db::Statement& statement) {
    db::Connection* c = conn_.Connection();
    if (!c) return false;
    // Taken from the first word of the SQL; for plain INSERT and UPDATE statements the cache
    // survives, which spares a new read after each row.
    const bool schemaChange = changesSchema(statement.sql);
    try {
        c->exec(statement);
    } catch (const std::exception& e) {
        if (ServerUnavailable(e)) throw;
        if (schemaChange) ForgetSchema();
        LogProblem(e.what(), statement.sql);
        return false;
    }
    if (schemaChange) ForgetSchema();
    return true;
}

// ---- Probes --------------------------------------------------------------------------------------

bool TDBUpgradeRunner::TableExists(std::string_view tableName) {
    db::Connection* c = conn_.Connection();
    if (!c) return false;
    // A flag of its own tells "read" from "empty"; testing tables_ for emptiness would query a
    // database without tables on every call.
    if (!tablesRead_) {
        tables_ = c->tables();
        tablesRead_ = true;
    }
    for (const auto& t : tables_)
        if (SameText(t, tableName)) return true;
    return false;
}

// Reads a table's columns once and keeps them under the lower-case name; a missing table is
// remembered too, as an empty list. Callers check the connection first, or a closed one would
// leave an empty list behind for a table that exists. The reference stays good until ForgetSchema,
// even when further tables are added to the map.
const std::vector<db::ColumnInfo>& TDBUpgradeRunner::columnsOf(std::string_view tableName) {
    const std::string key = lower(tableName);
    auto it = columns_.find(key);
    if (it != columns_.end()) return it->second;
    std::vector<db::ColumnInfo> cols;
    if (TableExists(tableName)) cols = conn_.Connection()->columns(tableName);
    return columns_.emplace(key, std::move(cols)).first->second;
}

bool TDBUpgradeRunner::FieldExists(std::string_view tableName, std::string_view fieldName) {
    if (!conn_.Connected()) return false;
    for (const auto& c : columnsOf(tableName))
        if (SameText(c.name, fieldName)) return true;
    return false;
}

db::ColumnType TDBUpgradeRunner::FieldType(std::string_view tableName, std::string_view fieldName) {
    if (!conn_.Connected()) return db::ColumnType::Unknown;
    for (const auto& c : columnsOf(tableName))
        if (SameText(c.name, fieldName)) return c.type;
    return db::ColumnType::Unknown;
}

// On the server the name is compared in lower case, the form in which PostgreSQL stores unquoted
// names, and current_schema() keeps tables of the same name in other schemas out. On the file
// engine a key on a single INTEGER column usually has no index, so the answer is empty although
// the table has a key.
std::string TDBUpgradeRunner::GetPrimaryKeyName(std::string_view tableName) {
    db::Connection* c = conn_.Connection();
    if (!c) return {};
    db::Variant name;
    if (Engine() == db::Engine::Server)
        name = c->scalar(
            "SELECT constraint_name FROM information_schema.table_constraints WHERE table_schema = current_schema() "
            "AND table_name = ? AND constraint_type = 'PRIMARY KEY'",
            {lower(tableName)});
    else
        name = c->scalar("SELECT name FROM pragma_index_list(?) WHERE origin = 'pk'", {std::string(tableName)});
    return name.isNull() ? std::string() : name.toString();
}

std::vector<std::string> TDBUpgradeRunner::PrimaryKeyColumns(std::string_view tableName) {
    db::Connection* c = conn_.Connection();
    if (!c) return {};
    db::Recordset rs;
    if (Engine() == db::Engine::Server)
        rs = c->query(
            "SELECT k.column_name FROM information_schema.table_constraints t "
            "JOIN information_schema.key_column_usage k ON k.constraint_name = t.constraint_name "
            "AND k.table_schema = t.table_schema AND k.table_name = t.table_name "
            "WHERE t.table_schema = current_schema() AND t.table_name = ? AND t.constraint_type = 'PRIMARY KEY' "
            "ORDER BY k.ordinal_position",
            {lower(tableName)});
    else
        rs = c->query("SELECT name FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk", {std::string(tableName)});
    std::vector<std::string> out;
    for (const auto& row : rs.rows()) out.push_back(row[0].toString());
    return out;
}

bool TDBUpgradeRunner::IndexNameExists(std::string_view tableName, std::string_view indexName) {
    db::Connection* c = conn_.Connection();
    if (!c) return false;
    db::Variant n;
    if (Engine() == db::Engine::Server)
        n = c->scalar(
            "SELECT COUNT(*) FROM pg_indexes WHERE schemaname = current_schema() AND tablename = ? AND indexname = ?",
            {lower(tableName), lower(indexName)});
    else
        n = c->scalar("SELECT COUNT(*) FROM pragma_index_list(?) WHERE name = ? COLLATE NOCASE",
                      {std::string(tableName), std::string(indexName)});
    return n.toInt() > 0;
}

std::string TDBUpgradeRunner::DropPrimaryKey(std::string_view tableName) {
    const db::Engine engine = Engine();
    const std::string name = GetPrimaryKeyName(tableName);
    if (!name.empty() && engine == db::Engine::Server) {
        ExecScript("ALTER TABLE " + sqlName(engine, tableName) + " DROP CONSTRAINT " + sqlName(engine, name));
        return name;
    }
    std::string candidate = "PK_" + std::string(tableName);
    // The first test is for the plain name and the body then supplies the numbered ones. With
    // PK_Vouchers and PK_0Vouchers taken, the loop tries both, sets PK_1Vouchers and stops there.
    for (int n = 0; IndexNameExists(tableName, candidate); ++n)
        candidate = "PK_" + std::to_string(n) + std::string(tableName);
    return candidate;
}

bool TDBUpgradeRunner::SetPrimaryKey(std::string_view tableName, const std::vector<std::string>& columns) {
    if (!conn_.Connected()) return false;
    // Spares the file engine a full rebuild, and the server a drop and add, each time the upgrade
    // runs on a table that already has this key.
    if (sameNames(PrimaryKeyColumns(tableName), columns)) return true;
    const db::Engine engine = Engine();
    if (engine == db::Engine::File) return rebuildTable(tableName, columns);
    const std::string name = DropPrimaryKey(tableName);
    return ExecScript("ALTER TABLE " + sqlName(engine, tableName) + " ADD CONSTRAINT " + sqlName(engine, name) +
                      " PRIMARY KEY (" + nameList(engine, columns) + ")");
}

// The file engine's way of changing a key: a copy of the table under the new key takes its rows and
// its place. All of it or nothing.
bool TDBUpgradeRunner::rebuildTable(std::string_view tableName, const std::vector<std::string>& key) {
    db::Connection* c = conn_.Connection();
    const db::Engine engine = db::Engine::File;
    const std::string table(tableName);
    const std::string copy = table + "_rebuild";
    // Declared outside the try so that the handler can log the statement; it is still empty if
    // reading the columns failed.
    std::string create;
    try {
        db::Recordset cols =
            c->query("SELECT name, type, \"notnull\", dflt_value FROM pragma_table_info(?) ORDER BY cid", {table});
        if (cols.empty()) throw db::Error("no such table: " + table);
        // The table's own indexes come back on the copy; the key's index comes with the key.
        db::Recordset indexes = c->query(
            "SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL", {table});
        std::vector<std::string> names;
        create = "CREATE TABLE " + sqlName(engine, copy) + " (";
        for (const auto& row : cols.rows()) {
            names.push_back(row[0].toString());
            create += sqlName(engine, row[0].toString()) + " " + row[1].toString();
            if (row[2].toInt() != 0) create += " NOT NULL";
            if (!row[3].isNull()) create += " DEFAULT " + row[3].toString();
            create += ", ";
        }
        create += "PRIMARY KEY (" + nameList(engine, key) + "))";
        const std::string list = nameList(engine, names);

        db::Transaction tx(*c);
        c->exec(create);
        // The same list names the target and the source columns, so each value lands in its own
        // column. Rows that are duplicates under the new key make this statement fail, before the
        // old table is touched.
        c->exec("INSERT INTO " + sqlName(engine, copy) + " (" + list + ") SELECT " + list + " FROM " +
                sqlName(engine, table));
        // The order is fixed: the old table must go before the copy can take its name, and
        // dropping it also frees the names of its indexes. The saved index statements name the
        // original table, so they can run only after the rename.
        c->exec("DROP TABLE " + sqlName(engine, table));
        c->exec("ALTER TABLE " + sqlName(engine, copy) + " RENAME TO " + sqlName(engine, table));
        for (const auto& row : indexes.rows()) c->exec(row[0].toString());
        tx.commit();
    } catch (const std::exception& e) {
        if (ServerUnavailable(e)) throw;
        ForgetSchema();
        LogProblem(e.what(), create.empty() ? "rebuild of " + table : create);
        return false;
    }
    ForgetSchema();
    return true;
}

// ---- Schema changes from the model -----------------------------------------------------------------

std::string TDBUpgradeRunner::AddColumnSql(std::string_view tableName, std::string_view columnName) const {
    const db::Engine engine = Engine();
    return "ALTER TABLE " + sqlName(engine, tableName) + " ADD COLUMN " + addDefinition(tableName, columnName, engine);
}

// False has three causes: no connection, a column that is already there, or an ALTER that failed
// and was logged.
bool TDBUpgradeRunner::AddFieldWhenMissing(std::string_view tableName, std::string_view columnName) {
    if (!conn_.Connected() || FieldExists(tableName, columnName)) return false;
    return ExecScript(AddColumnSql(tableName, columnName));
}

std::vector<db::Statement> TDBUpgradeRunner::SeedStatements(std::string_view tableName) const {
    const db::Engine engine = Engine();
    std::vector<db::Statement> out;
    // Seeds of the company model come before those of the upgrade model, and a table with seeds in
    // both gets both.
    for (const CompanySchema* schema : {&companySchema(), &upgradeSchema()})
        for (const SchemaSeed& seed : schema->seeds()) {
            if (!SameText(seed.table, tableName)) continue;
            std::string sql =
                "INSERT INTO " + sqlName(engine, seed.table) + " (" + nameList(engine, seed.columns) + ") VALUES (";
            // One placeholder per column: three columns give (?, ?, ?). Each seed row becomes a
            // statement of its own with its values bound, so a row must hold as many values as the
            // seed has columns.
            for (std::size_t i = 0; i < seed.columns.size(); ++i) sql += i ? ", ?" : "?";
            sql += ")";
            for (const auto& row : seed.rows) out.push_back({sql, row});
        }
    return out;
}

bool TDBUpgradeRunner::CreateTableWhenMissing(std::string_view tableName, bool withSeeds) {
    db::Connection* c = conn_.Connection();
    if (!c || TableExists(tableName)) return false;
    const SchemaTable* model = UpgradeTableModel(tableName);
    // Raised outside the try below, so a wrong name in the program reaches the caller and is not
    // logged as a database problem.
    if (!model) throw std::logic_error("The schema model has no table " + std::string(tableName));
    const db::Engine engine = Engine();
    // The table comes first, since its indexes and seed rows need it. The statements do not go
    // through ExecScript, which binds no values, cuts at semicolons and opens no transaction.
    std::vector<db::Statement> statements{{CompanySchema::createTableSql(*model, engine), {}}};
    for (auto& sql : CompanySchema::createIndexSql(*model, engine)) statements.push_back({sql, {}});
    if (withSeeds)
        for (auto& st : SeedStatements(tableName)) statements.push_back(std::move(st));
    // A table is there with its rows or not at all, so that the next run makes it again.
    std::string script;
    for (const auto& st : statements) script += st.sql + ";\n";
    try {
        db::Transaction tx(*c);
        for (const auto& st : statements) c->exec(st);
        tx.commit();
    } catch (const std::exception& e) {
        if (ServerUnavailable(e)) throw;
        ForgetSchema();
        LogProblem(e.what(), script);
        return false;
    }
    ForgetSchema();
    return true;
}

bool TDBUpgradeRunner::RecreateTable(std::string_view tableName, bool withSeeds) {
    if (!conn_.Connected()) return false;
    if (!TableExists(tableName)) return CreateTableWhenMissing(tableName, withSeeds);
    const SchemaTable* model = UpgradeTableModel(tableName);
    if (!model) throw std::logic_error("The schema model has no table " + std::string(tableName));
    // Each column is tried on its own: a failed one is logged and the rest still follow. The
    // result is false even when columns were added, because it tells only of a newly created
    // table.
    for (const auto& column : model->columns) AddFieldWhenMissing(model->name, column.name);
    return false;
}

bool TDBUpgradeRunner::AlterColumnType(std::string_view tableName, std::string_view columnName) {
    if (!conn_.Connected()) return false;
    const db::Engine engine = Engine();
    if (engine == db::Engine::File) return true;
    const SchemaColumn& model = UpgradeColumnModel(tableName, columnName);
    // Leaves a column alone when type and, for VarChar, size already match: a VarChar of 20 is
    // altered when the model says 50, but other types are not compared by size. A column that does
    // not exist matches nothing, so the ALTER below fails, is logged and gives false.
    for (const auto& c : columnsOf(tableName))
        if (SameText(c.name, columnName) && c.type == model.columnType() &&
            (model.type != SchemaType::VarChar || c.size == model.size))
            return true;
    return ExecScript("ALTER TABLE " + sqlName(engine, tableName) + " ALTER COLUMN " + sqlName(engine, columnName) +
                      " TYPE " + db::Dialect(engine).typeName(model.columnType(), model.size));
}

// ---- Add-column lists --------------------------------------------------------------------------------

void TDBUpgradeRunner::AddUpgradeEntry(Tupgradlist& list, std::string_view tableName, std::string_view fieldName,
                                       std::string_view fillValue, std::string_view extraStatement) const {
    // The definition is rendered when the entry is made, so a column unknown to the models throws
    // here and not in the middle of RunUpgradeList.
    list.upgList.push_back(TUpgradetable{std::string(tableName), std::string(fieldName),
                                         addDefinition(tableName, fieldName, Engine()), std::string(fillValue),
                                         std::string(extraStatement)});
}

void TDBUpgradeRunner::RunUpgradeList(Tupgradlist& list) {
    const db::Engine engine = Engine();
    for (const auto& e : list.upgList) {
        // Filling is tied to adding: a column that exists is passed over entirely, so a later run
        // does not overwrite values entered since. A second entry for the same column is skipped
        // as well once the first has added it.
        if (FieldExists(e.tableName, e.FieldName)) continue;
        ExecScript("ALTER TABLE " + sqlName(engine, e.tableName) + " ADD COLUMN " + e.Upgrade);
        // The fill value is put into the statement as SQL text and not bound, so a text value must
        // bring its own quotes.
        if (!IsEmptyText(e.AfterUpgrade))
            ExecScript("UPDATE " + sqlName(engine, e.tableName) + " SET " + sqlName(engine, e.FieldName) + " = " +
                       e.AfterUpgrade);
        if (!IsEmptyText(e.AfterafterUpg)) ExecScript(e.AfterafterUpg);
    }
}

// ---- Copying a table ----------------------------------------------------------------------------------

void TDBUpgradeRunner::CopyTableFromAccess(Tx11AdoConnection* source, Tx11AdoConnection& destination,
                                           std::string_view destinationTable, std::string_view sourceTable) {
    if (!source) return;
    FoundationDailyLog("Migration process started");
    db::Connection* dest = destination.Connection();
    // Tells the handler whether there is a transaction to roll back; a failure before begin() has
    // none.
    bool begun = false;
    try {
        db::Connection* src = source->Connection();
        if (!src || !dest) throw db::Error("The connection is closed");
        dest->begin();
        begun = true;
        const db::Engine engine = dest->engine();
        // The source is read before the destination is emptied, so a missing source table ends the
        // copy before the DELETE.
        db::Recordset rows = src->query("SELECT * FROM " + sqlName(src->engine(), sourceTable));
        dest->exec("DELETE FROM " + sqlName(engine, destinationTable));
        const std::vector<db::ColumnInfo> destColumns = dest->columns(destinationTable);

        // Position i of the destination takes the source column at position i, by that column's
        // name; a position the source lacks, or a name the destination lacks, is left out.
        std::vector<std::size_t> positions;
        std::vector<std::string> names;
        // With destination columns (Id, Name, City) and source columns (Id, Phone, City),
        // positions 0 and 2 are kept and Phone is left out, so Name gets no value from the copy. A
        // repeated source name is taken once, because an INSERT cannot name a column twice.
        for (std::size_t i = 0; i < destColumns.size() && i < rows.columnCount(); ++i) {
            const std::string& name = rows.columns()[i].name;
            bool known = false, taken = false;
            for (const auto& d : destColumns) known = known || SameText(d.name, name);
            for (const auto& n : names) taken = taken || SameText(n, name);
            if (!known || taken) continue;
            positions.push_back(i);
            names.push_back(name);
        }
        std::string sql =
            "INSERT INTO " + sqlName(engine, destinationTable) + " (" + nameList(engine, names) + ") VALUES (";
        for (std::size_t i = 0; i < names.size(); ++i) sql += i ? ", ?" : "?";
        sql += ")";

        Progress().SetRange(static_cast<int>(rows.recordCount()));
        for (const auto& row : rows.rows()) {
            db::Params values;
            // Follows positions, which grew in step with names, so each value meets the
            // placeholder of its own column.
            for (std::size_t p : positions) values.push_back(row[p]);
            // A row the destination refuses is skipped; the server engine needs a savepoint for
            // the transaction to survive it.
            dest->exec("SAVEPOINT copy_row");
            try {
                if (!names.empty()) dest->exec(sql, values);
                dest->exec("RELEASE SAVEPOINT copy_row");
            } catch (const std::exception&) {
                // Rolling back to a savepoint leaves it in place, so it must be released too, or
                // one would pile up for each refused row. If either statement fails, its exception
                // leaves this handler and ends the whole copy in the outer one.
                dest->exec("ROLLBACK TO SAVEPOINT copy_row");
                dest->exec("RELEASE SAVEPOINT copy_row");
            }
            Progress().StepIt();
        }
        FoundationDailyLog("Filling table " + std::string(destinationTable) + " Completed");
        FoundationDailyLog("Deleting Temp Access file started");
        FoundationDailyLog("Deleting Temp Access file Completed");
        FoundationDailyLog("start Commiting");
        dest->commit();
        FoundationDailyLog("Commiting completed");
        FoundationDailyLog("Migration process completed");
    } catch (const std::exception&) {
        FoundationDailyLog("Filling table " + std::string(destinationTable) + " Failled");
        FoundationDailyLog("Process of migration failed");
        if (begun && dest && dest->isOpen()) {
            FoundationDailyLog("start Rollingback");
            try {
                dest->rollback();
            } catch (const std::exception&) {
                // The connection is gone; there is nothing left to roll back.
            }
            FoundationDailyLog("Rollingback completed");
        }
        FoundationDailyLog("Deleting Temp Access file started");
        FoundationDailyLog("Deleting Temp Access file Completed");
        FoundationDailyLog("Droping SQL Database started");
    }
    ForgetSchema();
}
