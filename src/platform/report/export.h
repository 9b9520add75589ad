#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/db/variant.h"
#include "platform/report/prepared.h"

namespace report {

struct PdfOptions {
    std::string title = "Vireltan Web";  // the document's title (the caller names the document)
    std::string subject = "Vireltan Web";
    std::string creator = "Vireltan Web";
    std::string author;
};

// Draws the pages with cairo and pango: Arabic shaped, right-to-left memos set right to left,
// fonts embedded. Throws Error when the file cannot be written.
void exportPdf(const PreparedReport& report, const std::filesystem::path& file, const PdfOptions& options = {});
std::string renderPdf(const PreparedReport& report, const PdfOptions& options = {});

struct CsvOptions {
    char separator = ';';
    bool byteOrderMark = true;  // lets spreadsheet programs read the UTF-8 Arabic texts
};

// The texts of the pages as rows: texts whose tops meet form a row (top to bottom), ordered left to
// right within it. Throws Error when the file cannot be written.
void exportCsv(const PreparedReport& report, const std::filesystem::path& file, const CsvOptions& options = {});
std::string renderCsv(const PreparedReport& report, const CsvOptions& options = {});

// "R-" + hhmmss.zzz + extension (".pdf" or ".csv"), by the local clock or the given moment; two
// files made in the same millisecond get the same name, and the later one replaces the earlier.
std::string outputFileName(std::string_view extension);
std::string outputFileName(std::string_view extension, int hour, int minute, int second, int millisecond);
// The same name inside a cache folder.
std::filesystem::path outputPath(const std::filesystem::path& cacheFolder, std::string_view extension);

}  // namespace report
