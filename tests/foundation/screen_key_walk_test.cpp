// Walks the program's sources for every screen key handed to a permission check and holds it against
// the registry: a checked key without an entry is refused to every user, which shows up only when
// somebody is denied a screen they should have.
//
// A check is a call of CheckPermission (key first) or CheckScreenPermission (key third), of any
// function that passes one of its parameters on as the key of a check (found here, to any depth),
// an assignment to a data set's _ScreenKey, or a form's binding to a screen (bindScreen with the key
// first, alone or first in its rights), whose key the web layer's dispatch checks before each event.
// The key is a text literal or a constant of the same file (or of a header) holding one; any other
// expression is reported, so that no check goes unwalked.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/screen_registry.h"

namespace {

namespace fs = std::filesystem;

bool isIdentChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isIdentifier(std::string_view t) {
    if (t.empty() || (t[0] >= '0' && t[0] <= '9')) return false;
    for (char c : t)
        if (!isIdentChar(c)) return false;
    return true;
}

std::string_view trim(std::string_view t) {
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
    return t;
}

// A source file twice, of equal length: Text as written, and Code with comments and the insides
// of literals blanked (line breaks kept), so that searches never match inside either while a
// literal's offsets still point into Text.
struct Source {
    std::string Path;
    bool Header = false;
    std::string Text;
    std::string Code;

    int lineOf(std::size_t pos) const {
        return 1 + static_cast<int>(std::count(Code.begin(), Code.begin() + static_cast<std::ptrdiff_t>(pos), '\n'));
    }
    std::string where(std::size_t pos) const { return Path + ":" + std::to_string(lineOf(pos)); }
};

std::string blankCommentsAndLiterals(const std::string& text) {
    std::string code = text;
    auto blank = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to && k < code.size(); ++k)
            if (code[k] != '\n') code[k] = ' ';
    };
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            const std::size_t end = text.find('\n', i);
            blank(i, end == std::string::npos ? n : end);
            i = end == std::string::npos ? n : end;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            const std::size_t end = text.find("*/", i + 2);
            const std::size_t stop = end == std::string::npos ? n : end + 2;
            blank(i, stop);
            i = stop;
        } else if (c == 'R' && i + 1 < n && text[i + 1] == '"' && (i == 0 || !isIdentChar(text[i - 1]))) {
            const std::size_t open = text.find('(', i + 2);
            if (open == std::string::npos) break;
            const std::string close = ")" + text.substr(i + 2, open - i - 2) + "\"";
            const std::size_t end = text.find(close, open);
            const std::size_t stop = end == std::string::npos ? n : end + close.size();
            blank(i + 2, stop - 1);
            i = stop;
        } else if (c == '"' || c == '\'') {
            std::size_t k = i + 1;
            while (k < n && text[k] != c && text[k] != '\n') k += text[k] == '\\' ? 2 : 1;
            blank(i + 1, k);
            i = k + 1;
        } else {
            ++i;
        }
    }
    return code;
}

// The index of the bracket that closes the one at open; npos when it is never closed.
std::size_t closing(const std::string& code, std::size_t open) {
    int depth = 0;
    for (std::size_t k = open; k < code.size(); ++k) {
        const char c = code[k];
        if (c == '(' || c == '[' || c == '{') ++depth;
        if (c == ')' || c == ']' || c == '}')
            if (--depth == 0) return k;
    }
    return std::string::npos;
}

struct Arg {
    std::size_t Begin = 0;  // offsets into Code and Text
    std::size_t End = 0;
};

std::vector<Arg> splitArgs(const std::string& code, std::size_t open, std::size_t close) {
    std::vector<Arg> args;
    int depth = 0;
    std::size_t start = open + 1;
    for (std::size_t k = open + 1; k < close; ++k) {
        const char c = code[k];
        if (c == '(' || c == '[' || c == '{') ++depth;
        if (c == ')' || c == ']' || c == '}') --depth;
        if (c == ',' && depth == 0) {
            args.push_back({start, k});
            start = k + 1;
        }
    }
    if (!trim(std::string_view(code).substr(start, close - start)).empty() || !args.empty())
        args.push_back({start, close});
    return args;
}

// "const std::string& key = {}" and the like: a parameter, so the match is a declaration or a
// definition, not a call. Gives the parameter's name.
std::optional<std::string> parameterName(std::string_view arg) {
    arg = trim(arg.substr(0, arg.find('=')));
    std::size_t end = arg.size();
    std::size_t begin = end;
    while (begin > 0 && isIdentChar(arg[begin - 1])) --begin;
    const std::string_view name = arg.substr(begin, end - begin);
    std::string_view type = trim(arg.substr(0, begin));
    if (!isIdentifier(name) || type.empty()) return std::nullopt;
    for (char c : type)
        if (!isIdentChar(c) && c != ':' && c != '<' && c != '>' && c != '&' && c != '*' && c != ' ')
            return std::nullopt;
    return std::string(name);
}

