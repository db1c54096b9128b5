// Deflate against zlib's deflate and libdeflate at levels 1, 6 and 9 on
// the image data (filtered rows, as a PNG writer hands them over) of the
// demos' pictures, screenshots of the demos, the photo-like benchmark
// picture and its noisy form.  Items are input bytes.
//
// Every side compresses into memory of its own; Orbex through a stream into
// a buffer reserved once, as a file stream would take it.  Each output's size
// is printed beside its ratio (Orbex over peer, below 1: smaller), and every
// Orbex output is inflated by zlib once and compared with the input.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench_png_images.h"
#include "bench_ratios.h"
#include "formats/deflate.h"
#include "formats/stream_collect.h"
#include "memory/memory.h"

#if ORBEX_HAVE_ZLIB
#include <zlib.h>
#endif
#if ORBEX_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace orbex {
namespace {

// Times one-shot raw deflate compression of the same inputs by Orbex, zlib and libdeflate, and
// sets their output sizes side by side. The setup step loads the inputs, sizes the two shared
// output buffers, compresses each input once per level to record its size, then registers the
// timed runs. Those runs keep pointers to the inputs, and the ratio step looks sizes up by
// benchmark name, so both depend on the setup having finished. Zero stands for a failed
// compression throughout.
struct Input {
    std::string name;
    bench::Bytes raw;
};
// Registered benchmarks hold addresses of these elements, so nothing may be added or removed once
// registration begins.
std::vector<Input> inputs;
std::map<std::string, size_t> sizes;  // by benchmark name
// The peers write over output, whose size is their limit; orbexOutput instead keeps reserved
// capacity that is lent to the stream for each run.
bench::Bytes output, orbexOutput;
constexpr int kLevels[] = {1, 6, 9};

// A file that cannot be opened gives an empty result, not an error.
bench::Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return bench::Bytes(std::istreambuf_iterator<char>(in), {});
}

#if ORBEX_HAVE_ZLIB
// Window bits of -15 select raw deflate, without zlib header or checksum. The output is fixed at
// 32 MiB: a damaged stream, or one that decodes to more, does not reach Z_STREAM_END and comes
// back empty.
bench::Bytes RawInflate(const bench::Bytes& stream) {
    bench::Bytes out(32u << 20);
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = const_cast<uint8_t*>(stream.data());
    z.avail_in = uInt(stream.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int r = ::inflate(&z, Z_FINISH);
    out.resize(r == Z_STREAM_END ? z.total_out : 0);
    inflateEnd(&z);
    return out;
}
// A picture file's image data as the writer filtered it.
bench::Bytes FilteredRows(const bench::Bytes& png) { return RawInflate(bench::DeflateData(png)); }
#endif

// Into the output buffer's reserved memory: no allocation per run.
size_t RunOrbex(const Input& in, int level) {
    // Clearing drops the previous run's bytes but keeps the capacity, which the swap hands to the
    // stream. The second swap comes before the result is tested, so the buffer returns even after
    // a failure.
    CollectStream s;
    orbexOutput.clear();
    s.bytes.swap(orbexOutput);
    const ErrorCode r = Deflate(in.raw.data(), uint32_t(in.raw.size()), s, level, kDeflateRaw);
    s.bytes.swap(orbexOutput);
    return r == kOk ? orbexOutput.size() : 0;
}
void Orbex(benchmark::State& state, const Input* in, int level) {
    size_t n = 0;
    for (auto _ : state) n = RunOrbex(*in, level);
    // Only the last run's size is tested, after the loop.
    if (n == 0) state.SkipWithError("failed");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(in->raw.size()));
}

#if ORBEX_HAVE_ZLIB
// The state is set up and torn down within each call, so the timing includes both. Z_FINISH in a
// single call succeeds only if the whole stream fits in output; otherwise the result is 0.
size_t RunZlib(const Input& in, int level) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    z.next_in = const_cast<uint8_t*>(in.raw.data());
    z.avail_in = uInt(in.raw.size());
    z.next_out = output.data();
    z.avail_out = uInt(output.size());
    const int r = ::deflate(&z, Z_FINISH);
    const size_t n = r == Z_STREAM_END ? z.total_out : 0;
    deflateEnd(&z);
    return n;
}
void Zlib(benchmark::State& state, const Input* in, int level) {
    size_t n = 0;
    for (auto _ : state) n = RunZlib(*in, level);
    if (n == 0) state.SkipWithError("failed");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(in->raw.size()));
}
#endif

#if ORBEX_HAVE_LIBDEFLATE
void Libdeflate(benchmark::State& state, const Input* in, int level) {
    // One compressor serves all iterations, so its allocation stays outside the timed loop, unlike
    // zlib's state.
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    size_t n = 0;
    // Returns 0 when the compressed data does not fit in output.
    for (auto _ : state) n = libdeflate_deflate_compress(c, in->raw.data(), in->raw.size(), output.data(), output.size());
    libdeflate_free_compressor(c);
    if (n == 0) state.SkipWithError("failed");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(in->raw.size()));
}
#endif

