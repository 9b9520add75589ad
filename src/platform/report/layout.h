#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace report {

// Layout units are pixels at 96 per inch, the unit of Left/Top/Width/Height in .fr3 files; paper
// sizes and margins are millimetres.
constexpr double kPixelsPerMm = 96.0 / 25.4;

struct Color {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Color&, const Color&) = default;
};

struct Font {
    std::string family = "Arial";
    double sizePx = 13;  // the height of the em box in layout pixels (10 pt)
    bool bold = false, italic = false, underline = false, strikeOut = false;
    Color color;
};

enum class LineStyle { Solid, Dash, Dot, DashDot, DashDotDot, Double };

struct Frame {
    bool left = false, right = false, top = false, bottom = false;
    double width = 1;
    Color color;
    LineStyle style = LineStyle::Solid;
    bool any() const { return left || right || top || bottom; }
};

enum class HAlign { Left, Right, Center, Justify };
enum class VAlign { Top, Center, Bottom };
enum class StretchMode { None, ActualHeight, MaxHeight };

enum class FormatKind { None, Text, Numeric, DateTime, Boolean };

struct DisplayFormat {
    FormatKind kind = FormatKind::None;
    std::string format;  // "%2.2n", "#,##0.00", "dd/mm/yyyy", "No,Yes"
    std::string decimalSeparator = ".";
    std::string thousandSeparator = ",";
};

// How a text is set in its box; a memo's text keeps it on the prepared page.
struct TextStyle {
    Font font;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    bool wordWrap = true;
    bool rightToLeft = false;
    bool clipped = true;
    double gapX = 2, gapY = 1, lineSpacing = 2;
};

struct MemoData : TextStyle {
    std::string text;  // literal text with [expressions]
    bool hideZeros = false;
    bool allowExpressions = true;
    StretchMode stretch = StretchMode::None;
    DisplayFormat displayFormat;
    std::string dataSet, dataField;  // a memo bound to a field shows it when its text is empty
};

struct LineData {
    bool diagonal = false;
    bool stretchToBand = false;  // a vertical line that takes the height of its stretched band
};

enum class ShapeKind { Rectangle, RoundRectangle, Ellipse };

struct ShapeData {
    ShapeKind shape = ShapeKind::Rectangle;
    double curve = 2;  // roundness of a round rectangle: the corner radius is curve / 20 of the smaller side
};

struct PictureData {
    std::string fileLink;  // a PNG file relative to the layout's folder, or an [expression] giving one
    bool stretched = true, keepAspectRatio = true, center = false;
};

enum class QrLevel { Low, Medium, Quartile, High };

struct QrData {
    std::string text;  // text to encode; may hold [expressions]
    std::string dataSet, dataField;
    int pixelSize = 3;  // layout pixels per module
    int margin = 4;     // quiet zone in modules
    QrLevel level = QrLevel::Low;
};

enum class ObjectKind { Memo, Line, Shape, Picture, QrCode };

// One drawn object of a band (or of a page). Its position is relative to its band.
struct ReportObject {
    std::string name;
    std::string className;  // as written in the file: TfrxMemoView, TfrxQRcode...
    double left = 0, top = 0, width = 0, height = 0;
    bool visible = true;
    bool shiftWithStretch = true;  // moves down when an object above it grows
    Frame frame;
    std::optional<Color> fill;
    std::variant<MemoData, LineData, ShapeData, PictureData, QrData> data;

    ObjectKind kind() const { return static_cast<ObjectKind>(data.index()); }
    MemoData* memo() { return std::get_if<MemoData>(&data); }
    const MemoData* memo() const { return std::get_if<MemoData>(&data); }
    QrData* qr() { return std::get_if<QrData>(&data); }
    const QrData* qr() const { return std::get_if<QrData>(&data); }
    PictureData* picture() { return std::get_if<PictureData>(&data); }
    const PictureData* picture() const { return std::get_if<PictureData>(&data); }
};

enum class BandKind {
    ReportTitle,
    PageHeader,
    ColumnHeader,
    Header,
    MasterData,
    DetailData,
    GroupHeader,
    GroupFooter,
    Footer,
    ReportSummary,
    PageFooter,
};

const char* bandClassName(BandKind kind);

struct Band {
    BandKind kind = BandKind::MasterData;
    std::string name;
    double left = 0, top = 0, width = 0, height = 0;
    bool visible = true;
    bool stretched = false;         // grows with its stretching memos
    bool startNewPage = false;      // begins a new page (unless the page is still empty)
    bool printOnFirstPage = true;   // page header
    bool printOnLastPage = true;    // page footer
    bool reprintOnNewPage = false;  // a header, or a group header while its group runs, repeated on each new page
    std::string dataSet;            // data bands: the data set's name ("db")
    int rowCount = 0;               // data bands without a data set: print this many times
    std::string condition;          // group header: the expression whose change starts a group
    std::vector<ReportObject> objects;
};

enum class Orientation { Portrait, Landscape };

struct Page {
    std::string name;
    double paperWidthMm = 210, paperHeightMm = 297;
    double leftMarginMm = 10, rightMarginMm = 10, topMarginMm = 10, bottomMarginMm = 10;
    Orientation orientation = Orientation::Portrait;
    bool titleBeforeHeader = true;
    std::vector<Band> bands;            // in the order of their Top in the designer
    std::vector<ReportObject> objects;  // drawn on every page, relative to the margins

    double widthPx() const { return paperWidthMm * kPixelsPerMm; }
    double heightPx() const { return paperHeightMm * kPixelsPerMm; }
    double printableWidthPx() const { return (paperWidthMm - leftMarginMm - rightMarginMm) * kPixelsPerMm; }
};

// A variable the layout declares itself, with its default. The default is a value, never run as
// an expression: a quoted text gives the text, a number the number, anything else stays text.
struct LayoutVariable {
    std::string name;
    std::string value;
};

// A report layout: the subset of the banded .fr3 form that the engine reads. Copyable, so a
// caller can adapt a loaded layout (mirror it, change a text) without touching the file.
class Layout {
public:
    Layout() = default;

    // Throws LoadError naming the file (not the folder) when it is missing, not XML or not a report.
    static Layout fromFile(const std::filesystem::path& path);
    // sourceName is the name used in messages.
    static Layout fromString(std::string_view xml, std::string sourceName = "layout");

    const std::string& name() const { return name_; }                // ReportOptions.Name, may be empty
    const std::filesystem::path& folder() const { return folder_; }  // pictures are read from here
    void setFolder(std::filesystem::path folder) { folder_ = std::move(folder); }

    std::vector<Page>& pages() { return pages_; }
    const std::vector<Page>& pages() const { return pages_; }
    std::vector<LayoutVariable>& variables() { return variables_; }
    const std::vector<LayoutVariable>& variables() const { return variables_; }

    ReportObject* findObject(std::string_view name);
    const ReportObject* findObject(std::string_view name) const;
    Band* findBand(std::string_view name);
    const Band* findBand(std::string_view name) const;

    // The English form of a layout drawn for Arabic: every object inside a band moves to the
    // mirrored place within the band's width; memos get a text gap of 4, left and right alignment
    // swap, and a frame that draws only one of its left and right lines draws the other one instead.
    void mirror();
    // The Arabic form: every memo inside a band reads right to left, except those formatted as numbers.
    void markRightToLeft();

private:
    std::string name_;
    std::filesystem::path folder_;
    std::vector<Page> pages_;
    std::vector<LayoutVariable> variables_;

    friend class Fr3Reader;
};

}  // namespace report
