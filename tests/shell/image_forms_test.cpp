/*
 * Checks the picture code from raw bytes to the browser: small PNG and JPEG images are decoded,
 * scaled, uploaded, served from a folder and looked up in a list. One fixture gives every test a 4
 * x 2 PNG on disk and a session whose folder receives the files the code writes. Calls that need
 * the session go through run, and their results are copied to locals that are checked afterwards.
 * Refusals are tested as closely as successes, so several outputs start with a marker or an old
 * value that must be replaced.
 */
#include "shell/image_forms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/ini_file.h"
#include "foundation/paths.h"
#include "platform/web/testing.h"
#include "session/session_test_fixture.h"
#include "support/test_db.h"

namespace {

namespace fs = std::filesystem;

// Pixels are alpha, red, green, blue from the highest byte down, so opaque blue has 0xFF in the
// top and bottom bytes only.
constexpr std::uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u, kBlue = 0xFF0000FFu;

// A picture whose left half is white and right half blue.
TPicture halves(int w, int h) {
    TPicture p;
    p.Width = w;
    p.Height = h;
    // Stride counts bytes, four to a pixel with no padding: a 4 x 2 picture has rows of 16 bytes
    // and 32 bytes in all.
    p.Stride = w * 4;
    p.Pixels.resize(static_cast<std::size_t>(p.Stride) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The division rounds down, so width 4 gives columns 0 and 1 white, 2 and 3 blue; an
            // odd width gives blue the extra column.
            const std::uint32_t v = x < w / 2 ? kWhite : kBlue;
            std::memcpy(p.Pixels.data() + y * p.Stride + x * 4, &v, 4);
        }
    return p;
}

std::string fileBytes(const fs::path& f) {
    return sessiontest::fileText(f.string());
}

void writeBytes(const fs::path& f, const std::string& bytes) {
    // The stream is a temporary that closes at the end of the statement, so the bytes are on disk
    // before the caller reads the file. Binary mode keeps line ends in picture data unchanged.
    std::ofstream(f, std::ios::binary) << bytes;
}

// The PNG signature and a header chunk naming a size; nothing after it.
std::string pngHeader(std::uint32_t w, std::uint32_t h) {
    std::string b = "\x89PNG\r\n\x1a\n";
    // The length is given because the text starts with zero bytes, which would otherwise end the
    // string at once.
    b += std::string("\0\0\0\x0dIHDR", 8);
    // PNG numbers are stored highest byte first: 50000 is 0xC350 and is written as 00 00 C3 50.
    for (std::uint32_t v : {w, h})
        for (int s = 24; s >= 0; s -= 8) b += static_cast<char>((v >> s) & 0xFF);
    b += std::string("\x08\x06\0\0\0", 5);
    // Four characters fill the place of the chunk's checksum, bringing the header to 33 bytes.
    return b + "CRC!";
}

// 16 x 8 pixels, the left half red, the right half blue.
const unsigned char kJpeg[] = {
    0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,
    0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x03, 0x02, 0x02, 0x03, 0x02, 0x02, 0x03, 0x03, 0x03, 0x03, 0x04, 0x03, 0x03,
    0x04, 0x05, 0x08, 0x05, 0x05, 0x04, 0x04, 0x05, 0x0a, 0x07, 0x07, 0x06, 0x08, 0x0c, 0x0a, 0x0c, 0x0c, 0x0b, 0x0a,
    0x0b, 0x0b, 0x0d, 0x0e, 0x12, 0x10, 0x0d, 0x0e, 0x11, 0x0e, 0x0b, 0x0b, 0x10, 0x16, 0x10, 0x11, 0x13, 0x14, 0x15,
    0x15, 0x15, 0x0c, 0x0f, 0x17, 0x18, 0x16, 0x14, 0x18, 0x12, 0x14, 0x15, 0x14, 0xff, 0xdb, 0x00, 0x43, 0x01, 0x03,
    0x04, 0x04, 0x05, 0x04, 0x05, 0x09, 0x05, 0x05, 0x09, 0x14, 0x0d, 0x0b, 0x0d, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14,
    0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14,
    0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14,
    0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0xff, 0xc0, 0x00, 0x11, 0x08, 0x00, 0x08, 0x00, 0x10, 0x03, 0x01, 0x22, 0x00,
    0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xff, 0xc4, 0x00, 0x16, 0x00, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x08, 0xff, 0xc4, 0x00, 0x14, 0x10, 0x01, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xc4, 0x00, 0x15, 0x01,
    0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x08, 0xff,
    0xc4, 0x00, 0x18, 0x11, 0x00, 0x02, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x08, 0x45, 0x83, 0xc3, 0xff, 0xda, 0x00, 0x0c, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3f,
    0x00, 0xce, 0x88, 0x10, 0x1c, 0x16, 0x59, 0x8a, 0x36, 0x28, 0xd6, 0x1a, 0x2a, 0xec, 0x8f, 0xff, 0xd9};

class PictureTest : public ::testing::Test, public sessiontest::SessionHost {
protected:
    PictureTest() : SessionHost(sessiontest::moment(2024, 7, 1, 9, 5)) {
        png_ = dir_.path() / "halves.png";
        EXPECT_TRUE(WritePicturePng(halves(4, 2), png_.string()));
    }
    // Accepts only a file directly in the session's folder, named with 32 lower-case hex digits
    // and one picture extension. The name is split at its first dot, so "x.y.png" yields the
    // extension ".y.png" and fails, as does a name with no dot.
    bool inSessionFolder(const std::string& file) {
        const fs::path p(file);
        const std::string name = p.filename().string();
        const std::string stem = name.substr(0, name.find('.'));
        const std::string ext = name.substr(stem.size());
        return p.parent_path() == ts().session().folder() && stem.size() == 32 &&
               stem.find_first_not_of("0123456789abcdef") == std::string::npos && (ext == ".png" || ext == ".jpg");
    }

