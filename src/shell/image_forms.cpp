#include "shell/image_forms.h"

#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#ifdef VW_HAVE_JPEG
#include <jpeglib.h>
#include <cstdio>  // jpeglib.h needs FILE
#endif

#include "foundation/daily_log.h"
#include "foundation/ini_file.h"
#include "foundation/paths.h"
#include "session/lang_boxes.h"
#include "shell/form_setup.h"

namespace fs = std::filesystem;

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

#ifdef VW_HAVE_JPEG
bool isJpeg(std::string_view b) {
    return b.size() >= 3 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xD8 &&
           static_cast<unsigned char>(b[2]) == 0xFF;
}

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

// ---- Files ---------------------------------------------------------------------------------------------

std::string readWholeFile(const fs::path& file, std::uintmax_t limit) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec || size > limit) return {};
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    if (static_cast<std::uintmax_t>(in.gcount()) != size) return {};
    return bytes;
}

std::string lowerAscii(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The pictures the browser is given from a program folder; never a type that can carry a script.
bool showablePicture(const fs::path& name) {
    static const char* const kTypes[] = {".png", ".jpg", ".jpeg", ".gif", ".bmp", ".webp"};
    const std::string ext = lowerAscii(name.extension().string());
    return std::any_of(std::begin(kTypes), std::end(kTypes), [&](const char* t) { return ext == t; });
}

// A name of a file inside its folder: no folder part, no "." or "..", no control characters.
bool plainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20; });
}

void picturesLog(const std::string& message) {
    WriteAppLog("LoadImages:" + message);
}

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

std::string NewPictureFileName(std::string_view extension) {
    std::string ext;
    for (char c : extension)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '.') ext += c;
    const std::string name = web::randomHex(16) + lowerAscii(ext);
    if (web::WebSession* s = web::WebSession::tryCurrent()) return s->filePath(name).string();
    const fs::path folder = fs::path(AppFolder()) / "Temp";
    std::error_code ec;
    fs::create_directories(folder, ec);
    return (folder / name).string();
}

// ---- TImgCtrl ------------------------------------------------------------------------------------------

TImgCtrl::TImgCtrl(bool Visible) : Fx("Fx", "TImgCtrl") {
    setCaption(web::tr("Please Wait", "الرجاء الانتظار"));
    setWidth(320);
    setLayout(web::Layout::Column, 8, 12);
    lblCap.setCaption(web::tr("Please Wait ................", "الرجاء الانتظار ................"));
    Prog.setMax(100);
    setVisible(Visible);
}

std::string TImgCtrl::LoadFileToStream(const std::string& FileName) {
    return readWholeFile(FileName, kMaxPictureBytes);
}

TPicture TImgCtrl::LoadPicture(const std::string& FileName) {
    const std::string bytes = LoadFileToStream(FileName);
    return bytes.empty() ? TPicture{} : DecodePicture(bytes);
}

bool TImgCtrl::ScaleToBitmap(const std::string& FileName, int Height, int Width, int /*PixelsPerInch*/, bool Monochrome,
                             std::string& OutFile) {
    OutFile.clear();
    if (!sizeAllowed(Width, Height)) return false;
    const TPicture picture = LoadPicture(FileName);
    if (picture.Empty()) return false;
    const TPicture scaled = ScalePicture(picture, Width, Height, Monochrome);
    const std::string out = NewPictureFileName(".png");
    if (!WritePicturePng(scaled, out)) return false;
    OutFile = out;
    return true;
}

// ---- TList_Image ---------------------------------------------------------------------------------------

void ReadImageSize(int& Width, int& Height) {
    IniFile ini(ProgramIniFile());
    Width =
        static_cast<int>(std::clamp<std::int64_t>(ini.ReadInteger("GenSetting", "ImageWidth", 0), 0, kMaxPictureSide));
    Height =
        static_cast<int>(std::clamp<std::int64_t>(ini.ReadInteger("GenSetting", "ImageHeight", 0), 0, kMaxPictureSide));
    if (Width > 0 && Height > 0) return;
    Width = 800;
    Height = 600;
    try {
        ini.WriteInteger("GenSetting", "ImageWidth", Width);
        ini.WriteInteger("GenSetting", "ImageHeight", Height);
    } catch (const std::exception& e) {
        picturesLog(e.what());
    }
}

void TList_Image::AddImg_Imglist(const db::Variant& Key, const std::string& CheckPath, const std::string& FieldName,
                                 int /*ReportId*/, const std::string& LocalPath) {
    ListImg.push_back(TImages_List{Key, CheckPath, LocalPath, FieldName});
}

