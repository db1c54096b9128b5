// Orbex: the whole public interface.  The list of public headers is
// cmake/OrbexPublicHeaders.cmake; this file includes each of them.
#pragma once

#include "machine/machine.h"
#include "core/startup.h"
#include "core/error.h"
#include "memory/memory.h"
#include "pixel/color.h"
#include "pixel/row_converter.h"
#include "device/image.h"
#include "device/device.h"
#include "draw/fill_patterns.h"
#include "transfer/transfer.h"
#include "transfer/cross_fade_images.h"
#include "transfer/effects.h"
#include "text/font.h"
#include "text/text.h"
#include "text/clipped_lines.h"
#include "formats/stream.h"
#include "formats/inflate.h"
#include "formats/png.h"
#include "timing/cpu_info.h"
#include "timing/stopwatch.h"
