// Start step of the graphics core: the fatal-exit device, the graphic data
// buffer and the system font.
#include <cstring>

#include "core/graphics_core.h"
#include "core/startup.h"
#include "formats/stream.h"

namespace orbex {
namespace {

[[noreturn]] void StartupFailure(std::string_view line) {
    machine::ConsoleWrite("\r\n");
    machine::ConsoleWrite(line);
    machine::ConsoleWrite("\r\nQuitting...\r\n");
    machine::Halt(0);
}

// The font data is the program's constant data; streams reach memory only
// through selectors, so it is placed in a block of its own for the load.
ErrorCode LoadSystemFont() {
    Selector image = 0;
    AllocBlock(image, kSystemFontDataSize);
    if (image == 0) return kErrorOutOfMemory;
    std::memcpy(HostPointer({0, image}, kSystemFontDataSize), SystemFontData.data(),
                kSystemFontDataSize);
    MemoryStream stream;
    stream.Create({0, image}, static_cast<int32_t>(kSystemFontDataSize));
    ErrorCode code = LoadFont(stream, SystemFont);
    FreeBlock(image);
    return code;
}

}  // namespace

void GraphicsCoreStartup() {
    // Nothing of an earlier machine survives a new boot.
    SystemFont = Font{};
    SavedTextScreen = TextScreenState{};
    GraphicDataBuffer = HugeAddress{};

    OpenFatalTextDevice(TextFileMode::Output);
    AllocBlock(GraphicDataBuffer.selector, kGraphicDataBufferSize);
    if (GraphicDataBuffer.selector == 0) {
        StartupFailure("Error while allocating graphic data buffer");
    }
    if (ErrorCode code = LoadSystemFont(); code != kOk) {
        std::string line = "Error while loading system font: ";
        line += ErrorMessage(code);
        StartupFailure(line);
    }
}

}  // namespace orbex
