#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/db/recordset.h"
#include "platform/db/variant.h"
#include "platform/report/data_source.h"
#include "platform/report/layout.h"
#include "platform/report/picture.h"
#include "platform/report/prepared.h"

namespace report {

class Preparer;

// What the before-print hook sees of an object about to be printed, once per printing (once per
// row in a data band). Changes apply to this printing only; the layout keeps its own text.
class PrintObject {
public:
    const std::string& name() const { return object_.name; }
    const std::string& className() const { return object_.className; }
    ObjectKind kind() const { return object_.kind(); }
    const std::string& bandName() const { return bandName_; }

    // The text before its expressions are replaced: a memo's text, a QR code's text, a picture's
    // file link.
    const std::string& text() const { return text_; }
    void setText(std::string text) { text_ = std::move(text); }
    bool visible() const { return visible_; }
    void setVisible(bool visible) { visible_ = visible; }
    // A picture object shows this picture instead of its file link.
    void setPicture(std::shared_ptr<const Picture> picture) { picture_ = std::move(picture); }

    // A field of the current row of a bound data set; null when there is none.
    db::Variant value(std::string_view dataSet, std::string_view field) const;

private:
    friend class Preparer;
    PrintObject(const ReportObject& object, std::string bandName, std::string text, const Preparer& preparer)
        : object_(object), bandName_(std::move(bandName)), text_(std::move(text)), preparer_(preparer) {}

    const ReportObject& object_;
    std::string bandName_;
    std::string text_;
    bool visible_ = true;
    std::shared_ptr<const Picture> picture_;
    const Preparer& preparer_;
};

// Every print passes one gate on its way to pages: a hook that the program sets once (the session
// layer takes its print slots there), asked at the start of each prepare(). What it returns is kept
// by the prepared pages (PreparedReport::gateHold), so the gate is held while they are written out;
// a hook that throws refuses the print before anything is prepared. No hook: no gate.
using PrintGate = std::function<std::shared_ptr<const void>()>;
void setPrintGate(PrintGate gate);

using BeforePrintHandler = std::function<void(PrintObject& object)>;
// Asked for a variable the layout names but the caller did not set; nothing leaves it unknown.
using ValueRequestHandler = std::function<std::optional<db::Variant>(std::string_view name)>;

// A layout with its data: bind data sets and variables, then prepare pages for output.
//
//   report::Report rep(report::Layout::fromFile(folder / "402-1.fr3"));
//   rep.setDataSet("db", std::move(rows));
//   rep.setVariable("_Words", words);
//   report::exportPdf(rep.prepare(), cacheFolder / report::outputFileName(".pdf"));
class Report {
public:
    Report() = default;
    explicit Report(Layout layout) : layout_(std::move(layout)) {}

    Layout& layout() { return layout_; }
    const Layout& layout() const { return layout_; }
    void setLayout(Layout layout) { layout_ = std::move(layout); }

    // Data sets by the name the layout uses ("db"); names ignore case. A detail data set may name
    // its master and the key fields that tie its rows to the master's current row.
    void setDataSet(std::string name, db::Recordset rows, DetailLink link = {});
    void setDataSet(std::string name, std::shared_ptr<const DataSource> source, DetailLink link = {});
    void clearDataSets() { dataSets_.clear(); }

    // Variables are values: a text is printed as it is, never read as an expression.
    void setVariable(std::string name, db::Variant value);
    void clearVariables() { variables_.clear(); }
    const db::Variant* variable(std::string_view name) const;

    void onValueRequest(ValueRequestHandler handler) { valueRequest_ = std::move(handler); }
    void onBeforePrint(BeforePrintHandler handler) { beforePrint_ = std::move(handler); }

    // The moment [Date] and [Time] show; the local clock when not set.
    void setNow(db::DateTime now) { now_ = now; }
    // How the reader writes dates (a yyyymmdd integer) and times of day (hhmm): used for [Date], [Time]
    // and date values whose box gives no format of its own, so that a print writes them as the screens
    // do. Empty functions keep "dd/mm/yyyy" and "hh:nn".
    struct ClockTexts {
        std::function<std::string(int)> date;
        std::function<std::string(int)> time;
    };
    void setClockTexts(ClockTexts texts) { clockTexts_ = std::move(texts); }
    // A report that grows beyond this many pages stops with an Error.
    void setMaxPages(int pages) { maxPages_ = pages; }

    // Passes the print gate first (above). Throws Error when the report grows beyond the page limit.
    PreparedReport prepare() const;

private:
    friend class Preparer;
    struct Binding {
        std::shared_ptr<const DataSource> source;
        DetailLink link;
    };
    static std::string key(std::string_view name);

    Layout layout_;
    std::map<std::string, Binding> dataSets_;
    std::map<std::string, db::Variant> variables_;
    ValueRequestHandler valueRequest_;
    BeforePrintHandler beforePrint_;
    std::optional<db::DateTime> now_;
    ClockTexts clockTexts_;
    int maxPages_ = 20000;
};

}  // namespace report
