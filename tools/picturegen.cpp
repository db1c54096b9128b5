// picturegen: writes small BMP, TGA and PCX files, one of each variant the
// loaders read, from one generated picture.
//
//   picturegen [output-directory]
//
// The files (default directory: tests/data/pictures/) are the committed
// samples that picdecode's test decodes and the fuzz targets start from:
// 23 x 9 pixels (an odd width, so rows are padded), made by the tests'
// picture writer, the same bytes on every run.  Exit code: 0 when every
// file was written, 1 when one could not be, 2 for a wrong command line.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "machine/output_file.h"
#include "tests/support/picture_writer.h"

namespace {

using orbex::testing::BmpLayout;
using orbex::testing::PcxLayout;
using orbex::testing::Picture;
using orbex::testing::PictureBytes;
using orbex::testing::TgaLayout;

struct File {
    std::string name;
    PictureBytes bytes;
};

BmpLayout Bmp(uint32_t header, unsigned bits, uint32_t compression = 0, std::vector<uint32_t> masks = {},
            bool topDown = false) {
    BmpLayout s;
    s.headerSize = header, s.bits = bits, s.compression = compression, s.topDown = topDown;
    for (size_t i = 0; i < masks.size(); ++i) s.masks[i] = masks[i];
    return s;
}

TgaLayout Tga(uint8_t type, unsigned bits, unsigned mapBits = 24, bool topDown = false, uint8_t attributes = 0) {
    TgaLayout s;
    s.type = type, s.bits = bits, s.mapBits = mapBits, s.topDown = topDown, s.attributeBits = attributes;
    return s;
}

PcxLayout Pcx(unsigned bits, unsigned planes) {
    PcxLayout s;
    s.bits = bits, s.planes = planes;
    return s;
}

std::vector<File> Files() {
    using orbex::testing::MakePicture;
    const uint32_t w = 23, h = 9;
    auto bmp = [&](const BmpLayout& s) {
        return orbex::testing::WriteBmp(MakePicture(w, h, s.bits <= 8 ? 1u << s.bits : 200, 2), s);
    };
    const Picture colours = MakePicture(w, h, 200, 2), sixteen = MakePicture(w, h, 16, 2);
    Picture mono = MakePicture(w, h, 2, 2);
    mono.palette = {0, 0xFFFFFF};
    BmpLayout deltas = Bmp(40, 8, 1);
    deltas.rleDeltas = true;
    const std::vector<uint32_t> k555 = {0x7C00, 0x3E0, 0x1F}, k565 = {0xF800, 0x7E0, 0x1F};
    const std::vector<uint32_t> k4444 = {0xF00, 0xF0, 0xF, 0xF000}, kBgra = {0xFF0000, 0xFF00, 0xFF, 0xFF000000u};
    return {
        {"core8.bmp", bmp(Bmp(12, 8))},
        {"info1.bmp", bmp(Bmp(40, 1))},
        {"info4.bmp", bmp(Bmp(40, 4))},
        {"info8.bmp", bmp(Bmp(40, 8))},
        {"rle8.bmp", bmp(Bmp(40, 8, 1))},
        {"rle8-deltas.bmp", bmp(deltas)},
        {"rle4.bmp", bmp(Bmp(40, 4, 2))},
        {"rgb555.bmp", bmp(Bmp(40, 16, 0, k555))},
        {"rgb565.bmp", bmp(Bmp(40, 16, 3, k565))},
        {"rgb24.bmp", bmp(Bmp(40, 24))},
        {"rgb24-top-down.bmp", bmp(Bmp(40, 24, 0, {}, true))},
        {"rgb32.bmp", bmp(Bmp(40, 32, 0, kBgra))},
        {"argb4444-v4.bmp", bmp(Bmp(108, 16, 3, k4444))},
        {"argb32-v5.bmp", bmp(Bmp(124, 32, 3, kBgra))},
        {"mapped.tga", orbex::testing::WriteTga(colours, Tga(1, 8))},
        {"rgb15.tga", orbex::testing::WriteTga(colours, Tga(2, 15))},
        {"rgb24.tga", orbex::testing::WriteTga(colours, Tga(2, 24))},
        {"argb32-top-down.tga", orbex::testing::WriteTga(colours, Tga(2, 32, 24, true, 8))},
        {"grey.tga", orbex::testing::WriteTga(colours, Tga(3, 8))},
        {"rle-mapped.tga", orbex::testing::WriteTga(colours, Tga(9, 8, 16))},
        {"rle-rgb24.tga", orbex::testing::WriteTga(colours, Tga(10, 24))},
        {"rle-grey.tga", orbex::testing::WriteTga(colours, Tga(11, 8))},
        {"indexed.pcx", orbex::testing::WritePcx(colours, Pcx(8, 1))},
        {"rgb24.pcx", orbex::testing::WritePcx(colours, Pcx(8, 3))},
        {"mono.pcx", orbex::testing::WritePcx(mono, Pcx(1, 1))},
        {"ega.pcx", orbex::testing::WritePcx(sixteen, Pcx(1, 4))},
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: picturegen [output-directory]\n");
        return 2;
    }
    const std::string directory = argc == 2 ? argv[1] : "tests/data/pictures";
    for (const File& f : Files()) {
        std::string error;
        const std::string_view bytes(reinterpret_cast<const char*>(f.bytes.data()), f.bytes.size());
        if (!orbex::machine::WriteWholeFile(directory + "/" + f.name, bytes, error)) {
            std::fprintf(stderr, "picturegen: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
