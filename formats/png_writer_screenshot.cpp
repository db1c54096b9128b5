// The host's screenshots through SavePngRgb: a stream that appends to a
// string of host memory, and the encoder the machine hands to the host.
#include <string>

#include "formats/png_writer.h"
#include "machine/machine.h"

namespace orbex {
namespace {

class StringStream final : public Stream {
public:
    explicit StringStream(std::string& bytes) : bytes_(bytes) {}
    int32_t Position() override { return int32_t(bytes_.size()); }
    int32_t Size() override { return int32_t(bytes_.size()); }
    void Seek(int32_t) override { Error(StatusAccessError, 0); }
    void Truncate() override { Error(StatusAccessError, 0); }
    int32_t ReadHuge(HugeAddress, int32_t) override {
        Error(StatusReadError, 0);
        return 0;
    }
    int32_t WriteHuge(HugeAddress address, int32_t count) override {
        if (status != StatusOk || count <= 0) return 0;
        bytes_.append(reinterpret_cast<const char*>(HostPointer(address, uint32_t(count))), size_t(count));
        return count;
    }

private:
    std::string& bytes_;
};

bool EncodeScreenshot(const uint32_t* pixels, uint32_t width, uint32_t height, std::string& file,
                      std::string& error) {
    StringStream stream(file);
    const ErrorCode result = SavePngRgb(stream, pixels, width, height, width);
    if (result == kOk) return true;
    error = std::string(ErrorMessage(result));
    if (result == kErrorOutOfMemory) error += " (the machine's heap)";
    return false;
}

}  // namespace

void InstallScreenshotEncoder() { machine::SetScreenshotEncoder(EncodeScreenshot); }

}  // namespace orbex
