// Inflate against zlib's inflate and libdeflate on the image data of the
// benchmark PNGs (raw deflate streams), whole and one byte per call.  Items
// are decompressed bytes.
#include <algorithm>
#include <string>
#include <vector>

#include "bench_png_images.h"
#include "bench_ratios.h"
#include "formats/inflate.h"
#include "memory/memory.h"

#if ORBEX_HAVE_ZLIB
#include <zlib.h>
#endif
#if ORBEX_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace orbex {
namespace {

struct Stream {
    std::string name;
    bench::Bytes deflate;
    size_t outputSize = 0;
};
std::vector<Stream> streams;
Selector window = 0;
bench::Bytes output;

const bench::Bytes* source;
size_t sourcePos;
uint8_t NextByte() {
    if (sourcePos >= source->size()) {
        inflate::inputError = 0x1004;
        return 0;
    }
    return (*source)[sourcePos++];
}
size_t produced;
uint16_t Count(uint16_t n) {
    produced += n;
    return 0;
}

size_t RunInflate(const Stream& s, bool whole) {
    source = &s.deflate;
    sourcePos = whole ? s.deflate.size() : 0;
    produced = 0;
    inflate::window = {0, window};
    inflate::NextInputByte = NextByte;
    inflate::FlushWindow = Count;
    inflate::inputNext = whole ? s.deflate.data() : nullptr;
    inflate::inputEnd = whole ? s.deflate.data() + s.deflate.size() : nullptr;
    return Inflate() == InflateOk ? produced : 0;
}

void Finish(benchmark::State& state, const Stream& s, size_t got) {
    if (got != s.outputSize) state.SkipWithError("wrong output size");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(s.outputSize));
}

void OrbexWhole(benchmark::State& state, const Stream* s) {
    size_t got = 0;
    for (auto _ : state) benchmark::DoNotOptimize(got = RunInflate(*s, true));
    Finish(state, *s, got);
}
void OrbexBytes(benchmark::State& state, const Stream* s) {
    size_t got = 0;
    for (auto _ : state) benchmark::DoNotOptimize(got = RunInflate(*s, false));
    Finish(state, *s, got);
}

#if ORBEX_HAVE_ZLIB
size_t RunZlib(const Stream& s, bool byteAtATime) {
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = const_cast<uint8_t*>(s.deflate.data());
    z.next_out = output.data();
    z.avail_out = uInt(output.size());
    int r = Z_OK;
    if (!byteAtATime) {
        z.avail_in = uInt(s.deflate.size());
        r = ::inflate(&z, Z_FINISH);
    } else {
        while (r == Z_OK && z.total_in < s.deflate.size()) {
            z.avail_in = 1;
            r = ::inflate(&z, Z_NO_FLUSH);
        }
    }
    const size_t got = r == Z_STREAM_END ? z.total_out : 0;
    inflateEnd(&z);
    return got;
}
void ZlibWhole(benchmark::State& state, const Stream* s) {
    size_t got = 0;
    for (auto _ : state) benchmark::DoNotOptimize(got = RunZlib(*s, false));
    Finish(state, *s, got);
}
void ZlibBytes(benchmark::State& state, const Stream* s) {
    size_t got = 0;
    for (auto _ : state) benchmark::DoNotOptimize(got = RunZlib(*s, true));
    Finish(state, *s, got);
}
#endif

#if ORBEX_HAVE_LIBDEFLATE
void Libdeflate(benchmark::State& state, const Stream* s) {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    size_t got = 0;
    for (auto _ : state) {
        if (libdeflate_deflate_decompress(d, s->deflate.data(), s->deflate.size(), output.data(),
                                          output.size(), &got) != LIBDEFLATE_SUCCESS) {
            got = 0;
        }
        benchmark::DoNotOptimize(got);
    }
    libdeflate_free_decompressor(d);
    Finish(state, *s, got);
}
#endif

std::vector<bench::Ratio> Ratios() {
    std::vector<bench::Ratio> ratios;
    for (const char* name : bench::kImageNames) {
        const std::string n = std::string("/") + name;
        ratios.push_back({"Inflate" + n, "zlib" + n, 1.0});
        ratios.push_back({"Inflate/bytewise" + n, "zlib/bytewise" + n, 1.0});
        ratios.push_back({"Inflate" + n, "libdeflate" + n, 0.5});
    }
    return ratios;
}

void SetUp() {
    AllocBlock(window, kInflateWindowSize);
    for (const bench::PngFile& f : bench::BenchmarkImages()) {
        Stream s{f.name, bench::DeflateData(f.file)};
        s.outputSize = RunInflate(s, true);
        streams.push_back(std::move(s));
    }
    size_t largest = 0;
    for (const Stream& s : streams) largest = std::max(largest, s.outputSize);
    output.resize(largest);
    using benchmark::RegisterBenchmark;
    for (const Stream& s : streams) {
        const std::string n = "/" + s.name;
        RegisterBenchmark(("Inflate" + n).c_str(), OrbexWhole, &s);
        RegisterBenchmark(("Inflate/bytewise" + n).c_str(), OrbexBytes, &s);
#if ORBEX_HAVE_ZLIB
        RegisterBenchmark(("zlib" + n).c_str(), ZlibWhole, &s);
        RegisterBenchmark(("zlib/bytewise" + n).c_str(), ZlibBytes, &s);
#endif
#if ORBEX_HAVE_LIBDEFLATE
        RegisterBenchmark(("libdeflate" + n).c_str(), Libdeflate, &s);
#endif
    }
}

}  // namespace
}  // namespace orbex

int main(int argc, char** argv) {
    return orbex::bench::RunWithRatios(argc, argv, orbex::SetUp, orbex::Ratios());
}
