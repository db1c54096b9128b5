// picdecode FILE DEPTH OUT.pam [FLAGS]   (also built as pngdecode)
//
// Starts the library on a headless machine, loads FILE (PNG, BMP, PCX or
// TGA) with LoadPicture at DEPTH (8, 15, 16, 24 or 32) and FLAGS (default
// 0), and writes the image as a PAM
// file: 8-bit RGB, or RGB_ALPHA when the image has the alpha flag.  8-bit
// and smaller images are written through their palette, 15- and 16-bit ones
// widened the way the library widens channels.  On failure it prints the
// error code and its message on standard error and exits with status 1; a
// FILE that cannot be read (a directory, say) exits with 1 too, and one
// longer than the machine's free memory is read no further than that and
// reported as out of memory.  DEPTH and FLAGS are whole numbers (FLAGS may
// be 0x hexadecimal); anything else prints the usage and exits with 2.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/startup.h"
#include "device/image.h"
#include "formats/picture.h"
#include "formats/stream.h"
#include "machine/machine.h"
#include "machine/output_file.h"
#include "machine/printable.h"
#include "pixel/color.h"

namespace {

// The name the tool was started by, which its messages begin with.
const char* program = "picdecode";

int Usage() {
    std::fprintf(stderr, "usage: %s FILE DEPTH OUT.pam [FLAGS]\n"
                         "  FILE: PNG, BMP, PCX or TGA; DEPTH: 8, 15, 16, 24 or 32; FLAGS: load flags (default 0)\n",
                 program);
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

// Writes the PAM file whole or not at all: a failed write leaves what was
// at `path` before, and `error` says why.
bool WritePam(const orbex::Image& image, const char* path, std::string& error) {
    const bool alpha = (image.flags & orbex::ImageAlpha) != 0;
    orbex::machine::OutputFile out;
    if (!out.Open(path)) return error = out.Error(), false;
    const std::string header = "P7\nWIDTH " + std::to_string(image.width) + "\nHEIGHT " +
                               std::to_string(image.height) + "\nDEPTH " + (alpha ? "4" : "3") +
                               "\nMAXVAL 255\nTUPLTYPE " + (alpha ? "RGB_ALPHA" : "RGB") + "\nENDHDR\n";
    bool ok = out.Write(header);
    const uint8_t* palette = nullptr;
    if (image.flags & orbex::ImagePaletted) {
        palette = orbex::HostPointer({image.paletteOffset, image.memory}, 4u << image.depth);
    }
    std::string line;
    for (uint32_t y = 0; ok && y < image.height; ++y) {
        const uint8_t* row = orbex::HostPointer(
            orbex::Advance(orbex::ImagePixels(image), y * image.bytesPerLine), image.bytesPerLine);
        line.clear();
        for (uint32_t x = 0; x < image.width; ++x) {
            const Rgba p = PixelAt(image, row, palette, x);
            line.append({char(p.r), char(p.g), char(p.b)});
            if (alpha) line.push_back(char(p.a));
        }
        ok = out.Write(line);
    }
    ok = ok && out.Commit();
    if (!ok) error = out.Error();
    return ok;
}

// A whole argument as an unsigned 32-bit number: decimal digits, or (with
// `hex`) 0x and hexadecimal digits.  Signs, spaces, fractions, trailing
// junk and values past 32 bits are refused.
bool ParseNumber(std::string_view text, bool hex, uint32_t& value) {
    unsigned base = 10;
    if (hex && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return false;
    uint64_t v = 0;
    for (char c : text) {
        const int digit = c >= '0' && c <= '9'                ? c - '0'
                          : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                               : -1;
        if (digit < 0) return false;
        v = v * base + unsigned(digit);
        if (v > UINT32_MAX) return false;
    }
    value = uint32_t(v);
    return true;
}

// The file named on the command line, opened as a host file: it is the
// tool's own argument, not a name the program gives the machine.
struct Input {
    int fd = -1;
    ~Input() {
        if (fd >= 0) close(fd);
    }
};

bool OpenInput(const char* path, Input& in) {
    in.fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat st;
    int error = in.fd < 0 ? errno : fstat(in.fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (error == 0) return true;
    std::fprintf(stderr, "%s: cannot read %s: %s\n", program, orbex::machine::Printable(path).c_str(),
                 std::strerror(error));
    return false;
}

// Reads the whole file, but never more than `limit` + 1 bytes: a file (or a
// device without end) longer than `limit` sets `tooLarge`.
bool ReadInput(const char* path, const Input& in, uint32_t limit, std::vector<uint8_t>& bytes,
               bool& tooLarge) {
    const uint64_t most = uint64_t(limit) + 1;
    bytes.clear();
    while (bytes.size() < most) {
        const size_t at = bytes.size();
        bytes.resize(std::min<uint64_t>(most, std::max<uint64_t>(at * 2, 1u << 16)));
        const ssize_t n = read(in.fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) {
            bytes.resize(at);
            continue;
        }
        if (n < 0) {
            const int error = errno;
            std::fprintf(stderr, "%s: cannot read %s: %s\n", program, orbex::machine::Printable(path).c_str(),
                         std::strerror(error));
            return false;
        }
        bytes.resize(at + size_t(n));
        if (n == 0) break;
    }
    tooLarge = bytes.size() > limit;
    return true;
}

int Fail(orbex::ErrorCode result) {
    const std::string message(orbex::ErrorMessage(result));
    std::fprintf(stderr, "%s: error 0x%04X: %s\n", program, result, message.c_str());
    orbex::machine::Shutdown();
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 0 && argv[0][0] != '\0') {
        const char* slash = std::strrchr(argv[0], '/');
        program = slash != nullptr ? slash + 1 : argv[0];
    }
    if (argc < 4 || argc > 5) return Usage();
    uint32_t depth = 0, flags = 0;
    if (!ParseNumber(argv[2], false, depth)) return Usage();
    if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32) return Usage();
    if (argc == 5 && !ParseNumber(argv[4], true, flags)) return Usage();
    Input in;
    if (!OpenInput(argv[1], in)) return 1;

    orbex::machine::Config config = orbex::machine::Config::FromEnvironment();
    config.display = "headless";
    config.captureConsole = true;  // the start-up lines are not the tool's output
    config.stdinText = "\n";
    orbex::machine::Boot(config);
    orbex::StartOrbex();

    // More than the machine's free memory (or a stream's 31-bit size) cannot
    // become a stream: that is the memory's fault, not the file's, and
    // reading stops there.
    const uint32_t room = std::min<uint32_t>(orbex::machine::TotalFreeMemory(), INT32_MAX);
    std::vector<uint8_t> file;
    bool tooLarge = false;
    if (!ReadInput(argv[1], in, room, file, tooLarge)) {
        orbex::machine::Shutdown();
        return 1;
    }
    if (tooLarge) return Fail(orbex::kErrorOutOfMemory);
    orbex::MemoryStream stream;
    stream.Create({0, 0}, int32_t(file.size()));
    if (!file.empty() && stream.base.selector == 0) return Fail(orbex::kErrorOutOfMemory);
    if (!file.empty()) {
        std::memcpy(orbex::HostPointer(stream.base, uint32_t(file.size())), file.data(), file.size());
    }
    file = {};
    orbex::Image image{};
    if (const orbex::ErrorCode result = orbex::LoadPicture(stream, image, depth, flags); result != orbex::kOk) {
        return Fail(result);
    }
    std::string error;
    const bool written = WritePam(image, argv[3], error);
    orbex::FreeImage(image);
    orbex::machine::Shutdown();
    if (!written) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", program, orbex::machine::Printable(argv[3]).c_str(),
                     error.c_str());
        return 1;
    }
    return 0;
}