// Gives for example "zlib/6/photo". Registration, the size table and the ratios must all use this
// form, or their lookups miss each other.
std::string Name(const char* who, int level, const std::string& input) {
    return std::string(who) + "/" + std::to_string(level) + "/" + input;
}

// The note is empty if either side has no recorded size, as when a library is not built in, or if
// the peer's size is 0, which would divide by zero. Sizes 900 and 1000 give "size 900 / 1000 =
// 0.900".
std::string SizeNote(const std::string& orbex, const std::string& peer) {
    const auto a = sizes.find(orbex), b = sizes.find(peer);
    if (a == sizes.end() || b == sizes.end() || b->second == 0) return {};
    char note[96];
    std::snprintf(note, sizeof note, "size %zu / %zu = %.3f", a->second, b->second,
                  double(a->second) / double(b->second));
    return note;
}

// Without zlib no inputs are loaded, so nothing is registered and there are no ratios.
void SetUp() {
#if ORBEX_HAVE_ZLIB
    const std::filesystem::path root = ORBEX_SOURCE_DIR;
    for (const char* picture : {"map01", "map08", "bumpimg", "bumpchn", "orbexsm2"})
        inputs.push_back({picture, FilteredRows(ReadFile(root / "images" / (std::string(picture) + ".png")))});
    for (const char* shot : {"tubeview", "reliefview", "frondview", "text"})
        inputs.push_back({std::string("shot-") + shot, FilteredRows(ReadFile(root / "docs" / (std::string(shot) + ".png")))});
    inputs.push_back({"photo", FilteredRows(bench::BenchmarkImages()[0].file)});
    inputs.push_back({"noisy", FilteredRows(bench::NoisyPhotoPng())});
#endif
    size_t largest = 0;
    for (const Input& in : inputs) largest = std::max(largest, in.raw.size());
    // Leaves room for data that grows when compressed: a largest input of 921600 bytes gives
    // 921600 + 115200 + 1024 = 1037824.
    output.resize(largest + largest / 8 + 1024);
    orbexOutput.reserve(output.size());
    for (const Input& in : inputs) {
        for (int level : kLevels) {
            sizes[Name("Deflate", level, in.name)] = RunOrbex(in, level);
#if ORBEX_HAVE_ZLIB
            const bench::Bytes& ours = orbexOutput;
            // Must come before the next Orbex run, which overwrites the buffer that ours refers
            // to. A mismatch is only reported; the benchmarks still run.
            if (RawInflate(ours) != in.raw) std::fprintf(stderr, "%s level %d: Deflate output differs\n", in.name.c_str(), level);
            sizes[Name("zlib", level, in.name)] = RunZlib(in, level);
#endif
#if ORBEX_HAVE_LIBDEFLATE
            libdeflate_compressor* c = libdeflate_alloc_compressor(level);
            sizes[Name("libdeflate", level, in.name)] =
                libdeflate_deflate_compress(c, in.raw.data(), in.raw.size(), output.data(), output.size());
            libdeflate_free_compressor(c);
#endif
        }
        std::fprintf(stderr, "%-16s %8zu bytes\n", in.name.c_str(), in.raw.size());
    }
    using benchmark::RegisterBenchmark;
    // Iterates by reference because the address of each element is stored; a copy would be gone
    // before the benchmarks run.
    for (const Input& in : inputs) {
        for (int level : kLevels) {
            RegisterBenchmark(Name("Deflate", level, in.name).c_str(), Orbex, &in, level);
#if ORBEX_HAVE_ZLIB
            RegisterBenchmark(Name("zlib", level, in.name).c_str(), Zlib, &in, level);
#endif
#if ORBEX_HAVE_LIBDEFLATE
            RegisterBenchmark(Name("libdeflate", level, in.name).c_str(), Libdeflate, &in, level);
#endif
        }
    }
}

// Speed goals: level 1 at 1.5 x zlib's, 6 at zlib's, libdeflate's 6 at 0.8.
std::vector<bench::Ratio> Ratios() {
    std::vector<bench::Ratio> ratios;
    for (const Input& in : inputs) {
        for (int level : kLevels) {
            const std::string ours = Name("Deflate", level, in.name);
            // Level 9 gets 0, which means the pair is reported without a goal.
            const double zlibGoal = level == 1 ? 1.5 : level == 6 ? 1.0 : 0.0;
            ratios.push_back({ours, Name("zlib", level, in.name), zlibGoal, SizeNote(ours, Name("zlib", level, in.name))});
            if (level == 6)
                ratios.push_back({ours, Name("libdeflate", level, in.name), 0.8,
                                  SizeNote(ours, Name("libdeflate", level, in.name))});
        }
    }
    return ratios;
}

}  // namespace
}  // namespace orbex

int main(int argc, char** argv) {
    // Ratios is passed as a function because calling it here would find the inputs and sizes still
    // empty.
    return orbex::bench::RunWithRatios(argc, argv, orbex::SetUp, {}, orbex::Ratios);
}