    fs::path png_;
};

TEST_F(PictureTest, APngIsReadBackAndStretchedToTheAskedSize) {
    const TPicture read = DecodePicture(fileBytes(png_));
    ASSERT_EQ(read.Width, 4);
    ASSERT_EQ(read.Height, 2);
    EXPECT_EQ(read.Pixel(0, 0), kWhite);
    EXPECT_EQ(read.Pixel(3, 1), kBlue);

    std::string out, mono;
    run([&] {
        // The height comes before the width: 12 and 2 produce a picture 2 wide and 12 high.
        EXPECT_TRUE(TImgCtrl::ScaleToBitmap(png_.string(), 12, 2, 0, false, out));
        EXPECT_TRUE(TImgCtrl::ScaleToBitmap(png_.string(), 3, 8, 0, true, mono));
    });
    EXPECT_TRUE(inSessionFolder(out)) << out;
    EXPECT_NE(out, mono) << "every call writes a file of its own";
    // Taller than wide: the picture's shape is not kept.
    const TPicture tall = TImgCtrl::LoadPicture(out);
    ASSERT_EQ(tall.Width, 2);
    ASSERT_EQ(tall.Height, 12);
    // Halving the width maps source columns 0 and 1 to column 0, and 2 and 3 to column 1, so each
    // stays a pure colour.
    EXPECT_EQ(tall.Pixel(0, 6), kWhite);
    EXPECT_EQ(tall.Pixel(1, 6), kBlue);
    const TPicture bw = TImgCtrl::LoadPicture(mono);
    ASSERT_EQ(bw.Width, 8);
    EXPECT_EQ(bw.Pixel(1, 1), kWhite);
    EXPECT_EQ(bw.Pixel(6, 1), kBlack) << "blue is dark";
}

TEST_F(PictureTest, WhatIsNoPictureOrTooLargeIsRefusedBeforeDecoding) {
    const std::string real = fileBytes(png_);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"text", "just some text"},
        {"another format", "GIF89a\x01\x00\x01\x00"},
        {"a cut PNG", real.substr(0, real.size() / 2)},
        {"a huge PNG", pngHeader(50000, 50000)},
        {"a PNG too long on one side", pngHeader(kMaxPictureSide + 1, 1)},
        {"a JPEG cut after its start", std::string(reinterpret_cast<const char*>(kJpeg), 40)},
    };
    // Both functions must refuse each case. The cut files keep their opening bytes, so a check of
    // the signature alone would not pass. At four bytes a pixel the huge PNG would need
    // 10,000,000,000 bytes, while the one-row PNG has few pixels and is caught only by a limit on
    // the side.
    for (const auto& c : cases) {
        EXPECT_TRUE(DecodePicture(c.bytes).Empty()) << c.what;
        EXPECT_EQ(PictureFileExtension(c.bytes), "") << c.what;
    }

    // The marker shows that a refused call clears the output rather than leaving it untouched.
    std::string out = "x";
    run([&] { EXPECT_FALSE(TImgCtrl::ScaleToBitmap(png_.string(), 0, 10, 0, false, out)); });
    EXPECT_EQ(out, "");
}

