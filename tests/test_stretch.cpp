// The scaled transfer: nearest-pixel and area-weighted sampling, clipping,
// the second stage's modes, the scratch row's limit, and reads that must
// stay inside the image's pixel rows, on image devices and on linear and
// banked screens of every card profile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "core/graphics_core.h"
#include "pixel/pixel_traits.h"
#include "pixel/row_converter.h"
#include "pixel/simd_wide.h"
#include "support/drawing_fixture.h"
#include "transfer/scale_rows.h"
#include "transfer/transfer.h"

namespace orbex {
namespace {

using testing::LibraryTestBase;
using testing::RawPixel;
using testing::Target;
using testing::TargetName;
using testing::TargetTest;

// --- images ----------------------------------------------------------------------

uint8_t* PixelAt(const Image& image, uint32_t x, uint32_t y) {
    return machine::Resolve(image.memory, image.dataOffset + y * image.bytesPerLine + x * image.bytesPerPixel,
                            image.bytesPerPixel);
}
uint32_t ImagePixel(const Image& image, uint32_t x, uint32_t y) {
    uint32_t v = 0;
    std::memcpy(&v, PixelAt(image, x, y), image.bytesPerPixel);
    return v;
}
void SetImagePixel(const Image& image, uint32_t x, uint32_t y, uint32_t v) {
    std::memcpy(PixelAt(image, x, y), &v, image.bytesPerPixel);
}
void Paint(const Image& image, const std::function<uint32_t(uint32_t, uint32_t)>& value) {
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x) SetImagePixel(image, x, y, value(x, y));
}
uint32_t DepthMask(uint16_t depth) {
    return depth == 8 ? 0xFF : depth == 15 ? 0x7FFF : depth == 16 ? 0xFFFF : depth == 24 ? 0xFFFFFF : ~0u;
}
// A value that tells the pixel's place.
uint32_t Tag(uint16_t depth, uint32_t x, uint32_t y) {
    return ((x * 7 + y * 131 + 1) * 0x01030507u) & DepthMask(depth);
}

// An image whose pixel rows are moved into a block of exactly their size,
// packed without padding (an 8-bit palette goes before them): any read
// outside the rows is a machine fault.
class TightImage {
public:
    TightImage(uint32_t width, uint32_t height, uint16_t depth, uint32_t flags) {
        ok_ = AllocImage(image, uint16_t(width), uint16_t(height), depth, 1, flags) == kOk;
        if (!ok_) return;
        const uint32_t rowBytes = width * image.bytesPerPixel;
        const uint32_t palette = (image.flags & ImagePaletted) ? 1024 : 0;
        AllocBlock(tight_, palette + rowBytes * height);
        ok_ = tight_ != 0;
        if (!ok_) return;
        original_ = image.memory;
        image.memory = tight_;
        image.dataOffset = palette;
        image.paletteOffset = 0;
        image.bytesPerLine = rowBytes;
        image.size = palette + rowBytes * height;
    }
    ~TightImage() {
        if (tight_) image.memory = original_;
        FreeImage(image);
        FreeBlock(tight_);
    }
    TightImage(const TightImage&) = delete;
    TightImage& operator=(const TightImage&) = delete;
    bool ok() const { return ok_; }
    void SetPalette(uint32_t index, uint32_t rgb) {
        std::memcpy(machine::Resolve(image.memory, image.paletteOffset + 4 * index, 4), &rgb, 4);
    }

    Image image{};

private:
    bool ok_ = false;
    Selector original_ = 0, tight_ = 0;
};

// Where nearest sampling takes destination pixel (X, Y), absolute, of an
// image drawn at absolute (x0, y0) in a w x h rectangle clipped on the left
// at `left`.
struct NearestModel {
    uint32_t width, height, bytesPerPixel;
    int64_t x0, y0, w, h, left;

