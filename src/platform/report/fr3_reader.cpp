// Reader of the banded .fr3 layout form (XML). Only the subset documented in docs/reports.md is
// taken; everything else is skipped with a log line, and script text is never run.
#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "platform/report/errors.h"
#include "platform/report/layout.h"
#include "platform/report/log.h"
#include "platform/report/text_case.h"

namespace report {

namespace {

// Checked against the size on disk before reading; the value is 32 MiB (33554432 bytes), and a
// file of exactly that size still passes.
constexpr std::size_t kMaxFileBytes = 32u << 20;
// Also the default bound of number(): a larger or smaller value is pulled to the limit, not
// refused, so later arithmetic on positions stays within a known range.
constexpr double kMaxCoordinate = 100000;  // about 26 m: anything beyond is a broken file

// Element names, attribute names and enum words are compared this way, so the case used in the
// file does not matter.
bool iequals(std::string_view a, std::string_view b) {
    return lower(a) == lower(b);
}

// substr shortens the prefix length when s is the shorter one, so a short s compares unequal
// instead of throwing.
bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// Returns a view into the caller's buffer, so the result must not outlive it. The casts to
// unsigned char are needed because isspace is undefined for negative char values, which the bytes
// of UTF-8 text can be.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Line breaks in attribute texts arrive as CR LF; the engine works with LF.
std::string normalizeBreaks(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A CR gives one LF whether or not an LF follows it, so a lone CR is a break too. For
        // example, "a\r\n\r\nb" becomes "a\n\nb", and the empty line in the middle is kept.
        if (s[i] == '\r') {
            out += '\n';
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The attributes of one element, taken one by one so that the rest can be reported as skipped.
class Attributes {
public:
    // Names and values are copied out of the XML node, each starting as unused. The used marks are
    // what finish() later relies on to tell read attributes from skipped ones.
    explicit Attributes(const pugi::xml_node& node) {
        for (auto a : node.attributes()) items_.push_back({a.name(), a.value(), false});
    }

    // Marks the attribute as used and returns a view into items_, valid as long as this object
    // lives. nullopt means the attribute is absent; one that is present but empty gives an empty
    // view, and callers treat the two differently. A second take of the same attribute finds
    // nothing, so each value has to be read once and kept.
    std::optional<std::string_view> take(std::string_view name) {
        for (auto& it : items_)
            if (!it.used && iequals(it.name, name)) {
                it.used = true;
                return std::string_view(it.value);
            }
        return std::nullopt;
    }

    // Gives the names in file order and in their original case. It is only meaningful once the
    // reader of the element has taken all it understands.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> out;
        for (auto& it : items_)
            if (!it.used) out.push_back(it.name);
        return out;
    }

private:
    struct Item {
        std::string name, value;
        bool used;
    };
    std::vector<Item> items_;
};

// Attributes that only the designer or the original engine's options use; skipping them needs no note.
bool quietlyIgnored(std::string_view name) {
    // The entries must be lower case, because the lookup uses the lowered name; an entry with a
    // capital letter would never match.
    static const std::set<std::string> names = {
        "font.charset",
        "parentfont",
        "version",
        "dotmatrixreport",
        "inifile",
        "tag",
        "tagstr",
        "hint",
        "cursor",
        "restrictions",
        "description",
        "scriptlanguage",
        "storeinresources",
        "engineoptions.doublepass",
        "engineoptions.maxmemsize",
        "font.pitch",
        "largedesignheight",
        "mirrormode",
        "hgrid",
        "vgrid",
        "paperbin",
        "paperbinothers",
        "columnwidth",
        "columnpositions.text",
        "printifdetailempty",
        "printchildifinvisible",
        "allowsplit",
        "keepchild",
        "keepfooter",
        "keepheader",
        "keeptogether",
        "outlinetext",
        "dataset",
        "underlines",
        "autowidth",
        "charspacing",
        "paragraphgap",
        "wysiwyg",
        "formats",
        "flowto",
        "suppressrepeated",
        "highlight.font.charset",
        "highlight.font.color",
        "highlight.font.height",
        "highlight.font.name",
        "highlight.font.style",
        "highlight.color",
        "highlight.condition",
        "highlight.filltype",
        "bottomsdistance",
        "datasetname",
        "gapx",
        "gapy",
        "printchildifinvisible",
        "resetpagenumbers",
        "filter",
        "columns",
        "frame.shadowcolor",
        "frame.shadowwidth",
        "frame.dropshadow",
        "frame.leftline.width",
        "frame.rightline.width",
        "frame.topline.width",
        "frame.bottomline.width",
        "fill.gradientstyle",
        "fill.startcolor",
        "fill.endcolor",
        "fill.forecolor",
        "fill.style",
        "filltype",
        "brushstyle",
        "editable",
        "printable",
        "exportable",
        "processingmode",
        "typ",
        "align",
        "datafield",
        "backpicture.propdata",
        "backpictureprintable",
        "backpicturevisible",
        "endlesswidth",
        "endlessheight",
        "printonpreviouspage",
        "showtitleonpreviouspage",
        "keepgrouptogether",
        "outlineexpression",
        "sortorder",
        "drilldown",
    };
    std::string n = lower(name);
    // These option groups are ignored as a whole by prefix, so their members need no entry of
    // their own. A member that is wanted has to be taken before finish() runs, as read() does with
    // ReportOptions.Name.
    return names.count(n) > 0 || startsWith(n, "previewoptions.") || startsWith(n, "printoptions.") ||
           startsWith(n, "reportoptions.") || startsWith(n, "engineoptions.");
}

// Matches the whole class name, so TfrxHeader and TfrxGroupHeader cannot be mixed up. For a class
// not in the table the result is nullopt, and readPage then skips that element together with the
// objects inside it.
std::optional<BandKind> bandKindOf(std::string_view className) {
    static const std::pair<const char*, BandKind> kinds[] = {
        {"TfrxReportTitle", BandKind::ReportTitle},
        {"TfrxPageHeader", BandKind::PageHeader},
        {"TfrxColumnHeader", BandKind::ColumnHeader},
        {"TfrxHeader", BandKind::Header},
        {"TfrxMasterData", BandKind::MasterData},
        {"TfrxDetailData", BandKind::DetailData},
        {"TfrxGroupHeader", BandKind::GroupHeader},
        {"TfrxGroupFooter", BandKind::GroupFooter},
        {"TfrxFooter", BandKind::Footer},
        {"TfrxReportSummary", BandKind::ReportSummary},
        {"TfrxPageFooter", BandKind::PageFooter},
    };
    for (auto& [name, kind] : kinds)
        if (iequals(className, name)) return kind;
    return std::nullopt;
}

enum class ObjectClass { Memo, Line, Shape, Picture, Qr };

// Serves both as the test of whether an element is a drawable object and as the choice of how
// readObject reads it. A new class needs an entry here, a value in ObjectClass and a case in the
// switch of readObject.
std::optional<ObjectClass> objectClassOf(std::string_view className) {
    std::string c = lower(className);
    if (c == "tfrxmemoview" || c == "tfrxsysmemoview") return ObjectClass::Memo;
    if (c == "tfrxlineview") return ObjectClass::Line;
    if (c == "tfrxshapeview") return ObjectClass::Shape;
    if (c == "tfrxpictureview") return ObjectClass::Picture;
    if (c == "tfrxqrcode" || c == "tfrxqrcodeview") return ObjectClass::Qr;
    return std::nullopt;
}

// The keys are lower case to match the lowered name. clNone is left out on purpose of the table's
// meaning: nullopt here says "not a known name", and color() handles "no colour" itself.
std::optional<Color> namedColor(std::string_view name) {
    static const std::map<std::string, Color> colors = {
        {"clblack", {0, 0, 0}},         {"clwhite", {255, 255, 255}},  {"clred", {255, 0, 0}},
        {"clgreen", {0, 128, 0}},       {"cllime", {0, 255, 0}},       {"clblue", {0, 0, 255}},
        {"clnavy", {0, 0, 128}},        {"clmaroon", {128, 0, 0}},     {"clgray", {128, 128, 128}},
        {"clsilver", {192, 192, 192}},  {"clyellow", {255, 255, 0}},   {"clolive", {128, 128, 0}},
        {"clteal", {0, 128, 128}},      {"claqua", {0, 255, 255}},     {"clpurple", {128, 0, 128}},
        {"clfuchsia", {255, 0, 255}},   {"clwindow", {255, 255, 255}}, {"clwindowtext", {0, 0, 0}},
        {"clbtnface", {240, 240, 240}}, {"clcream", {255, 251, 240}},  {"clmoneygreen", {192, 220, 192}},
        {"clskyblue", {166, 202, 240}},
    };
    auto it = colors.find(lower(name));
    if (it == colors.end()) return std::nullopt;
    return it->second;
}

}  // namespace

// Turns one XML text into a Layout, going down from read() to readPage(), readBand() and
// readObject(). Each level wraps its element in Attributes, takes what it knows and calls finish()
// to log the rest. A bad single value costs only a log line and falls back to a default; a layout
// that cannot be used at all ends in fail(). The log memory and the data set names are kept for
// the whole read, so every load makes its own reader.
class Fr3Reader {
public:
    explicit Fr3Reader(std::string sourceName) : source_(std::move(sourceName)) {}

