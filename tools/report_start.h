// The start of the report tools (cpuinfo, vbeinfo): the library started on
// the machine that the ORBEX_* variables describe, headless unless a display
// is named, with the start-up's wait for Enter answered at once.
#pragma once

#include "core/startup.h"
#include "machine/machine.h"

namespace orbex::tools {

// Boots the machine, starts the library and returns the configuration it
// booted with.
inline machine::Config StartForReport() {
    machine::Config config = machine::Config::FromEnvironment();
    if (config.display == "auto") config.display = "headless";
    config.stdinText = "\n";  // the warning's wait for Enter returns at once
    machine::Boot(config);
    StartOrbex();
    return config;
}

}  // namespace orbex::tools
