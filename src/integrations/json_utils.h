#pragma once

// JSON helpers of the outside-platform screens and senders: re-indenting a text for display, a
// document that holds a text and its parsed value, the lines of a tree view over such a document,
// and collecting the values of a key wherever it sits in an answer.

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

// Raised by the tree lines for a value of no known kind (a discarded parse result).
class EUnknownJsonValueDescendant : public std::runtime_error {
public:
    EUnknownJsonValueDescendant() : std::runtime_error("Unknown TJSONValue descendant") {}
};

// Raised by JsonReformat for a text that is not one JSON value.
class EJsonReformatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TConverters {
    // The text written again, one member per line with four-blank indentation when indented, else
    // compact. Member order and number texts are kept. Raises EJsonReformatError for invalid JSON:
    // the screens show their own text then.
    static std::string JsonReformat(const std::string& text, bool indented);
};

// Removes every white-space character outside JSON strings; an escaped quote does not end a string.
std::string StripNonJson(std::string_view text);

// Parses one JSON value, member order kept; nothing for an empty or invalid text. Never raises.
std::optional<nlohmann::ordered_json> ParseJsonText(std::string_view text);

// A value's text as the answers are read: a string without its quotes, a number, true or false as
// written, null as an empty text, an object or an array as compact JSON.
std::string JsonValueText(const nlohmann::ordered_json& value);

// The values of every member named key (compared without regard to case, quote characters in the
// name ignored) at any depth of objects and of objects inside arrays, in document order; an array
// value gives each of its elements. Blank values are skipped; the rest are joined with ",".
std::string CollectJsonValues(const nlohmann::ordered_json& root, std::string_view key);

// A JSON text and its parsed value.
class TJSONDocument {
public:
    const std::string& JsonText() const { return jsonText_; }
    // The same text does nothing. Another text drops the root value, then parses the text with
    // StripNonJson applied; a text that gives no value leaves the document inactive with an empty
    // JsonText. OnChange runs after every parse.
    void SetJsonText(const std::string& text);
    const std::optional<nlohmann::ordered_json>& RootValue() const { return root_; }
    bool IsActive() const { return root_.has_value(); }
    // The length of the root value's compact text; 0 when inactive.
    std::size_t EstimatedByteSize() const;
    std::function<void(TJSONDocument&)> OnChange;

private:
    std::string jsonText_;
    std::optional<nlohmann::ordered_json> root_;
};

// One node of the tree view: its depth (0 for the root) and its text.
struct TJSONTreeNode {
    int Level = 0;
    std::string Text;
};

struct TJSONTreeOptions {
    bool VisibleChildrenCounts = true;
    bool VisibleByteSizes = false;
};

// The nodes of the tree view over a document, parents before their children; empty when the
// document is missing or inactive. Raises EUnknownJsonValueDescendant for a discarded value.
std::vector<TJSONTreeNode> LoadJson(const TJSONDocument* document, const TJSONTreeOptions& options = {});