struct Definition {
    const Source* File = nullptr;
    std::string Name;
    std::vector<std::string> Params;
    std::size_t BodyBegin = 0;
    std::size_t BodyEnd = 0;
};

const std::set<std::string, std::less<>> kKeywords = {"if",     "for",    "while",    "switch", "catch",
                                                      "return", "sizeof", "decltype", "alignof"};

// Every function body of the file: a name, a parameter list and "{" after it (past const and the
// like). Constructor initialisers come out as bodies too; they name no parameters and do no harm.
std::vector<Definition> definitionsOf(const Source& s) {
    std::vector<Definition> defs;
    const std::string& code = s.Code;
    for (std::size_t open = code.find('('); open != std::string::npos; open = code.find('(', open + 1)) {
        std::size_t nameEnd = open;
        while (nameEnd > 0 && code[nameEnd - 1] == ' ') --nameEnd;
        std::size_t nameBegin = nameEnd;
        while (nameBegin > 0 && isIdentChar(code[nameBegin - 1])) --nameBegin;
        const std::string name = code.substr(nameBegin, nameEnd - nameBegin);
        if (!isIdentifier(name) || kKeywords.contains(name)) continue;
        const std::size_t close = closing(code, open);
        if (close == std::string::npos) continue;
        std::size_t k = close + 1;
        for (;;) {
            while (k < code.size() && std::isspace(static_cast<unsigned char>(code[k]))) ++k;
            bool skipped = false;
            for (std::string_view q : {"const", "noexcept", "override", "final"})
                if (code.compare(k, q.size(), q) == 0 &&
                    (k + q.size() >= code.size() || !isIdentChar(code[k + q.size()]))) {
                    k += q.size();
                    skipped = true;
                }
            if (!skipped) break;
        }
        if (k >= code.size() || code[k] != '{') continue;
        Definition d{&s, name, {}, k, closing(code, k)};
        if (d.BodyEnd == std::string::npos) continue;
        for (const Arg& a : splitArgs(code, open, close))
            if (auto p = parameterName(std::string_view(code).substr(a.Begin, a.End - a.Begin))) d.Params.push_back(*p);
        defs.push_back(std::move(d));
    }
    return defs;
}

// The positions of "name(" with name a whole word.
std::vector<std::size_t> callsOf(const std::string& code, std::string_view name) {
    std::vector<std::size_t> opens;
    for (std::size_t at = code.find(name); at != std::string::npos; at = code.find(name, at + 1)) {
        if (at > 0 && isIdentChar(code[at - 1])) continue;
        std::size_t k = at + name.size();
        if (k < code.size() && isIdentChar(code[k])) continue;
        while (k < code.size() && code[k] == ' ') ++k;
        if (k < code.size() && code[k] == '(') opens.push_back(k);
    }
    return opens;
}

struct Checker {
    std::size_t KeyArg = 0;
    const Source* OnlyIn = nullptr;  // a function no header declares is seen in its own file only
};

// Data set members that carry a key to a later check; their assignments are checks of their own.
constexpr std::string_view kKeyHolder = "_ScreenKey";
// The key of a form's binding as the dispatch checks it; the bindings are walked where they are made.
constexpr std::string_view kBoundKey = "screen->key";

struct Walk {
    std::map<std::string, std::set<std::string>> Keys;  // key -> where it is checked
    std::vector<std::string> Unresolved;                // "where: expression"
};

class KeyWalker {
public:
    explicit KeyWalker(const fs::path& root) {
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            const std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            std::ifstream in(e.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            Source s;
            s.Path = fs::relative(e.path(), root).generic_string();
            s.Header = ext == ".h";
            s.Text = text.str();
            s.Code = blankCommentsAndLiterals(s.Text);
            sources_.push_back(std::move(s));
        }
    }

