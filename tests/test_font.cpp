/*
 * Checks how a font is loaded from a memory stream into a record plus a machine memory block, and
 * how that block is freed. Most tests copy the built-in system font, patch bytes at fixed file
 * offsets, wrap the copy in a stream and pass it to LoadFont, then look at the error code, the
 * record, the stream and the machine's free memory total. That total is the shared state the leak
 * checks rest on, so a baseline has to be taken before the allocations it is meant to judge.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "core/graphics_core.h"
#include "formats/stream.h"
#include "support/library_fixture.h"
#include "support/test_fonts.h"
#include "text/font.h"

namespace orbex {
namespace {

using FontTest = testing::LibraryTest;
using Bytes = std::vector<uint8_t>;

Bytes SystemFontBytes() { return Bytes(SystemFontData.begin(), SystemFontData.end()); }

// Copies through memcpy because some header offsets used here are odd, such as 105. There is no
// bounds check: both bytes must already lie inside the vector.
void Put16(Bytes& bytes, size_t at, uint16_t value) { std::memcpy(&bytes[at], &value, 2); }
void Put32(Bytes& bytes, size_t at, uint32_t value) { std::memcpy(&bytes[at], &value, 4); }

// A stream that owns a copy of `bytes`, so that Destroy shows as ownsMemory
// going back to 0.
void OpenOwned(MemoryStream& stream, const Bytes& bytes) {
    stream.Create({0, 0}, static_cast<int32_t>(bytes.size()));
    // Filling the block through its base, not by writing to the stream, leaves the stream's
    // position at the start, where LoadFont begins reading.
    std::memcpy(HostPointer(stream.base, static_cast<uint32_t>(bytes.size())), bytes.data(),
                bytes.size());
}

// Compares raw bytes, so a single leftover field of a failed load is noticed even when FontLoaded
// would already say no.
bool RecordEmpty(const Font& font) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&font);
    for (size_t i = 0; i < sizeof(Font); ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

TEST_F(FontTest, SystemFontIsLoadedAtStartUp) {
    EXPECT_TRUE(FontLoaded(SystemFont));
    EXPECT_STREQ(SystemFont.name, "System Font");
    // The unary plus yields a temporary value, so the macro's reference parameters do not bind to
    // the field inside the record.
    EXPECT_EQ(+SystemFont.flags, 0x11u);
    EXPECT_EQ(+SystemFont.firstChar, 0);
    EXPECT_EQ(+SystemFont.lastChar, 255);
    EXPECT_EQ(+SystemFont.dataSize, 3584u);
    EXPECT_EQ(+SystemFont.reserved88, 0u);
    machine::Descriptor descriptor;
    ASSERT_TRUE(machine::GetDescriptor(SystemFont.dataSelector, descriptor));
    // A limit is the last valid offset, one less than the size. The block holds 3592 bytes, the
    // 3584 of data plus 8.
    EXPECT_EQ(descriptor.Limit(), 3592u - 1);  // 8 to 15 bytes to spare
}

TEST_F(FontTest, SystemFontGlyphsAreTheDrawing) {
    // Record of code c at 1024 + 10 c: width 8, height 8, rows with bit 0 leftmost.
    const uint8_t* data = HostPointer({0, SystemFont.dataSelector}, SystemFont.dataSize);
    // The 1024 bytes skipped are 256 offsets of 4 bytes. Code 255 starts at 3574 and its 10 bytes
    // end at 3584, exactly the data size.
    auto glyph = [&](uint8_t code) { return data + 1024 + 10 * code; };
    uint32_t offset;
    std::memcpy(&offset, data + 4 * 'A', 4);
    EXPECT_EQ(offset, 1024u + 10 * 'A');
    EXPECT_EQ(glyph('A')[0], 8);
    EXPECT_EQ(glyph('A')[1], 8);
    // 0x1C has bits 2, 3 and 4 set, and bit 0 is the leftmost pixel, which gives two blanks, three
    // dots and three blanks.
    EXPECT_EQ(glyph('A')[2], 0x1C);  // "..###..."
    EXPECT_EQ(glyph('A')[9], 0x00);  // bottom row empty
    EXPECT_EQ(glyph(0xC5)[2 + 3], 0xFF);  // box cross: full middle row
    EXPECT_EQ(glyph(0xC5)[2 + 0], 0x08);  // "...#...."
    EXPECT_EQ(glyph(0xDB)[2 + 7], 0xFF);  // full block
    EXPECT_EQ(glyph(' ')[2 + 3], 0x00);
}

// Several cases sit right at a boundary. Offset 3584 equals the data size, so it is the first byte
// past the data. The last glyph ends exactly there, so raising its height from 8 to 9 needs one
// row too many. A file cut to 2000 bytes has 1872 left after its 128-byte header, where 3584 are
// declared.
TEST_F(FontTest, RefusedFontsLeaveAnEmptyRecordAndADestroyedStream) {
    struct Case {
        const char* name;
        std::function<void(Bytes&)> change;
        ErrorCode code;
    } cases[] = {
        {"stream of 100 bytes", [](Bytes& b) { b.resize(100); }, kErrorEndOfFile},
        {"glyph data cut short", [](Bytes& b) { b.resize(2000); }, kErrorEndOfFile},
        {"version 0x0102", [](Bytes& b) { Put16(b, 4, 0x0102); }, kErrorFormat},
        {"wrong signature", [](Bytes& b) { b[3] = '3'; }, kErrorFormat},
        {"dataSize of 2^31", [](Bytes& b) { Put32(b, 80, 0x80000000u); }, kErrorFormat},
        {"more glyph data than memory", [](Bytes& b) { Put32(b, 80, 0x7FFF0000u); },
         kErrorOutOfMemory},
        {"offset past the data", [](Bytes& b) { Put32(b, 128 + 4 * 'A', 3584); }, kErrorFormat},
        {"glyph rows past the data", [](Bytes& b) { b[128 + 1024 + 10 * 255 + 1] = 9; },
         kErrorFormat},
        {"tables larger than the data", [](Bytes& b) { Put16(b, 74, 1); }, kErrorFormat},
        {"characters past the tables", [](Bytes& b) { Put16(b, 105, 1000); }, kErrorFormat},
        {"multi-level font of one level",
         [](Bytes& b) {
             b[92] = 2;
             Put32(b, 110, 1);
         },
         kErrorFormat},
    };
    // Taken before any stream exists. Each case must return to this total, which takes both the
    // stream's block and any block LoadFont allocated before it refused the font.
    const uint32_t freeBefore = machine::TotalFreeMemory();
    for (const Case& c : cases) {
        Bytes bytes = SystemFontBytes();
        c.change(bytes);
        MemoryStream stream;
        OpenOwned(stream, bytes);
        Font font{};
        EXPECT_EQ(LoadFont(stream, font), c.code) << c.name;
        EXPECT_TRUE(RecordEmpty(font)) << c.name;
        EXPECT_FALSE(stream.ownsMemory) << c.name << ": stream not destroyed";
        EXPECT_EQ(machine::TotalFreeMemory(), freeBefore) << c.name << ": a block leaked";
    }
}

// What text drawing reads of a loaded one-bit font, through the machine's
// limit checks: a glyph record or row word outside the block faults.
void TouchEveryGlyph(const Font& font) {
    // Damage can change the glyph kind, and the walk below only fits the one-bit record layout.
    if (font.glyphKind != kGlyphOneBit) return;
    // A last character below the first counts as none; the plain unsigned difference would wrap to
    // a huge count.
    const uint32_t characters = font.lastChar >= font.firstChar
                                    ? uint32_t(font.lastChar) - font.firstChar + 1 : 0;
    const uint32_t tables = uint32_t(font.maxSizeIndex) + 1;
    const Selector block = font.dataSelector;
    // The offset table has one entry per character for each size. At least one byte is requested
    // even when the table is empty.
    const uint8_t* offsets = HostPointer({0, block}, std::max(1u, tables * characters * 4));
    for (uint32_t entry = 0; entry < tables * characters; ++entry) {
        uint32_t offset;
        std::memcpy(&offset, offsets + entry * 4, 4);
        const uint8_t* record = HostPointer({offset, block}, 2);
        // Rows are fetched in 32-bit words: width 8 gives 1 word, width 33 gives 2, and width 0
        // still counts as 1.
        const uint32_t words = std::max(1u, (record[0] + 31u) / 32u);
        for (uint32_t row = 0; row < record[1]; ++row) {
            // The pointer is dropped because the limit check is the point. In the system font the
            // last row byte is at 3583, and its 4-byte word reaches 3586, past the data, which is
            // why the block needs spare bytes.
            HostPointer({offset + 2 + row * font.glyphRowBytes, block}, words * 4);
        }
    }
}

// A multi-level glyph's width and height lie in 0..65535 and its offsets in
// -65535..65535, as far as a 16-bit device coordinate reaches; a glyph
// beyond that (a height of 2^31 - 1 needs no bytes at width 0) is refused.
TEST_F(FontTest, MultiLevelGlyphsBeyondAnyDeviceAreRefused) {
    struct Case {
        int32_t xOffset, yOffset, width, height;
        ErrorCode code;
    } cases[] = {
        {0, 0, 0, 65535, kOk},          {65535, -65535, 1, 1, kOk},
        {-65535, 65535, 65535, 0, kOk}, {0x7FFFFFFF, 0x7FFFFFFF, 1, 1, kErrorFormat},
        {0, -65536, 1, 1, kErrorFormat}, {65536, 0, 1, 1, kErrorFormat},
        {0, 0, 0, 0x7FFFFFFF, kErrorFormat}, {0, 0, 65536, 0, kErrorFormat},
        {0, 0, -1, 0, kErrorFormat},
    };
    for (const Case& c : cases) {
        Font header{};
        header.glyphKind = 2;
        header.levels = 2;
        header.firstChar = header.lastChar = 'a';
        // One byte per pixel, with negative sizes counted as 0. The cases are either 1 x 1 or have
        // an empty side, so even a height of 2^31 - 1 builds no large buffer.
        const uint32_t bytes = uint32_t(std::max(c.width, 0)) * uint32_t(std::max(c.height, 0));
        Font font{};
        EXPECT_EQ(testing::LoadFontBytes(
                      testing::MakeFontBytes(header, {testing::LevelsRecord(c.xOffset, c.yOffset, c.width,
                                                                            c.height, Bytes(bytes, 1))}),
                      font),
                  c.code)
            << c.xOffset << ", " << c.yOffset << ", " << c.width << " x " << c.height;
        // Tests the record, not the expected code, so a font that was wrongly accepted is freed
        // too.
        if (FontLoaded(font)) FreeFont(font);
    }
}

TEST_F(FontTest, DamagedFontsLoadSoundlyOrNotAtAll) {
    // Seeded damage to the fields that size and place the glyph data; any
    // case replays from its seed.
    const size_t fields[] = {74, 75, 80, 81, 82, 83, 92, 93, 94, 103, 104, 105, 106};
    const uint32_t freeBefore = machine::TotalFreeMemory();
    for (uint32_t seed = 1; seed <= 3000; ++seed) {
        std::mt19937 random(seed);
        Bytes bytes = SystemFontBytes();
        for (int change = 0, changes = 1 + random() % 4; change < changes; ++change) {
            switch (random() % 3) {
                case 0: bytes[fields[random() % std::size(fields)]] = uint8_t(random()); break;
                case 1: bytes[128 + random() % 1024] = uint8_t(random()); break;  // tables
                // The last random term picks the width byte (0) or the height byte (1) of the
                // chosen glyph record.
                case 2: bytes[128 + 1024 + 10 * (random() % 256) + random() % 2] =
                            uint8_t(random()); break;                            // sizes
            }
        }
        // The new length can be 0, which is why the allocation below asks for at least one byte
        // and the copy is skipped for an empty file.
        if (random() % 8 == 0) bytes.resize(random() % bytes.size());
        Selector copy = 0;
        AllocBlock(copy, uint32_t(std::max<size_t>(bytes.size(), 1)));
        if (!bytes.empty()) {
            std::memcpy(HostPointer({0, copy}, uint32_t(bytes.size())), bytes.data(), bytes.size());
        }
        MemoryStream stream;
        // Created over an existing block, the stream only borrows it, so the test itself frees the
        // copy after the load, whatever its outcome.
        stream.Create({0, copy}, int32_t(bytes.size()));
        Font font{};
        const ErrorCode code = LoadFont(stream, font);
        if (code == kOk) {
            EXPECT_NO_MACHINE_FAULT(TouchEveryGlyph(font)) << "seed " << seed;
            EXPECT_EQ(FreeFont(font), kOk);
        } else {
            EXPECT_TRUE(code == kErrorFormat || code == kErrorEndOfFile ||
                        code == kErrorOutOfMemory) << "seed " << seed << ": " << code;
            EXPECT_TRUE(RecordEmpty(font)) << "seed " << seed;
        }
        FreeBlock(copy);
        // Stops at the first seed that leaks, since later seeds would be compared with a baseline
        // that no longer holds.
        ASSERT_EQ(machine::TotalFreeMemory(), freeBefore) << "seed " << seed;
    }
}

TEST_F(FontTest, TheFilesSelectorAndLockAreNotTheRecords) {
    // A file whose header carries a live selector and the lock bit: a failed
    // load must not free that block, a good one must not stay locked.
    Selector foreign = 0;
    AllocBlock(foreign, 64);
    Bytes bytes = SystemFontBytes();
    Put16(bytes, 76, foreign);
    Put32(bytes, 84, 0x11u | kFontLocked);
    // The wrong version makes the load fail while the header bytes still name the foreign block.
    Put16(bytes, 4, 0x0102);
    MemoryStream bad;
    OpenOwned(bad, bytes);
    Font font{};
    EXPECT_EQ(LoadFont(bad, font), kErrorFormat);
    EXPECT_FALSE(FontLoaded(font));
    EXPECT_EQ(FreeFont(font), kErrorNotOpened);
    // Offset 63 is the last byte of the 64-byte block, so this access faults if the failed load or
    // the FreeFont call released it.
    EXPECT_NO_MACHINE_FAULT(HostPointer({63, foreign}, 1));  // still allocated

    // Only the version is restored; the foreign selector and the lock bit stay in the file for the
    // load that succeeds.
    Put16(bytes, 4, kFontVersion);
    MemoryStream good;
    OpenOwned(good, bytes);
    ASSERT_EQ(LoadFont(good, font), kOk);
    EXPECT_NE(+font.dataSelector, foreign);
    EXPECT_EQ(+font.flags, 0x11u);
    EXPECT_EQ(FreeFont(font), kOk);
}

TEST_F(FontTest, StreamInErrorIsRefusedAndLeftAlone) {
    MemoryStream stream;
    OpenOwned(stream, SystemFontBytes());
    // A negative position puts the stream into its error state before LoadFont sees it.
    stream.Seek(-1);
    Font font{};
    EXPECT_EQ(LoadFont(stream, font), kErrorFile);
    EXPECT_TRUE(stream.ownsMemory);
    EXPECT_EQ(stream.status, StatusAccessError);
    // A stream already in error is not destroyed by LoadFont, unlike one whose font data is
    // refused, so the test does it.
    stream.Destroy();
}

TEST_F(FontTest, FreeTwiceAndLockedFonts) {
    Font font{};
    MemoryStream first;
    OpenOwned(first, SystemFontBytes());
    ASSERT_EQ(LoadFont(first, font), kOk);
    EXPECT_EQ(FreeFont(font), kOk);
    EXPECT_TRUE(RecordEmpty(font));
    EXPECT_EQ(FreeFont(font), kErrorNotOpened);

    MemoryStream second;
    OpenOwned(second, SystemFontBytes());
    ASSERT_EQ(LoadFont(second, font), kOk);
    const Selector block = font.dataSelector;
    font.flags |= kFontLocked;
    EXPECT_EQ(FreeFont(font), kErrorLocked);
    MemoryStream replacement;
    OpenOwned(replacement, SystemFontBytes());
    // The lock is honoured before the stream is touched: its position stays 0 and it keeps its
    // memory.
    EXPECT_EQ(LoadFont(replacement, font), kErrorLocked);
    EXPECT_TRUE(replacement.ownsMemory);  // untouched
    EXPECT_EQ(replacement.Position(), 0);
    EXPECT_EQ(+font.dataSelector, block);

    // Unlocked, a second load replaces the font and frees the first block.
    font.flags &= ~kFontLocked;
    const Bytes bytes = SystemFontBytes();
    Selector copy = 0;
    AllocBlock(copy, static_cast<uint32_t>(bytes.size()));
    std::memcpy(HostPointer({0, copy}, static_cast<uint32_t>(bytes.size())), bytes.data(),
                bytes.size());
    MemoryStream borrowed;
    borrowed.Create({0, copy}, static_cast<int32_t>(bytes.size()));
    // Measured while the first font is still loaded. The new block has the same size as the one it
    // replaces, and the borrowed stream frees nothing, so an equal total shows the old block was
    // released.
    const uint32_t freeBefore = machine::TotalFreeMemory();
    EXPECT_EQ(LoadFont(borrowed, font), kOk);
    EXPECT_EQ(machine::TotalFreeMemory(), freeBefore);
    EXPECT_EQ(FreeFont(font), kOk);
}

}  // namespace
}  // namespace orbex
