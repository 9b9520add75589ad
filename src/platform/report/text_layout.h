#pragma once

// Text setting shared by measuring (while preparing) and drawing (PDF), so that a stretched memo
// is exactly as high as the text drawn into it. Internal to the engine.

#include <pango/pangocairo.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/report/layout.h"

namespace report::detail {

struct GObjectUnref {
    void operator()(void* p) const {
        if (p) g_object_unref(p);
    }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct TextStyle {
    Font font;
    HAlign hAlign = HAlign::Left;
    bool rightToLeft = false;
    bool wordWrap = true;
    double lineSpacing = 2;
};

// The installed families that stand in for a layout's font name (Arabic and Latin faces).
std::string fontFamilies(std::string_view layoutFamily);

// Hinting off, so that metrics do not depend on the scale of the output.
void setTextOptions(PangoContext* context);

// A layout of the text for the given inner width (used only when the style wraps).
GObjectPtr<PangoLayout> makeLayout(PangoContext* context, std::string_view text, const TextStyle& style,
                                   double innerWidth);

// A font map of the report's faces, taken for one report's measuring or drawing. Loading the faces
// into a map costs tens of milliseconds (a few hundred on a busy server), and the text library's own
// default map is one per thread: every session's first report paid it. Maps are pooled instead, each
// used by one report at a time and handed between threads only through the pool; a report that finds
// none free makes one, so the pool is as large as the most reports ever drawn at once.
class FontMapLease {
public:
    FontMapLease();
    ~FontMapLease();
    FontMapLease(const FontMapLease&) = delete;
    FontMapLease& operator=(const FontMapLease&) = delete;
    PangoFontMap* get() const { return map_.get(); }

private:
    GObjectPtr<PangoFontMap> map_;
};

class TextMeasurer {
public:
    TextMeasurer();
    // Height in layout pixels of the text set in that width.
    double textHeight(std::string_view text, const TextStyle& style, double innerWidth);

private:
    FontMapLease fonts_;
    GObjectPtr<PangoContext> context_;
    // Table cells repeat the same few texts ("Cash", a date); shaping each once is enough.
    std::unordered_map<std::string, double> cache_;
};

}  // namespace report::detail
