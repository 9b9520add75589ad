#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/report/layout.h"
#include "platform/report/picture.h"
#include "platform/report/qr_code.h"

namespace report {

// A prepared report: pages of positioned items, ready for any output. Coordinates are layout
// pixels (96 per inch) from the top-left corner of the paper.
struct Rect {
    double left = 0, top = 0, width = 0, height = 0;
    double right() const { return left + width; }
    double bottom() const { return top + height; }
};

struct TextItem : TextStyle {
    Rect rect;
    // The final text, expressions replaced and formatted. A value set among other text is wrapped
    // in directional isolates (U+2068, U+2069); visibleText() drops them.
    std::string text;
    Frame frame;
    std::optional<Color> fill;
    std::string objectName;
};

struct LineItem {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double width = 1;
    Color color;
    LineStyle style = LineStyle::Solid;
    std::string objectName;
};

struct ShapeItem {
    Rect rect;
    ShapeKind shape = ShapeKind::Rectangle;
    double curve = 2;
    Frame frame;  // the outline: its colour, width and style
    std::optional<Color> fill;
    std::string objectName;
};

struct PictureItem {
    Rect rect;
    std::shared_ptr<const Picture> picture;
    bool stretched = true, keepAspectRatio = true, center = false;
    Frame frame;
    std::optional<Color> fill;
    std::string objectName;
};

// The object takes the size of its code: (modules + 2 * margin) * pixelSize on each side.
struct QrItem {
    Rect rect;
    QrMatrix matrix;
    int margin = 4;
    int pixelSize = 3;
    Frame frame;
    std::optional<Color> fill;
    std::string objectName;
};

// Only the frame and fill of an object that has nothing else to draw (an empty QR code, a
// picture that could not be read).
struct BoxItem {
    Rect rect;
    Frame frame;
    std::optional<Color> fill;
    std::string objectName;
};

using PreparedItem = std::variant<TextItem, LineItem, ShapeItem, PictureItem, QrItem, BoxItem>;

struct PreparedPage {
    double widthPx = 0, heightPx = 0;
    std::vector<PreparedItem> items;  // in drawing order

    std::vector<const TextItem*> texts() const;
    // The first text of an object, or nothing.
    const TextItem* findText(std::string_view objectName) const;
};

// A text without its directional isolate marks, as a reader sees it.
std::string visibleText(std::string_view text);

struct PreparedReport {
    std::vector<PreparedPage> pages;
    std::string title;  // the layout's report name
    // What the print gate gave for this print (see setPrintGate): held while the pages live, so that
    // the gate stays taken until they are written out and dropped.
    std::shared_ptr<const void> gateHold;
};

}  // namespace report
