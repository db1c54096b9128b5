// The host's screenshots through SavePngRgb: the encoder the machine hands
// to the host.
#include <string>

#include "formats/png_writer.h"
#include "formats/stream_collect.h"
#include "machine/machine.h"

namespace orbex {
namespace {

bool EncodeScreenshot(const uint32_t* pixels, uint32_t width, uint32_t height, std::string& file,
                      std::string& error) {
    CollectStream stream;
    const ErrorCode result = SavePngRgb(stream, pixels, width, height, width);
    if (result == kOk) return file.assign(stream.bytes.begin(), stream.bytes.end()), true;
    error = std::string(ErrorMessage(result));
    if (result == kErrorOutOfMemory) error += " (the machine's heap)";
    return false;
}

}  // namespace

void InstallScreenshotEncoder() { machine::SetScreenshotEncoder(EncodeScreenshot); }

}  // namespace orbex
