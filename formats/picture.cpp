// LoadPicture: the loader chosen by the file's first bytes.
#include <algorithm>
#include <cstring>

#include "core/graphics_core.h"
#include "formats/picture.h"

namespace orbex {

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

using Loader = ErrorCode (*)(Stream&, Image&, uint32_t, uint32_t);

// PCX has a maker byte, a version and the RLE encoding; TGA has nothing a
// file must start with, so it is what is left.
Loader LoaderFor(const uint8_t* b, uint32_t n) {
    if (n >= 8 && std::memcmp(b, kPngSignature, 8) == 0) return LoadPng;
    if (n >= 2 && b[0] == 'B' && b[1] == 'M') return LoadBmp;
    if (n >= 3 && b[0] == 0x0A && b[1] <= 5 && b[1] != 1 && b[2] == 1) return LoadPcx;
    return LoadTga;
}

}  // namespace

ErrorCode LoadPicture(Stream& stream, Image& image, uint32_t depth, uint32_t flags) {
    if (stream.status != StatusOk) return kErrorFile;
    // The first bytes are looked at through the graphic data buffer and the
    // stream is put back where it was; only what is there is read, so that
    // a short file does not put the stream in error here.
    const int32_t start = stream.Position();
    const uint32_t n = uint32_t(std::clamp(stream.Size() - start, 0, 8));
    uint8_t first[8] = {};
    if (n > 0) {
        stream.ReadHuge(GraphicDataBuffer, int32_t(n));
        std::memcpy(first, HostPointer(GraphicDataBuffer, n), n);
        stream.Seek(start);
    }
    if (stream.status != StatusOk) {
        stream.Destroy();
        return kErrorFile;
    }
    return LoaderFor(first, n)(stream, image, depth, flags);
}

}  // namespace orbex