    uint32_t Column(int64_t X) const {
        const int64_t skip = std::max<int64_t>(left - x0, 0);
        const uint64_t start = uint64_t(skip) * width / w;
        const uint64_t step = (uint64_t(width) * 65536 - 1) / w;
        const uint64_t k = uint64_t(X - std::max(x0, left));
        const uint64_t lead = bytesPerPixel > 1 && step < 65536 ? 1 : 0;
        return uint32_t(start + ((k + lead) * step >> 16));
    }
    uint32_t Row(int64_t Y) const { return uint32_t(uint64_t(Y - y0) * height / h); }
};

// --- on every target ---------------------------------------------------------------

class StretchOnTarget : public TargetTest {
protected:
    void Stretch(const Image& picture, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t mode) {
        EXPECT_NO_MACHINE_FAULT(device.StretchImage(picture, x, y, w, h, mode, device))
            << x << "," << y << " " << w << "x" << h << " mode " << mode;
    }
};

// Nearest sampling of a tagged image, enlarged and reduced, placed off every
// edge of a viewport: each drawn pixel is the model's source pixel, nothing
// outside the rectangle and the viewport changes.
TEST_P(StretchOnTarget, NearestTakesTheModelsPixels) {
    const uint16_t depth = device.depth;
    Image picture{};
    ASSERT_EQ(AllocImage(picture, 37, 23, depth, 1, 0), kOk);
    Paint(picture, [&](uint32_t x, uint32_t y) { return Tag(depth, x, y); });
    SetViewport(device, 10, 6, 150, 100);
    struct Case {
        int32_t x, y, w, h;
    };
    const Case cases[] = {{0, 0, 37, 23},   {-30, -20, 111, 69}, {100, 60, 90, 50},
                          {-5, 3, 17, 11},  {20, -7, 5, 200},    {-1000, -900, 1200, 1000}};
    for (const Case& c : cases) {
        testing::FillRaw(device, 0);
        Stretch(picture, c.x, c.y, c.w, c.h, 0);
        const NearestModel model{37, 23, picture.bytesPerPixel, c.x + 10, c.y + 6, c.w, c.h, 10};
        for (int32_t Y = 0; Y < std::min<int32_t>(device.height, 110); ++Y)
            for (int32_t X = 0; X < 160; ++X) {
                const bool inside = X >= 10 && X <= 150 && Y >= 6 && Y <= 100 && X >= model.x0 &&
                                    X < model.x0 + c.w && Y >= model.y0 && Y < model.y0 + c.h;
                const uint32_t expected =
                    inside ? Tag(depth, model.Column(X), model.Row(Y)) : 0;
                ASSERT_EQ(RawPixel(device, X, Y), expected)
                    << "at " << X << "," << Y << " for " << c.x << "," << c.y << " " << c.w << "x" << c.h;
            }
    }
    FreeImage(picture);
}

// A screen shows what an image device of its size and depth shows, for
// both methods and the second stage's kinds: rows split at the window end
// on banked screens, the dither column and scratch start of the second
// piece included.
TEST_P(StretchOnTarget, ScreenMatchesAnImageDevice) {
    if (!GetParam().IsScreen()) GTEST_SKIP() << "the image device is the reference";
    if (device.depth == 8) GTEST_SKIP();
    BindTransferRoutines(0);  // the key copies of both devices in one form
    const uint16_t depth = device.depth;
    Image same{}, truecolour{}, canvas{};
    ASSERT_EQ(AllocImage(same, 173, 97, depth, 1, ImageKeyed), kOk);
    ASSERT_EQ(AllocImage(truecolour, 211, 130, 24, 1, 0), kOk);
    std::mt19937 rng(depth);
    Paint(same, [&](uint32_t, uint32_t) { return uint32_t(rng()) & DepthMask(depth); });
    Paint(truecolour, [&](uint32_t, uint32_t) { return uint32_t(rng()) & 0xFFFFFF; });
    same.keyColour = ImagePixel(same, 3, 3);
    same.flags &= ~ImageAlpha;
    ASSERT_EQ(AllocImage(canvas, device.width, device.height, depth, 1, 0), kOk);
    Device reference;
    ASSERT_TRUE(CreateImageDevice(reference, canvas));
    auto drawAll = [&](Device& target) {
        testing::FillRaw(target, 0x31313131 & DepthMask(depth));
        auto draw = [&](const Image& image, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t mode) {
            target.StretchImage(image, x, y, w, h, mode, target);
        };
        draw(truecolour, -7, -3, 650, 490, 0);                          // every row, near 1:1
        draw(truecolour, 3, 40, 601, 300, StretchSmooth | TransferDither);  // smooth shrink
        draw(same, 11, 5, 620, 470, StretchSmooth);                     // smooth enlarge
        same.flags &= ~ImageKeyed;
        draw(same, -40, 100, 700, 200, TransferAdd);
        draw(same, 1, 60, 500, 90, StretchSmooth | TransferXor);
        same.flags |= ImageKeyed;
        draw(same, 0, 45, 640, 30, 0);                                  // keyed
    };
    drawAll(device);
    drawAll(reference);
    for (int32_t y = 0; y < device.height; ++y)
        for (int32_t x = 0; x < device.width; ++x)
            ASSERT_EQ(RawPixel(device, x, y), RawPixel(reference, x, y)) << x << "," << y;
    DestroyDevice(reference);
    FreeImage(canvas);
    FreeImage(same);
    FreeImage(truecolour);
}

// An image drawn far right and bottom, cut at the left, enlarged and
// reduced by both methods, reads nothing outside its pixel rows: the rows
// lie in a block of exactly their size.
TEST_P(StretchOnTarget, ReadsOnlyThePixelRows) {
    const uint16_t depth = device.depth;
    const int32_t right = device.width - 1, bottom = device.height - 1;
    for (uint32_t width : {1u, 3u, 17u, 64u})
        for (uint32_t height : {1u, 5u, 33u}) {
            TightImage picture(width, height, depth, depth == 8 ? ImagePaletted : 0);
            ASSERT_TRUE(picture.ok());
            Paint(picture.image, [&](uint32_t x, uint32_t y) { return Tag(depth, x, y); });
            for (uint32_t mode : {0u, StretchSmooth})
                for (int32_t w : {1, 2, 7, 63, 64, 65, 200, 513})
                    for (int32_t h : {1, 4, 33, 34, 121}) {
                        Stretch(picture.image, right - w / 2, bottom - h / 3, w, h, mode);
                        Stretch(picture.image, -w / 2 - 1, -h / 2, w, h, mode);
                        Stretch(picture.image, right - w + 1, bottom - h + 1, w, h, mode);
                    }
        }
}

const Target kTargets[] = {
    {"image", 8},  {"image", 15},  {"image", 16}, {"image", 24}, {"image", 32},
    {"vbe2", 16},  {"vbe2", 24},   {"vbe2", 32},  {"vbe2", 16, kScreenBanked},
    {"vbe2", 32, kScreenBanked},    {"vbe12", 15}, {"vbe12", 16}, {"split", 16},
    {"split", 15}, {"vbe15", 15},  {"vbe15", 24}, {"vbe15", 15, kScreenBanked},
};
INSTANTIATE_TEST_SUITE_P(Targets, StretchOnTarget, ::testing::ValuesIn(kTargets), TargetName);

// --- the sampling rules, on image devices ------------------------------------------------

class Stretch : public LibraryTestBase {
protected:
    void TearDown() override {
        DestroyDevice(device);
        FreeImage(canvas);
        FreeImage(picture);
        LibraryTestBase::TearDown();
    }
    void ImageDevice(uint16_t depth, uint32_t width, uint32_t height) {
        ASSERT_EQ(AllocImage(canvas, uint16_t(width), uint16_t(height), depth, 1, 0), kOk);
        ASSERT_TRUE(CreateImageDevice(device, canvas));
        testing::FillRaw(device, 0);
    }
    // The source column and row of each destination pixel of a picture
    // tagged column + 16 * row.
    std::vector<uint32_t> Columns(uint32_t count) {
        std::vector<uint32_t> out;
        for (uint32_t x = 0; x < count; ++x) out.push_back(RawPixel(device, x, 0) % 16);
        return out;
    }
    std::vector<uint32_t> Rows(uint32_t count) {
        std::vector<uint32_t> out;
        for (uint32_t y = 0; y < count; ++y) out.push_back(RawPixel(device, 0, y) / 16);
        return out;
    }
    Device device;
    Image canvas{}, picture{};
};

using Pattern = std::vector<uint32_t>;

// 4 x 4 to 8 x 8 and 8 x 8 to 4 x 4: at 8 bits the enlarged columns lag one
// behind the 16-bit ones (step 32767 taken before or after the first pixel);
// rows repeat the same way at both depths.
TEST_F(Stretch, NearestColumnAndRowPatterns) {
    struct Case {
        uint16_t depth;
        uint32_t from, to;
        Pattern columns, rows;
    };
    const Case cases[] = {
        {8, 4, 8, {0, 0, 0, 1, 1, 2, 2, 3}, {0, 0, 1, 1, 2, 2, 3, 3}},
        {16, 4, 8, {0, 0, 1, 1, 2, 2, 3, 3}, {0, 0, 1, 1, 2, 2, 3, 3}},
        {8, 8, 4, {0, 1, 3, 5}, {0, 2, 4, 6}},
        {16, 8, 4, {0, 1, 3, 5}, {0, 2, 4, 6}},
    };
    for (const Case& c : cases) {
        ImageDevice(c.depth, 8, 8);
        ASSERT_EQ(AllocImage(picture, uint16_t(c.from), uint16_t(c.from), c.depth, 1, 0), kOk);
        Paint(picture, [](uint32_t x, uint32_t y) { return x + 16 * y; });
        device.StretchImage(picture, 0, 0, int32_t(c.to), int32_t(c.to), 0, device);
        EXPECT_EQ(Columns(c.to), c.columns) << c.depth << " bits, " << c.from << " to " << c.to;
        EXPECT_EQ(Rows(c.to), c.rows) << c.depth << " bits, " << c.from << " to " << c.to;
        DestroyDevice(device);
        FreeImage(canvas);
        FreeImage(picture);
    }
}

// Cut at the left, the visible part starts at source column
// (cut * width) div w, also where that product passes 32 bits; images wider
// than 32767 step without wrapping.
TEST_F(Stretch, LeftClipAndWideImages) {
    struct Case {
        uint32_t width;
        int32_t x, w;
    };
    const Case cases[] = {
        {10, -5, 37},            // start column 5 * 10 / 37 = 1
        {50000, -100000, 200000},  // 100000 * 50000 passes 32 bits: column 25000
        {40000, 0, 20000},       // width * 65536 passes 32 bits
        {65535, -3, 65535},
    };
    for (const Case& c : cases) {
        ImageDevice(8, 64, 1);
        ASSERT_EQ(AllocImage(picture, uint16_t(c.width), 1, 8, 1, 0), kOk);
        Paint(picture, [](uint32_t x, uint32_t) { return (x * 13 + x / 256) & 0xFF; });
        device.StretchImage(picture, c.x, 0, c.w, 1, 0, device);
        const NearestModel model{c.width, 1, 1, c.x, 0, c.w, 1, 0};
        for (int32_t x = 0; x < 64 && x < c.x + c.w; ++x)
            ASSERT_EQ(RawPixel(device, x, 0), ImagePixel(picture, model.Column(x), 0))
                << "width " << c.width << " at " << x;
        DestroyDevice(device);
        FreeImage(canvas);
        FreeImage(picture);
    }
    EXPECT_EQ((NearestModel{50000, 1, 1, -100000, 0, 200000, 1, 0}.Column(0)), 25000u);
}

// A 24-bit row's last pixel at the very end of its block is read as its own
// three bytes.
TEST_F(Stretch, Nearest24ReadsNoByteBeyondTheLastPixel) {
    Selector source = 0, destination = 0;
    AllocBlock(source, 9);
    AllocBlock(destination, 30);
    ASSERT_TRUE(source && destination);
    const uint8_t pixels[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::memcpy(machine::Resolve(source, 0, 9), pixels, 9);
    // 3 to 10 pixels: step (3 * 65536 - 1) / 10 = 19660, lead 1.
    EXPECT_NO_MACHINE_FAULT(NearestScaleRow24({0, source}, {0, destination}, 30, 0, 19660));
    const uint8_t* out = machine::Resolve(destination, 0, 30);
    EXPECT_EQ(out[27], 7);
    EXPECT_EQ(out[29], 9);
    // 3 to 2 pixels: step 98303, integer part 1; pixels 0 and 1.
    EXPECT_NO_MACHINE_FAULT(NearestScaleRow24({3, source}, {0, destination}, 6, 1, 32767));
    EXPECT_EQ(out[3], 7);
    FreeBlock(source);
    FreeBlock(destination);
}

// 16- and 32-bit rows whose step is within a sixteenth of two pixels (a half-size
// shrink and its neighbours, above and below two) take every pixel of the
// position sum, in rows of one run and of many, and resolve no source byte
// past the last pixel they take.
TEST_F(Stretch, NearestNearTwoStepsTakeThePositionSum) {
    struct Case {
        uint16_t integer, fraction;
        uint32_t count;
    };
    const Case cases[] = {
        {1, 65535, 320}, {1, 65535, 17}, {1, 65535, 5},  {2, 0, 40},    {2, 0, 16},
        {2, 3640, 333},  {2, 4096, 64},  {1, 61440, 64}, {1, 61441, 23}, {2, 4097, 40},
    };
    for (const uint32_t bytes : {2u, 4u})
    for (const Case& c : cases) {
        const uint64_t step = uint64_t(c.integer) << 16 | c.fraction;
        const uint32_t last = uint32_t((c.count - 1) * step >> 16);
        Selector source = 0, destination = 0;
        AllocBlock(source, bytes * (last + 1));
        AllocBlock(destination, bytes * c.count);
        ASSERT_TRUE(source && destination);
        uint8_t* in = machine::Resolve(source, 0, bytes * (last + 1));
        for (uint32_t i = 0; i < bytes * (last + 1); ++i) in[i] = uint8_t(i * 7 + i / 256);
        const NearestScaleRoutine row = bytes == 2 ? NearestScaleRow16 : NearestScaleRow32;
        EXPECT_NO_MACHINE_FAULT(
            row({0, source}, {0, destination}, bytes * c.count, c.integer, c.fraction));
        const uint8_t* out = machine::Resolve(destination, 0, bytes * c.count);
        for (uint32_t k = 0; k < c.count; ++k)
            ASSERT_EQ(std::memcmp(out + bytes * k, in + bytes * (k * step >> 16), bytes), 0)
                << bytes << " bytes, " << c.integer << "." << c.fraction << " x " << c.count
                << " at " << k;
        FreeBlock(source);
        FreeBlock(destination);
    }
}

// Whole rectangles by every form of the block rows (the plain steps, and
// the wide windows where the host has them) at every depth: each pixel is
// the model's, at steps up to and past the wide windows' reach (2.14
// pixels), rows below, at and past their groups of eight pixels, cut at the
// left and top, from images whose rows end their block (a window reading
// past the last row faults); nothing around the rectangle changes.
TEST_F(Stretch, NearestBlocksOfEveryFormTakeTheModelsPixels) {
    struct Case {
        uint32_t width, height;
        int32_t x, y, w, h;
    };
    const Case cases[] = {
        {16, 16, 0, 0, 8, 8},       // half size: one group a row
        {16, 16, 0, 0, 12, 12},     // three quarters: the last group overlaps
        {16, 16, 3, 2, 32, 32},     // double size
        {37, 23, -5, -3, 80, 40},   // uneven enlargement cut at the left and top
        {64, 9, 0, 0, 30, 9},       // step 2.13: the windows' reach
        {64, 9, 0, 0, 29, 9},       // step 2.2: past it
        {15, 4, 0, 0, 7, 4},        // rows under eight pixels
        {200, 7, -13, -2, 150, 9},  // long rows cut at the left, rows repeated
        {1, 3, 0, 0, 40, 3},        // one column
        {250, 2, 0, 0, 200, 1},     // the last window near the end of the row
    };
    constexpr uint32_t kMarker = 0x5A5A5A5A;
    const ScaleRoutineTable bound = ScaleRoutines;
    const ScaleRoutineTable plain = {NearestBlock8, NearestBlock16, NearestBlock24, NearestBlock32};
    const ScaleRoutineTable wide = {NearestBlock8, NearestBlock16Wide, NearestBlock24, NearestBlock32Wide};
    std::vector<ScaleRoutineTable> forms = {plain};
    if (simd::wide::HostHasWideVectors()) forms.push_back(wide);
    for (const ScaleRoutineTable& form : forms)
        for (const uint16_t depth : {8, 16, 24, 32})
            for (const Case& c : cases) {
                ScaleRoutines = form;
                ImageDevice(depth, 256, 64);
                testing::FillRaw(device, kMarker & DepthMask(depth));
                TightImage source(c.width, c.height, depth, 0);
                ASSERT_TRUE(source.ok());
                Paint(source.image, [&](uint32_t x, uint32_t y) { return Tag(depth, x, y); });
                EXPECT_NO_MACHINE_FAULT(device.StretchImage(source.image, c.x, c.y, c.w, c.h, 0, device));
                ScaleRoutines = bound;
                const NearestModel model{c.width, c.height, source.image.bytesPerPixel, c.x, c.y, c.w, c.h, 0};
                for (int32_t Y = 0; Y < 64; ++Y)
                    for (int32_t X = 0; X < 256; ++X) {
                        const bool inside = X >= c.x && X < c.x + c.w && Y >= c.y && Y < c.y + c.h;
                        const uint32_t expected = inside ? ImagePixel(source.image, model.Column(X), model.Row(Y))
                                                         : kMarker & DepthMask(depth);
                        ASSERT_EQ(RawPixel(device, X, Y), expected)
                            << (&form == &forms[0] ? "plain" : "wide") << " " << depth << " bits, "
                            << c.width << "x" << c.height << " to " << c.w << "x" << c.h << " at " << X << "," << Y;
                    }
                DestroyDevice(device);
                FreeImage(canvas);
            }
}

// The exchange of red and blue asked for between two transfers of the same
// depths takes effect on the next one, and leaving it off again copies.
TEST_F(Stretch, RedBlueExchangeAppliesFromTheNextTransfer) {
    ImageDevice(32, 8, 8);
    ASSERT_EQ(AllocImage(picture, 4, 4, 32, 1, 0), kOk);
    Paint(picture, [](uint32_t, uint32_t) { return 0x00112233u; });
    for (const uint32_t flags : {0u, uint32_t(ConvertSwapRedBlue), 0u}) {
        TransferConvertFlags = flags;
        device.StretchImage(picture, 0, 0, 8, 8, 0, device);
        EXPECT_EQ(RawPixel(device, 5, 6) & 0xFFFFFF, flags ? 0x332211u : 0x112233u) << "flags " << flags;
    }
    TransferConvertFlags = 0;
}

// --- area weighting ----------------------------------------------------------------------

// The area-weighted result of one destination pixel, straight from the
// rules: 8.8 footprints, channels widened to 16 bits, truncating weights.
uint32_t SmoothModel(const Image& image, uint32_t w, uint32_t h, uint32_t j, uint32_t n) {
    const bool shrink = image.width > w || image.height > h;
    const uint64_t xr = uint64_t(image.width) * 256 / w, yr = uint64_t(image.height) * 256 / h;
    auto span = [](uint64_t at, uint64_t ratio, uint64_t& first, uint64_t& last) {
        const uint64_t lo = at * ratio, hi = lo + ratio;
        first = lo >> 8;
        last = (hi >> 8) - (hi % 256 == 0);
        return std::pair<uint64_t, uint64_t>{lo, hi};
    };
    uint64_t c0, c1, r0, r1;
    const auto [left, right] = span(j, xr, c0, c1);
    const auto [top, bottom] = span(n, yr, r0, r1);
    uint64_t cw0, cw1, rw0, rw1;
    if (shrink) {
        cw0 = (c0 + 1) * 256 - left, cw1 = right - c1 * 256;
        rw0 = (r0 + 1) * 256 - top, rw1 = bottom - r1 * 256;
    } else {
        const uint64_t ce = (c1 << 16) / xr, re = (r1 << 16) / yr;
        cw0 = c0 != c1 ? ce - j * 256 : 256, cw1 = c0 != c1 ? (j + 1) * 256 - ce : 256;
        rw0 = r0 != r1 ? re - n * 256 : 256, rw1 = r0 != r1 ? (n + 1) * 256 - re : 256;
    }
    const uint64_t area = xr * yr / 256;
    const bool bits16 = image.depth <= 16;
    const pixel::Channel channels[3] = {{0, 5}, {5, image.depth == 16 ? 6 : 5}, {image.depth == 16 ? 11 : 10, 5}};
    uint32_t out = 0;
    for (int k = 0; k < (bits16 ? 3 : 4); ++k) {
        const pixel::Channel c = bits16 ? channels[k] : pixel::Channel{8 * k, 8};
        uint16_t sum = 0;
        for (uint64_t r = r0; r <= r1; ++r)
            for (uint64_t col = c0; col <= c1; ++col) {
                uint64_t t = uint64_t(c.Get(ImagePixel(image, uint32_t(col), uint32_t(r)))) << (16 - c.bits);
                if (shrink) t = t * 256 / area;
                if (col == c0) t = t * cw0 / 256;
                else if (col == c1) t = t * cw1 / 256;
                if (r == r0) t = t * rw0 / 256;
                else if (r == r1) t = t * rw1 / 256;
                sum = uint16_t(sum + t + (!shrink && bits16 ? 127 : 0));
            }
        out |= uint32_t(sum >> (16 - c.bits)) << c.shift;
    }
    return out;
}

// Shrinks and enlargements by whole and uneven factors at 16 and 32 bits
// give the rules' result in every pixel; the 2 x 2 to 1 x 1 case is the
// truncated average.
TEST_F(Stretch, SmoothFollowsTheWeights) {
    struct Case {
        uint16_t depth;
        uint32_t width, height, w, h;
    };
    const Case cases[] = {{16, 2, 2, 1, 1},   {16, 640, 48, 320, 24}, {16, 37, 29, 10, 7},
                          {32, 21, 13, 8, 5},  {16, 16, 12, 40, 30},   {32, 5, 7, 23, 19},
                          {15, 11, 9, 11, 30}, {24, 9, 9, 4, 9},   {32, 8, 6, 16, 12},
                          {32, 12, 9, 4, 3},   {24, 12, 8, 6, 8}};
    for (const Case& c : cases) {
        ImageDevice(c.depth, c.w, c.h);
        ASSERT_EQ(AllocImage(picture, uint16_t(c.width), uint16_t(c.height), c.depth, 1, 0), kOk);
        std::mt19937 rng(c.width * 7 + c.w);
        Paint(picture, [&](uint32_t, uint32_t) { return uint32_t(rng()) & DepthMask(c.depth); });
        device.StretchImage(picture, 0, 0, int32_t(c.w), int32_t(c.h), StretchSmooth, device);
        for (uint32_t y = 0; y < c.h; ++y)
            for (uint32_t x = 0; x < c.w; ++x) {
                uint32_t expected = SmoothModel(picture, c.w, c.h, x, y) & DepthMask(c.depth);
                ASSERT_EQ(RawPixel(device, x, y), expected)
                    << c.width << "x" << c.height << " to " << c.w << "x" << c.h << " at " << x << "," << y;
            }
        DestroyDevice(device);
        FreeImage(canvas);
        FreeImage(picture);
    }
    // The average of (red 31, green 63, blue 31), (1, 2, 3), (0, 0, 0), (4, 5, 6).
    ImageDevice(16, 1, 1);
    ASSERT_EQ(AllocImage(picture, 2, 2, 16, 1, 0), kOk);
    const uint32_t pixels[4] = {0xFFFF, 1u << 11 | 2u << 5 | 3, 0, 4u << 11 | 5u << 5 | 6};
    for (uint32_t i = 0; i < 4; ++i) SetImagePixel(picture, i % 2, i / 2, pixels[i]);
    device.StretchImage(picture, 0, 0, 1, 1, StretchSmooth, device);
    EXPECT_EQ(RawPixel(device, 0, 0), 9u << 11 | 17u << 5 | 10);
}

// Smooth scaling falls back to the nearest pixel where one axis grows and
// the other shrinks, and where an axis grows more than 256 times (its 8.8
// ratio would be 0); at 8 bits it draws nothing, but for the fallback.
TEST_F(Stretch, SmoothFallsBackToNearest) {
    struct Case {
        uint16_t depth;
        uint32_t width, height, w, h;
        bool drawn;
    };
    const Case cases[] = {{16, 4, 8, 8, 4, true}, {32, 8, 4, 3, 9, true}, {16, 2, 2, 600, 3, true},
                          {24, 3, 1, 5, 300, true}, {8, 4, 8, 8, 4, true}, {8, 4, 4, 8, 8, false}};
    for (const Case& c : cases) {
        ImageDevice(c.depth, c.w, c.h);
        ASSERT_EQ(AllocImage(picture, uint16_t(c.width), uint16_t(c.height), c.depth, 1,
                             c.depth == 8 ? ImagePaletted : 0),
                  kOk);
        Paint(picture, [&](uint32_t x, uint32_t y) { return Tag(c.depth, x, y) | 1; });
        device.StretchImage(picture, 0, 0, int32_t(c.w), int32_t(c.h), 0, device);
        const std::vector<uint32_t> nearest = [&] {
            std::vector<uint32_t> v;
            for (uint32_t y = 0; y < c.h; ++y)
                for (uint32_t x = 0; x < c.w; ++x) v.push_back(RawPixel(device, x, y));
            return v;
        }();
        testing::FillRaw(device, 0);
        EXPECT_NO_MACHINE_FAULT(
            device.StretchImage(picture, 0, 0, int32_t(c.w), int32_t(c.h), StretchSmooth, device));
        for (uint32_t y = 0; y < c.h; ++y)
            for (uint32_t x = 0; x < c.w; ++x)
                ASSERT_EQ(RawPixel(device, x, y), c.drawn ? nearest[y * c.w + x] : 0u)
                    << c.depth << " bits " << c.width << "x" << c.height << " to " << c.w << "x" << c.h;
        DestroyDevice(device);
        FreeImage(canvas);
        FreeImage(picture);
    }
}

// Source rows count from the rectangle's own top: drawn lower, or cut at
// the top of the viewport, the same rows of the image appear.
TEST_F(Stretch, SourceRowsDoNotDependOnThePosition) {
    ImageDevice(32, 40, 160);
    ASSERT_EQ(AllocImage(picture, 13, 29, 32, 1, 0), kOk);
    picture.flags &= ~ImageAlpha;
    Paint(picture, [](uint32_t x, uint32_t y) { return Tag(32, x, y); });
    for (uint32_t mode : {0u, StretchSmooth}) {
        for (int32_t h : {11, 47}) {
            testing::FillRaw(device, 0);
            device.StretchImage(picture, 0, 0, 30, h, mode, device);
            device.StretchImage(picture, 0, 100, 30, h, mode, device);
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < 30; ++x)
                    ASSERT_EQ(RawPixel(device, x, y), RawPixel(device, x, y + 100)) << mode << " " << y;
            std::vector<uint32_t> whole;
            for (int32_t y = 0; y < h; ++y) whole.push_back(RawPixel(device, 7, y));
            testing::FillRaw(device, 0);
            SetViewport(device, 0, 5, 39, 159);
            device.StretchImage(picture, 0, -3, 30, h, mode, device);  // three rows cut
            SetViewport(device, 0, 0, 39, 159);
            for (int32_t y = 3; y < h; ++y) ASSERT_EQ(RawPixel(device, 7, y + 2), whole[y]) << y;
            EXPECT_EQ(RawPixel(device, 7, 4), 0u);
        }
    }
}

// --- the second stage and the refusals ------------------------------------------------------

// Modes: exactly one same-depth operation, the key before every mode,
// opacity, conversion with the image's palette; nothing for the rest.
TEST_F(Stretch, SecondStageModes) {
    ImageDevice(16, 8, 2);
    ASSERT_EQ(AllocImage(picture, 4, 1, 16, 1, 0), kOk);
    const uint32_t row[4] = {0x0821, 0x0000, 0xF800, 0x001F};
    for (uint32_t x = 0; x < 4; ++x) SetImagePixel(picture, x, 0, row[x]);
    struct Case {
        uint32_t mode;
        uint32_t flags;
        uint32_t first, second;  // device pixels 0 and 2 after drawing onto 0x1042
    };
    const Case cases[] = {
        {TransferAdd, 0, 0x1863, 0x1042},           {TransferSub, 0, 0x0821, 0x1042},
        {TransferXor, 0, 0x1863, 0x1042},           {TransferOr, 0, 0x1863, 0x1042},
        {TransferAnd, 0, 0x0000, 0x0000},           {TransferAdd | TransferSub, 0, 0x1042, 0x1042},
        {TransferXor | TransferOr, 0, 0x1042, 0x1042}, {0, 0, 0x0821, 0x0000},
        {TransferAdd, ImageKeyed, 0x0821, 0x1042},  // key 0: the black pixel stays undrawn
    };
    for (const Case& c : cases) {
        picture.flags = (picture.flags & ~ImageKeyed) | c.flags;
        picture.keyColour = 0;
        testing::FillRaw(device, 0x1042);
        device.StretchImage(picture, 0, 0, 8, 1, c.mode, device);
        EXPECT_EQ(RawPixel(device, 0, 0), c.first) << std::hex << c.mode << " " << c.flags;
        EXPECT_EQ(RawPixel(device, 2, 0), c.second) << std::hex << c.mode << " " << c.flags;
    }
    // Add needs the device's depth; an 8-bit image with palette is
    // converted through slots at the buffer's end, and the conversion
    // palette is put back.
    Image other{};
    testing::FillRaw(device, 0x1042);
    ASSERT_EQ(AllocImage(other, 2, 1, 8, 1, ImagePaletted), kOk);
    SetImagePixel(other, 0, 0, 5);
    SetImagePixel(other, 1, 0, 6);
    std::memcpy(machine::Resolve(other.memory, other.paletteOffset + 20, 4), "\x00\x00\xFF\x00", 4);
    std::memcpy(machine::Resolve(other.memory, other.paletteOffset + 24, 4), "\xFF\x00\x00\x00", 4);
    device.StretchImage(other, 0, 0, 4, 1, TransferAdd, device);
    EXPECT_EQ(RawPixel(device, 0, 0), 0x1042u) << "add needs equal depths";
    device.StretchImage(other, 0, 0, 4, 1, 0, device);
    EXPECT_EQ(RawPixel(device, 0, 0), 0xF800u);
    EXPECT_EQ(RawPixel(device, 3, 0), 0x001Fu);
    EXPECT_EQ(ConversionPalette.offset, GraphicDataBuffer.offset);
    FreeImage(other);
    // Opacity from a 32-bit image.
    ASSERT_EQ(AllocImage(other, 1, 1, 32, 1, ImageAlpha), kOk);
    SetImagePixel(other, 0, 0, 0xFFFFFFFF);
    device.StretchImage(other, 0, 1, 8, 1, 0, device);
    EXPECT_EQ(RawPixel(device, 7, 1), 0xFFFFu);
    FreeImage(other);
}

// No drawing for a width or height below 1, a free record, 1- to 4-bit
// images, and a row over the 130048-byte scratch row (32512 pixels at 32
// bits fit exactly).
TEST_F(Stretch, Refusals) {
    ImageDevice(32, 32513, 1);
    ASSERT_EQ(AllocImage(picture, 3, 1, 32, 1, 0), kOk);
    Paint(picture, [](uint32_t, uint32_t) { return 0x123456; });
    device.StretchImage(picture, 0, 0, 32513, 1, 0, device);
    EXPECT_EQ(RawPixel(device, 0, 0), 0u);
    device.StretchImage(picture, 0, 0, 32512, 1, 0, device);
    EXPECT_EQ(RawPixel(device, 32511, 0), 0x123456u);
    EXPECT_EQ(RawPixel(device, 32512, 0), 0u);
    testing::FillRaw(device, 0);
    for (const auto& [w, h] : {std::pair{0, 1}, {1, 0}, {-5, 1}, {4, -1}}) {
        device.StretchImage(picture, 0, 0, w, h, 0, device);
        EXPECT_EQ(RawPixel(device, 0, 0), 0u) << w << "x" << h;
    }
    Image none{};
    EXPECT_NO_MACHINE_FAULT(device.StretchImage(none, 0, 0, 4, 1, 0, device));
    FreeImage(picture);
    ASSERT_EQ(AllocImage(picture, 8, 1, 4, 1, ImagePaletted), kOk);
    device.StretchImage(picture, 0, 0, 4, 1, 0, device);
    EXPECT_EQ(RawPixel(device, 0, 0), 0u);
}

}  // namespace
}  // namespace orbex
