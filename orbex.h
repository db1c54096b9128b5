// Orbex: the whole public interface.
#pragma once

#include "core/startup.h"
#include "memory/memory.h"
#include "draw/raster_routines.h"
#include "device/image.h"
#include "device/device.h"
#include "transfer/transfer.h"
#include "core/error.h"
#include "core/cpu_features.h"
#include "core/graphics_core.h"
#include "core/library.h"
#include "formats/stream.h"
#include "text/font.h"
#include "video/driver.h"
#include "video/vbe.h"
