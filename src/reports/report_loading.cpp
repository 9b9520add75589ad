/*
 * Finds the layout file for a report name and the session's language, loads it into a report and
 * fills in the hotel's header values. LoadReport takes the path from ChooseReportFile, parses it,
 * then sets the variables, the handler for further names and the date and time texts, in that
 * order. A layout that cannot be loaded is logged and shown to the user, and the caller gets
 * false. OfferReportLayout makes the same file choice but sends the browser a copy instead of
 * loading it.
 */
#include "reports/report_loading.h"

#include <system_error>

#include "foundation/daily_log.h"
#include "foundation/paths.h"
#include "foundation/text_utils.h"
#include "platform/report/errors.h"
#include "platform/web/web.h"
#include "session/lang_boxes.h"
#include "session/main_module.h"
#include "session/session_text.h"

namespace fs = std::filesystem;

namespace {

// A report name from a catalogue key or a print form; it names a file of the folder and nothing
// else, so separators and dot names are refused.
bool IsPlainReportName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The explicit length 3 keeps the NUL byte among the refused characters; without it the view
    // would end at the backslash.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// The file of that name in the folder, the exact spelling first, then without regard to case.
std::optional<fs::path> FindLayoutFile(const fs::path& folder, const std::string& fileName) {
    std::error_code ec;
    fs::path exact = folder / fileName;
    if (fs::is_regular_file(exact, ec)) return exact;
    // An unreadable or missing folder sets ec, so the loop is skipped and the result is nullopt
    // instead of an exception.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string candidate = it->path().filename().string();
        if (SameText(candidate, fileName) && it->is_regular_file(ec)) return it->path();
    }
    return std::nullopt;
}

std::string AppNameText() {
    // The program's base name without its folder: the server's folder has no place on a receipt.
    return fs::path(ProgramBaseName()).filename().string();
}

}  // namespace

// An explicit Arabic or English mode wins over the session's language; another mode follows the
// session. For "Daily" in English the search tries Daily_e.fr3, then Dailye.fr3, then falls back
// to Daily.fr3 with found set to false. found is only ever cleared here, so the caller must set it
// to true first. A refused name returns an empty path.
fs::path ChooseReportFile(const fs::path& folder, std::string_view reportName, int mode, bool arabicSession,
                          bool& found) {
    if (!IsPlainReportName(reportName)) {
        found = false;
        return {};
    }
    const std::string name(reportName);
    std::vector<std::string> wanted;
    if (mode == rlmArabic || (mode != rlmEnglish && arabicSession))
        wanted = {name + ".fr3"};
    else
        wanted = {name + "_e.fr3", name + "e.fr3"};
    for (const std::string& fileName : wanted)
        if (auto file = FindLayoutFile(folder, fileName)) return *file;
    found = false;
    if (auto plain = FindLayoutFile(folder, name + ".fr3")) return *plain;
    // No file matched, but the path is still returned so that the failed load can name it in the
    // log.
    return folder / (name + ".fr3");
}

// On failure the report's variables, value handler and clock texts stay untouched, so a caller
// must stop when this returns false.
bool LoadReport(report::Report& Rep, std::string_view ReportName, const TReportVarList& Extra, bool& Found, int Mode) {
    TUniMainModule& m = UniMainModule();
    const fs::path folder = fs::path(m.FilesPath) / "Reports";
    const fs::path file = ChooseReportFile(folder, ReportName, Mode, m.IsRTL, Found);
    try {
        // Thrown inside the try so that a refused name takes the same log and message route as an
        // unreadable file.
        if (file.empty()) throw report::LoadError(std::string(ReportName), "not a plain file name");
        Rep.setLayout(report::Layout::fromFile(file));
    } catch (const std::exception& e) {
        const auto* loadError = dynamic_cast<const report::LoadError*>(&e);
        WriteAppLog(m.FilesPath, "LoadReport:" + (file.empty() ? std::string(ReportName) : file.string()) + ": " +
                                     (loadError ? loadError->reason() : std::string(e.what())));
        ShowMsg(PickLangText(report::LoadError::kEnglish, report::LoadError::kArabic) + "\r\n" +
                std::string(ReportName) + ".fr3");
        return false;
    }
    // Clearing comes before the header is set; the other way round it would wipe the values just
    // given.
    Rep.clearVariables();
    SetReportHeader(Rep, m.SetupData, Extra);
    // The tax percentages and the VAT number are not among the variables set above; this handler
    // answers them by name.
    Rep.onValueRequest(SetReportHeaderValue);
    SetReportClock(Rep, m);
    return true;
}

// Both functions keep a reference to m, so the session's module must outlive their use by the
// report.
void SetReportClock(report::Report& Rep, const TUniMainModule& m) {
    Rep.setClockTexts({[&m](int date) { return DateIntToDashText(m, date); },
                       [&m](int time) { return TimeIntToSessionText(m, time); }});
}

bool LoadReport(report::Report& Rep, std::string_view ReportName, const TReportVarList& Extra, int Mode) {
    bool found = true;
    return LoadReport(Rep, ReportName, Extra, found, Mode);
}

