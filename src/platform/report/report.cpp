/*
 * Turns a layout and its bound data into pages of positioned items. For each prepare() call a
 * Preparer sorts the bands of every layout page into sections, registers the aggregates and walks
 * the rows, evaluating a band relative to its own corner before placing it at the current height.
 * The walk shares the current row of each data set, the line number, the accumulators and the
 * stack of headers to reprint, so what a band shows depends on when it is evaluated. Page numbers
 * and counts stay marker characters until the last page is done.
 */
#include "platform/report/report.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <mutex>
#include <set>
#include <type_traits>
#include <unordered_map>
#include <variant>

#include "platform/report/display_format.h"
#include "platform/report/errors.h"
#include "platform/report/expression.h"
#include "platform/report/log.h"
#include "platform/report/text_case.h"
#include "platform/report/text_layout.h"

namespace report {

namespace {

// Page numbers are known only when a page is placed, and the page count only at the end, so the
// texts carry these private-use characters until then.
constexpr std::string_view kPageMarker = "\xEE\x80\x80";
constexpr std::string_view kTotalMarker = "\xEE\x80\x81";
// Slack in pixels when positions are compared, so that rounding in added heights does not push a
// band that just fits onto the next page.
constexpr double kEpsilon = 0.01;
constexpr std::string_view kIsolateStart = "\xE2\x81\xA8";  // FIRST STRONG ISOLATE
constexpr std::string_view kIsolateEnd = "\xE2\x81\xA9";    // POP DIRECTIONAL ISOLATE

bool isDataBand(BandKind k) {
    return k == BandKind::MasterData || k == BandKind::DetailData;
}

// Equality of key values: numbers by value whatever their type, everything else as text.
bool sameValue(const db::Variant& a, const db::Variant& b) {
    if (a.isNumeric() && b.isNumeric()) {
        // A Double on either side makes both compare as doubles; other numbers compare as
        // Currency, which keeps decimals exact.
        if (a.type() == db::VariantType::Double || b.type() == db::VariantType::Double)
            return a.toDouble() == b.toDouble();
        return a.toCurrency() == b.toCurrency();
    }
    // Here a null matches only another null, even if a value has the same text as the null.
    if (a.isNull() != b.isNull()) return false;
    return a.toString() == b.toString();
}

// Gives -1, 0 or 1 by the same type rules as sameValue(). Texts compare byte by byte, so the text
// "10" comes before the text "9".
int compareValues(const db::Variant& a, const db::Variant& b) {
    if (a.isNumeric() && b.isNumeric()) {
        if (a.type() == db::VariantType::Double || b.type() == db::VariantType::Double)
            return a.toDouble() < b.toDouble() ? -1 : a.toDouble() > b.toDouble() ? 1 : 0;
        return a.toCurrency() < b.toCurrency() ? -1 : a.toCurrency() > b.toCurrency() ? 1 : 0;
    }
    std::string x = a.toString(), y = b.toString();
    return x < y ? -1 : x > y ? 1 : 0;
}

// A layout's declared default: 'quoted text', a number, or the text as written.
db::Variant layoutDefault(const std::string& raw) {
    std::string_view s = raw;
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    // Quotes force a text, even around digits. A doubled quote inside stands for one: 'it''s'
    // gives it's.
    if (s.size() >= 2 && s.front() == '\'' && s.back() == '\'') {
        std::string out;
        for (std::size_t i = 1; i + 1 < s.size(); ++i) {
            out += s[i];
            if (s[i] == '\'' && s[i + 1] == '\'') ++i;
        }
        return out;
    }
    // At most 17 digits get here, so stoll cannot overflow. Leading zeros are lost: 007 gives 7,
    // while '007' in quotes stays a text.
    if (!s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos && s.size() < 18)
        return db::Variant(std::stoll(std::string(s)));
    // The character check holds back forms the Currency parser might accept but a layout means as
    // text. -12.50 becomes a Currency, 1,000 stays a text.
    if (auto c = db::Currency::parse(s); c && s.find_first_not_of("-0123456789.") == std::string_view::npos) return *c;
    return std::string(s);
}

// The search goes on after the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop would not end.
void replaceAll(std::string& s, std::string_view what, std::string_view with) {
    for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + with.size()))
        s.replace(p, what.size(), with);
}

// tm counts years from 1900 and months from 0, hence the offsets. localtime_r fills a local
// struct, so prints on several threads do not share a buffer.
db::DateTime localNow() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// The state of one aggregate in one object. add() takes a value for each counted row, and value()
// reads the result without changing it, so it can be asked for midway. Doubles are summed apart
// from the exact numbers, which keeps a Currency sum free of binary rounding.
struct Accumulator {
    AggregateFunc func = AggregateFunc::Sum;
    const ExprNode* expr = nullptr;  // owned by the object's template
    bool running = false;
    long long count = 0;
    // These two choose the result type of a Sum: any Double makes it a Double, integers alone keep
    // it an integer, and other mixes give a Currency. With nothing added the result is the integer
    // 0.
    bool allInt = true, anyDouble = false;
    db::Currency sum;
    double doubleSum = 0;
    db::Variant best;

    void reset() {
        count = 0;
        allInt = true;
        anyDouble = false;
        sum = {};
        doubleSum = 0;
        best = {};
    }

    void add(const db::Variant& v) {
        // Counted before the null check, because an aggregate without an argument arrives as a
        // null for every row and a Count must still see it.
        ++count;
        if (func == AggregateFunc::Count || v.isNull()) return;
        if (func == AggregateFunc::Min || func == AggregateFunc::Max) {
            // The first value that is not null starts the comparison. Later equal values do not
            // replace it.
            if (best.isNull()) {
                best = v;
            } else {
                int c = compareValues(v, best);
                if ((func == AggregateFunc::Min && c < 0) || (func == AggregateFunc::Max && c > 0)) best = v;
            }
            return;
        }
        if (v.type() == db::VariantType::Double) {
            anyDouble = true;
            allInt = false;
            doubleSum += v.toDouble();
        } else {
            if (v.type() != db::VariantType::Int) allInt = false;
            sum += v.toCurrency();
        }
    }

    db::Variant value() const {
        switch (func) {
            case AggregateFunc::Count: return db::Variant(count);
            case AggregateFunc::Min:
            case AggregateFunc::Max: return best;
            case AggregateFunc::Sum:
                // The two partial sums meet only here: an Int 2 and a Double 1.5 give 1.5 + 2 =
                // 3.5.
                if (anyDouble) return db::Variant(doubleSum + sum.toDouble());
                if (allInt) return db::Variant(sum.truncated());
                return db::Variant(sum);
            case AggregateFunc::Avg:
                // Guards the division when the text is printed before any row was added, or just
                // after a reset.
                if (count == 0) return db::Variant(0);
                if (anyDouble) return db::Variant((doubleSum + sum.toDouble()) / static_cast<double>(count));
                return db::Variant(sum / static_cast<std::int64_t>(count));
        }
        return {};
    }
};

}  // namespace

