// reliefview: bump mapping.  A point light circles over a height map and
// lights a colour picture; a key ends the program.
#include "demos/reliefview/program.h"

#include "core/error.h"
#include "core/graphics_core.h"
#include "core/startup.h"
#include "demos/reliefview/relief.h"
#include "device/device.h"
#include "device/image.h"
#include "formats/png.h"
#include "formats/stream.h"
#include "machine/machine.h"

namespace {

using namespace orbex;

Device screen;
Image heightMap, picture, frame;
Device heightDevice, frameDevice, pictureDevice;
FileStream file;
int16_t t = 0;

// "Image has got wrong size", of middle importance.
constexpr ErrorCode kErrorImageSize = 0x100A;

// The frame loop reads both pictures around the whole lit window: a file
// that is missing, unreadable or too small ends the program with the
// report instead of letting the loop read outside the images.
void Load(const char* name, Image& image, uint16_t depth) {
    file.Open(name, OpenModeRead);
    ErrorReportHook(LoadPng(file, image, depth, 0));
    if (!reliefview::LargeEnough(image)) ErrorReportHook(kErrorImageSize);
}

}  // namespace

void reliefview::Run() {
    if (!CreateScreenDevice(screen, 640, 480, kScreenDepth16Or15, 0))
        FatalWriteLine("Error while initializing video mode");
    Load("images\\bumpchn.png", heightMap, 8);
    Load("images\\bumpimg.png", picture, 32);
    // The loop draws into the frame through its device: without memory for
    // either, end with the report rather than draw into nothing.
    ErrorReportHook(AllocImage(frame, 640, 480, screen.depth, 0, 0));
    CreateImageDevice(heightDevice, heightMap);
    if (!CreateImageDevice(frameDevice, frame)) ErrorReportHook(kErrorOutOfMemory);
    CreateImageDevice(pictureDevice, picture);
    // The frame's block holds what its memory held before; the loop lights
    // only the light's window and clears after each frame, so the first
    // frame starts as clean as the others.
    ClearDevice(frameDevice);

    do {
        t = static_cast<int16_t>(t + 1);  // 16 bits: wraps after 32767 frames
        reliefview::LightFrame(heightMap, picture, frame, frameDevice, reliefview::LightAt(t));
        PutImage(0, 0, frame, 0, screen);
        ClearDevice(frameDevice);
    } while (!machine::KeyPressed());

    while (machine::KeyPressed()) machine::ReadKey();
    DestroyImageDevice(heightDevice);
    DestroyImageDevice(frameDevice);
    DestroyImageDevice(pictureDevice);
    DestroyScreenDevice(screen);
    machine::Halt(0);
}
