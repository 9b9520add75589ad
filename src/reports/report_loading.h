#pragma once

// Report layouts are files, not code: "Reports/" under the session's files folder holds one .fr3
// file per report, with an English variant beside the Arabic one. Every print form loads its
// layout through LoadReport, which picks the variant of the language, loads it and sets the
// variables that every layout's header and footer use (the firm's names, addresses, phone line,
// the program's name, the receipts' footers, the social-media accounts).
//
//     report::Report rep;
//     rep.setDataSet("db", std::move(voucher));
//     if (!LoadReport(rep, "402-1")) return;          // the box is shown already
//     rep.setVariable("_Words", words);
//     DataFrTools().MyFrxShow(rep.prepare());

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/variant.h"
#include "platform/report/report.h"
#include "session/settings.h"

class TUniMainModule;

// Extra report variables: names with their text values, set after the header ones in this order.
using TReportVarList = std::vector<std::pair<std::string, std::string>>;

// Which layout variant LoadReport opens.
enum TReportLoadMode {
    rlmSession = 0,  // the session's language
    rlmArabic = 1,   // the plain layout
    rlmEnglish = 2,  // the English variant
};

// The layout file of a report in a folder. The plain "<name>.fr3" for rlmArabic and for rlmSession
// in an Arabic session; otherwise "<name>_e.fr3", else "<name>e.fr3", else the plain one. Found
// becomes false when the wanted file does not exist and the plain one is taken instead (it is left
// as the caller set it otherwise). File names match without regard to case, so a catalogue key in
// capitals finds its file. A name that is not a plain file name gives an empty path.
std::filesystem::path ChooseReportFile(const std::filesystem::path& folder, std::string_view reportName, int mode,
                                       bool arabicSession, bool& found);

// Loads the layout of the session's files folder into Rep (its variables start afresh; its data
// sets stay), sets the header and extra variables and answers the header names and tax settings
// on value requests (a form with its own value handler sets it afterwards and falls back to
// SetReportHeaderValue). A layout that cannot be loaded shows "Can't load report file." with the
// file's name (its folder and the reason go to the daily log) and returns false.
bool LoadReport(report::Report& Rep, std::string_view ReportName, const TReportVarList& Extra, bool& Found,
                int Mode = rlmSession);
bool LoadReport(report::Report& Rep, std::string_view ReportName, const TReportVarList& Extra = {},
                int Mode = rlmSession);

// The phone line of the header: "Phone: " + phone, and when there is a fax, two blanks (only after
// a phone) and "Fax: " + fax; in Arabic "هاتف: " and "فاكس: ". Blank values leave their part out.
std::string ReportPhoneLine(const TFirmInfo& firm, bool arabic);

// The header variables of a settings record, in the order they are set.
std::vector<std::pair<std::string, db::Variant>> ReportHeaderVariables(const TAppSetupDataRec& setup);
// Sets the header variables, then the extra ones. The report name is not used.
void SetReportHeader(report::Report& Rep, const TAppSetupDataRec& setup, const TReportVarList& Extra);
// Dates and times on the print as the session's screens write them.
void SetReportClock(report::Report& Rep, const TUniMainModule& m);
void SetReportHeader(report::Report& Rep, std::string_view ReportName, const TReportVarList& Extra);

// The value of a header name (exact, case-sensitive) or of "Taxpercentage", "Taxpercentage2",
// "TaxbaladyPercent" (numbers) and "VatNumber"; nothing for any other name.
std::optional<db::Variant> ReportHeaderValue(const TAppSetupDataRec& setup, std::string_view name);
// The same from the session's settings; nothing outside a session.
std::optional<db::Variant> SetReportHeaderValue(std::string_view name);

// Layout adaptation by report language: an Arabic report reads right to left, an English one is
// the Arabic drawing mirrored.
void MarkLayoutRightToLeft(report::Report& Rep);
void MirrorLayout(report::Report& Rep);

// In place of a layout designer: the browser gets a copy of the layout file of the session's language
// (a missing file is told), which an administrator edits on his own machine.
void OfferReportLayout(std::string_view layout);
