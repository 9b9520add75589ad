#pragma once

// Tx11AdoConnection: the session's data connection with its one-value operations (look-up, count,
// sum, largest, smallest, next key), statement batches, record sets and the version setting.
//
// Table and field names are the program's own. Criteria come in two forms: a plain text the program
// composed itself, and a text with "?" placeholders followed by its values, which is the form for
// every value that comes from outside. The look-up family never raises a database error: it keeps
// the message in ErrorMessage and gives its fallback result. A web::AbortEvent (the connection's way
// of ending the event once the user was told the server is gone) passes through every operation.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/connection.h"

// The event was ended after its user was told (web::AbortEvent: the server is away or busy), or the
// server is away or busy and nobody has said so yet (db::ConnectionLost, db::PoolBusy). A catch that
// would read the failure as "refused", "missing" or "empty" lets these go on.
bool ServerUnavailable(const std::exception& e);

// A data set that lives on a connection and is requeried by Refresh.
class Tx11AttachedDataSet {
public:
    virtual ~Tx11AttachedDataSet() = default;
    virtual bool IsOpenInBrowse() const = 0;
    virtual void Requery() = 0;
};

class Tx11AdoConnection {
public:
    struct Credentials {
        std::string userId;
        std::string password;
    };
    // Makes the underlying connection; credentials are given only by Open(user, password).
    using Opener = std::function<std::unique_ptr<db::Connection>(const std::optional<Credentials>&)>;

    Tx11AdoConnection() = default;
    // Owns an open connection (counted as one connect).
    explicit Tx11AdoConnection(std::unique_ptr<db::Connection> conn);
    // Works on a connection owned elsewhere (counted as one connect); Close only lets it go.
    explicit Tx11AdoConnection(db::Connection& conn);
    explicit Tx11AdoConnection(Opener opener) : opener_(std::move(opener)) {}
    ~Tx11AdoConnection();
    Tx11AdoConnection(const Tx11AdoConnection&) = delete;
    Tx11AdoConnection& operator=(const Tx11AdoConnection&) = delete;

    // The component's name, used in its log lines.
    std::string Name = "Conn";
    // The text of the last error an operation caught; overwritten, never cleared.
    std::string ErrorMessage;
    // The SQL text (with its placeholders, never the values) of the last statement that failed.
    std::string ErrorSql;

    // --- State -------------------------------------------------------------------------------------
    void SetOpener(Opener opener) { opener_ = std::move(opener); }
    bool Connected() const;
    // Opening an open connection only counts; closing a closed one does nothing. Opening without an
    // opener, or an opener that fails, throws db::Error.
    void SetConnected(bool value);
    void Open();
    void Open(const std::string& userId, const std::string& password);
    void Close();
    // Opens and connects minus disconnects, never below 0.
    int TotalUsers() const { return totalUsers_; }
    // Requeries every attached data set that is open in browse state; failures are skipped.
    void Refresh();
    void AttachDataSet(Tx11AttachedDataSet* ds);
    void DetachDataSet(Tx11AttachedDataSet* ds);

    // The connection underneath, for transactions and bound statements; null when closed.
    db::Connection* Connection() const { return Connected() ? conn_ : nullptr; }
    db::Engine Engine() const;  // File when closed

    // --- One-value look-ups -----------------------------------------------------------------------
    // "Select <field> From <table> [Where (<criteria>)]": the first column of the first row; 0 when
    // there is no row, the value is null or the query fails; empty (null) when closed.
    db::Variant DLookup(std::string_view tableName, std::string_view fieldName, std::string_view criteria = {});
    db::Variant DLookup(std::string_view tableName, std::string_view fieldName, std::string_view criteria,
                        const db::Params& params);
    // The first row of a query into `data`, whose size says how many columns are expected. False when
    // closed, without a row, on failure, or (after an error box) for another number of columns.
    bool DLookup(std::string_view sqlSelect, std::vector<db::Variant>& data);
    bool DLookup(std::string_view sqlSelect, const db::Params& params, std::vector<db::Variant>& data);
    // The Arabic field's text for a right-to-left caller, else the English one; "0" and failures give
    // an empty text. A field the table lacks shows an error box and aborts the event.
    std::string NameLookup(std::string_view tableName, std::string_view criteria, bool rightToLeft,
                           std::string_view arabicField = "Name_a", std::string_view englishField = "Name_e");
    std::string NameLookup(std::string_view tableName, std::string_view criteria, const db::Params& params,
                           bool rightToLeft, std::string_view arabicField = "Name_a",
                           std::string_view englishField = "Name_e");

