// Screenshots as 8-bit RGB PNG files, encoded by the library's writer
// (machine::GetScreenshotEncoder).
#pragma once

#include <string>

#include "host/render.h"

namespace orbex::host {

// Writes the frame as the whole file `path` (machine/output_file.h: the old
// file stays until the new one is complete); false, with the reason in
// `error`, when it was not written.
bool WritePng(const std::string& path, const Frame& frame, std::string& error);

}  // namespace orbex::host
