/*
 * Rewrites, parses and walks JSON text. JsonReformat streams the text through ReformatWriter,
 * which appends to its output as the parser reports tokens, so no value tree is built. The other
 * paths work on a parsed ordered_json: TJSONDocument sends its text through StripNonJson and
 * ParseJsonText, and LoadJson turns the resulting root into tree lines by addNode and addChildren
 * calling each other. A text that does not parse raises an error in JsonReformat but comes back
 * from ParseJsonText as an empty optional.
 */
#include "integrations/json_utils.h"

#include <cctype>
#include <cstdint>

using nlohmann::ordered_json;

namespace {

// Writes every token again as it is read, so numbers keep the text they came with (1.50 stays 1.50)
// and members keep their order.
class ReformatWriter : public nlohmann::json_sax<ordered_json> {
public:
    explicit ReformatWriter(bool indented) : indented_(indented) {}

    bool null() override { return scalar("null"); }
    bool boolean(bool val) override { return scalar(val ? "true" : "false"); }
    bool number_integer(number_integer_t val) override { return scalar(std::to_string(val)); }
    bool number_unsigned(number_unsigned_t val) override { return scalar(std::to_string(val)); }
    // Takes the token's own text rather than the parsed double, which would print 1.50 as 1.5. The
    // parser also reports integers too large for 64 bits here, so their digits survive as well.
    bool number_float(number_float_t, const string_t& s) override { return scalar(s); }
    bool string(string_t& val) override { return scalar(ordered_json(val).dump()); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return open('{'); }
    // A member's separator and line start belong before its name. afterKey_ then tells beginValue
    // that the value stays on the same line and is not counted as another child.
    bool key(string_t& val) override {
        beginChild();
        out_ += ordered_json(val).dump();
        out_ += indented_ ? ": " : ":";
        afterKey_ = true;
        return true;
    }
    bool end_object() override { return close('}'); }
    bool start_array(std::size_t) override { return open('['); }
    bool end_array() override { return close(']'); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
        error_ = ex.what();
        return false;
    }

    const std::string& text() const { return out_; }
    const std::string& error() const { return error_; }

private:
    // An array element or an object member starts: separator, then a line of its own when indented.
    void beginChild() {
        // The root value stands in no container and gets neither separator nor line. Otherwise the
        // depth gives the indentation: in {"a":[1,2]} the 2 is met with two open containers, so a
        // comma, a new line and eight blanks precede it.
        if (counts_.empty()) return;
        if (counts_.back()++ > 0) out_ += ',';
        if (indented_) {
            out_ += '\n';
            out_.append(counts_.size() * 4, ' ');
        }
    }
    void beginValue() {
        if (afterKey_)
            afterKey_ = false;
        else
            beginChild();
    }
    bool scalar(const std::string& text) {
        beginValue();
        out_ += text;
        return true;
    }
    bool open(char bracket) {
        beginValue();
        out_ += bracket;
        counts_.push_back(0);
        return true;
    }
    // The count is popped before the indentation is written, which puts the bracket at the depth
    // of the line that opened it. A container without children closes at once, as {} or [].
    bool close(char bracket) {
        const bool any = counts_.back() > 0;
        counts_.pop_back();
        if (indented_ && any) {
            out_ += '\n';
            out_.append(counts_.size() * 4, ' ');
        }
        out_ += bracket;
        return true;
    }

    bool indented_;
    bool afterKey_ = false;
    // One entry per open container, innermost last, holding how many children have started in it.
    std::vector<std::size_t> counts_;
    std::string out_;
    std::string error_;
};

bool sameNameNoCase(std::string_view name, std::string_view key) {
    std::string bare;
    for (char ch : name)
        if (ch != '"') bare += ch;
    if (bare.size() != key.size()) return false;
    for (std::size_t i = 0; i < key.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(bare[i])) != std::tolower(static_cast<unsigned char>(key[i])))
            return false;
    return true;
}

bool isBlank(const std::string& text) {
    for (char ch : text)
        if (!std::isspace(static_cast<unsigned char>(ch))) return false;
    return true;
}

void addValue(std::string& out, const std::string& text) {
    if (isBlank(text)) return;
    if (!out.empty()) out += ',';
    out += text;
}

// Goes down into a matching member too, so a match inside a match is added after it: key "id" on
// {"id":{"id":5}} gives {"id":5},5.
void collect(const ordered_json& value, std::string_view key, std::string& out) {
    if (value.is_array()) {
        for (const auto& element : value) collect(element, key, out);
        return;
    }
    if (!value.is_object()) return;
    for (const auto& [name, member] : value.items()) {
        if (sameNameNoCase(name, key)) {
            if (member.is_array())
                for (const auto& element : member) addValue(out, JsonValueText(element));
            else
                addValue(out, JsonValueText(member));
        }
        collect(member, key, out);
    }
}

