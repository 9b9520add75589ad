/*
 * Keeps a form's bilingual messages in one list and finds them by number with a linear search. The
 * list is sorted only when LoadItems fills it; Add appends, so later order is order of arrival.
 * Lookups by number or index end the event through T60ErrorAbort when nothing matches, while the
 * deletes ignore a miss. The text form is written by SaveToText and read back by LoadFromText, and
 * the file methods wrap these two. Encrypt must have the same value at loading as it had at
 * saving.
 */
#include "foundation/msg_holder.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "foundation/base64.h"
#include "foundation/boxes.h"

namespace {

// Must fill a line of its own: the reader compares whole lines, so a line with extra blanks around
// the marker counts as message text.
constexpr const char* kEnd = "{$END$}";

// Accepts one whole 32-bit number with blanks around it. from_chars takes no leading "+", so that
// sign is skipped first; "12x", an empty line and an overflowing number throw.
std::int32_t parseId(const std::string& line) {
    std::string t = Trim(line);
    std::int32_t v = 0;
    const char* b = t.data();
    const char* e = b + t.size();
    if (!t.empty() && *b == '+') ++b;
    auto res = std::from_chars(b, e, v);
    if (t.empty() || res.ec != std::errc() || res.ptr != e)
        throw std::runtime_error("'" + t + "' is not a valid integer value");
    return v;
}

}  // namespace

Tx60MsgHolder::Tx60MsgHolder(std::string name, std::string ownerName, std::initializer_list<BiText> entries)
    : Name(std::move(name)), OwnerName(std::move(ownerName)) {
    LoadItems(std::vector<BiText>(entries));
}

// Numbers 5, 2, 5 give the list 2, 5, with the texts of the first 5. The old items are dropped
// first.
void Tx60MsgHolder::LoadItems(const std::vector<BiText>& entries) {
    items_.clear();
    for (const BiText& e : entries)
        if (GetIndex(e.id) < 0) items_.push_back({e.id, e.arabic, e.english});
    std::stable_sort(items_.begin(), items_.end(),
                     [](const MsgHolderItemRec& a, const MsgHolderItemRec& b) { return a.Item_id < b.Item_id; });
}

// The texts come in as English, Arabic, but the record holds Arabic before English; keep the swap
// when editing the braces below.
void Tx60MsgHolder::Add(std::int32_t id, std::string_view english, std::string_view arabic) {
    int at = GetIndex(id);
    if (at < 0) {
        items_.push_back({id, std::string(arabic), std::string(english)});
        return;
    }
    if (T60ConfirmText("Item number " + std::to_string(id) + " already exists. Do you want to replace ?", false)) {
        items_[static_cast<std::size_t>(at)].Name_a = arabic;
        items_[static_cast<std::size_t>(at)].Name_e = english;
    }
}

void Tx60MsgHolder::Delete(std::int32_t id) {
    // An unknown number arrives as -1, which DeleteAt ignores.
    DeleteAt(GetIndex(id));
}

void Tx60MsgHolder::DeleteAt(int index) {
    if (index < 0 || index >= Count()) return;
    items_.erase(items_.begin() + index);
}

int Tx60MsgHolder::GetIndex(std::int32_t id) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].Item_id == id) return static_cast<int>(i);
    return -1;
}

void Tx60MsgHolder::notFound(std::string_view where, std::int32_t id) const {
    // Must not return: the callers index the list right after this call without another check.
    T60ErrorAbort(std::string(where) + kCrLf + "Item ID (" + std::to_string(id) + ") not found.");
}

std::string Tx60MsgHolder::GetItem(std::int32_t id) const {
    int at = GetIndex(id);
    if (at < 0) notFound(Name + ".GetItem", id);
    const MsgHolderItemRec& r = items_[static_cast<std::size_t>(at)];
    // Outside web mode the application constant decides and IsArabic has no effect.
    bool arabic = ISintraweb ? IsArabic : kApplicationRightToLeft;
    return arabic ? r.Name_a : r.Name_e;
}