    Walk run() {
        for (const Source& s : sources_)
            for (Definition& d : definitionsOf(s)) defs_.push_back(std::move(d));
        checkers_.emplace("CheckPermission", Checker{0, nullptr});
        checkers_.emplace("CheckScreenPermission", Checker{2, nullptr});
        checkers_.emplace("bindScreen", Checker{0, nullptr});
        findWrappers();

        Walk walk;
        for (const Source& s : sources_) {
            for (const auto& [name, checker] : checkers_) {
                if (checker.OnlyIn && checker.OnlyIn != &s) continue;
                for (std::size_t open : callsOf(s.Code, name)) {
                    const std::size_t close = closing(s.Code, open);
                    if (close == std::string::npos) continue;
                    const auto args = splitArgs(s.Code, open, close);
                    if (checker.KeyArg >= args.size()) continue;
                    take(s, args[checker.KeyArg], walk);
                }
            }
            for (std::size_t at = s.Code.find(kKeyHolder); at != std::string::npos;
                 at = s.Code.find(kKeyHolder, at + 1)) {
                std::size_t k = at + kKeyHolder.size();
                while (k < s.Code.size() && s.Code[k] == ' ') ++k;
                if (k + 1 >= s.Code.size() || s.Code[k] != '=' || s.Code[k + 1] == '=') continue;
                const std::size_t end = s.Code.find(';', k);
                if (end != std::string::npos) take(s, Arg{k + 1, end}, walk);
            }
        }
        return walk;
    }

private:
    // Functions passing a parameter on as the key of a check are checks themselves, to any depth.
    void findWrappers() {
        for (bool grown = true; grown;) {
            grown = false;
            const auto known = checkers_;
            for (const Source& s : sources_)
                for (const auto& [name, checker] : known) {
                    if (checker.OnlyIn && checker.OnlyIn != &s) continue;
                    for (std::size_t open : callsOf(s.Code, name)) {
                        const std::size_t close = closing(s.Code, open);
                        if (close == std::string::npos) continue;
                        const auto args = splitArgs(s.Code, open, close);
                        if (checker.KeyArg >= args.size()) continue;
                        const Arg& a = args[checker.KeyArg];
                        const std::string expr(trim(std::string_view(s.Code).substr(a.Begin, a.End - a.Begin)));
                        const Definition* d = innermost(s, open);
                        if (!d || checkers_.contains(d->Name)) continue;
                        const auto p = std::find(d->Params.begin(), d->Params.end(), expr);
                        if (p == d->Params.end()) continue;
                        checkers_[d->Name] = Checker{static_cast<std::size_t>(p - d->Params.begin()),
                                                     declaredInHeader(*d) ? nullptr : &s};
                        grown = true;
                    }
                }
        }
    }

    bool declaredInHeader(const Definition& d) const {
        if (d.File->Header) return true;
        for (const Source& s : sources_)
            if (s.Header && !callsOf(s.Code, d.Name).empty()) return true;
        return false;
    }

    const Definition* innermost(const Source& s, std::size_t pos) const {
        const Definition* inner = nullptr;
        for (const Definition& d : defs_)
            if (d.File == &s && d.BodyBegin < pos && pos < d.BodyEnd && (!inner || d.BodyBegin > inner->BodyBegin))
                inner = &d;
        return inner;
    }

    // The innermost function body around pos names the identifier as a parameter: the key comes
    // from that function's callers, which are walked as checks of their own.
    bool isParameterHere(const Source& s, std::size_t pos, const std::string& name) const {
        const Definition* d = innermost(s, pos);
        return d && std::find(d->Params.begin(), d->Params.end(), name) != d->Params.end();
    }

    // The text of the first literal the constant is initialised with in the file, else in a header.
    std::optional<std::string> constantValue(const Source& in, const std::string& name) const {
        auto valueIn = [&](const Source& s) -> std::optional<std::string> {
            // Past the end, at() would throw; a nul stops every test below instead.
            auto at = [&](std::size_t k) { return k < s.Code.size() ? s.Code[k] : '\0'; };
            for (std::size_t p = s.Code.find(name); p != std::string::npos; p = s.Code.find(name, p + 1)) {
                if ((p > 0 && isIdentChar(s.Code[p - 1])) || isIdentChar(at(p + name.size()))) continue;
                std::size_t k = p + name.size();
                while (at(k) == ' ') ++k;
                if (at(k) != '{' && !(at(k) == '=' && at(k + 1) != '=')) continue;
                ++k;
                while (at(k) == ' ') ++k;
                if (at(k) != '"') continue;
                const std::size_t end = s.Code.find('"', k + 1);
                if (end == std::string::npos) continue;
                return s.Text.substr(k + 1, end - k - 1);
            }
            return std::nullopt;
        };
        if (auto v = valueIn(in)) return v;
        for (const Source& s : sources_)
            if (s.Header)
                if (auto v = valueIn(s)) return v;
        return std::nullopt;
    }

