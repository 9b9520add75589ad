#include "shell/image_forms.h"

#include <cairo.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>

#ifdef VW_HAVE_JPEG
#include <jpeglib.h>
#include <cstdio>  // jpeglib.h needs FILE
#endif

// Decoding and scaling pictures needs nothing of the forms, so the parsers of uploaded bytes can be
// built and exercised on their own.

namespace {

using SurfacePtr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using ContextPtr = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

SurfacePtr surface(cairo_surface_t* s) {
    return SurfacePtr(s, &cairo_surface_destroy);
}

bool sizeAllowed(std::uint64_t width, std::uint64_t height) {
    return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= kMaxPicturePixels;
}

TPicture blankPicture(int width, int height) {
    TPicture p;
    p.Width = width;
    p.Height = height;
    p.Stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    p.Pixels.assign(static_cast<std::size_t>(p.Stride) * static_cast<std::size_t>(height), 0);
    return p;
}

// A cairo surface over the picture's own pixels; the picture must outlive it.
SurfacePtr surfaceOver(TPicture& p) {
    return surface(
        cairo_image_surface_create_for_data(p.Pixels.data(), CAIRO_FORMAT_ARGB32, p.Width, p.Height, p.Stride));
}

void setPixel(TPicture& p, int x, int y, std::uint32_t argb) {
    std::memcpy(p.Pixels.data() + static_cast<std::size_t>(y) * p.Stride + static_cast<std::size_t>(x) * 4, &argb, 4);
}

// ---- PNG -----------------------------------------------------------------------------------------------

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

bool isPng(std::string_view b) {
    return b.size() >= 8 && std::memcmp(b.data(), kPngSignature, 8) == 0;
}

std::uint32_t bigEndian32(std::string_view b, std::size_t at) {
    auto u = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])); };
    return u(0) << 24 | u(1) << 16 | u(2) << 8 | u(3);
}

struct PngReader {
    std::string_view bytes;
    std::size_t pos = 0;
};

cairo_status_t readPng(void* closure, unsigned char* data, unsigned int length) {
    auto* r = static_cast<PngReader*>(closure);
    if (r->bytes.size() - r->pos < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, r->bytes.data() + r->pos, length);
    r->pos += length;
    return CAIRO_STATUS_SUCCESS;
}

TPicture decodePng(std::string_view bytes) {
    // The header names the size: a small file that unpacks to a huge picture is refused before
    // anything is allocated for it.
    if (bytes.size() < 24 || bytes.substr(12, 4) != "IHDR") return {};
    if (!sizeAllowed(bigEndian32(bytes, 16), bigEndian32(bytes, 20))) return {};
    PngReader reader{bytes};
    SurfacePtr loaded = surface(cairo_image_surface_create_from_png_stream(&readPng, &reader));
    if (cairo_surface_status(loaded.get()) != CAIRO_STATUS_SUCCESS) return {};
    const int w = cairo_image_surface_get_width(loaded.get());
    const int h = cairo_image_surface_get_height(loaded.get());
    if (!sizeAllowed(w, h)) return {};
    // Whatever cairo loaded into (RGB24, A8...), the picture is ARGB32.
    TPicture p = blankPicture(w, h);
    SurfacePtr target = surfaceOver(p);
    ContextPtr cr(cairo_create(target.get()), &cairo_destroy);
    cairo_set_source_surface(cr.get(), loaded.get(), 0, 0);
    cairo_paint(cr.get());
    cr.reset();
    cairo_surface_flush(target.get());
    return p;
}

// ---- JPEG ----------------------------------------------------------------------------------------------

bool isJpeg(std::string_view b) {
    return b.size() >= 3 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xD8 &&
           static_cast<unsigned char>(b[2]) == 0xFF;
}

#ifdef VW_HAVE_JPEG

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void jpegErrorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

void jpegQuiet(j_common_ptr) {}

// The library reports errors by a long jump back here; nothing between it and this function owns
// resources, and the objects of this frame are made before the jump target.
TPicture decodeJpeg(std::string_view bytes) {
    TPicture p;
    std::vector<unsigned char> row;
    jpeg_decompress_struct cinfo{};
    JpegError err{};
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = &jpegErrorExit;
    err.mgr.output_message = &jpegQuiet;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return {};
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK || !sizeAllowed(cinfo.image_width, cinfo.image_height)) {
        jpeg_destroy_decompress(&cinfo);
        return {};
    }
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    p = blankPicture(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
    row.resize(static_cast<std::size_t>(cinfo.output_width) * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = static_cast<int>(cinfo.output_scanline);
        unsigned char* rows[1] = {row.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
        for (int x = 0; x < p.Width; ++x) {
            const unsigned char* px = row.data() + static_cast<std::size_t>(x) * 3;
            setPixel(p, x, y, 0xFF000000u | std::uint32_t(px[0]) << 16 | std::uint32_t(px[1]) << 8 | px[2]);
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return p;
}
#endif

}  // namespace

// ---- Pictures ------------------------------------------------------------------------------------------

std::uint32_t TPicture::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= Width || y >= Height) return 0;
    std::uint32_t v = 0;
    std::memcpy(&v, Pixels.data() + static_cast<std::size_t>(y) * Stride + static_cast<std::size_t>(x) * 4, 4);
    return v;
}

