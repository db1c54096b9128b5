// The library's memory unit: selectors, blocks, block moves and chunked file
// transfers.
#include "memory/memory.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/machine_fixture.h"

namespace orbex {
namespace {

using testing::MachineTest;
namespace m = machine;

// Checks how memory is handed out, described and copied, by comparing the library's results with
// the machine's own state. Blocks come from AllocBlock as a single selector, and the tests then
// look at them in two ways: through the descriptor that Read fetches, and through HostPointer,
// which takes an {offset, selector} address with a length and gives a host pointer or a machine
// fault. The file tests extend the same fixture with a temporary directory as the drive, so
// transfers between blocks and real files can be compared byte by byte.
class MemoryUnit : public MachineTest {};

// EXPECT is used because ASSERT needs a function returning void. If the lookup fails, the test is
// marked failed and goes on with whatever the zeroed descriptor then holds.
m::Descriptor Read(Selector s) {
    m::Descriptor d{};
    EXPECT_TRUE(m::GetDescriptor(s, d));
    return d;
}

TEST_F(MemoryUnit, CreateSelectorLimits) {
    struct Case {
        uint32_t size;
        uint32_t field;
        bool page;
    };
    // The limit field holds size - 1 while that fits in 20 bits, so 0x100000 gives 0xFFFFF. One
    // byte more switches to 4 KiB pages: 0x100000 >> 12 is 0x100. Size 0 must not wrap around to a
    // huge limit; it gets the same field as size 1.
    const Case cases[] = {
        {0, 0, false},
        {1, 0, false},
        {0x100000, 0xFFFFF, false},
        {0x100001, 0x100, true},
        {0x400000, 0x3FF, true},
    };
    for (const Case& c : cases) {
        Selector s = CreateSelector(0x12345678, c.size);
        ASSERT_NE(s, 0);
        m::Descriptor d = Read(s);
        EXPECT_EQ(d.Base(), 0x12345678u) << c.size;
        EXPECT_EQ(d.LimitField(), c.field) << c.size;
        EXPECT_EQ(d.PageGranular(), c.page) << c.size;
        EXPECT_EQ(d.bytes[6] & 0x40, 0) << "16-bit segment";
    }
}

TEST_F(MemoryUnit, AccessRightsAreBytesFiveAndSix) {
    Selector s = CreateSelector(0, 0x200000);
    uint16_t rights = GetAccessRights(s);
    EXPECT_EQ(rights, 0x80F2);  // page granular, limit 0x1FF: bits 16-19 are 0
    // The low byte is descriptor byte 5, the high byte is byte 6. Here 0x80F2 & 0xFF70 is 0x8070,
    // and or-ing 0x93 gives 0x80F3, so the page bit and the upper limit bits in byte 6 survive the
    // change.
    SetAccessRights(s, uint16_t((rights & 0xFF70) | 0x93));
    EXPECT_EQ(GetAccessRights(s), 0x80F3);
    EXPECT_EQ(Read(s).LimitField(), 0x1FFu);
    EXPECT_EQ(GetAccessRights(0), 0);
    SetAccessRights(0, 0x93);  // left alone
}

TEST_F(MemoryUnit, AllocBlockCoversTheWholeBlockThroughOneSelector) {
    for (uint32_t size : {1u, 65536u, 131072u, 0x180001u}) {
        Selector s = 0;
        AllocBlock(s, size);
        ASSERT_NE(s, 0) << size;
        // With page granularity the low 12 bits of the limit read as ones: 0x180001 bytes give
        // 0x180000 | 0xFFF = 0x180FFF. That limit passes the requested size, which is why the
        // fault one byte past the end is expected just for sizes up to 1 MiB.
        EXPECT_EQ(Read(s).Limit(), size > 0x100000 ? ((size - 1) | 0xFFF) : size - 1);
        EXPECT_NO_MACHINE_FAULT(HostPointer({0, s}, size));
        if (size <= 0x100000) {
            EXPECT_MACHINE_FAULT(HostPointer({size, s}, 1));
        }
        FreeBlock(s);
        EXPECT_EQ(s, 0);
    }
}

TEST_F(MemoryUnit, APageGranularBlockReachesNothingOfTheNextBlock) {
    // Past 1 MiB the widened limit ends on a page boundary beyond the last
    // byte; everything that limit lets through must still be the block's own.
    for (uint32_t size : {0x100001u, 0x180010u, 0x1FFFF0u}) {
        Selector big = 0, after = 0;
        AllocBlock(big, size);
        AllocBlock(after, 64);
        ASSERT_TRUE(big && after) << size;
        std::memset(HostPointer({0, after}, 64), 0x11, 64);
        // For 0x100001 bytes the limit is 0x100FFF, so reach is 0x101000. Filling that whole span
        // would overwrite the 0x11 pattern if the neighbour began inside the last page.
        const uint32_t reach = Read(big).Limit() + 1;
        std::memset(HostPointer({0, big}, reach), 0xEE, reach);
        const uint8_t* bytes = HostPointer({0, after}, 64);
        EXPECT_EQ(std::count(bytes, bytes + 64, 0x11), 64) << size;
        FreeBlock(after);
        FreeBlock(big);
    }
}

TEST_F(MemoryUnit, AllocBlockFailureAndFreeBlockOfZero) {
    const uint32_t total = m::TotalFreeMemory();
    // A nonzero start value proves that a failed allocation stores 0 in the selector instead of
    // leaving it as it was.
    Selector s = 0x1234;
    AllocBlock(s, total + 1);
    EXPECT_EQ(s, 0);
    AllocBlock(s, 0);
    EXPECT_EQ(s, 0);
    FreeBlock(s);
    EXPECT_EQ(s, 0);
    // Taking the full total in one block also shows that the failed requests above used up
    // nothing.
    AllocBlock(s, total);
    EXPECT_NE(s, 0);
    FreeBlock(s);
    EXPECT_EQ(m::TotalFreeMemory(), total);
}

TEST_F(MemoryUnit, MoveBlockCopiesExactlyCountBytes) {
    Selector s = 0;
    AllocBlock(s, 0x20000);
    uint8_t* p = HostPointer({0, s}, 0x20000);
    for (int i = 0; i < 16; ++i) p[0xFFFA + i] = uint8_t(i + 1);
    // The source runs from 0xFFFA to 0x10000, so its seventh byte lies past the 64 KiB line. The
    // eighth destination byte must still be 0, which catches a copy that runs one too far.
    MoveBlock({0xFFFA, s}, {0x18000, s}, 7);  // across a tile boundary of the source
    const uint8_t* q = p + 0x18000;
    EXPECT_EQ(std::vector<uint8_t>(q, q + 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 0}));
    MoveBlock({1, s}, {0, s}, 0);  // nothing
    // Overlap with the destination before the source.
    std::memcpy(p, "abcdefgh", 8);
    MoveBlock({2, s}, {0, s}, 6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(p), 8), "cdefghgh");
}

