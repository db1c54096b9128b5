// A screen of system-font text (60 lines of 79 characters on 640 x 480) on
// 16- and 32-bit image devices: DrawText on the fast path (glyphs stored
// through the PutBitmap slot), the same text on the general path (one
// PutPixel slot call per ink pixel), and SDL2 blitting the same glyphs from
// a colour-keyed atlas surface of the destination's format, as an SDL2
// program draws bitmap text.  (Run-length acceleration does not suit an
// atlas: a blit of a glyph low in it walks the runs of every row above.)
// Counted in characters.  Every benchmark checks its frame once, after its
// timed loop, against the glyphs of the font: ink in the text colour, the
// rest of the frame as it was (black).
#include <cstring>
#include <string>
#include <vector>

#include "bench_ratios.h"
#include "core/graphics_core.h"
#include "core/startup.h"
#include "device/device.h"
#include "text/text.h"

#if ORBEX_HAVE_SDL2
#include <SDL.h>
#endif

namespace orbex {
namespace {

// 79 columns: the fast path takes a text whose x + width is at most the
// viewport's width extent (639), so a line ends one character short.
constexpr int kWidth = 640, kHeight = 480, kColumns = 79, kRows = 60;
constexpr int kCharacters = kColumns * kRows;

Image frame16{}, frame32{};
Device image16, image32;
std::vector<std::string> lines;  // the screen's text

uint32_t Colour(const Device& device) { return device.PackColor(255, 220, 90); }

// The system font's bitmap of character `code`, row r: bit c is column c.
uint8_t GlyphRow(int code, int r) { return SystemFontData[kFontHeaderSize + 1024 + 10 * code + 2 + r]; }

// Every pixel of a frame of `bytes`-byte pixels: the ink colour (its low 24
// bits at 32 bits: the fourth byte is each library's own) where a glyph of
// the screen's text has ink, 0 elsewhere.
bool FrameHolds(const uint8_t* pixels, int pitch, int bytes, uint32_t ink) {
    const uint32_t mask = bytes == 2 ? 0xFFFF : 0xFFFFFF;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int row = y / 8, column = x / 8;
            const bool inked = column < kColumns &&
                               (GlyphRow(static_cast<uint8_t>(lines[size_t(row)][size_t(column)]), y % 8) >> (x % 8) & 1);
            uint32_t v = 0;
            std::memcpy(&v, pixels + size_t(y) * pitch + size_t(x) * bytes, size_t(bytes));
            if ((v & mask) != (inked ? ink & mask : 0)) return false;
        }
    return true;
}

// direction 0: the fast path; 360 lays the text out the same way through
// the general path.
void Text(benchmark::State& state, Device* device, double direction) {
    device->textDirection = direction;
    const uint32_t colour = Colour(*device);
    for (auto _ : state) {
        for (int row = 0; row < kRows; ++row) DrawText(*device, 0, row * 8, lines[size_t(row)], colour);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCharacters);
    const Image& frame = device->bytesPerPixel == 2 ? frame16 : frame32;
    const uint32_t size = frame.bytesPerLine * frame.height;
    if (!FrameHolds(HostPointer(ImagePixels(frame), size), int(frame.bytesPerLine), int(device->bytesPerPixel), colour))
        state.SkipWithError("wrong pixels");
    // The next benchmark starts from a black frame.
    std::memset(HostPointer(ImagePixels(frame), size), 0, size);
}

#if ORBEX_HAVE_SDL2
constexpr uint32_t kKey = 0x00FF00FF;  // magenta: never a glyph colour

struct SdlText {
    SDL_Surface* atlas = nullptr;
    SDL_Surface* screen = nullptr;
};

// The 256 system-font glyphs in a 16 x 16 grid of 8 x 8 cells: ink in the
// text colour, the rest the key.
SdlText MakeSdlText(uint32_t format) {
    SdlText sdl;
    sdl.screen = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 0, format);
    sdl.atlas = SDL_CreateRGBSurfaceWithFormat(0, 128, 128, 0, format);
    const uint32_t key = SDL_MapRGB(sdl.atlas->format, 255, 0, 255);
    const uint32_t ink = SDL_MapRGB(sdl.atlas->format, 255, 220, 90);
    SDL_FillRect(sdl.atlas, nullptr, key);
    for (int code = 0; code < 256; ++code) {
        for (int r = 0; r < 8; ++r) {
            for (int c = 0; c < 8; ++c) {
                if (!((GlyphRow(code, r) >> c) & 1)) continue;
                SDL_Rect pixel{code % 16 * 8 + c, code / 16 * 8 + r, 1, 1};
                SDL_FillRect(sdl.atlas, &pixel, ink);
            }
        }
    }
    SDL_SetColorKey(sdl.atlas, SDL_TRUE, key);
    return sdl;
}

