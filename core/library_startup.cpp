// The library core's start step, the driver registry and the exit step.
#include <string>

#include "core/cpu_features.h"
#include "core/error.h"
#include "core/graphics_core.h"
#include "core/library.h"
#include "core/startup.h"
#include "draw/raster_routines.h"
#include "draw/spans_coverage.h"
#include "draw/spans_match.h"

namespace orbex {

// Keeps the linked list of video drivers, picks one of them, and takes the library through start
// and exit. RegisterDriver fills the list and its counters; LibraryStartup later reads them once,
// so a driver enrolled after that is not considered unless ChooseActiveDriver runs again.
// ResetLibraryState has to come before both, since it empties what they build. LibraryExit undoes
// the start step through the exit procedure chain.
DriverNode* DriverList = nullptr;
uint16_t registeredDriverCount = 0;
uint16_t workingDriverCount = 0;
Driver* ActiveDriver = nullptr;
ModeTable ActiveModeTable;

namespace {

machine::ExitProcedure previousExitProcedure = nullptr;

void WriteLine(std::string_view text) {
    std::string line(text);
    line += "\r\n";
    machine::ConsoleWrite(line);
}


// Both tests need CPUID, which a processor has when software can toggle
// bit 21 (ID) of EFLAGS.  3DNow! implies MMX, so it skips the MMX test.
void DetectCpuFeatures() {
    // Cleared first, so the early return leaves 0, which selects the plain routines.
    CpuFeatures = 0;
    if (!machine::CanToggleEflagsId()) return;
    if ((machine::Cpuid(machine::kCpuidExtendedFeatures).edx & machine::kCpuid3DNowBit) != 0) {
        WriteLine("3DNow! extension detected");
        CpuFeatures = kCpu3DNow | kCpuMmx;
    } else if ((machine::Cpuid(1).edx & machine::kCpuidMmxBit) != 0) {
        WriteLine("MMX extension detected");
        CpuFeatures = kCpuMmx;
    }
}

// With no working driver this blocks until a line is read, then returns: start-up goes on and
// ActiveDriver stays null.
void ReportDrivers() {
    WriteLine("Registered drivers: " + IntToText(registeredDriverCount));
    WriteLine("Working drivers   : " + IntToText(workingDriverCount));
    if (workingDriverCount != 0) return;
    WriteLine("*** WARNING ***");
    WriteLine("Orbex -- Error while initializing video drivers");
    WriteLine("No supported card detected. Please install a VESA 1.2+ driver to");
    WriteLine("work with GFX modes in Orbex.");
    WriteLine("Press enter to continue...");
    std::string line;
    machine::ConsoleReadLine(line);
}

// Deletes the nodes only; the Driver objects they point to are left alone.
void FreeDriverList() {
    while (DriverList != nullptr) {
        DriverNode* next = DriverList->next;
        delete DriverList;
        DriverList = next;
    }
}

}  // namespace

void CoreCpuFeatureListener(uint32_t features) {
    BindRasterRoutines(features);
    BindMatchRoutines(features);     // the flood fill's spans
    BindCoverageRoutines(features);  // the smoothed fills' spans
}

bool RegisterDriver(Driver* driver) {
    auto* node = new DriverNode{driver, 0, DriverList};
    // A driver without a Detect routine is still listed and counted as registered, but with works
    // 0 it can't be chosen.
    node->works = driver->Detect != nullptr ? driver->Detect() : 0;
    DriverList = node;
    if (node->works != 0) ++workingDriverCount;
    ++registeredDriverCount;
    return true;
}

Driver* ChooseActiveDriver() {
    Driver* active = nullptr;
    for (DriverNode* node = DriverList; node != nullptr; node = node->next) {
        if (node->works == 0) continue;
        // The strict comparison keeps the first of equals, and the list runs newest first:
        // priorities 5, 7, 7 from the head give the first 7, the later registration.
        if (active == nullptr || node->driver->priority > active->priority) {
            active = node->driver;
        }
    }
    return active;
}

void ResetLibraryState() {
    FreeDriverList();
    registeredDriverCount = 0;
    workingDriverCount = 0;
    ActiveDriver = nullptr;
    ActiveModeTable = ModeTable{};
    CpuFeatures = 0;
    ResetCpuFeatureListeners();
    ErrorReportHook = nullptr;
    previousExitProcedure = nullptr;
}

void LibraryStartup() {
    WriteLine("");
    WriteLine("Orbex b2.0917.BP");
    DetectCpuFeatures();
    AddCpuFeatureListener(CoreCpuFeatureListener);
    // Adding a listener doesn't call it, so the routines are bound here, after detection has set
    // the feature word.
    CoreCpuFeatureListener(CpuFeatures);
    SetErrorReportHook(DefaultErrorReport);
    ReportDrivers();
    ActiveDriver = ChooseActiveDriver();
    ActiveModeTable = ModeTable{};
    if (ActiveDriver != nullptr && ActiveDriver->BuildModeTable != nullptr) {
        ActiveDriver->BuildModeTable(ActiveModeTable);
        SortModeTable(ActiveModeTable);
    }
    // Read before it is replaced; LibraryExit puts it back so that the earlier exit procedure
    // stays in the chain.
    previousExitProcedure = machine::GetExitProcedure();
    machine::SetExitProcedure(LibraryExit);
}

void LibraryExit() {
    if (FontLoaded(SystemFont)) FreeFont(SystemFont);
    FreeBlock(GraphicDataBuffer.selector);
    if (machine::RunErrorRaised()) SetBiosVideoMode(kTextMode);
    machine::SetExitProcedure(previousExitProcedure);
}

}  // namespace orbex
