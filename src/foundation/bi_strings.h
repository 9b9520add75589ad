#pragma once

// Bilingual numbered item lists (TxBiStrings, Tx11BiDiStrings) and the named text holder
// Tx11Strings that keeps an SQL script as lines. What a form's design held is data here: a list is
// built from its entries, a holder from its text.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

struct TxBilingualItem {
    std::int32_t ID = 0;
    std::string StrArabic;
    std::string StrEnglish;
};

// What Add does with a number that exists already.
enum TxBiStrReplaceActions {
    RaNothing = 0,  // the existing item's texts are replaced
    RaAbort = 1,    // the existing item is kept
    RaError = 2,    // error box and abort
    RaConfirm = 3,  // the user decides (default No)
    RaNewID = 4,    // the existing item moves to NewID() and takes the new texts
};

// One entry of a list given as data: number, English text, Arabic text.
struct BiText {
    std::int32_t id = 0;
    std::string english;
    std::string arabic;
};

class TxBiStrings {
public:
    TxBiStrings() = default;
    // A list read from its entries; a repeated number keeps its first texts.
    TxBiStrings(std::initializer_list<BiText> entries) { Load(entries); }
    void Load(std::initializer_list<BiText> entries);
    void Load(const std::vector<BiText>& entries);

    // The list stays sorted by number.
    void Add(std::int32_t id, std::string_view english, std::string_view arabic, TxBiStrReplaceActions action);
    // An unknown number shows "Item (n) does not exist." and aborts.
    void Delete(std::int32_t id);
    void Clear() { items_.clear(); }
    // The text in the application's language (English); an unknown number shows an error and aborts.
    std::string GetItem(std::int32_t id) const;
    TxBilingualItem GetBilingualItem(int index) const;
    void Assign(const TxBiStrings& source);
    std::int32_t NewID() const;
    int Count() const { return static_cast<int>(items_.size()); }
    const std::vector<TxBilingualItem>& Items() const { return items_; }

private:
    std::vector<TxBilingualItem> items_;
};

class Tx11BiDiStrings {
public:
    Tx11BiDiStrings() = default;
    explicit Tx11BiDiStrings(TxBiStrings strings) : BiStrings(std::move(strings)) {}
    std::string GetBiMsg(std::int32_t id) const { return BiStrings.GetItem(id); }
    TxBiStrings BiStrings;
};

class Tx11Strings {
public:
    Tx11Strings() = default;
    // A holder named `name` with the lines of `text` (split at line ends).
    Tx11Strings(std::string name, std::string_view text);
    Tx11Strings(std::string name, std::vector<std::string> lines) : Name(std::move(name)), Strings(std::move(lines)) {}

    // Line `index`; outside the lines shows "<Name>.GetString: Index out of range." and aborts.
    std::string GetString(int index) const;
    // All lines joined by line ends, as a script runner takes them.
    std::string Text() const;

    std::string Name;
    std::vector<std::string> Strings;
};

// The lines of a text split at LF or CR LF; a last line without its line end counts.
std::vector<std::string> SplitLines(std::string_view text);
