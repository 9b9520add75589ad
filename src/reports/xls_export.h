#pragma once

// The Excel export: the user chooses, orders and renames the columns of a data set in a field
// chooser, then the chosen columns of every row are written as an Excel 2.1 worksheet and sent
// to the browser as a download.
//
// The chooser's choice is kept per layout name in "Reports/" + LayoutName + ".Xml" of the
// session's files folder, written when the user confirms it and read back at the next opening:
//
//     <ExportFields IgnoreHeaders="0">
//       <Field Sequence="1" Output="1" Expresion="Inv_No" Expresion2="Invoice number"/>
//     </ExportFields>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/db/recordset.h"
#include "platform/web/web.h"

// Opens the field chooser over the rows and returns at once; the export runs when the chooser closes
// with OK. FileName is a file name of the session's cache folder (only its last part counts);
// LayoutName names the chooser's saved choice, "Reports/" + LayoutName + ".Xml" of the files folder.
void DataSetToXLS(db::Recordset DataSet, const std::string& FileName, const std::string& LayoutName);

// One chooser row as the layout file keeps it.
struct TExportFieldRow {
    int Sequence = 0;
    bool Output = true;
    std::string Expresion;   // the data set's field name
    std::string Expresion2;  // the header text
};

// What the chooser hands to the export.
struct TExportChoice {
    std::vector<std::string> Names;
    std::vector<std::string> Headers;
    bool WithHeader = true;
};

// Writes the chosen columns of every row into file: the header row (when WithHeader) in row 0, the
// records from row 1, at most 65535 of them. Returns false, writing nothing, when no column is
// chosen. A name the rows lack, or a failed write, throws web::UserError.
bool WriteXlsExport(db::Recordset& rows, const TExportChoice& choice, const std::filesystem::path& file);

// The layout file of a layout name in the session's files folder; empty for an empty name. A name
// with folder parts is refused (web::UserError).
std::filesystem::path ExportLayoutFile(const std::string& layoutName);

// The rows a layout file keeps, in Sequence order, fitted to the data set: rows of fields it lacks
// are dropped and its fields missing from the file are added at the end, not ticked. A file that
// cannot be read gives the data set's fields afresh.
std::vector<TExportFieldRow> ReadExportLayout(const std::filesystem::path& file, const db::Recordset& rows,
                                              bool& ignoreHeaders);
// Writes the rows; throws web::UserError when the file cannot be written.
void SaveExportLayout(const std::filesystem::path& file, const std::vector<TExportFieldRow>& rows, bool ignoreHeaders);

class TDatasetFieldSelect : public web::Form {
public:
    TDatasetFieldSelect();

    web::Panel& FormCap = add<web::Panel>("FormCap");
    web::Label& lblCap = FormCap.add<web::Label>("lblCap");
    web::Panel& PTools = add<web::Panel>("PTools");
    web::Button& btnFirst = PTools.add<web::Button>("btnFirst");
    web::Button& btnPrior = PTools.add<web::Button>("btnPrior");
    web::Button& btnNext = PTools.add<web::Button>("btnNext");
    web::Button& btnLast = PTools.add<web::Button>("btnLast");
    web::Button& btnToggle = PTools.add<web::Button>("btnToggle");
    web::CheckBox& CbCheckAll = PTools.add<web::CheckBox>("CbCheckAll");
    web::CheckBox& cbIgnoreHeader = PTools.add<web::CheckBox>("cbIgnoreHeader");
    web::Grid& DBGrid = add<web::Grid>("DBGrid");
    web::Panel& PBottom = add<web::Panel>("PBottom");
    web::Button& x11SpeedButton1 = PBottom.add<web::Button>("x11SpeedButton1");
    web::Label& lblGap = PBottom.add<web::Label>("lblGap");
    web::Button& btnOk = PBottom.add<web::Button>("btnOk");
    web::Button& btnCancel = PBottom.add<web::Button>("btnCancel");

    // Sequence, Output, Expresion, Expresion2; kept in Sequence order.
    web::DataSet dbAutoTable;
    // Filled by "Ok".
    TExportChoice Choice;

    // Fills the table from the layout file when there is one, else with every field of the rows.
    void Prepare(db::Recordset rows, std::string fileName, std::string layoutName);
    // The rows as the table holds them, in Sequence order.
    std::vector<TExportFieldRow> Rows();
    // Flips Output of the current row.
    void ToggleCurrent();
    void SetAll(bool output);
    // Builds Choice from the ticked rows, keeps the choice in the layout file and closes with OK.
    void btnOkClick();
    // Deletes the layout file and closes with Cancel; nothing without one.
    void ResetFields();

    db::Recordset& Data() { return data_; }
    const std::string& FileName() const { return fileName_; }

private:
    void resort();

    db::Recordset data_;
    std::string fileName_;
    std::filesystem::path layoutFile_;
};

using TExportCallback = std::function<void(TDatasetFieldSelect& form, int result)>;

// Prepares the session's chooser on the rows and shows it modally; the callback runs when it closes.
void ChooseExportFields(db::Recordset rows, const std::string& fileName, const std::string& layoutName,
                        TExportCallback callback);
