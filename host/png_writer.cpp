/*
 * Rejects an empty frame, fetches the encoder the library registered, builds the PNG in memory and
 * only then writes the path, so a failed encoding leaves the disk untouched.
 */
#include "host/png_writer.h"

#include "machine/display.h"
#include "machine/machine.h"
#include "machine/output_file.h"

namespace orbex::host {

bool WritePng(const std::string& path, const Frame& frame, std::string& error) {
    error.clear();
    // The comma expression stores the reason and returns false.
    if (frame.width == 0 || frame.height == 0) return error = "empty screen", false;
    const machine::ScreenshotEncoder encode = machine::GetScreenshotEncoder();
    if (encode == nullptr) return error = "no PNG writer: the library has not started", false;
    std::string file;
    const machine::HostHeapScope hostHeap;  // the program's heap may be full
    return encode(frame.pixels.data(), frame.width, frame.height, file, error) &&
           machine::WriteWholeFile(path, file, error);
}

}  // namespace orbex::host
