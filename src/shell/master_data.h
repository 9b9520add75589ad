#pragma once

// What the master-data editors (unit types, units, the unit editor, lookup lists, banks, hotels)
// share: the opener's check, the refusals, the Arabic/English name rule, the delete question, the
// refusal of deleting a row that other rows still use, the writing of a data set's row with bound
// values, and the unit-type icons.
//
// Every value a user typed is bound; table and column names come only from the program's code.

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/connection.h"
#include "platform/web/web.h"

class TUniMainModule;

struct TLangText {
    const char* English;
    const char* Arabic;
};

inline constexpr TLangText kDeleteThisRecord{"Delete this record", "حذف هذا السجل "};
inline constexpr TLangText kNoRightText{"You do not have permission to do this task",
                                        "ليس لديك الصلاحية لعمل هذه الوظيفة"};

std::string LangText(const TLangText& t);
// Ends the handler with the text as an error box in the session's language.
[[noreturn]] void RefuseWith(const TLangText& t);
// The same with the tail after the text in both languages.
[[noreturn]] void RefuseWith(const TLangText& t, const std::string& tail);

// The opener's test: a user has logged in and may open the screen.
bool MasterMayOpen(std::string_view screenKey);
// Refuses with "You do not have permission to do this task" unless the user has the right.
void MasterRequireRight(std::string_view screenKey, std::string_view action);

// A blank Arabic name takes the English one and the other way round; both blank refuses with the
// text. Works on the data set's edit buffer.
void MasterFillNames(web::DataSet& ds, std::string_view arabicField, std::string_view englishField,
                     const TLangText& bothEmpty);

// Asks "Delete this record" with Yes and No; remove runs on Yes.
void MasterConfirmDelete(std::function<void()> remove);

// A column of another table that holds the key of a master row, in the rows of the same hotel.
struct TMasterUse {
    const char* Table;
    const char* Column;
    // An extra condition of the program's own ("List_Id = 3"); empty for none.
    const char* Where = "";
};
// True when a row of the hotel names the key in one of the columns.
bool MasterKeyInUse(TUniMainModule& m, std::initializer_list<TMasterUse> uses, const db::Variant& key);
// "Data Already used.It will not be deleted" in the session's language, then the handler ends.
[[noreturn]] void RefuseInUse();

// The value as the table's column stores it (a number for a number column, text for a text column),
// by the company schema; the value itself for a column the schema does not know.
db::Variant MasterColumnValue(std::string_view table, std::string_view column, const db::Variant& value);

// Writes the data set's current row: Insert and Update take the named columns from the edit buffer
// (an Insert leaves a column that holds no value to its default), Update and Delete find the row by
// the key columns' values before the edit. A database refusal
// ends the handler with its text, so the row stays in its edit state with the typed values.
void MasterApplyRow(db::Connection& conn, web::DataSet& ds, web::UpdateKind kind, std::string_view table,
                    const std::vector<std::string>& keys, const std::vector<std::string>& columns);
// Runs database work and turns a refusal of the database into an error box.
void MasterWrite(const std::function<void()>& work);

// Every column of the table in the schema, the key columns first, then the others, each once.
std::vector<std::string> MasterTableColumns(std::string_view table, const std::vector<std::string>& keys);

// The URL of a unit-type icon ("Room_" + the number with at least two digits + ".ico") in the
// folder files/Graphics/<folder>/ of the start folder; empty when the file is not there.
std::string UnitIconUrl(int imageId, std::string_view folder);
// The number of ".ico" files in files/Graphics/<folder>/.
int UnitIconCount(std::string_view folder);
