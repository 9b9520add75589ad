/*
 * Reads and edits INI files as lists of text lines, so comments, blank lines and order survive a
 * change. Each read method loads the file afresh, finds the section's line range and then looks
 * for the key inside it. Each change goes through modify, which holds one mutex while it loads the
 * lines, lets a callback edit them and hands the result to ReplaceFileAtomically. The free
 * functions at the end do the same work on the program's own INI file.
 */
#include "foundation/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "foundation/paths.h"
#include "foundation/text_utils.h"

namespace {

// Being local to the function, the mutex is built on first use, which also covers writes made
// while other static objects are still being constructed.
std::mutex& writeMutex() {
    static std::mutex m;
    return m;
}

struct Parsed {
    std::vector<std::string> lines;
    // One "\r\n" anywhere sets this, and a rewrite then ends all lines that way.
    bool crlf = false;
};

// A missing file gives no lines, so reads fall back to their defaults and a write starts a new
// file.
Parsed readLines(const std::string& path) {
    Parsed p;
    std::ifstream in(path, std::ios::binary);
    if (!in) return p;
    std::stringstream buf;
    buf << in.rdbuf();
    std::string all = buf.str();
    // With the UTF-8 byte order mark left in place, a header on the first line would not begin
    // with "[" and its section would not be found. A rewrite does not put the mark back.
    if (all.size() >= 3 && all.compare(0, 3, "\xEF\xBB\xBF") == 0) all.erase(0, 3);
    p.crlf = all.find("\r\n") != std::string::npos;
    std::size_t start = 0;
    // A line break at the very end adds no empty line: "a=1\r\nb=2\r\n" gives just "a=1" and
    // "b=2".
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        std::string line = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        p.lines.push_back(std::move(line));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return p;
}

// The section name of a "[name]" line.
bool sectionOf(std::string_view line, std::string& name) {
    std::string_view t = TrimView(line);
    if (t.empty() || t.front() != '[') return false;
    auto close = t.find(']');
    // The name starts at position 1, so its length is close - 1: in "[ Main ]" the bracket is at
    // 7, and the six characters between trim to "Main". Without a closing bracket the rest of the
    // line is the name.
    name = Trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    return true;
}

// The key and value of a "key=value" line.
bool entryOf(std::string_view line, std::string& key, std::string& value) {
    std::string_view t = TrimView(line);
    if (t.empty() || t.front() == ';') return false;
    // Only the first "=" separates, so "filter=a=b" has the key "filter" and the value "a=b".
    auto eq = t.find('=');
    if (eq == std::string_view::npos) return false;
    key = Trim(t.substr(0, eq));
    value = Trim(t.substr(eq + 1));
    return !key.empty();
}

// Line range [begin, end) of the first section with the name; begin is the header's line.
bool findSection(const std::vector<std::string>& lines, std::string_view section, std::size_t& begin,
                 std::size_t& end) {
    std::string name;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!sectionOf(lines[i], name) || !SameText(name, section)) continue;
        begin = i;
        // Any header ends the range, even one repeating the same name, so a lookup sees the first
        // of two equal sections and not their union. The scan may overwrite name because the
        // comparison is already done.
        end = i + 1;
        while (end < lines.size() && !sectionOf(lines[end], name)) ++end;
        return true;
    }
    return false;
}

// The line of the first entry with the key inside a section's range.
bool findKey(const std::vector<std::string>& lines, std::size_t begin, std::size_t end, std::string_view key,
             std::size_t& at, std::string* value = nullptr) {
    std::string k, v;
    for (std::size_t i = begin + 1; i < end; ++i) {
        if (entryOf(lines[i], k, v) && SameText(k, key)) {
            at = i;
            if (value) *value = v;
            return true;
        }
    }
    return false;
}

// Refuses characters that would change how the written line is read back, such as a line break
// inside a value starting a new entry.
void checkName(std::string_view what, std::string_view s, std::string_view forbidden) {
    if (s.find_first_of(forbidden) != std::string_view::npos)
        throw std::invalid_argument("INI " + std::string(what) +
                                    " holds a character it cannot hold: " + std::string(s));
}

