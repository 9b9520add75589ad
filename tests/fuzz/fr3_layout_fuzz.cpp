// Report layouts (.fr3 XML) and the bracket expressions of their memos. Layouts are files a hotel
// may be sent and copy into its report folder, so nothing in one may break the server.

#include "fuzz_support.h"
#include "platform/report/errors.h"
#include "platform/report/expression.h"
#include "platform/report/layout.h"
#include "platform/report/log.h"

namespace {

// Values of every kind an expression may meet while a report is prepared.
class FixedScope : public report::Scope {
public:
    // The length of the name picks the kind of value, so an input can reach each one: three
    // letters give text, four the integer, five the currency amount. The integer fits in 32 bits,
    // but doubling it passes 2,147,483,647.
    db::Variant variable(std::string_view name) override {
        if (name.size() % 3 == 0) return db::Variant(std::string("text"));
        if (name.size() % 3 == 1) return db::Variant(std::int64_t{2'000'000'000});
        return db::Variant(db::Currency::fromDouble(1'234'567.89));
    }
    db::Variant field(std::string_view, std::string_view name) override { return variable(name); }
    db::Variant builtin(report::ExprNode::Kind) override { return db::Variant(std::int64_t{3}); }
    db::Variant aggregate(const report::ExprNode&) override { return db::Variant(std::int64_t{-1}); }
};

// Only ExpressionError counts as a normal refusal; another exception escapes and ends the run as a
// finding.
void evaluateAll(const report::ExprNode& node) {
    FixedScope scope;
    try {
        (void)report::evaluate(node, scope);
    } catch (const report::ExpressionError&) {
    }
}

// Parsing stands outside a try, so a memo text that makes parseTemplate throw also ends the run.
void templateOf(const std::string& text) {
    const report::Template t = report::parseTemplate(text);
    for (const report::TemplatePart& part : t.parts)
        if (part.expr) evaluateAll(*part.expr);
}

void objects(const std::vector<report::ReportObject>& list) {
    for (const report::ReportObject& obj : list) {
        if (const report::MemoData* memo = obj.memo()) templateOf(memo->text);
        if (const report::PictureData* picture = obj.picture()) templateOf(picture->fileLink);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The static initializer runs once per process, before the first layout is loaded.
    static const bool quiet = [] {
        report::setLogger({});
        return true;
    }();
    (void)quiet;
    report::Layout layout;
    try {
        layout = report::Layout::fromString(fuzz::bytes(data, size), "fuzz.fr3");
    } catch (const report::LoadError&) {
        return 0;
    }
    fuzz::require(!layout.pages().empty(), "a loaded layout has a page");
    for (const report::Page& page : layout.pages()) {
        objects(page.objects);
        for (const report::Band& band : page.bands) {
            objects(band.objects);
            // parseExpression may itself refuse the condition, outside the try in evaluateAll, so
            // it needs its own.
            if (!band.condition.empty()) try {
                    evaluateAll(*report::parseExpression(band.condition));
                } catch (const report::ExpressionError&) {
                }
        }
    }
    // Mirroring works on a copy, so markRightToLeft below starts from the layout as it was loaded.
    report::Layout english = layout;
    english.mirror();
    layout.markRightToLeft();
    return 0;
}
