#pragma once

#include <stdexcept>
#include <string>

namespace report {

// Any failure of the report engine that the caller should show: a layout that cannot be read, an
// output file that cannot be written, a report that grows beyond its limits.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A layout file that is missing, not XML or not a report. The text names the file without its
// folder, because it reaches the user; the folder and the parser's reason go to the log only.
class LoadError : public Error {
public:
    LoadError(std::string fileName, std::string reason);

    static constexpr const char* kEnglish = "Can't load report file.";
    static constexpr const char* kArabic = "لم يمكن تحميل ملف التقرير.";

    const std::string& fileName() const { return fileName_; }
    const std::string& reason() const { return reason_; }

private:
    std::string fileName_;
    std::string reason_;
};

}  // namespace report
