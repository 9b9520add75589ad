#pragma once

// Tx60MsgHolder: a form's numbered messages, each with an Arabic and an English text, asked for by
// number. The messages a form's design held are data here: a holder is built from its entries or
// loaded from its text file. Placeholders ("@", "@1", "@2") are left for the caller to replace.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/bi_strings.h"

struct MsgHolderItemRec {
    std::int32_t Item_id = 0;
    std::string Name_a;
    std::string Name_e;
};

class Tx60MsgHolder {
public:
    static constexpr const char* About = "v7.2013-10-25";

    Tx60MsgHolder() = default;
    explicit Tx60MsgHolder(std::string name, std::string ownerName = {})
        : Name(std::move(name)), OwnerName(std::move(ownerName)) {}
    // A holder with its messages: sorted by number, a repeated number keeps its first texts.
    Tx60MsgHolder(std::string name, std::string ownerName, std::initializer_list<BiText> entries);
    void LoadItems(const std::vector<BiText>& entries);

    std::string Name;         // the holder's name in its messages
    std::string OwnerName;    // the owning form's name
    bool Encrypt = false;     // texts Base64-encoded in the text file
    bool ISintraweb = false;  // web mode: the language comes from IsArabic
    bool IsArabic = false;

    int Count() const { return static_cast<int>(items_.size()); }
    const std::vector<MsgHolderItemRec>& Items() const { return items_; }

    // Appends; an existing number asks the user whether to replace its texts (in place).
    void Add(std::int32_t id, std::string_view english, std::string_view arabic);
    void Delete(std::int32_t id);  // an unknown number does nothing
    void DeleteAt(int index);      // an index outside the list does nothing
    void Clear() { items_.clear(); }
    int GetIndex(std::int32_t id) const;  // -1 when none

    // The text in the holder's language: Arabic in web mode with IsArabic, else English. An unknown
    // number shows "<Name>.GetItem" + "Item ID (n) not found." and aborts the event.
    std::string GetItem(std::int32_t id) const;
    std::string GetStrA(std::int32_t id) const;
    std::string GetStrE(std::int32_t id) const;
    MsgHolderItemRec GetItemRec(int index) const;
    void Replace(int index, const MsgHolderItemRec& rec);
    void Assign(const Tx60MsgHolder& source);

    // The text file: the count, then per item its number, the Arabic text, "{$END$}", the English
    // text, "{$END$}"; lines end with CR LF. Errors are shown in the T60 error box.
    void SaveToFile(const std::string& fileName) const;
    void LoadFromFile(const std::string& fileName);
    std::string SaveToText() const;
    void LoadFromText(std::string_view text);

private:
    [[noreturn]] void notFound(std::string_view where, std::int32_t id) const;
    std::vector<MsgHolderItemRec> items_;
};
