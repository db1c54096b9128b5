// 16-bit samples narrowed to bytes, the plain forms.  Samples are stored
// big-endian.  The exact scaling rounds v * 255 / 65535 to the nearest:
// (v * 255 + 32767) / 65535, which equals (v + 128) / 257 for every v.
#include "formats/png_internal.h"

namespace orbex::png {

void NarrowSamples16(const uint8_t* samples, uint8_t* bytes, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t v = uint32_t(samples[2 * i]) << 8 | samples[2 * i + 1];
        bytes[i] = uint8_t((v + 128) / 257);
    }
}

void NarrowSamples16High(const uint8_t* samples, uint8_t* bytes, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) bytes[i] = samples[2 * i];
}

}  // namespace orbex::png
