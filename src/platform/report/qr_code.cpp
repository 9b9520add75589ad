/*
 * Encodes text as a QR matrix with libqrencode and can draw that matrix as a PNG with cairo.
 * qrPng() builds on encodeQr(), so a text that has no code gives an empty image string.
 */
#include "platform/report/qr_code.h"

#include <cairo.h>
#include <qrencode.h>

#include <memory>

namespace report {

std::optional<QrMatrix> encodeQr(std::string_view text, QrLevel level) {
    if (text.empty()) return std::nullopt;
    // Indexed by the number of the level, so the order here must follow that of QrLevel.
    static const QRecLevel levels[] = {QR_ECLEVEL_L, QR_ECLEVEL_M, QR_ECLEVEL_Q, QR_ECLEVEL_H};
    std::string data(text);
    // 8-bit mode keeps UTF-8 texts (Arabic names, the e-invoice payload) byte for byte.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(data.size()), reinterpret_cast<const unsigned char*>(data.data()), 0,
                          levels[static_cast<int>(level)]),
        &QRcode_free);
    if (!code) return std::nullopt;
    QrMatrix m;
    m.size = code->width;
    m.dark.resize(static_cast<std::size_t>(m.size) * m.size);
    // libqrencode keeps the colour in the lowest bit of each byte; the other bits describe the
    // kind of module.
    for (std::size_t i = 0; i < m.dark.size(); ++i) m.dark[i] = code->data[i] & 1;
    return m;
}

std::string qrPng(std::string_view text, int margin, int pixelSize, QrLevel level) {
    auto m = encodeQr(text, level);
    if (!m || pixelSize < 1 || margin < 0) return {};
    // 21 modules with margin 4 and 3 pixels each give (21 + 8) * 3 = 87.
    int side = (m->size + 2 * margin) * pixelSize;
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, side, side), &cairo_surface_destroy);
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), &cairo_destroy);
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    cairo_set_source_rgb(cr.get(), 0, 0, 0);
    // The squares gather in one path, which a single fill then paints.
    for (int y = 0; y < m->size; ++y)
        for (int x = 0; x < m->size; ++x)
            if (m->at(x, y))
                cairo_rectangle(cr.get(), (x + margin) * pixelSize, (y + margin) * pixelSize, pixelSize, pixelSize);
    cairo_fill(cr.get());
    std::string png;
    cairo_surface_write_to_png_stream(
        surface.get(),
        [](void* closure, const unsigned char* data, unsigned int length) {
            // Cairo hands the PNG over in pieces, so each is appended.
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    return png;
}

}  // namespace report
