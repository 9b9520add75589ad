#pragma once

// TTable_Operation: the description of one table's columns (TbSchema), kept in a temporary file, the
// DDL that creates or alters the table on either engine, and a table's rows exchanged as a data file.
//
// Files are XML in the data-packet form of a client data set:
//
//   <DATAPACKET Version="2.0">
//     <METADATA><FIELDS><FIELD attrname="COLUMN_NAME" fieldtype="string" WIDTH="30"/>...</FIELDS></METADATA>
//     <ROWDATA><ROW COLUMN_NAME="Hotel_id" .../>...</ROWDATA>
//   </DATAPACKET>
//
// A missing attribute of a ROW is a null. The schema file holds TbSchema; a data file holds the rows of
// one table with the table's columns as fields. Temporary files go to the folder "Temp" of the
// program's folder under names made of 32 random hexadecimal digits (GenFilename).
//
// The DDL is rendered through the company schema's model (schema.h), so one description gives the
// text of each engine. Table and column names are checked (IsSchemaToolName) before they reach any
// SQL text; a description holding another name is refused with std::invalid_argument.

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/connection.h"

// One row of TbSchema: one column of the described table.
struct TSchemaRow {
    int Field_id = 0;
    std::string DOMAIN_NAME;
    std::string COLUMN_NAME;
    int DATA_TYPE = 0;  // the data type code of the type table (GetFieldDataType)
    int CHARACTER_MAXIMUM_LENGTH = 0;
    int NUMERIC_PRECISION = 0;
    int NUMERIC_SCALE = 0;
    bool IsImage = false;
    bool ISUnique = false;

    bool operator==(const TSchemaRow&) const = default;
};

// Names a described table or column may have: a letter or "_" first, then letters, digits, "_" or
// "-", at most 60 characters.
bool IsSchemaToolName(std::string_view name);

class TTable_Operation {
public:
    TTable_Operation() = default;

    std::vector<TSchemaRow> TbSchema;
    // The current row: the SQL generators work from it to the last.
    std::size_t RecNo = 0;
    // The last temporary file used.
    std::string Schema_FileName;

    // A new name of 32 hexadecimal digits. FullPath: the program's folder + "Temp/" + the digits +
    // Ext (the folder is made when missing); otherwise the digits alone.
    static std::string GenFilename(std::string_view Ext, bool FullPath);
    // The name of a data type code ("VarChar", "Integer", "MONEY"...; "<Unknown>" for others).
    static std::string GetFieldDataType(int FieldType);
    // Copies the stream from its position into a new file, which must not exist yet. Throws
    // std::runtime_error.
    static void CopyStreamToFile(std::istream& sStream, const std::string& DstFile);

    // TbSchema from a field list: a record set with Field_name, Data_type (0 text, 1 whole number,
    // 2 date, 3 time, 4 Boolean, 5 automatic number, 6 binary, 7 money), FSize, Field_id, IsImage and
    // Duplicate (0: values must be unique). False when a row has an unknown type code or name.
    bool GenerateSchemaDataSet(const db::Recordset& fieldList);
    // The same from a field list kept in a data-packet file.
    bool GenerateSchemaDataSetFromXMLFile(const std::string& XMLFileName);
    // TbSchema from the columns of a table of the database (types, text lengths, single-column
    // unique indexes). False when the table has no columns.
    bool LoadTableSchemaFromTable(db::Connection& conn, std::string_view TableName);
    // Saves TbSchema under a new temporary name; returns it (also kept in Schema_FileName).
    std::string SaveSchemaTO_Xml_File();
    // Copies the stream into a new temporary file and loads TbSchema from it; false when it is no
    // schema file.
    bool LoadTableSchema(std::istream& XMLStream);

    // The index that makes the column unique: its name and isUnique when the table has a unique or
    // primary index on that column alone; else empty and false.
    static std::string CheckIf_FieldIs_Unique(db::Connection& DBConn, std::string_view TableName,
                                              std::string_view FieldName, bool& isUnique);

    // "CREATE TABLE" for the engine, then a unique index (table_column_Ko) for every unique column;
    // each statement ends with ";" and a line break. Empty for an empty description.
    std::string GenerateSChemaSQLText(std::string_view TBName, db::Engine engine) const;
    // What makes the existing table match the description on the connection's engine: "ADD COLUMN"
    // for a column it lacks, a change of type for one it has (the server engine only: the file
    // engine's columns take any type), and the missing unique indexes.
    std::string GenerateSChemaUpdateSQLText(db::Connection& DBConn, std::string_view TBName) const;
    // DeletedField: names separated by "|", each one the table has is dropped; FieldNameChange: pairs
    // "old.new" separated by "|", each renamed.
    static std::string GenerateDeleteRenameSQLText(db::Connection& DBConn, std::string_view TBName,
                                                   std::string_view DeletedField, std::string_view FieldNameChange);

    // Appends the rows of a data file to the table. With TableExist the column "AutoNo" is not taken
    // from the file but numbered on from the table's largest; every other field goes into the column
    // of its name (fields the table lacks are skipped). User_ID, Card_Date (today) and Print_count (0)
    // are set where the table has them. A failing row ends the copy; the rows before it stay. Throws
    // std::invalid_argument for a bad table name; false when the file cannot be read.
    bool MigrateDataFromXML(std::string_view TableName, std::istream& XMLStream, db::Connection& DBConn, int UserId,
                            bool TableExist);
    // Writes the rows of a table as a data file.
    static void SaveTableDataToXml(db::Connection& DBConn, std::string_view TableName, std::ostream& out);

    // The field list of the schema (Schema_FileName when there is one, else TbSchema): Field_name,
    // Data_type, FSize, ISIMAge, Design_order, Field_ID and Duplicate. Saves it under a new temporary
    // name and returns that name.
    std::string GenerateDataSetFromSchema(db::Recordset& db);
};