TEST_F(PictureTest, AJpegIsRead) {
    if (!PictureJpegSupported()) GTEST_SKIP() << "built without the JPEG library";
    const std::string bytes(reinterpret_cast<const char*>(kJpeg), sizeof kJpeg);
    EXPECT_EQ(PictureFileExtension(bytes), ".jpg");
    const TPicture p = DecodePicture(bytes);
    ASSERT_EQ(p.Width, 16);
    ASSERT_EQ(p.Height, 8);
    // JPEG is lossy, so colours are compared by thresholds, at points well away from the seam
    // between columns 7 and 8.
    const auto red = [](std::uint32_t v) { return (v >> 16 & 0xFF) > 200 && (v & 0xFF) < 60; };
    const auto blue = [](std::uint32_t v) { return (v & 0xFF) > 200 && (v >> 16 & 0xFF) < 60; };
    EXPECT_TRUE(red(p.Pixel(2, 4))) << std::hex << p.Pixel(2, 4);
    EXPECT_TRUE(blue(p.Pixel(13, 4))) << std::hex << p.Pixel(13, 4);
}

// A form with an upload button whose pictures are made ready as a camera's are.
class TUploadHost : public web::Form {
public:
    web::FileUpload& upCamera = add<web::FileUpload>("upCamera");
    std::string Stored;
    bool Ok = false;
    TUploadHost() {
        // The handler keeps its outcome in the form's fields, where the test reads it after the
        // upload. Each upload overwrites both.
        upCamera.onUpload = [this](const web::UploadedFile& f) {
            Ok = TList_Image().Upload_Non_Table_Image(nullptr, f, Stored, true, "Picture", "Camera");
        };
    }
};

TEST_F(PictureTest, UploadsAreCheckedAndCameraPicturesScaledToTheConfiguredSize) {
    int w = 0, h = 0;
    run([&] { ReadImageSize(w, h); });
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    // The default of 0 would come back if the key were absent, so 800 proves that reading the size
    // also stored it.
    EXPECT_EQ(IniFile(ProgramIniFile()).ReadInteger("GenSetting", "ImageWidth", 0), 800) << "written back";
    // Changed before any upload; the stored picture must follow the new values, so 4 x 2 becomes
    // 16 x 12 without keeping its shape.
    IniFile(ProgramIniFile()).WriteInteger("GenSetting", "ImageWidth", 16);
    IniFile(ProgramIniFile()).WriteInteger("GenSetting", "ImageHeight", 12);

    TUploadHost* host = nullptr;
    run([&] {
        host = &web::create<TUploadHost>();
        host->show();
    });
    // As the server stores an upload: a name of its own in the session's folder.
    const auto upload = [&](const std::string& bytes, const std::string& ext) {
        web::UploadedFile f;
        f.path = ts().session().folder() / (web::randomHex(16) + ext);
        writeBytes(f.path, bytes);
        f.size = bytes.size();
        f.originalName = "photo" + ext;
        ts().session().upload(host->id(), host->upCamera.id(), f, std::chrono::seconds(30));
        ts().run([] {});
    };
    // The content decides, not the name: a real PNG called .exe is accepted and stored under a
    // picture extension.
    upload(fileBytes(png_), ".exe");
    ASSERT_TRUE(host->Ok);
    EXPECT_TRUE(inSessionFolder(host->Stored)) << host->Stored;
    const TPicture stored = TImgCtrl::LoadPicture(host->Stored);
    EXPECT_EQ(stored.Width, 16);
    EXPECT_EQ(stored.Height, 12);

    upload("MZ not a picture", ".png");
    EXPECT_FALSE(host->Ok);
    // Stored held the previous upload's path, so the empty value shows that a refusal wipes it.
    EXPECT_EQ(host->Stored, "");

    // Another source keeps the picture as it came, under a name that says what it holds.
    std::string kept;
    run([&] {
        web::UploadedFile f{ts().session().folder() / "upload.bin", "scan.png", 0};
        writeBytes(f.path, fileBytes(png_));
        EXPECT_TRUE(TList_Image().Upload_Non_Table_Image(nullptr, f, kept, true, "Picture", "File"));
    });
    EXPECT_TRUE(inSessionFolder(kept)) << kept;
    // With "File" in place of "Camera" the bytes must be identical, neither scaled nor encoded
    // again.
    EXPECT_EQ(fileBytes(kept), fileBytes(png_));
}

