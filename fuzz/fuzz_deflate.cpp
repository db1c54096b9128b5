// Deflate on arbitrary bytes: the first byte picks the level (0 to 9), the
// wrapper and the filtered-rows flag, the second how the input is cut into
// Write calls (one call, single bytes, or pieces of a few to a few thousand
// bytes); the rest is
// the input, which is also repeated or stretched by the third byte so that
// long matches and the window's slide are reached with short inputs.  The
// output must inflate to the input with our Inflate and with zlib (which
// also checks the wrapper and its Adler-32), and the compressor's block
// must be free again afterwards.  An access outside a block is a machine
// fault, which ends the run as a crash.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/deflate.h"
#include "formats/inflate.h"
#include "fuzz_machine.h"
#include "machine/machine.h"
#include "memory/memory.h"

namespace {

// Collects the compressed stream.
class Collect final : public orbex::Stream {
public:
    std::vector<uint8_t> bytes;
    int32_t Position() override { return int32_t(bytes.size()); }
    int32_t Size() override { return int32_t(bytes.size()); }
    void Seek(int32_t) override {}
    void Truncate() override {}
    int32_t ReadHuge(orbex::HugeAddress, int32_t) override { return 0; }
    int32_t WriteHuge(orbex::HugeAddress address, int32_t count) override {
        const uint8_t* p = orbex::HostPointer(address, uint32_t(count));
        bytes.insert(bytes.end(), p, p + count);
        return count;
    }
};

std::vector<uint8_t> decoded;
uint16_t Flush(uint16_t count) {
    const uint8_t* w = orbex::HostPointer(orbex::inflate::window, orbex::kInflateWindowSize);
    decoded.insert(decoded.end(), w, w + count);
    return 0;
}
uint8_t NoMoreInput() {
    orbex::inflate::inputError = 0x1004;
    return 0;
}

bool OurInflate(const uint8_t* stream, size_t size, orbex::Selector window) {
    using namespace orbex;
    decoded.clear();
    inflate::window = {0, window};
    inflate::NextInputByte = NoMoreInput;
    inflate::FlushWindow = Flush;
    inflate::inputError = 0;
    inflate::inputNext = stream;
    inflate::inputEnd = stream + size;
    return Inflate() == InflateOk;
}

bool ZlibInflate(const std::vector<uint8_t>& stream, bool wrapped, const std::vector<uint8_t>& expected) {
    static std::vector<uint8_t> out;
    out.resize(expected.size() + 1);
    z_stream z{};
    if (inflateInit2(&z, wrapped ? 15 : -15) != Z_OK) std::abort();
    z.next_in = const_cast<uint8_t*>(stream.data());
    z.avail_in = uInt(stream.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int r = inflate(&z, Z_FINISH);
    // memcmp may not be given the null data of an empty vector, even for 0 bytes.
    const bool same = expected.empty() || std::memcmp(out.data(), expected.data(), expected.size()) == 0;
    const bool ok = r == Z_STREAM_END && z.avail_in == 0 && z.total_out == expected.size() && same;
    inflateEnd(&z);
    return ok;
}

// The input itself, or stretched: each byte repeated, or the whole input
// repeated, to up to about 300 KB.
std::vector<uint8_t> Stretch(const uint8_t* data, size_t size, uint8_t how) {
    std::vector<uint8_t> input(data, data + size);
    if (size == 0 || (how & 3) == 0) return input;
    const size_t times = 1 + (how >> 2) * 37;
    std::vector<uint8_t> out;
    if ((how & 3) == 1) {
        for (uint8_t b : input) out.insert(out.end(), std::min<size_t>(times, 300000 / size + 1), b);
    } else {
        while (out.size() < std::min<size_t>(times * size, 300000)) out.insert(out.end(), input.begin(), input.end());
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orbex;
    fuzzing::BootOnce(false);
    if (size < 3) return 0;
    const int level = data[0] % 10;
    const uint32_t flags = ((data[0] / 10) & 1 ? kDeflateZlib : kDeflateRaw) | ((data[0] / 20) & 1 ? kDeflateFiltered : 0);
    static constexpr size_t kPieces[8] = {0, 1, 2, 7, 258, 4096, 32768, 65537};
    const size_t piece = kPieces[data[1] & 7];
    const std::vector<uint8_t> input = Stretch(data + 3, size - 3, data[2]);

    const uint32_t before = machine::TotalFreeMemory();
    Collect out;
    Deflater deflater;
    if (deflater.Begin(out, level, flags) != kOk) std::abort();
    const size_t step = piece == 0 ? std::max<size_t>(input.size(), 1) : piece;
    for (size_t at = 0; at < input.size(); at += step) {
        const uint32_t n = uint32_t(std::min(step, input.size() - at));
        if (deflater.Write(input.data() + at, n) != kOk) std::abort();
    }
    if (deflater.Finish() != kOk) std::abort();
    if (machine::TotalFreeMemory() != before) std::abort();

    const bool wrapped = (flags & kDeflateZlib) != 0;
    const size_t skip = wrapped ? 2 : 0;
    if (out.bytes.size() < skip + (wrapped ? 4 : 0)) std::abort();
    Selector window = 0;
    AllocBlock(window, kInflateWindowSize);
    const bool ours = OurInflate(out.bytes.data() + skip, out.bytes.size() - skip, window);
    FreeBlock(window);
    if (!ours || decoded != input) std::abort();
    if (!ZlibInflate(out.bytes, wrapped, input)) std::abort();
    return 0;
}