void writeAtomically(const std::string& path, const Parsed& p) {
    std::string data;
    const char* eol = p.crlf ? "\r\n" : "\n";
    // The last line gets its line ending too, even if the file had none there.
    for (auto& l : p.lines) data += l + eol;
    ReplaceFileAtomically(path, data);
}

// The callback edits the lines and returns whether it changed them; false leaves the file
// untouched. The lock spans reading and replacing, so no other thread's change can slip in between
// and be lost. The mutex is not recursive: a callback that called another writing method would
// block on it.
template <class Change>
void modify(const std::string& path, Change change) {
    std::lock_guard lock(writeMutex());
    Parsed p = readLines(path);
    if (change(p.lines)) writeAtomically(path, p);
}

}  // namespace

void ReplaceFileAtomically(const std::string& path, std::string_view data) {
    static std::atomic<unsigned> counter{0};
    // Process id and counter keep simultaneous writers on different temporary names. The name
    // extends the target's path, which keeps both in one folder, as an atomic rename needs.
    std::string tmp = path + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "Cannot create file \"" + path + "\"");
    std::size_t done = 0;
    while (done < data.size()) {
        // A write may take only part of the data, so the loop continues from done; an interrupted
        // call is repeated.
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // errno is saved first because close and unlink may overwrite it.
            int err = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            throw std::system_error(err, std::generic_category(), "Cannot write file \"" + path + "\"");
        }
        done += static_cast<std::size_t>(n);
    }
    // The data is forced to disk before the rename, so that a crash cannot leave the final name on
    // content that was never stored.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        throw std::system_error(err, std::generic_category(), "Cannot write file \"" + path + "\"");
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        throw std::system_error(err, std::generic_category(), "Cannot replace file \"" + path + "\"");
    }
}

// The default stands in for a missing section or key only; a key with nothing after "=" returns
// the empty text.
std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const {
    Parsed p = readLines(fileName_);
    std::size_t b = 0, e = 0, at = 0;
    std::string value;
    if (findSection(p.lines, section, b, e) && findKey(p.lines, b, e, key, at, &value)) return value;
    return std::string(defaultValue);
}

std::int64_t IniFile::ReadInteger(std::string_view section, std::string_view key, std::int64_t defaultValue) const {
    std::string s = Trim(ReadString(section, key, ""));
    std::int64_t out = 0;
    auto res = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole text must be consumed: "12x" stops at the "x" and gives the default, as do an
    // empty text, a leading "+" and a number beyond 64 bits.
    return (!s.empty() && res.ec == std::errc() && res.ptr == s.data() + s.size()) ? out : defaultValue;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
    std::string s = Trim(ReadString(section, key, ""));
    if (s == "1" || SameText(s, "true")) return true;
    if (s == "0" || SameText(s, "false")) return false;
    return defaultValue;
}

std::string IniFile::ReadStringOrWrite(std::string_view section, std::string_view key, std::string_view defaultValue) {
    std::string found;
    // True means the key was missing and now holds the default; otherwise found has the stored
    // value. Both outcomes are decided under one lock, so threads racing with different defaults
    // agree on the first one written.
    if (write(section, key, defaultValue, &found)) return std::string(defaultValue);
    return found;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    write(section, key, value, nullptr);
}

