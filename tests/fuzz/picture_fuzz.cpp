// Uploaded pictures (PNG, JPEG where built in, the GIF and BMP headers the upload check reads) and the
// PNG pictures of report layouts.

#include "fuzz_support.h"
#include "platform/report/picture.h"
#include "shell/image_forms.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz::bytes(data, size);
    const TPicture p = DecodePicture(bytes);
    if (!p.Empty()) {
        fuzz::require(PictureSizeAllowed(p.Width, p.Height), "a decoded picture is within the limits");
        // Four bytes per pixel is the least a row may take; a longer stride is allowed. The casts
        // make the product a size_t, so it is not computed in the narrower type of the fields.
        fuzz::require(p.Stride >= p.Width * 4 &&
                          p.Pixels.size() == static_cast<std::size_t>(p.Stride) * static_cast<std::size_t>(p.Height),
                      "the pixels fill the rows");
        (void)p.Pixel(p.Width - 1, p.Height - 1);
        // The fixed target size makes large pictures shrink and tiny ones grow.
        const TPicture small = ScalePicture(p, 7, 5, true);
        fuzz::require(small.Width == 7 && small.Height == 5, "the scaled picture has the size asked for");
    }
    const std::string kind = PictureFileExtension(bytes);
    // Other kinds are not required to decode, nor is a JPEG when the build lacks support for it.
    if (kind == ".png" || (kind == ".jpg" && PictureJpegSupported()))
        fuzz::require(!p.Empty(), "a PNG or JPEG kept as a picture decodes");
    // The report code has its own PNG reader; refusing the bytes is a valid result.
    if (auto layoutPicture = report::Picture::fromPng(std::string(bytes)))
        fuzz::require(layoutPicture->width() > 0 && layoutPicture->height() > 0, "a layout picture has a size");
    return 0;
}
