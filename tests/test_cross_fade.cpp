// CrossFadeImages on plain images and on images of image devices, in both
// bindings of the effects unit: the end weights, the mix of each form over
// whole pixel blocks (the spare bytes of the rows included), the codes in
// their order, the destination's reuse and reallocation; and what the unit
// binds at start-up.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/cpu_features.h"
#include "core/graphics_core.h"
#include "support/drawing_fixture.h"
#include "support/raw_block.h"
#include "transfer/cross_fade.h"
#include "transfer/cross_fade_images.h"
#include "transfer/effects.h"
#include "transfer/resize_rows.h"
#include "transfer/transfer.h"

namespace orbex {
namespace {

using testing::FloorDiv;
using testing::LibraryTestBase;
using testing::RandomBytes;

// The whole pixel block of an image (rows and the spare bytes after them).
std::vector<uint8_t> BlockBytes(const Image& image) {
    const uint8_t* p = machine::Resolve(image.memory, 0, image.size);
    return {p, p + image.size};
}
void FillBlock(const Image& image, const std::vector<uint8_t>& bytes) {
    std::memcpy(machine::Resolve(image.memory, 0, image.size), bytes.data(), image.size);
}

class CrossFade : public LibraryTestBase {
protected:
    void TearDown() override {
        DestroyDevice(device);
        FreeImage(destination);
        FreeImage(a);
        FreeImage(b);
        BindEffectRoutines(CpuFeatures);
        LibraryTestBase::TearDown();
    }
    // a and b of one size and depth with random pixels.
    void Sources(uint16_t width, uint16_t height, uint16_t depth) {
        ASSERT_EQ(AllocImage(a, width, height, depth, 1, 0), 0);
        ASSERT_EQ(AllocImage(b, width, height, depth, 1, 0), 0);
        FillBlock(a, RandomBytes(a.size, rng));
        FillBlock(b, RandomBytes(b.size, rng));
    }

