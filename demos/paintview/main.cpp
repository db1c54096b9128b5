/*
 * Boots the machine first, since the library's start needs it, then enters paintview, which never
 * returns.
 */
#include "core/startup.h"
#include "demos/paintview/program.h"
#include "machine/machine.h"

int main() {
    orbex::machine::Boot(orbex::machine::Config::FromEnvironment());
    orbex::StartOrbex();
    paintview::Run();
}