    Layout read(std::string_view xml);

private:
    std::string source_;
    // Lines already logged by this reader, compared by their full text.
    std::set<std::string> noted_;
    // Keys are lowered component names. read() fills the map before any page is read, since
    // dataSetName() looks names up while bands and objects are being built.
    std::map<std::string, std::string> dataSetNames_;  // component name -> data set name

    // Logs each distinct line once. A hundred memos with the same skipped attribute give one line,
    // while lines that contain an object's name are still logged for each object.
    void note(const std::string& line) {
        if (noted_.insert(line).second) logLine(source_ + ": " + line);
    }
    [[noreturn]] void fail(const std::string& reason) { throw LoadError(source_, reason); }

    // Must run after the last take() on the element, otherwise attributes that are read later
    // would be reported as skipped.
    void finish(std::string_view className, const Attributes& attrs) {
        std::string skipped;
        for (auto& name : attrs.leftovers()) {
            if (quietlyIgnored(name)) continue;
            // Names starting with "on" count as event handlers and get a line each. The quiet list
            // is checked first, so a name listed there is not reported here.
            if (startsWith(lower(name), "on")) {
                note("event handler " + std::string(className) + "." + name + " is not run");
                continue;
            }
            skipped += skipped.empty() ? name : ", " + name;
        }
        if (!skipped.empty()) note("skipped attributes of " + std::string(className) + ": " + skipped);
    }

