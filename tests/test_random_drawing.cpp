// Thousands of random primitives (and hundreds of scaled transfers) with
// random coordinates, lengths, styles and viewports on linear and banked
// devices of every depth.  None may make
// the machine report an access outside a block, and none may change memory
// outside the device: the other frames of a multi-frame image and its frame
// table, or the video memory past a screen's two pages.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <vector>

#include "device/device.h"
#include "support/drawing_fixture.h"
#include "text/clipped_lines.h"
#include "transfer/stretch_image.h"

namespace orbex {
namespace {

using testing::LibraryTestBase;
using testing::Target;

constexpr int kOperations = 6000;
constexpr int kStretches = 1200;
constexpr uint8_t kGuard = 0xC3;

class RandomDrawingTest : public LibraryTestBase, public ::testing::WithParamInterface<Target> {
protected:
    std::string Card() override { return GetParam().IsScreen() ? GetParam().card : "vbe2"; }
    std::string Cpu() override { return GetParam().cpu; }
    void TearDown() override {
        DestroyDevice(device);
        FreeImage(image);
        LibraryTestBase::TearDown();
    }

    // The memory the device must not touch, filled with kGuard: [begin, end)
    // ranges of host memory around the device's own.
    struct Guard {
        uint8_t* begin;
        uint8_t* end;
    };
    std::vector<Guard> guards;

    void CreateDevice() {
        const Target& target = GetParam();
        if (target.IsScreen()) {
            ASSERT_TRUE(CreateScreenDevice(device, 640, 480, target.depth, target.screenFlags));
            const machine::VideoState state = machine::CurrentVideoState();
            uint8_t* memory = const_cast<uint8_t*>(state.videoMemory);
            // Two pages: the drawing may go to the second (lineOffset).
            const uint32_t pages = 2 * device.height * device.bytesPerLine;
            ASSERT_LT(pages, state.videoMemorySize);
            const uint32_t end = std::min<uint32_t>(state.videoMemorySize, pages + 0x40000);
            guards.push_back({memory + pages, memory + end});
        } else {
            // Draw into the middle one of three frames.
            ASSERT_EQ(AllocImage(image, 157, 93, target.depth, 3, ImagePaletted), kOk);
            ASSERT_EQ(SelectFrame(image, 1), kOk);
            ASSERT_TRUE(CreateImageDevice(device, image));
            uint8_t* block = HostPointer({0, image.memory}, image.size);
            const uint32_t rows = image.height * image.bytesPerLine;
            guards.push_back({block, block + image.dataOffset});
            guards.push_back({block + image.dataOffset + rows, block + image.size});
        }
        for (const Guard& guard : guards) std::memset(guard.begin, kGuard, guard.end - guard.begin);
    }

    void ExpectGuardsIntact() {
        for (const Guard& guard : guards) {
            for (const uint8_t* at = guard.begin; at < guard.end; ++at) {
                ASSERT_EQ(*at, kGuard) << "written outside the device at +" << (at - guard.begin);
            }
        }
    }

