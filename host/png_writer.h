// Screenshots as 8-bit RGB PNG files.
#pragma once

#include <string>

#include "host/render.h"

namespace orbex::host {

// Writes the frame; false (with the reason in `error`) when the file cannot
// be written.
bool WritePng(const std::string& path, const Frame& frame, std::string& error);

}  // namespace orbex::host
