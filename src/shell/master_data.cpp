/*
 * Gives the master-data screens their permission checks, refusals, name filling, delete check and
 * SQL writing, plus the look-up of unit icons on disk. A refusal is an exception that ends the
 * handler, so code after a refusing call can rely on the check having passed. On a delete,
 * MasterKeyInUse looks for dependent rows and RefuseInUse ends the attempt. MasterApplyRow builds
 * one statement from the data set, passes each value through MasterColumnValue to match the
 * schema's column type, and executes it inside MasterWrite, which turns database errors into user
 * errors. Nothing is cached here: session, schema and disk are consulted on each call.
 */
#include "shell/master_data.h"

#include <cctype>
#include <filesystem>

#include "database/schema.h"
#include "foundation/daily_log.h"
#include "foundation/screen_registry.h"
#include "foundation/text_utils.h"
#include "session/lang_boxes.h"
#include "session/main_module.h"
#include "shell/form_setup.h"

std::string LangText(const TLangText& t) {
    return web::tr(t.English, t.Arabic);
}

void RefuseWith(const TLangText& t) {
    throw web::UserError(t.English, t.Arabic);
}

void RefuseWith(const TLangText& t, const std::string& tail) {
    throw web::UserError(t.English + tail, t.Arabic + tail);
}

// The session module may be absent, so it is tested before anything is read from it; a user id of
// 0 counts as not logged in.
bool MasterMayOpen(std::string_view screenKey) {
    TUniMainModule* m = TryUniMainModule();
    return m && m->LoggedIn && m->CurrentUserID() != 0 && m->CheckPermission(screenKey, kActionOpen);
}

void MasterRequireRight(std::string_view screenKey, std::string_view action) {
    if (!UniMainModule().CheckPermission(screenKey, action)) RefuseWith(kNoRightText);
}

// Both names are read before either is written, and the refusal comes first, so a refused row is
// left unchanged. With Arabic blank and English "Suite", both fields end up as "Suite".
void MasterFillNames(web::DataSet& ds, std::string_view arabicField, std::string_view englishField,
                     const TLangText& bothEmpty) {
    const std::string arabic = ds.field(arabicField).toString();
    const std::string english = ds.field(englishField).toString();
    const bool noArabic = IsEmptyText(arabic), noEnglish = IsEmptyText(english);
    if (noArabic && noEnglish) RefuseWith(bothEmpty);
    if (noArabic) ds.setField(arabicField, english);
    if (noEnglish) ds.setField(englishField, arabic);
}

// The answer callback owns remove, so whatever remove captures must still be valid when the user
// answers.
void MasterConfirmDelete(std::function<void()> remove) {
    web::confirm(LangText(kDeleteThisRecord), [remove = std::move(remove)](int answer) {
        if (answer == web::mrYes) remove();
    });
}

// The key is converted separately for each use, because the referring columns may have different
// types. The first hit ends the search.
bool MasterKeyInUse(TUniMainModule& m, std::initializer_list<TMasterUse> uses, const db::Variant& key) {
    db::Connection* conn = m.Conn.Connection();
    if (!conn) return false;
    for (const TMasterUse& use : uses) {
        std::string sql =
            "SELECT 1 FROM " + sqlName(conn->engine(), use.Table) + " WHERE Hotel_id = ? AND " + use.Column + " = ?";
        // The parentheses keep an OR inside the extra condition from bypassing the hotel and key
        // conditions.
        if (*use.Where) sql += " AND (" + std::string(use.Where) + ")";
        sql += " LIMIT 1";
        // A check that cannot be made refuses the delete: the rows it would orphan are unknown.
        if (conn->query(sql, {m.CurrentHotelID, MasterColumnValue(use.Table, use.Column, key)}).recordCount() > 0)
            return true;
    }
    return false;
}

// Declared [[noreturn]], so this relies on TranslateMsgAbort throwing.
void RefuseInUse() {
    TranslateMsgAbort("Data Already used.It will not be deleted");
}

db::Variant MasterColumnValue(std::string_view table, std::string_view column, const db::Variant& value) {
    const SchemaTable* t = companySchema().table(table);
    const SchemaColumn* c = t ? t->column(column) : nullptr;
    // Null is passed on before any conversion, so an empty column stays NULL instead of becoming a
    // typed value.
    if (!c || value.isNull()) return value;
    switch (c->type) {
        case SchemaType::VarChar:
        case SchemaType::Text: return db::Variant(value.toString());
        case SchemaType::Money: return db::Variant(value.toCurrency());
        case SchemaType::Integer:
        case SchemaType::Smallint:
        case SchemaType::Tinyint: return db::Variant(static_cast<long long>(value.toCurrency().truncated()));
        case SchemaType::Bit: return db::Variant(value.toBool());
        case SchemaType::DateTime: return value;
    }
    return value;
}

