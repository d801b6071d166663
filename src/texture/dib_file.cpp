#include "texture/dib_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "texture/bmp_decode.h"
#include "platform/file_size.h"
#include "platform/message_window.h"

namespace {

// Room for every pixel block the decoder accepts, with row padding and a
// 32-bit source: a larger file cannot be a picture worth reading.
const long long maxFileBytes = 512LL << 20;

enum class ReadFailure { none, cannotOpen, outOfMemory };

struct FileBytes {
    unsigned char* data = nullptr; // the whole file, one malloc block
    size_t size = 0;
    ReadFailure failure = ReadFailure::none;
};

// Only a regular, non-empty file that reads whole counts as opened: a
// directory, an empty file or a read error are all "cannot open".
FileBytes readWholeFile(const char* path) {
    FileBytes bytes;
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        bytes.failure = ReadFailure::cannotOpen;
        return bytes;
    }
    long long fileSize = 0;
    if (!regularFileSize(file, fileSize) || fileSize <= 0) {
        bytes.failure = ReadFailure::cannotOpen;
    } else if (fileSize > maxFileBytes) {
        bytes.failure = ReadFailure::outOfMemory;
    } else {
        bytes.size = static_cast<size_t>(fileSize);
        bytes.data = static_cast<unsigned char*>(std::malloc(bytes.size));
        if (!bytes.data) {
            bytes.failure = ReadFailure::outOfMemory;
        } else if (std::fread(bytes.data, 1, bytes.size, file) != bytes.size) {
            bytes.failure = ReadFailure::cannotOpen;
        }
    }
    std::fclose(file);
    if (bytes.failure != ReadFailure::none) {
        std::free(bytes.data);
        bytes = FileBytes{nullptr, 0, bytes.failure};
    }
    return bytes;
}

void showError(const char* text) { showMessageWindow("Error", text); }

// Put together by hand, not with snprintf: in the web page's module,
// printf's machinery alone would be a seventh of it.
void reportCannotOpen(const char* path) {
    static const char before[] = "Failed to open DIB file ";
    static const char after[] = ".\n";
    const size_t maxShown = 200; // a long path is cut
    size_t shown = 0;
    while (shown < maxShown && path[shown] != '\0') ++shown;
    char text[sizeof before - 1 + maxShown + sizeof after];
    std::memcpy(text, before, sizeof before - 1);
    std::memcpy(text + sizeof before - 1, path, shown);
    std::memcpy(text + sizeof before - 1 + shown, after, sizeof after); // with its terminator
    showError(text);
}

void reportRefused(BmpFailure failure) {
    switch (failure) {
    case BmpFailure::unknownFormat: showError("Unknown DIB file format."); return;
    case BmpFailure::outOfMemory: showError("Out of memory."); return;
    case BmpFailure::conversionError:
    case BmpFailure::none: break;
    }
    showError("Image file conversion error.");
}

} // namespace

RgbImage* readDibFile(const char* path) {
    FileBytes bytes = readWholeFile(path);
    switch (bytes.failure) {
    case ReadFailure::cannotOpen: reportCannotOpen(path); return nullptr;
    case ReadFailure::outOfMemory: reportRefused(BmpFailure::outOfMemory); return nullptr;
    case ReadFailure::none: break;
    }
    const BmpDecodeResult result = decodeBmp(bytes.data, bytes.size);
    std::free(bytes.data);
    if (!result.image) reportRefused(result.failure);
    return result.image;
}