    // The fallback is returned as it is, without clamping to lo and hi; only a value read from the
    // file is clamped. Callers that cast the result to int rely on these bounds to stay in range.
    double number(Attributes& a, std::string_view name, double fallback, double lo = -kMaxCoordinate,
                  double hi = kMaxCoordinate) {
        auto v = a.take(name);
        if (!v) return fallback;
        std::string_view s = trimmed(*v);
        double out = 0;
        // from_chars ignores the locale, so the decimal sign is a dot on every machine.
        auto res = std::from_chars(s.data(), s.data() + s.size(), out);
        // The whole text must be used up, so "12,5" is refused instead of being read as 12. The
        // isfinite test is needed because from_chars also accepts "inf" and "nan".
        if (res.ec != std::errc() || res.ptr != s.data() + s.size() || !std::isfinite(out)) {
            note("bad number " + std::string(name) + "=\"" + std::string(*v) + "\"");
            return fallback;
        }
        return std::clamp(out, lo, hi);
    }

    bool flag(Attributes& a, std::string_view name, bool fallback) {
        auto v = a.take(name);
        if (!v) return fallback;
        std::string s = lower(trimmed(*v));
        if (s == "true" || s == "1") return true;
        if (s == "false" || s == "0") return false;
        note("bad flag " + std::string(name) + "=\"" + std::string(*v) + "\"");
        return fallback;
    }

    std::string text(Attributes& a, std::string_view name) {
        auto v = a.take(name);
        return v ? std::string(*v) : std::string();
    }

    // Colours are stored as the Windows colour number (0x00BBGGRR), a "cl" name or "$" hex.
    std::optional<Color> color(Attributes& a, std::string_view name, std::optional<Color> fallback) {
        auto v = a.take(name);
        if (!v) return fallback;
        std::string_view s = trimmed(*v);
        // Names are tried first, then clNone, then numbers. A name that is not in the table, such
        // as "clOther", fails as a number and ends in the fallback with a log line.
        if (auto c = namedColor(s)) return c;
        // An explicit "no colour" gives nullopt even when the caller passed a fallback; the
        // fallback is for absent or unreadable values.
        if (iequals(s, "clNone")) return std::nullopt;
        long long n = 0;
        std::from_chars_result res{};
        if (!s.empty() && s.front() == '$')
            res = std::from_chars(s.data() + 1, s.data() + s.size(), n, 16);
        else
            res = std::from_chars(s.data(), s.data() + s.size(), n);
        if (res.ec != std::errc() || res.ptr != s.data() + s.size()) {
            note("bad colour " + std::string(name) + "=\"" + std::string(*v) + "\"");
            return fallback;
        }
        if (n == 0x1FFFFFFF) return std::nullopt;          // clNone
        if (n < 0 || n > 0xFFFFFF) return Color{0, 0, 0};  // system colours: draw them black
        // The lowest byte is red. So 255 gives {255, 0, 0}, which is red, and "$FF0000" gives {0,
        // 0, 255}, which is blue.
        return Color{static_cast<std::uint8_t>(n & 0xFF), static_cast<std::uint8_t>((n >> 8) & 0xFF),
                     static_cast<std::uint8_t>((n >> 16) & 0xFF)};
    }

