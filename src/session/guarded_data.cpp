/*
 * Puts checks in front of the inserts, edits, posts and deletes of a data set. The constructor of
 * Tx60DataSetBase fills the base class's hooks so that a guard runs first and the data set's own
 * event after it; a guard that throws keeps that event from running. The guards are virtual, so
 * the same hooks reach the overrides of Tx60ADODataSet, which test their own settings and hand
 * over to the base guard for the read-only flag and the session's permission. Opening is separate:
 * Open runs the SQL text as it stands, so BuildSQL has to be called before it when the text comes
 * from parts.
 */
#include "session/guarded_data.h"

#include "foundation/boxes.h"
#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "platform/web/user_error.h"
#include "session/lang_boxes.h"
#include "session/main_module.h"

namespace {

// The refusals follow the session's language; outside a session they are English.
bool sessionArabic() {
    const TUniMainModule* m = TryUniMainModule();
    return m && m->IsRTL;
}

}  // namespace

// --- Tx60Security ---------------------------------------------------------------------------------

Tx60Security::Tx60Security(std::string owner) : owner_(std::move(owner)) {}

// The value passes through unchanged, box or no box, so whoever reads a right must act on false,
// as the guards of Tx60ADODataSet do by throwing AbortEvent.
bool Tx60Security::right(bool value, std::string_view english, std::string_view arabic) const {
    if (!value && ShowError) T60PickLangError(english, arabic, sessionArabic());
    return value;
}

bool Tx60Security::CanOpen() const {
    return right(canOpen_, "Sorry, you don't have permissions.", "عفواً ليس لديك صلاحية تشغيل هذه الوظيفة.");
}

bool Tx60Security::CanAdd() const {
    return right(canAdd_, "Sorry, you don't have Add permission.", "عفواً ليس لديك صلاحية الإضافة.");
}

bool Tx60Security::CanEdit() const {
    return right(canEdit_, "Sorry, you don't have Edit permission.", "عفواً ليس لديك صلاحية التعديل.");
}

bool Tx60Security::CanDel() const {
    return right(canDel_, "Sorry, you don't have Delete permission.", "عفواً ليس لديك صلاحية الإلغاء.");
}

void Tx60Security::SetRights(bool canOpen, bool canAdd, bool canEdit, bool canDel) {
    canOpen_ = canOpen;
    canAdd_ = canAdd;
    canEdit_ = canEdit;
    canDel_ = canDel;
}

// Takes a copy of the four rights; a later change of the session's permissions shows here only
// after another call, whereas checkSessionPermission asks the session at each change of a row.
void Tx60Security::ReadScreenPermissions(TUniMainModule& m, std::string_view screenKey) {
    SetRights(m.CheckPermission(screenKey, kActionOpen), m.CheckPermission(screenKey, kActionAdd),
              m.CheckPermission(screenKey, kActionEdit), m.CheckPermission(screenKey, kActionDelete));
}

// --- Tx60DataSetBase ------------------------------------------------------------------------------

Tx60DataSetBase::Tx60DataSetBase() {
    // The base hooks belong to the guards; the data set's own events are the hiding members.
    web::DataSet::beforeInsert = [this](web::DataSet&) {
        guardInsert();
        // The unqualified name is this class's member, not the base hook now running; calling the
        // base hook here would recurse without end.
        if (beforeInsert) beforeInsert(*this);
    };
    web::DataSet::beforeEdit = [this](web::DataSet&) {
        guardEdit();
        if (beforeEdit) beforeEdit(*this);
    };
    web::DataSet::beforePost = [this](web::DataSet&) {
        guardPost();
        if (beforePost) beforePost(*this);
    };
    web::DataSet::beforeDelete = [this](web::DataSet&) {
        guardDelete();
        if (beforeDelete) beforeDelete(*this);
    };
}

