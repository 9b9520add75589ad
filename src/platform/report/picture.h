#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace report {

// A PNG picture for a picture object. Only the header is read here; the drawing decodes it.
class Picture {
public:
    // Nothing when the bytes are not a PNG image.
    static std::shared_ptr<const Picture> fromPng(std::string bytes);
    static std::shared_ptr<const Picture> fromPngFile(const std::filesystem::path& path);

    int width() const { return width_; }
    int height() const { return height_; }
    const std::string& png() const { return png_; }

private:
    std::string png_;
    int width_ = 0, height_ = 0;
};

}  // namespace report
