/*
 * Accepts bytes only when they begin as a PNG does, and keeps them undecoded with the width and
 * height from the header. The file variant reads everything into memory and goes through the same
 * check.
 */
#include "platform/report/picture.h"

#include <fstream>
#include <sstream>

namespace report {

namespace {

unsigned bigEndian32(const std::string& s, std::size_t at) {
    // The cast through unsigned char stops bytes of 0x80 and above from sign-extending. 00 00 01
    // 00 gives 256.
    return (static_cast<unsigned>(static_cast<unsigned char>(s[at])) << 24) |
           (static_cast<unsigned>(static_cast<unsigned char>(s[at + 1])) << 16) |
           (static_cast<unsigned>(static_cast<unsigned char>(s[at + 2])) << 8) |
           static_cast<unsigned>(static_cast<unsigned char>(s[at + 3]));
}

}  // namespace

std::shared_ptr<const Picture> Picture::fromPng(std::string bytes) {
    static const char kSignature[] = "\x89PNG\r\n\x1a\n";
    // The size check comes first because the header reads below reach up to byte 23.
    if (bytes.size() < 24 || bytes.compare(0, 8, kSignature, 8) != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return nullptr;
    unsigned w = bigEndian32(bytes, 16), h = bigEndian32(bytes, 20);
    if (w == 0 || h == 0 || w > 20000 || h > 20000) return nullptr;
    auto p = std::make_shared<Picture>();
    p->width_ = static_cast<int>(w);
    p->height_ = static_cast<int>(h);
    p->png_ = std::move(bytes);
    return p;
}

std::shared_ptr<const Picture> Picture::fromPngFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::ostringstream buf;
    buf << in.rdbuf();
    return fromPng(buf.str());
}

}  // namespace report