bool PictureJpegSupported() {
#ifdef VW_HAVE_JPEG
    return true;
#else
    return false;
#endif
}

TPicture DecodePicture(std::string_view bytes) {
    if (bytes.size() > kMaxPictureBytes) return {};
    if (isPng(bytes)) return decodePng(bytes);
#ifdef VW_HAVE_JPEG
    if (isJpeg(bytes)) return decodeJpeg(bytes);
#endif
    return {};
}

bool WritePicturePng(const TPicture& picture, const std::string& fileName) {
    if (picture.Empty()) return false;
    TPicture copy = picture;
    SurfacePtr s = surfaceOver(copy);
    return cairo_surface_write_to_png(s.get(), fileName.c_str()) == CAIRO_STATUS_SUCCESS;
}

TPicture ScalePicture(const TPicture& picture, int Width, int Height, bool Monochrome) {
    if (picture.Empty() || !sizeAllowed(Width, Height)) return {};
    TPicture source = picture;
    SurfacePtr src = surfaceOver(source);
    TPicture out = blankPicture(Width, Height);
    SurfacePtr dst = surfaceOver(out);
    {
        ContextPtr cr(cairo_create(dst.get()), &cairo_destroy);
        // Stretched over the whole bitmap: each side by its own factor.
        cairo_scale(cr.get(), double(Width) / source.Width, double(Height) / source.Height);
        cairo_set_source_surface(cr.get(), src.get(), 0, 0);
        cairo_pattern_t* pattern = cairo_get_source(cr.get());
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
        // Edge pixels repeat outwards rather than fading into transparency.
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        cairo_paint(cr.get());
    }
    cairo_surface_flush(dst.get());
    if (Monochrome) {
        // Black or white by brightness, a transparent part counting as white paper.
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                const std::uint32_t v = out.Pixel(x, y);
                const unsigned paper = 255 - (v >> 24);
                const unsigned r = ((v >> 16) & 0xFF) + paper, g = ((v >> 8) & 0xFF) + paper, b = (v & 0xFF) + paper;
                const bool light = 299 * r + 587 * g + 114 * b >= 128 * 1000;
                setPixel(out, x, y, light ? 0xFFFFFFFFu : 0xFF000000u);
            }
    }
    return out;
}

bool PictureSizeAllowed(std::uint64_t width, std::uint64_t height) {
    return sizeAllowed(width, height);
}

bool IsPngBytes(std::string_view bytes) {
    return isPng(bytes);
}

namespace {

std::uint32_t littleEndian(std::string_view b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

// Neither kind is decoded here: a whole header of a sane size and the end the format requires
// tell a picture from a file renamed to look like one.
bool isGif(std::string_view b) {
    if (b.size() < 14 || (b.substr(0, 6) != "GIF87a" && b.substr(0, 6) != "GIF89a")) return false;
    return sizeAllowed(littleEndian(b, 6, 2), littleEndian(b, 8, 2)) && b.find(',', 13) != std::string_view::npos &&
           b.back() == ';';
}

bool isBmp(std::string_view b) {
    if (b.size() < 26 || b.substr(0, 2) != "BM") return false;
    const std::uint32_t dataAt = littleEndian(b, 10, 4), header = littleEndian(b, 14, 4);
    const bool knownHeader =
        header == 12 || header == 40 || header == 52 || header == 56 || header == 64 || header == 108 || header == 124;
    if (!knownHeader || b.size() < 14u + header || dataAt < 14u + header || dataAt >= b.size()) return false;
    // The old core header has 16-bit sizes, the others 32-bit ones with the height signed (top-down).
    const bool core = header == 12;
    const std::uint32_t width = littleEndian(b, 18, core ? 2 : 4);
    const std::uint32_t rawHeight = littleEndian(b, core ? 20 : 22, core ? 2 : 4);
    const std::uint32_t height =
        core ? rawHeight : static_cast<std::uint32_t>(std::abs(static_cast<std::int32_t>(rawHeight)));
    const std::uint32_t planes = littleEndian(b, core ? 22 : 26, 2), bits = littleEndian(b, core ? 24 : 28, 2);
    const bool knownDepth = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    return planes == 1 && knownDepth && sizeAllowed(width, height);
}

}  // namespace

std::string PictureFileExtension(std::string_view bytes) {
    if (bytes.size() > kMaxPictureBytes) return {};
    if (isPng(bytes)) return decodePng(bytes).Empty() ? "" : ".png";
#ifdef VW_HAVE_JPEG
    if (isJpeg(bytes)) return decodeJpeg(bytes).Empty() ? "" : ".jpg";
#else
    // Without the reader a JPEG is known by its start and its end marker.
    if (isJpeg(bytes)) return bytes.ends_with("\xFF\xD9") ? ".jpg" : "";
#endif
    if (isGif(bytes)) return ".gif";
    if (isBmp(bytes)) return ".bmp";
    return {};
}
