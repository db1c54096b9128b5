/*
 * Checks memory, file and proxy streams by the counts they return, the status they hold and the
 * bytes they leave behind. The tests fill machine blocks with a position-dependent pattern or a
 * marker value, run transfers between a block and a stream, then inspect the block through a host
 * pointer. Memory and file streams keep their first error and ignore later transfers, so the
 * table-driven tests build a new stream for each case. The proxy tests put a recording target
 * behind the proxy to see how a long transfer is cut into chunks. Addresses are written {offset,
 * selector}, and a block beyond 64 KiB continues under the next selector.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "formats/stream.h"
#include "memory/memory.h"
#include "support/library_fixture.h"

namespace orbex {
namespace {

using StreamTest = testing::LibraryTest;

// A block of `size` bytes 0, 1, 2, ... (mod 251).
Selector PatternBlock(uint32_t size) {
    Selector block = 0;
    AllocBlock(block, size);
    uint8_t* bytes = HostPointer({0, block}, size);
    // Because 251 does not divide 64 KiB, the pattern is out of step at each tile: offset 65536
    // holds 25, not 0, so a transfer that wrapped to the start of the block would show.
    for (uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i % 251);
    return block;
}

// The single value acts as a marker: bytes a transfer must not touch are expected to hold it
// afterwards.
Selector FilledBlock(uint32_t size, uint8_t value) {
    Selector block = 0;
    AllocBlock(block, size);
    std::memset(HostPointer({0, block}, size), value, size);
    return block;
}

// Shared by the whole program because the hook is a plain function without state, so a test has to
// zero it before counting.
int errorHookCalls = 0;
void CountErrors(Stream&) { ++errorHookCalls; }

// ---------------------------------------------------------------------------
// MemoryStream
// ---------------------------------------------------------------------------
TEST_F(StreamTest, MemoryReadPastTheEndMovesWhatIsThereThenNothing) {
    Selector source = PatternBlock(100);
    Selector target = FilledBlock(100, 0xEE);
    MemoryStream stream;
    stream.Create({0, source}, 100);
    stream.Seek(90);
    // From position 90 only 10 of the 100 bytes remain, so a request for 20 moves 10 and still
    // counts as a read error.
    EXPECT_EQ(stream.ReadHuge({0, target}, 20), 10);
    EXPECT_EQ(stream.status, StatusReadError);
    EXPECT_EQ(stream.errorInfo, 0);
    EXPECT_EQ(stream.Position(), 100);
    const uint8_t* bytes = HostPointer({0, target}, 100);
    EXPECT_EQ(bytes[0], 90);
    EXPECT_EQ(bytes[9], 99);
    EXPECT_EQ(bytes[10], 0xEE);
    // Sticky: later reads, writes and seeks do nothing.
    EXPECT_EQ(stream.ReadHuge({20, target}, 5), 0);
    EXPECT_EQ(bytes[20], 0xEE);
    stream.Seek(0);
    // The position is still where the short read ended, which shows that the seek to 0 was
    // ignored.
    EXPECT_EQ(stream.Position(), 100);
    EXPECT_EQ(stream.WriteHuge({0, target}, 1), 0);
}

TEST_F(StreamTest, MemoryStatusRules) {
    Selector block = PatternBlock(64);
    Selector scratch = FilledBlock(64, 0);
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; the scratch
        // selector reaches them as an argument.
        void (*operation)(MemoryStream& stream, Selector scratch);
        int16_t status;
        int32_t position;
    } cases[] = {
        {"seek to size", [](MemoryStream& s, Selector) { s.Seek(64); }, StatusOk, 64},
        {"seek past size", [](MemoryStream& s, Selector) { s.Seek(65); }, StatusAccessError, 0},
        {"negative seek", [](MemoryStream& s, Selector) { s.Seek(-1); }, StatusAccessError, 0},
        {"read at the end",
         [](MemoryStream& s, Selector x) {
             s.Seek(64);
             EXPECT_EQ(s.ReadHuge({0, x}, 1), 0);
         },
         StatusReadError, 64},
        {"negative read",
         [](MemoryStream& s, Selector x) { EXPECT_EQ(s.ReadHuge({0, x}, -1), 0); },
         StatusReadError, 0},
        {"write past the end: the stream never grows",
         [](MemoryStream& s, Selector x) {
             // Four bytes are left between 60 and 64, so 4 of the 8 are written and the position
             // stops at the size.
             s.Seek(60);
             EXPECT_EQ(s.WriteHuge({0, x}, 8), 4);
             EXPECT_EQ(s.Size(), 64);
         },
         StatusWriteError, 64},
        {"truncate", [](MemoryStream& s, Selector) { s.Truncate(); }, StatusAccessError, 0},
        {"read of nothing", [](MemoryStream& s, Selector x) { s.ReadHuge({0, x}, 0); }, StatusOk,
         0},
    };
    for (const Case& c : cases) {
        // A new stream per case, since an error left by one case would make the next operation do
        // nothing. The block itself is shared, and no case depends on its contents.
        MemoryStream stream;
        stream.Create({0, block}, 64);
        c.operation(stream, scratch);
        EXPECT_EQ(stream.status, c.status) << c.name;
        EXPECT_EQ(stream.Position(), c.position) << c.name;
    }
}

TEST_F(StreamTest, TruncateFailsEvenInErrorAndTheHookSeesEveryError) {
    errorHookCalls = 0;
    StreamErrorHook = CountErrors;
    Selector block = PatternBlock(16);
    MemoryStream stream;
    stream.Create({0, block}, 16);
    // One past the size of 16; a seek to 16 itself would be accepted.
    stream.Seek(17);
    EXPECT_EQ(errorHookCalls, 1);
    stream.Seek(18);  // in error: nothing, no report
    EXPECT_EQ(errorHookCalls, 1);
    // The failed seek already left StatusAccessError. Setting another error by hand makes it
    // visible that Truncate reports its own, even on a stream that is in error.
    stream.status = StatusReadError;
    stream.Truncate();
    EXPECT_EQ(stream.status, StatusAccessError);
    EXPECT_EQ(errorHookCalls, 2);
    // The hook is global, so it is taken out again before other tests cause errors of their own.
    StreamErrorHook = nullptr;
}

TEST_F(StreamTest, MemoryOwnershipFollowsTheSelectorAndSize) {
    const uint32_t before = machine::TotalFreeMemory();
    MemoryStream owned;
    // Selector 0 with a nonzero size makes Create allocate the block itself, and the stream then
    // has to free it.
    owned.Create({0, 0}, 100000);
    EXPECT_TRUE(owned.ownsMemory);
    EXPECT_NE(owned.base.selector, 0);
    EXPECT_LT(machine::TotalFreeMemory(), before);
    owned.Destroy();
    // Exact equality: Destroy must return everything that Create took, not just part of it.
    EXPECT_EQ(machine::TotalFreeMemory(), before);

    MemoryStream empty;
    // With size 0 there is nothing to allocate, so the stream owns nothing although the selector
    // is 0 here too.
    empty.Create({0, 0}, 0);
    EXPECT_FALSE(empty.ownsMemory);
    EXPECT_EQ(machine::TotalFreeMemory(), before);

    Selector block = PatternBlock(32);
    MemoryStream borrowed;
    borrowed.Create({0, block}, 32);
    EXPECT_FALSE(borrowed.ownsMemory);
    // A block passed in by the caller stays the caller's; Destroy must leave it allocated.
    borrowed.Destroy();
    EXPECT_EQ(HostPointer({31, block}, 1)[0], 31);  // still allocated and intact
}

TEST_F(StreamTest, MemoryStreamWithoutItsBlockIsEmpty) {
    MemoryStream stream;
    stream.Create({0, 0}, 0x7FFFFFFF);  // more than the machine has
    EXPECT_FALSE(stream.ownsMemory);
    EXPECT_EQ(stream.Size(), 0);
    Selector target = FilledBlock(8, 0xEE);
    // The failed allocation leaves a stream of size 0, so even the first read is already at the
    // end.
    EXPECT_EQ(stream.ReadHuge({0, target}, 8), 0);
    EXPECT_EQ(stream.status, StatusReadError);
}

// ---------------------------------------------------------------------------
// FileStream
// ---------------------------------------------------------------------------
// The files live in a temporary directory that is the machine's drive;
// MakeFile returns the DOS name of the file it writes.
class FileStreamTest : public StreamTest {
protected:
    machine::Config Configure() override {
        machine::Config config = StreamTest::Configure();
        config.drive = dir_;
        return config;
    }
    // Returns the bare name because dir_ is the root of the machine's drive. The output file is
    // closed on return, so its contents are complete before a stream opens it.
    std::string MakeFile(const std::string& name, uint32_t size) {
        std::ofstream out(dir_ + "/" + name, std::ios::binary);
        for (uint32_t i = 0; i < size; ++i) out.put(static_cast<char>(i % 251));
        return name;
    }
    // Must stay declared before dir_, which is initialised from it; members are built in
    // declaration order.
    testing::TemporaryDirectory temporary_{"orbex-streams"};
    const std::string dir_ = temporary_.path();
};

TEST_F(FileStreamTest, MissingFileFailsToOpenAndIsNotClosed) {
    FileStream stream;
    stream.Open("missing.png", OpenModeRead);
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_EQ(stream.status, StatusOpenError);
    EXPECT_EQ(stream.errorInfo, 2);
    // There is no open file to close here, and the open error must still be readable afterwards.
    stream.Destroy();
    EXPECT_EQ(stream.status, StatusOpenError);
}

TEST_F(FileStreamTest, IsOpenFromAnOpenThatSucceededUntilDestroy) {
    const std::string path = MakeFile("data.bin", 10);
    FileStream stream;
    EXPECT_FALSE(stream.IsOpen());
    stream.Open(path, OpenModeRead);
    EXPECT_TRUE(stream.IsOpen());
    // Opening a missing file in the same object gives the old one back first.
    stream.Open("missing.png", OpenModeRead);
    EXPECT_FALSE(stream.IsOpen());
    // A failed Open does not block the object: unlike reads and seeks, Open works on a stream that
    // is in error.
    stream.Open(path, OpenModeRead);
    EXPECT_TRUE(stream.IsOpen());
    stream.Destroy();
    EXPECT_FALSE(stream.IsOpen());
}

TEST_F(FileStreamTest, ShortReadReturnsWhatWasThereAndStaysInError) {
    const std::string path = MakeFile("data.bin", 70000);
    Selector target = FilledBlock(100000, 0xEE);
    FileStream stream;
    stream.Open(path, OpenModeRead);
    ASSERT_EQ(stream.status, StatusOk);
    EXPECT_EQ(stream.Size(), 70000);
    // 70000 bytes is more than one 64 KiB tile, so the short read also has to cross into the
    // second tile before it meets the end of the file.
    EXPECT_EQ(stream.ReadHuge({0, target}, 100000), 70000);
    EXPECT_EQ(stream.status, StatusReadError);
    EXPECT_EQ(stream.errorInfo, 0);
    const uint8_t* bytes = HostPointer({0, target}, 100000);
    EXPECT_EQ(bytes[65536], 65536 % 251);  // past the first 64 KiB tile
    EXPECT_EQ(bytes[69999], 69999 % 251);
    EXPECT_EQ(bytes[70000], 0xEE);
    EXPECT_EQ(stream.ReadHuge({0, target}, 1), 0);
    stream.Destroy();
}

TEST_F(FileStreamTest, ErrorsAreStickyAndDestroyStillCloses) {
    const std::string path = MakeFile("data.bin", 1000);
    Selector block = FilledBlock(1000, 0xEE);
    FileStream stream;
    stream.Open(path, OpenModeRead);
    EXPECT_EQ(stream.WriteHuge({0, block}, 10), 0);  // opened for reading only
    EXPECT_EQ(stream.status, StatusWriteError);
    EXPECT_NE(stream.errorInfo, 0);
    // In error: reads, writes, seeks and truncation do nothing.
    EXPECT_EQ(stream.ReadHuge({0, block}, 10), 0);
    EXPECT_EQ(HostPointer({0, block}, 1)[0], 0xEE);
    stream.Seek(500);
    // Position and Size still answer while the stream is in error; they show that neither the seek
    // nor the truncation took effect.
    EXPECT_EQ(stream.Position(), 0);
    stream.Truncate();
    EXPECT_EQ(stream.Size(), 1000);
    EXPECT_EQ(stream.status, StatusWriteError);
    stream.Destroy();
    // Looks at the file record itself, because the sticky error must not keep Destroy from closing
    // the file.
    EXPECT_FALSE(stream.file.isOpen);
    EXPECT_EQ(stream.status, StatusWriteError);
}

TEST_F(FileStreamTest, TransfersMayStartAnywhereInALargeBlock) {
    // Pieces of 32 KiB from offset 0x100 on: every second one spans two tiles.
    const std::string path = MakeFile("data.bin", 200000);
    // The second piece runs from 33024 to 65791 and so crosses 65536. The whole run ends at
    // 150256, inside the 200000 byte block, leaving marker bytes on both sides.
    constexpr uint32_t kStart = 0x100, kCount = 150000;
    Selector block = FilledBlock(200000, 0xEE);
    FileStream in;
    in.Open(path, OpenModeRead);
    EXPECT_EQ(in.ReadHuge({kStart, block}, kCount), int32_t(kCount));
    EXPECT_EQ(in.status, StatusOk);
    in.Destroy();
    const uint8_t* bytes = HostPointer({0, block}, 200000);
    bool same = true;
    // Collected into one flag so that a bad transfer gives one failure instead of up to 150000.
    for (uint32_t i = 0; i < kCount; ++i) same &= bytes[kStart + i] == i % 251;
    EXPECT_TRUE(same);
    // The bytes just before and just after the run, at offsets 255 and 150256, must still hold the
    // marker.
    EXPECT_EQ(bytes[kStart - 1], 0xEE);
    EXPECT_EQ(bytes[kStart + kCount], 0xEE);

    const std::string copy = "copy.bin";
    FileStream out;
    out.Open(copy, OpenModeCreate);
    EXPECT_EQ(out.WriteHuge({kStart, block}, kCount), int32_t(kCount));
    EXPECT_EQ(out.Size(), int32_t(kCount));
    out.Destroy();
    EXPECT_EQ(out.status, StatusOk);
}

TEST_F(FileStreamTest, CreateWriteSeekTruncateAndReadBack) {
    const std::string path = "out.bin";
    Selector source = PatternBlock(40000);
    FileStream out;
    out.Open(path, OpenModeCreate);
    ASSERT_EQ(out.status, StatusOk);
    EXPECT_EQ(out.WriteHuge({0, source}, 40000), 40000);
    out.Seek(30000);
    // Truncate cuts at the current position, so the seek to 30000 decides the new size.
    out.Truncate();
    EXPECT_EQ(out.Size(), 30000);
    out.Destroy();
    EXPECT_EQ(out.status, StatusOk);

    Selector target = FilledBlock(30000, 0);
    FileStream in;
    in.Open(path, OpenModeRead);
    in.Seek(29000);
    EXPECT_EQ(in.Position(), 29000);
    EXPECT_EQ(in.ReadHuge({0, target}, 1000), 1000);
    EXPECT_EQ(in.status, StatusOk);
    // The first byte read comes from file offset 29000, whose pattern value is 135; a seek that
    // was ignored would give 0.
    EXPECT_EQ(HostPointer({0, target}, 1)[0], 29000 % 251);
    in.Destroy();
}

// Counts the entries of the process's descriptor directory. The total includes the dot entries and
// the descriptor opendir itself uses, so only the difference between two calls means anything. The
// loop body runs at most once, and the result is 0 if the directory cannot be opened.
size_t OpenHostFiles() {
    size_t count = 0;
    for (DIR* dir = opendir("/proc/self/fd"); dir != nullptr;) {
        while (readdir(dir) != nullptr) ++count;
        closedir(dir);
        break;
    }
    return count;
}

TEST_F(FileStreamTest, OpeningAgainWithoutDestroyGivesTheOldFileBack) {
    const std::string first = MakeFile("first.bin", 10);
    const std::string second = MakeFile("second.bin", 20);
    FileStream stream;
    stream.Open(first, OpenModeRead);
    stream.Seek(-1);  // in error: a loader would refuse it and leave it open
    // Taken while the first file is open, so the expected count already includes the one file the
    // stream may hold.
    const size_t before = OpenHostFiles();
    // Even rounds open the second file and odd ones the first, so the last round, i = 4, leaves
    // the 20 byte file open. Five files not given back would raise the count by five.
    for (int i = 0; i < 5; ++i) stream.Open(i % 2 ? first : second, OpenModeRead);
    EXPECT_EQ(OpenHostFiles(), before);
    EXPECT_EQ(stream.status, StatusOk);
    EXPECT_EQ(stream.Size(), 20);
    stream.Destroy();
}

TEST_F(FileStreamTest, NamesAreCutTo79Characters) {
    // Exactly 79 characters, so the longer name below finds this file only if everything after the
    // 79th is dropped.
    const std::string name(79, 'n');
    MakeFile(name, 10);
    FileStream stream;
    stream.Open(name + "-and-more-that-is-ignored", OpenModeRead);
    EXPECT_EQ(stream.status, StatusOk);
    EXPECT_EQ(stream.Size(), 10);
    stream.Destroy();
}

// File and proxy transfers step from tile to tile; a count larger than the
// block must fault rather than step into the block whose descriptor follows.
TEST_F(FileStreamTest, ARunPastItsBlockFaultsAndLeavesTheNextBlockAlone) {
    const std::string path = MakeFile("data.bin", 100000);
    Selector source = PatternBlock(100000);
    struct Case {
        const char* name;
        // A std::function rather than a function pointer, because the lambdas capture the path and
        // the source block.
        std::function<int32_t(HugeAddress address, int32_t count)> read;
    } cases[] = {
        {"file",
         [&](HugeAddress address, int32_t count) {
             FileStream stream;
             stream.Open(path, OpenModeRead);
             return stream.ReadHuge(address, count);
         }},
        {"proxy",
         [&](HugeAddress address, int32_t count) {
             MemoryStream memory;
             memory.Create({0, source}, 100000);
             ProxyStream proxy;
             proxy.Create(&memory);
             return proxy.ReadHuge(address, count);
         }},
    };
    for (const Case& c : cases) {
        // Two 64 KiB blocks whose descriptors are neighbours (earlier holes
        // in the descriptor table are filled with spares first).
        std::vector<Selector> spares;
        Selector target = FilledBlock(65536, 0xEE);
        Selector next = FilledBlock(65536, 0x11);
        // Until the two selectors are adjacent, the older block is kept as a spare so that its
        // descriptor stays taken, and the newer one becomes the candidate target.
        while (next != target + machine::kSelectorIncrement) {
            spares.push_back(target);
            target = next;
            next = FilledBlock(65536, 0x11);
        }
        // The target may have started as a next block filled with 0x11, so it gets its own marker
        // again.
        std::memset(HostPointer({0, target}, 65536), 0xEE, 65536);
        // Freed only now: releasing spares during the search would let the same descriptors be
        // handed out again.
        for (Selector& spare : spares) FreeBlock(spare);
        // 98304 bytes is one 32 KiB piece more than the block holds, yet less than the 100000 in
        // the source, so the run is stopped by the block and not by the end of the data.
        EXPECT_MACHINE_FAULT(c.read({0, target}, 3 * 32768)) << c.name;
        const uint8_t* after = HostPointer({0, next}, 65536);
        EXPECT_EQ(std::count(after, after + 65536, 0x11), 65536) << c.name;
        // Within the block the same transfer works.
        EXPECT_EQ(c.read({0, target}, 65536), 65536) << c.name;
        EXPECT_EQ(HostPointer({65535, target}, 1)[0], 65535 % 251) << c.name;
        FreeBlock(next);
        FreeBlock(target);
    }
}

// ---------------------------------------------------------------------------
// ProxyStream
// ---------------------------------------------------------------------------
// Records each transfer it receives; fails the call whose number is failAt.
class RecordingStream final : public Stream {
public:
    struct Call {
        uint32_t offset;
        Selector selector;
        int32_t count;
    };
    std::vector<Call> calls;
    // Zero-based index into calls; -1 matches no call, so by default nothing fails.
    int failAt = -1;

    // Position and Size return fixed, different values so that a test can tell that the proxy
    // passed on the right answer.
    int32_t Position() override { return 7; }
    int32_t Size() override { return 9; }
    void Seek(int32_t) override { Error(StatusAccessError, 3); }
    void Truncate() override {}
    // Reports the full count even for the failing call, so a caller has to look at the status to
    // notice the error.
    int32_t ReadHuge(HugeAddress address, int32_t count) override {
        calls.push_back({address.offset, address.selector, count});
        if (static_cast<int>(calls.size()) - 1 == failAt) Error(StatusReadError, 100);
        return count;
    }
    // Writes go into the same list as reads and count towards failAt as well.
    int32_t WriteHuge(HugeAddress address, int32_t count) override {
        return ReadHuge(address, count);
    }
};

TEST_F(StreamTest, ProxyForwardsInChunksAcrossTiles) {
    RecordingStream target;
    ProxyStream proxy;
    proxy.Create(&target);
    Selector block = FilledBlock(2 * 32768 + 100, 0);
    EXPECT_EQ(proxy.ReadHuge({0, block}, 2 * 32768 + 100), 2 * 32768 + 100);
    ASSERT_EQ(target.calls.size(), 3u);
    EXPECT_EQ(target.calls[0].offset, 0u);
    EXPECT_EQ(target.calls[0].count, 32768);
    EXPECT_EQ(target.calls[1].offset, 0x8000u);
    EXPECT_EQ(target.calls[1].selector, block);
    // The third chunk starts at byte 65536, which is offset 0 of the next selector, and carries
    // the 100 bytes left of 65636.
    EXPECT_EQ(target.calls[2].offset, 0u);
    EXPECT_EQ(target.calls[2].selector, block + machine::kSelectorIncrement);
    EXPECT_EQ(target.calls[2].count, 100);
    // A negative count is no 16-bit count of 65535 or so: nothing is forwarded.
    EXPECT_EQ(proxy.ReadHuge({0, block}, -1), 0);
    EXPECT_EQ(target.calls.size(), 3u);
}

TEST_F(StreamTest, ProxyStopsAfterTheChunkTheTargetFailedOnAndCopiesItsStatus) {
    RecordingStream target;
    target.failAt = 1;
    ProxyStream proxy;
    proxy.Create(&target);
    Selector block = FilledBlock(100000, 0);
    // 100000 bytes would need four chunks. The second one fails but still returns its full count,
    // so the result is 65536 and the third is not sent.
    EXPECT_EQ(proxy.WriteHuge({0, block}, 100000), 2 * 32768);
    EXPECT_EQ(target.calls.size(), 2u);
    EXPECT_EQ(proxy.status, StatusReadError);
    EXPECT_EQ(proxy.errorInfo, 100);
    // The proxy forwards whatever its own status, and copies the target's.
    proxy.Seek(5);
    EXPECT_EQ(proxy.status, StatusAccessError);
    EXPECT_EQ(proxy.errorInfo, 3);
    EXPECT_EQ(proxy.Position(), 7);
    EXPECT_EQ(proxy.Size(), 9);
}

TEST_F(StreamTest, ProxyWithoutTargetAnswersAccessError) {
    Selector block = FilledBlock(16, 0);
    struct Case {
        const char* name;
        // Returns a number for each operation; Seek and Truncate have none, so their lambdas give
        // 0 and one check fits the whole table.
        int32_t (*operation)(ProxyStream& proxy, Selector block);
    } cases[] = {
        {"Position", [](ProxyStream& p, Selector) { return p.Position(); }},
        {"Size", [](ProxyStream& p, Selector) { return p.Size(); }},
        {"Seek", [](ProxyStream& p, Selector) { p.Seek(1); return 0; }},
        {"Truncate", [](ProxyStream& p, Selector) { p.Truncate(); return 0; }},
        {"ReadHuge", [](ProxyStream& p, Selector b) { return p.ReadHuge({0, b}, 16); }},
        {"WriteHuge", [](ProxyStream& p, Selector b) { return p.WriteHuge({0, b}, 16); }},
    };
    for (const Case& c : cases) {
        ProxyStream proxy;
        proxy.Create(nullptr);
        EXPECT_EQ(c.operation(proxy, block), 0) << c.name;
        EXPECT_EQ(proxy.status, StatusAccessError) << c.name;
    }
    // The unit's own proxy starts without a target; a nil target keeps the status.
    EXPECT_EQ(GlobalProxyStream.target, nullptr);
    EXPECT_EQ(GlobalProxyStream.status, StatusOk);
    ProxyStream proxy;
    proxy.Create(nullptr);
    // Set by hand to a value that differs from both StatusOk and StatusAccessError, so a SetTarget
    // that changed the status would be noticed.
    proxy.status = StatusWriteError;
    proxy.SetTarget(nullptr);
    EXPECT_EQ(proxy.status, StatusWriteError);
}

TEST_F(StreamTest, UnimplementedStopsWithRunTimeError211) {
    // The threadsafe style runs the test binary afresh for the child process instead of carrying
    // on in a bare fork, which matters if other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RecordingStream stream;
    EXPECT_EXIT(stream.Unimplemented(), ::testing::ExitedWithCode(211), "");
}

}  // namespace
}  // namespace orbex
