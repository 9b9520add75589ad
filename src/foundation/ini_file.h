#pragma once

// INI files with the Windows rules the system relies on: sections and keys are found without
// regard to case, blanks around names and values are dropped, lines starting with ";" are comments,
// the first of two equal keys wins, and a missing file reads as empty.
//
// Every read goes to the file (no cache). Every write takes one process-wide lock, re-reads the
// file, changes it and replaces it atomically (a temporary file in the same folder, then a rename),
// so sessions that write the same file at the same time lose no key. Files are written readable by
// their owner only, because some hold connection credentials.

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/variant.h"

// Writes the whole file through a temporary file in its folder and a rename, readable by its owner
// only: a reader sees the old content or the new, never a part. Throws std::system_error.
void ReplaceFileAtomically(const std::string& path, std::string_view data);

class IniFile {
public:
    explicit IniFile(std::string fileName) : fileName_(std::move(fileName)) {}
    const std::string& FileName() const { return fileName_; }

    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    // The number of the value; the default when the key is missing or not a whole number.
    std::int64_t ReadInteger(std::string_view section, std::string_view key, std::int64_t defaultValue) const;
    // "1"/"0" and "True"/"False" (any case); the default for anything else.
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
    // ReadString, and when the key is missing its default is written back.
    std::string ReadStringOrWrite(std::string_view section, std::string_view key, std::string_view defaultValue);

    // Creates the file and the section when missing. Line breaks in any part, "=" in a key, a key
    // starting with "[" or ";", and "]" in a section name are refused with std::invalid_argument,
    // so no value can add keys or sections of its own. A file that cannot be written throws std::system_error.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, std::int64_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value);  // "1" / "0"

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    std::vector<std::string> ReadSections() const;
    std::vector<std::string> ReadSection(std::string_view section) const;  // the keys, in file order
    std::vector<std::pair<std::string, std::string>> ReadSectionValues(std::string_view section) const;
    void EraseSection(std::string_view section);
    void DeleteKey(std::string_view section, std::string_view key);

private:
    // Writes the value; with `existing` given, only when the key is missing (else its value is
    // returned there). True when the file was written.
    bool write(std::string_view section, std::string_view key, std::string_view value, std::string* existing);
    std::string fileName_;
};

// The text an INI value is written as: Booleans as "True"/"False", numbers in decimal, variants by
// VarToText.
std::string IniValueText(const db::Variant& v);
inline std::string IniValueText(bool v) {
    return v ? "True" : "False";
}
inline std::string IniValueText(const char* v) {
    return v;
}
inline std::string IniValueText(std::string_view v) {
    return std::string(v);
}
inline std::string IniValueText(const std::string& v) {
    return v;
}
template <std::integral T>
requires(!std::same_as<T, bool>) std::string IniValueText(T v) {
    return std::to_string(v);
}

// The program INI file (ProgramIniFile()): the key's text, or the default as text when the file or
// the key is missing.
db::Variant ReadIniText(std::string_view section, std::string_view key, const std::string& defaultText);
void WriteIniText(std::string_view section, std::string_view key, const std::string& text);

template <class T>
db::Variant ReadIniValue(std::string_view section, std::string_view key, const T& defaultValue) {
    return ReadIniText(section, key, IniValueText(defaultValue));
}
template <class T>
void WriteIniValue(std::string_view section, std::string_view key, const T& value) {
    WriteIniText(section, key, IniValueText(value));
}
