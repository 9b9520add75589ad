#pragma once

// The data sets the forms and the shared data helpers use (Tx60ADODataSet, Tx60AdoQuery) and the
// permission component Tx60Security.
//
// Both data sets are web::DataSets (grids and data-aware edits bind to them) with an SQL text that
// can be assembled from a select, a where and an order-by part, a column sum over the fetched rows,
// and guards that run before a row is inserted, edited, posted or deleted:
//
//   - nothing changes before the session's first login, and with a screen key set the user's
//     permission for that screen ("Add", "Edit", "Delete") decides; a refusal shows
//     "You do not have permission to do this task" and ends the event;
//   - a data set opened read-only refuses every change silently.
//
// Tx60ADODataSet adds the guards of its own properties: the allowed actions and the permission
// component (silent refusals), a "posted" flag that freezes a row, a check for related rows in
// another table and a delete confirmation. With all defaults these let every change through.
//
// The data set's own before-events are the members beforeInsert, beforeEdit, beforePost and
// beforeDelete of these classes; they run after the guards. They hide web::DataSet's hooks of the
// same names on purpose: the base hooks hold the guards, so assign the events through the derived
// class (a Tx60ADODataSet&), never through a web::DataSet&.

#include <memory>
#include <string>
#include <string_view>

#include "foundation/ado_connection.h"
#include "platform/web/dataset.h"

class TUniMainModule;

inline constexpr const char* kTx60About = "v7.2013-10-25";
inline constexpr const char* kNoPermissionText = "You do not have permission to do this task";
inline constexpr const char* kNoPermissionTextA = "ليس لديك الصلاحية لعمل هذه الوظيفة";

enum Tx60FuncTypes { ft_Unknown = 0, ft_Form = 1, ft_Report = 2, ft_Proc = 3 };
enum Tx60CheckModeType { cm_None = 0, cm_Delete = 1, cm_Edit = 2, cm_All = 3 };

// The four rights of one program function, all true after construction. Reading a right that is
// false first shows its refusal when ShowError is on. The system's permissions are kept per screen
// key: ReadScreenPermissions takes a screen's rights from the session.
class Tx60Security {
public:
    explicit Tx60Security(std::string owner = {});
    virtual ~Tx60Security() = default;

    static const char* About() { return kTx60About; }
    const std::string& Owner() const { return owner_; }

    Tx60FuncTypes Func_type = ft_Unknown;
    int Func_id = 0;
    std::string Desc_a;
    std::string Desc_e;
    bool ShowError = false;

    bool CanOpen() const;
    bool CanAdd() const;
    bool CanEdit() const;
    bool CanDel() const;
    void SetRights(bool canOpen, bool canAdd, bool canEdit, bool canDel);
    // The rights of a screen key in the session's permission list (all false before login).
    void ReadScreenPermissions(TUniMainModule& m, std::string_view screenKey);

private:
    bool right(bool value, std::string_view english, std::string_view arabic) const;

    std::string owner_;
    bool canOpen_ = true;
    bool canAdd_ = true;
    bool canEdit_ = true;
    bool canDel_ = true;
};

// What the two data sets share: the SQL parts, the connection and the session guards.
class Tx60DataSetBase : public web::DataSet {
public:
    virtual ~Tx60DataSetBase() = default;

    static const char* About() { return kTx60About; }

    // The data set's own events; they run after the guards (see the top of this file).
    Hook beforeInsert, beforeEdit, beforePost, beforeDelete;

    std::string Name;       // names the data set in configuration errors
    std::string OwnerName;  // the owner form's name, likewise
    // The connection Open runs on (the session's Conn for the data sets of the helpers).
    Tx11AdoConnection* Connection = nullptr;
    // Bound values of the SQL text's "?" placeholders.
    db::Params Parameters;
    // The screen whose permissions guard the changes; empty: only the login is required.
    std::string _ScreenKey;
    // Refuses every change silently (a data set opened read-only).
    bool ReadOnly = false;

    std::string _SQLSelect;
    std::string _SQLWhere;
    std::string _SQLOrder;

    // When _SQLSelect is not blank the SQL text becomes _SQLSelect, " Where " + _SQLWhere and
    // " Order By " + _SQLOrder (each part only when not blank); else the text stays.
    void BuildSQL();
    // The sum of a column over every fetched row (nulls count 0); 0 for a field the data set lacks.
    // The cursor does not move.
    double CalcFieldSum(std::string_view fieldName) const;
    // Runs the SQL text with its parameters on Connection. Throws db::Error when not connected or
    // when the query fails.
    void Open();
    // Sets the connection, the SQL text, its values and the read-only flag, then opens.
    void OpenOn(Tx11AdoConnection& connection, std::string sql, db::Params params, bool readOnly);

protected:
    Tx60DataSetBase();
    virtual std::string& sqlText() = 0;
    // The guards; each throws to refuse.
    virtual void guardInsert();
    virtual void guardEdit();
    virtual void guardDelete();
    virtual void guardPost();
    // The session's login and the screen permission of an action; refuses with the permission box.
    void checkSessionPermission(std::string_view action) const;
};

// The query: SQL is its text. The session guards only.
class Tx60AdoQuery : public Tx60DataSetBase {
public:
    Tx60AdoQuery() = default;
    std::string SQL;

protected:
    std::string& sqlText() override { return SQL; }
};

class Tx60ADODataSet : public Tx60DataSetBase {
public:
    Tx60ADODataSet() = default;
    std::string CommandText;

    std::shared_ptr<Tx60Security> _Security;
    bool _AllowAdd = true;
    bool _AllowEdit = true;
    bool _AllowDel = true;
    // Delete confirmation with the value of _ConfirmFieldE (English) or _ConfirmFieldA (Arabic).
    bool _ConfirmDel = false;
    std::string _ConfirmFieldA;
    std::string _ConfirmFieldE;
    // A Boolean field; a row whose field is true can be neither edited nor deleted.
    std::string _PostedField;
    std::string _PostedMsg_a;
    std::string _PostedMsg_e;
    // Related rows: the rows of _CheckTable (up to its first ".") whose _CheckFields (";"-separated)
    // equal the current row's and for which Exists (_CheckSQL) holds stop an edit or a delete.
    Tx60CheckModeType _CheckMode = cm_None;
    std::string _CheckSQL;
    std::string _CheckFields;
    std::string _CheckTable;

protected:
    std::string& sqlText() override { return CommandText; }
    void guardInsert() override;
    void guardEdit() override;
    void guardDelete() override;

private:
    // True when the change may go on; refuses (throws) when related rows exist; false when the
    // check could not be made (its error is shown).
    bool checkRelatedData();
    void refusePosted() const;
};
