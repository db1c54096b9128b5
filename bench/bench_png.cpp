// LoadPng to 24 and 32 bits against libpng, libspng and stb_image decoding
// the same files to RGB and RGBA, each from a file already in memory.  Items
// are pixels.  The image with alpha goes to 24 bits through libpng's reader
// stripping the alpha (its simplified API would composite it).  The 16-bit
// files go through libpng's reader with png_set_scale_16, the exact
// narrowing LoadPng does by default (the simplified API would take the
// samples as linear light), and through libspng to RGB8 or RGBA8.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_png_images.h"
#include "bench_ratios.h"
#include "core/startup.h"
#include "device/image.h"
#include "formats/png.h"
#include "formats/stream.h"
#include "memory/memory.h"

#if ORBEX_HAVE_SPNG
#include <spng.h>
#endif
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include "stb_image.h"

namespace orbex {
namespace {

struct File {
    bench::PngFile png;
    Selector block = 0;  // the file in machine memory, for a memory stream
};
std::vector<File> files;
std::vector<uint8_t> output;

void Finish(benchmark::State& state, const File& f, bool ok) {
    if (!ok) state.SkipWithError("decode failed");
    state.SetItemsProcessed(int64_t(state.iterations()) * f.png.width * f.png.height);
}

// The image is allocated by the first load and kept by the later ones (same
// size), as the peers write into a buffer that exists already.
void Orbex(benchmark::State& state, const File* f, uint32_t depth) {
    Image image{};
    bool ok = true;
    for (auto _ : state) {
        MemoryStream stream;
        stream.Create({0, f->block}, int32_t(f->png.file.size()));
        ok &= LoadPng(stream, image, depth, 0) == kOk;
    }
    FreeImage(image);
    Finish(state, *f, ok);
}

bool LibpngDecode(const File& f, bool alpha) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, f.png.file.data(), f.png.file.size())) return false;
    image.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    const bool ok = png_image_finish_read(&image, nullptr, output.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}
// An image with an alpha channel to 24 bits: LoadPng drops the alpha, but
// the simplified API composites it onto a background, which is other work.
// libpng's own reader strips it instead, as LoadPng does.
struct MemoryReader {
    const uint8_t* data;
    size_t size, at;
};
void ReadFromMemory(png_structp png, png_bytep out, size_t n) {
    auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (r->at + n > r->size) png_error(png, "read past the end");
    std::memcpy(out, r->data + r->at, n);
    r->at += n;
}
bool LibpngRead(const File& f, bool stripAlpha) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    MemoryReader reader{f.png.file.data(), f.png.file.size(), 0};
    std::vector<png_bytep> rows(f.png.height);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, ReadFromMemory);
    png_read_info(png, info);
    if (stripAlpha) png_set_strip_alpha(png);
    if (png_get_bit_depth(png, info) == 16) png_set_scale_16(png);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t pitch = png_get_rowbytes(png, info);
    for (uint32_t y = 0; y < f.png.height; ++y) rows[y] = output.data() + y * pitch;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

void Libpng(benchmark::State& state, const File* f, bool alpha) {
    const bool strip = !alpha && f->png.name.starts_with("rgba");
    const bool reader = strip || f->png.name.ends_with("16");
    bool ok = true;
    for (auto _ : state) ok &= reader ? LibpngRead(*f, strip) : LibpngDecode(*f, alpha);
    Finish(state, *f, ok);
}

#if ORBEX_HAVE_SPNG
void Spng(benchmark::State& state, const File* f, bool alpha) {
    bool ok = true;
    for (auto _ : state) {
        spng_ctx* ctx = spng_ctx_new(0);
        spng_set_png_buffer(ctx, f->png.file.data(), f->png.file.size());
        const int format = alpha ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
        size_t size = 0;
        ok &= spng_decoded_image_size(ctx, format, &size) == 0 &&
              spng_decode_image(ctx, output.data(), std::min(size, output.size()), format, 0) == 0;
        spng_ctx_free(ctx);
    }
    Finish(state, *f, ok);
}
#endif