// Names are stored in lower case, so look-ups ignore case. The Preparer copies these keys and must
// lower a data set name the same way before it searches.
std::string Report::key(std::string_view name) {
    return lower(name);
}

void Report::setDataSet(std::string name, db::Recordset rows, DetailLink link) {
    setDataSet(std::move(name), std::make_shared<RecordsetSource>(std::move(rows)), std::move(link));
}

// Binding a name again replaces the earlier source together with its link.
void Report::setDataSet(std::string name, std::shared_ptr<const DataSource> source, DetailLink link) {
    dataSets_[key(name)] = Binding{std::move(source), std::move(link)};
}

void Report::setVariable(std::string name, db::Variant value) {
    variables_[key(name)] = std::move(value);
}

// The pointer leads into the stored variables, so use it before they are changed. Null means not
// set, which lets the Preparer try its other sources.
const db::Variant* Report::variable(std::string_view name) const {
    auto it = variables_.find(key(name));
    return it == variables_.end() ? nullptr : &it->second;
}

// One preparation of a report: walks the layout's bands over the data and fills pages.
class Preparer : public Scope {
public:
    // The clock is read once at the start, so date and time are the same on the first and the last
    // page even if midnight passes in between.
    explicit Preparer(const Report& report) : report_(report), now_(report.now_.value_or(localNow())) {
        for (auto& [name, binding] : report.dataSets_) {
            // A copy of each binding with a row position of its own: preparing moves through the
            // rows without touching the Report. The source itself is shared.
            DataState st;
            st.source = binding.source;
            st.link = binding.link;
            data_[name] = st;
        }
    }

    PreparedReport run();

    // Reads the data set at its current row, which runSection() moves. Before a band has walked
    // the set that is row 0; afterwards it stays on the last row walked, so a summary band shows
    // values from there. An unbound set or an unknown field is noted and gives null.
    db::Variant fieldValue(std::string_view dataSet, std::string_view field) const {
        auto it = data_.find(lower(dataSet));
        if (it == data_.end() || !it->second.source) {
            note("data set " + std::string(dataSet) + " is not bound");
            return {};
        }
        const DataState& st = it->second;
        int index = st.source->fieldIndex(field);
        if (index < 0) {
            note("data set " + std::string(dataSet) + " has no field " + std::string(field));
            return {};
        }
        std::size_t count = st.source->rowCount();
        if (count == 0) return {};
        // The empty set has returned above, so count - 1 cannot wrap around.
        return st.source->value(std::min(st.row, count - 1), static_cast<std::size_t>(index));
    }

    // Scope
    db::Variant variable(std::string_view name) override;
    db::Variant field(std::string_view dataSet, std::string_view name) override { return fieldValue(dataSet, name); }
    db::Variant builtin(ExprNode::Kind kind) override;
    std::string textOf(const db::Variant& v, const DisplayFormat* format) const;
    db::Variant aggregate(const ExprNode& node) override;

private:
    struct DataState {
        std::shared_ptr<const DataSource> source;
        DetailLink link;
        std::size_t row = 0;
    };

    struct Group {
        const Band* header = nullptr;
        const Band* footer = nullptr;
        ExprPtr condition;
        // The condition's value in the row before. Empty means no row yet, which makes the first
        // row open the group whatever its value, null included.
        std::optional<db::Variant> last;
    };

    // One data band with the bands that print around it. The band pointers lead into the layout,
    // which must stay unchanged during the preparation. Groups run from the outermost to the
    // innermost, and the opening and closing loops rely on that order.
    struct Section {
        const Band* band = nullptr;
        const Band* header = nullptr;
        const Band* footer = nullptr;
        std::vector<Group> groups;
        std::vector<Section> details;
    };

    struct ObjectRuntime {
        // The layout's own text, parsed once. Accumulators point into its expressions, so it must
        // not be parsed again while they are in use.
        Template tmpl;
        std::string changedText;  // the last text a hook gave it, and its template
        std::optional<Template> changedTmpl;
    };

    // An object evaluated for one printing, before it is placed.
    struct Evaluated {
        const ReportObject* object = nullptr;
        std::string text;
        std::shared_ptr<const Picture> picture;
        std::optional<QrMatrix> qr;
        double height = 0;  // final height
        // How far the grown objects above push this one down, in pixels.
        double shift = 0;
    };

    struct BandInstance {
        double height = 0;
        std::vector<PreparedItem> items;  // relative to the band's corner
    };

    const Report& report_;
    db::DateTime now_;
    // Lines already logged, so a problem met in every row is reported once. Mutable because const
    // readers such as fieldValue() also note problems.
    mutable std::set<std::string> noted_;
    std::unordered_map<std::string, DataState> data_;
    std::unordered_map<const ReportObject*, ObjectRuntime> runtime_;
    // Keyed by object and aggregate text, so the same sum in two objects has two states that reset
    // independently. A std::map keeps its elements in place as it grows, and the two indexes below
    // hold pointers to them.
    std::map<std::pair<const ReportObject*, std::string>, Accumulator> accumulators_;
    std::unordered_map<const Band*, std::vector<Accumulator*>> byDataBand_, byResetBand_;
    std::unordered_map<std::string, std::shared_ptr<const Picture>> pictureCache_;
    detail::TextMeasurer measurer_;

    PreparedReport out_;
    const Page* page_ = nullptr;
    const Band* pageHeader_ = nullptr;
    const Band* pageFooter_ = nullptr;
    const Band* columnHeader_ = nullptr;
    const Band* title_ = nullptr;
    // Works as a stack, outermost header first; startPage() prints it in that order on each
    // following page.
    std::vector<const Band*> reprintHeaders_;
    // All in page pixels from the top: where the next band goes, where the body starts, and where
    // it must end to leave room for the page footer.
    double curY_ = 0, bodyTop_ = 0, bodyBottom_ = 0;
    // Page breaks are taken only when this is set. A band taller than the whole body therefore
    // prints on a fresh page instead of asking for new pages without end.
    bool pageHasBody_ = false;
    // The object whose text is being expanded. aggregate() gets only the expression node and needs
    // this to find the right accumulator.
    const ReportObject* currentObject_ = nullptr;
    // Number of the current row within its section, from 1. A detail section counts for itself and
    // then restores its master's number.
    long long line_ = 0;

