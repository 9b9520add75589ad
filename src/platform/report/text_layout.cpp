/*
 * Turns a text and its style into a Pango layout, and measures how tall that text comes out.
 * TextMeasurer leases a font map, builds one context on it and sends each uncached text through
 * makeLayout, which picks the faces with fontFamilies. Font maps return to a process-wide pool
 * when their lease ends, so a later lease can take one over. Heights are cached per measurer under
 * a key made of the style, the width and the text.
 */
#include "platform/report/text_layout.h"
#include "platform/report/text_case.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <vector>

namespace report::detail {

namespace {

// The search is case-sensitive, so callers pass an already lower-cased string and lower-case
// parts.
bool contains(const std::string& s, std::string_view part) {
    return s.find(part) != std::string::npos;
}

// Height of a text line in ems (the Latin faces' own line height).
constexpr double kLineHeight = 1.4;

}  // namespace

// The first matching group wins, and an unknown family falls through to the sans faces. Each
// result is a Pango family list whose second name supplies the Arabic letters: "Courier New" gives
// "DejaVu Sans Mono,Noto Sans Arabic".
std::string fontFamilies(std::string_view layoutFamily) {
    std::string f = lower(layoutFamily);
    if (contains(f, "naskh") || contains(f, "times") || contains(f, "traditional") || contains(f, "simplified") ||
        contains(f, "typesetting") || contains(f, "serif"))
        return "Noto Serif,Noto Naskh Arabic";
    if (contains(f, "courier") || contains(f, "mono") || contains(f, "consolas"))
        return "DejaVu Sans Mono,Noto Sans Arabic";
    return "Noto Sans,Noto Sans Arabic";
}

void setTextOptions(PangoContext* context) {
    cairo_font_options_t* options = cairo_font_options_create();
    // Unhinted metrics keep glyph advances from being rounded to whole pixels, which would shift
    // line breaks with the scale.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
}

// Sets the base direction on the caller's context, where it stays after the call; each call sets
// it again, so no text inherits the previous one's direction.
GObjectPtr<PangoLayout> makeLayout(PangoContext* context, std::string_view text, const TextStyle& style,
                                   double innerWidth) {
    // The paragraph direction is the memo's, never guessed from the text: an Arabic name in an
    // English memo stays in an English paragraph, and alignment stays on the side it was drawn.
    pango_context_set_base_dir(context, style.rightToLeft ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR);
    GObjectPtr<PangoLayout> layout(pango_layout_new(context));
    pango_layout_set_auto_dir(layout.get(), FALSE);

    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, fontFamilies(style.font.family).c_str());
    // An absolute size is in device units, not points, so screen resolution does not alter it.
    pango_font_description_set_absolute_size(desc, std::max(1.0, style.font.sizePx) * PANGO_SCALE);
    pango_font_description_set_weight(desc, style.font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(desc, style.font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_layout_set_font_description(layout.get(), desc);
    pango_font_description_free(desc);

    // These attributes keep their default range, the whole text. At 10 px the line height is 10 *
    // 1.4 = 14 px, or 14336 Pango units.
    PangoAttrList* attrs = pango_attr_list_new();
    // One line height for every script. The Arabic faces reserve about twice their size for
    // stacked marks, which would make Arabic rows much taller than the same rows in English
    // and than the heights the layouts were drawn with.
    pango_attr_list_insert(attrs, pango_attr_line_height_new_absolute(
                                      static_cast<int>(std::max(1.0, style.font.sizePx) * kLineHeight * PANGO_SCALE)));
    if (style.font.underline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (style.font.strikeOut) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
    pango_layout_set_attributes(layout.get(), attrs);
    pango_attr_list_unref(attrs);

    pango_layout_set_spacing(layout.get(), static_cast<int>(style.lineSpacing * PANGO_SCALE));
    PangoAlignment align = PANGO_ALIGN_LEFT;
    if (style.hAlign == HAlign::Right) align = PANGO_ALIGN_RIGHT;
    if (style.hAlign == HAlign::Center) align = PANGO_ALIGN_CENTER;
    if (style.hAlign == HAlign::Justify) {
        pango_layout_set_justify(layout.get(), TRUE);
        align = style.rightToLeft ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT;
    }
    pango_layout_set_alignment(layout.get(), align);
    // Without wrapping no width is set, so innerWidth has no effect and only line breaks in the
    // text start new lines. The floor of 1 matters because Pango reads a width of -1 as unlimited.
    if (style.wordWrap) {
        pango_layout_set_width(layout.get(), static_cast<int>(std::max(1.0, innerWidth) * PANGO_SCALE));
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    }
    pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
    return layout;
}

namespace {

// Holds only the maps not leased at the moment; mu guards the list.
struct FontMapPool {
    std::mutex mu;
    std::vector<GObjectPtr<PangoFontMap>> free;
};

FontMapPool& fontMapPool() {
    static FontMapPool pool;
    return pool;
}

}  // namespace

FontMapLease::FontMapLease() {
    FontMapPool& pool = fontMapPool();
    {
        std::lock_guard lock(pool.mu);
        if (!pool.free.empty()) {
            map_ = std::move(pool.free.back());
            pool.free.pop_back();
            return;
        }
    }
    // Reached only when the pool is empty, and after the lock is released, so other threads need
    // not wait while a map is created.
    map_.reset(pango_cairo_font_map_new());
}

FontMapLease::~FontMapLease() {
    FontMapPool& pool = fontMapPool();
    std::lock_guard lock(pool.mu);
    pool.free.push_back(std::move(map_));
}

// The context is created from fonts_, which therefore has to be initialised before context_.
TextMeasurer::TextMeasurer() : context_(pango_font_map_create_context(fonts_.get())) {
    setTextOptions(context_.get());
}

double TextMeasurer::textHeight(std::string_view text, const TextStyle& style, double innerWidth) {
    if (text.empty()) return 0;
    std::string key = style.font.family;
    char numbers[96];
    // The width counts only for wrapped text; otherwise 0 is written, so one unwrapped text shares
    // its entry across all box widths.
    std::snprintf(numbers, sizeof numbers, "|%g|%d%d%d%d|%d%d|%d|%g|%g|", style.font.sizePx, style.font.bold,
                  style.font.italic, style.font.underline, style.font.strikeOut, style.rightToLeft, style.wordWrap,
                  static_cast<int>(style.hAlign), style.lineSpacing, style.wordWrap ? innerWidth : 0.0);
    key += numbers;
    key += text;
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    auto layout = makeLayout(context_.get(), text, style, innerWidth);
    PangoRectangle logical;
    // The logical rectangle follows line heights rather than the ink of the glyphs: two 10 px
    // lines without extra spacing measure 28.
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    double height = static_cast<double>(logical.height) / PANGO_SCALE;
    // Bounds memory by dropping the whole cache once it holds more than 20000 entries; the new
    // height is then stored as the first entry.
    if (cache_.size() > 20000) cache_.clear();
    cache_.emplace(std::move(key), height);
    return height;
}

}  // namespace report::detail
