// pngencode [--level N] [--filter NAME] [--interlace] [--comment TEXT] IN OUT.png
//
// Starts the library on a headless machine, reads IN and writes it as a PNG
// file with SavePng.  IN is a PAM file (P7: GRAYSCALE, GRAYSCALE_ALPHA,
// RGB or RGB_ALPHA, MAXVAL 255), a PPM or PGM file (P6, P5, MAXVAL 255), or
// any picture LoadPicture reads (a program's screenshot, say, to write it
// again smaller at --level 9); such a picture keeps its own depth, its
// palette and its alpha.  --level is the Deflate level (0 to 9, default
// 6), --filter one of none, sub, up, average, paeth or adaptive (the
// default).  OUT is replaced only by a complete file.  Errors print the
// reason and exit with 1; a bad command line prints the usage and exits
// with 2.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/startup.h"
#include "device/image.h"
#include "formats/picture.h"
#include "formats/png.h"
#include "formats/png_writer.h"
#include "formats/stream.h"
#include "formats/stream_collect.h"
#include "machine/machine.h"
#include "machine/output_file.h"
#include "machine/printable.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: pngencode [--level N] [--filter NAME] [--interlace] [--comment TEXT] IN OUT.png\n"
                 "  IN: a PAM (P7), PPM (P6) or PGM (P5) file of 8-bit samples, or a picture the library reads\n"
                 "  --level 0-9 (default 6); --filter none, sub, up, average, paeth or adaptive (default)\n");
    return 2;
}

// The header of a Netpbm file: its words, comments skipped, up to the
// single whitespace byte before the samples (or up to ENDHDR for PAM).
struct Netpbm {
    uint32_t width = 0, height = 0, channels = 0, maxval = 0;
    size_t dataStart = 0;
};

bool NextWord(const std::vector<uint8_t>& f, size_t& at, std::string& word) {
    word.clear();
    while (at < f.size()) {
        if (f[at] == '#') {
            while (at < f.size() && f[at] != '\n') ++at;
        } else if (std::isspace(f[at])) {
            ++at;
        } else {
            break;
        }
    }
    while (at < f.size() && !std::isspace(f[at])) word.push_back(char(f[at++]));
    return !word.empty();
}

bool Number(const std::string& word, uint32_t& value) {
    if (word.empty() || word.size() > 9 || !std::all_of(word.begin(), word.end(), ::isdigit)) return false;
    value = uint32_t(std::stoul(word));
    return true;
}

// False for a file that is no Netpbm file; `error` says what is wrong
// with one that is.
bool ParseNetpbm(const std::vector<uint8_t>& f, Netpbm& n, std::string& error) {
    if (f.size() < 3 || f[0] != 'P' || (f[1] != '5' && f[1] != '6' && f[1] != '7')) return false;
    size_t at = 2;
    std::string word;
    if (f[1] == '7') {
        std::string tuple;
        while (NextWord(f, at, word) && word != "ENDHDR") {
            std::string value;
            if (!NextWord(f, at, value)) break;
            if (word == "WIDTH") Number(value, n.width);
            else if (word == "HEIGHT") Number(value, n.height);
            else if (word == "DEPTH") Number(value, n.channels);
            else if (word == "MAXVAL") Number(value, n.maxval);
            else if (word == "TUPLTYPE") tuple = value;
        }
        if (word != "ENDHDR") return error = "the PAM header has no ENDHDR", true;
    } else {
        n.channels = f[1] == '6' ? 3 : 1;
        uint32_t* fields[3] = {&n.width, &n.height, &n.maxval};
        for (uint32_t* field : fields) {
            if (!NextWord(f, at, word) || !Number(word, *field)) return error = "a bad header", true;
        }
    }
    n.dataStart = at + 1;  // the one whitespace byte after the header
    if (n.maxval != 255) return error = "only 8-bit samples (MAXVAL 255) are read", true;
    if (n.channels < 1 || n.channels > 4) return error = "DEPTH must be 1 to 4", true;
    if (n.width == 0 || n.height == 0 || n.width > 65535 || n.height > 65535)
        return error = "the size must be 1 to 65535 each way", true;
    if (uint64_t(n.width) * n.height * n.channels > f.size() - std::min(f.size(), n.dataStart))
        return error = "the samples end early", true;
    return true;
}

