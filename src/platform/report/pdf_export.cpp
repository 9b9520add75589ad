/*
 * Draws a prepared report into a PDF through cairo, with Pango setting the text. Both entry points
 * go through render, which opens a PDF surface over an output stream, scales it so that items can
 * be drawn in layout pixels, and passes each page's items in order to one PageDrawer. Later items
 * therefore cover earlier ones. Write failures travel back as a cairo status, which render checks
 * after finishing the surface and turns into an Error.
 */
#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <numbers>
#include <sstream>
#include <unordered_map>

#include "platform/report/errors.h"
#include "platform/report/export.h"
#include "platform/report/log.h"
#include "platform/report/text_layout.h"

namespace report {

namespace {

// A page 800 pixels wide becomes 600 points wide.
constexpr double kPointsPerPixel = 72.0 / 96.0;
constexpr double kPi = std::numbers::pi;

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using CairoPtr = std::unique_ptr<cairo_t, CairoDeleter>;

void setColor(cairo_t* cr, const Color& c) {
    cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

void setLineStyle(cairo_t* cr, double width, LineStyle style) {
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    // The floor applies to the pattern only, so hairlines keep visible dashes. Cairo also rejects
    // a pattern of all zeros and puts the context into an error state.
    double w = std::max(width, 0.5);
    switch (style) {
        case LineStyle::Dash: {
            double d[] = {4 * w, 2 * w};
            cairo_set_dash(cr, d, 2, 0);
            break;
        }
        case LineStyle::Dot: {
            double d[] = {w, w};
            cairo_set_dash(cr, d, 2, 0);
            break;
        }
        case LineStyle::DashDot: {
            double d[] = {4 * w, 2 * w, w, 2 * w};
            cairo_set_dash(cr, d, 4, 0);
            break;
        }
        case LineStyle::DashDotDot: {
            double d[] = {4 * w, 2 * w, w, 2 * w, w, 2 * w};
            cairo_set_dash(cr, d, 6, 0);
            break;
        }
        default: cairo_set_dash(cr, nullptr, 0, 0);
    }
}

void fillRect(cairo_t* cr, const Rect& r, const std::optional<Color>& fill) {
    if (!fill) return;
    setColor(cr, *fill);
    cairo_rectangle(cr, r.left, r.top, r.width, r.height);
    cairo_fill(cr);
}

// Lines are centred on the edges of the rectangle, so half their width falls outside it. With a
// width of 2, the top line runs from left - 1 to right + 1.
void drawFrame(cairo_t* cr, const Rect& r, const Frame& f) {
    if (!f.any() || f.width <= 0) return;
    cairo_save(cr);
    setColor(cr, f.color);
    setLineStyle(cr, f.width, f.style);
    auto line = [&](double x1, double y1, double x2, double y2) {
        cairo_move_to(cr, x1, y1);
        cairo_line_to(cr, x2, y2);
    };
    // Sides meet at the corners: horizontal lines run over the full width of the vertical ones.
    double h = f.width / 2;
    if (f.top) line(r.left - h, r.top, r.right() + h, r.top);
    if (f.bottom) line(r.left - h, r.bottom(), r.right() + h, r.bottom());
    if (f.left) line(r.left, r.top, r.left, r.bottom());
    if (f.right) line(r.right(), r.top, r.right(), r.bottom());
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Works in layout pixels and relies on the scale render has set on the context. One drawer serves
// the whole report, so a picture repeated on many pages is decoded once.
class PageDrawer {
public:
    PageDrawer(cairo_t* cr, PangoContext* pango) : cr_(cr), pango_(pango) {}

    void draw(const PreparedItem& item) {
        std::visit([&](const auto& it) { drawItem(it); }, item);
    }

private:
    cairo_t* cr_;
    PangoContext* pango_;
    // Keyed by address, so the pictures must outlive the drawer. A null entry marks a picture that
    // failed to decode.
    std::unordered_map<const Picture*, SurfacePtr> images_;

    void drawItem(const TextItem& t) {
        fillRect(cr_, t.rect, t.fill);
        if (!t.text.empty()) {
            cairo_save(cr_);
            if (t.clipped) {
                cairo_rectangle(cr_, t.rect.left, t.rect.top, t.rect.width, t.rect.height);
                cairo_clip(cr_);
            }
            detail::TextStyle style{t.font, t.hAlign, t.rightToLeft, t.wordWrap, t.lineSpacing};
            double inner = t.rect.width - 2 * t.gapX;
            auto layout = detail::makeLayout(pango_, t.text, style, inner);
            PangoRectangle logical;
            // Pango measures in units of 1/PANGO_SCALE. The logical rectangle is used rather than
            // the ink one, so placement does not depend on which glyphs have ascenders or
            // descenders.
            pango_layout_get_extents(layout.get(), nullptr, &logical);
            double tw = static_cast<double>(logical.width) / PANGO_SCALE;
            double th = static_cast<double>(logical.height) / PANGO_SCALE;
            double lx = static_cast<double>(logical.x) / PANGO_SCALE;
            double y = t.rect.top + t.gapY;
            // Centring ignores gapY: text 16 high in a box 40 high starts 12 below the top. Text
            // taller than the box sticks out equally above and below.
            if (t.vAlign == VAlign::Center) y = t.rect.top + (t.rect.height - th) / 2;
            if (t.vAlign == VAlign::Bottom) y = t.rect.bottom() - t.gapY - th;
            double x = t.rect.left + t.gapX;
            if (!t.wordWrap) {
                // Without a width the layout is as wide as its longest line; place that box.
                if (t.hAlign == HAlign::Right) x = t.rect.right() - t.gapX - tw;
                if (t.hAlign == HAlign::Center) x = t.rect.left + (t.rect.width - tw) / 2;
                // The logical box need not start at zero in the layout's own coordinates; taking
                // off its offset puts its left edge exactly at x.
                x -= lx;
            }
            setColor(cr_, t.font.color);
            // Pango takes the current point as the top left corner of the layout, not as the
            // baseline.
            cairo_move_to(cr_, x, y);
            pango_cairo_show_layout(cr_, layout.get());
            cairo_restore(cr_);
        }
        // Drawn after the clip is undone, as the outer half of the frame lines would otherwise be
        // cut off.
        drawFrame(cr_, t.rect, t.frame);
    }

    void drawItem(const LineItem& l) {
        if (l.width <= 0) return;
        cairo_save(cr_);
        setColor(cr_, l.color);
        setLineStyle(cr_, l.width, l.style);
        cairo_move_to(cr_, l.x1, l.y1);
        cairo_line_to(cr_, l.x2, l.y2);
        cairo_stroke(cr_);
        cairo_restore(cr_);
    }

    // Only builds the path. Filling or stroking consumes it, so a shape with both calls this
    // twice.
    void shapePath(const ShapeItem& s) {
        const Rect& r = s.rect;
        switch (s.shape) {
            case ShapeKind::Rectangle: cairo_rectangle(cr_, r.left, r.top, r.width, r.height); break;
            case ShapeKind::RoundRectangle: {
                // Clamping the curve to 10 limits the radius to half the smaller side, so corners
                // cannot overlap. A box of 100 by 40 gets a radius of 4 for curve 2 and 20 for
                // curve 10.
                double rad = std::min(r.width, r.height) * std::clamp(s.curve, 0.0, 10.0) / 20;
                cairo_new_sub_path(cr_);
                // With y pointing down, angles grow clockwise, starting here from the top of the
                // upper right corner. Cairo joins each arc to the previous one with a straight
                // line, which draws the sides.
                cairo_arc(cr_, r.right() - rad, r.top + rad, rad, -kPi / 2, 0);
                cairo_arc(cr_, r.right() - rad, r.bottom() - rad, rad, 0, kPi / 2);
                cairo_arc(cr_, r.left + rad, r.bottom() - rad, rad, kPi / 2, kPi);
                cairo_arc(cr_, r.left + rad, r.top + rad, rad, kPi, 3 * kPi / 2);
                cairo_close_path(cr_);
                break;
            }
            case ShapeKind::Ellipse:
                // A zero scale would make the matrix singular and leave the context in an error
                // state, stopping all later drawing.
                if (r.width <= 0 || r.height <= 0) break;
                cairo_save(cr_);
                cairo_translate(cr_, r.left + r.width / 2, r.top + r.height / 2);
                cairo_scale(cr_, r.width / 2, r.height / 2);
                cairo_new_sub_path(cr_);
                cairo_arc(cr_, 0, 0, 1, 0, 2 * kPi);
                // The path survives the restore, but the scale does not, so the outline is later
                // stroked with an even width.
                cairo_restore(cr_);
                break;
        }
    }

    void drawItem(const ShapeItem& s) {
        cairo_save(cr_);
        if (s.fill) {
            shapePath(s);
            setColor(cr_, *s.fill);
            cairo_fill(cr_);
        }
        // The outline depends on the frame's width alone; its side flags are not consulted.
        if (s.frame.width > 0) {
            shapePath(s);
            setColor(cr_, s.frame.color);
            setLineStyle(cr_, s.frame.width, s.frame.style);
            cairo_stroke(cr_);
        }
        cairo_restore(cr_);
    }

    // Returns null for a picture that cannot be decoded. The failure is cached too, so it is
    // logged once per report. The map keeps ownership of the surface.
    cairo_surface_t* image(const Picture& pic) {
        auto it = images_.find(&pic);
        if (it != images_.end()) return it->second.get();
        struct Reader {
            const std::string* data;
            std::size_t pos;
        } reader{&pic.png(), 0};
        // Cairo reads the whole stream before this call returns, so the reader can live on the
        // stack.
        SurfacePtr surface(cairo_image_surface_create_from_png_stream(
            [](void* closure, unsigned char* out, unsigned int length) {
                auto* r = static_cast<Reader*>(closure);
                if (r->pos + length > r->data->size()) return CAIRO_STATUS_READ_ERROR;
                std::copy_n(r->data->data() + r->pos, length, out);
                r->pos += length;
                return CAIRO_STATUS_SUCCESS;
            },
            &reader));
        // On failure cairo returns a surface in an error state, not null, so the status has to be
        // tested.
        if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
            logLine("a picture could not be decoded");
            surface.reset();
        }
        return (images_[&pic] = std::move(surface)).get();
    }

    void drawItem(const PictureItem& p) {
        fillRect(cr_, p.rect, p.fill);
        cairo_surface_t* img = p.picture ? image(*p.picture) : nullptr;
        if (img) {
            double pw = cairo_image_surface_get_width(img), ph = cairo_image_surface_get_height(img);
            double sx = 1, sy = 1;
            if (p.stretched) {
                sx = p.rect.width / pw;
                sy = p.rect.height / ph;
                // The smaller factor fits the whole image: 200 by 100 in a box of 100 by 100 is
                // scaled by 0.5 to 100 by 50, and centring then moves it down by 25.
                if (p.keepAspectRatio) sx = sy = std::min(sx, sy);
            }
            double w = pw * sx, h = ph * sy;
            double x = p.rect.left, y = p.rect.top;
            if (p.center) {
                x += (p.rect.width - w) / 2;
                y += (p.rect.height - h) / 2;
            }
            cairo_save(cr_);
            // An unstretched image keeps one image pixel per layout pixel and may exceed the box;
            // the clip cuts it there.
            cairo_rectangle(cr_, p.rect.left, p.rect.top, p.rect.width, p.rect.height);
            cairo_clip(cr_);
            // Translating before scaling keeps the offset in layout pixels.
            cairo_translate(cr_, x, y);
            cairo_scale(cr_, sx, sy);
            cairo_set_source_surface(cr_, img, 0, 0);
            cairo_paint(cr_);
            cairo_restore(cr_);
        }
        drawFrame(cr_, p.rect, p.frame);
    }

    void drawItem(const QrItem& q) {
        cairo_save(cr_);
        setColor(cr_, q.fill.value_or(Color{255, 255, 255}));
        cairo_rectangle(cr_, q.rect.left, q.rect.top, q.rect.width, q.rect.height);
        cairo_fill(cr_);
        cairo_set_source_rgb(cr_, 0, 0, 0);
        double ps = q.pixelSize;
        // Runs of dark modules as one rectangle each, so viewers show no seams between modules.
        for (int y = 0; y < q.matrix.size; ++y) {
            int x = 0;
            while (x < q.matrix.size) {
                if (!q.matrix.at(x, y)) {
                    ++x;
                    continue;
                }
                int start = x;
                while (x < q.matrix.size && q.matrix.at(x, y)) ++x;
                // With a margin of 4 and 3 pixels per module, a run over modules 2 to 4 starts 18
                // pixels from the left and is 9 wide. The code is not scaled to the rectangle.
                cairo_rectangle(cr_, q.rect.left + (q.margin + start) * ps, q.rect.top + (q.margin + y) * ps,
                                (x - start) * ps, ps);
            }
        }
        // One fill paints the runs of all rows together.
        cairo_fill(cr_);
        cairo_restore(cr_);
        drawFrame(cr_, q.rect, q.frame);
    }

    void drawItem(const BoxItem& b) {
        fillRect(cr_, b.rect, b.fill);
        drawFrame(cr_, b.rect, b.frame);
    }
};

cairo_status_t writeToStream(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::ostream*>(closure);
    out->write(reinterpret_cast<const char*>(data), length);
    return *out ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

void render(const PreparedReport& report, const PdfOptions& options, std::ostream& out) {
    // An empty report gives one blank page, close to the default 210 by 297 mm in points.
    double w0 = report.pages.empty() ? 595 : report.pages.front().widthPx * kPointsPerPixel;
    double h0 = report.pages.empty() ? 842 : report.pages.front().heightPx * kPointsPerPixel;
    SurfacePtr surface(cairo_pdf_surface_create_for_stream(writeToStream, &out, w0, h0));
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, options.title.c_str());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_SUBJECT, options.subject.c_str());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, options.creator.c_str());
    if (!options.author.empty())
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_AUTHOR, options.author.c_str());
    CairoPtr cr(cairo_create(surface.get()));
    cairo_scale(cr.get(), kPointsPerPixel, kPointsPerPixel);
    detail::FontMapLease fonts;
    detail::GObjectPtr<PangoContext> pango(pango_font_map_create_context(fonts.get()));
    // Must follow cairo_scale, because Pango takes the current transformation from the context
    // here.
    pango_cairo_update_context(cr.get(), pango.get());
    detail::setTextOptions(pango.get());
    PageDrawer drawer(cr.get(), pango.get());

