#pragma once

// Small files of the picture kinds the forms take, as a browser would send them.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "platform/web/session.h"
#include "shell/image_forms.h"

namespace shelltest {

// One white pixel, written by the program's own PNG writer.
inline std::string tinyPng() {
    TPicture p;
    p.Width = p.Height = 1;
    p.Stride = 4;
    p.Pixels = {0xFF, 0xFF, 0xFF, 0xFF};
    const std::filesystem::path file = std::filesystem::temp_directory_path() / (web::randomHex(8) + ".png");
    if (!WritePicturePng(p, file.string())) return {};
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(file);
    return bytes;
}

// One pixel each.
inline const std::string kTinyGif(
    "GIF89a\x01\0\x01\0\x80\0\0\0\0\0\xff\xff\xff,\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0;", 35);
inline const std::string kTinyBmp = std::string("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0", 14) +
                                    std::string("\x28\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\x18\0\0\0\0\0\x04\0\0\0", 24) +
                                    std::string(16, '\0') + std::string("\xff\xff\xff\0", 4);

inline constexpr const char* kNotAPicture = "Please choose a picture file (PNG, JPEG, GIF or BMP).";

// The upload as the server hands it over: a file of the session's folder under a name of its own,
// gone once the handler returns.
template <class Handler>
void sendUpload(web::WebSession& session, Handler&& run, const std::string& bytes, const std::string& name) {
    web::UploadedFile file{session.folder() / (web::randomHex(16) + web::fileExtension(name)), name, bytes.size()};
    std::ofstream(file.path, std::ios::binary) << bytes;
    run(file);
    std::filesystem::remove(file.path);
}

// Where the forms keep uploaded pictures, and the names of a folder's files (none when it is not
// there).
inline std::filesystem::path photoFolder(const std::string& startFolder) {
    return std::filesystem::path(startFolder) / "files" / "Photos";
}
inline std::vector<std::string> filesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
    return names;
}

}  // namespace shelltest