    void note(const std::string& line) const {
        if (noted_.insert(line).second) logLine(line);
    }

    std::vector<Section> buildSections(const Page& page);
    void registerAggregates(const Page& page, const std::vector<Section>& sections);
    const Template& templateOf(const ReportObject& obj, const std::string& text);

    void runPage(const Page& page, bool lastLayoutPage);
    void runSection(Section& section);
    void startPage(bool first);
    void finishPage(bool last);
    void newPage();
    void printBand(const Band& band, bool body = true);
    void placeBottom(const Band& band);
    BandInstance evaluateBand(const Band& band);
    BandInstance evaluateObjects(const std::vector<ReportObject>& objects, const Band* band, double designHeight,
                                 bool stretched);
    void place(BandInstance& inst, double x, double y);
    void accumulate(const Band& dataBand);
    void resetAfter(const Band& band);

    std::string expand(const ReportObject& obj, const std::string& text, const DisplayFormat* format, bool hideZeros);
    std::shared_ptr<const Picture> loadPicture(const std::string& link);
    void finalizeMarkers();
};

// A before-print hook reads the same current row as the expressions of the layout.
db::Variant PrintObject::value(std::string_view dataSet, std::string_view field) const {
    return preparer_.fieldValue(dataSet, field);
}

// Tries the value set on the report, then the value request, then the default in the layout, and
// ends with null and a note. A request that throws is noted and the search goes on to the default.
// Its answer is not kept, so it is asked again at each use.
db::Variant Preparer::variable(std::string_view name) {
    if (const db::Variant* v = report_.variable(name)) return *v;
    if (report_.valueRequest_) {
        try {
            if (auto v = report_.valueRequest_(name)) return *v;
        } catch (const std::exception& e) {
            note("value request for " + std::string(name) + " failed: " + e.what());
        }
    }
    for (auto& lv : report_.layout_.variables())
        if (lower(lv.name) == lower(name)) return layoutDefault(lv.value);
    note("unknown variable " + std::string(name));
    return {};
}

std::string Preparer::textOf(const db::Variant& v, const DisplayFormat* format) const {
    const Report::ClockTexts& clock = report_.clockTexts_;
    // A format with a form of its own goes before the clock texts. No format, kind None or Text,
    // and a DateTime without a pattern leave dates to the clock.
    const bool ownForm = format && format->kind != FormatKind::None && format->kind != FormatKind::Text &&
                         !(format->kind == FormatKind::DateTime && format->format.empty());
    if (clock.date && !ownForm) {
        if (v.type() == db::VariantType::DateTime) {
            const db::DateTime d = *v.toDateTime();
            // The date is passed as one number: 10 March 2024 gives 20240000 + 300 + 10 =
            // 20240310.
            std::string text = clock.date(d.year * 10000 + d.month * 100 + d.day);
            // Midnight counts as a date without a time. Otherwise the time follows as hhmm: 14:05
            // gives 1405.
            if ((d.hour || d.minute || d.second) && clock.time) text += " " + clock.time(d.hour * 100 + d.minute);
            return text;
        }
        // A yyyymmdd integer in a box that shows dates.
        if (format && format->kind == FormatKind::DateTime && v.type() == db::VariantType::Int &&
            v.toInt() >= 10000101 && v.toInt() <= 99991231)
            return clock.date(static_cast<int>(v.toInt()));
    }
    return format ? formatValue(v, *format) : plainText(v);
}

db::Variant Preparer::builtin(ExprNode::Kind kind) {
    switch (kind) {
        // startPage() adds the page before it prints anything on it, so the number of pages so far
        // is the number of the current one, from 1.
        case ExprNode::Kind::PageNumber: return db::Variant(static_cast<long long>(out_.pages.size()));
        case ExprNode::Kind::TotalPages: note("TotalPages# is known only as a whole bracket, [TotalPages#]"); return {};
        case ExprNode::Kind::LineNumber: return db::Variant(line_);
        case ExprNode::Kind::Date: return db::DateTime{now_.year, now_.month, now_.day, 0, 0, 0};
        case ExprNode::Kind::Time:
            if (report_.clockTexts_.time) return report_.clockTexts_.time(now_.hour * 100 + now_.minute);
            return formatDate(now_, "hh:nn");
        default: return {};
    }
}

// Reads a state that registerAggregates() set up and accumulate() fills; nothing is calculated
// over the data here. An aggregate that a hook alone wrote into a text has no accumulator and
// gives null.
db::Variant Preparer::aggregate(const ExprNode& node) {
    auto it = accumulators_.find({currentObject_, node.source});
    if (it == accumulators_.end()) {
        note("aggregate " + node.source + " is not part of the layout's own text");
        return {};
    }
    return it->second.value();
}

// Gives the parsed form of a text for an object, which must be a memo, a QR code or a picture,
// since the chain below ends by using picture(). A result for changed text holds only until the
// same object comes with another text.
const Template& Preparer::templateOf(const ReportObject& obj, const std::string& text) {
    ObjectRuntime& rt = runtime_[&obj];
    auto onError = [&](const std::string& e) { note(obj.name + ": " + e); };
    const std::string& own = obj.memo() ? obj.memo()->text : obj.qr() ? obj.qr()->text : obj.picture()->fileLink;
    if (text == own) {
        if (rt.tmpl.parts.empty() && !text.empty()) rt.tmpl = parseTemplate(text, onError);
        return rt.tmpl;
    }
    // Only the last changed text is kept. A hook that gives the same text for row after row costs
    // one parse.
    if (!rt.changedTmpl || rt.changedText != text) {
        rt.changedText = text;
        rt.changedTmpl = parseTemplate(text, onError);
    }
    return *rt.changedTmpl;
}

