/*
 * Holds a newly created company database against tables of expectations written out here: tables,
 * keys, columns, indexes, seed rows, defaults, constraints and the SQL routines. Each test gets
 * its own database from the fixture and calls createCompanySchema first, then reads the result
 * back through the engine's catalog or by plain queries. The fixture's helpers hide the
 * differences between the two engines by bringing names to lower case and keys to comma-separated
 * lists. Because the expectations do not come from companySchema(), a change of the schema has to
 * be made here too before the tests pass.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "database/schema.h"
#include "database_test_helpers.h"
#include "support/test_db.h"

using db::Variant;
using testsupport::TestDatabase;

namespace {

using databasetest::lower;

// The tables of a new company database in their order of creation, with their number of columns and
// their primary keys, as the design gives them.
struct ExpectedTable {
    const char* name;
    // Compared with what the engine reports for the table, so a column added to the schema needs
    // this number raised.
    std::size_t columns;
    const char* key;  // comma-separated; empty when the table has none
};
// The position counts as well as the content: entry i is compared with the i-th table of
// companySchema(). A new table belongs at the place where it is created, not at the end by
// default.
const ExpectedTable kTables[] = {
    {"Hotels", 7, "Hotel_id"},
    {"secUsers", 13, "Hotel_id,User_id"},
    {"secUsersList", 5, "Hotel_id,User_id,Sec_ID"},
    {"secLog", 6, "Hotel_id,Log_date,Log_time,User_id"},
    {"Settings", 6, "Hotel_id,Setting_id,Dept_ID,User_ID"},
    {"List_Names", 6, "Hotel_id,List_Id"},
    {"Lists", 8, "Hotel_id,List_Id,Item_Id"},
    {"Units_Chart", 5, "Hotel_id,Unit_id,Date_id"},
    {"UnitTypes", 20, "Hotel_id,Unit_type"},
    {"Banks", 17, "Hotel_id,Bank_id"},
    {"Units", 46, "Hotel_id,Unit_id"},
    {"Suite_Units", 3, "Hotel_id,Main_Unit_id,Attached_Unit_id"},
    {"Units_prices", 25, "Hotel_id,Unit_id,row_ID"},
    {"Company", 14, "Hotel_id,Comp_id"},
    {"Customers", 39, "Hotel_id,Cust_id"},
    {"Bills_AMainGroups", 30, "Hotel_id,Main_Bill_id"},
    {"Bills_AGroups", 27, "Hotel_id,Main_Bill_id,Main_Row_id"},
    {"Bills_a", 33, "Hotel_id,Bill_id"},
    {"Bills_b", 48, "Hotel_id,Bill_id,Row_id"},
    {"Bills_c", 22, "Hotel_id,Bill_id,Row_id"},
    {"Damages", 15, "Hotel_id,Bill_id,Damage_id"},
    {"Bills_d", 15, "Hotel_id,Bill_id,Row_id"},
    {"Bills_E", 13, "Hotel_id,Bill_id,Row_id"},
    {"Cust_ledger", 10, "Hotel_id,Cust_id,Year_id,Month_id"},
    {"Cash_ledger", 9, "Hotel_id,Year_id,Month_id"},
    {"Cash_Insurance_ledger", 9, "Hotel_id,Year_id,Month_id"},
    {"VoucherTypes", 3, "Voucher_type"},
    {"GrVouchers", 23, "Hotel_id,GrVoucher_id"},
    {"Vouchers", 25, "Hotel_id,Voucher_type,Voucher_id"},
    {"GrVoucherTransfer", 8, "Hotel_id,Voucher_ID_From"},
    {"CashTransfer", 13, "Hotel_id,Transfer_id"},
    {"CashTransferBetweenBooks", 15, "Hotel_id,Transfer_id"},
    {"CashInsuranceTransfer", 13, "Hotel_id,Transfer_id"},
    {"Res_All_Hotel_Main", 30, "Unique_Trans_ID"},
    {"Res_All_Hotel_Groups", 28, "Unique_Trans_ID,Unique_Row_ID"},
    {"Reservations_Group_Main", 31, "Hotel_id,Main_Trans_id"},
    {"Reservations_Group", 27, "Hotel_id,Main_Trans_id,Main_Trans_Row"},
    {"Reservations", 53, "Hotel_id,Trans_id"},
    {"BackupReservations", 53, "Hotel_id,Trans_id"},
    {"CurrentUnitsInfo", 57, "Hotel_id,Unit_id"},
    {"CurrentUnitsRentInfo", 38, "Hotel_id,Unit_id,Row_ID,mcurRentBill_ID"},
    {"UserUnitsInfo", 5, "Hotel_id,User_id,Unit_id"},
    {"LDays", 3, "Day_id"},
    {"PayMethods", 4, "Pay_method"},
    {"RateTypes", 4, "Rate_type"},
    {"LStatus", 3, "Status_id"},
    {"LRemarks", 3, "Remark_id"},
    {"RoomCleanStatus", 4, "Hotel_id,Clean_id"},
    {"CleanTrans_Main", 9, "Hotel_id,Trans_id"},
    {"CleanTrans_Details", 18, "Hotel_id,Trans_id,Unit_id"},
    {"PurposeOfVisit", 3, "PurposeOfVisit_ID"},
    {"PaymentTypes", 3, "PaymentType_Id"},
    {"RentType", 3, "RentTypeId"},
    {"RoomTypes", 3, "RoomType_Id"},
    {"Cancel_Reasons", 3, "Cancel_Reason_Id"},
    {"CustomerTypes", 3, "CustomerTypeId"},
    {"Genders", 3, "Gender_ID"},
    {"SCTH_Loger", 44, "Hotel_id,SCTH_Id"},
    {"ErrorCodeList", 5, "ErrorCode,servicename"},
    {"Nationalities-Shomos", 3, ""},
    {"BookingExpenses", 3, ""},
};

// Names and columns are compared in lower case, so their spelling here may follow the design. The
// names are expected exactly as they stand, even where the prefix differs from the table's name,
// as in Damage_Key_2 on Damages.
struct ExpectedIndex {
    const char* name;
    const char* table;
    bool unique;
    // In index order, which is significant: an index on Unit_id,Date_in serves a search by unit,
    // and the reversed list would be a different index and fail the comparison.
    const char* columns;
};
const ExpectedIndex kIndexes[] = {
    {"secUsers_K1", "secUsers", true, "Hotel_id,User_name"},
    {"secUsers_K2", "secUsers", true, "Hotel_id,Parent_id,User_id"},
    {"Banks_code_1", "Banks", true, "Hotel_id,Bank_Code"},
    {"Banks_Key_1", "Banks", false, "Hotel_id,name_a"},
    {"Banks_Key_2", "Banks", false, "Hotel_id,Contact"},
    {"Banks_Key_3", "Banks", false, "Hotel_id,User_id"},
    {"Units_Key_1", "Units", false, "Unit_type"},
    {"Units_Key_2", "Units", false, "Phone_ext"},
    {"Units_Key_3", "Units", false, "User_id"},
    {"Customers_Key_1", "Customers", false, "Cust_name"},
    {"Customers_Key_2", "Customers", false, "ID_type"},
    {"Customers_Key_3", "Customers", false, "ID_number"},
    {"Customers_Key_4", "Customers", false, "SP_name"},
    {"Customers_Key_5", "Customers", false, "Job_id"},
    {"Customers_Key_6", "Customers", false, "Phone_1"},
    {"Customers_Key_7", "Customers", false, "Phone_2"},
    {"Customers_Key_8", "Customers", false, "Phone_3"},
    {"Customers_Key_9", "Customers", false, "User_id"},
    {"Bills_a_Key_1", "Bills_a", false, "Bill_date"},
    {"Bills_a_Key_2", "Bills_a", false, "Cust_id"},
    {"Bills_a_Key_3", "Bills_a", false, "Deleted"},
    {"Bills_a_Key_4", "Bills_a", false, "User_id"},
    {"Bills_b_Key_1", "Bills_b", false, "Cust_id"},
    {"Bills_b_Key_2", "Bills_b", false, "Unit_id"},
    {"Bills_b_Key_3", "Bills_b", false, "Date_in"},
    {"Bills_b_Key_4", "Bills_b", false, "User_id"},
    {"Bills_c_Key_1", "Bills_c", false, "Service_id"},
    {"Bills_c_Key_2", "Bills_c", false, "Service_date"},
    {"Bills_c_Key_3", "Bills_c", false, "User_id"},
    {"Damages_Key_1", "Damages", false, "Damage_id"},
    {"Damage_Key_2", "Damages", false, "Damage_date"},
    {"Damage_Key_3", "Damages", false, "User_id"},
    {"Bills_d_Key_1", "Bills_d", false, "Attend_name"},
    {"Bills_d_Key_2", "Bills_d", false, "ID_type"},
    {"Bills_d_Key_3", "Bills_d", false, "ID_number"},
    {"Bills_d_Key_4", "Bills_d", false, "User_id"},
    {"Vouchers_Key_1", "Vouchers", false, "Voucher_date,Voucher_time"},
    {"Vouchers_Key_2", "Vouchers", false, "Cust_id"},
    {"Vouchers_Key_3", "Vouchers", false, "Bill_id"},
    {"Vouchers_Key_4", "Vouchers", false, "User_id"},
    {"Reservations_Key_1", "Reservations", false, "Trans_date"},
    {"Reservations_Key_2", "Reservations", false, "Unit_id,Date_in"},
    {"Reservations_Key_3", "Reservations", false, "Unit_id,Date_out"},
    {"Reservations_Key_4", "Reservations", false, "Voucher_id"},
    {"Reservations_Key_5", "Reservations", false, "User_id"},
};

// Rows a new database holds; every other table is empty.
const std::map<std::string, std::size_t> kSeedCounts = {
    {"VoucherTypes", 11},  {"LDays", 7},          {"PayMethods", 7},       {"RateTypes", 4},
    {"LStatus", 4},        {"LRemarks", 4},       {"RoomCleanStatus", 4},  {"PurposeOfVisit", 10},
    {"RoomTypes", 14},     {"Cancel_Reasons", 9}, {"CustomerTypes", 4},    {"RentType", 4},
    {"PaymentTypes", 7},   {"Genders", 3},        {"BookingExpenses", 25}, {"Nationalities-Shomos", 316},
    {"ErrorCodeList", 85},
};

// Makes column lists comparable as plain strings: {"Hotel_id", "Unit_id"} becomes
// "hotel_id,unit_id". The separator is left out while the result is empty, and an empty list gives
// an empty string, which is how a table without a primary key is expected.
std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (auto& n : names) out += (out.empty() ? "" : ",") + lower(n);
    return out;
}

// One form for both uses: the expectations of kIndexes are converted to it, and indexes() fills it
// from the catalog, so the test can compare field by field.
struct IndexInfo {
    bool unique = false;
    std::string columns;  // lower case, comma-separated
};

}  // namespace

// Fixture run with an engine name as its parameter. GoogleTest constructs a new one for each test,
// so every test starts without the company tables and has to create the schema itself; that lets
// the all-or-nothing test control when creation happens.
class CompanySchemaTest : public ::testing::TestWithParam<std::string> {
protected:
    // Runs once, before the first fixture of the suite and its database are constructed, so the
    // registration precedes the connections these tests use.
    static void SetUpTestSuite() { registerSchemaFunctions(); }

    CompanySchemaTest() : tdb(GetParam()) {}
    db::Connection& conn() { return tdb.conn(); }
    // True on PostgreSQL, false on SQLite; the catalog queries below branch on it.
    bool server() { return conn().engine() == db::Engine::Server; }
    // Gives the form of a name to write into SQL text. It is needed above all for
    // Nationalities-Shomos, whose hyphen would be read as a minus sign if it stood bare in a
    // statement.
    std::string name(std::string_view n) { return sqlName(conn().engine(), n); }
    // The table name as the engine's catalog holds it.
    std::string catalogName(const std::string& table) { return server() ? lower(table) : table; }

    std::int64_t count(std::string_view table) { return conn().scalar("SELECT COUNT(*) FROM " + name(table)).toInt(); }

    // Returns the key's columns in key order, not in the order of the table's columns, since the
    // expected lists are ordered. PostgreSQL keeps them as an array of column numbers, unnested
    // with its position to sort by; SQLite gives each column its place in the key, from 1, and 0
    // to columns outside it. Without a key there are no rows and the result is empty.
    std::string primaryKey(const std::string& table) {
        std::vector<std::string> cols;
        db::Recordset rs =
            server() ? conn().query(
                           "SELECT a.attname FROM pg_index i JOIN pg_class c ON c.oid = i.indrelid "
                           "JOIN pg_namespace n ON n.oid = c.relnamespace "
                           "CROSS JOIN LATERAL unnest(i.indkey) WITH ORDINALITY AS k(attnum, ord) "
                           "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum = k.attnum "
                           "WHERE n.nspname = current_schema() AND c.relname = ? AND i.indisprimary ORDER BY k.ord",
                           {catalogName(table)})
                     : conn().query("SELECT name FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk", {table});
        for (auto& r : rs.rows()) cols.push_back(r[0].toString());
        return joined(cols);
    }

    // The indexes made by CREATE INDEX (not those behind the primary key), by lower-case name.
    std::map<std::string, IndexInfo> indexes(const std::string& table) {
        std::map<std::string, IndexInfo> out;
        // PostgreSQL answers with one row per index column, SQLite with a list of indexes whose
        // columns need a query each. Both branches end in the same map.
        if (server()) {
            db::Recordset rs = conn().query(
                "SELECT ic.relname, i.indisunique, a.attname FROM pg_index i "
                "JOIN pg_class c ON c.oid = i.indrelid JOIN pg_class ic ON ic.oid = i.indexrelid "
                "JOIN pg_namespace n ON n.oid = c.relnamespace "
                "CROSS JOIN LATERAL unnest(i.indkey) WITH ORDINALITY AS k(attnum, ord) "
                "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum = k.attnum "
                "WHERE n.nspname = current_schema() AND c.relname = ? AND NOT i.indisprimary "
                "ORDER BY ic.relname, k.ord",
                {catalogName(table)});
            for (auto& r : rs.rows()) {
                // The first row of an index creates its entry and later rows append to it. For
                // Reservations_Key_2 the text grows from "unit_id" to "unit_id,date_in"; the ORDER
                // BY on k.ord is what keeps the columns in index order.
                auto& idx = out[lower(r[0].toString())];
                idx.unique = r[1].toBool();
                idx.columns += (idx.columns.empty() ? "" : ",") + lower(r[2].toString());
            }
        } else {
            // Origin 'c' marks an index made by CREATE INDEX; those SQLite makes by itself for a
            // primary key or a UNIQUE constraint have other origins and would upset the counts.
            db::Recordset list =
                conn().query("SELECT name, \"unique\" FROM pragma_index_list(?) WHERE origin = 'c'", {table});
            for (auto& r : list.rows()) {
                std::vector<std::string> cols;
                // seqno is the column's place within the index. Without sorting by it the joined
                // list would rest on whatever order the rows came in.
                db::Recordset info = conn().query("SELECT name FROM pragma_index_info(?) ORDER BY seqno", {r[0]});
                for (auto& c : info.rows()) cols.push_back(c[0].toString());
                out[lower(r[0].toString())] = IndexInfo{r[1].toBool(), joined(cols)};
            }
        }
        return out;
    }

    TestDatabase tdb;
};

TEST_P(CompanySchemaTest, CreatesEveryTableWithItsKeyInOrder) {
    createCompanySchema(conn());
    const auto& model = companySchema().tables();
    // Asserted because the loop below uses the model's index on kTables; a longer model would read
    // past the end of the array.
    ASSERT_EQ(model.size(), std::size(kTables));
    // And the board's change marks, made with their triggers.
    EXPECT_EQ(conn().tables().size(), std::size(kTables) + 1);
    // UnitChanges is in the database but not in the model, which is why the count above is one
    // more than kTables and why it has to be checked by name.
    EXPECT_TRUE(conn().tableExists(catalogName("UnitChanges")));
    for (std::size_t i = 0; i < model.size(); ++i) {
        const auto& expected = kTables[i];
        // Adds the table's name to any failure inside the loop, as most of the checks would
        // otherwise print only two values.
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(model[i].name, expected.name);
        EXPECT_TRUE(conn().tableExists(catalogName(expected.name)));
        EXPECT_EQ(conn().columns(catalogName(expected.name)).size(), expected.columns);
        EXPECT_EQ(primaryKey(expected.name), lower(expected.key));
    }
}

TEST_P(CompanySchemaTest, ColumnsComeBackAsTheModelDeclaresThem) {
    createCompanySchema(conn());
    // The engines report defaults in their own spelling: 0, '-1'::integer, 'x'::character varying.
    auto plain = [](std::string d) {
        // The cast is cut off first, then quotes and parentheses go: '-1'::integer becomes '-1'
        // and then -1. Only the engine's text is treated this way, so a default that itself
        // contains a quote, a parenthesis or a double colon would not match the model's value.
        if (auto p = d.find("::"); p != std::string::npos) d.erase(p);
        std::erase_if(d, [](char c) { return c == '\'' || c == '(' || c == ')'; });
        return d;
    };
    for (const auto& table : companySchema().tables()) {
        auto cols = conn().columns(catalogName(table.name));
        // Columns are paired by position below, so a different number of them must stop the test
        // before it indexes past the shorter list.
        ASSERT_EQ(cols.size(), table.columns.size()) << table.name;
        for (std::size_t i = 0; i < cols.size(); ++i) {
            const SchemaColumn& want = table.columns[i];
            SCOPED_TRACE(table.name + "." + want.name);
            EXPECT_EQ(lower(cols[i].name), lower(want.name));
            EXPECT_EQ(cols[i].type, want.columnType());
            // A declared length is compared for VarChar columns only.
            if (want.type == SchemaType::VarChar) {
                EXPECT_EQ(cols[i].size, want.size);
            }
            EXPECT_EQ(cols[i].nullable, want.nullable);
            // A column without a default is expected to give an empty text. A default of '' is
            // reduced to the same text, so this line cannot tell the two apart.
            EXPECT_EQ(plain(cols[i].defaultValue), want.hasDefault() ? want.defaultValue.toString() : "");
        }
    }
    // A few declarations checked against the design directly, not through the model.
    const auto* units = companySchema().table("Units");
    // The pointer is used directly in the lines that follow, so a missing table has to end the
    // test here.
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(units->column("Unit_id")->declaredType(), "VarChar(15)");
    EXPECT_EQ(units->column("Bill_id")->type, SchemaType::Money);
    EXPECT_EQ(units->column("Use_day")->defaultValue.toInt(), 1);
    EXPECT_EQ(companySchema().table("CurrentUnitsInfo")->column("LastUpdate_Time")->type, SchemaType::DateTime);
    EXPECT_EQ(companySchema().table("Lists")->column("SCTH_ID")->defaultValue.toInt(), -1);
}

TEST_P(CompanySchemaTest, CreatesEveryIndexUnderItsOwnName) {
    createCompanySchema(conn());
    // Table name, then lower-case index name. The table names keep the spelling of kTables, which
    // is the key used for the lookup below.
    std::map<std::string, std::map<std::string, IndexInfo>> expected;
    for (const auto& idx : kIndexes) expected[idx.table][lower(idx.name)] = IndexInfo{idx.unique, lower(idx.columns)};
    for (const auto& t : kTables) {
        SCOPED_TRACE(t.name);
        auto actual = indexes(t.name);
        // A table that kIndexes does not mention gets an empty map from operator[], so the size
        // check then demands that it has no index of its own.
        auto& want = expected[t.name];
        // Equal sizes together with the search for each expected name mean that the two sets are
        // the same; the loop alone would let an extra index pass.
        ASSERT_EQ(actual.size(), want.size());
        for (auto& [idxName, info] : want) {
            // Has to stop the test on a miss, since actual[idxName] below would insert a blank
            // entry and report wrong flags and columns instead of the missing index.
            ASSERT_TRUE(actual.count(idxName)) << idxName;
            EXPECT_EQ(actual[idxName].unique, info.unique) << idxName;
            EXPECT_EQ(actual[idxName].columns, info.columns) << idxName;
        }
    }
}

TEST_P(CompanySchemaTest, SeedsTheCodeTablesOnly) {
    createCompanySchema(conn());
    for (const auto& t : kTables) {
        auto it = kSeedCounts.find(t.name);
        // Any table absent from kSeedCounts is expected to be empty, so seeding a further table
        // fails here until its count is added.
        std::size_t want = it == kSeedCounts.end() ? 0 : it->second;
        EXPECT_EQ(count(t.name), static_cast<std::int64_t>(want)) << t.name;
        // The model's own figure is checked next to the rows actually stored, so neither can drift
        // from the other.
        EXPECT_EQ(companySchema().seedCount(t.name), want) << t.name;
    }
    // The ranges the design fixes: statuses skip 2, rate types stop at 3, cleaning statuses are hotel 0's.
    EXPECT_EQ(conn().scalar("SELECT COUNT(*) FROM LStatus WHERE Status_id IN (0, 1, 3, 4)").toInt(), 4);
    EXPECT_EQ(conn().scalar("SELECT MAX(Rate_type) FROM RateTypes").toInt(), 3);
    EXPECT_EQ(conn().scalar("SELECT COUNT(*) FROM RoomCleanStatus WHERE Hotel_id = 0").toInt(), 4);
    // Taken with the next check: ErrorCode and servicename form the key, so a service can have
    // code 0 only once, and four success rows for four services mean one for each.
    EXPECT_EQ(conn().scalar("SELECT COUNT(DISTINCT servicename) FROM ErrorCodeList").toInt(), 4);
    EXPECT_EQ(conn()
                  .scalar("SELECT COUNT(*) FROM ErrorCodeList WHERE ErrorCode = 0 AND HTTPCode = 0 AND "
                          "Category = 'Success'")
                  .toInt(),
              4);
    // Pay method 4 stands for no payment and must map to code 0, which PaymentTypes holds as Not
    // Applicable / No Payment.
    EXPECT_EQ(conn().scalar("SELECT SCTH_PaymentType_Id FROM PayMethods WHERE Pay_method = 4").toInt(), 0);
}

TEST_P(CompanySchemaTest, SeedTextsRoundTripExactly) {
    createCompanySchema(conn());
    struct Case {
        // An owned string, not a pointer, because some statements are put together with name()
        // while the table of cases is being built.
        std::string sql;
        db::Params params;
        const char* want;
    };
    const Case cases[] = {
        // Leading and trailing blanks are part of the texts.
        {"SELECT Name_a FROM VoucherTypes WHERE Voucher_type = ?", {5}, "سند قبض تأمين "},
        {"SELECT Name_a FROM PayMethods WHERE Pay_method = ?", {4}, " غير محدد لايوجد دفع"},
        {"SELECT Name_e FROM PayMethods WHERE Name_a = ?", {"نقداً"}, "Cash"},
        {"SELECT Name_a FROM RoomCleanStatus WHERE Hotel_id = ? AND Clean_id = ?", {0, 3}, "غير نظيفة"},
        {"SELECT Cancel_Reason_EN FROM Cancel_Reasons WHERE Cancel_Reason_AR = ?",
         {" إلغاء من قبل العميل"},
         "Cancelled by Customer"},
        {"SELECT ArabicName FROM " + name("Nationalities-Shomos") + " WHERE NIC_Code = ?", {101}, "الامارات العربية"},
        {"SELECT EnglishName FROM " + name("Nationalities-Shomos") + " WHERE NIC_Code = ?", {820}, "NULL"},
        {"SELECT RoomType_Ar FROM RoomTypes WHERE RoomType_Id = ?", {2}, "غرفة نوم مزدوجة / غرفة نوم كنغ"},
        // The tourism platform's codes.
        {"SELECT RentTypeNameEn FROM RentType WHERE RentTypeId = ?", {2}, "Hourly"},
        {"SELECT PaymentType_En FROM PaymentTypes WHERE PaymentType_Id = ?", {0}, "Not Applicable / No Payment"},
        {"SELECT Gender_AR FROM Genders WHERE Gender_ID = ?", {2}, "أنثى"},
        {"SELECT Description FROM ErrorCodeList WHERE servicename = ? AND ErrorCode = ?",
         {"CreateOrUpdateBooking", 26},
         "Invalid “No Of Rooms”. It must be numeric & can contain value from 1 to 99. "},
    };
    // Texts travel in both directions: several cases search by an Arabic or blank-padded text
    // bound as a parameter, so a changed encoding or a trimmed blank on the way in finds no row,
    // and one on the way out fails the comparison.
    for (const auto& c : cases) EXPECT_EQ(conn().scalar(c.sql, c.params).toString(), c.want) << c.sql;
    // Rows whose Arabic name is not known hold null rather than an invented text.
    EXPECT_TRUE(
        conn().scalar("SELECT ArabicName FROM " + name("Nationalities-Shomos") + " WHERE NIC_Code = 113").isNull());
}

TEST_P(CompanySchemaTest, DefaultsAndConstraintsHold) {
    createCompanySchema(conn());
    // A unit inserted with its key and type only is free, not rented, offers every period at rate 0
    // and holds one guest of at most one.
    conn().exec("INSERT INTO Units (Hotel_id, Unit_id, Unit_type) VALUES (?, ?, ?)", {1, "101", 1});
    // Read by column name, so the checks below do not depend on the order of the 46 columns.
    db::Recordset u = conn().query("SELECT * FROM Units WHERE Unit_id = ?", {"101"});
    for (const char* zero : {"Status_id", "Bill_id", "Row_id", "Rate_day", "Rate_annual", "CleanStatus_ID"})
        EXPECT_EQ(u.field(zero).toInt(), 0) << zero;
    for (const char* one : {"Use_day", "Use_week", "Use_month", "Use_annual", "UCurrCapacity", "UCapacityMax"})
        EXPECT_EQ(u.field(one).toInt(), 1) << one;
    // The zero above was compared through toInt(), which would also accept an integer column; the
    // type is therefore checked on its own.
    EXPECT_EQ(u.field("Bill_id").type(), db::VariantType::Currency);
    EXPECT_TRUE(u.field("Phone_ext").isNull());

    // A stay row with its key, customer and unit charges both end days and counts one guest.
    conn().exec("INSERT INTO Bills_b (Hotel_id, Bill_id, Cust_id, Unit_id) VALUES (?, ?, ?, ?)", {1, 7, 3, "101"});
    db::Recordset b = conn().query("SELECT * FROM Bills_b WHERE Bill_id = ?", {7});
    // The default 0 is part of the key, so a second row for bill 7 that leaves out Row_id collides
    // with this one. The refused insert below relies on it.
    EXPECT_EQ(b.field("Row_id").toInt(), 0);
    EXPECT_EQ(b.field("Calc_First_Day").toInt(), 1);
    EXPECT_EQ(b.field("Calc_last_Day").toInt(), 1);
    EXPECT_EQ(b.field("SCTH_Capacity").toInt(), 1);
    EXPECT_EQ(b.field("Freq").toInt(), 1);

    // Keys and unique indexes refuse a second row; a missing not-null value is refused.
    conn().exec("INSERT INTO secUsers (Hotel_id, User_id, User_name) VALUES (?, ?, ?)", {0, 1, "Admin"});
    conn().exec("INSERT INTO Banks (Hotel_id, Bank_id, Bank_Code) VALUES (?, ?, ?)", {1, 1, "B1"});
    struct Refused {
        const char* sql;
        db::Params params;
    };
    // Each statement breaks one rule and is valid otherwise. The second Admin has a new User_id,
    // so only the unique name can refuse it; the second stay row names another customer, which
    // does not help because Cust_id is not in the key.
    const Refused refused[] = {
        {"INSERT INTO secUsers (Hotel_id, User_id, User_name) VALUES (?, ?, ?)", {0, 2, "Admin"}},  // secUsers_K1
        {"INSERT INTO Banks (Hotel_id, Bank_id, Bank_Code) VALUES (?, ?, ?)", {1, 2, "B1"}},        // Banks_code_1
        {"INSERT INTO Bills_b (Hotel_id, Bill_id, Cust_id) VALUES (?, ?, ?)", {1, 7, 4}},           // key, Row_id 0
        {"INSERT INTO Reservations (Hotel_id, Trans_id, Trans_date, Trans_dateH, Trans_time) VALUES (?, ?, ?, ?, ?)",
         {1, 1, 20240501, 14451023, 900}},  // no Voucher_id
    };
    for (const auto& r : refused) EXPECT_THROW(conn().exec(r.sql, r.params), db::Error) << r.sql;
    // The same user name is free in another hotel.
    EXPECT_NO_THROW(
        conn().exec("INSERT INTO secUsers (Hotel_id, User_id, User_name) VALUES (?, ?, ?)", {1, 2, "Admin"}));
}

TEST_P(CompanySchemaTest, CreationIsAllOrNothing) {
    createCompanySchema(conn());
    // A second creation on the same database is refused before it touches anything.
    try {
        createCompanySchema(conn());
        // Reached only if the second creation returned normally; without it the test would pass
        // when nothing was thrown.
        ADD_FAILURE() << "created twice";
    } catch (const db::Error& e) {
        // The wording is checked because an engine's complaint about an existing table would be a
        // db::Error as well. It shows that the refusal came from the check made beforehand and not
        // from a statement that failed.
        EXPECT_NE(std::string(e.what()).find("already holds"), std::string::npos) << e.what();
    }
    // Had the seed been written a second time, or the tables been cleared by the refusal, this
    // count would no longer be 11.
    EXPECT_EQ(count("VoucherTypes"), 11);
    EXPECT_EQ(conn().tables().size(), std::size(kTables) + 1);  // the board's change marks too
    EXPECT_NO_THROW(createSchemaRoutines(conn()));              // replacing the routines is harmless

    // A failure half-way (an index name already taken) leaves no table behind.
    TestDatabase other(GetParam());
    // Tables and indexes share one set of names on both engines, so this table stands in the way
    // of the index Damage_Key_2 on Damages, while no company table has that name.
    other.conn().exec("CREATE TABLE Damage_Key_2 (x INTEGER)");
    EXPECT_THROW(createCompanySchema(other.conn()), db::Error);
    // The one table left is the blocking one, made before the creation began and therefore not
    // part of what is undone.
    EXPECT_EQ(other.conn().tables().size(), 1u);
    // A transaction left open after the failure would swallow the caller's next statements into
    // work that was never meant to be committed.
    EXPECT_FALSE(other.conn().inTransaction());
}

TEST_P(CompanySchemaTest, RoutinesGiveTheSameResultsOnBothEngines) {
    createCompanySchema(conn());
    struct Case {
        const char* call;
        db::Params args;
        // Its type chooses the comparison in the loop below: null, integer or text. The expected
        // value therefore has to be written in the type the routine returns.
        Variant want;
    };
    // For the time routines the second argument selects the 12-hour form and the third the
    // language of its suffix. Minutes and hhmm differ: 750 minutes is 12 * 60 + 30, so 12:30,
    // while 1405 is already 14 hours and 5 minutes, shown as 02:05 with the suffix. Days count
    // from Saturday as 1, so Wednesday is 5, and an impossible date gives day 0. In the date
    // routines the last or middle 1 in DateDayNo and DateDayName marks a Hijri date.
    const Case cases[] = {
        {"DayName(?, ?)", {1, 0}, "Saturday"},
        {"DayName(?, ?)", {7, 1}, "الجمعة"},
        {"DayName(?, ?)", {8, 0}, ""},
        {"DayName(?, ?)", {1, 2}, ""},
        {"DayName(?, ?)", {Variant(), 0}, Variant()},
        // Minutes from midnight.
        {"sp_MinIndexToTimeStr(?, ?, ?)", {750, 1, 0}, "12:30p"},
        {"sp_MinIndexToTimeStr(?, ?, ?)", {30, 0, 0}, "00:30"},
        {"sp_MinIndexToTimeStr(?, ?, ?)", {0, 1, 0}, ""},
        // hhmm times, as the time columns hold them.
        {"sp_IntToTimeStr(?, ?, ?)", {1230, 1, 0}, "12:30p"},
        {"sp_IntToTimeStr(?, ?, ?)", {1405, 1, 1}, "02:05م"},
        {"sp_IntToTimeStr(?, ?, ?)", {930, 1, 1}, "09:30ص"},
        {"sp_IntToTimeStr(?, ?, ?)", {1405, 0, 0}, "14:05"},
        {"sp_IntToTimeStr(?, ?, ?)", {30, 0, 0}, "00:30"},
        {"sp_IntToTimeStr(?, ?, ?)", {0, 1, 0}, ""},
        {"sp_IntToTimeStr(?, ?, ?)", {-5, 0, 0}, ""},
        {"IntToDateStr(?, ?)", {20230719, 0}, "19-07-2023"},
        {"IntToDateStr(?, ?)", {20230719, 1}, "2023-07-19"},
        {"IntToDateStr(?, ?)", {14450102, 1}, "1445-01-02"},
        {"IntToDateStr(?, ?)", {0, 0}, ""},
        // Weekdays: Gregorian and tabular Hijri twins of the same days agree.
        {"DateDayNo(?, ?)", {20230721, 0}, 7},  // a Friday
        {"DateDayNo(?, ?)", {20230722, 0}, 1},  // a Saturday
        {"DateDayNo(?, ?)", {20230719, 0}, 5},
        {"DateDayNo(?, ?)", {14450102, 1}, 5},  // 2023-07-19
        {"DateDayNo(?, ?)", {14450902, 1}, 3},  // 2024-03-11, a Monday
        {"DateDayNo(?, ?)", {13000101, 1}, 1},  // 1882-11-11, a Saturday
        {"DateDayNo(?, ?)", {14991230, 1}, 6},  // 2076-11-26, a Thursday (30 days in a leap year's last month)
        {"DateDayNo(?, ?)", {14441230, 1}, 0},  // that month has 29 days in 1444
        {"DateDayNo(?, ?)", {20240229, 0}, 6},
        {"DateDayNo(?, ?)", {20230229, 0}, 0},
        {"DateDayNo(?, ?)", {0, 0}, 0},
        {"DateDayName(?, ?, ?)", {20230719, 0, 0}, "Wednesday"},
        {"DateDayName(?, ?, ?)", {14450102, 1, 1}, "الاربعاء"},
        {"DateDayName(?, ?, ?)", {20231345, 0, 0}, ""},
    };
    for (const auto& c : cases) {
        Variant got = conn().scalar(std::string("SELECT ") + c.call, c.args);
        // Tested before the text comparison because null and an empty text are different answers:
        // DayName gives null for a null day but an empty text for day 8.
        if (c.want.isNull()) {
            EXPECT_TRUE(got.isNull()) << c.call << " gave " << got.toString();
        } else if (c.want.type() == db::VariantType::Int) {
            // The rendered statement is added because many cases share the same call text and
            // differ only in their arguments.
            EXPECT_EQ(got.toInt(), c.want.toInt()) << c.call << " " << renderStatement(c.call, c.args);
        } else {
            EXPECT_EQ(got.toString(), c.want.toString()) << renderStatement(c.call, c.args);
        }
    }
    // Literals and SMALLINT columns reach the same functions; the English day names are the seed's.
    EXPECT_EQ(conn().scalar("SELECT sp_IntToTimeStr(1230, 1, 0)").toString(), "12:30p");
    // LDays holds seven rows, so a count of 7 means that the routine and the seeded English name
    // agree for each day.
    EXPECT_EQ(conn().scalar("SELECT COUNT(*) FROM LDays WHERE DayName(Day_id, 0) = Name_e").toInt(), 7);
}

// Supplies the engine names that reach the fixture through GetParam(); without an instantiation
// the TEST_P bodies above would not run.
VW_INSTANTIATE_ENGINES(CompanySchemaTest);
