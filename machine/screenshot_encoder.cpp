// The screenshots' PNG encoder: the machine keeps the library's writer for
// the host, which includes nothing of the library.
#include "machine/machine.h"

namespace orbex::machine {
namespace {
ScreenshotEncoder g_encoder = nullptr;
}  // namespace

void SetScreenshotEncoder(ScreenshotEncoder encoder) { g_encoder = encoder; }
ScreenshotEncoder GetScreenshotEncoder() { return g_encoder; }

}  // namespace orbex::machine