// Bands in the order of the designer, tied to their data bands: headers and group headers to the
// data band below them, footers and group footers (innermost group first) to the one above, and
// detail bands to the master above them.
std::vector<Preparer::Section> Preparer::buildSections(const Page& page) {
    std::vector<Section> sections;
    const Band* pendingHeader = nullptr;
    std::vector<const Band*> pendingGroups;
    // Both point into vectors whose elements may move when a section is added, so each call of
    // openSection() has to set them again.
    Section* master = nullptr;
    Section* current = nullptr;
    // These are members and would otherwise carry over from the layout page before.
    pageHeader_ = pageFooter_ = columnHeader_ = title_ = nullptr;

    auto openSection = [&](const Band& band) -> Section* {
        Section s;
        s.band = &band;
        s.header = pendingHeader;
        for (const Band* g : pendingGroups) {
            Group group;
            group.header = g;
            std::string cond = g->condition;
            // With the outer brackets dropped, [City] and City make the same group.
            if (cond.size() >= 2 && cond.front() == '[' && cond.back() == ']') cond = cond.substr(1, cond.size() - 2);
            try {
                group.condition = parseExpression(cond);
            } catch (const ExpressionError& e) {
                // The group stays without a condition. Its value is then null in each row, so it
                // opens once and spans all the rows.
                note(g->name + ": group condition: " + e.what());
            }
            s.groups.push_back(std::move(group));
        }
        pendingHeader = nullptr;
        pendingGroups.clear();
        // A detail band that comes before any master takes the master's place, and detail bands
        // after it hang under it.
        if (band.kind == BandKind::MasterData || !master) {
            if (band.kind == BandKind::DetailData) note(band.name + ": a detail band without a master prints alone");
            sections.push_back(std::move(s));
            master = &sections.back();
            return master;
        }
        master->details.push_back(std::move(s));
        return &master->details.back();
    };

    for (const Band& band : page.bands) {
        switch (band.kind) {
            case BandKind::ReportTitle: title_ = &band; break;
            case BandKind::PageHeader: pageHeader_ = &band; break;
            case BandKind::PageFooter: pageFooter_ = &band; break;
            case BandKind::ColumnHeader: columnHeader_ = &band; break;
            // Left out of the sections because runPage() prints summaries once all the data is
            // out.
            case BandKind::ReportSummary: break;
            case BandKind::Header: pendingHeader = &band; break;
            case BandKind::GroupHeader: pendingGroups.push_back(&band); break;
            case BandKind::MasterData:
            case BandKind::DetailData: current = openSection(band); break;
            case BandKind::GroupFooter:
            case BandKind::Footer: {
                // The innermost section that still lacks this kind of footer takes it.
                std::vector<Section*> chain;
                if (master) chain.push_back(master);
                // The detail is asked before its master. After a master and a detail band, the
                // first footer goes to the detail and the second to the master.
                if (current && current != master) chain.insert(chain.begin(), current);
                bool taken = false;
                for (Section* s : chain) {
                    if (band.kind == BandKind::Footer && !s->footer) {
                        s->footer = &band;
                        taken = true;
                    } else if (band.kind == BandKind::GroupFooter) {
                        // Searched from the inside out: with groups A and B, in that order, the
                        // first group footer belongs to B and the second to A.
                        for (auto g = s->groups.rbegin(); g != s->groups.rend() && !taken; ++g)
                            if (!g->footer) g->footer = &band, taken = true;
                    }
                    if (taken) break;
                }
                if (!taken) note(band.name + ": a footer without its data band is not printed");
                break;
            }
        }
    }
    if (pendingHeader) note(pendingHeader->name + ": a header without a data band below it is not printed");
    for (const Band* g : pendingGroups) note(g->name + ": a group header without a data band is not printed");
    return sections;
}

// Finds the aggregates in the memos before any row is printed, because rows are added as they pass
// and cannot be caught up on later. It must run after buildSections(), which tells it the data
// band each header and footer belongs to.
void Preparer::registerAggregates(const Page& page, const std::vector<Section>& sections) {
    std::unordered_map<const Band*, const Band*> dataBandOf;  // footers and headers -> their data band
    const Band* firstData = nullptr;
    std::function<void(const Section&)> walk = [&](const Section& s) {
        // The fallback for places without a data band of their own, such as the title, the page
        // footer, the summary and the page's own objects.
        if (!firstData) firstData = s.band;
        dataBandOf[s.band] = s.band;
        if (s.header) dataBandOf[s.header] = s.band;
        if (s.footer) dataBandOf[s.footer] = s.band;
        for (auto& g : s.groups) {
            dataBandOf[g.header] = s.band;
            if (g.footer) dataBandOf[g.footer] = s.band;
        }
        for (auto& d : s.details) walk(d);
    };
    for (auto& s : sections) walk(s);

    auto registerObject = [&](const ReportObject& obj, const Band* band) {
        const std::string* text = obj.memo() ? &obj.memo()->text : nullptr;
        if (!text || text->find('[') == std::string::npos || !obj.memo()->allowExpressions) return;
        const Template& t = templateOf(obj, *text);
        for (auto& part : t.parts) {
            if (!part.expr) continue;
            forEachAggregate(*part.expr, [&](const ExprNode& n) {
                // The rows counted are those of the band named in the aggregate, else of the data
                // band that the object's band belongs to, else of the first data band. An unknown
                // name is noted and falls through to the other two.
                const Band* target = nullptr;
                if (!n.band.empty()) {
                    for (auto& b : page.bands)
                        if (lower(b.name) == lower(n.band) && isDataBand(b.kind)) target = &b;
                    if (!target) note(obj.name + ": no data band " + n.band + " for " + n.source);
                }
                if (!target && band) {
                    auto it = dataBandOf.find(band);
                    if (it != dataBandOf.end()) target = it->second;
                }
                if (!target) target = firstData;
                if (!target) return;
                Accumulator& acc = accumulators_[{&obj, n.source}];
                acc.func = n.func;
                // Points into the template held in runtime_, which outlasts the walk.
                acc.expr = n.args.empty() ? nullptr : n.args[0].get();
                acc.running = n.running;
                byDataBand_[target].push_back(&acc);
                // Reset goes by the band that shows the aggregate, not by the one that feeds it.
                // Objects of the page itself have no band and are not reset.
                if (band) byResetBand_[band].push_back(&acc);
            });
        }
    };
    for (auto& band : page.bands)
        for (auto& obj : band.objects) registerObject(obj, &band);
    for (auto& obj : page.objects) registerObject(obj, nullptr);
}

// Adds the current row of a data band to the aggregates fed by it. An expression that fails adds a
// null, which sums, minimum and maximum pass over.
void Preparer::accumulate(const Band& dataBand) {
    auto it = byDataBand_.find(&dataBand);
    if (it == byDataBand_.end()) return;
    for (Accumulator* acc : it->second) {
        db::Variant v;
        if (acc->expr) {
            try {
                v = evaluate(*acc->expr, *this);
            } catch (const std::exception& e) {
                note(std::string("aggregate: ") + e.what());
            }
        }
        acc->add(v);
    }
}

// Starts the aggregates shown in this band afresh once it has been printed. A group footer that
// summed 10 and 20 prints 30, and a next group with a single 5 prints 5. Running aggregates keep
// their state across groups.
void Preparer::resetAfter(const Band& band) {
    auto it = byResetBand_.find(&band);
    if (it == byResetBand_.end()) return;
    for (Accumulator* acc : it->second)
        if (!acc->running) acc->reset();
}

