// Feeds arbitrary bytes to the BMP decoder: whatever it returns must be
// consistent, and the sanitizers watch every read and write on the way.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "texture/bmp_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const BmpDecodeResult result = decodeBmp(data, size);
    if ((result.image != nullptr) != (result.failure == BmpFailure::none)) std::abort();
    if (!result.image) return 0;
    const RgbImage& image = *result.image;
    if (image.width <= 0 || image.height <= 0 ||
        static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3 > maxPixelBytes)
        std::abort();
    // Touch the last pixel byte so a block shorter than promised shows up.
    volatile unsigned char last =
        image.pixels[static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3 - 1];
    (void)last;
    std::free(image.pixels);
    std::free(result.image);
    return 0;
}
