// Inflate against zlib's inflate and libdeflate on the image data of the
// benchmark PNGs (raw deflate streams), a noisy photo that compresses
// little, and a large mixed input; whole and one byte per call.  Items are
// decompressed bytes.
//
// Every decoder writes its output to a buffer of its own, as a caller would
// use it: Orbex's InflateInto and the peers straight into it, and Orbex's
// window decode (the streaming form) through a flush that copies out what
// it is handed.  Every run checks every output byte against the raw data.
#include <algorithm>
#include <cstdio>
#include <cstring>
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
    bench::Bytes raw;  // what the stream decodes to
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
// The flush copies the window's bytes out, as a decoder of a file would.
size_t produced;
const uint8_t* windowHost = nullptr;
uint16_t CopyOut(uint16_t n) {
    if (produced + n > output.size()) return 0x1005;
    std::memcpy(output.data() + produced, windowHost, n);
    produced += n;
    return 0;
}

// Into the output buffer directly, the whole stream in memory.
size_t RunInflateInto(const Stream& s) {
    source = &s.deflate;
    sourcePos = s.deflate.size();
    inflate::NextInputByte = NextByte;
    inflate::inputNext = s.deflate.data();
    inflate::inputEnd = s.deflate.data() + s.deflate.size();
    size_t written = 0;
    return InflateInto(output.data(), output.size(), written) == InflateOk ? written : 0;
}

size_t RunInflate(const Stream& s, bool whole) {
    source = &s.deflate;
    sourcePos = whole ? s.deflate.size() : 0;
    produced = 0;
    inflate::window = {0, window};
    inflate::NextInputByte = NextByte;
    inflate::FlushWindow = CopyOut;
    inflate::inputNext = whole ? s.deflate.data() : nullptr;
    inflate::inputEnd = whole ? s.deflate.data() + s.deflate.size() : nullptr;
    return Inflate() == InflateOk ? produced : 0;
}

// Every output byte, inside the timed loop like the decode it checks.
bool Matches(const Stream& s, size_t got) {
    return got == s.raw.size() && std::memcmp(output.data(), s.raw.data(), got) == 0;
}

void Finish(benchmark::State& state, const Stream& s, bool ok) {
    if (!ok) state.SkipWithError("wrong output");
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(s.outputSize));
}

void OrbexWhole(benchmark::State& state, const Stream* s) {
    bool ok = true;
    for (auto _ : state) ok &= Matches(*s, RunInflateInto(*s));
    Finish(state, *s, ok);
}
void OrbexWindow(benchmark::State& state, const Stream* s) {
    bool ok = true;
    for (auto _ : state) ok &= Matches(*s, RunInflate(*s, true));
    Finish(state, *s, ok);
}
void OrbexBytes(benchmark::State& state, const Stream* s) {
    bool ok = true;
    for (auto _ : state) ok &= Matches(*s, RunInflate(*s, false));
    Finish(state, *s, ok);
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
    bool ok = true;
    for (auto _ : state) ok &= Matches(*s, RunZlib(*s, false));
    Finish(state, *s, ok);
}
void ZlibBytes(benchmark::State& state, const Stream* s) {
    bool ok = true;
    for (auto _ : state) ok &= Matches(*s, RunZlib(*s, true));
    Finish(state, *s, ok);
}
#endif

#if ORBEX_HAVE_LIBDEFLATE
void Libdeflate(benchmark::State& state, const Stream* s) {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    bool ok = true;
    for (auto _ : state) {
        size_t got = 0;
        if (libdeflate_deflate_decompress(d, s->deflate.data(), s->deflate.size(), output.data(),
                                          output.size(), &got) != LIBDEFLATE_SUCCESS) {
            got = 0;
        }
        ok &= Matches(*s, got);
    }
    libdeflate_free_decompressor(d);
    Finish(state, *s, ok);
}
#endif

// The streams beside the images: a photo whose sensor noise leaves little
// to compress (about 1.6 : 1), 4 MB of mixed data (photo rows, text, noise
// and runs) in one stream, and four made mostly of matches: a posterised
// photo's filtered rows (about 6.8 : 1), text at level 9, a noise block
// repeated from 30000 bytes back, and the noisy photo's raw pixels at
// zlib's default level.
constexpr const char* kExtraNames[] = {"noisy", "mixed4m", "smooth", "text9", "repeat", "noisyraw"};