bool TList_Image::FindInList(const std::string& CheckPath, const db::Variant& Key, int& Index, std::string& LocalPath) {
    Index = -1;
    bool found = false;
    for (std::size_t i = 0; i < ListImg.size(); ++i) {
        TImages_List& e = ListImg[i];
        if (e.CheckPath != CheckPath || !(e.Key == Key)) continue;
        std::error_code ec;
        if (fs::exists(e.localCheckPath, ec)) {
            Index = static_cast<int>(i);
            LocalPath = e.localCheckPath;
            found = true;
        } else {
            e.CheckPath.clear();
        }
    }
    return found;
}

void TList_Image::LoadImages(web::Image& Image, web::DataSet& /*DataSet*/, const std::string& /*KeyField*/,
                             const std::string& /*FieldName*/, const std::string& /*TableName*/) {
    Image.setUrl("");
}

bool TList_Image::LoadImagesNonTable(web::Image& Image, const std::string& ImageName, const std::string& ImageFolder) {
    Image.setUrl("");
    if (ImageName.empty() || ImageName == "0") return false;
    try {
        if (!plainFileName(ImageName)) throw std::runtime_error("not a plain file name: " + ImageName);
        const fs::path source = fs::path(ImageFolder) / ImageName;
        if (!showablePicture(source)) throw std::runtime_error("not a picture: " + ImageName);
        if (!fs::is_regular_file(source)) throw std::runtime_error("no such picture: " + ImageName);
        if (fs::file_size(source) > kMaxPictureBytes) throw std::runtime_error("picture too large: " + ImageName);
        web::WebSession& s = web::session();
        // The browser reaches only the session's own files: the picture goes there under a new name.
        const fs::path copy = NewPictureFileName(lowerAscii(source.extension().string()));
        fs::copy_file(source, copy, fs::copy_options::overwrite_existing);
        Image.setUrl(s.fileUrl(copy));
        return true;
    } catch (const std::exception& e) {
        picturesLog(e.what());
        return false;
    }
}

bool TList_Image::Upload_Non_Table_Image(web::ProgressBar* Prog, const web::UploadedFile& File, std::string& Result,
                                         bool ChangeSize, const std::string& /*FieldName*/, const std::string& Source) {
    Result.clear();
    auto progress = [Prog](int position) {
        if (!Prog) return;
        Prog->setMax(100).setPosition(position);
        web::flush();
    };
    progress(10);
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(File.path, ec);
    if (ec || size > kMaxPictureBytes) {
        ShowMsg(
            PickLangText("The picture is too large (at most 10 MB).", "حجم الصورة كبير (الحد الأقصى 10 ميجابايت)."));
        return false;
    }
    const std::string bytes = readWholeFile(File.path, kMaxPictureBytes);
    const TPicture picture = DecodePicture(bytes);
    progress(40);
    if (picture.Empty()) {
        ShowMsg(PictureJpegSupported()
                    ? PickLangText("The file is not a PNG or JPEG picture.", "الملف ليس صورة من نوع PNG أو JPEG.")
                    : PickLangText("The file is not a PNG picture.", "الملف ليس صورة من نوع PNG."));
        return false;
    }
    std::string out;
    if (ChangeSize && Source == "Camera") {
        int width = 0, height = 0;
        ReadImageSize(width, height);
        out = NewPictureFileName(".png");
        if (!WritePicturePng(ScalePicture(picture, width, height, false), out)) {
            picturesLog("cannot write " + out);
            return false;
        }
    } else {
        // Kept as it is, under a name whose extension says what it really holds.
        out = NewPictureFileName(isPng(bytes) ? ".png" : ".jpg");
        std::ofstream f(out, std::ios::binary);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!f) {
            picturesLog("cannot write " + out);
            return false;
        }
    }
    progress(100);
    Result = out;
    return true;
}

bool TList_Image::Upload_Image(web::DataSet& /*DataSet*/, web::ProgressBar* Prog, bool ChangeSize,
                               const std::string& /*KeyField*/, const std::string& FieldName,
                               const std::string& /*TableName*/, const std::string& Source,
                               const web::UploadedFile& File, std::string& Result) {
    return Upload_Non_Table_Image(Prog, File, Result, ChangeSize, FieldName, Source);
}

bool TList_Image::LoadDocFile(const std::string& /*CheckPath*/, const std::string& /*FileName*/, std::string& LocalPath,
                              const std::string& /*Folder*/) {
    LocalPath.clear();
    return false;
}