bool IniFile::write(std::string_view section, std::string_view key, std::string_view value, std::string* existing) {
    checkName("section", section, "\r\n]");
    checkName("key", key, "\r\n=");
    checkName("value", value, "\r\n");
    // This must stay ahead of the next check, since front() needs a non-empty view.
    if (IsEmptyText(key)) throw std::invalid_argument("INI key is empty");
    // Written first on its line, such a key would read back as a section header or a comment.
    if (const std::string_view k = TrimView(key); k.front() == '[' || k.front() == ';')
        throw std::invalid_argument("INI key cannot start with \"" + std::string(1, k.front()) +
                                    "\": " + std::string(k));
    const std::string line = Trim(key) + "=" + Trim(value);
    bool written = false;
    modify(fileName_, [&](std::vector<std::string>& lines) {
        // Stays true except in the one branch that finds a key it must not overwrite.
        written = true;
        std::size_t b = 0, e = 0, at = 0;
        if (!findSection(lines, section, b, e)) {
            // Sets the new section apart with a blank line, unless the file is empty or already
            // ends with one.
            if (!lines.empty() && !IsEmptyText(lines.back())) lines.emplace_back();
            lines.push_back("[" + Trim(section) + "]");
            lines.push_back(line);
            return true;
        }
        if (findKey(lines, b, e, key, at, existing)) {
            if (existing) {  // only a missing key is written
                written = false;
                return false;
            }
            std::string k, v;
            // The line is parsed again to recover the key as the file spells it: writing "HOST"
            // over "Host=a" gives "Host=b".
            entryOf(lines[at], k, v);
            lines[at] = k + "=" + Trim(value);  // the key keeps its spelling
            return true;
        }
        // A new key goes after the section's last non-blank line, keeping the gap before the next
        // header. With the header at 0, an entry at 1, a blank at 2 and the next header at 3,
        // insertAt moves from 3 to 2. The bound b + 1 keeps it below its own header.
        std::size_t insertAt = e;
        while (insertAt > b + 1 && IsEmptyText(lines[insertAt - 1])) --insertAt;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), line);
        return true;
    });
    return written;
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, std::int64_t value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

bool IniFile::SectionExists(std::string_view section) const {
    Parsed p = readLines(fileName_);
    std::size_t b = 0, e = 0;
    return findSection(p.lines, section, b, e);
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
    Parsed p = readLines(fileName_);
    std::size_t b = 0, e = 0, at = 0;
    return findSection(p.lines, section, b, e) && findKey(p.lines, b, e, key, at);
}

std::vector<std::string> IniFile::ReadSections() const {
    Parsed p = readLines(fileName_);
    std::vector<std::string> out;
    std::string name;
    for (auto& l : p.lines) {
        if (!sectionOf(l, name)) continue;
        bool seen = false;
        // Names differing only in case count as one section, listed in the spelling met first.
        for (auto& s : out) seen = seen || SameText(s, name);
        if (!seen) out.push_back(name);
    }
    return out;
}

std::vector<std::string> IniFile::ReadSection(std::string_view section) const {
    std::vector<std::string> keys;
    for (auto& kv : ReadSectionValues(section)) keys.push_back(kv.first);
    return keys;
}

// Follows the lookup rules of ReadString: first section of that name, first of equal keys. The
// pairs therefore match what single reads would return.
std::vector<std::pair<std::string, std::string>> IniFile::ReadSectionValues(std::string_view section) const {
    Parsed p = readLines(fileName_);
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t b = 0, e = 0;
    if (!findSection(p.lines, section, b, e)) return out;
    std::string k, v;
    for (std::size_t i = b + 1; i < e; ++i) {
        if (!entryOf(p.lines[i], k, v)) continue;
        bool seen = false;
        for (auto& kv : out) seen = seen || SameText(kv.first, k);
        if (!seen) out.emplace_back(k, v);
    }
    return out;
}

void IniFile::EraseSection(std::string_view section) {
    modify(fileName_, [&](std::vector<std::string>& lines) {
        bool changed = false;
        std::size_t b = 0, e = 0;
        // Repeats until no section of that name is left, since removing only the first would make
        // a later duplicate visible to reads. The header, entries and comments of the range go
        // together.
        while (findSection(lines, section, b, e)) {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(b), lines.begin() + static_cast<std::ptrdiff_t>(e));
            changed = true;
        }
        return changed;
    });
}

void IniFile::DeleteKey(std::string_view section, std::string_view key) {
    modify(fileName_, [&](std::vector<std::string>& lines) {
        std::size_t b = 0, e = 0, at = 0;
        // A missing section or key returns false, so the file is not rewritten.
        if (!findSection(lines, section, b, e) || !findKey(lines, b, e, key, at)) return false;
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
        return true;
    });
}

std::string IniValueText(const db::Variant& v) {
    return VarToText(v);
}

db::Variant ReadIniText(std::string_view section, std::string_view key, const std::string& defaultText) {
    return db::Variant(IniFile(ProgramIniFile()).ReadString(section, key, defaultText));
}

void WriteIniText(std::string_view section, std::string_view key, const std::string& text) {
    IniFile(ProgramIniFile()).WriteString(section, key, text);
}
