// Orbex: the whole public interface.
#pragma once

#include "core/startup.h"
#include "memory/memory.h"
#include "draw/raster_routines.h"
#include "device/image.h"
#include "device/device.h"
#include "transfer/transfer.h"