void SdlBlits(benchmark::State& state, uint32_t format) {
    SdlText sdl = MakeSdlText(format);
    for (auto _ : state) {
        for (int row = 0; row < kRows; ++row) {
            const std::string& line = lines[size_t(row)];
            for (int column = 0; column < kColumns; ++column) {
                const int code = static_cast<uint8_t>(line[size_t(column)]);
                SDL_Rect source{code % 16 * 8, code / 16 * 8, 8, 8};
                SDL_Rect target{column * 8, row * 8, 8, 8};
                SDL_BlitSurface(sdl.atlas, &source, sdl.screen, &target);
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCharacters);
    const uint32_t ink = SDL_MapRGB(sdl.screen->format, 255, 220, 90);
    if (!FrameHolds(static_cast<const uint8_t*>(sdl.screen->pixels), sdl.screen->pitch,
                    sdl.screen->format->BytesPerPixel, ink))
        state.SkipWithError("wrong pixels");
    SDL_FreeSurface(sdl.atlas);
    SDL_FreeSurface(sdl.screen);
}
#endif

void Register() {
    StartOrbex();
    AllocImage(frame16, kWidth, kHeight, 16, 1, 0);
    AllocImage(frame32, kWidth, kHeight, 32, 1, 0);
    CreateImageDevice(image16, frame16);
    CreateImageDevice(image32, frame32);
    // Printable characters in a changing order, a few spaces among them.
    for (int row = 0; row < kRows; ++row) {
        std::string line;
        for (int column = 0; column < kColumns; ++column) line += char(32 + (row * 13 + column * 7) % 95);
        lines.push_back(line);
    }

    using benchmark::RegisterBenchmark;
    RegisterBenchmark("DrawText/fast/16", Text, &image16, 0.0);
    RegisterBenchmark("DrawText/general/16", Text, &image16, 360.0);
    RegisterBenchmark("DrawText/fast/32", Text, &image32, 0.0);
    RegisterBenchmark("DrawText/general/32", Text, &image32, 360.0);
#if ORBEX_HAVE_SDL2
    RegisterBenchmark("SDL_BlitSurface/keyed/16", SdlBlits, uint32_t(SDL_PIXELFORMAT_RGB565));
    RegisterBenchmark("SDL_BlitSurface/keyed/32", SdlBlits, uint32_t(SDL_PIXELFORMAT_XRGB8888));
#endif
}

}  // namespace
}  // namespace orbex

int main(int argc, char** argv) {
    return orbex::bench::RunWithRatios(argc, argv, orbex::Register, {
        // The fast path against one slot call per ink pixel.
        {"DrawText/fast/16", "DrawText/general/16", 2.0},
        {"DrawText/fast/32", "DrawText/general/32", 2.0},
        // Against a keyed atlas blit per character.
        {"DrawText/fast/16", "SDL_BlitSurface/keyed/16", 1.0},
        {"DrawText/fast/32", "SDL_BlitSurface/keyed/32", 1.0},
    });
}