std::string Tx60MsgHolder::GetStrA(std::int32_t id) const {
    int at = GetIndex(id);
    if (at < 0) notFound(OwnerName + "." + Name + ".GetStrA", id);
    return items_[static_cast<std::size_t>(at)].Name_a;
}

std::string Tx60MsgHolder::GetStrE(std::int32_t id) const {
    int at = GetIndex(id);
    if (at < 0) notFound(OwnerName + "." + Name + ".GetStrE", id);
    return items_[static_cast<std::size_t>(at)].Name_e;
}

MsgHolderItemRec Tx60MsgHolder::GetItemRec(int index) const {
    if (index < 0 || index >= Count())
        T60ErrorAbort(Name + ".GetItemRec" + kCrLf + "Index (" + std::to_string(index) + ") out of range.");
    return items_[static_cast<std::size_t>(index)];
}

// Overwrites the number as well as the texts and leaves the order alone.
void Tx60MsgHolder::Replace(int index, const MsgHolderItemRec& rec) {
    if (index < 0 || index >= Count())
        T60ErrorAbort(Name + ".Replace" + kCrLf + "Index (" + std::to_string(index) + ") out of range.");
    items_[static_cast<std::size_t>(index)] = rec;
}

void Tx60MsgHolder::Assign(const Tx60MsgHolder& source) {
    // Without this check, clearing the list would also empty the source.
    if (&source == this) return;
    items_.clear();
    // Only the messages are copied; Name, OwnerName and the flags stay as they are.
    for (const MsgHolderItemRec& r : source.items_) Add(r.Item_id, r.Name_e, r.Name_a);
}

std::string Tx60MsgHolder::SaveToText() const {
    // An empty holder gives an empty text, not a count line of 0.
    if (items_.empty()) return {};
    auto text = [this](const std::string& s) { return Encrypt ? Base64Encode(s) : s; };
    std::string out = std::to_string(items_.size()) + kCrLf;
    for (const MsgHolderItemRec& r : items_) {
        out += std::to_string(r.Item_id) + kCrLf;
        out += text(r.Name_a) + kCrLf + kEnd + kCrLf;
        out += text(r.Name_e) + kCrLf + kEnd + kCrLf;
    }
    return out;
}

// Clears the list before parsing, so a throw halfway leaves the items read so far. A number
// repeated in the text goes through Add and asks the user.
void Tx60MsgHolder::LoadFromText(std::string_view text) {
    items_.clear();
    std::vector<std::string> lines = SplitLines(text);
    std::size_t at = 0;
    auto readText = [&] {
        std::string joined;
        while (at < lines.size() && lines[at] != kEnd) joined += lines[at++];
        if (at < lines.size()) ++at;  // the end marker
        return Encrypt ? Base64Decode(joined) : joined;
    };
    const std::int32_t count = lines.empty() ? 0 : parseId(lines[at++]);
    for (std::int32_t i = 0; i < count; ++i) {
        if (at >= lines.size()) throw std::runtime_error("Read beyond end of file");
        std::int32_t id = parseId(lines[at++]);
        std::string arabic = readText();
        std::string english = readText();
        Add(id, english, arabic);
    }
}

void Tx60MsgHolder::SaveToFile(const std::string& fileName) const {
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    std::string data = SaveToText();
    if (out) out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out)
        T60ErrorBox(Name + ".SaveToFile" + kCrLf +
                    "Cannot write the file: " + std::error_code(errno, std::generic_category()).message());
}

void Tx60MsgHolder::LoadFromFile(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    // Stands before the try, so the catch below does not handle this abort.
    if (!in) T60ErrorAbort(Name + ".LoadFromFile" + kCrLf + "File not found.");
    std::stringstream buf;
    buf << in.rdbuf();
    try {
        LoadFromText(buf.str());
    } catch (const std::exception& e) {
        // The items added before the error stay in the list.
        T60ErrorBox(Name + ".LoadFromFile" + kCrLf + e.what());
    }
}
