// Start step of the VBE driver unit: enrols the driver, which runs its
// detection.
#include "core/library.h"
#include "core/startup.h"
#include "video/vbe.h"

namespace orbex {

void VbeDriverStartup() {
    ResetVbeDriver();
    RegisterDriver(&VbeDriver);
}

}  // namespace orbex