    std::mt19937 rng{7151};
    Image a{}, b{}, destination{};
    Device device{};
};

std::vector<uint8_t> BufferTable() {
    const uint8_t* now = HostPointer(GraphicDataBuffer, kMixingTableBytes);
    return {now, now + kMixingTableBytes};
}

// Weight 0 (or any weight with low byte 0) gives a's pixel rows exactly,
// 255 b's, on both processors and at both depths.  The plain processor
// builds the mixing table for these weights too, so the buffer holds the
// table of the last call's weight; the MMX processor leaves it alone.
TEST_F(CrossFade, EndWeightsCopyTheSourcesExactly) {
    for (const uint32_t features : {0u, kCpuMmx}) {
        for (const uint16_t depth : {24, 32}) {
            for (const uint16_t weight : {0, 255, 0x0100}) {
                Sources(13, 5, depth);
                BindEffectRoutines(features);
                const std::vector<uint8_t> buffer = RandomBytes(kMixingTableBytes, rng);
                std::memcpy(HostPointer(GraphicDataBuffer, kMixingTableBytes), buffer.data(), buffer.size());
                ASSERT_EQ(CrossFadeImages(a, b, destination, weight), 0);
                const uint32_t rows = a.bytesPerLine * a.height;
                const std::vector<uint8_t> from = BlockBytes(uint8_t(weight) == 0 ? a : b);
                const std::vector<uint8_t> got = BlockBytes(destination);
                EXPECT_TRUE(std::equal(from.begin(), from.begin() + rows, got.begin()))
                    << depth << " bits, weight " << weight << ", features " << features;
                std::vector<uint8_t> table(kMixingTableBytes);
                BuildMixingTable(table.data(), uint8_t(weight));
                EXPECT_EQ(BufferTable(), features ? buffer : table)
                    << depth << " bits, weight " << weight << ", features " << features;
                FreeImage(a), FreeImage(b);
            }
        }
    }
}

// The expected destination block of a mix: the plain table rows per row at
// 24 bits (bytesPerLine div 3 pixels) and over the whole rows at 32 bits
// (the fourth bytes left), or every byte of the rows by the MMX rule.
std::vector<uint8_t> ExpectedMix(const Image& a, const std::vector<uint8_t>& x,
                                 const std::vector<uint8_t>& y, std::vector<uint8_t> out,
                                 int weight, bool mmx) {
    const uint32_t rows = a.bytesPerLine * a.height;
    if (mmx) {
        for (uint32_t i = 0; i < rows; ++i) out[i] = uint8_t(y[i] + FloorDiv((x[i] - y[i]) * (255 - weight), 256));
        return out;
    }
    auto mix = [&](uint32_t i) { out[i] = uint8_t(x[i] + FloorDiv((y[i] - x[i]) * (weight / 2), 128)); };
    if (a.depth == 32) {
        for (uint32_t i = 0; i < rows; ++i) if (i % 4 != 3) mix(i);
        return out;
    }
    for (uint32_t row = 0; row < a.height; ++row)
        for (uint32_t i = 0; i < a.bytesPerLine / 3 * 3; ++i) mix(row * a.bytesPerLine + i);
    return out;
}

// Widths whose rows end in spare bytes (and at 24 bits in bytes that are
// no whole pixel), a reused destination of random bytes; the block after
// the rows stays as it was.  The plain form leaves its table at the start
// of the GraphicDataBuffer, the MMX form leaves the buffer alone.
TEST_F(CrossFade, EachProcessorMixesTheWholeRowsByItsRule) {
    for (const bool mmx : {false, true}) {
        BindEffectRoutines(mmx ? kCpuMmx : 0);
        for (const uint16_t depth : {24, 32}) {
            for (const uint16_t width : {1, 5, 6, 13}) {
                for (const int weight : {1, 2, 77, 128, 254}) {
                    Sources(width, 3, depth);
                    ASSERT_EQ(AllocImage(destination, width, 3, depth, 1, 0), 0);
                    const std::vector<uint8_t> before = RandomBytes(destination.size, rng);
                    FillBlock(destination, before);
                    const std::vector<uint8_t> buffer = RandomBytes(kMixingTableBytes, rng);
                    std::memcpy(HostPointer(GraphicDataBuffer, kMixingTableBytes), buffer.data(), buffer.size());
                    const Selector kept = destination.memory;

                    ASSERT_EQ(CrossFadeImages(a, b, destination, uint16_t(weight)), 0);
                    EXPECT_EQ(destination.memory, kept);
                    EXPECT_EQ(BlockBytes(destination),
                              ExpectedMix(a, BlockBytes(a), BlockBytes(b), before, weight, mmx))
                        << (mmx ? "MMX " : "plain ") << depth << " bits, width " << width
                        << ", weight " << weight;
                    std::vector<uint8_t> table(kMixingTableBytes);
                    if (!mmx) BuildMixingTable(table.data(), uint8_t(weight));
                    EXPECT_EQ(BufferTable(), mmx ? buffer : table);
                    FreeImage(a), FreeImage(b), FreeImage(destination);
                }
            }
        }
    }
}

// The codes in the order they are tested; nothing is mixed and the
// destination keeps its block.
TEST_F(CrossFade, RefusalsComeInTheirOrderAndMixNothing) {
    struct Case {
        const char* name;
        uint16_t depthA, depthB, widthB, heightB;
        bool memoryA, memoryB;
        ErrorCode code;
    };
    const Case cases[] = {
        {"16-bit images", 16, 16, 8, 4, true, true, 0x1007},
        {"8-bit images", 8, 8, 8, 4, true, true, 0x1007},
        {"depths differ", 24, 32, 8, 4, true, true, 0x1007},
        {"16-bit of other sizes", 16, 16, 9, 4, true, true, 0x1007},
        {"a without block", 24, 24, 8, 4, false, true, 0x1009},
        {"b without block, other size", 32, 32, 9, 4, true, false, 0x1009},
        {"widths differ", 32, 32, 9, 4, true, true, 0x000A},
        {"heights differ", 24, 24, 8, 5, true, true, 0x000A},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(AllocImage(a, 8, 4, c.depthA, 1, 0), 0);
        ASSERT_EQ(AllocImage(b, c.widthB, c.heightB, c.depthB, 1, 0), 0);
        ASSERT_EQ(AllocImage(destination, 3, 3, 24, 1, 0), 0);
        const std::vector<uint8_t> before = RandomBytes(destination.size, rng);
        FillBlock(destination, before);
        const Selector kept = destination.memory;
        Image x = a, y = b;
        if (!c.memoryA) x.memory = 0;
        if (!c.memoryB) y.memory = 0;
        for (const uint32_t features : {0u, kCpuMmx}) {
            BindEffectRoutines(features);
            EXPECT_EQ(CrossFadeImages(x, y, destination, 100), c.code) << c.name;
            EXPECT_EQ(destination.memory, kept) << c.name;
            EXPECT_EQ(BlockBytes(destination), before) << c.name;
        }
        FreeImage(a), FreeImage(b), FreeImage(destination);
    }
    EXPECT_EQ(ErrorMessage(kErrorWrongSize), "Image has got wrong size");
    EXPECT_EQ(kErrorWrongSize >> 12, 0);
    EXPECT_EQ(kErrorColorResolution >> 12, 1);
}

// A free record or one of another size or depth becomes an image of a's
// size and depth; one of a's size and depth is kept, also while an image
// device draws into it, and the device shows the mix.
TEST_F(CrossFade, DestinationIsAllocatedOrKept) {
    Sources(10, 6, 32);
    ASSERT_EQ(CrossFadeImages(a, b, destination, 0), 0);
    EXPECT_EQ(+destination.width, 10u);
    EXPECT_EQ(+destination.height, 6u);
    EXPECT_EQ(destination.depth, 32);
    FreeImage(destination);
    ASSERT_EQ(AllocImage(destination, 10, 6, 24, 1, ImageKeyed), 0);
    ASSERT_EQ(CrossFadeImages(a, b, destination, 255), 0);
    EXPECT_EQ(destination.depth, 32);
    EXPECT_EQ(destination.flags & ImageKeyed, 0u);
    EXPECT_EQ(BlockBytes(destination).front(), BlockBytes(b).front());

    ASSERT_TRUE(CreateImageDevice(device, destination));
    const Selector kept = destination.memory;
    for (const uint32_t features : {0u, kCpuMmx}) {
        BindEffectRoutines(features);
        ASSERT_EQ(CrossFadeImages(a, b, destination, 0), 0);
        EXPECT_EQ(destination.memory, kept);
        for (int32_t y = 0; y < 6; ++y) {
            for (int32_t x = 0; x < 10; ++x) {
                uint32_t pixel;
                std::memcpy(&pixel, machine::Resolve(a.memory, y * a.bytesPerLine + 4 * x, 4), 4);
                ASSERT_EQ(testing::RawPixel(device, x, y), pixel) << x << ", " << y;
            }
        }
    }
}

// A destination that must be reallocated but is locked by an image device
// gives 0x100D and stays as it was; an allocation that fails gives
// AllocImage's code.
TEST_F(CrossFade, DestinationThatCannotBeReallocatedGivesItsCode) {
    Sources(16, 16, 24);
    ASSERT_EQ(AllocImage(destination, 8, 8, 24, 1, 0), 0);
    ASSERT_TRUE(CreateImageDevice(device, destination));
    const std::vector<uint8_t> before = RandomBytes(destination.size, rng);
    FillBlock(destination, before);
    EXPECT_EQ(CrossFadeImages(a, b, destination, 9), kErrorLocked);
    EXPECT_EQ(BlockBytes(destination), before);
    EXPECT_NE(destination.flags & kImageLocked, 0u);
    DestroyDevice(device);

    // Two sources that fill more than a third of the machine's memory leave
    // no room for a third image of their size.
    FreeImage(a), FreeImage(b);
    const uint16_t side = 2400;
    ASSERT_LT(machine::LargestFreeBlock(), 3u * side * side * 4);
    ASSERT_EQ(AllocImage(a, side, side, 32, 1, 0), 0);
    ASSERT_EQ(AllocImage(b, side, side, 32, 1, 0), 0);
    const ErrorCode code = CrossFadeImages(a, b, destination, 9);
    EXPECT_TRUE(code == kErrorOutOfMemory || code == kErrorAllocation) << std::hex << code;
    EXPECT_FALSE(IsImage(destination));
}

// The table's rows on the pixel rows of an image an image device draws
// into, reached through the device's selector and base offset, change the
// image as they change a copy of it that no device holds.
TEST_F(CrossFade, EffectRowsWorkOnTheImageOfAnImageDevice) {
    for (const uint32_t features : {0u, kCpuMmx}) {
        BindEffectRoutines(features);
        Sources(9, 5, 32);
        ASSERT_TRUE(CreateImageDevice(device, a));
        const uint32_t pitch = a.bytesPerLine;
        auto walk = [&](HugeAddress first) {
            HugeAddress row = first;
            for (uint32_t y = 0; y < 5; ++y, row.offset += pitch) {
                EffectRoutines.AddColorRow32(row, 9 * 4, 0x00102030);
                EffectRoutines.ScaleRow32(row, row, 9 * 4, 200);
                if (y + 1 < 5) EffectRoutines.BlurRow32(row, pitch);
            }
            const HugeAddress source = first, target = Advance(first, 2 * pitch);
            TransferRoutines.HalveRow32(source, target, 4, pitch);
        };
        ASSERT_EQ(AllocImage(destination, 9, 5, 32, 1, 0), 0);
        FillBlock(destination, BlockBytes(a));
        walk({device.baseOffset, device.writeSelector});
        walk(ImagePixels(destination));
        EXPECT_EQ(BlockBytes(a), BlockBytes(destination)) << "features " << features;
        DestroyDevice(device);
        FreeImage(a), FreeImage(b), FreeImage(destination);
    }
}

// --- binding ---------------------------------------------------------------------------------

// The effects unit starts after processor detection: the MMX forms in its
// entries and in the 32-bit resize entries of TransferRoutines on an MMX
// processor, the plain forms on an older one; the 24-bit colour and blur
// rows keep their plain forms.
class EffectsStartUp : public LibraryTestBase, public ::testing::WithParamInterface<const char*> {
protected:
    std::string Cpu() override { return GetParam(); }
};

TEST_P(EffectsStartUp, BindsTheFormsOfTheProcessor) {
    const bool mmx = (CpuFeatures & kCpuMmx) != 0;
    EXPECT_EQ(mmx, std::string(GetParam()) == "mmx");
    EXPECT_EQ(EffectRoutines.ScaleRow24, mmx ? ScaleRow24Mmx : ScaleRow24);
    EXPECT_EQ(EffectRoutines.AddColorRow32, mmx ? AddColorRow32Mmx : AddColorRow32);
    EXPECT_EQ(EffectRoutines.SubColorRow32, mmx ? SubColorRow32Mmx : SubColorRow32);
    EXPECT_EQ(EffectRoutines.ScaleRow32, mmx ? ScaleRow32Mmx : ScaleRow32);
    EXPECT_EQ(EffectRoutines.BlurRow32, mmx ? BlurRow32Mmx : BlurRow32);
    EXPECT_EQ(EffectRoutines.AddColorRow24, AddColorRow24);
    EXPECT_EQ(EffectRoutines.SubColorRow24, SubColorRow24);
    EXPECT_EQ(EffectRoutines.BlurRow24, BlurRow24);
    EXPECT_EQ(TransferRoutines.CrossFadeBytes, mmx ? CrossFadeBytesMmx : CrossFadeBytes);
    EXPECT_EQ(TransferRoutines.DoubleRow32, mmx ? DoubleRow32Mmx : DoubleRow32);
    EXPECT_EQ(TransferRoutines.HalveRow32, mmx ? HalveRow32Mmx : HalveRow32);
    EXPECT_EQ(TransferRoutines.DoubleRow24, DoubleRow24);
    EXPECT_EQ(TransferRoutines.HalveRow24, HalveRow24);
}
INSTANTIATE_TEST_SUITE_P(Processors, EffectsStartUp, ::testing::Values("pentium", "mmx"));

}  // namespace
}  // namespace orbex