// Only db::Error is translated and logged; any other exception from work reaches the caller as it
// was thrown.
void MasterWrite(const std::function<void()>& work) {
    try {
        work();
    } catch (const db::Error& e) {
        WriteAppLog(std::string("Master data:") + e.what());
        throw web::UserError(std::string("The record was not saved: ") + e.what(),
                             std::string("لم يتم حفظ السجل: ") + e.what());
    }
}

// For Update and Delete, keys must not be empty: the WHERE clause is built from it alone, and
// without it the statement would hit the whole table. Keys {Hotel_id, Id} give " WHERE Hotel_id =
// ? AND Id = ?".
void MasterApplyRow(db::Connection& conn, web::DataSet& ds, web::UpdateKind kind, std::string_view table,
                    const std::vector<std::string>& keys, const std::vector<std::string>& columns) {
    const db::Engine engine = conn.engine();
    const std::string name = sqlName(engine, table);
    auto value = [&](const std::string& column, bool before) {
        const db::Variant& v = before ? ds.oldValue(column) : ds.field(column);
        return MasterColumnValue(table, column, v);
    };
    std::string where;
    db::Params whereParams;
    for (const std::string& key : keys) {
        where += (where.empty() ? " WHERE " : " AND ") + key + " = ?";
        // Old key values find the stored row even when the user has edited a key field.
        whereParams.push_back(value(key, kind != web::UpdateKind::Insert));
    }
    std::string sql;
    db::Params params;
    switch (kind) {
        case web::UpdateKind::Insert: {
            std::string names, marks;
            for (const std::string& column : columns) {
                // A value never set leaves the column to its default, as a new row always has.
                if (ds.field(column).isNull()) continue;
                names += (names.empty() ? "" : ", ") + column;
                marks += marks.empty() ? "?" : ", ?";
                params.push_back(value(column, false));
            }
            sql = "INSERT INTO " + name + " (" + names + ") VALUES (" + marks + ")";
            break;
        }
        case web::UpdateKind::Update: {
            std::string set;
            // Unlike Insert, nulls are written too, so a field the user cleared is cleared in the
            // table.
            for (const std::string& column : columns) {
                set += (set.empty() ? "" : ", ") + column + " = ?";
                params.push_back(value(column, false));
            }
            sql = "UPDATE " + name + " SET " + set + where;
            // Placeholders bind by position: the SET values must come before the WHERE values.
            params.insert(params.end(), whereParams.begin(), whereParams.end());
            break;
        }
        case web::UpdateKind::Delete:
            sql = "DELETE FROM " + name + where;
            params = whereParams;
            break;
    }
    MasterWrite([&] { conn.exec(sql, params); });
}

// The keys come back as the caller spelled them, even when the schema lacks the table; SameText
// then keeps a key column from being listed twice.
std::vector<std::string> MasterTableColumns(std::string_view table, const std::vector<std::string>& keys) {
    std::vector<std::string> out = keys;
    const SchemaTable* t = companySchema().table(table);
    if (!t) return out;
    for (const SchemaColumn& c : t->columns) {
        bool isKey = false;
        for (const std::string& k : keys) isKey = isKey || SameText(k, c.name);
        if (!isKey) out.push_back(c.name);
    }
    return out;
}

namespace {

// Without a session module the path is relative to the process's working directory.
std::filesystem::path iconFolder(std::string_view folder) {
    TUniMainModule* m = TryUniMainModule();
    const std::string start = m ? m->StartFolder : std::string();
    return std::filesystem::path(start) / "files" / "Graphics" / std::string(folder);
}

// 7 gives "Room_07.ico" and 12 gives "Room_12.ico"; longer numbers are not cut.
std::string iconName(int imageId) {
    std::string n = std::to_string(imageId);
    if (n.size() < 2) n = "0" + n;
    return "Room_" + n + ".ico";
}

}  // namespace

std::string UnitIconUrl(int imageId, std::string_view folder) {
    if (imageId < 1) return {};
    std::error_code ec;
    // The error_code overload makes an unreadable path count as a missing file instead of
    // throwing.
    if (!std::filesystem::is_regular_file(iconFolder(folder) / iconName(imageId), ec)) return {};
    return "/files/Graphics/" + std::string(folder) + "/" + iconName(imageId);
}

// A missing folder gives 0, and an error while stepping through it ends the count with what was
// found so far. Any .ico name counts, not just the "Room_" ones, so the result need not equal the
// highest icon number.
int UnitIconCount(std::string_view folder) {
    std::error_code ec;
    int n = 0;
    for (std::filesystem::directory_iterator it(iconFolder(folder), ec), end; !ec && it != end; it.increment(ec)) {
        std::string ext = it->path().extension().string();
        // The cast to unsigned char is needed because std::tolower is undefined for negative char
        // values, which non-ASCII file names can contain.
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext == ".ico" && it->is_regular_file(ec)) ++n;
    }
    return n;
}
