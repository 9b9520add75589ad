#include "foundation/bi_strings.h"

#include <algorithm>

#include "foundation/boxes.h"

namespace {

void sortById(std::vector<TxBilingualItem>& items) {
    std::stable_sort(items.begin(), items.end(),
                     [](const TxBilingualItem& a, const TxBilingualItem& b) { return a.ID < b.ID; });
}

}  // namespace

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    // "a\r\n\nb" gives "a", "" and "b". A line end at the very end adds no empty line after it,
    // and an empty text gives no lines at all.
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string_view line =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

// RaAbort skips a repeated number without a box, so loading neither asks the user nor throws over
// duplicates.
void TxBiStrings::Load(std::initializer_list<BiText> entries) {
    Clear();
    for (const BiText& e : entries) Add(e.id, e.english, e.arabic, RaAbort);
}

void TxBiStrings::Load(const std::vector<BiText>& entries) {
    Clear();
    for (const BiText& e : entries) Add(e.id, e.english, e.arabic, RaAbort);
}

void TxBiStrings::Add(std::int32_t id, std::string_view english, std::string_view arabic,
                      TxBiStrReplaceActions action) {
    auto it = std::find_if(items_.begin(), items_.end(), [id](const TxBilingualItem& i) { return i.ID == id; });
    if (it == items_.end()) {
        items_.push_back({id, std::string(arabic), std::string(english)});
    } else {
        switch (action) {
            case RaNothing:
                it->StrArabic = arabic;
                it->StrEnglish = english;
                break;
            case RaAbort: break;
            // No break is needed here: ShowErrorAbort throws, so control cannot run on into the
            // question below.
            case RaError: ShowErrorAbort(std::string("TxBiStrings.Add") + kCrLf + "Item ID already exists.");
            case RaConfirm:
                if (SelectYes(std::string("TxBiStrings.Add") + kCrLf +
                                  "Item ID already exists. Do you want to replace existing item?",
                              false)) {
                    // Reached only on Yes; a thread without a message sink gets No, and the old
                    // texts stay.
                    it->StrArabic = arabic;
                    it->StrEnglish = english;
                }
                break;
            case RaNewID:
                // NewID() is above every number in the list, so the moved item cannot collide;
                // with 1, 2 and 5 present, item 2 becomes 6.
                it->ID = NewID();
                it->StrArabic = arabic;
                it->StrEnglish = english;
                break;
        }
    }
    // Needed after a push_back and after RaNewID, since both can leave an item out of order.
    sortById(items_);
}

void TxBiStrings::Delete(std::int32_t id) {
    auto it = std::find_if(items_.begin(), items_.end(), [id](const TxBilingualItem& i) { return i.ID == id; });
    if (it == items_.end()) ShowErrorAbort("Item (" + std::to_string(id) + ") does not exist.");
    // Erasing keeps the remaining items in order, so no sort follows.
    items_.erase(it);
}

std::string TxBiStrings::GetItem(std::int32_t id) const {
    for (const TxBilingualItem& i : items_)
        if (i.ID == id) return kApplicationRightToLeft ? i.StrArabic : i.StrEnglish;
    ShowErrorAbort("The item (" + std::to_string(id) + ") does not exist.");
}

// The index is a position in the sorted list from 0 to Count() - 1, not an item's number.
TxBilingualItem TxBiStrings::GetBilingualItem(int index) const {
    if (index < 0 || index >= Count()) ShowErrorAbort("TxBiStrings.GetBilingualItem: item index out of range.");
    return items_[static_cast<std::size_t>(index)];
}

void TxBiStrings::Assign(const TxBiStrings& source) {
    // Without this check, Clear() would empty the source before it is copied.
    if (&source == this) return;
    Clear();
    for (const TxBilingualItem& i : source.items_) Add(i.ID, i.StrEnglish, i.StrArabic, RaNothing);
}

std::int32_t TxBiStrings::NewID() const {
    if (items_.empty()) return 1;
    // Starts from an existing number rather than 0, so a list of only negative numbers also yields
    // its highest plus one.
    std::int32_t top = items_.front().ID;
    for (const TxBilingualItem& i : items_) top = std::max(top, i.ID);
    return top + 1;
}

Tx11Strings::Tx11Strings(std::string name, std::string_view text) : Name(std::move(name)), Strings(SplitLines(text)) {}

std::string Tx11Strings::GetString(int index) const {
    if (index < 0 || index >= static_cast<int>(Strings.size()))
        ShowErrorAbort(Name + ".GetString: Index out of range.");
    return Strings[static_cast<std::size_t>(index)];
}

// Every line gets an LF, the last one too, so a text split from CR LF lines comes back with LF
// only.
std::string Tx11Strings::Text() const {
    std::string out;
    for (const std::string& s : Strings) out += s + "\n";
    return out;
}
