#pragma once

// The tools with which the schema upgrade changes a company database: the script runner that logs
// what fails and goes on, the probes for tables, columns and keys, the add-column lists, and the
// copy of one table's rows into another.
//
// Tables and columns the upgrade creates or adds are rendered from the schema model
// (scripts/company_schema.txt, then scripts/upgrade_schema.txt), so each engine gets its own types.
// Only the program's own texts become SQL text; values from a database row are bound.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "database/schema.h"
#include "foundation/ado_connection.h"

// What a run shows while it works: the upgrade's progress form. A run without a form shows nothing.
class TUpgradeProgress {
public:
    virtual ~TUpgradeProgress() = default;
    // Shows the form without waiting.
    virtual void Show() = 0;
    // Takes the form away.
    virtual void Free() = 0;
    // Minimum 0, maximum `max`, position 0.
    virtual void SetRange(int max) = 0;
    // One position further.
    virtual void StepIt() = 0;
};

// One column that is added when missing, then filled.
struct TUpgradetable {
    std::string tableName;
    std::string FieldName;
    // The column definition as the engine takes it (rendered from the schema model).
    std::string Upgrade;
    // The value every row gets right after the column was added; empty for none.
    std::string AfterUpgrade;
    // One more statement run after that; empty for none.
    std::string AfterafterUpg;
};

struct Tupgradlist {
    std::vector<TUpgradetable> upgList;
};

// The schema model of a table: company_schema.txt, else upgrade_schema.txt (whose column blocks
// hold only the columns the upgrade adds). nullptr when neither knows it.
const SchemaTable* UpgradeTableModel(std::string_view table);
// The model of one column; std::logic_error when the models do not know it (a fault of the
// program, not of the database).
const SchemaColumn& UpgradeColumnModel(std::string_view table, std::string_view column);

class TDBUpgradeRunner {
public:
    // `progress` may be null.
    explicit TDBUpgradeRunner(Tx11AdoConnection& conn, TUpgradeProgress* progress = nullptr);

    Tx11AdoConnection& Conn() { return conn_; }
    db::Engine Engine() const { return conn_.Engine(); }
    // The run's form, or one that shows nothing.
    TUpgradeProgress& Progress() { return progress_ ? *progress_ : silent_; }

    // --- Statements ------------------------------------------------------------------------------
    // Runs a script of the program's own: comments removed, cut at every ";", the trimmed non-blank
    // pieces in order, without a transaction. The first failing piece ends the script: the daily
    // log gets "Update Problem :" + the message + ":" + the script as given, and the result is
    // false; pieces already run stay. False without a log line when the connection is closed.
    bool ExecScript(std::string_view script);
    // One statement with bound values; a failure is logged as by ExecScript (the SQL text with its
    // placeholders, never the values).
    bool ExecStatement(const db::Statement& statement);
    bool ExecStatement(std::string_view sql, const db::Params& params) {
        return ExecStatement({std::string(sql), params});
    }

    // --- Probes (names without regard to case; a closed connection answers false or empty) --------
    bool TableExists(std::string_view tableName);
    bool FieldExists(std::string_view tableName, std::string_view fieldName);
    // The declared type of a column; Unknown when the table or column is missing.
    db::ColumnType FieldType(std::string_view tableName, std::string_view fieldName);
    // The primary key's name; empty when there is none. The file engine names only the keys it
    // keeps in an index of their own ("sqlite_autoindex_...").
    std::string GetPrimaryKeyName(std::string_view tableName);
    // The primary key's columns in key order; empty when there is none.
    std::vector<std::string> PrimaryKeyColumns(std::string_view tableName);
    bool IndexNameExists(std::string_view tableName, std::string_view indexName);
    // Drops the primary key and gives its name, for the new key to take. Without a key (and on the
    // file engine, which cannot drop one) it gives the first free name of "PK_" + table,
    // "PK_0" + table, "PK_1" + table...
    std::string DropPrimaryKey(std::string_view tableName);
    // Gives the table this primary key. Nothing happens when it already has it. The server engine
    // drops the old key and adds the new one under the old name; the file engine, which cannot
    // change a key, rebuilds the table (in one transaction) with its columns, rows and indexes.
    bool SetPrimaryKey(std::string_view tableName, const std::vector<std::string>& columns);

    // --- Schema changes from the model ------------------------------------------------------------
    // "ALTER TABLE t ADD COLUMN <definition>". A not-null column without a default gets the zero of
    // its type as default, so that tables with rows take it.
    std::string AddColumnSql(std::string_view tableName, std::string_view columnName) const;
    // Adds the column when the probe finds it missing; true when it was added now.
    bool AddFieldWhenMissing(std::string_view tableName, std::string_view columnName);
    // Creates the table (with its indexes, and its seed rows when asked) when missing; true when it
    // was created now.
    bool CreateTableWhenMissing(std::string_view tableName, bool withSeeds = false);
    // Brings the table to the model's layout without losing rows: created when missing, else every
    // column the model has and the table lacks is added. True when it was created now.
    bool RecreateTable(std::string_view tableName, bool withSeeds = false);
    // Changes a column to the model's type. The server engine alters it; the file engine keeps it,
    // since it takes any value in any column and does not enforce a VarChar's size.
    bool AlterColumnType(std::string_view tableName, std::string_view columnName);
    // The seed rows of a table of the models, as bound inserts.
    std::vector<db::Statement> SeedStatements(std::string_view tableName) const;

    // --- Add-column lists -------------------------------------------------------------------------
    // Appends one entry; its definition comes from the model.
    void AddUpgradeEntry(Tupgradlist& list, std::string_view tableName, std::string_view fieldName,
                         std::string_view fillValue, std::string_view extraStatement = {}) const;
    // For each entry whose column is missing: add it, fill it, run the extra statement. A failing
    // statement is logged and the next one follows.
    void RunUpgradeList(Tupgradlist& list);

    // Copies every row of the source table into the destination table (emptied first) by column
    // name, inside a transaction of the destination, with the lines of the migration log. A row or
    // a column that fails is skipped; any other failure rolls back. Nothing when `source` is null.
    void CopyTableFromAccess(Tx11AdoConnection* source, Tx11AdoConnection& destination,
                             std::string_view destinationTable, std::string_view sourceTable);

    // Forgets what the probes have read (after changes made around the runner).
    void ForgetSchema();
    // Writes "Update Problem :" + message + ":" + script to the daily log and keeps the message as
    // the connection's ErrorMessage.
    void LogProblem(std::string_view message, std::string_view script);

private:
    class Silent : public TUpgradeProgress {
    public:
        void Show() override {}
        void Free() override {}
        void SetRange(int) override {}
        void StepIt() override {}
    };

    const std::vector<db::ColumnInfo>& columnsOf(std::string_view tableName);
    bool rebuildTable(std::string_view tableName, const std::vector<std::string>& key);

    Tx11AdoConnection& conn_;
    TUpgradeProgress* progress_;
    Silent silent_;
    bool tablesRead_ = false;
    std::vector<std::string> tables_;
    std::unordered_map<std::string, std::vector<db::ColumnInfo>> columns_;  // by lower-case name
};