    // A set such as "[fsBold,fsItalic]" or its number.
    unsigned flagSet(Attributes& a, std::string_view name, const std::vector<std::string>& members) {
        auto v = a.take(name);
        if (!v) return 0;
        std::string_view s = trimmed(*v);
        unsigned n = 0;
        auto res = std::from_chars(s.data(), s.data() + s.size(), n);
        // A plain number is returned as it stands, with unknown bits left in; the callers test
        // single bits. Text such as "[fsBold]" fails at the bracket and goes on to the parsing
        // below.
        if (res.ec == std::errc() && res.ptr == s.data() + s.size()) return n;
        unsigned bits = 0;
        std::string item;
        auto flush = [&] {
            std::string_view t = trimmed(item);
            if (t.empty()) return;
            bool found = false;
            for (std::size_t i = 0; i < members.size(); ++i)
                if (iequals(t, members[i])) bits |= 1u << i, found = true;
            if (!found) note("unknown " + std::string(name) + " member " + std::string(t));
            item.clear();
        };
        for (char c : s) {
            if (c == '[' || c == ']') continue;
            if (c == ',')
                flush();
            else
                item += c;
        }
        // The last member has no comma after it, so it is handled here. For "[fsBold,fsItalic]"
        // the comma adds bit 1 and this call adds bit 2, which gives 3.
        flush();
        return bits;
    }

    // The data set name wins over the component name. Both attributes are taken before the choice
    // is made, so neither is left over for finish(). A component missing from the Datasets list is
    // returned under its own name.
    std::string dataSetName(Attributes& a) {
        std::string name = text(a, "DataSetName");
        std::string component = text(a, "DataSet");
        if (!name.empty()) return name;
        if (component.empty()) return {};
        auto it = dataSetNames_.find(lower(component));
        return it != dataSetNames_.end() ? it->second : component;
    }

    Page readPage(const pugi::xml_node& node);
    Band readBand(const pugi::xml_node& node, BandKind kind, const Page& page);
    std::optional<ReportObject> readObject(const pugi::xml_node& node);
    void readFrame(Attributes& a, Frame& frame);
    void readFont(Attributes& a, Font& font);
    void readMemo(Attributes& a, ReportObject& obj);
};

Layout Fr3Reader::read(std::string_view xml) {
    pugi::xml_document doc;
    // load_buffer works on its own copy, so xml is not changed. With parse_default, raw line
    // breaks inside attribute values become spaces; breaks written as character references survive
    // and reach normalizeBreaks().
    pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_auto);
    if (!parsed)
        fail(std::string("not a well-formed XML file: ") + parsed.description() + " at offset " +
             std::to_string(parsed.offset));
    pugi::xml_node root = doc.document_element();
    if (!iequals(root.name(), "TfrxReport")) fail("the root element is not TfrxReport");

    Layout layout;
    Attributes rootAttrs(root);
    if (auto n = rootAttrs.take("ReportOptions.Name")) layout.name_ = std::string(*n);
    if (auto script = rootAttrs.take("ScriptText.Text")) {
        std::string s = lower(*script);
        // White space is removed so that the designer's empty script, "begin", a line break and
        // "end.", compares equal to "beginend." and is not worth a log line.
        s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
                s.end());
        if (s != "beginend." && !s.empty()) note("script text ignored; layouts are never run as scripts");
    }
    finish("TfrxReport", rootAttrs);

    // The data set list comes first so that bands can name data sets by their component.
    for (auto child : root.children("Datasets"))
        for (auto item : child.children()) {
            std::string component = item.attribute("DataSet").value();
            std::string name = item.attribute("DataSetName").value();
            // Entries without both names are of no use for the lookup and are left out. If a
            // component is listed twice, the later entry replaces the earlier one.
            if (!component.empty() && !name.empty()) dataSetNames_[lower(component)] = name;
        }

    for (auto child : root.children()) {
        // Comments and text between the elements are nodes as well; they are passed over without a
        // note.
        if (child.type() != pugi::node_element) continue;
        std::string_view name = child.name();
        if (iequals(name, "TfrxReportPage")) {
            layout.pages_.push_back(readPage(child));
        } else if (iequals(name, "Variables")) {
            for (auto item : child.children()) {
                std::string varName = item.attribute("Name").value();
                // Names with a leading blank are the designer's categories, not variables.
                if (varName.empty() || varName.front() == ' ') continue;
                // The value is kept as the text from the file. Variables stay in file order, and a
                // repeated name is added again, not merged.
                layout.variables_.push_back({varName, item.attribute("Value").value()});
            }
        } else if (iequals(name, "Datasets") || iequals(name, "TfrxDataPage")) {
            continue;
        } else if (iequals(name, "ScriptText")) {
            note("script text ignored; layouts are never run as scripts");
        } else {
            note("skipped element " + std::string(name));
        }
    }
    if (layout.pages_.empty()) fail("the layout has no TfrxReportPage");
    return layout;
}

