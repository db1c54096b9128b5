/// \file
/// The start sequence of an Orbex program.
///
/// Units start in one fixed order, each relying on those before it.  This is
/// an explicit call sequence rather than C++ static initialisation, whose
/// order across translation units is undefined.
#pragma once

namespace orbex {

/// @{
/// Unit start steps, in start order (each lives in its unit's folder).
void MemoryStartup();        ///< memory/: selectors and blocks
void StreamsStartup();       ///< formats/: stream objects
void GraphicsCoreStartup();  ///< core/: fatal-exit device, graphic data buffer, system font
void PixelFormatStartup();   ///< pixel/: conversion palette, the converters' listener
void DrawingStartup();       ///< draw/: primitive units
void VbeDriverStartup();     ///< video/: registers the VBE driver (runs its detection)
void LibraryStartup();       ///< core/: banner, CPU features, driver choice, mode table
void TransferStartup();      ///< transfer/: the transfer routines' listener
void PngStartup();           ///< formats/: inflate and PNG decoder
void TimingStartup();        ///< timing/: interval timer, processor identification
void EffectsStartup();       ///< transfer/: the effect routines' listener
/// @}

/// Runs every start step above in order.  The machine must be booted.
void StartOrbex();

}  // namespace orbex
