#pragma once

// The Excel export: the user chooses, orders and renames the columns of a data set in a field
// chooser, then the chosen columns of every row are written as an Excel 2.1 worksheet and shown
// through the report output's file view.

#include <string>

#include "platform/db/recordset.h"

// Opens the field chooser over the rows and returns at once; the export runs when the chooser closes
// with OK. FileName is a file name of the session's cache folder (only its last part counts);
// LayoutName names the chooser's saved choice, "Reports/" + LayoutName + ".Xml" of the files folder.
void DataSetToXLS(db::Recordset DataSet, const std::string& FileName, const std::string& LayoutName);