Page Fr3Reader::readPage(const pugi::xml_node& node) {
    Attributes a(node);
    Page page;
    page.name = text(a, "Name");
    // Paper sizes by their Windows number, for files that give only the number.
    int paperSize = static_cast<int>(number(a, "PaperSize", 9, 0, 1000));
    static const std::map<int, std::pair<double, double>> papers = {
        {1, {215.9, 279.4}}, {5, {215.9, 355.6}}, {8, {297, 420}}, {9, {210, 297}}, {11, {148, 210}}};
    if (auto it = papers.find(paperSize); it != papers.end())
        std::tie(page.paperWidthMm, page.paperHeightMm) = it->second;
    // The size from the table is the fallback, so PaperWidth and PaperHeight override it one by
    // one. A number that is not in the table leaves the defaults of Page in place.
    page.paperWidthMm = number(a, "PaperWidth", page.paperWidthMm, 10, 5000);
    page.paperHeightMm = number(a, "PaperHeight", page.paperHeightMm, 10, 5000);
    page.leftMarginMm = number(a, "LeftMargin", 10, 0, 5000);
    page.rightMarginMm = number(a, "RightMargin", 10, 0, 5000);
    page.topMarginMm = number(a, "TopMargin", 10, 0, 5000);
    page.bottomMarginMm = number(a, "BottomMargin", 10, 0, 5000);
    if (auto o = a.take("Orientation"); o && iequals(trimmed(*o), "poLandscape")) {
        page.orientation = Orientation::Landscape;
        // Swapped only when the page is still upright, because a file may already give the turned
        // size. PaperSize 8 alone starts as 297 x 420 and becomes 420 x 297, while an explicit 420
        // x 297 stays as it is.
        if (page.paperWidthMm < page.paperHeightMm) std::swap(page.paperWidthMm, page.paperHeightMm);
    }
    page.titleBeforeHeader = flag(a, "TitleBeforeHeader", true);
    // More than 5 mm must remain in each direction. On paper 210 mm wide, margins of 100 and 105
    // add up to 205, which is not less than 210 - 5, so the load fails.
    if (page.leftMarginMm + page.rightMarginMm >= page.paperWidthMm - 5 ||
        page.topMarginMm + page.bottomMarginMm >= page.paperHeightMm - 5)
        fail("page " + page.name + " has no printable area");
    finish("TfrxReportPage", a);

    for (auto child : node.children()) {
        if (child.type() != pugi::node_element) continue;
        std::string_view cls = child.name();
        if (auto kind = bandKindOf(cls)) {
            // The band takes its default width from the page, so paper size, orientation and
            // margins must be final before this loop.
            page.bands.push_back(readBand(child, *kind, page));
        } else if (objectClassOf(cls)) {
            if (auto obj = readObject(child)) page.objects.push_back(std::move(*obj));
        } else {
            note("skipped element " + std::string(cls) + " " + child.attribute("Name").value());
        }
    }
    // Bands follow their position on the page, not their order in the file. The sort is stable so
    // that bands with the same top keep the file order.
    std::stable_sort(page.bands.begin(), page.bands.end(), [](const Band& x, const Band& y) { return x.top < y.top; });
    return page;
}

Band Fr3Reader::readBand(const pugi::xml_node& node, BandKind kind, const Page& page) {
    Attributes a(node);
    Band band;
    band.kind = kind;
    band.name = text(a, "Name");
    band.left = number(a, "Left", 0);
    band.top = number(a, "Top", 0);
    // A band without a Width gets the printable width of the page, and a negative one becomes 0.
    band.width = number(a, "Width", page.printableWidthPx(), 0);
    band.height = number(a, "Height", 0, 0);
    band.visible = flag(a, "Visible", true);
    band.stretched = flag(a, "Stretched", false);
    band.startNewPage = flag(a, "StartNewPage", false);
    band.printOnFirstPage = flag(a, "PrintOnFirstPage", true);
    band.printOnLastPage = flag(a, "PrintOnLastPage", true);
    band.reprintOnNewPage = flag(a, "ReprintOnNewPage", false);
    // Only data bands have rows, so the data set and the row count are read for these two kinds
    // alone. The cast cuts off any fraction, and the upper bound of 100000 keeps it within int.
    if (kind == BandKind::MasterData || kind == BandKind::DetailData) {
        band.dataSet = dataSetName(a);
        band.rowCount = static_cast<int>(number(a, "RowCount", 0, 0, 100000));
    }
    if (kind == BandKind::GroupHeader) band.condition = normalizeBreaks(text(a, "Condition"));
    finish(bandClassName(kind), a);

    for (auto child : node.children()) {
        if (child.type() != pugi::node_element) continue;
        if (objectClassOf(child.name())) {
            if (auto obj = readObject(child)) band.objects.push_back(std::move(*obj));
        } else {
            note("skipped element " + std::string(child.name()) + " " + child.attribute("Name").value() + " in " +
                 band.name);
        }
    }
    return band;
}

