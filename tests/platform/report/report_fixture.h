#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/report/log.h"
#include "platform/report/prepared.h"
#include "platform/report/report.h"

namespace reporttest {

// A layout with one page: `page` holds page attributes that replace the defaults (A4, margins of
// 10 mm), `bands` the bands.
inline std::string layoutXml(std::string_view bands, std::string_view page = "") {
    std::string attrs(page);
    for (const char* def : {"PaperWidth=\"210\"", "PaperHeight=\"297\"", "LeftMargin=\"10\"", "RightMargin=\"10\"",
                            "TopMargin=\"10\"", "BottomMargin=\"10\""}) {
        std::string name = std::string(def).substr(0, std::string(def).find('=') + 1);
        if (attrs.find(name) == std::string::npos) attrs += std::string(" ") + def;
    }
    return R"(<?xml version="1.0" encoding="utf-8"?><TfrxReport><Datasets><item DataSet="dr1" DataSetName="db"/></Datasets>)"
           R"(<TfrxReportPage Name="Page1" )" +
           attrs + ">" + std::string(bands) + "</TfrxReportPage></TfrxReport>";
}

inline report::Report reportOf(std::string_view bands, std::string_view page = "") {
    return report::Report(report::Layout::fromString(layoutXml(bands, page), "test.fr3"));
}

// The visible texts of a page in drawing order, with the objects that printed them.
inline std::vector<std::pair<std::string, std::string>> textsOf(const report::PreparedPage& page) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const report::TextItem* t : page.texts()) out.emplace_back(t->objectName, report::visibleText(t->text));
    return out;
}

inline std::vector<std::string> textValues(const report::PreparedPage& page) {
    std::vector<std::string> out;
    for (const report::TextItem* t : page.texts()) out.push_back(report::visibleText(t->text));
    return out;
}

// Collects the engine's log lines while it lives.
class LogCapture {
public:
    LogCapture() {
        report::setLogger([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~LogCapture() { report::setLogger({}); }
    bool contains(std::string_view part) const {
        for (auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;
};

inline std::filesystem::path sourceDir() {
    const char* dir = std::getenv("VW_SOURCE_DIR");
    return dir ? std::filesystem::path(dir) : std::filesystem::current_path();
}

}  // namespace reporttest
