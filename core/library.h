// The driver registry, the choice of the active driver, and the library's
// start and exit steps.
#pragma once

#include <cstdint>

#include "video/driver.h"

namespace orbex {

// One registry entry; new entries go to the head of the list.
struct DriverNode {
    Driver* driver = nullptr;
    uint16_t works = 0;  // what the driver's Detect returned; nonzero = it works
    DriverNode* next = nullptr;
};

extern DriverNode* DriverList;  // newest registration first
extern uint16_t registeredDriverCount;
extern uint16_t workingDriverCount;
extern Driver* ActiveDriver;    // null when no driver works
extern ModeTable ActiveModeTable;  // filled by the active driver at start-up

// Runs the driver's detection and enrols it; always true.
bool RegisterDriver(Driver* driver);

// The working driver with the highest priority; among equal priorities the
// one registered last.  Null when none works.
Driver* ChooseActiveDriver();

// The exit procedure that LibraryStartup chains in: frees the system font
// and the graphic data buffer and, after a run-time error, sets text mode.
void LibraryExit();

// The core listener: binds the raster routines for the feature word.
void CoreCpuFeatureListener(uint32_t features);

// Empties the registry, the listener list, the mode table and the feature
// word, for a new machine (StartOrbex does this before any unit starts).
void ResetLibraryState();

}  // namespace orbex
