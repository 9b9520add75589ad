/*
 * Finds objects and bands by name, and turns a loaded layout round in place for the other reading
 * direction. The const and non-const lookups share one template each, so both search in the same
 * order. They return pointers into the layout's own vectors, which stay valid only until such a
 * vector is resized or destroyed.
 */
#include "platform/report/layout.h"

#include <algorithm>
#include <cctype>

namespace report {

namespace {

// The four-iterator std::equal also compares lengths, so "Memo1" does not match "Memo10".
bool sameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // std::tolower is undefined for negative values other than EOF, which bytes above 127 give
        // where char is signed.
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

template <class L>
auto* findObjectIn(L& layout, std::string_view name) {
    for (auto& page : layout.pages()) {
        // A page's bands are searched before its own objects; on duplicate names the first hit in
        // that order wins.
        for (auto& band : page.bands)
            for (auto& obj : band.objects)
                if (sameName(obj.name, name)) return &obj;
        for (auto& obj : page.objects)
            if (sameName(obj.name, name)) return &obj;
    }
    // A bare nullptr would break the deduced return type. decltype does not evaluate its operand,
    // so front() is not called on an empty vector.
    return static_cast<decltype(&layout.pages().front().objects.front())>(nullptr);
}

template <class L>
auto* findBandIn(L& layout, std::string_view name) {
    for (auto& page : layout.pages())
        for (auto& band : page.bands)
            if (sameName(band.name, name)) return &band;
    return static_cast<decltype(&layout.pages().front().bands.front())>(nullptr);
}

// In a band 700 wide, an object at 10 and 200 wide moves to 490; a second call brings it back to
// 10.
void mirrorObject(ReportObject& obj, double containerWidth) {
    obj.left = containerWidth - obj.left - obj.width;
    MemoData* memo = obj.memo();
    // Lines, shapes, pictures and QR codes only move; their frame sides stay as they are.
    if (!memo) return;
    memo->gapX = 4;
    if (memo->hAlign == HAlign::Left)
        memo->hAlign = HAlign::Right;
    else if (memo->hAlign == HAlign::Right)
        memo->hAlign = HAlign::Left;
    if (obj.frame.left != obj.frame.right) std::swap(obj.frame.left, obj.frame.right);
}

}  // namespace

const char* bandClassName(BandKind kind) {
    switch (kind) {
        case BandKind::ReportTitle: return "TfrxReportTitle";
        case BandKind::PageHeader: return "TfrxPageHeader";
        case BandKind::ColumnHeader: return "TfrxColumnHeader";
        case BandKind::Header: return "TfrxHeader";
        case BandKind::MasterData: return "TfrxMasterData";
        case BandKind::DetailData: return "TfrxDetailData";
        case BandKind::GroupHeader: return "TfrxGroupHeader";
        case BandKind::GroupFooter: return "TfrxGroupFooter";
        case BandKind::Footer: return "TfrxFooter";
        case BandKind::ReportSummary: return "TfrxReportSummary";
        case BandKind::PageFooter: return "TfrxPageFooter";
    }
    return "";
}

ReportObject* Layout::findObject(std::string_view name) {
    return findObjectIn(*this, name);
}
const ReportObject* Layout::findObject(std::string_view name) const {
    return findObjectIn(*this, name);
}
Band* Layout::findBand(std::string_view name) {
    return findBandIn(*this, name);
}
const Band* Layout::findBand(std::string_view name) const {
    return findBandIn(*this, name);
}

void Layout::mirror() {
    // Objects lying on the page itself are left where they are: only the contents of each band are
    // mirrored, within the band's own width.
    for (auto& page : pages_)
        for (auto& band : page.bands)
            for (auto& obj : band.objects) mirrorObject(obj, band.width);
}

void Layout::markRightToLeft() {
    for (auto& page : pages_)
        for (auto& band : page.bands)
            for (auto& obj : band.objects)
                // A number reads left to right in either language: read right to left, the sign of a
                // negative amount would follow its digits.
                if (MemoData* memo = obj.memo(); memo && memo->displayFormat.kind != FormatKind::Numeric)
                    memo->rightToLeft = true;
}

}  // namespace report
