// pngdecode FILE DEPTH OUT.pam [FLAGS]
//
// Starts the library on a headless machine, loads FILE with LoadPng at DEPTH
// (8, 15, 16, 24 or 32) and FLAGS (default 0), and writes the image as a PAM
// file: 8-bit RGB, or RGB_ALPHA when the image has the alpha flag.  8-bit
// and smaller images are written through their palette, 15- and 16-bit ones
// widened the way the library widens channels.  On failure it prints the
// error code and its message on standard error and exits with status 1.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/startup.h"
#include "device/image.h"
#include "formats/png.h"
#include "formats/stream.h"
#include "machine/machine.h"
#include "pixel/color.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: pngdecode FILE DEPTH OUT.pam [FLAGS]\n"
                         "  DEPTH: 8, 15, 16, 24 or 32; FLAGS: LoadPng flags (default 0)\n");
    return 2;
}

struct Rgba {
    uint8_t r, g, b, a;
};

// One pixel of the image as red, green, blue and opacity.
Rgba PixelAt(const orbex::Image& image, const uint8_t* row, const uint8_t* palette, uint32_t x) {
    uint32_t v = 0;
    if (image.depth <= 8) {
        const uint32_t bit = x * image.depth;
        const uint32_t index = (row[bit >> 3] >> (8 - image.depth - (bit & 7))) & ((1u << image.depth) - 1);
        if (palette == nullptr) return {0, 0, 0, 255};
        std::memcpy(&v, palette + 4 * index, 4);
        return {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), 255};
    }
    std::memcpy(&v, row + x * image.bytesPerPixel, image.bytesPerPixel);
    orbex::RgbTriple t{};
    if (image.depth == 15) orbex::UnpackColor15(v, t);
    if (image.depth == 16) orbex::UnpackColor16(v, t);
    if (image.depth >= 24) orbex::UnpackColor24(v, t);
    return {t.red, t.green, t.blue, uint8_t(image.depth == 32 ? v >> 24 : 255)};
}

bool WritePam(const orbex::Image& image, const char* path) {
    const bool alpha = (image.flags & orbex::ImageAlpha) != 0;
    std::ofstream out(path, std::ios::binary);
    out << "P7\nWIDTH " << image.width << "\nHEIGHT " << image.height << "\nDEPTH " << (alpha ? 4 : 3)
        << "\nMAXVAL 255\nTUPLTYPE " << (alpha ? "RGB_ALPHA" : "RGB") << "\nENDHDR\n";
    const uint8_t* palette = nullptr;
    if (image.flags & orbex::ImagePaletted) {
        palette = orbex::HostPointer({image.paletteOffset, image.memory}, 4u << image.depth);
    }
    std::vector<char> line;
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = orbex::HostPointer(
            orbex::Advance(orbex::ImagePixels(image), y * image.bytesPerLine), image.bytesPerLine);
        line.clear();
        for (uint32_t x = 0; x < image.width; ++x) {
            const Rgba p = PixelAt(image, row, palette, x);
            line.insert(line.end(), {char(p.r), char(p.g), char(p.b)});
            if (alpha) line.push_back(char(p.a));
        }
        out.write(line.data(), std::streamsize(line.size()));
    }
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) return Usage();
    const uint32_t depth = uint32_t(std::strtoul(argv[2], nullptr, 10));
    if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32) return Usage();
    const uint32_t flags = argc == 5 ? uint32_t(std::strtoul(argv[4], nullptr, 0)) : 0;
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "pngdecode: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});

    orbex::machine::Config config = orbex::machine::Config::FromEnvironment();
    config.display = "headless";
    config.captureConsole = true;  // the start-up lines are not the tool's output
    config.stdinText = "\n";
    orbex::machine::Boot(config);
    orbex::StartOrbex();

    orbex::MemoryStream stream;
    stream.Create({0, 0}, int32_t(file.size()));
    if (!file.empty() && stream.base.selector != 0) {
        std::memcpy(orbex::HostPointer(stream.base, uint32_t(file.size())), file.data(), file.size());
    }
    orbex::Image image{};
    // A file larger than the machine's memory leaves the stream empty: that
    // is the memory's fault, not the file's.
    const bool noRoom = !file.empty() && stream.base.selector == 0;
    const orbex::ErrorCode result =
        noRoom ? orbex::kErrorOutOfMemory : orbex::LoadPng(stream, image, depth, flags);
    if (result != orbex::kOk) {
        const std::string message(orbex::ErrorMessage(result));
        std::fprintf(stderr, "pngdecode: error 0x%04X: %s\n", result, message.c_str());
        orbex::machine::Shutdown();
        return 1;
    }
    const bool written = WritePam(image, argv[3]);
    orbex::FreeImage(image);
    orbex::machine::Shutdown();
    if (!written) {
        std::fprintf(stderr, "pngdecode: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