std::string Preparer::expand(const ReportObject& obj, const std::string& text, const DisplayFormat* format,
                             bool hideZeros) {
    if (text.find('[') == std::string::npos) return text;
    const Template& t = templateOf(obj, text);
    // A value that is the whole text has nothing around it to be kept apart from.
    bool isolate = t.parts.size() > 1;
    std::string out;
    // Must be set during evaluation, since aggregate() looks up its state by this object.
    currentObject_ = &obj;
    for (auto& part : t.parts) {
        if (!part.expr) {
            if (!part.broken) out += part.literal;
            continue;
        }
        // A band is evaluated before it is known whether it still fits on the page. The marker
        // travels with the item and takes the number of the page it ends up on.
        if (part.expr->kind == ExprNode::Kind::PageNumber) {
            out += kPageMarker;
            continue;
        }
        if (part.expr->kind == ExprNode::Kind::TotalPages) {
            out += kTotalMarker;
            continue;
        }
        db::Variant v;
        try {
            v = evaluate(*part.expr, *this);
        } catch (const std::exception& e) {
            note(obj.name + ": [" + part.source + "]: " + e.what());
            // Only the failed value is left out; the literals and the other values of the text
            // still print.
            continue;
        }
        // Leaves out the value but keeps the text around it.
        if (hideZeros && v.isNumeric() && v.toDouble() == 0) continue;
        std::string value = textOf(v, format);
        // A value set among other text is isolated for the bidirectional algorithm, so that a date
        // after an Arabic label keeps its own order ("2024-03-10", not "10-03-2024") and an Arabic
        // name does not pull the English text around it.
        if (isolate && !value.empty()) value = std::string(kIsolateStart) + value + std::string(kIsolateEnd);
        out += value;
    }
    currentObject_ = nullptr;
    return out;
}

std::shared_ptr<const Picture> Preparer::loadPicture(const std::string& link) {
    if (link.empty()) return nullptr;
    auto cached = pictureCache_.find(link);
    if (cached != pictureCache_.end()) return cached->second;
    std::shared_ptr<const Picture> pic;
    std::filesystem::path rel(link);
    // Besides absolute paths this refuses forms such as C:a.png, which on Windows has a root name
    // and yet counts as relative.
    bool escapes = rel.is_absolute() || rel.has_root_name() || rel.has_root_directory();
    // Compared by path component: a/../b.png is refused even though it leads back inside, while a
    // file named a..b.png passes.
    for (auto& part : rel)
        if (part == "..") escapes = true;
    if (escapes) {
        note("picture " + link + " lies outside the layout's folder and is not read");
    } else if (report_.layout_.folder().empty()) {
        note("picture " + link + ": the layout has no folder");
    } else {
        pic = Picture::fromPngFile(report_.layout_.folder() / rel);
        if (!pic) note("picture " + link + " is not a readable PNG file");
    }
    // A failure is remembered as well, so a missing picture used in every row is looked for once.
    pictureCache_[link] = pic;
    return pic;
}

Preparer::BandInstance Preparer::evaluateBand(const Band& band) {
    return evaluateObjects(band.objects, &band, band.height, band.stretched);
}