void Stb(benchmark::State& state, const File* f, bool alpha) {
    bool ok = true;
    for (auto _ : state) {
        int w = 0, h = 0, n = 0;
        uint8_t* pixels = stbi_load_from_memory(f->png.file.data(), int(f->png.file.size()), &w, &h, &n,
                                                alpha ? 4 : 3);
        ok &= pixels != nullptr;
        stbi_image_free(pixels);
    }
    Finish(state, *f, ok);
}

std::vector<bench::Ratio> Ratios() {
    std::vector<bench::Ratio> ratios;
    for (const char* name : bench::kImageNames) {
        for (const char* depth : {"24", "32"}) {
            const std::string n = std::string("/") + name + "/" + depth;
            ratios.push_back({"LoadPng" + n, "libpng" + n, 2.0});
            ratios.push_back({"LoadPng" + n, "spng" + n, 1.0});
            ratios.push_back({"LoadPng" + n, "stb_image" + n, 1.0});
        }
    }
    for (const char* name : bench::kSixteenBitNames) {
        const std::string n = std::string("/") + name + (std::string(name) == "rgba16" ? "/32" : "/24");
        ratios.push_back({"LoadPng" + n, "libpng" + n, 1.0});
        ratios.push_back({"LoadPng" + n, "spng" + n, 0.0});
    }
    return ratios;
}

// LoadPng narrows 16-bit samples as png_set_scale_16 does: the same bytes.
bool SameAsLibpng(const File& f, uint32_t depth) {
    Image image{};
    MemoryStream stream;
    stream.Create({0, f.block}, int32_t(f.png.file.size()));
    bool same = LoadPng(stream, image, depth, 0) == kOk && LibpngRead(f, false);
    const uint32_t rowBytes = f.png.width * depth / 8;
    for (uint32_t y = 0; same && y < f.png.height; ++y) {
        const uint8_t* row = HostPointer(Advance(ImagePixels(image), y * image.bytesPerLine), rowBytes);
        same = std::memcmp(row, output.data() + size_t(y) * rowBytes, rowBytes) == 0;
    }
    FreeImage(image);
    return same;
}

void SetUp() {
    StartOrbex();
    auto add = [](bench::PngFile& png) {
        File f{std::move(png)};
        AllocBlock(f.block, uint32_t(f.png.file.size()));
        std::memcpy(HostPointer({0, f.block}, uint32_t(f.png.file.size())), f.png.file.data(), f.png.file.size());
        files.push_back(std::move(f));
    };
    for (bench::PngFile& png : bench::BenchmarkImages()) add(png);
    for (bench::PngFile& png : bench::SixteenBitImages()) add(png);
    output.resize(640 * 480 * 4);
    for (const File& f : files) {
        if (f.png.name.ends_with("16") && !SameAsLibpng(f, f.png.name.starts_with("rgba") ? 32 : 24)) {
            std::fprintf(stderr, "%s: LoadPng and libpng give different bytes\n", f.png.name.c_str());
            std::exit(1);
        }
    }
    using benchmark::RegisterBenchmark;
    for (const File& f : files) {
        const bool sixteen = f.png.name.ends_with("16");
        for (uint32_t depth : {24u, 32u}) {
            if (sixteen && (depth == 32) != f.png.name.starts_with("rgba")) continue;
            const bool alpha = depth == 32;
            const std::string n = "/" + f.png.name + "/" + std::to_string(depth);
            RegisterBenchmark(("LoadPng" + n).c_str(), Orbex, &f, depth);
            RegisterBenchmark(("libpng" + n).c_str(), Libpng, &f, alpha);
#if ORBEX_HAVE_SPNG
            RegisterBenchmark(("spng" + n).c_str(), Spng, &f, alpha);
#endif
            if (!sixteen) RegisterBenchmark(("stb_image" + n).c_str(), Stb, &f, alpha);
        }
    }
}

}  // namespace
}  // namespace orbex

int main(int argc, char** argv) {
    return orbex::bench::RunWithRatios(argc, argv, orbex::SetUp, orbex::Ratios());
}