    int DCount(std::string_view tableName, std::string_view criteria = {});
    int DCount(std::string_view tableName, std::string_view criteria, const db::Params& params);
    db::Variant DMax(std::string_view tableName, std::string_view fieldName, std::string_view criteria = {});
    db::Variant DMax(std::string_view tableName, std::string_view fieldName, std::string_view criteria,
                     const db::Params& params);
    db::Variant DMin(std::string_view tableName, std::string_view fieldName, std::string_view criteria = {});
    db::Variant DMin(std::string_view tableName, std::string_view fieldName, std::string_view criteria,
                     const db::Params& params);
    // The sum; 0 when nothing matches or on failure; the text "0" when closed or blank.
    db::Variant DSum(std::string_view tableName, std::string_view fieldName, std::string_view criteria = {});
    db::Variant DSum(std::string_view tableName, std::string_view fieldName, std::string_view criteria,
                     const db::Params& params);

    // The largest key under the criteria plus one. Text keys step their last character ("A9" gives
    // "A10"); number keys add 1. Other column types show "GetNextID error: Unsupported field data
    // type." and give null. A table or field that does not exist throws db::Error.
    db::Variant GetNextID(std::string_view tableName, std::string_view fieldName, std::string_view criteria = {});
    db::Variant GetNextID(std::string_view tableName, std::string_view fieldName, std::string_view criteria,
                          const db::Params& params);

    // --- Statements --------------------------------------------------------------------------------
    // The program's own scripts: cut at every ";" (quoted ones too), the trimmed non-blank pieces run
    // in order without a transaction; stops at the first failure. Never give it outside text.
    bool Exec(std::string_view sql);
    // One statement with its bound values; no cutting.
    bool Exec(std::string_view sql, const db::Params& params);

    // The rows of a query; nothing (and the error kept) on failure or when closed.
    std::optional<db::Recordset> OpenRecordSet(std::string_view sql, const db::Params& params = {},
                                               bool readOnly = true);

    // Schema lists, without regard to case; false when closed; db::Error is raised.
    bool TableExists(std::string_view tableName);
    bool FieldExists(std::string_view tableName, std::string_view fieldName);

    // --- Table Settings, found by Setting_id alone --------------------------------------------------
    // The stored value; a missing row is written with an empty name and the default; null or empty
    // gives the default. Database errors are raised.
    db::Variant ReadSetting(int settingId, const db::Variant& defaultValue);
    // Updates the first row of the id (its name only when empty) or inserts one. Raises db::Error.
    void SaveSetting(int settingId, std::string_view settingName, const db::Variant& value);

private:
    db::Variant lookup(std::string_view tableName, std::string_view fieldExpr, std::string_view criteria,
                       const db::Params& params);
    db::Variant getNextId(std::string_view tableName, std::string_view fieldName, std::string_view criteria,
                          const db::Params& params);
    void keepError(const std::exception& e, std::string_view sql);
    void connectWith(const std::optional<Credentials>& credentials);
    db::Recordset settingsRows(int settingId);

    Opener opener_;
    std::unique_ptr<db::Connection> owned_;
    db::Connection* conn_ = nullptr;
    int totalUsers_ = 0;
    std::vector<Tx11AttachedDataSet*> dataSets_;
};
