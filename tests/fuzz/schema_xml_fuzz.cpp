// Table schema files and table data files (data-packet XML), as a user uploads them to create a
// table or to copy rows into one.

#include <sstream>
#include <stdexcept>

#include "database/table_schema_tool.h"
#include "foundation/paths.h"
#include "fuzz_support.h"

namespace {

db::Connection& database() {
    static const std::unique_ptr<db::Connection> conn = [] {
        SetSessionPaths(fuzz::scratchFolder().string() + "/");
        auto c = db::openSqlite(":memory:");
        c->exec(
            "CREATE TABLE Fuzz_Rows (AutoNo INTEGER, Name VARCHAR(30), Amount NUMERIC(19,4), Made TIMESTAMP, "
            "Paid BOOLEAN, User_ID INTEGER, Card_Date INTEGER, Print_count INTEGER)");
        return c;
    }();
    return *conn;
}

void sqlOf(const TTable_Operation& op) {
    for (db::Engine engine : {db::Engine::File, db::Engine::Server}) try {
            (void)op.GenerateSChemaSQLText("Fuzz_Table", engine);
        } catch (const std::invalid_argument&) {
            // A description naming a column or a type the tool refuses.
        }
}

void removeFile(const std::string& name) {
    std::error_code ec;
    if (!name.empty()) std::filesystem::remove(name, ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(fuzz::bytes(data, size));
    db::Connection& conn = database();

    // A field list kept as a file.
    static const std::string fieldList = (fuzz::scratchFolder() / "fields.xml").string();
    fuzz::writeFile(fieldList, text);
    TTable_Operation fields;
    if (fields.GenerateSchemaDataSetFromXMLFile(fieldList)) sqlOf(fields);

    // A schema file.
    TTable_Operation schema;
    std::istringstream schemaStream(text);
    if (schema.LoadTableSchema(schemaStream)) sqlOf(schema);
    removeFile(schema.Schema_FileName);

    // Rows copied into a table: whatever the file holds, the copy only adds rows.
    conn.exec("DELETE FROM Fuzz_Rows");
    TTable_Operation rows;
    std::istringstream rowStream(text);
    (void)rows.MigrateDataFromXML("Fuzz_Rows", rowStream, conn, 7, true);
    fuzz::require(conn.scalar("SELECT COUNT(*) FROM Fuzz_Rows WHERE User_ID <> 7").toInt() == 0,
                  "the copy sets the user of every row");
    return 0;
}