void Fr3Reader::readFrame(Attributes& a, Frame& frame) {
    // The bits follow the order of the names: left 1, right 2, top 4, bottom 8. "[ftLeft,ftTop]"
    // gives 5, and the number 15 switches on all four sides.
    unsigned typ = flagSet(a, "Frame.Typ", {"ftLeft", "ftRight", "ftTop", "ftBottom"});
    frame.left = typ & 1;
    frame.right = typ & 2;
    frame.top = typ & 4;
    frame.bottom = typ & 8;
    frame.width = number(a, "Frame.Width", 1, 0, 100);
    // color() returns nullopt for clNone; value_or turns that into the default Color, because a
    // frame has to have one.
    frame.color = color(a, "Frame.Color", Color{}).value_or(Color{});
    if (auto s = a.take("Frame.Style")) {
        static const std::map<std::string, LineStyle> styles = {{"fssolid", LineStyle::Solid},
                                                                {"fsdash", LineStyle::Dash},
                                                                {"fsdot", LineStyle::Dot},
                                                                {"fsdashdot", LineStyle::DashDot},
                                                                {"fsdashdotdot", LineStyle::DashDotDot},
                                                                {"fsdouble", LineStyle::Double}};
        auto it = styles.find(lower(trimmed(*s)));
        if (it != styles.end())
            frame.style = it->second;
        else
            note("unknown Frame.Style " + std::string(*s));
    }
}

