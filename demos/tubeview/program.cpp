// tubeview: an endless texture-mapped tunnel.  The texture streams towards
// the viewer at an adjustable speed; the keys change the speed, cross-fade
// to another texture, let the tunnel's centre wander, call up the help
// text and switch page flipping on and off; Esc ends the program.
#include "demos/tubeview/program.h"

#include <cmath>
#include <optional>

#include "core/cpu_features.h"
#include "core/error.h"
#include "core/graphics_core.h"
#include "demos/tubeview/render.h"
#include "demos/tubeview/tables.h"
#include "device/device.h"
#include "device/image.h"
#include "device/pages.h"
#include "formats/png.h"
#include "formats/stream.h"
#include "machine/machine.h"
#include "text/text.h"
#include "timing/stopwatch.h"
#include "transfer/cross_fade_images.h"

namespace {

using namespace orbex;
using tubeview::kTextureSize;

constexpr int kTextures = 4;
constexpr const char* kTextureFiles[kTextures] = {"images\\map08.png", "images\\map05.png",
                                                  "images\\map02.png", "images\\map01.png"};
constexpr uint16_t kStartSpeed = 2, kMaxSpeed = 10;
constexpr uint8_t kEsc = 27;

// "Image has got wrong size", of middle importance.
constexpr ErrorCode kErrorImageSize = 0x100A;

Device screen, frameDevice;
Image frame, textures[kTextures], fadeImage, workTexture, logo;
FileStream file;
tubeview::Tables tables;
tubeview::State state;
// Made at start-up: a stopwatch chooses its counter from what the timing
// unit found, which is not known before the program runs.
std::optional<Stopwatch> helpTimer, fadeTimer;

constexpr double kFadeSeconds = 2;
// The help text fades in over its first second, shows at half brightness,
// fades out from the fifth second and is gone after the sixth.
constexpr double kHelpIn = 1, kHelpOut = 5, kHelpGone = 6;
constexpr double kHelpLevel = 128;
struct HelpLine {
    int32_t y;
    const char* text;
};
constexpr HelpLine kHelp[] = {
    {20, "*** Available buttons ***"},     {40, "[H]     This help displayment"},
    {50, "[+/-]   Adjust tunnel speed"},   {60, "[1..2]  Change texture"},
    {70, "[M]     Change mode"},           {90, "[ESC]   Exit"},
};
constexpr int32_t kHelpX = 20;

double Seconds(Stopwatch& timer) { return double(timer.LapMicroseconds()) * timer.Resolution(); }

// Allocations the program cannot run without end it through the error
// report, as a failed load does, rather than drawing into nothing.
void Require(bool allocated) {
    if (!allocated) ErrorReportHook(kErrorOutOfMemory);
}

void Load(const char* name, Image& image, uint32_t depth, uint32_t flags) {
    file.Open(name, OpenModeRead);
    ErrorReportHook(LoadPng(file, image, depth, flags));
}

// The render loop looks up texels anywhere in 256 x 256: a smaller texture
// ends the program with the report instead of being read beyond its end.
void LoadTexture(int index) {
    Load(kTextureFiles[index], textures[index], 24, 0);
    if (textures[index].width < kTextureSize || textures[index].height < kTextureSize)
        ErrorReportHook(kErrorImageSize);
}

void Start() {
    if (!CreateScreenDevice(screen, 640, 480, kScreenDepth16Or15, 0))
        FatalWriteLine("Error while initializing video mode");
    AddCpuFeatureListener(tubeview::BindRenderRoutines);
    tubeview::BindRenderRoutines(CpuFeatures);
    helpTimer.emplace();
    fadeTimer.emplace();
    ErrorReportHook(AllocImage(frame, uint16_t(screen.viewWidth32 + 1),
                               uint16_t(screen.viewHeight32 + 1), screen.depth, 0, 0));
    Require(tubeview::AllocTables(tables, frame.width, frame.height));
    DrawText(screen, 0, 0, "Please wait, generating tables...", screen.PackColor(255, 255, 255));
    for (int i = 0; i < kTextures; ++i) LoadTexture(i);
    Load("images\\orbexsm2.png", logo, screen.depth, kPngAlphaTo32);
    ErrorReportHook(AllocImage(workTexture, kTextureSize, kTextureSize, screen.depth, 0, 0));
    ErrorReportHook(ConvertImage(textures[0], workTexture, screen.depth));
    tubeview::GenerateTables(tables);
    Require(CreateImageDevice(frameDevice, frame));
    state.speed = kStartSpeed;
    state.motionStep = 1;
    helpTimer->Start();
}

// During a cross-fade the texture drawn is the mix of the two of this
// moment; at its end the target.  A mix or conversion that fails (no
// memory) ends the program through the report rather than drawing nothing.
void UpdateTexture() {
    if (!fadeTimer->IsRunning()) return;
    const double t = Seconds(*fadeTimer);
    if (t >= kFadeSeconds) fadeTimer->Stop();
    if (fadeTimer->IsRunning()) {
        const auto weight = uint16_t(std::nearbyint(t / kFadeSeconds * 255));
        ErrorReportHook(CrossFadeImages(textures[state.currentTexture],
                                        textures[state.targetTexture], fadeImage, weight));
        ErrorReportHook(ConvertImage(fadeImage, workTexture, screen.depth));
    } else {
        state.currentTexture = state.targetTexture;
        ErrorReportHook(ConvertImage(textures[state.currentTexture], workTexture, screen.depth));
    }
}

void DrawHelp(Device& device, double level) {
    SetTextStyle(device, 0, 0, kTextAdd);
    const uint32_t grey = GreyColour(device, uint8_t(std::nearbyint(level)));
    for (const HelpLine& line : kHelp) DrawText(device, kHelpX, line.y, line.text, grey);
}

void UpdateHelp(Device& device) {
    if (!helpTimer->IsRunning()) return;
    const double t = Seconds(*helpTimer);
    if (t < kHelpIn) return DrawHelp(device, t * kHelpLevel);
    if (t >= kHelpGone) helpTimer->Stop();
    if (helpTimer->IsRunning()) DrawHelp(device, t < kHelpOut ? kHelpLevel : (kHelpGone - t) * kHelpLevel);
}

// Page flipping: each frame is drawn into the page not shown (straight
// into video memory on a linear card, through the frame image elsewhere)
// and shown at the next retrace.  A card without room for two pages or a
// display start at the retrace gets the copied form, which shows the same.
// Where not even that has memory, the key leaves one page.
void ToggleFlipping() {
    state.flipping = !state.flipping && SetScreenPages(screen, 2, kPagesOrCopy) == kOk;
    if (!state.flipping) SetScreenPages(screen, 1, 0);
}

// The tunnel, the logo and the help into the frame image, then onto the
// screen; flipping, straight into the screen's draw page where it can.
void DrawFrame() {
    const bool direct = state.flipping && RenderTunnelInto(tables, workTexture, screen, state.textureOffset);
    if (!direct) RenderTunnel(tables, workTexture, frame, state.textureOffset);
    Device& target = direct ? screen : frameDevice;
    PutImage(0, int32_t(frame.height - 1) - int32_t(logo.height), logo, 0, target);
    UpdateHelp(target);
    if (!direct) PutImage(0, 0, frame, 0, screen);
    if (state.flipping) FlipPage(screen);
}

// A texture key starts a fade from the texture shown towards it (a second
// key during a fade starts again from the texture shown).
void ChooseTexture(int index) {
    if (!IsImage(textures[index])) return;
    fadeTimer->Start();
    state.targetTexture = uint16_t(index);
}

void Move() {
    if (!state.motionOn) return;
    tubeview::MoveTables(tables, state.motionStep);
    state.motionStep = state.motionStep == tubeview::kMotionSteps ? 1 : state.motionStep + 1;
}

// At most one key a frame.  An extended key (0, then its scan code) is read
// whole and does nothing: its scan code is no character, and taken as one
// the arrow keys would act as H, K, M and P.
void Keyboard() {
    if (!machine::KeyPressed()) return;
    state.lastKey = machine::ReadKey();
    if (state.lastKey == 0) {
        machine::ReadKey();
        return;
    }
    switch (state.lastKey) {
        case '+': if (state.speed < kMaxSpeed) ++state.speed; break;
        case '-': if (state.speed > 0) --state.speed; break;
        case 'm': case 'M': state.motionOn = !state.motionOn; break;
        case 'h': case 'H': helpTimer->Start(); break;
        case 'f': case 'F': ToggleFlipping(); break;
        case '1': case '2': case '3': case '4': ChooseTexture(state.lastKey - '1'); break;
        default: break;
    }
}

void DrainKeys() {
    while (machine::KeyPressed()) machine::ReadKey();
}

[[noreturn]] void End() {
    DrainKeys();
    tubeview::FreeTables(tables);
    DestroyImageDevice(frameDevice);
    FreeImage(frame);
    FreeImage(workTexture);
    FreeImage(logo);
    DestroyScreenDevice(screen);
    helpTimer.reset();
    fadeTimer.reset();
    DrainKeys();
    machine::Halt(0);
}

}  // namespace

const tubeview::State& tubeview::ProgramState() { return state; }

void tubeview::Run() {
    Start();
    do {
        UpdateTexture();
        DrawFrame();
        state.textureOffset = uint16_t(state.textureOffset + state.speed);
        Move();
        Keyboard();
    } while (state.lastKey != kEsc);
    End();
}
