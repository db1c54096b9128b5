/*
 * Boots the machine, then the library, then enters the demo, which never returns.
 */
#include "core/startup.h"
#include "demos/scrollview/program.h"
#include "machine/machine.h"

int main() {
    orbex::machine::Boot(orbex::machine::Config::FromEnvironment());
    orbex::StartOrbex();
    scrollview::Run();
}
