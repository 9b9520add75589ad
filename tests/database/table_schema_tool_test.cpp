/*
 * Checks the tool that turns a field list into a table description, and the description into
 * files, DDL and migrated rows. The first fixture needs no database and covers temporary names,
 * the round trip through files and the refusal of bad names. The second one creates or alters
 * guest-card tables on a test database, reads their structure back and copies rows through XML.
 * Both point the program's global paths at a temporary folder, where the tool puts its files, and
 * restore the former paths at the end.
 */
#include "database/table_schema_tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "database_test_helpers.h"
#include "foundation/dates.h"
#include "foundation/paths.h"
#include "foundation/text_utils.h"
#include "support/test_db.h"

namespace fs = std::filesystem;

namespace {

// A field list as the callers hand it over: name, type code, size, unique.
db::Recordset fieldList(const std::vector<std::tuple<std::string, int, int, bool>>& fields) {
    using T = db::ColumnType;
    // The column order matters outside this helper: the round-trip test reads name, type and
    // Duplicate from the list by positions 0, 1 and 5.
    std::vector<db::ColumnInfo> columns{
        {"Field_name", T::VarChar, 30, true, {}}, {"Data_type", T::Integer, 0, true, {}},
        {"FSize", T::Integer, 0, true, {}},       {"Field_ID", T::Integer, 0, true, {}},
        {"ISIMAge", T::Boolean, 0, true, {}},     {"Duplicate", T::Integer, 0, true, {}}};
    std::vector<std::vector<db::Variant>> rows;
    int id = 0;
    // Field_ID numbers the rows from 1. Duplicate is the reverse of unique: a unique field gets 0,
    // another one 1.
    for (const auto& [name, type, size, unique] : fields)
        rows.push_back({name, type, size, ++id, false, unique ? 0 : 1});
    return db::Recordset(std::move(columns), std::move(rows));
}

// Every type the field list knows but binary, which no company database column holds.
db::Recordset guestCards() {
    // The second value is the type code. The tests below show what some codes become in the
    // database: 0 is VarChar, 7 Money, 2 DateTime, 4 SmallInt and 5 Integer. AutoNo and Card_no
    // are the unique fields, and Notes has size 0 to get the default width of 400.
    return fieldList({{"AutoNo", 5, 0, true},
                      {"Card_no", 0, 20, true},
                      {"Notes", 0, 0, false},
                      {"Amount", 7, 0, false},
                      {"Issued", 2, 0, false},
                      {"Issued_time", 3, 0, false},
                      {"Active", 4, 0, false},
                      {"User_ID", 1, 0, false},
                      {"Card_Date", 1, 0, false},
                      {"Print_count", 1, 0, false}});
}

// Lower-case digits fail, and so does a name that still has its folder or extension, because the
// length must be exactly 32.
bool isHexName(const std::string& s) {
    return s.size() == 32 &&
           std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

class TableSchemaToolTest : public ::testing::Test {
protected:
    // previous_ is filled before the constructor body changes the global paths. The destructor
    // body puts them back before dir is destroyed, so later tests don't inherit this fixture's
    // folder.
    TableSchemaToolTest() : previous_(GetProgramPaths()) { SetSessionPaths(dir.str()); }
    ~TableSchemaToolTest() override { SetProgramPaths(previous_); }

    testsupport::TempDir dir;
    ProgramPaths previous_;
};

class TableSchemaToolDbTest : public ::testing::TestWithParam<std::string> {
protected:
    // Member initialisers run before this body, so tdb is built while the former paths are still
    // set. Being declared last, tdb is destroyed first, before dir.
    TableSchemaToolDbTest() : previous_(GetProgramPaths()) { SetSessionPaths(dir.str()); }
    ~TableSchemaToolDbTest() override { SetProgramPaths(previous_); }

    db::Connection& conn() { return tdb.conn(); }
    // Creates the guest-card table from its description; returns the tool holding it.
    TTable_Operation createGuestCards() {
        TTable_Operation op;
        // An ASSERT can't stand here, because it leaves the function with a plain return and this
        // one returns a value.
        EXPECT_TRUE(op.GenerateSchemaDataSet(guestCards()));
        // The generated text holds the table and its unique indexes, and one exec call runs it as
        // a whole.
        conn().exec(op.GenerateSChemaSQLText("Guest_Cards", conn().engine()));
        return op;
    }

    testsupport::TempDir dir;
    ProgramPaths previous_;
    testsupport::TestDatabase tdb{GetParam()};
};

}  // namespace

TEST_F(TableSchemaToolTest, TemporaryNamesAreRandomDigitsInTheTempFolder) {
    const std::string a = TTable_Operation::GenFilename(".gif", true);
    const std::string b = TTable_Operation::GenFilename(".gif", true);
    EXPECT_NE(a, b);
    const std::string folder = AppFolder() + "Temp/";
    // The name is the folder, 32 digits and the four characters of ".gif". The ASSERT guards the
    // substr calls, which throw when the start lies beyond the end.
    ASSERT_EQ(a.size(), folder.size() + 32 + 4) << a;
    EXPECT_EQ(a.substr(0, folder.size()), folder);
    EXPECT_TRUE(isHexName(a.substr(folder.size(), 32))) << a;
    EXPECT_EQ(a.substr(a.size() - 4), ".gif");
    EXPECT_TRUE(fs::is_directory(folder));
    // With false the result is the bare name: neither the folder nor the extension passed in is
    // added.
    EXPECT_TRUE(isHexName(TTable_Operation::GenFilename(".gif", false)));
}

TEST_F(TableSchemaToolTest, SchemaFileRoundTripGivesTheSameDescriptionAndFieldList) {
    db::Recordset list = fieldList({{"Photo", 6, 0, false}, {"Name", 0, 0, false}, {"Price", 7, 0, true}});
    TTable_Operation op;
    ASSERT_TRUE(op.GenerateSchemaDataSet(list));
    ASSERT_EQ(op.TbSchema.size(), 3u);
    // DATA_TYPE uses other numbers than the field list: text is 0 in the list and 200 here, and
    // money is 7 in the list and 6 here. Code that sets TbSchema directly has to use this second
    // numbering.
    EXPECT_EQ(op.TbSchema[1].DATA_TYPE, 200);
    EXPECT_EQ(op.TbSchema[1].CHARACTER_MAXIMUM_LENGTH, 400) << "an unsized text";
    EXPECT_EQ(op.TbSchema[2].CHARACTER_MAXIMUM_LENGTH, 15) << "money";
    EXPECT_TRUE(op.TbSchema[2].ISUnique);
    op.TbSchema[0].COLUMN_NAME = "Photo_عربي";  // the file keeps any text; only DDL checks names
    // Angle brackets, the ampersand and quotes have meaning in XML, so they come back unchanged
    // only if writing and reading agree on the escaping.
    op.TbSchema[0].DOMAIN_NAME = "image <png> & \"jpg\"";

    const std::string file = op.SaveSchemaTO_Xml_File();
    EXPECT_EQ(op.Schema_FileName, file);
    // Masking with perms::all compares the whole mode, so any right for group or others fails the
    // test.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    TTable_Operation loaded;
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(loaded.LoadTableSchema(in));
    EXPECT_EQ(loaded.TbSchema, op.TbSchema);
    EXPECT_NE(loaded.Schema_FileName, file) << "the stream is copied to a file of its own";

    // The plain name is put back because the list made from this description is compared with the
    // original one, where row 0 is called Photo.
    loaded.TbSchema[0].COLUMN_NAME = "Photo";
    db::Recordset back;
    // The file behind Schema_FileName still holds the Arabic name. Clearing the field leaves the
    // edited TbSchema as the source, and the call returns the name of the list file it wrote.
    loaded.Schema_FileName.clear();
    const std::string listFile = loaded.GenerateDataSetFromSchema(back);
    ASSERT_EQ(back.recordCount(), 3u);
    for (std::size_t r = 0; r < 3; ++r) {
        EXPECT_EQ(back.value(r, back.fieldIndex("Field_name")).toString(), list.value(r, 0).toString()) << r;
        EXPECT_EQ(back.value(r, back.fieldIndex("Data_type")).toInt(), list.value(r, 1).toInt()) << r;
        EXPECT_EQ(back.value(r, back.fieldIndex("Duplicate")).toInt(), list.value(r, 5).toInt()) << r;
        // Design_order follows the order of the description and starts at 1, while r starts at 0.
        EXPECT_EQ(back.value(r, back.fieldIndex("Design_order")).toInt(), static_cast<int>(r) + 1);
    }
    // The saved field list is a field list again.
    TTable_Operation again;
    ASSERT_TRUE(again.GenerateSchemaDataSetFromXMLFile(listFile));
    EXPECT_EQ(again.TbSchema.size(), 3u);
    EXPECT_EQ(again.TbSchema[2].DATA_TYPE, 6);

    // Well-formed XML of another kind gives false, not an exception.
    std::istringstream junk("<html/>");
    EXPECT_FALSE(TTable_Operation().LoadTableSchema(junk));
}

TEST_F(TableSchemaToolTest, NamesAndTypesThatCannotReachSqlAreRefused) {
    // Refusal takes two forms. Building a description from a list returns false, while making DDL
    // throws, and it has to check names again because TbSchema can be edited in between.
    TTable_Operation op;
    EXPECT_FALSE(op.GenerateSchemaDataSet(fieldList({{"x; DROP TABLE Hotels", 1, 0, false}})));
    EXPECT_FALSE(op.GenerateSchemaDataSet(fieldList({{"Fine", 99, 0, false}})));
    // A binary field is accepted into the description, since files may carry it, but it has no SQL
    // type and so DDL refuses it.
    ASSERT_TRUE(op.GenerateSchemaDataSet(fieldList({{"Photo", 6, 0, false}})));
    EXPECT_THROW(op.GenerateSChemaSQLText("Pictures", db::Engine::File), std::invalid_argument);
    // The binary type is replaced first, as it would make the next calls throw whatever the names
    // are. After that the table name is the bad part, and then the column name with its space.
    op.TbSchema[0].DATA_TYPE = 3;
    EXPECT_THROW(op.GenerateSChemaSQLText("Bad\"Name", db::Engine::File), std::invalid_argument);
    op.TbSchema[0].COLUMN_NAME = "a b";
    EXPECT_THROW(op.GenerateSChemaSQLText("Pictures", db::Engine::File), std::invalid_argument);
    // A description without fields gives an empty text, not an error.
    EXPECT_EQ(TTable_Operation().GenerateSChemaSQLText("Empty", db::Engine::Server), "");
}

TEST_P(TableSchemaToolDbTest, DescriptionBecomesATableWithItsTypesAndUniqueIndexes) {
    TTable_Operation op = createGuestCards();
    std::map<std::string, db::ColumnInfo> cols;
    for (auto& c : conn().columns("Guest_Cards")) cols[c.name] = c;
    // The names are compared one by one with SameText because the server engine reports them
    // folded, and a map lookup would miss them. A missing column records a failure and returns an
    // empty ColumnInfo, so the other checks still run.
    auto col = [&](std::string name) {
        for (auto& [n, c] : cols)
            if (SameText(n, name)) return c;
        ADD_FAILURE() << "no column " << name;
        return db::ColumnInfo{};
    };
    EXPECT_EQ(col("Card_no").type, db::ColumnType::VarChar);
    EXPECT_EQ(col("Card_no").size, 20);
    EXPECT_EQ(col("Notes").type, db::ColumnType::VarChar);
    EXPECT_EQ(col("Notes").size, 400);
    EXPECT_EQ(col("Amount").type, db::ColumnType::Money);
    EXPECT_EQ(col("Issued").type, db::ColumnType::DateTime);
    EXPECT_EQ(col("Active").type, db::ColumnType::SmallInt);
    EXPECT_EQ(col("AutoNo").type, db::ColumnType::Integer);

    bool unique = false;
    // The result is non-empty for a unique field and empty otherwise. The flag is still true when
    // the second call starts, so that call must set it to false itself.
    EXPECT_EQ(TTable_Operation::CheckIf_FieldIs_Unique(conn(), "Guest_Cards", "Card_no", unique).empty(), false);
    EXPECT_TRUE(unique);
    EXPECT_EQ(TTable_Operation::CheckIf_FieldIs_Unique(conn(), "Guest_Cards", "Notes", unique), "");
    EXPECT_FALSE(unique);
    conn().exec("INSERT INTO Guest_Cards (AutoNo, Card_no) VALUES (1, 'A')");
    // AutoNo differs from the first row, which leaves the repeated Card_no as the reason for the
    // refusal.
    EXPECT_THROW(conn().exec("INSERT INTO Guest_Cards (AutoNo, Card_no) VALUES (2, 'A')"), db::Error);

    // A table read back gives the same DDL (the server engine reports its names folded).
    TTable_Operation read;
    ASSERT_TRUE(read.LoadTableSchemaFromTable(conn(), "Guest_Cards"));
    EXPECT_EQ(databasetest::lower(read.GenerateSChemaSQLText("Guest_Cards", conn().engine())),
              databasetest::lower(op.GenerateSChemaSQLText("Guest_Cards", conn().engine())));
}

TEST_P(TableSchemaToolDbTest, UpdateAddsWhatIsMissingAndDeleteRenameChangesColumns) {
    // The old table differs from the description in three ways: Card_no is 10 wide instead of 20,
    // Old_note isn't described, and eight described columns are missing.
    conn().exec("CREATE TABLE Guest_Cards (AutoNo INTEGER, Card_no VARCHAR(10), Old_note VARCHAR(5))");
    TTable_Operation op;
    ASSERT_TRUE(op.GenerateSchemaDataSet(guestCards()));
    const std::string update = op.GenerateSChemaUpdateSQLText(conn(), "Guest_Cards");
    EXPECT_NE(update.find("ADD COLUMN Amount"), std::string::npos) << update;
    EXPECT_EQ(update.find("ADD COLUMN Card_no"), std::string::npos) << update;
    // Changing a column in place is expected on the server engine; on the file engine the text
    // must hold no ALTER COLUMN.
    EXPECT_EQ(update.find("ALTER COLUMN") != std::string::npos, conn().engine() == db::Engine::Server) << update;
    conn().exec(update);
    EXPECT_TRUE(conn().fieldExists("Guest_Cards", "Print_count"));
    EXPECT_EQ(op.GenerateSChemaUpdateSQLText(conn(), "Guest_Cards").find("CREATE UNIQUE INDEX"), std::string::npos)
        << "the unique indexes are there now";

    // Names to delete are separated by a bar and trimmed, and a rename is written as old name,
    // dot, new name. A column that the table lacks is left out of the text, as dropping it would
    // make the exec fail.
    const std::string change =
        TTable_Operation::GenerateDeleteRenameSQLText(conn(), "Guest_Cards", " Old_note | Nowhere ", "Notes.Remarks");
    EXPECT_EQ(change.find("Nowhere"), std::string::npos) << change;
    conn().exec(change);
    EXPECT_FALSE(conn().fieldExists("Guest_Cards", "Old_note"));
    EXPECT_FALSE(conn().fieldExists("Guest_Cards", "Notes"));
    EXPECT_TRUE(conn().fieldExists("Guest_Cards", "Remarks"));
    // The new name of a rename is checked as well, before it gets into a statement.
    EXPECT_THROW(TTable_Operation::GenerateDeleteRenameSQLText(conn(), "Guest_Cards", "", "Remarks.x;y"),
                 std::invalid_argument);
}

TEST_P(TableSchemaToolDbTest, DataFileRowsAreAppendedNumberedAndStamped) {
    createGuestCards();
    // The values test the way through the file: markup characters and Arabic text in Notes, an
    // amount of 0.1 that must stay exact, and nulls that must not turn into empty strings.
    conn().exec(
        "INSERT INTO Guest_Cards (AutoNo, Card_no, Notes, Amount, Issued, User_ID, Card_Date, Print_count) "
        "VALUES (1, 'C1', 'فندق & <ok>', 12.5, '2024-03-01 10:00:00', 3, 20240301, 4), (2, 'C2', NULL, 0.1, NULL, 3, "
        "20240301, 1)");
    std::stringstream file;
    TTable_Operation::SaveTableDataToXml(conn(), "Guest_Cards", file);

    // Into a second table of the same description, kept as the file has it.
    conn().exec(
        "CREATE TABLE Guest_Copy (AutoNo INTEGER, Card_no VARCHAR(20), Notes VARCHAR(400), Amount "
        "NUMERIC(19,4), Issued " +
        conn().dialect().typeName(db::ColumnType::DateTime) + ")");
    TTable_Operation op;
    // The file text is wrapped in a new stream for each call, because reading uses a stream up.
    std::stringstream first(file.str());
    // The last argument is false, so AutoNo keeps the file's values. Guest_Copy lacks several
    // columns of Guest_Cards, among them User_ID and Card_Date, and the rows must be copied all
    // the same.
    ASSERT_TRUE(op.MigrateDataFromXML("Guest_Copy", first, conn(), 9, false));
    db::Recordset copy = conn().query("SELECT AutoNo, Notes, Amount, Issued FROM Guest_Copy ORDER BY AutoNo");
    ASSERT_EQ(copy.recordCount(), 2u);
    EXPECT_EQ(copy.value(0, 1).toString(), "فندق & <ok>");
    EXPECT_EQ(copy.value(0, 2).toCurrency().toString(), "12.5");
    EXPECT_EQ(copy.value(1, 2).toCurrency().toString(), "0.1");
    EXPECT_EQ(copy.value(0, 3).toDateTime()->toString(), "2024-03-01 10:00:00");
    EXPECT_TRUE(copy.value(1, 1).isNull());

    // Into the table itself: numbered on, stamped with the user and today.
    const auto previousClock = SetClock([] { return EncodeDateValue(2024, 7, 1); });
    std::stringstream second(file.str());
    // The result is true although no row is added, so it doesn't tell how many rows were copied.
    ASSERT_TRUE(op.MigrateDataFromXML("Guest_Cards", second, conn(), 9, true));
    db::Recordset added = conn().query(
        "SELECT AutoNo, Card_no, User_ID, Card_Date, Print_count FROM Guest_Cards WHERE AutoNo > 2 ORDER BY AutoNo");
    EXPECT_EQ(added.recordCount(), 0u) << "Card_no is unique: the first copied row fails and ends the copy";

    // C1 becomes C1x and C2 becomes C2x, which frees both numbers for the rows of the file.
    conn().exec("UPDATE Guest_Cards SET Card_no = Card_no || 'x'");
    std::stringstream third(file.str());
    ASSERT_TRUE(op.MigrateDataFromXML("Guest_Cards", third, conn(), 9, true));
    SetClock(previousClock);
    added = conn().query(
        "SELECT AutoNo, Card_no, User_ID, Card_Date, Print_count FROM Guest_Cards WHERE AutoNo > 2 ORDER BY AutoNo");
    ASSERT_EQ(added.recordCount(), 2u);
    // The highest AutoNo was 2, so the new rows get 3 and 4 in place of the file's 1 and 2. In the
    // first one the user changes from 3 to 9, the date from 20240301 to 20240701 and the print
    // count from 4 to 0.
    EXPECT_EQ(added.value(0, 0).toInt(), 3);
    EXPECT_EQ(added.value(1, 0).toInt(), 4);
    EXPECT_EQ(added.value(0, 1).toString(), "C1");
    EXPECT_EQ(added.value(0, 2).toInt(), 9);
    EXPECT_EQ(added.value(0, 3).toInt(), 20240701);
    EXPECT_EQ(added.value(0, 4).toInt(), 0);
    // No temporary file stays behind.
    std::size_t temps = 0;
    for (auto& e : fs::directory_iterator(AppFolder() + "Temp")) temps += e.path().extension() == ".Temp" ? 1 : 0;
    EXPECT_EQ(temps, 0u);
    // The stream has already been read here. The bad table name must still surface as an
    // exception, not as a false result.
    EXPECT_THROW(op.MigrateDataFromXML("Guest_Cards; --", third, conn(), 9, true), std::invalid_argument);
}

// A TEST_P suite runs nothing until it is instantiated with its parameters.
VW_INSTANTIATE_ENGINES(TableSchemaToolDbTest);
