// The machine the fuzz targets run on: booted once per process, headless,
// on the virtual clock, its console captured (and an Enter waiting for the
// start-up's prompt when no driver works).
#pragma once

#include "core/startup.h"
#include "machine/machine.h"

namespace orbex::fuzzing {

// Boots the machine on the first call; with `library` the library starts too.
inline void BootOnce(bool library) {
    static bool booted = false;
    if (booted) return;
    machine::Config config;
    config.display = "headless";
    config.clock = "virtual";
    config.captureConsole = true;
    config.stdinText = "\n";
    machine::Boot(config);
    if (library) StartOrbex();
    booted = true;
}

}  // namespace orbex::fuzzing
