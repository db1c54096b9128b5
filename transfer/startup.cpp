// Start step of the unit; replaced by the unit's real start step.
#include "core/startup.h"

namespace orbex {

void TransferStartup() {}

}  // namespace orbex