// Keeps the defaults of Font for whatever the file leaves out. The size is always stored in
// pixels.
void Fr3Reader::readFont(Attributes& a, Font& font) {
    if (auto n = a.take("Font.Name"); n && !trimmed(*n).empty()) font.family = std::string(trimmed(*n));
    // Font.Height is negative pixels at 96 per inch (the em height); Font.Size is points.
    if (auto h = a.take("Font.Height")) {
        std::string_view s = trimmed(*h);
        int px = 0;
        auto res = std::from_chars(s.data(), s.data() + s.size(), px);
        if (res.ec == std::errc() && px != 0)
            font.sizePx = std::clamp(std::abs(static_cast<double>(px)), 1.0, 500.0);
        else
            note("bad Font.Height " + std::string(*h));
    }
    double points = number(a, "Font.Size", 0, 0, 400);
    // A size in points replaces the height when both are given. At 96 pixels and 72 points per
    // inch, 10 points are 13.33 pixels. An absent size reads as 0 and changes nothing.
    if (points > 0) font.sizePx = points * 96.0 / 72.0;
    unsigned style = flagSet(a, "Font.Style", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"});
    font.bold = style & 1;
    font.italic = style & 2;
    font.underline = style & 4;
    font.strikeOut = style & 8;
    font.color = color(a, "Font.Color", Color{}).value_or(Color{});
}

void Fr3Reader::readMemo(Attributes& a, ReportObject& obj) {
    MemoData memo;
    // The first text that is not empty wins, in the order of this list. The others are still
    // taken, so that finish() does not report them as skipped.
    for (const char* name : {"Text", "Memo.UTF8W", "Memo.UTF8", "Memo.Text"})
        if (auto t = a.take(name); t && memo.text.empty()) memo.text = normalizeBreaks(*t);
    readFont(a, memo.font);
    if (auto h = a.take("HAlign")) {
        std::string s = lower(trimmed(*h));
        if (s == "haright")
            memo.hAlign = HAlign::Right;
        else if (s == "hacenter")
            memo.hAlign = HAlign::Center;
        else if (s == "hablock")
            memo.hAlign = HAlign::Justify;
        else if (s != "haleft")
            note("unknown HAlign " + std::string(*h));
    }
    if (auto v = a.take("VAlign")) {
        std::string s = lower(trimmed(*v));
        if (s == "vacenter")
            memo.vAlign = VAlign::Center;
        else if (s == "vabottom")
            memo.vAlign = VAlign::Bottom;
        else if (s != "vatop")
            note("unknown VAlign " + std::string(*v));
    }
    memo.wordWrap = flag(a, "WordWrap", true);
    memo.rightToLeft = flag(a, "RTLReading", false);
    memo.clipped = flag(a, "Clipped", true);
    memo.hideZeros = flag(a, "HideZeros", false);
    memo.allowExpressions = flag(a, "AllowExpressions", true);
    memo.gapX = number(a, "GapX", 2, 0, 1000);
    memo.gapY = number(a, "GapY", 1, 0, 1000);
    memo.lineSpacing = number(a, "LineSpacing", 2, 0, 1000);
    if (auto s = a.take("StretchMode")) {
        std::string m = lower(trimmed(*s));
        if (m == "smactualheight")
            memo.stretch = StretchMode::ActualHeight;
        else if (m == "smmaxheight")
            memo.stretch = StretchMode::MaxHeight;
        else if (m != "smdontstretch")
            note("unknown StretchMode " + std::string(*s));
    }
    // Taken here so that the note can name the object, which the general list of skipped
    // attributes does not do.
    if (auto d = a.take("Rotation"); d && trimmed(*d) != "0") note("rotated text is drawn unrotated: " + obj.name);
    memo.displayFormat.format = text(a, "DisplayFormat.FormatStr");
    if (auto k = a.take("DisplayFormat.Kind")) {
        std::string s = lower(trimmed(*k));
        if (s == "fknumeric")
            memo.displayFormat.kind = FormatKind::Numeric;
        else if (s == "fkdatetime")
            memo.displayFormat.kind = FormatKind::DateTime;
        else if (s == "fkboolean")
            memo.displayFormat.kind = FormatKind::Boolean;
        else if (s == "fktext")
            memo.displayFormat.kind = FormatKind::Text;
        else
            note("unknown DisplayFormat.Kind " + std::string(*k));
    } else if (!memo.displayFormat.format.empty()) {
        // The kind defaults to text in the file; a format string alone still tells what it formats.
        std::string f = lower(memo.displayFormat.format);
        // Date formats are recognised by a doubled letter: "dd.mm.yyyy" and "hh:nn" become
        // DateTime, and "%2.2f" becomes Numeric. This guess is made only when the file has no
        // DisplayFormat.Kind; a kind that is given but unknown is noted and not guessed.
        bool date =
            f.find("yy") != std::string::npos || f.find("dd") != std::string::npos || f.find("hh") != std::string::npos;
        memo.displayFormat.kind = date ? FormatKind::DateTime : FormatKind::Numeric;
    }
    // Presence counts here, not content: an empty separator in the file replaces the default.
    if (auto s = a.take("DisplayFormat.DecimalSeparator")) memo.displayFormat.decimalSeparator = std::string(*s);
    if (auto s = a.take("DisplayFormat.ThousandSeparator")) memo.displayFormat.thousandSeparator = std::string(*s);
    memo.dataSet = dataSetName(a);
    memo.dataField = text(a, "DataField");
    obj.data = std::move(memo);
}

// The caller must have checked objectClassOf() first, because the class is dereferenced without a
// test. Attributes shared by all objects are read first, then the switch reads those of the class
// and fills obj.data.
std::optional<ReportObject> Fr3Reader::readObject(const pugi::xml_node& node) {
    auto cls = objectClassOf(node.name());
    Attributes a(node);
    ReportObject obj;
    obj.className = node.name();
    obj.name = text(a, "Name");
    obj.left = number(a, "Left", 0);
    obj.top = number(a, "Top", 0);
    // Lines keep a signed extent: the direction of a diagonal.
    double lo = *cls == ObjectClass::Line ? -kMaxCoordinate : 0;
    obj.width = number(a, "Width", 0, lo);
    obj.height = number(a, "Height", 0, lo);
    obj.visible = flag(a, "Visible", true);
    // Every value except smDontShift means that the object shifts; without the attribute the
    // default of ReportObject stays.
    if (auto s = a.take("ShiftMode")) obj.shiftWithStretch = !iequals(trimmed(*s), "smDontShift");
    readFrame(a, obj.frame);
    obj.fill = color(a, "Fill.BackColor", std::nullopt);
    // Color wins over Fill.BackColor when it names a real colour. If it is absent or clNone, the
    // fill read above is kept.
    if (auto c = color(a, "Color", std::nullopt)) obj.fill = c;

    switch (*cls) {
        case ObjectClass::Memo: readMemo(a, obj); break;
        case ObjectClass::Line: {
            LineData line;
            line.diagonal = flag(a, "Diagonal", false);
            // StretchMode is read here and not with the common attributes because a memo has three
            // modes, while a line only needs to know whether it follows the band.
            if (auto m = a.take("StretchMode")) line.stretchToBand = iequals(trimmed(*m), "smMaxHeight");
            obj.data = line;
            break;
        }
        case ObjectClass::Shape: {
            ShapeData shape;
            if (auto s = a.take("Shape")) {
                std::string k = lower(trimmed(*s));
                if (k == "skroundrectangle")
                    shape.shape = ShapeKind::RoundRectangle;
                else if (k == "skellipse")
                    shape.shape = ShapeKind::Ellipse;
                else if (k != "skrectangle")
                    note("shape " + std::string(*s) + " drawn as a rectangle: " + obj.name);
            }
            shape.curve = number(a, "Curve", 2, 0, 100);
            obj.data = shape;
            break;
        }
        case ObjectClass::Picture: {
            PictureData pic;
            pic.fileLink = text(a, "FileLink");
            pic.stretched = flag(a, "Stretched", true);
            pic.keepAspectRatio = flag(a, "KeepAspectRatio", true);
            pic.center = flag(a, "Center", false);
            // The data itself is dropped. Taking the attribute gives a note with the name of the
            // picture instead of an entry in the skipped list.
            if (a.take("Picture.PropData")) note("embedded picture data is not read: " + obj.name);
            obj.data = pic;
            break;
        }
        case ObjectClass::Qr: {
            QrData qr;
            qr.text = normalizeBreaks(text(a, "Text"));
            qr.pixelSize = static_cast<int>(number(a, "CodeParams.PixelSize", 3, 1, 50));
            qr.margin = static_cast<int>(number(a, "CodeParams.Margin", 4, 0, 50));
            std::optional<std::string_view> level = a.take("CodeParams.Level");
            // Read only when CodeParams.Level is absent. If a file has both, Level stays unused
            // and finish() reports it.
            if (!level) level = a.take("Level");
            if (level) {
                std::string l = lower(trimmed(*level));
                if (l == "qualitymedium" || l == "1")
                    qr.level = QrLevel::Medium;
                else if (l == "qualitystandard" || l == "2")
                    qr.level = QrLevel::Quartile;
                else if (l == "qualityhigh" || l == "3")
                    qr.level = QrLevel::High;
                else if (l != "qualitylow" && l != "0")
                    note("unknown QR level " + std::string(*level));
            }
            qr.dataSet = dataSetName(a);
            qr.dataField = text(a, "DataField");
            obj.data = std::move(qr);
            break;
        }
    }
    // Comes after the switch because the class cases still take attributes. Child elements are not
    // read at all, only noted.
    finish(obj.className, a);
    for (auto child : node.children())
        if (child.type() == pugi::node_element)
            note("skipped element " + std::string(child.name()) + " in " + obj.name);
    return obj;
}

// The source name is only used in log lines and errors. No folder is set on this path, unlike in
// fromFile().
Layout Layout::fromString(std::string_view xml, std::string sourceName) {
    return Fr3Reader(std::move(sourceName)).read(xml);
}

Layout Layout::fromFile(const std::filesystem::path& path) {
    std::string fileName = path.filename().string();
    // Logs the full path but puts only the file name into the exception. It returns the error
    // instead of throwing it, so that each throw stays visible at its place.
    auto failWith = [&](const std::string& reason) -> LoadError {
        logLine("Can't load report file " + path.string() + ": " + reason);
        return LoadError(fileName, reason);
    };
    std::error_code ec;
    // The overload with an error code is used so that a missing file ends in a LoadError and not
    // in a filesystem exception.
    auto size = std::filesystem::file_size(path, ec);
    if (ec) throw failWith("the file cannot be read");
    // Checked before the file is opened, so an oversized file is never read into memory.
    if (size > kMaxFileBytes) throw failWith("the file is too large");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw failWith("the file cannot be opened");
    std::ostringstream buf;
    buf << in.rdbuf();
    try {
        // The temporary string from buf.str() lives until read() has returned, which is long
        // enough for the view passed to it. An empty file gives an empty text, which the XML
        // parser refuses.
        Layout layout = Fr3Reader(fileName).read(buf.str());
        layout.setFolder(path.parent_path());
        return layout;
    } catch (const LoadError& e) {
        // Errors from the reader are not logged where they are raised. They are caught here to be
        // logged with the path and thrown again with the same reason; other exceptions pass
        // through unchanged.
        throw failWith(e.reason());
    }
}

}  // namespace report
