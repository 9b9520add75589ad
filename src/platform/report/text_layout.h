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

class TextMeasurer {
public:
    TextMeasurer();
    // Height in layout pixels of the text set in that width.
    double textHeight(std::string_view text, const TextStyle& style, double innerWidth);

private:
    GObjectPtr<PangoContext> context_;
    // Table cells repeat the same few texts ("Cash", a date); shaping each once is enough.
    std::unordered_map<std::string, double> cache_;
};

}  // namespace report::detail
