// INI files: the program's own settings file and the start folders' files, which people edit by hand.
// The input is the file; its last line, split at tabs, names a section, a key and a value to write.

#include <algorithm>
#include <stdexcept>

#include "foundation/ini_file.h"
#include "foundation/text_utils.h"
#include "fuzz_support.h"

namespace {

bool hasSection(const std::vector<std::string>& sections, std::string_view name) {
    return std::any_of(sections.begin(), sections.end(), [&](const std::string& s) { return SameText(s, name); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::bytes(data, size);
    // Only the first byte order mark is dropped, and a write does not keep it: after a write a second
    // one becomes the first and the line behind it changes. No editor writes two.
    if (text.starts_with("\xEF\xBB\xBF\xEF\xBB\xBF")) return 0;
    static const std::string path = (fuzz::scratchFolder() / "fuzz.ini").string();
    fuzz::writeFile(path, text);
    IniFile ini(path);

    // What a section lists is what a key reads: the first of two equal keys in both.
    const std::vector<std::string> before = ini.ReadSections();
    for (const std::string& section : before) {
        fuzz::require(ini.SectionExists(section), "a listed section exists");
        for (const auto& [key, value] : ini.ReadSectionValues(section)) {
            fuzz::require(ini.ValueExists(section, key), "a listed key exists");
            fuzz::require(ini.ReadString(section, key, "\x01") == value, "a listed key reads as listed");
            (void)ini.ReadInteger(section, key, -1);
            (void)ini.ReadBool(section, key, false);
        }
    }

    const std::string_view last =
        text.substr(text.find_last_of('\n') == std::string_view::npos ? 0 : text.find_last_of('\n') + 1);
    std::vector<std::string> parts = {"Fuzz", "Key", "Value"};
    std::size_t at = 0;
    for (std::size_t i = 0; i < 3 && at <= last.size(); ++i) {
        const std::size_t tab = last.find('\t', at);
        parts[i] = std::string(last.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at));
        if (tab == std::string_view::npos) break;
        at = tab + 1;
    }
    // Callers name sections and keys without surrounding blanks.
    const std::string section = Trim(parts[0]), key = Trim(parts[1]), value = parts[2];
    try {
        ini.WriteString(section, key, value);
    } catch (const std::invalid_argument&) {
        return 0;
    }
    // A written key reads back, and writing never adds a section other than its own.
    fuzz::require(ini.ReadString(section, key, "\x01") == Trim(value), "a written key reads back");
    for (const std::string& s : ini.ReadSections())
        fuzz::require(hasSection(before, s) || SameText(s, section), "a write adds no other section");
    for (const std::string& s : before) fuzz::require(ini.SectionExists(s), "a write keeps every section");
    ini.DeleteKey(section, key);
    ini.EraseSection(section);
    fuzz::require(!ini.SectionExists(section), "an erased section is gone");
    return 0;
}
