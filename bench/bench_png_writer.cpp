// SavePng against libpng's writer (its defaults: zlib level 6, every filter
// tried on each row) and stbi_write_png, each writing the same 640 x 480
// RGB picture into memory: screenshots of the demos, the photo-like
// benchmark picture and its noisy form.  Items are pixels; each output's
// size is printed beside its ratio, and every Orbex file is decoded by
// libpng once and compared with the picture.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench_png_images.h"
#include "bench_ratios.h"
#include "device/image.h"
#include "formats/png_writer.h"
#include "formats/stream_collect.h"
#include "memory/memory.h"
#include "tests/support/reference_png.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"

namespace orbex {
namespace {

// Holds one picture twice because the writers want different layouts: libpng and stb read rgb,
// SavePng reads image. Add fills everything except image, which SetUp allocates and fills from rgb
// afterwards.
struct Picture {
    std::string name;
    uint32_t width = 0, height = 0;
    bench::Bytes rgb;  // rows of red, green, blue
    Image image{};     // the same, 24 bits (blue, green, red)
};
// The registered benchmarks keep pointers to these elements, so nothing may be added or removed
// once SetUp starts registering.
std::vector<Picture> pictures;
// File sizes in bytes, keyed by benchmark name such as "libpng/photo". SetUp fills it from untimed
// runs and SizeNote reads it.
std::map<std::string, size_t> sizes;

// Returns the file's size, or 0 on failure, which Bench turns into an error. Reserving the raw
// size, here and in RunLibpng, avoids regrowing the buffer as long as the file is no larger than
// the pixels.
size_t RunOrbex(const Picture& p) {
    CollectStream out;
    out.bytes.reserve(p.rgb.size());
    return SavePng(out, p.image) == kOk ? out.bytes.size() : 0;
}

size_t RunLibpng(const Picture& p) {
    bench::Bytes out;
    out.reserve(p.rgb.size());
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng hands over the file in pieces. The callback gets the vector back through the io
    // pointer and appends each piece, so out.size() is the whole file after png_write_end.
    png_set_write_fn(
        png, &out,
        [](png_structp s, png_bytep data, size_t n) {
            auto* b = static_cast<bench::Bytes*>(png_get_io_ptr(s));
            b->insert(b->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, p.width, p.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < p.height; ++y) png_write_row(png, p.rgb.data() + size_t(y) * p.width * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out.size();
}

size_t RunStb(const Picture& p) {
    int length = 0;
    // The returned buffer belongs to the caller, hence the free inside the timed run. length
    // starts at 0, so a call that leaves it unset counts as failed in Bench.
    unsigned char* file = stbi_write_png_to_mem(p.rgb.data(), int(p.width * 3), int(p.width), int(p.height), 3, &length);
    STBIW_FREE(file);
    return size_t(length);
}

template <size_t (*kRun)(const Picture&)>
void Bench(benchmark::State& state, const Picture* p) {
    size_t n = 0;
    for (auto _ : state) n = kRun(*p);
    if (n == 0) state.SkipWithError("failed");
    state.SetItemsProcessed(int64_t(state.iterations()) * p->width * p->height);
}

// A PNG that the reader cannot decode is left out without a message, so it gets no benchmark and
// no ratio.
void Add(const std::string& name, const bench::Bytes& png) {
    const auto rgb = testing::ReadRgbPng(png);
    if (!rgb) return;
    Picture p;
    p.name = name;
    p.width = uint32_t(rgb->width), p.height = uint32_t(rgb->height);
    p.rgb = rgb->rgb;
    pictures.push_back(std::move(p));
}

// The order matters: all pictures are added first, then their images are filled and sizes
// measured, and only then are pointers to them registered.
void SetUp() {
    const std::filesystem::path root = ORBEX_SOURCE_DIR;
    for (const char* shot : {"tubeview", "reliefview", "frondview", "text"}) {
        std::ifstream in(root / "docs" / (std::string(shot) + ".png"), std::ios::binary);
        Add(std::string("shot-") + shot, bench::Bytes(std::istreambuf_iterator<char>(in), {}));
    }
    Add("photo", bench::BenchmarkImages()[0].file);
    Add("noisy", bench::NoisyPhotoPng());
    for (Picture& p : pictures) {
        AllocImage(p.image, uint16_t(p.width), uint16_t(p.height), 24, 0, 0);
        for (uint32_t y = 0; y < p.height; ++y) {
            // Rows are located by bytesPerLine, which may be more than width * 3, while rgb is
            // packed without gaps.
            uint8_t* row = HostPointer(Advance(ImagePixels(p.image), y * p.image.bytesPerLine), p.width * 3);
            for (uint32_t x = 0; x < p.width; ++x) {
                const uint8_t* s = &p.rgb[(size_t(y) * p.width + x) * 3];
                // Swaps red and blue: 10, 20, 30 in rgb is stored as 30, 20, 10.
                row[3 * x] = s[2], row[3 * x + 1] = s[1], row[3 * x + 2] = s[0];
            }
        }
        CollectStream check;
        SavePng(check, p.image);
        const auto back = testing::ReadRgbPng(check.bytes);
        // A mismatch is only printed; the run goes on.
        if (!back || back->rgb != p.rgb) std::fprintf(stderr, "%s: SavePng's file decodes differently\n", p.name.c_str());
        sizes["SavePng/" + p.name] = check.bytes.size();
        sizes["libpng/" + p.name] = RunLibpng(p);
        sizes["stb/" + p.name] = RunStb(p);
        std::fprintf(stderr, "%-16s %u x %u\n", p.name.c_str(), p.width, p.height);
    }
    for (const Picture& p : pictures) {
        benchmark::RegisterBenchmark(("SavePng/" + p.name).c_str(), Bench<RunOrbex>, &p);
        benchmark::RegisterBenchmark(("libpng/" + p.name).c_str(), Bench<RunLibpng>, &p);
        benchmark::RegisterBenchmark(("stb/" + p.name).c_str(), Bench<RunStb>, &p);
    }
}

std::string SizeNote(const std::string& a, const std::string& b) {
    char note[96];
    // For sizes 300000 and 400000 the note reads "size 300000 / 400000 = 0.750". A second size of
    // 0 is divided by as 1.
    std::snprintf(note, sizeof note, "size %zu / %zu = %.3f", sizes[a], sizes[b],
                  double(sizes[a]) / double(sizes[b] ? sizes[b] : 1));
    return note;
}

// Goals: at least libpng's speed with a file no larger, twice stb's speed.
std::vector<bench::Ratio> Ratios() {
    std::vector<bench::Ratio> ratios;
    for (const Picture& p : pictures) {
        const std::string ours = "SavePng/" + p.name;
        ratios.push_back({ours, "libpng/" + p.name, 1.0, SizeNote(ours, "libpng/" + p.name)});
        ratios.push_back({ours, "stb/" + p.name, 2.0, SizeNote(ours, "stb/" + p.name)});
    }
    return ratios;
}

}  // namespace
}  // namespace orbex

int main(int argc, char** argv) {
    // The fixed list is empty because the names depend on which pictures SetUp loaded; Ratios is
    // called after it.
    return orbex::bench::RunWithRatios(argc, argv, orbex::SetUp, {}, orbex::Ratios);
}
