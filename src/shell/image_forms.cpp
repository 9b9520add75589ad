/*
 * Reads, scales, shows and stores picture files for the forms. Showing takes a name and folder
 * through name, type and size tests to a copy the browser can reach; uploading takes the received
 * file through DecodePicture to a new file under a random name. TImgCtrl offers loading and
 * scaling as static routines, while TList_Image also remembers which pictures have a local copy.
 * Failure is reported by an empty result or false.
 */
#include "shell/image_forms.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "foundation/daily_log.h"
#include "foundation/ini_file.h"
#include "foundation/paths.h"
#include "session/lang_boxes.h"
#include "shell/form_setup.h"

namespace fs = std::filesystem;

namespace {

// ---- Files ---------------------------------------------------------------------------------------------

std::string readWholeFile(const fs::path& file, std::uintmax_t limit) {
    // An unreadable, oversized or empty file gives the same empty string, so callers test just for
    // that. The size is tested before the buffer is allocated; a file of exactly limit bytes is
    // still read.
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec || size > limit) return {};
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    // Catches a file that became shorter after its size was taken, which would leave zero bytes at
    // the buffer's end.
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
    // Only the last extension counts, in either case: "A.JPG" passes as .jpg, while "a.png.svg" is
    // judged as .svg and refused.
    const std::string ext = lowerAscii(name.extension().string());
    return std::any_of(std::begin(kTypes), std::end(kTypes), [&](const char* t) { return ext == t; });
}

// A name of a file inside its folder: no folder part, no "." or "..", no control characters.
bool plainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The cast matters for names outside ASCII: where char is signed, byte 0xD8 of an Arabic
    // letter is -40 and would count as a control character.
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20; });
}

void picturesLog(const std::string& message) {
    WriteAppLog("LoadImages:" + message);
}

}  // namespace

std::string NewPictureFileName(std::string_view extension) {
    std::string ext;
    // Keeps letters, digits and dots, so the extension cannot add a folder part: "/../png" shrinks
    // to "..png".
    for (char c : extension)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '.') ext += c;
    const std::string name = web::randomHex(16) + lowerAscii(ext);
    if (web::WebSession* s = web::WebSession::tryCurrent()) return s->filePath(name).string();
    const fs::path folder = fs::path(AppFolder()) / "Temp";
    std::error_code ec;
    // A failure here is not reported; it shows when the caller cannot write the file.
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
    // The helpers take the width first, unlike this signature. A negative size converts to a huge
    // unsigned number and so exceeds the limit.
    if (!PictureSizeAllowed(Width, Height)) return false;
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
    // Clamped as a 64-bit value before narrowing, so a huge setting cannot wrap: 20000 becomes
    // 12000, and -5 becomes 0, which counts as missing.
    Width =
        static_cast<int>(std::clamp<std::int64_t>(ini.ReadInteger("GenSetting", "ImageWidth", 0), 0, kMaxPictureSide));
    Height =
        static_cast<int>(std::clamp<std::int64_t>(ini.ReadInteger("GenSetting", "ImageHeight", 0), 0, kMaxPictureSide));
    // The sides are replaced as a pair: a width of 1024 without a height becomes 800 x 600.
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

// Appends without looking for an equal entry; FindInList settles duplicates. The struct takes the
// local path before the field name, unlike the parameters.
void TList_Image::AddImg_Imglist(const db::Variant& Key, const std::string& CheckPath, const std::string& FieldName,
                                 int /*ReportId*/, const std::string& LocalPath) {
    ListImg.push_back(TImages_List{Key, CheckPath, LocalPath, FieldName});
}

bool TList_Image::FindInList(const std::string& CheckPath, const db::Variant& Key, int& Index, std::string& LocalPath) {
    Index = -1;
    bool found = false;
    // There is no break on a hit: a later match replaces an earlier one, and all matching entries
    // are tested for a vanished file. LocalPath stays untouched when nothing is found.
    for (std::size_t i = 0; i < ListImg.size(); ++i) {
        TImages_List& e = ListImg[i];
        if (e.CheckPath != CheckPath || !(e.Key == Key)) continue;
        std::error_code ec;
        if (fs::exists(e.localCheckPath, ec)) {
            Index = static_cast<int>(i);
            LocalPath = e.localCheckPath;
            found = true;
        } else {
            // Blanked rather than erased, which keeps the indexes of the other entries valid.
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
        // Tested before the join, because the path operator / drops the folder when the name is
        // absolute. The throws and any filesystem error end in the one catch below, which logs
        // them and returns false.
        if (!plainFileName(ImageName)) throw std::runtime_error("not a plain file name: " + ImageName);
        const fs::path source = fs::path(ImageFolder) / ImageName;
        if (!showablePicture(source)) throw std::runtime_error("not a picture: " + ImageName);
        if (!fs::is_regular_file(source)) throw std::runtime_error("no such picture: " + ImageName);
        if (fs::file_size(source) > kMaxPictureBytes) throw std::runtime_error("picture too large: " + ImageName);
        // The browser reaches only the session's own files: the image shows a copy there, one at a
        // time.
        if (!Image.showCopy(source)) throw std::runtime_error("cannot copy " + ImageName);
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
    // Tested here although readWholeFile applies the same limit: its empty result would tell the
    // user that the file is no picture, not that it is too large.
    if (ec || size > kMaxPictureBytes) {
        ShowMsg(
            PickLangText("The picture is too large (at most 10 MB).", "حجم الصورة كبير (الحد الأقصى 10 ميجابايت)."));
        return false;
    }
    const std::string bytes = readWholeFile(File.path, kMaxPictureBytes);
    // Decoding also serves as the check for an upload that is then stored byte for byte.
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
        // Both sides are forced to the configured size, so at 800 x 600 a square photo comes out
        // stretched.
        if (!WritePicturePng(ScalePicture(picture, width, height, false), out)) {
            picturesLog("cannot write " + out);
            return false;
        }
    } else {
        // Kept as it is, under a name whose extension says what it really holds.
        out = NewPictureFileName(IsPngBytes(bytes) ? ".png" : ".jpg");
        std::ofstream f(out, std::ios::binary);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Covers a failed open as well, since writing to an unopened stream sets its error state.
        if (!f) {
            picturesLog("cannot write " + out);
            return false;
        }
    }
    progress(100);
    // Filled last, so Result is empty whenever false is returned.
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
    // Cleared so that a path from an earlier call is not taken for a document.
    LocalPath.clear();
    return false;
}