#if ORBEX_HAVE_ZLIB
bench::Bytes RawDeflate(const bench::Bytes& raw, int level = 6) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    bench::Bytes out(deflateBound(&z, uLong(raw.size())));
    z.next_in = const_cast<uint8_t*>(raw.data());
    z.avail_in = uInt(raw.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

bench::Bytes MixedData(size_t bytes) {
    static const char kText[] =
        "The quick brown fox jumps over the lazy dog; pack my box with five dozen liquor jugs. ";
    bench::Bytes raw;
    raw.reserve(bytes);
    uint32_t x = 0;
    while (raw.size() < bytes) {
        const uint32_t kind = bench::Hash(x) % 4, run = 4096 + bench::Hash(x + 1) % 8192;
        for (uint32_t i = 0; i < run && raw.size() < bytes; ++i, ++x) {
            switch (kind) {
                case 0: raw.push_back(bench::Photo(x % 640, x / 640 % 480, int(x % 3))); break;
                case 1: raw.push_back(uint8_t(kText[x % (sizeof kText - 1)])); break;
                case 2: raw.push_back(uint8_t(bench::Hash(x))); break;
                default: raw.push_back(uint8_t(x / 512)); break;
            }
        }
    }
    return raw;
}

// The photo in steps of 21 levels, each row stored as its differences from
// the pixel before (the PNG "sub" filter with its filter byte): long runs of
// small repeating values, which zlib turns into short, close matches.
bench::Bytes SmoothPhoto() {
    constexpr int kStep = 21;
    bench::Bytes raw;
    for (uint32_t y = 0; y < 480; ++y) {
        raw.push_back(1);
        uint8_t before[3] = {};
        for (uint32_t x = 0; x < 640; ++x)
            for (int c = 0; c < 3; ++c) {
                const uint8_t v = uint8_t(bench::Photo(x, y, c) / kStep * kStep);
                raw.push_back(uint8_t(v - before[c]));
                before[c] = v;
            }
    }
    return raw;
}

// 1 MB of words drawn from a small vocabulary, in sentences.
bench::Bytes WordText() {
    static const char* const kWords[] = {
        "the", "of", "and", "to", "in", "a", "is", "that", "for", "it", "as", "was", "with",
        "be", "by", "on", "not", "he", "this", "are", "or", "his", "from", "at", "which",
        "but", "have", "an", "had", "they", "you", "were", "their", "one", "all", "we",
        "can", "her", "has", "there", "been", "if", "more", "when", "will", "would", "who",
        "so", "no", "window", "picture", "colour", "screen", "memory", "palette", "decoder"};
    constexpr uint32_t kCount = sizeof kWords / sizeof kWords[0];
    bench::Bytes raw;
    for (uint32_t i = 0; raw.size() < (1u << 20); ++i) {
        const uint32_t h = bench::Hash(i);
        const char* w = kWords[h % kCount];
        raw.insert(raw.end(), w, w + std::strlen(w));
        raw.push_back(uint8_t(h % 11 == 0 ? '.' : ' '));
        if (h % 11 == 0) raw.push_back(h % 7 == 0 ? '\n' : ' ');
    }
    return raw;
}

// A 30000-byte block of noise, then 2 MB that repeat it with one byte in
// 4096 changed: matches of the longest length from near the window's end.
bench::Bytes LongRepeat() {
    constexpr uint32_t kBlock = 30000;
    bench::Bytes raw;
    for (uint32_t i = 0; i < kBlock; ++i) raw.push_back(uint8_t(bench::Hash(i)));
    for (uint32_t i = kBlock; raw.size() < (2u << 20); ++i)
        raw.push_back(i % 4096 == 0 ? uint8_t(bench::Hash(i)) : raw[i - kBlock]);
    return raw;
}
#endif

std::vector<bench::Ratio> Ratios() {
    std::vector<bench::Ratio> ratios;
    std::vector<std::string> names(std::begin(bench::kImageNames), std::end(bench::kImageNames));
    names.insert(names.end(), std::begin(kExtraNames), std::end(kExtraNames));
    for (const std::string& name : names) {
        const std::string n = "/" + name;
        ratios.push_back({"Inflate" + n, "zlib" + n, 1.0});
        ratios.push_back({"Inflate/window" + n, "zlib" + n, 1.0});
        ratios.push_back({"Inflate/bytewise" + n, "zlib/bytewise" + n, 1.0});
        ratios.push_back({"Inflate" + n, "libdeflate" + n, 0.5});
    }
    return ratios;
}

void SetUp() {
    AllocBlock(window, kInflateWindowSize);
    windowHost = HostPointer({0, window}, kInflateWindowSize);
    for (const bench::PngFile& f : bench::BenchmarkImages())
        streams.push_back({f.name, bench::DeflateData(f.file)});
#if ORBEX_HAVE_ZLIB
    streams.push_back({"noisy", bench::DeflateData(bench::NoisyPhotoPng())});
    const bench::Bytes mixed = MixedData(4u << 20);
    streams.push_back({"mixed4m", RawDeflate(mixed), mixed});
    const bench::Bytes smooth = SmoothPhoto(), text = WordText(), repeat = LongRepeat();
    streams.push_back({"smooth", RawDeflate(smooth), smooth});
    streams.push_back({"text9", RawDeflate(text, 9), text});
    streams.push_back({"repeat", RawDeflate(repeat), repeat});
    const bench::Bytes noisy = bench::NoisyPhotoPixels();
    streams.push_back({"noisyraw", RawDeflate(noisy), noisy});
#endif
    // The raw data, once, from the reference decoder where there is one.
    output.resize(8u << 20);
    for (Stream& s : streams) {
#if ORBEX_HAVE_ZLIB
        if (s.raw.empty()) {
            const size_t got = RunZlib(s, false);
            s.raw.assign(output.begin(), output.begin() + long(got));
        }
#else
        if (s.raw.empty()) {
            const size_t got = RunInflate(s, true);
            s.raw.assign(output.begin(), output.begin() + long(got));
        }
#endif
        s.outputSize = s.raw.size();
        if (!Matches(s, RunInflate(s, true))) std::fprintf(stderr, "%s: Inflate differs\n", s.name.c_str());
        if (!Matches(s, RunInflateInto(s))) std::fprintf(stderr, "%s: InflateInto differs\n", s.name.c_str());
        std::fprintf(stderr, "%-10s %8zu bytes, compressed %.2f : 1\n", s.name.c_str(), s.raw.size(),
                     double(s.raw.size()) / double(s.deflate.size()));
    }
    using benchmark::RegisterBenchmark;
    for (const Stream& s : streams) {
        const std::string n = "/" + s.name;
        RegisterBenchmark(("Inflate" + n).c_str(), OrbexWhole, &s);
        RegisterBenchmark(("Inflate/window" + n).c_str(), OrbexWindow, &s);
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
