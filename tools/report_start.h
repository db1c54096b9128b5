// The start of the report tools (cpuinfo, vbeinfo): the library started on
// the machine that the ORBEX_* variables describe, headless unless a display
// is named, with the start-up's wait for Enter answered at once.
#pragma once

#include <string>

#include "core/startup.h"
#include "machine/machine.h"

namespace orbex::tools {

// Boots the machine, starts the library and returns the configuration it
// booted with.
inline machine::Config StartForReport() {
    machine::Config config = machine::Config::FromEnvironment();
    // Strings moved in, not assigned from literals: GCC 12 at -O3 sees an
    // overlap in the inlined replace that is not there (-Wrestrict).
    if (config.display == "auto") config.display = std::string("headless");
    config.stdinText = std::string("\n");  // the warning's wait for Enter returns at once
    machine::Boot(config);
    StartOrbex();
    return config;
}

}  // namespace orbex::tools