// The parts are written without their keywords: "Select * From T", "A = 1" and "B" give "Select *
// From T Where A = 1 Order By B".
void Tx60DataSetBase::BuildSQL() {
    if (IsEmptyText(_SQLSelect)) return;
    std::string text = _SQLSelect;
    if (!IsEmptyText(_SQLWhere)) text += " Where " + _SQLWhere;
    if (!IsEmptyText(_SQLOrder)) text += " Order By " + _SQLOrder;
    sqlText() = std::move(text);
}

double Tx60DataSetBase::CalcFieldSum(std::string_view fieldName) const {
    const int col = fieldIndex(fieldName);
    // Tested before the cast below, which would turn -1 into a huge column number.
    if (col < 0) return 0;
    double sum = 0;
    for (std::size_t row = 0; row < recordCount(); ++row) sum += value(row, static_cast<std::size_t>(col)).toDouble();
    return sum;
}

void Tx60DataSetBase::Open() {
    db::Connection* conn = Connection ? Connection->Connection() : nullptr;
    if (!conn) throw db::Error((Name.empty() ? std::string("DataSet") : Name) + ": the connection is not open");
    open(*conn, sqlText(), Parameters);
}

// The arguments stay on the data set, so a later Open() runs the same query again; a text made by
// BuildSQL is replaced.
void Tx60DataSetBase::OpenOn(Tx11AdoConnection& connection, std::string sql, db::Params params, bool readOnly) {
    Connection = &connection;
    sqlText() = std::move(sql);
    Parameters = std::move(params);
    ReadOnly = readOnly;
    Open();
}

// With a session, the login is required even when the screen key is empty, and a key adds the
// permission for the action. Without a session, an empty key passes and any key is refused.
void Tx60DataSetBase::checkSessionPermission(std::string_view action) const {
    TUniMainModule* m = TryUniMainModule();
    // Without a session only the screen-free data sets of background work may change; in a session
    // nothing changes before the first login.
    const bool allowed =
        m ? m->LoggedIn && (_ScreenKey.empty() || m->CheckPermission(_ScreenKey, action)) : _ScreenKey.empty();
    // TranslateMsgAbort finds the Arabic text by this exact English one, so a changed constant
    // needs the same change in its table.
    if (!allowed) TranslateMsgAbort(kNoPermissionText);
}

void Tx60DataSetBase::guardInsert() {
    if (ReadOnly) throw web::AbortEvent();
    checkSessionPermission(kActionAdd);
}

void Tx60DataSetBase::guardEdit() {
    if (ReadOnly) throw web::AbortEvent();
    checkSessionPermission(kActionEdit);
}

void Tx60DataSetBase::guardDelete() {
    if (ReadOnly) throw web::AbortEvent();
    checkSessionPermission(kActionDelete);
}

void Tx60DataSetBase::guardPost() {
    if (ReadOnly) throw web::AbortEvent();
    // Saving a new row asks for Add, so a user without Edit can still finish an insert.
    checkSessionPermission(state() == web::DataState::Insert ? kActionAdd : kActionEdit);
}

// --- Tx60ADODataSet -------------------------------------------------------------------------------

void Tx60ADODataSet::guardInsert() {
    // The flag comes first, so an action switched off never reaches the component or its box.
    // Without a component only the flag counts.
    if (!_AllowAdd || (_Security && !_Security->CanAdd())) throw web::AbortEvent();
    Tx60DataSetBase::guardInsert();
}

void Tx60ADODataSet::refusePosted() const {
    if (IsEmptyText(_PostedField) || !field(_PostedField).toBool()) return;
    std::string english = _PostedMsg_e, arabic = _PostedMsg_a;
    if (english.empty() && arabic.empty()) {
        english = "Can't edit or delete record because it is posted.";
        arabic = "لايمكن إلغاء أو تعديل بيانات السجل الحالي لأنه مرحل.";
    }
    // One message given serves both languages.
    if (english.empty()) english = arabic;
    if (arabic.empty()) arabic = english;
    T60PickLangAbort(english, arabic, sessionArabic());
}