    Image image{};
    Device device;
};

// Coordinates around the device, now and then far outside it or at the
// ends of the 32-bit range.
int32_t Coordinate(std::mt19937& random, int32_t size) {
    const uint32_t pick = random() % 16;
    if (pick == 0) return int32_t(random());
    if (pick == 1) return int32_t(random() % 70000) - 35000;
    if (pick == 2) return random() % 2 ? INT32_MAX : INT32_MIN;
    return int32_t(random() % uint32_t(3 * size)) - size;
}

void RandomViewport(std::mt19937& random, Device& device) {
    const int32_t w = device.width, h = device.height;
    switch (random() % 5) {
        case 0: SetViewport(device, 0, 0, int16_t(w - 1), int16_t(h - 1)); break;
        case 1: SetViewport(device, -20, -20, int16_t(w + 50), int16_t(h + 50)); break;  // larger
        case 2: SetViewport(device, 40, 30, 10, 5); break;                               // inverted
        case 3: SetViewport(device, -32768, -32768, 32767, 32767); break;
        default:
            SetViewport(device, int16_t(Coordinate(random, w) % 1000),
                        int16_t(Coordinate(random, h) % 1000), int16_t(Coordinate(random, w) % 1000),
                        int16_t(Coordinate(random, h) % 1000));
    }
}

void RandomPrimitive(std::mt19937& random, Device& device) {
    const int32_t w = device.width, h = device.height;
    const uint32_t colour = random();
    auto x = [&] { return Coordinate(random, w); };
    auto y = [&] { return Coordinate(random, h); };
    switch (random() % 16) {
        case 0: device.PutPixel(x(), y(), colour, device); break;
        case 1: device.GetPixel(x(), y(), device); break;
        case 2: device.BlendPixel(x(), y(), colour, uint16_t(random()), device); break;
        case 3: device.AddPixel(x(), y(), colour, device); break;
        case 4: device.SubPixel(x(), y(), colour, device); break;
        case 5: device.HLine(x(), y(), x(), colour, device); break;
        case 6: device.VLine(int16_t(x()), int16_t(y()), int16_t(y()), colour, device); break;
        case 7:
            device.FillPattern[0] = uint8_t(random() % 3);
            for (int i = 1; i < kFillPatternSize; ++i) device.FillPattern[i] = uint8_t(random());
            device.StyledHLine(int16_t(x()), int16_t(y()), int16_t(x()), colour, random(), device);
            break;
        case 8: device.Line(x(), y(), x(), y(), colour, device); break;
        case 9:
            device.LineStyle = random() % 2 ? kSolidLineStyle : uint32_t(random());
            DrawLine(device, x(), y(), x(), y(), colour, random() % 2);
            break;
        case 10:
            // Absolute and unclipped: kept within a few device sizes.
            SmoothLine(device, x() % 3000, y() % 3000, x() % 3000, y() % 3000, colour);
            break;
        case 11: DrawHLine(device, x(), y(), x(), colour); break;
        case 12: DrawVLine(device, x(), y(), y(), colour); break;
        case 13: device.PixelOffset(uint16_t(random() % w), uint16_t(random() % h), device); break;
        case 14:
            RandomViewport(random, device);
            if (device.kind == kDeviceKindScreen) device.lineOffset = random() % 2 ? 0 : device.height;
            break;
        default:
            if (random() % 64 == 0) ClearDevice(device);
            else device.PutPixel(x(), y(), colour, device);
    }
}

TEST_P(RandomDrawingTest, StaysInsideTheDevice) {
    CreateDevice();
    std::mt19937 random(0x0BE1 + GetParam().depth);
    int done = 0;
    EXPECT_NO_MACHINE_FAULT({
        for (; done < kOperations; ++done) RandomPrimitive(random, device);
    }) << "after " << done << " operations";
    EXPECT_EQ(done, kOperations);
    ExpectGuardsIntact();
}

// A random image of a random depth whose pixel rows sit in a block of
// exactly their size (an 8-bit palette before them), so that any read
// outside them is a machine fault.  FreeStretchSource gives both blocks back.
void MakeStretchSource(std::mt19937& random, uint16_t deviceDepth, Image& image, Selector& original) {
    static constexpr uint16_t kDepths[] = {1, 4, 8, 15, 16, 24, 32};
    const uint16_t depth = random() % 2 ? deviceDepth : kDepths[random() % 7];
    const uint32_t width = 1 + random() % (random() % 4 ? 90 : 700);
    const uint32_t height = 1 + random() % (random() % 4 ? 60 : 300);
    const uint32_t flags = random() & (ImagePaletted | ImageKeyed | ImageAlpha);
    ASSERT_EQ(AllocImage(image, uint16_t(width), uint16_t(height), depth, 1,
                         flags | (depth <= 8 ? ImagePaletted : 0)),
              kOk);
    const uint32_t palette = (image.flags & ImagePaletted) ? 1024 : 0;
    const uint32_t rowBytes = depth < 8 ? (width * depth + 7) / 8 : width * image.bytesPerPixel;
    Selector tight = 0;
    AllocBlock(tight, palette + rowBytes * height);
    ASSERT_NE(tight, 0);
    uint8_t* bytes = HostPointer({0, tight}, palette + rowBytes * height);
    for (uint32_t i = 0; i < palette + rowBytes * height; ++i) bytes[i] = uint8_t(random());
    original = image.memory;
    image.memory = tight;
    image.paletteOffset = 0;
    image.dataOffset = palette;
    image.bytesPerLine = rowBytes;
    image.keyColour = random() % 2 ? 0 : uint32_t(random());
}

void FreeStretchSource(Image& image, Selector original) {
    Selector tight = image.memory;
    image.memory = original;
    FreeImage(image);
    FreeBlock(tight);
}

// Random scaled transfers: sizes from 1 pixel to several screens, places
// off every edge, both methods and every mode bit, images of every depth
// read from blocks that hold exactly their rows.
TEST_P(RandomDrawingTest, StretchStaysInsideTheDevice) {
    CreateDevice();
    std::mt19937 random(0x5CA1E + GetParam().depth);
    const int32_t w = device.width, h = device.height;
    int done = 0;
    for (; done < kStretches; ++done) {
        if (done % 16 == 0) RandomViewport(random, device);
        Image image{};
        Selector original = 0;
        MakeStretchSource(random, device.depth, image, original);
        if (::testing::Test::HasFatalFailure()) return;
        const int32_t x = Coordinate(random, w), y = Coordinate(random, h);
        auto size = [&](int32_t extent) {
            const uint32_t pick = random() % 8;
            if (pick == 0) return int32_t(random() % 3) - 1;             // 0, 1 or -1
            if (pick == 1) return int32_t(random() % (extent * 40));     // far larger
            return int32_t(1 + random() % uint32_t(2 * extent));
        };
        const int32_t sw = size(w), sh = size(h);
        const uint32_t mode = (uint32_t(random()) & 0x3F00) | (random() % 2 ? StretchSmooth : 0u);
        std::string fault;
        EXPECT_FALSE(testing::Faults([&] { device.StretchImage(image, x, y, sw, sh, mode, device); },
                                     &fault))
            << "call " << done << ": " << image.width << "x" << image.height << " depth "
            << image.depth << " at " << x << "," << y << " size " << sw << "x" << sh << " mode "
            << std::hex << mode << ": " << fault;
        FreeStretchSource(image, original);
    }
    ExpectGuardsIntact();
}

const Target kTargets[] = {
    {"image", 8},  {"image", 15}, {"image", 16}, {"image", 24}, {"image", 32},
    {"vbe2", 16},  {"vbe2", 24},  {"vbe2", 32},  {"vbe2", 32, kScreenBanked},
    {"vbe2", 16, kScreenBanked}, {"vbe12", 15}, {"vbe12", 16}, {"split", 16},
    {"image", 32, 0, "386"}, {"vbe2", 32, kScreenBanked, "386"}, {"vbe12", 16, 0, "386"},
};
INSTANTIATE_TEST_SUITE_P(Targets, RandomDrawingTest, ::testing::ValuesIn(kTargets),
                         testing::TargetName);

}  // namespace
}  // namespace orbex
