/*
 * Turns a prepared report, whose texts have only positions, into CSV text and writes it to a file.
 * renderCsv rebuilds the table page by page: it sorts the texts from top to bottom, cuts them into
 * rows, orders each row from left to right and passes the cells through csvField. Cells follow one
 * another in that order and are not aligned to common columns. The remaining functions make
 * time-stamped names for output files.
 */
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string_view>

#include "platform/report/errors.h"
#include "platform/report/export.h"

namespace report {

namespace {

// Texts whose tops lie this close belong to one row.
constexpr double kRowTolerance = 2.0;

// A number as a report prints it: a sign, digits, group separators, one decimal point.
bool plainNumber(std::string_view text) {
    // "-1,234.50" passes. "-" fails for want of a digit, "1.2.3" at its second point, and "-1+2"
    // at the inner sign.
    std::size_t i = (text.starts_with('-') || text.starts_with('+')) ? 1 : 0;
    bool digit = false, point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else if (c != ',') {
            return false;
        }
    }
    return digit;
}

std::string csvField(const std::string& raw, char sep) {
    // A spreadsheet runs a cell that starts with one of these as a formula: a guest named
    // "=HYPERLINK(...)" must stay a name. A quote in front makes it text; numbers are left alone.
    std::string text = raw;
    // The mark goes in before the quoting below, so it ends up inside the quotes. "-12.50" stays
    // as it is, while "-x" becomes "'-x".
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos &&
        !plainNumber(text))
        text.insert(text.begin(), '\'');
    if (text.find_first_of(std::string{sep, '"', '\n', '\r'}) == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        // A quote inside a quoted field is doubled: with ";" as separator, a"b;c is written as
        // "a""b;c".
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::string renderCsv(const PreparedReport& report, const CsvOptions& options) {
    std::string out;
    if (options.byteOrderMark) out = "\xEF\xBB\xBF";
    for (const PreparedPage& page : report.pages) {
        std::vector<const TextItem*> texts = page.texts();
        // The scan below only extends a row over neighbours, so it relies on this order.
        std::stable_sort(texts.begin(), texts.end(),
                         [](const TextItem* a, const TextItem* b) { return a->rect.top < b->rect.top; });
        std::size_t i = 0;
        while (i < texts.size()) {
            // The row is measured from its first text and does not drift. Tops of 10, 11.5 and 13
            // give one row with the first two, since 13 lies beyond 10 + 2, and a new row from 13.
            double rowTop = texts[i]->rect.top;
            std::size_t j = i;
            while (j < texts.size() && texts[j]->rect.top <= rowTop + kRowTolerance) ++j;
            std::vector<const TextItem*> row(texts.begin() + static_cast<std::ptrdiff_t>(i),
                                             texts.begin() + static_cast<std::ptrdiff_t>(j));
            std::stable_sort(row.begin(), row.end(),
                             [](const TextItem* a, const TextItem* b) { return a->rect.left < b->rect.left; });
            std::vector<std::string> cells;
            bool anyText = false;
            for (const TextItem* t : row) {
                cells.push_back(visibleText(t->text));
                anyText = anyText || !cells.back().empty();
            }
            // A row with no visible text is dropped, but an empty cell beside a filled one is
            // kept, so its separator still holds the place.
            if (anyText) {
                for (std::size_t k = 0; k < cells.size(); ++k) {
                    if (k) out += options.separator;
                    out += csvField(cells[k], options.separator);
                }
                out += "\r\n";
            }
            i = j;
        }
    }
    return out;
}

void exportCsv(const PreparedReport& report, const std::filesystem::path& file, const CsvOptions& options) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    std::string text = renderCsv(report, options);
    if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    // Checked after close, because buffered data may fail to reach the disk only then. A file that
    // could not be opened ends up here too.
    if (!out) throw Error("Can't write report file " + file.filename().string());
}

std::string outputFileName(std::string_view extension, int hour, int minute, int second, int millisecond) {
    char buf[32];
    // 9:05:07 and 42 ms give "R-090507.042". The extension is added as it is, so it must bring its
    // own dot.
    std::snprintf(buf, sizeof buf, "R-%02d%02d%02d.%03d", hour, minute, second, millisecond);
    return std::string(buf) + std::string(extension);
}

std::string outputFileName(std::string_view extension) {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    // Taken from the same clock reading as the seconds, so the two parts of the name belong
    // together.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return outputFileName(extension, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
}

std::filesystem::path outputPath(const std::filesystem::path& cacheFolder, std::string_view extension) {
    return cacheFolder / outputFileName(extension);
}

}  // namespace report