// The related-rows check comes last because it queries the database. A row both posted and in use
// is therefore refused here as posted, but in guardDelete as having related data.
void Tx60ADODataSet::guardEdit() {
    if (!_AllowEdit || (_Security && !_Security->CanEdit())) throw web::AbortEvent();
    Tx60DataSetBase::guardEdit();
    refusePosted();
    // A check that could not be made refuses too: an unchecked change could orphan related rows.
    if ((_CheckMode == cm_Edit || _CheckMode == cm_All) && !checkRelatedData()) throw web::AbortEvent();
}

void Tx60ADODataSet::guardDelete() {
    if (!_AllowDel || (_Security && !_Security->CanDel())) throw web::AbortEvent();
    Tx60DataSetBase::guardDelete();
    if ((_CheckMode == cm_Delete || _CheckMode == cm_All) && !checkRelatedData()) throw web::AbortEvent();
    refusePosted();
    // Asked after every other check, so the user confirms only a delete that nothing else refuses.
    if (_ConfirmDel) {
        const bool arabic = sessionArabic();
        std::string question = arabic ? "سيتم إلغاء بيانات السجل الحالي: " : "Current record will be deleted: ";
        const std::string& shown = arabic ? _ConfirmFieldA : _ConfirmFieldE;
        // The session's language alone picks the field; if that one is blank, the question shows
        // no value, even when the other is set.
        if (!IsEmptyText(shown)) question += field(shown).toString();
        if (!T60Confirm(question, false)) throw web::AbortEvent();
    }
}

bool Tx60ADODataSet::checkRelatedData() {
    if (_CheckMode == cm_None) return true;
    const std::string prefix = OwnerName + "." + Name;
    if (IsEmptyText(_CheckSQL)) {
        T60ErrorBox(prefix + ".CheckSQL : not specified !.");
        return false;
    }
    if (IsEmptyText(_CheckFields)) {
        T60ErrorBox(prefix + ".CheckFields : not specified !.");
        return false;
    }
    std::string criteria;
    db::Params params;
    std::string rest = _CheckFields;
    while (!IsEmptyText(rest)) {
        const std::string name = Trim(NextWord(rest, ";"));
        // Skips empty names, as in "A;;B".
        if (name.empty()) continue;
        const db::ColumnType type = fieldInfo(name).type;
        if (type == db::ColumnType::Blob) {
            T60ErrorBox(_CheckTable + "." + name + " : unhandled field data type.");
            return false;
        }
        const db::Variant& v = field(name);
        // A null never equals anything in SQL, so the count would be 0 and the change would pass;
        // false makes the guard refuse, here without a box.
        if (v.isNull() || v.toString().empty()) return false;
        if (!criteria.empty()) criteria += " And ";
        criteria += "(" + name + " = ?)";
        params.push_back(v);
    }
    // Reached with only separators in _CheckFields, such as ";", which would leave the Where
    // without a condition.
    if (criteria.empty()) {
        T60ErrorBox(prefix + ".CheckFields : incorrect fields.");
        return false;
    }
    // "Customers.Cust_id" gives "Customers"; without a dot, find returns npos and the whole name
    // stays.
    const std::string table = _CheckTable.substr(0, _CheckTable.find('.'));
    std::int64_t related = 0;
    try {
        db::Connection* conn = Connection ? Connection->Connection() : nullptr;
        if (!conn) throw db::Error("the connection is not open");
        // _CheckSQL sits inside Exists, so it can refer to the columns of the outer table. Only
        // the key fields supply values, in the order of their placeholders.
        related = conn->scalar("Select Count (*) As The_Total_Count From " + table + " Where " + criteria +
                                   " And Exists (" + _CheckSQL + ")",
                               params)
                      .toInt();
    } catch (const std::exception& e) {
        T60ErrorBox(prefix + ": " + e.what());
        return false;
    }
    // Stands outside the try so that its abort is not taken for a failed query.
    if (related > 0)
        T60PickLangAbort("Can't edit or delete current record because there is related data exists.",
                         "لايمكن إلغاء أو تعديل بيانات السجل الحالي لوجود بيانات أخرى مرتبطة به.", sessionArabic());
    return true;
}