// The count covers direct children, and the size is that of the compact text: {"a":1} gives " (1)"
// and " (7 bytes)". Each call serialises the whole subtree when sizes are on, so nested values are
// written out again at every level.
std::string suffixes(const ordered_json& value, const TJSONTreeOptions& options) {
    std::string text;
    if (options.VisibleChildrenCounts) text += " (" + std::to_string(value.size()) + ")";
    if (options.VisibleByteSizes) text += " (" + std::to_string(value.dump().size()) + " bytes)";
    return text;
}

void addChildren(const ordered_json& value, int level, const TJSONTreeOptions& options,
                 std::vector<TJSONTreeNode>& nodes);

// The text of a member's or an element's node after its name or index, with its children below it.
void addNode(std::string head, const ordered_json& value, int level, const TJSONTreeOptions& options,
             std::vector<TJSONTreeNode>& nodes) {
    if (value.is_discarded()) throw EUnknownJsonValueDescendant();
    if (value.is_object() || value.is_array()) {
        nodes.push_back({level, head + (value.is_object() ? " {}" : " []") + suffixes(value, options)});
        addChildren(value, level + 1, options, nodes);
    } else {
        // dump keeps the quotes of a string, so the text "5" and the number 5 look different in
        // the tree.
        nodes.push_back({level, head + value.dump()});
    }
}

void addChildren(const ordered_json& value, int level, const TJSONTreeOptions& options,
                 std::vector<TJSONTreeNode>& nodes) {
    if (value.is_object()) {
        for (const auto& [name, member] : value.items()) addNode(name + " : ", member, level, options, nodes);
    } else {
        std::size_t index = 0;
        for (const auto& element : value) addNode("[" + std::to_string(index++) + "] ", element, level, options, nodes);
    }
}

}  // namespace

std::string TConverters::JsonReformat(const std::string& text, bool indented) {
    ReformatWriter writer(indented);
    bool ok = false;
    try {
        ok = ordered_json::sax_parse(text, &writer);
    } catch (const std::exception& e) {
        throw EJsonReformatError(e.what());
    }
    // A syntax error makes sax_parse return false after parse_error has kept its message. The
    // fixed text serves when the parse stopped without one.
    if (!ok) throw EJsonReformatError(writer.error().empty() ? "invalid JSON text" : writer.error());
    return writer.text();
}

// Tracks whether the current character is inside a string, and escaped covers just the one
// character after a backslash. So "a\" b" : 1 becomes "a\" b":1, the blank inside the string kept.
std::string StripNonJson(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool inString = false;
    bool escaped = false;
    for (char ch : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (ch == '\\')
                escaped = true;
            else if (ch == '"')
                inString = false;
        } else if (ch == '"') {
            inString = true;
        } else if (std::isspace(static_cast<unsigned char>(ch))) {
            continue;
        }
        out += ch;
    }
    return out;
}

std::optional<ordered_json> ParseJsonText(std::string_view text) {
    try {
        // The last argument turns parse exceptions off, so bad syntax arrives as a discarded
        // value; the catch is left for other failures.
        ordered_json value = ordered_json::parse(text, nullptr, false);
        if (value.is_discarded()) return std::nullopt;
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string JsonValueText(const ordered_json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null() || value.is_discarded()) return {};
    return value.dump();
}

std::string CollectJsonValues(const ordered_json& root, std::string_view key) {
    std::string out;
    collect(root, key, out);
    return out;
}

// jsonText_ keeps the text as given, not the stripped one. After a failed parse it is cleared, so
// setting the same bad text again parses again and calls OnChange again. An empty text drops the
// root without calling OnChange.
void TJSONDocument::SetJsonText(const std::string& text) {
    if (text == jsonText_) return;
    root_.reset();
    jsonText_ = text;
    if (!text.empty()) {
        root_ = ParseJsonText(StripNonJson(text));
        if (!root_) jsonText_.clear();
        if (OnChange) OnChange(*this);
    }
}

std::size_t TJSONDocument::EstimatedByteSize() const {
    return root_ ? root_->dump().size() : 0;
}

// With child counts on, {"a":[1]} gives level 0 "{} (1)", level 1 "a :  [] (1)" and level 2 "[0]
// 1". The root is handled here because it has neither name nor index to put in front.
std::vector<TJSONTreeNode> LoadJson(const TJSONDocument* document, const TJSONTreeOptions& options) {
    std::vector<TJSONTreeNode> nodes;
    if (!document || !document->IsActive()) return nodes;
    const ordered_json& root = *document->RootValue();
    if (root.is_discarded()) throw EUnknownJsonValueDescendant();
    if (root.is_object() || root.is_array()) {
        nodes.push_back({0, std::string(root.is_object() ? "{}" : "[]") + suffixes(root, options)});
        addChildren(root, 1, options, nodes);
    } else {
        nodes.push_back({0, root.dump()});
    }
    return nodes;
}