// The samples as a 24-bit image, or 32-bit with alpha for 2 and 4 channels.
orbex::ErrorCode NetpbmImage(const std::vector<uint8_t>& f, const Netpbm& n, orbex::Image& image) {
    const bool alpha = n.channels == 2 || n.channels == 4;
    const uint16_t depth = alpha ? 32 : 24;
    if (const orbex::ErrorCode r = orbex::AllocImage(image, uint16_t(n.width), uint16_t(n.height), depth, 0,
                                                     alpha ? orbex::ImageAlpha : 0))
        return r;
    const uint8_t* in = f.data() + n.dataStart;
    for (uint32_t y = 0; y < n.height; ++y) {
        uint8_t* row = orbex::HostPointer(orbex::Advance(orbex::ImagePixels(image), y * image.bytesPerLine),
                                          image.bytesPerLine);
        for (uint32_t x = 0; x < n.width; ++x, in += n.channels, row += depth / 8) {
            const bool grey = n.channels <= 2;
            row[0] = in[grey ? 0 : 2], row[1] = in[grey ? 0 : 1], row[2] = in[0];
            if (alpha) row[3] = in[n.channels - 1];
        }
    }
    return orbex::kOk;
}

bool ParseFilter(std::string_view name, uint8_t& filter) {
    static constexpr std::string_view kNames[] = {"none", "sub", "up", "average", "paeth", "adaptive"};
    for (uint8_t i = 0; i < 6; ++i) {
        if (name == kNames[i]) return filter = i, true;
    }
    return false;
}

int Fail(const char* what, const std::string& why) {
    std::fprintf(stderr, "pngencode: %s: %s\n", what, why.c_str());
    orbex::machine::Shutdown();
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    orbex::PngSaveOptions options;
    std::string comment;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--level" && i + 1 < argc) {
            const std::string_view v = argv[++i];
            if (v.size() != 1 || v[0] < '0' || v[0] > '9') return Usage();
            options.level = v[0] - '0';
        } else if (a == "--filter" && i + 1 < argc) {
            if (!ParseFilter(argv[++i], options.filter)) return Usage();
        } else if (a == "--interlace") {
            options.interlace = true;
        } else if (a == "--comment" && i + 1 < argc) {
            comment = argv[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            return Usage();
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.size() != 2) return Usage();
    options.comment = comment;

    std::ifstream in(files[0], std::ios::binary);
    const std::vector<uint8_t> file(std::istreambuf_iterator<char>(in), {});
    if (!in.eof() && in.fail()) {
        std::fprintf(stderr, "pngencode: cannot read %s\n", orbex::machine::Printable(files[0]).c_str());
        return 1;
    }
    orbex::machine::Config config = orbex::machine::Config::FromEnvironment();
    config.display = "headless";
    config.captureConsole = true;  // the start-up lines are not the tool's output
    config.stdinText = "\n";
    orbex::machine::Boot(config);
    orbex::StartOrbex();

    orbex::Image image{};
    Netpbm header;
    std::string error;
    orbex::ErrorCode result = orbex::kOk;
    if (ParseNetpbm(file, header, error)) {
        if (!error.empty()) return Fail(files[0], error);
        result = NetpbmImage(file, header, image);
    } else {
        orbex::MemoryStream stream;
        stream.Create({0, 0}, int32_t(std::min<size_t>(file.size(), INT32_MAX)));
        if (!file.empty() && stream.base.selector == 0) return Fail(files[0], "too large for the machine's memory");
        if (!file.empty()) std::memcpy(orbex::HostPointer(stream.base, uint32_t(file.size())), file.data(), file.size());
        result = orbex::LoadPicture(stream, image, 32, orbex::kPngSourceDepth | orbex::kPngAlphaTo32);
    }
    if (result != orbex::kOk) return Fail(files[0], std::string(orbex::ErrorMessage(result)));

    orbex::CollectStream out;
    result = orbex::SavePng(out, image, options);
    orbex::FreeImage(image);
    if (result != orbex::kOk) return Fail(files[1], std::string(orbex::ErrorMessage(result)));
    if (!orbex::machine::WriteWholeFile(
            files[1], std::string_view(reinterpret_cast<const char*>(out.bytes.data()), out.bytes.size()), error)) return Fail(files[1], error);
    orbex::machine::Shutdown();
    return 0;
}
