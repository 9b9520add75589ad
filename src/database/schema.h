#pragma once

#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/connection.h"

// The company database's schema. One description, held as data in scripts/ and compiled into the
// library, is rendered for each engine: tables, keys and indexes as DDL, the code tables' seed rows as
// statements with bound values, and the stored routines.

// The declared column types of the schema.
enum class SchemaType { Integer, Smallint, Tinyint, Bit, Money, VarChar, Text, DateTime };

// "Integer", "Smallint", ... as the schema writes them (VarChar without its size).
const char* schemaTypeName(SchemaType type);

struct SchemaColumn {
    std::string name;
    SchemaType type = SchemaType::Integer;
    int size = 0;  // characters of a VarChar column
    bool nullable = true;
    db::Variant defaultValue;  // null when the column has no default

    bool hasDefault() const { return !defaultValue.isNull(); }
    // The type the drivers report for the column (Smallint, Tinyint and Bit all come back SmallInt).
    db::ColumnType columnType() const;
    // "VarChar(50)", "Money"...
    std::string declaredType() const;
};

struct SchemaIndex {
    std::string name;
    bool unique = false;
    std::vector<std::string> columns;
};

struct SchemaTable {
    std::string name;
    std::vector<SchemaColumn> columns;
    std::vector<std::string> primaryKey;  // empty when the table has none
    std::vector<SchemaIndex> indexes;

    // A column by name, without regard to case; nullptr when there is none.
    const SchemaColumn* column(std::string_view columnName) const;
};

// Rows inserted into a code table when a database is created.
struct SchemaSeed {
    std::string table;
    std::vector<std::string> columns;
    std::vector<db::Params> rows;
};

// A fault in the schema data, naming the source and line.
class SchemaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One text of schema data and the name its errors are reported under.
struct SchemaSource {
    std::string_view label;
    std::string_view text;
};

class CompanySchema {
public:
    // Reads table and seed blocks from the sources in order; seeds may only name tables already read.
    // Throws SchemaError.
    static CompanySchema parse(std::span<const SchemaSource> sources);
    static CompanySchema parse(std::string_view text) {
        SchemaSource s{"schema", text};
        return parse(std::span<const SchemaSource>(&s, 1));
    }

    // Tables in the order of creation.
    const std::vector<SchemaTable>& tables() const { return tables_; }
    // A table by name, without regard to case; nullptr when there is none.
    const SchemaTable* table(std::string_view name) const;
    // Seed blocks in the order of insertion.
    const std::vector<SchemaSeed>& seeds() const { return seeds_; }
    // The number of rows a new database holds in the table (0 for a table without seeds).
    std::size_t seedCount(std::string_view table) const;

    // "Name TYPE [NOT NULL] [DEFAULT value]", as CREATE TABLE and ALTER TABLE ... ADD take it.
    static std::string columnDefinition(const SchemaColumn& column, db::Engine engine);
    static std::string createTableSql(const SchemaTable& table, db::Engine engine);
    static std::vector<std::string> createIndexSql(const SchemaTable& table, db::Engine engine);
    // Every table in order, each followed by its indexes.
    std::vector<std::string> createStatements(db::Engine engine) const;
    // One INSERT per seed row, the values bound.
    std::vector<db::Statement> seedStatements(db::Engine engine) const;

private:
    std::vector<SchemaTable> tables_;
    std::vector<SchemaSeed> seeds_;
};

// A table, column or index name as SQL text. Names made of letters, digits and "_" stay bare (the
// server engine folds them to lower case); any other name is quoted, in lower case on the server
// engine so that it is found the same way as a folded one.
std::string sqlName(db::Engine engine, std::string_view name);

// The schema of scripts/company_schema.txt and scripts/company_seeds.txt, read once.
const CompanySchema& companySchema();

// Creates every table, key, index and seed row of a new company database and the stored routines, in
// one transaction: on any failure nothing stays. A database that already holds one of the tables is
// refused with db::Error and left as it is.
void createCompanySchema(db::Connection& conn);

// Creates or replaces the stored routines on the server engine; nothing on the file engine, whose
// connections get them from registerSchemaFunctions(). Safe to run again.
void createSchemaRoutines(db::Connection& conn);

// The triggers that move a unit's change mark (UnitChanges) with every change of the rows its board
// tile is computed from, on either engine; those already there are kept. The table must exist.
void createUnitChangeMarks(db::Connection& conn);

// Makes the stored routines available on every SQLite connection opened afterwards. The program calls
// it once at start, before it opens a connection.
void registerSchemaFunctions();

// The names of the stored routines that both engines provide.
const std::vector<std::string>& schemaRoutineNames();