// Works in three passes: content and grown height of each object, then the shifts and the height
// of the band, then the finished items. The last pass has to wait for the band's height, because
// some memos and lines reach down to it. A null band stands for the objects of the page itself.
Preparer::BandInstance Preparer::evaluateObjects(const std::vector<ReportObject>& objects, const Band* band,
                                                 double designHeight, bool stretched) {
    std::vector<Evaluated> evs;
    evs.reserve(objects.size());
    for (const ReportObject& obj : objects) {
        // Hidden objects are left out before the layout, so they do not push others down or make
        // the band grow.
        if (!obj.visible) continue;
        Evaluated ev;
        ev.object = &obj;
        ev.height = obj.height;
        const MemoData* memo = obj.memo();
        const QrData* qr = obj.qr();
        const PictureData* pic = obj.picture();
        std::string text = memo ? memo->text : qr ? qr->text : pic ? pic->fileLink : std::string();
        std::shared_ptr<const Picture> hookPicture;
        // The hook runs at every printing of the object and starts from the layout's text each
        // time. If it throws, whatever it changed before that still applies.
        if (report_.beforePrint_) {
            PrintObject po(obj, band ? band->name : std::string(), text, *this);
            try {
                report_.beforePrint_(po);
            } catch (const std::exception& e) {
                note(obj.name + ": before-print hook failed: " + e.what());
            }
            if (!po.visible_) continue;
            text = std::move(po.text_);
            hookPicture = std::move(po.picture_);
        }
        if (memo) {
            // The data field is used only while the text is empty, so a text from the layout or
            // the hook goes first.
            if (text.empty() && !memo->dataField.empty()) {
                db::Variant v = fieldValue(memo->dataSet, memo->dataField);
                ev.text = memo->hideZeros && v.isNumeric() && v.toDouble() == 0 ? std::string()
                                                                                : textOf(v, &memo->displayFormat);
            } else {
                ev.text = memo->allowExpressions ? expand(obj, text, &memo->displayFormat, memo->hideZeros) : text;
            }
            // Both stretching modes grow to their text; a MaxHeight memo then also takes the height
            // of its band, so that the cells of a table row end together.
            if (memo->stretch != StretchMode::None && stretched) {
                detail::TextStyle style{memo->font, memo->hAlign, memo->rightToLeft, memo->wordWrap, memo->lineSpacing};
                // The text wraps in the width between the side gaps and gets the upper and lower
                // gap added: a memo 100 wide with gapX 2 is measured at 96.
                double h = measurer_.textHeight(ev.text, style, obj.width - 2 * memo->gapX) + 2 * memo->gapY;
                // Rounded up to whole pixels, and never less than the designed height.
                ev.height = std::max(obj.height, std::ceil(h));
            }
        } else if (qr) {
            std::string value = !qr->dataField.empty() ? fieldValue(qr->dataSet, qr->dataField).toString()
                                                       : expand(obj, text, nullptr, false);
            ev.text = value;
            ev.qr = encodeQr(value, qr->level);
            if (!value.empty() && !ev.qr) note(obj.name + ": the text does not fit a QR code");
        } else if (pic) {
            // With a picture from the hook the link is neither expanded nor read.
            ev.picture = hookPicture ? hookPicture : loadPicture(expand(obj, text, nullptr, false));
        }
        evs.push_back(std::move(ev));
    }

    // Objects below a grown object move down with it (and with whatever moved it).
    std::vector<std::size_t> order(evs.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts indexes rather than the objects, because evs must keep the drawing order for the
    // items. Taken from top to bottom, an object finds the shifts of those above it already
    // settled.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return evs[a].object->top < evs[b].object->top; });
    double designBottom = designHeight, bottom = designHeight;
    for (std::size_t k = 0; k < order.size(); ++k) {
        Evaluated& o = evs[order[k]];
        const ReportObject& oo = *o.object;
        if (oo.shiftWithStretch) {
            for (std::size_t j = 0; j < k; ++j) {
                const Evaluated& s = evs[order[j]];
                const ReportObject& so = *s.object;
                double growth = s.height - so.height;
                if (growth <= 0 && s.shift <= 0) continue;
                // Above and beside are judged by the designed positions, so growth does not change
                // which objects follow which.
                bool above = so.top + so.height <= oo.top + kEpsilon;
                bool overlap =
                    so.left < oo.left + std::max(oo.width, 1.0) && oo.left < so.left + std::max(so.width, 1.0);
                // The largest push counts, not the sum. If A grows by 30, B below it moves by 30,
                // and C below both also moves by 30, since B passes on its shift without growth of
                // its own.
                if (above && overlap) o.shift = std::max(o.shift, s.shift + growth);
            }
        }
        designBottom = std::max(designBottom, oo.top + std::max(0.0, oo.height));
        bottom = std::max(bottom, oo.top + o.shift + std::max(0.0, o.height));
    }
    BandInstance inst;
    // The band grows by how far the lowest edge moved, so free space at its foot is used up first.
    // In a band of 60, a memo at 10 growing from 20 to 50 ends at 60 and adds nothing; growing to
    // 70 it ends at 80 and adds 20.
    inst.height = designHeight + (stretched ? std::max(0.0, bottom - designBottom) : 0.0);

    for (Evaluated& ev : evs) {
        const ReportObject& obj = *ev.object;
        double top = obj.top + ev.shift;
        Rect rect{obj.left, top, obj.width, ev.height};
        switch (obj.kind()) {
            case ObjectKind::Memo: {
                const MemoData& m = *obj.memo();
                // In a band that ended up 60 high, a memo at 10 designed 20 high gets 50.
                if (m.stretch == StretchMode::MaxHeight && stretched)
                    rect.height = std::max(obj.height, inst.height - top);
                TextItem t;
                // Copies only the style part of the memo; the item's own fields are filled in
                // below.
                static_cast<TextStyle&>(t) = m;
                t.rect = rect;
                t.text = std::move(ev.text);
                t.frame = obj.frame;
                t.fill = obj.fill;
                t.objectName = obj.name;
                inst.items.push_back(std::move(t));
                break;
            }
            case ObjectKind::Line: {
                const LineData& l = std::get<LineData>(obj.data);
                LineItem li;
                li.x1 = obj.left;
                li.y1 = top;
                double h = obj.height;
                // An upright line can follow the band down, which keeps column rules joined from
                // row to row in a table.
                if (l.stretchToBand && stretched && std::abs(obj.width) < kEpsilon) h = std::max(h, inst.height - top);
                // With both extents present the line is slanted. Otherwise the one below 0.01 is
                // taken as zero, so the line comes out exactly upright or level.
                if (l.diagonal || (std::abs(obj.width) >= kEpsilon && std::abs(obj.height) >= kEpsilon)) {
                    li.x2 = obj.left + obj.width;
                    li.y2 = top + h;
                } else if (std::abs(obj.width) < kEpsilon) {
                    li.x2 = obj.left;
                    li.y2 = top + h;
                } else {
                    li.x2 = obj.left + obj.width;
                    li.y2 = top;
                }
                li.width = obj.frame.width;
                li.color = obj.frame.color;
                li.style = obj.frame.style;
                li.objectName = obj.name;
                inst.items.push_back(li);
                break;
            }
            case ObjectKind::Shape: {
                const ShapeData& s = std::get<ShapeData>(obj.data);
                ShapeItem si;
                si.rect = rect;
                si.shape = s.shape;
                si.curve = s.curve;
                si.frame = obj.frame;
                // The frame serves as the outline of the shape, so all four sides are on whatever
                // the object says.
                si.frame.left = si.frame.right = si.frame.top = si.frame.bottom = true;
                si.fill = obj.fill;
                si.objectName = obj.name;
                inst.items.push_back(si);
                break;
            }
            case ObjectKind::Picture: {
                const PictureData& p = *obj.picture();
                if (!ev.picture) {
                    inst.items.push_back(BoxItem{rect, obj.frame, obj.fill, obj.name});
                    break;
                }
                PictureItem pi;
                pi.rect = rect;
                pi.picture = ev.picture;
                pi.stretched = p.stretched;
                pi.keepAspectRatio = p.keepAspectRatio;
                pi.center = p.center;
                pi.frame = obj.frame;
                pi.fill = obj.fill;
                pi.objectName = obj.name;
                inst.items.push_back(std::move(pi));
                break;
            }
            case ObjectKind::QrCode: {
                const QrData& q = *obj.qr();
                if (!ev.qr) {
                    inst.items.push_back(BoxItem{rect, obj.frame, obj.fill, obj.name});
                    break;
                }
                QrItem qi;
                // A code of 25 modules with margin 4 and pixel size 3 is (25 + 8) * 3 = 99 on each
                // side, whatever size the object was drawn at.
                double side = static_cast<double>((ev.qr->size + 2 * q.margin) * q.pixelSize);
                qi.rect = Rect{obj.left, top, side, side};
                qi.matrix = std::move(*ev.qr);
                qi.margin = q.margin;
                qi.pixelSize = q.pixelSize;
                qi.frame = obj.frame;
                qi.fill = obj.fill;
                qi.objectName = obj.name;
                inst.items.push_back(std::move(qi));
                break;
            }
        }
    }
    return inst;
}

// Shifts the items from band to page coordinates and moves them to the last page, so an instance
// can be placed once.
void Preparer::place(BandInstance& inst, double x, double y) {
    PreparedPage& page = out_.pages.back();
    for (PreparedItem& item : inst.items) {
        std::visit(
            [&](auto& it) {
                using T = std::decay_t<decltype(it)>;
                // A line holds two end points instead of a rectangle, and both must move.
                if constexpr (std::is_same_v<T, LineItem>) {
                    it.x1 += x, it.x2 += x, it.y1 += y, it.y2 += y;
                } else {
                    it.rect.left += x;
                    it.rect.top += y;
                }
            },
            item);
        page.items.push_back(std::move(item));
    }
}

// Evaluates the band first, because its grown height decides whether it still fits. Headers pass
// body as false: they do not count as content, so a page that has nothing but headers is not
// broken again.
void Preparer::printBand(const Band& band, bool body) {
    if (!band.visible) return;
    // On a page without body content the break is skipped, which avoids an empty page in front.
    if (band.startNewPage && pageHasBody_) newPage();
    BandInstance inst = evaluateBand(band);
    // With the body ending at 1000 and the position at 960, a band of 40 still fits and one of 41
    // starts a new page.
    if (curY_ + inst.height > bodyBottom_ + kEpsilon && pageHasBody_) newPage();
    place(inst, page_->leftMarginMm * kPixelsPerMm + band.left, curY_);
    curY_ += inst.height;
    if (body) pageHasBody_ = true;
    // Comes after the evaluation, which has already put the totals into the text.
    resetAfter(band);
}

// Measures up from the bottom margin by the evaluated height. The body position is left alone, so
// this can run at any fill of the page. The caller checks whether the band is visible.
void Preparer::placeBottom(const Band& band) {
    BandInstance inst = evaluateBand(band);
    double y = page_->heightPx() - page_->bottomMarginMm * kPixelsPerMm - inst.height;
    place(inst, page_->leftMarginMm * kPixelsPerMm + band.left, y);
    resetAfter(band);
}

void Preparer::startPage(bool first) {
    // Checked before the page is added: with a limit of 100, the 101st page throws and ends the
    // whole preparation.
    if (static_cast<int>(out_.pages.size()) >= report_.maxPages_)
        throw Error("The report has more than " + std::to_string(report_.maxPages_) + " pages.");
    PreparedPage p;
    p.widthPx = page_->widthPx();
    p.heightPx = page_->heightPx();
    // Added before anything prints, because place() writes to the last page.
    out_.pages.push_back(std::move(p));
    curY_ = bodyTop_ = page_->topMarginMm * kPixelsPerMm;
    // The room is kept on every page, also where the footer will not print, since it is not known
    // yet whether this page is the last.
    double footer = pageFooter_ && pageFooter_->visible ? pageFooter_->height : 0;
    bodyBottom_ = page_->heightPx() - page_->bottomMarginMm * kPixelsPerMm - footer;
    pageHasBody_ = false;

    // Placed first, so these objects lie beneath the bands in drawing order. They do not move the
    // current position.
    if (!page_->objects.empty()) {
        BandInstance inst = evaluateObjects(page_->objects, nullptr, 0, false);
        place(inst, page_->leftMarginMm * kPixelsPerMm, bodyTop_);
    }
    // The title counts as body, unlike the headers. A first data band that asks for a new page
    // therefore leaves the title on a page of its own.
    if (first && title_ && page_->titleBeforeHeader) printBand(*title_);
    if (pageHeader_ && (!first || pageHeader_->printOnFirstPage)) printBand(*pageHeader_, false);
    if (first && title_ && !page_->titleBeforeHeader) printBand(*title_);
    if (columnHeader_) printBand(*columnHeader_, false);
    if (!first)
        for (const Band* h : reprintHeaders_) printBand(*h, false);
}

void Preparer::finishPage(bool last) {
    // Last means the final page of the last layout page; earlier layout pages end with their
    // footer regardless of printOnLastPage.
    if (pageFooter_ && pageFooter_->visible && (!last || pageFooter_->printOnLastPage)) placeBottom(*pageFooter_);
}

// The order matters: the footer goes to the last page in the list, which must still be the old
// one.
void Preparer::newPage() {
    finishPage(false);
    startPage(false);
}

// Prints a data band for each of its rows, with header, groups, details and footer, and calls
// itself for the details. The rows are gathered before anything prints, so a section without rows
// shows neither header nor footer.
void Preparer::runSection(Section& section) {
    const Band& band = *section.band;
    DataState* ds = nullptr;
    std::vector<std::size_t> rows;
    if (!band.dataSet.empty()) {
        auto it = data_.find(lower(band.dataSet));
        if (it == data_.end() || !it->second.source) {
            note(band.name + ": data set " + band.dataSet + " is not bound; the band is not printed");
            return;
        }
        ds = &it->second;
        std::size_t count = ds->source->rowCount();
        const DetailLink& link = ds->link;
        DataState* master = nullptr;
        // Without a bound master or without keys the band takes every row of its set.
        if (!link.master.empty() && !link.keys.empty()) {
            auto m = data_.find(lower(link.master));
            if (m != data_.end() && m->second.source) master = &m->second;
        }
        for (std::size_t r = 0; r < count; ++r) {
            bool match = true;
            if (master) {
                for (auto& [masterField, detailField] : link.keys) {
                    int di = ds->source->fieldIndex(detailField);
                    // Read at the master's current row, which the outer call has set. If that row
                    // has key 7 and the detail rows have 7, 8 and 7, rows 0 and 2 are taken. A key
                    // field missing from the detail set matches nothing.
                    db::Variant mv = fieldValue(link.master, masterField);
                    if (di < 0 || !sameValue(ds->source->value(r, static_cast<std::size_t>(di)), mv)) {
                        match = false;
                        break;
                    }
                }
            }
            if (match) rows.push_back(r);
        }
    } else {
        // A band without a data set prints a fixed number of times and moves no row position.
        for (int r = 0; r < band.rowCount; ++r) rows.push_back(static_cast<std::size_t>(r));
    }
    if (rows.empty()) return;

    long long outerLine = line_;
    // Takes a position in the list of matching rows, not a row of the data set. With rows 0 and 2
    // in the list, position 1 sets data row 2 and line number 2.
    auto setRow = [&](std::size_t i) {
        if (ds) ds->row = rows[i];
        line_ = static_cast<long long>(i) + 1;
    };
    // A header is not left alone at the foot of a page: it needs room for the first row below it.
    auto keepWithRow = [&](std::size_t fromGroup, bool withHeader) {
        // Adds up designed heights, as nothing has been evaluated yet: a row of 20, a group header
        // of 25 and a header of 30 need 75. printBand() checks the grown height again.
        double need = band.height;
        for (std::size_t k = fromGroup; k < section.groups.size(); ++k)
            if (section.groups[k].header->visible) need += section.groups[k].header->height;
        if (withHeader && section.header && section.header->visible) need += section.header->height;
        if (curY_ + need > bodyBottom_ + kEpsilon && pageHasBody_) newPage();
    };
    // Set before the header prints, so that fields in it show the first row.
    setRow(0);
    keepWithRow(0, true);
    if (section.header) {
        printBand(*section.header);
        // Pushed after printing. If the header itself had to start a new page, it would otherwise
        // appear there twice.
        if (section.header->reprintOnNewPage) reprintHeaders_.push_back(section.header);
    }
    auto conditionValue = [&](Group& g) -> db::Variant {
        if (!g.condition) return {};
        try {
            return evaluate(*g.condition, *this);
        } catch (const std::exception& e) {
            note(g.header->name + ": " + e.what());
            return {};
        }
    };
    // A group header marked to reprint is repeated on every page its group runs on to, its footer's page
    // too, and no longer once the footer is out: the header stack holds the running groups, innermost last.
    auto openGroup = [&](std::size_t k) {
        const Band& header = *section.groups[k].header;
        printBand(header);
        if (header.reprintOnNewPage) reprintHeaders_.push_back(&header);
    };
    auto closeGroups = [&](std::size_t from) {
        // Runs from the innermost group down to and including the given one: with three groups and
        // from 1 it closes 2, then 1. The pops take off the right headers only in this order.
        for (std::size_t k = section.groups.size(); k-- > from;) {
            if (section.groups[k].footer) printBand(*section.groups[k].footer);
            if (section.groups[k].header->reprintOnNewPage) reprintHeaders_.pop_back();
        }
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        setRow(i);
        // The number of groups stands for no change.
        std::size_t changed = section.groups.size();
        // Looks for the outermost group whose value changed; it and all groups inside it are
        // closed and opened again. With country and city, a new country restarts both even if the
        // city has the same name. The loop goes on after a change so that each group stores its
        // value for this row.
        for (std::size_t k = 0; k < section.groups.size(); ++k) {
            db::Variant v = conditionValue(section.groups[k]);
            if (changed == section.groups.size() && (!section.groups[k].last || !sameValue(*section.groups[k].last, v)))
                changed = k;
            section.groups[k].last = v;
        }
        if (changed < section.groups.size()) {
            // Before the first row no group is open, so there is nothing to close.
            if (i > 0) {
                // Footers show the last row of the group that ends.
                setRow(i - 1);
                closeGroups(changed);
                setRow(i);
                // Done after the closed groups have left the header stack and the new row is set,
                // so a page started here repeats only headers that still apply. The section's
                // header is already out and needs no room.
                keepWithRow(changed, false);
            }
            for (std::size_t k = changed; k < section.groups.size(); ++k) openGroup(k);
        }
        // Must follow the group footers, so that the new row counts for the new group, and come
        // before the band, so that a running total in the row includes the row itself.
        accumulate(band);
        printBand(band);
        // Details run while this row is still current, as their links read the master's keys from
        // it.
        for (Section& d : section.details) {
            runSection(d);
            line_ = static_cast<long long>(i) + 1;
        }
    }
    closeGroups(0);
    // A detail section runs again for every master row. Without the reset its groups would not
    // open if the first value equalled the last one of the run before.
    for (Group& g : section.groups) g.last.reset();
    // Removed before the footer, so a footer that moves to a new page does not bring the header
    // with it.
    if (section.header && section.header->reprintOnNewPage) reprintHeaders_.pop_back();
    if (section.footer) printBand(*section.footer);
    line_ = outerLine;
}

// Each layout page starts on a new printed page, and its summary bands follow the last section.
void Preparer::runPage(const Page& page, bool lastLayoutPage) {
    page_ = &page;
    std::vector<Section> sections = buildSections(page);
    registerAggregates(page, sections);
    startPage(true);
    for (Section& s : sections) runSection(s);
    for (const Band& band : page.bands)
        if (band.kind == BandKind::ReportSummary) printBand(band);
    finishPage(lastLayoutPage);
}

void Preparer::finalizeMarkers() {
    std::string total = std::to_string(out_.pages.size());
    for (std::size_t i = 0; i < out_.pages.size(); ++i) {
        // Numbers run from 1 through the whole report and do not restart with a new layout page.
        std::string number = std::to_string(i + 1);
        for (PreparedItem& item : out_.pages[i].items)
            if (auto* t = std::get_if<TextItem>(&item)) {
                // Both markers begin with these two bytes, so one search passes over texts without
                // any. Other characters with the same start are left as they are.
                if (t->text.find("\xEE\x80") == std::string::npos) continue;
                replaceAll(t->text, kPageMarker, number);
                replaceAll(t->text, kTotalMarker, total);
            }
    }
}

// Moves the finished pages out, so a Preparer is good for one run.
PreparedReport Preparer::run() {
    out_.title = report_.layout_.name();
    const auto& pages = report_.layout_.pages();
    for (std::size_t i = 0; i < pages.size(); ++i) runPage(pages[i], i + 1 == pages.size());
    finalizeMarkers();
    return std::move(out_);
}

namespace {

struct GateHook {
    std::mutex mu;
    PrintGate gate;
};

// The static is created on first use, so a gate can be set during start-up regardless of the order
// in which files are initialised. C++ makes that creation safe between threads.
GateHook& gateHook() {
    static GateHook hook;
    return hook;
}

}  // namespace

// Applies to prints that start later; one that has already copied the gate goes on with the old
// one.
void setPrintGate(PrintGate gate) {
    GateHook& h = gateHook();
    std::lock_guard lk(h.mu);
    h.gate = std::move(gate);
}

PreparedReport Report::prepare() const {
    PrintGate gate;
    {
        GateHook& h = gateHook();
        std::lock_guard lk(h.mu);
        // Copied under the lock and called outside it. A gate that waits for its turn then does
        // not block other callers of setPrintGate() or prepare().
        gate = h.gate;
    }
    std::shared_ptr<const void> hold = gate ? gate() : nullptr;
    PreparedReport pages = Preparer(*this).run();
    // The hold passes to the result only at the end. If the preparation throws, the local pointer
    // drops it on the way out.
    pages.gateHold = std::move(hold);
    return pages;
}

// The pointers lead into items and hold only while that list is unchanged.
std::vector<const TextItem*> PreparedPage::texts() const {
    std::vector<const TextItem*> out;
    for (auto& item : items)
        if (auto* t = std::get_if<TextItem>(&item)) out.push_back(t);
    return out;
}

std::string visibleText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // U+2066 to U+2069, the directional isolates: E2 81 A6..A9.
        if (i + 2 < text.size() && text[i] == '\xE2' && text[i + 1] == '\x81' && text[i + 2] >= '\xA6' &&
            text[i + 2] <= '\xA9') {
            // The loop's own step takes the third byte of the mark.
            i += 2;
            continue;
        }
        out += text[i];
    }
    return out;
}

// The name must match exactly, case included, unlike the names of data sets and variables. For an
// object printed in every row this is its earliest item on the page.
const TextItem* PreparedPage::findText(std::string_view objectName) const {
    for (auto& item : items)
        if (auto* t = std::get_if<TextItem>(&item); t && t->objectName == objectName) return t;
    return nullptr;
}

}  // namespace report
