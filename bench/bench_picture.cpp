// LoadBmp and LoadTga against stb_image, each decoding the same 640 x 480
// file from memory: to 24 bits (stb_image: RGB) and, for the files with
// alpha, to 32 bits (RGBA).  Items are pixels.  Before the runs every file
// is decoded by both and compared pixel for pixel.  RLE BMP files, which
// stb_image does not read, are timed alone.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_png_images.h"
#include "bench_ratios.h"
#include "core/startup.h"
#include "device/image.h"
#include "formats/picture.h"
#include "formats/stream.h"
#include "memory/memory.h"
#include "tests/support/picture_writer.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#include "stb_image.h"

namespace orbex {
namespace {

using Loader = ErrorCode (*)(Stream&, Image&, uint32_t, uint32_t);

struct File {
    std::string name;
    Loader load;
    uint32_t depth;  // 24, or 32 for a file with alpha
    bool peer;       // stb_image reads it
    testing::PictureBytes bytes;
    Selector block = 0;
};
std::vector<File> files;
constexpr uint32_t kWidth = 640, kHeight = 480;

// The benchmark photo with an opacity ramp, as 0xAARRGGBB, and as indices
// into a 6 x 7 x 6 colour cube.
testing::Picture Photo() {
    testing::Picture p;
    p.width = kWidth, p.height = kHeight;
    for (int i = 0; i < 252; ++i) p.palette.push_back(uint32_t(i / 42 * 51) << 16 | uint32_t(i / 6 % 7 * 42) << 8 | uint32_t(i % 6 * 51));
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            const uint32_t r = bench::Photo(x, y, 0), g = bench::Photo(x, y, 1), b = bench::Photo(x, y, 2);
            p.argb.push_back(std::min<uint32_t>(255, (x + y) / 3) << 24 | r << 16 | g << 8 | b);
            p.index.push_back(uint8_t(r * 5 / 255 * 42 + g * 6 / 255 * 6 + b * 5 / 255));
        }
    }
    return p;
}

void Finish(benchmark::State& state, bool ok) {
    if (!ok) state.SkipWithError("decode failed");
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

// The image is allocated by the first load and kept by the later ones, as
// stb_image's output goes to memory the allocator has at hand.
void Orbex(benchmark::State& state, const File* f) {
    Image image{};
    bool ok = true;
    for (auto _ : state) {
        MemoryStream stream;
        stream.Create({0, f->block}, int32_t(f->bytes.size()));
        ok &= f->load(stream, image, f->depth, kPngAlphaTo32) == kOk;
    }
    FreeImage(image);
    Finish(state, ok);
}

void Stb(benchmark::State& state, const File* f) {
    bool ok = true;
    for (auto _ : state) {
        int w = 0, h = 0, n = 0;
        uint8_t* pixels = stbi_load_from_memory(f->bytes.data(), int(f->bytes.size()), &w, &h, &n, int(f->depth / 8));
        ok &= pixels != nullptr;
        stbi_image_free(pixels);
    }
    Finish(state, ok);
}

// Both sides give the same pixels (blue, green, red[, alpha] and red,
// green, blue[, alpha]).
bool SameAsPeer(const File& f) {
    Image image{};
    MemoryStream stream;
    stream.Create({0, f.block}, int32_t(f.bytes.size()));
    if (f.load(stream, image, f.depth, kPngAlphaTo32) != kOk) return false;
    int w = 0, h = 0, n = 0;
    const unsigned size = f.depth / 8;
    uint8_t* pixels = stbi_load_from_memory(f.bytes.data(), int(f.bytes.size()), &w, &h, &n, int(size));
    bool same = pixels != nullptr && uint32_t(w) == image.width && uint32_t(h) == image.height;
    for (uint32_t y = 0; same && y < kHeight; ++y) {
        const uint8_t* row = HostPointer(Advance(ImagePixels(image), y * image.bytesPerLine), image.bytesPerLine);
        for (uint32_t x = 0; same && x < kWidth; ++x) {
            const uint8_t* a = row + x * size;
            const uint8_t* b = pixels + (size_t(y) * kWidth + x) * size;
            same = a[0] == b[2] && a[1] == b[1] && a[2] == b[0] && (size == 3 || a[3] == b[3]);
        }
    }
    stbi_image_free(pixels);
    FreeImage(image);
    return same;
}

testing::BmpLayout Bmp(unsigned bits, uint32_t compression = 0, uint32_t header = 40) {
    testing::BmpLayout s;
    s.bits = bits, s.compression = compression, s.headerSize = header;
    if (bits == 32) s.masks[0] = 0xFF0000, s.masks[1] = 0xFF00, s.masks[2] = 0xFF, s.masks[3] = 0xFF000000u;
    return s;
}
testing::TgaLayout Tga(uint8_t type, unsigned bits) {
    testing::TgaLayout s;
    s.type = type, s.bits = bits, s.attributeBits = bits == 32 ? 8 : 0;
    return s;
}

std::vector<bench::Ratio> Ratios() {
    std::vector<bench::Ratio> ratios;
    for (const File& f : files) {
        if (f.peer) ratios.push_back({"Orbex/" + f.name, "stb_image/" + f.name, 1.0});
    }
    return ratios;
}

void SetUp() {
    StartOrbex();
    const testing::Picture photo = Photo();
    files = {
        {"bmp24", LoadBmp, 24, true, testing::WriteBmp(photo, Bmp(24))},
        {"bmp32", LoadBmp, 32, true, testing::WriteBmp(photo, Bmp(32, 3, 124))},
        {"bmp8", LoadBmp, 24, true, testing::WriteBmp(photo, Bmp(8))},
        {"bmp-rle8", LoadBmp, 24, false, testing::WriteBmp(photo, Bmp(8, 1))},
        {"tga24", LoadTga, 24, true, testing::WriteTga(photo, Tga(2, 24))},
        {"tga32", LoadTga, 32, true, testing::WriteTga(photo, Tga(2, 32))},
        {"tga-rle24", LoadTga, 24, true, testing::WriteTga(photo, Tga(10, 24))},
        {"tga8", LoadTga, 24, true, testing::WriteTga(photo, Tga(1, 8))},
    };
    using benchmark::RegisterBenchmark;
    for (File& f : files) {
        AllocBlock(f.block, uint32_t(f.bytes.size()));
        std::memcpy(HostPointer({0, f.block}, uint32_t(f.bytes.size())), f.bytes.data(), f.bytes.size());
        if (f.peer && !SameAsPeer(f)) {
            std::fprintf(stderr, "%s: Orbex and stb_image decode different pixels\n", f.name.c_str());
            std::exit(1);
        }
        RegisterBenchmark(("Orbex/" + f.name).c_str(), Orbex, &f);
        if (f.peer) RegisterBenchmark(("stb_image/" + f.name).c_str(), Stb, &f);
    }
}

}  // namespace
}  // namespace orbex

int main(int argc, char** argv) {
    return orbex::bench::RunWithRatios(argc, argv, orbex::SetUp, {}, orbex::Ratios);
}
