// Start step of the streams unit.
#include "core/startup.h"
#include "formats/stream.h"

namespace orbex {

ProxyStream GlobalProxyStream;

void StreamsStartup() {
    StreamErrorHook = nullptr;
    GlobalProxyStream.Create(nullptr);
}

}  // namespace orbex
