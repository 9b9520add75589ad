#pragma once

// What a test of the print gate needs: the gate's settings for the test's length (restored after),
// the shipped layouts a print loads, and the PDFs a session has produced.

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>

#include "session/print_gate.h"

namespace printtest {

class GateSettings {
public:
    GateSettings(std::size_t slots, std::chrono::milliseconds shortWait)
        : slots_(TReportSlot::Capacity()), wait_(TReportSlot::ShortWait()) {
        TReportSlot::SetCapacity(slots);
        TReportSlot::SetShortWait(shortWait);
    }
    ~GateSettings() {
        TReportSlot::SetCapacity(slots_);
        TReportSlot::SetShortWait(wait_);
    }
    GateSettings(const GateSettings&) = delete;
    GateSettings& operator=(const GateSettings&) = delete;

private:
    std::size_t slots_;
    std::chrono::milliseconds wait_;
};

// Shipped layouts into the Reports folder of `files`; false without VW_SOURCE_DIR (the test skips).
inline bool copyLayouts(const std::filesystem::path& files, std::initializer_list<const char*> names) {
    namespace fs = std::filesystem;
    const char* source = std::getenv("VW_SOURCE_DIR");
    if (!source) return false;
    fs::create_directories(files / "Reports");
    for (const char* name : names)
        fs::copy_file(fs::path(source) / "files" / "Reports" / name, files / "Reports" / name,
                      fs::copy_options::overwrite_existing);
    return true;
}

inline int pdfCount(const std::filesystem::path& folder) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) n += e.path().extension() == ".pdf";
    return n;
}

}  // namespace printtest