TEST_F(MemoryUnit, MoveBlockOutsideABlockFaultsBeforeWriting) {
    Selector a = 0, b = 0;
    AllocBlock(a, 100);
    AllocBlock(b, 100);
    HostPointer({0, b}, 100)[0] = 9;
    EXPECT_MACHINE_FAULT(MoveBlock({0, a}, {0, b}, 101));
    // Offset 50 plus 51 bytes ends at 101, one past the source block, while the destination range
    // fits. The source alone has to cause this fault.
    EXPECT_MACHINE_FAULT(MoveBlock({50, a}, {0, b}, 51));
    EXPECT_EQ(HostPointer({0, b}, 1)[0], 9);
}

// The files live in a temporary directory that is the machine's drive.
class HugeFiles : public MemoryUnit {
protected:
    m::Config Configure() override {
        m::Config config = MemoryUnit::Configure();
        config.drive = dir_;
        return config;
    }
    std::string Path(const char* name) const { return dir_ + "/" + name; }
    void WriteFile(const char* name, uint32_t size) {
        std::vector<uint8_t> bytes(size);
        // The i / 251 term keeps the pattern from repeating every 256 bytes. Bytes 65536 apart
        // differ by 5 or 6, so a piece read into the wrong 64 KiB tile shows up.
        for (uint32_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 7 + i / 251);
        int fd = open(Path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_EQ(write(fd, bytes.data(), size), ssize_t(size));
        close(fd);
    }
    // Must stay declared before dir_, since members are initialised in declaration order and dir_
    // takes its path from this one.
    testing::TemporaryDirectory temporary_{"orbex-memory"};
    const std::string dir_ = temporary_.path();
};

TEST_F(HugeFiles, ReadStopsAtTheFirstShortPiece) {
    WriteFile("data.bin", 70000);
    m::DosFile file;
    m::FileBindName(file, "data.bin");
    m::FileOpen(file);
    ASSERT_EQ(m::LastIoResult(), 0);
    Selector s = 0;
    AllocBlock(s, 100000);
    // Starts at a wrong value so that the transfer has to set it. The fourth argument is 0 for
    // reading here and 1 for writing in the next test.
    uint32_t done = 1;
    HugeFileTransfer(file, {0, s}, 100000, 0, done);
    EXPECT_EQ(done, 70000u);
    EXPECT_EQ(m::LastIoResult(), 0);
    const uint8_t* p = HostPointer({0, s}, 70000);
    bool same = true;
    for (uint32_t i = 0; i < 70000; ++i) same &= p[i] == uint8_t(i * 7 + i / 251);
    EXPECT_TRUE(same);
    HugeFileTransfer(file, {0, s}, 0, 0, done);
    EXPECT_EQ(done, 0u);
    m::FileClose(file);
    HugeFileTransfer(file, {0, s}, 10, 0, done);  // closed: nothing moves
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(m::LastIoResult(), 103);
}

TEST_F(HugeFiles, WriteWalksTheTiles) {
    Selector s = 0;
    AllocBlock(s, 140000);
    uint8_t* p = HostPointer({0, s}, 140000);
    for (uint32_t i = 0; i < 140000; ++i) p[i] = uint8_t(i / 1000);
    m::DosFile file;
    m::FileBindName(file, "out.bin");
    m::FileCreate(file);
    uint32_t done = 0;
    HugeFileTransfer(file, {0, s}, 140000, 1, done);
    EXPECT_EQ(done, 140000u);
    EXPECT_EQ(m::FileSize(file), 140000u);
    // 131072 is the start of the third 64 KiB tile, where the pattern i / 1000 gives 131. A writer
    // that went back to the first tile would leave 0 there.
    m::FileSeek(file, 131072);
    uint8_t byte = 0;
    m::FileBlockRead(file, &byte, 1, nullptr);
    EXPECT_EQ(byte, uint8_t(131072 / 1000));
    m::FileClose(file);
    EXPECT_EQ(m::LastIoResult(), 0);
}

}  // namespace
}  // namespace orbex