    void take(const Source& s, const Arg& a, Walk& walk) const {
        const std::string expr(trim(std::string_view(s.Code).substr(a.Begin, a.End - a.Begin)));
        if (parameterName(expr) && !isIdentifier(expr)) return;  // a declaration
        if (expr == kBoundKey) return;
        // A parameter handed on: std::move(key).
        if (expr.starts_with("std::move(") && expr.back() == ')') {
            const std::size_t open = s.Code.find('(', a.Begin);
            return take(s, Arg{open + 1, closing(s.Code, open)}, walk);
        }
        // A binding's rights name the key first: Form::ScreenRights{key, right, ...}.
        if (!expr.empty() && expr.back() == '}' && expr.front() != '"') {
            const std::size_t open = s.Code.find('{', a.Begin);
            const std::size_t close = open < a.End ? closing(s.Code, open) : std::string::npos;
            if (close != std::string::npos) {
                const auto inner = splitArgs(s.Code, open, close);
                if (!inner.empty()) return take(s, inner.front(), walk);
            }
        }
        if (expr.size() >= 2 && expr.front() == '"' && expr.back() == '"' &&
            std::count(expr.begin(), expr.end(), '"') == 2) {
            const std::size_t quote = s.Code.find('"', a.Begin);
            walk.Keys[s.Text.substr(quote + 1, expr.size() - 2)].insert(s.where(a.Begin));
            return;
        }
        if (isIdentifier(expr)) {
            if (expr == kKeyHolder || isParameterHere(s, a.Begin, expr)) return;
            if (auto v = constantValue(s, expr)) {
                walk.Keys[*v].insert(s.where(a.Begin));
                return;
            }
        }
        walk.Unresolved.push_back(s.where(a.Begin) + ": " +
                                  std::string(trim(std::string_view(s.Text).substr(a.Begin, a.End - a.Begin))));
    }

    std::vector<Source> sources_;
    std::vector<Definition> defs_;
    std::map<std::string, Checker, std::less<>> checkers_;
};

std::string joined(const std::vector<std::string>& lines) {
    std::string t;
    for (const auto& l : lines) t += "\n  " + l;
    return t;
}

}  // namespace

TEST(ScreenKeyWalk, FindsKeysThroughWrappersConstantsAndDataSetsAndReportsTheRest) {
    const fs::path dir = fs::path(testing::TempDir()) / "screen_key_walk";
    fs::remove_all(dir);
    fs::create_directories(dir / "shell");
    std::ofstream(dir / "shell" / "form.cpp") << R"src(
// m.CheckPermission("In_A_Comment", kActionOpen);
namespace {
constexpr const char* kScreen = "Through_Constant";
bool allowed(std::string_view key) { return UniMainModule().CheckPermission(key, kActionOpen); }
bool allowedTwice(int x, const std::string& k = {}) {
    return x > 0 && allowed(k);
}
}  // namespace
void TForm::open() {
    allowedTwice(1, "Through_Two_Wrappers");
    if (allowed(kScreen)) show("CheckPermission(\"In_A_Text\", x)");
    dsRows._ScreenKey = "Data_Set";
    m.CheckPermission(pick(), kActionOpen);
    bindScreen("Bound");
    f.bindScreen(web::Form::ScreenRights{"Bound_With_Rights", kActionAdd, {&f.btnSave}});
}
)src";
    std::ofstream(dir / "shell" / "other.cpp")
        << "void f() { allowed(\"Not_Here\"); m.CheckPermission(\"Direct\", \"Open\"); }\n";

    const Walk walk = KeyWalker(dir).run();
    std::set<std::string> keys;
    for (const auto& [key, where] : walk.Keys) keys.insert(key);
    EXPECT_EQ(keys, (std::set<std::string>{"Through_Constant", "Through_Two_Wrappers", "Data_Set", "Direct", "Bound",
                                           "Bound_With_Rights"}))
        << "a wrapper no header declares is its own file's";
    EXPECT_EQ(walk.Keys.at("Through_Two_Wrappers"), std::set<std::string>{"shell/form.cpp:11"});
    EXPECT_EQ(walk.Unresolved, std::vector<std::string>{"shell/form.cpp:14: pick()"});
    fs::remove_all(dir);
}

TEST(ScreenKeyWalk, EveryKeyTheProgramChecksIsRegistered) {
    const Walk walk = KeyWalker(fs::path(VW_SOURCE_DIR) / "src").run();
    EXPECT_TRUE(walk.Unresolved.empty()) << "checks whose screen key the walk cannot tell:" << joined(walk.Unresolved);

    std::vector<std::string> missing;
    for (const auto& [key, where] : walk.Keys)
        if (!IsScreenRegistered(key)) missing.push_back("\"" + key + "\" at " + *where.begin());
    EXPECT_TRUE(missing.empty()) << "screen keys checked but not registered (screen_list.cpp):" << joined(missing);

    // One key of each road a check takes, so that a walk gone blind cannot pass.
    for (const char* key : {"User_Log", "Group_Sec", "Hotel_List", "Banks_List", "Settings_Desktop", "Units_List"})
        EXPECT_TRUE(walk.Keys.contains(key)) << key;
}