TEST_F(PictureTest, ShownPicturesStayInTheirFolder) {
    const fs::path folder = dir_.path() / "files" / "Graphics";
    fs::create_directories(folder);
    fs::copy_file(png_, folder / "logo.png");
    writeBytes(folder / "notes.txt", "text");
    // A valid picture just outside the folder, so its refusal cannot be put down to a missing file
    // or bad content.
    writeBytes(dir_.path() / "files" / "secret.png", fileBytes(png_));
    const struct {
        const char* name;
        bool shown;
    } cases[] = {
        {"logo.png", true}, {"../secret.png", false}, {"..", false}, {"notes.txt", false}, {"0", false},
        {"", false},        {"missing.png", false},
    };
    for (const auto& c : cases) {
        bool shown = false;
        std::string url = "before";
        run([&] {
            auto& img = web::create<web::Form>().add<web::Image>("img");
            img.setUrl("before");
            shown = TList_Image().LoadImagesNonTable(img, c.name, folder.string());
            url = img.prop("url").get<std::string>();
        });
        EXPECT_EQ(shown, c.shown) << c.name;
        // The search is pinned to position 0, making this a test of how the address begins. A
        // refused name must not leave the image pointing at a served file.
        EXPECT_EQ(url.rfind("/api/file/", 0) == 0, c.shown) << c.name << " " << url;
    }
    EXPECT_NE(dailyLog().find("LoadImages:not a plain file name: ../secret.png"), std::string::npos);
}

TEST_F(PictureTest, TheListFindsTheLastEntryWhoseFileIsStillThere) {
    const fs::path gone = dir_.path() / "gone.png", later = dir_.path() / "later.png";
    // One letter is enough, since the list asks for a file that exists, not for a readable
    // picture.
    writeBytes(later, "x");
    TList_Image list;
    list.AddImg_Imglist(1, "Customers", "Picture", 0, png_.string());
    list.AddImg_Imglist(1, "Customers", "Picture", 0, gone.string());
    // A Currency of 1 must match the integer 1 used in the search. This is entry 2; entry 3 has
    // another number and must be passed over although its file exists.
    list.AddImg_Imglist(db::Currency::fromInt(1), "Customers", "Picture", 0, later.string());
    list.AddImg_Imglist(2, "Customers", "Picture", 0, png_.string());
    int index = 0;
    std::string local;
    EXPECT_TRUE(list.FindInList("Customers", 1, index, local));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(local, later.string());
    EXPECT_EQ(list.ListImg[1].CheckPath, "") << "an entry whose file is gone is not matched again";
    EXPECT_FALSE(list.FindInList("Units", 1, index, local));
    // The index still held 2 from the search before, so a miss has to reset it.
    EXPECT_EQ(index, -1);
}

}  // namespace