// Phone "12" and fax "34" give "Phone: 12  Fax: 34" in English. The two spaces are added only when
// a phone precedes the fax, and the line is empty when both are.
std::string ReportPhoneLine(const TFirmInfo& firm, bool arabic) {
    std::string line;
    if (!IsEmptyText(firm.Phone)) line = (arabic ? "هاتف: " : "Phone: ") + firm.Phone;
    if (!IsEmptyText(firm.Fax)) {
        if (!line.empty()) line += "  ";
        line += std::string(arabic ? "فاكس:" : "Fax:") + " " + firm.Fax;
    }
    return line;
}

// Each value is listed under the several spellings a layout may use. Names with an extra "e" at
// the end carry the English fields, and Phonee the English phone line.
std::vector<std::pair<std::string, db::Variant>> ReportHeaderVariables(const TAppSetupDataRec& setup) {
    const TFirmInfo& firm = setup.FirmInfo;
    std::vector<std::pair<std::string, db::Variant>> vars;
    auto add = [&](std::initializer_list<const char*> names, const std::string& value) {
        for (const char* n : names) vars.emplace_back(n, db::Variant(value));
    };
    add({"FirmName", "FirmName_", "_FirmName"}, firm.FirmName);
    add({"Address", "_Address", "Address_"}, firm.Address);
    add({"FirmNamee", "FirmNamee_", "_FirmNamee"}, firm.FirmNameE);
    add({"Addresse", "_Addresse", "Addresse_"}, firm.AddressE);
    add({"Snapchat"}, setup.Snapchat);
    add({"Instagram"}, setup.Instagram);
    add({"WhatsApp"}, setup.WhatsApp);
    add({"Phone", "_Phone", "Phone_"}, ReportPhoneLine(firm, true));
    add({"Phonee", "_Phonee", "Phonee_"}, ReportPhoneLine(firm, false));
    add({"AppName", "_AppName", "AppName_"}, AppNameText());
    const TCreditFooter& cr = firm.CRFooter;
    const TDebitsFooter& deb = firm.DebFoorer;
    const std::string* credits[] = {&cr.Footer1, &cr.Footer2, &cr.Footer3, &cr.Footer4, &cr.Footer5};
    const std::string* debits[] = {&deb.Footer1, &deb.Footer2, &deb.Footer3, &deb.Footer4, &deb.Footer5};
    // The index is shifted by one, so the names run from CRFooter1 to CRFooter5, and the debit
    // footers likewise.
    for (int i = 0; i < 5; ++i) vars.emplace_back("CRFooter" + std::to_string(i + 1), db::Variant(*credits[i]));
    for (int i = 0; i < 5; ++i) vars.emplace_back("DebFooter" + std::to_string(i + 1), db::Variant(*debits[i]));
    return vars;
}

void SetReportHeader(report::Report& Rep, const TAppSetupDataRec& setup, const TReportVarList& Extra) {
    for (auto& [name, value] : ReportHeaderVariables(setup)) Rep.setVariable(name, std::move(value));
    // Extra goes in after the header, so a caller's value for a header name is the later one set.
    for (const auto& [name, value] : Extra) Rep.setVariable(name, db::Variant(value));
}

void SetReportHeader(report::Report& Rep, std::string_view /*ReportName*/, const TReportVarList& Extra) {
    SetReportHeader(Rep, UniMainModule().SetupData, Extra);
}

// Names are compared exactly, case included: "VatNumber" is answered, "vatnumber" gives nullopt.
// The four values tested first are missing from the header list, which is rebuilt for each lookup
// that gets past them.
std::optional<db::Variant> ReportHeaderValue(const TAppSetupDataRec& setup, std::string_view name) {
    if (name == "Taxpercentage") return db::Variant(setup.Taxpercentage);
    if (name == "Taxpercentage2") return db::Variant(setup.Taxpercentage2);
    if (name == "TaxbaladyPercent") return db::Variant(setup.TaxbaladyPercent);
    if (name == "VatNumber") return db::Variant(setup.VatNumber);
    for (auto& [n, value] : ReportHeaderVariables(setup))
        if (n == name) return std::move(value);
    return std::nullopt;
}

// Looks the session up at each call instead of holding on to its setup, and answers nullopt when
// there is no session module.
std::optional<db::Variant> SetReportHeaderValue(std::string_view name) {
    try {
        if (TUniMainModule* m = TryUniMainModule()) return ReportHeaderValue(m->SetupData, name);
    } catch (...) {
        // A value the handler cannot give leaves the variable unknown; the report still prints.
    }
    return std::nullopt;
}

void MarkLayoutRightToLeft(report::Report& Rep) {
    Rep.layout().markRightToLeft();
}

void MirrorLayout(report::Report& Rep) {
    Rep.layout().mirror();
}

void OfferReportLayout(std::string_view layout) {
    TUniMainModule& m = UniMainModule();
    // The designer runs on the user's machine: the browser gets a copy of the layout file.
    bool found = true;
    const fs::path file = ChooseReportFile(fs::path(m.FilesPath) / "Reports", layout, rlmSession, m.IsRTL, found);
    // A refused name arrives here as an empty path, which does not exist, so it ends in the same
    // message as a missing file.
    if (!fs::exists(file)) {
        ShowMsg(PickLangText(report::LoadError::kEnglish, report::LoadError::kArabic) + "\r\n" + std::string(layout));
        return;
    }
    web::WebSession& s = web::session();
    const fs::path copy = s.folder() / file.filename();
    // The copy keeps the layout's own name in the session's folder, so offering the same layout
    // again must overwrite the earlier copy; without the option the second copy would throw.
    fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
    s.download(copy, copy.filename().string());
}
