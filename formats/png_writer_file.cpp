// PNG files through the DOS file layer, written under a temporary name in
// the same directory and renamed over the destination only when complete.
#include <algorithm>
#include <string>

#include "device/pages.h"

#include "formats/png_writer.h"
#include "machine/machine.h"

namespace orbex {
namespace {

// The temporary file beside `fileName`: the same directory, a name no
// program of ours gives a picture.
std::string TemporaryName(std::string_view fileName) {
    const size_t slash = fileName.find_last_of("\\/:");
    const std::string directory(fileName.substr(0, slash == std::string_view::npos ? 0 : slash + 1));
    const std::string_view base = fileName.substr(slash == std::string_view::npos ? 0 : slash + 1);
    return directory + (base == "ORBEX$$$.TMP" ? "ORBEX$$$.TM2" : "ORBEX$$$.TMP");
}

template <typename Save>
ErrorCode SaveFile(std::string_view fileName, Save save) {
    const std::string temporary = TemporaryName(fileName);
    FileStream file;
    file.Open(temporary, OpenModeCreate);
    if (file.status != StatusOk) {
        file.Destroy();
        return kErrorFile;
    }
    ErrorCode result = save(file);
    file.Destroy();  // closes; a failed close is a failed file
    if (result == kOk && file.status != StatusOk) result = kErrorFile;
    machine::LastIoResult();
    if (result == kOk) {
        machine::FileRename(file.file, fileName);
        if (machine::LastIoResult() != 0) result = kErrorFile;
    }
    if (result != kOk) {
        machine::FileErase(file.file);
        machine::LastIoResult();
    }
    return result;
}

}  // namespace

ErrorCode SavePngFile(std::string_view fileName, const Image& image, const PngSaveOptions& options) {
    return SaveFile(fileName, [&](Stream& s) { return SavePng(s, image, options); });
}

ErrorCode SavePngFile(std::string_view fileName, Device& device, int32_t x, int32_t y, uint32_t width,
                      uint32_t height, const PngSaveOptions& options) {
    return SaveFile(fileName, [&](Stream& s) { return SavePng(s, device, x, y, width, height, options); });
}

ErrorCode SaveScreen(std::string_view fileName, Device& screen, const PngSaveOptions& options) {
    if (screen.kind == 0) return kErrorNotOpened;
    if (screen.kind != kDeviceKindScreen || screen.visibleWidth == 0)
        return SavePngFile(fileName, screen, 0, 0, screen.width, screen.height, options);
    // The picture the display shows: the shown page (which a flipping
    // program is not drawing into), from the scroll position.
    const uint8_t drawn = screen.drawPage;
    if (screen.pageMode == kPagesFlipped && drawn != screen.shownPage) SetDrawPage(screen, screen.shownPage);
    const uint32_t width = std::min<uint32_t>(screen.visibleWidth, screen.width - std::min<uint32_t>(screen.scrollX, screen.width));
    const uint32_t height =
        std::min<uint32_t>(screen.visibleHeight, screen.height - std::min<uint32_t>(screen.scrollY, screen.height));
    const ErrorCode result =
        SavePngFile(fileName, screen, int32_t(screen.scrollX), int32_t(screen.scrollY), width, height, options);
    if (screen.drawPage != drawn) SetDrawPage(screen, drawn);
    return result;
}

ErrorCode SaveScreen(std::string_view fileName, const PngSaveOptions& options) {
    Device* screen = ActiveScreenDevice();
    if (screen == nullptr) return kErrorNotOpened;
    return SaveScreen(fileName, *screen, options);
}

}  // namespace orbex
