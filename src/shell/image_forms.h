#pragma once

// Pictures: decoding uploaded pictures (PNG, and JPEG where the JPEG library is built in), scaling
// them to a fixed size (TImgCtrl) and the helper forms use to show pictures and to prepare uploaded
// ones (TList_Image).
//
// Every file this code writes gets a name the server made (random hex) in the session's own folder,
// or in the start folder's "Temp/" outside a session. Names that come from elsewhere (a picture
// name of a row) are taken as plain file names inside their folder; anything with a folder part is
// refused. Pictures larger than kMaxPictureBytes or kMaxPicturePixels are refused before decoding.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/msg_holder.h"
#include "platform/db/variant.h"
#include "platform/web/web.h"

namespace report {
class Report;
}

inline constexpr std::uintmax_t kMaxPictureBytes = 10u * 1024u * 1024u;
inline constexpr std::uint64_t kMaxPicturePixels = 40'000'000;
inline constexpr int kMaxPictureSide = 12'000;

// A decoded picture: 32-bit pixels, premultiplied ARGB in native byte order (the cairo image
// layout), rows of Stride bytes.
struct TPicture {
    int Width = 0;
    int Height = 0;
    int Stride = 0;
    std::vector<std::uint8_t> Pixels;
    bool Empty() const { return Width <= 0 || Height <= 0; }
    // One pixel as 0xAARRGGBB (premultiplied).
    std::uint32_t Pixel(int x, int y) const;
};

// True when the JPEG reader is part of this build.
bool PictureJpegSupported();
// The decoded picture of a file's bytes (PNG or JPEG, told by their signature); empty for anything
// else, for a damaged picture, and for one beyond the size limits.
TPicture DecodePicture(std::string_view bytes);
// Writes a picture as PNG; false when it cannot be written.
bool WritePicturePng(const TPicture& picture, const std::string& fileName);

// The picture scaling form. It is never shown: the picture store makes one and uses its routines.
class TImgCtrl : public web::Form {
public:
    explicit TImgCtrl(bool Visible = false);

    web::Panel& FormCap = add<web::Panel>("FormCap");
    web::Label& lblCap = FormCap.add<web::Label>("lblCap");
    web::ProgressBar& Prog = add<web::ProgressBar>("Prog");
    Tx60MsgHolder Fx;

    // The whole file; empty when it cannot be read or is larger than kMaxPictureBytes.
    static std::string LoadFileToStream(const std::string& FileName);
    // The file's picture; empty when it cannot be read or decoded.
    static TPicture LoadPicture(const std::string& FileName);
    // The file's picture stretched to Width x Height over the whole picture (the aspect ratio is not
    // kept), black and white when Monochrome, written as a PNG under a new name; OutFile gets its
    // path. PixelsPerInch is not used (a PNG keeps pixels). False, with OutFile empty, when the file
    // is no picture or the size is not between 1 and kMaxPictureSide.
    static bool ScaleToBitmap(const std::string& FileName, int Height, int Width, int PixelsPerInch, bool Monochrome,
                              std::string& OutFile);
};

// The picture scaled as ScaleToBitmap scales it, in memory.
TPicture ScalePicture(const TPicture& picture, int Width, int Height, bool Monochrome);
// Whether a picture of that size is within kMaxPictureSide and kMaxPicturePixels.
bool PictureSizeAllowed(std::uint64_t width, std::uint64_t height);
// Whether the bytes start with the PNG signature.
bool IsPngBytes(std::string_view bytes);
// The extension that names what the bytes hold: ".png" or ".jpg" for a picture that decodes,
// ".gif" or ".bmp" for one whose header is whole and sane; empty for anything else, whatever the
// file was called.
std::string PictureFileExtension(std::string_view bytes);
// A fresh file name in the session's folder (the start folder's "Temp/" outside a session) with the
// extension given (".png").
std::string NewPictureFileName(std::string_view extension);

// ---- The picture and document helper -----------------------------------------------------------

struct TImages_List {
    db::Variant Key;
    std::string CheckPath;
    std::string localCheckPath;
    std::string FieldName;
};

// The size camera pictures are scaled to: program INI section "GenSetting", keys "ImageWidth" and
// "ImageHeight"; when either is missing or 0, 800 x 600 are written back and used.
void ReadImageSize(int& Width, int& Height);

class TList_Image {
public:
    std::vector<TImages_List> ListImg;

    void AddImg_Imglist(const db::Variant& Key, const std::string& CheckPath, const std::string& FieldName,
                        int ReportId, const std::string& LocalPath);
    // The last entry of the check path and key whose local file still exists; entries whose file is
    // gone lose their check path. Index -1 when none.
    bool FindInList(const std::string& CheckPath, const db::Variant& Key, int& Index, std::string& LocalPath);

    // A picture kept in a table: clears the image. Pictures are not kept in tables here, so it stays
    // empty.
    void LoadImages(web::Image& Image, web::DataSet& DataSet, const std::string& KeyField, const std::string& FieldName,
                    const std::string& TableName);
    // Shows the picture ImageName of the folder (a plain file name; "" or "0" for none). The image
    // is cleared first; a picture that cannot be shown is written to the daily log ("LoadImages:")
    // and leaves it empty. True when a picture is shown.
    bool LoadImagesNonTable(web::Image& Image, const std::string& ImageName, const std::string& ImageFolder);

    // An uploaded picture made ready to keep: refused (false, with a box) unless it is a picture
    // within the size limits; a "Camera" picture with ChangeSize is scaled to ReadImageSize(), any
    // other kept as it is. The picture goes to a new file of the session's folder whose path Result
    // gets. The progress bar, when given, shows the steps.
    bool Upload_Non_Table_Image(web::ProgressBar* Prog, const web::UploadedFile& File, std::string& Result,
                                bool ChangeSize, const std::string& FieldName, const std::string& Source);
    // The same for a row's picture; the table keeps no pictures here, so the prepared file is only
    // returned.
    bool Upload_Image(web::DataSet& DataSet, web::ProgressBar* Prog, bool ChangeSize, const std::string& KeyField,
                      const std::string& FieldName, const std::string& TableName, const std::string& Source,
                      const web::UploadedFile& File, std::string& Result);

    // Documents and report pictures are not kept in tables here: these do nothing.
    bool LoadDocFile(const std::string& CheckPath, const std::string& FileName, std::string& LocalPath,
                     const std::string& Folder);
    void LaodRepImages(web::DataSet& /*DataSet*/, const std::string& /*TableName*/, report::Report& /*Report*/,
                       const std::string& /*KeyField*/) {}
    void LaodRepQR(web::DataSet& /*DataSet*/, const std::string& /*TableName*/, report::Report& /*Report*/,
                   const std::string& /*KeyField*/) {}
    void Upload_Doc() {}
};
