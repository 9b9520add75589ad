#pragma once

// Tx60AdoConnection: the T60 library's connection to a single-user file database. It finds the
// database file through the program INI file, offers one-value operations, runs statement batches
// (optionally in one transaction), keeps per-user options in an options table and registers the
// program's functions and each user's rights for the permission components attached to it.
//
// The sessions' connections are Tx11AdoConnection; nothing in the system makes one of these.
// Errors are shown in the T60 error box without SQL text; the statement goes to the daily log.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/connection.h"

// The part of a permission component this connection fills: its function and the four rights.
struct Tx60SecurityItem {
    std::int32_t Func_id = 0;
    int Func_type = 0;
    std::string Desc_a;
    std::string Desc_e;
    std::string OwnerName;
    bool CanOpen = false;
    bool CanAdd = false;
    bool CanEdit = false;
    bool CanDel = false;
};

class Tx60AdoConnection {
public:
    Tx60AdoConnection() = default;
    Tx60AdoConnection(const Tx60AdoConnection&) = delete;
    Tx60AdoConnection& operator=(const Tx60AdoConnection&) = delete;

    std::string _DatabaseFile;
    std::string _TableOptions = "Options";
    std::string _TableFunctions = "sec_Functions";
    std::string _TablePerm = "sec_Perm";
    std::string _TableUsers = "sec_Users";
    std::string _Identifier = "Data path";  // the INI key of the data folder; blank means "Data path"
    std::string DataPath;                   // the folder the database was found in
    std::vector<Tx60SecurityItem*> SecList;

    // The file engine has no database password; the value is kept for the design that names one.
    void Set_DataPassword(std::string_view password);
    std::string Get_DataPassword() const;

    bool Connected() const { return conn_ && conn_->isOpen(); }
    db::Connection* Connection() const { return conn_.get(); }
    void Close();
    void AttachSecurity(Tx60SecurityItem& item) { SecList.push_back(&item); }

    // Reads the data folder from the program INI file (section "App", key _Identifier, default the
    // program folder + "Data/"), writes it back, opens the file there and registers the functions.
    // False when the file is not there or cannot be opened.
    bool OpenDatabase();
    // Takes the database from another folder: when the file is there, the folder is written to the
    // INI key and the database reopened from it.
    bool RelocateData(const std::string& folder);

    // --- One-value operations (0 or an unchanged result when closed or on error) -------------------
    db::Variant DLookup(std::string_view tableName, std::string_view fieldName, std::string_view criteria = {},
                        const db::Params& params = {});
    int DCount(std::string_view tableName, std::string_view fieldName, std::string_view criteria = {},
               const db::Params& params = {});
    // The rows whose field holds the value.
    int DCountValue(std::string_view tableName, std::string_view fieldName, const db::Variant& value);
    db::Variant DMax(std::string_view tableName, std::string_view fieldName, std::string_view criteria = {},
                     const db::Params& params = {});
    db::Variant DMin(std::string_view tableName, std::string_view fieldName, std::string_view criteria = {},
                     const db::Params& params = {});
    db::Variant DSum(std::string_view tableName, std::string_view fieldName, std::string_view criteria = {},
                     const db::Params& params = {});
    // The field's value in the first or the last row that matches.
    db::Variant DFirst(std::string_view tableName, std::string_view fieldName, std::string_view criteria = {},
                       const db::Params& params = {});
    db::Variant DLast(std::string_view tableName, std::string_view fieldName, std::string_view criteria = {},
                      const db::Params& params = {});
    // Whether another row already holds a changed field's new value (false when it did not change).
    bool DExist(std::string_view tableName, std::string_view fieldName, const db::Variant& newValue,
                const db::Variant& oldValue, std::string_view criteria = {}, const db::Params& params = {});
    // Whether a row holds all the given values; an empty list shows an error and aborts.
    bool DValid(std::string_view tableName, const std::vector<std::pair<std::string, db::Variant>>& fields);

    bool ExecSql(std::string_view sql, const db::Params& params = {});
    // The program's own scripts cut at ";"; with rollBack the whole batch is one transaction.
    bool Exec(std::string_view sql, bool rollBack);
    std::optional<db::Recordset> OpenRecordSet(std::string_view sql, bool readOnly = true,
                                               const db::Params& params = {});
    bool TableExists(std::string_view tableName);
    bool FieldExists(std::string_view tableName, std::string_view fieldName);

    // --- Options and permissions ---------------------------------------------------------------------
    db::Variant ReadOption(std::string_view optionName, const db::Variant& defaultValue, std::int64_t userId);
    void SaveOption(std::string_view optionName, const db::Variant& optionData, std::int64_t userId);
    void CopyUserOptions(std::int64_t sourceUserId, std::int64_t destUserId);
    void CopyUserPerm(std::int64_t sourceUserId, std::int64_t destUserId);
    void ReadPermissions(std::int64_t userId);

    // A value written as an SQL literal for a column of the given type: texts quoted (inner quotes
    // doubled), numbers as they are, Booleans as the engine's literal; other types abort.
    virtual std::string FieldValueAsString(std::string_view fieldName, db::ColumnType type, const db::Variant& value);
    virtual ~Tx60AdoConnection() = default;

private:
    bool ensureOpen();
    db::Variant aggregate(std::string_view tableName, std::string_view fieldExpr, std::string_view criteria,
                          const db::Params& params);
    void reportError(const std::exception& e, std::string_view sql);
    std::string identifier() const;
    bool locate();
    void registerFunctions();

    std::unique_ptr<db::Connection> conn_;
    std::string dataPassword_;  // Base64 form
};