    if (report.pages.empty()) cairo_show_page(cr.get());
    for (const PreparedPage& page : report.pages) {
        // The size has to be set before anything is drawn on the page. It is in points, as the
        // context's scale does not apply to the surface.
        cairo_pdf_surface_set_size(surface.get(), page.widthPx * kPointsPerPixel, page.heightPx * kPointsPerPixel);
        for (const PreparedItem& item : page.items) drawer.draw(item);
        cairo_show_page(cr.get());
    }
    cr.reset();
    // Finishing writes the rest of the document through the stream, so the status is complete only
    // afterwards. Surface errors persist, so one check also covers earlier writes.
    cairo_surface_finish(surface.get());
    cairo_status_t status = cairo_surface_status(surface.get());
    if (status != CAIRO_STATUS_SUCCESS)
        throw Error(std::string("Can't write report file: ") + cairo_status_to_string(status));
}

}  // namespace

std::string renderPdf(const PreparedReport& report, const PdfOptions& options) {
    std::ostringstream out;
    render(report, options, out);
    return std::move(out).str();
}

void exportPdf(const PreparedReport& report, const std::filesystem::path& file, const PdfOptions& options) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw Error("Can't write report file " + file.filename().string());
    render(report, options, out);
    // Closing flushes the buffered bytes, so a full disk may show only now. The destructor would
    // swallow that failure.
    out.close();
    if (!out) throw Error("Can't write report file " + file.filename().string());
}

}  // namespace report
