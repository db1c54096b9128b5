/// \file
/// The whole public interface: includes every public header (the list is
/// cmake/OrbexPublicHeaders.cmake).
#pragma once

/// \namespace orbex
/// The library: devices, images, drawing, transfers, text, streams, PNG and
/// timing.

/// \namespace orbex::machine
/// The virtual PC the library runs on: its boot, settings, memory, video
/// BIOS, timer, keyboard, console and DOS files.

#include "machine/machine.h"
#include "core/startup.h"
#include "core/error.h"
#include "memory/memory.h"
#include "pixel/color.h"
#include "pixel/row_converter.h"
#include "device/image.h"
#include "device/device.h"
#include "device/mouse.h"
#include "device/pages.h"
#include "draw/fill_patterns.h"
#include "draw/shapes.h"
#include "transfer/transfer.h"
#include "transfer/cross_fade_images.h"
#include "transfer/effects.h"
#include "text/font.h"
#include "text/text.h"
#include "text/clipped_lines.h"
#include "formats/stream.h"
#include "formats/stream_collect.h"
#include "formats/inflate.h"
#include "formats/png.h"
#include "formats/deflate.h"
#include "formats/png_writer.h"
#include "formats/picture.h"
#include "timing/cpu_info.h"
#include "timing/stopwatch.h"
