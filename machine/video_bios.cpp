// The video BIOS behind interrupt 10h: VGA text and mode 13h, the cursor,
// the font functions the text-screen save and restore needs, teletype output
// and the dispatch of the VBE functions to the card.
//
// The BIOS data area is kept the way a VGA BIOS keeps it, field by field,
// because programs read it directly (the page size at 0040:004C decides how
// much of the text screen is saved).
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "machine/video_card.h"

namespace orbex::machine::detail {
namespace video {
namespace {

// BIOS data area offsets (segment 0040h).
constexpr uint32_t kBdaMode = 0x49;        // byte
constexpr uint32_t kBdaColumns = 0x4A;     // word
constexpr uint32_t kBdaPageSize = 0x4C;    // word, bytes of one text page
constexpr uint32_t kBdaPageStart = 0x4E;   // word
constexpr uint32_t kBdaCursor = 0x50;      // 8 pages x (column, row)
constexpr uint32_t kBdaCursorShape = 0x60; // word: end line, start line
constexpr uint32_t kBdaActivePage = 0x62;  // byte
constexpr uint32_t kBdaCrtcPort = 0x63;    // word
constexpr uint32_t kBdaRowsMinus1 = 0x84;  // byte
constexpr uint32_t kBdaCharHeight = 0x85;  // word

constexpr uint8_t kTextColumns = 80;
constexpr uint32_t kTextScanLines = 400;
constexpr uint8_t kBlankAttribute = 0x07;
constexpr uint16_t kDefaultCursorShape = 0x0607;  // lines 6 to 7 of a 8-line cell
constexpr uint16_t kTallCursorShape = 0x0D0E;     // lines 13 to 14 of a 16-line cell
constexpr uint16_t kCrtcColour = 0x3D4;
constexpr uint16_t kMode13PageSize = 0xFA00;       // what a VGA BIOS writes for 320x200x8

std::mutex g_mutex;
CardState g_state;

uint8_t* Bda(uint32_t offset, uint32_t count) { return LinearToHost(kBiosDataLinear + offset, count); }
uint8_t Bda8(uint32_t offset) { return *Bda(offset, 1); }
uint16_t Bda16(uint32_t offset) {
    const uint8_t* p = Bda(offset, 2);
    return uint16_t(p[0] | p[1] << 8);
}
void SetBda8(uint32_t offset, uint8_t v) { *Bda(offset, 1) = v; }
void SetBda16(uint32_t offset, uint16_t v) {
    uint8_t* p = Bda(offset, 2);
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

uint8_t* Text() { return LinearToHost(kTextLinear, kTextBytes); }

uint8_t Low8(uint32_t v) { return uint8_t(v); }
uint8_t High8(uint32_t v) { return uint8_t(v >> 8); }
void SetLow8(uint32_t& r, uint8_t v) { r = (r & 0xFFFFFF00u) | v; }
void SetHigh8(uint32_t& r, uint8_t v) { r = (r & 0xFFFF00FFu) | uint32_t{v} << 8; }
void SetLow16(uint32_t& r, uint16_t v) { r = (r & 0xFFFF0000u) | v; }

// --- Text screen geometry, always from the data area -----------------------------
struct TextGeometry {
    uint32_t columns, rows;
};
TextGeometry Geometry() {
    uint32_t columns = std::clamp<uint32_t>(Bda16(kBdaColumns), 1, kTextColumns);
    uint32_t rows = std::min<uint32_t>(Bda8(kBdaRowsMinus1) + 1u, kTextBytes / 2 / columns);
    return {columns, rows};
}

bool InTextMode() {
    std::lock_guard lock(g_mutex);
    return g_state.card && !g_state.vbeMode && g_state.mode == kTextMode;
}

bool InGraphics() {
    std::lock_guard lock(g_mutex);
    return g_state.vbeMode || g_state.mode == kVgaGraphicsMode;
}

void Bump() {
    std::lock_guard lock(g_mutex);
    ++g_state.generation;
}

// Writes the page size and rows for `charHeight`-line characters on 400 scan lines.
void SetTextRows(uint8_t charHeight) {
    uint8_t rows = uint8_t(kTextScanLines / charHeight);
    SetBda8(kBdaRowsMinus1, uint8_t(rows - 1));
    SetBda16(kBdaCharHeight, charHeight);
    SetBda16(kBdaPageSize, uint16_t(rows * kTextColumns * 2));
    SetBda16(kBdaCursorShape, charHeight >= 14 ? kTallCursorShape : kDefaultCursorShape);
    Bump();
}

void ClearText(uint32_t cells) {
    uint8_t* text = Text();
    for (uint32_t i = 0; i < cells; ++i) {
        text[i * 2] = ' ';
        text[i * 2 + 1] = kBlankAttribute;
    }
}

void ResetCursors() {
    std::memset(Bda(kBdaCursor, 16), 0, 16);
    SetBda8(kBdaActivePage, 0);
    SetBda16(kBdaPageStart, 0);
    SetBda16(kBdaCrtcPort, kCrtcColour);
}

// Function 00h and 4F02h below 100h.  False for a mode the BIOS lacks.
bool SetVgaMode(uint8_t mode, bool clear) {
    if (mode != kTextMode && mode != kVgaGraphicsMode) return false;
    if (mode == kTextMode && InGraphics()) DisplayLeavingGraphics();  // the picture as it was
    {
        std::lock_guard lock(g_mutex);
        g_state.mode = mode;
        g_state.vbeMode = nullptr;
        g_state.linear = false;
        g_state.startX = g_state.startY = 0;
        g_state.windowOffset[0] = g_state.windowOffset[1] = 0;
        g_state.bytesPerLine = mode == kTextMode ? kTextColumns * 2 : 320;
        ShowAtOnce(g_state);
        ResetDac(g_state);
        ++g_state.generation;
    }
    UnmapWindows();
    SetBda8(kBdaMode, mode);
    ResetCursors();
    if (mode == kTextMode) {
        SetBda16(kBdaColumns, kTextColumns);
        SetTextRows(16);
        if (clear) ClearText(kTextBytes / 2);
        return true;
    }
    MapVideoWindow(kWindowALinear, 0);
    SetBda16(kBdaColumns, 40);
    SetBda8(kBdaRowsMinus1, 24);
    SetBda16(kBdaCharHeight, 8);
    SetBda16(kBdaPageSize, kMode13PageSize);
    if (clear) std::memset(VideoMemory(), 0, kWindowBytes);
    return true;
}

// --- Cursor and teletype ---------------------------------------------------------------
struct Cursor {
    uint32_t column, row;
};
Cursor GetCursor(uint8_t page) {
    const uint8_t* p = Bda(kBdaCursor + (page & 7) * 2u, 2);
    return {p[0], p[1]};
}
void SetCursor(uint8_t page, Cursor c) {
    uint8_t* p = Bda(kBdaCursor + (page & 7) * 2u, 2);
    p[0] = uint8_t(c.column);
    p[1] = uint8_t(c.row);
}

uint8_t* Cell(const TextGeometry& g, uint32_t column, uint32_t row) {
    return Text() + (row * g.columns + column) * 2;
}

// Scrolls the rectangle up (lines > 0) or down (lines < 0); 0 clears it.
void ScrollWindow(int lines, uint8_t attribute, uint32_t top, uint32_t left, uint32_t bottom,
                  uint32_t right) {
    TextGeometry g = Geometry();
    bottom = std::min(bottom, g.rows - 1);
    right = std::min(right, g.columns - 1);
    if (top > bottom || left > right) return;
    uint32_t height = bottom - top + 1, width = right - left + 1;
    uint32_t count = lines == 0 ? height : std::min<uint32_t>(uint32_t(std::abs(lines)), height);
    for (uint32_t i = 0; i < height; ++i) {
        uint32_t row = lines >= 0 ? top + i : bottom - i;  // destination, in copy order
        uint32_t from = lines >= 0 ? row + count : row - count;
        uint8_t* to = Cell(g, left, row);
        if (i + count < height) {
            std::memmove(to, Cell(g, left, from), width * 2);
            continue;
        }
        for (uint32_t c = 0; c < width; ++c) {
            to[c * 2] = ' ';
            to[c * 2 + 1] = attribute;
        }
    }
}

void Teletype(uint8_t ch) {
    TextGeometry g = Geometry();
    Cursor c = GetCursor(0);
    c.column = std::min(c.column, g.columns - 1);
    c.row = std::min(c.row, g.rows - 1);
    switch (ch) {
        case '\r': c.column = 0; break;
        case '\n': ++c.row; break;
        case '\b': if (c.column > 0) --c.column; break;
        case '\a': break;
        default:
            *Cell(g, c.column, c.row) = ch;  // the cell keeps its attribute
            if (++c.column == g.columns) {
                c.column = 0;
                ++c.row;
            }
    }
    if (c.row == g.rows) {
        ScrollWindow(1, kBlankAttribute, 0, 0, g.rows - 1, g.columns - 1);
        c.row = g.rows - 1;
    }
    SetCursor(0, c);
}

// --- Function groups --------------------------------------------------------------------
void FontFunction(RealModeRegisters& regs) {
    uint8_t al = Low8(regs.eax);
    if (al == 0x30) {  // font information
        TextGeometry g = Geometry();
        SetLow16(regs.ecx, Bda16(kBdaCharHeight));
        SetLow8(regs.edx, uint8_t(g.rows - 1));
        regs.es = 0;  // no ROM font tables to point at
        regs.ebp &= 0xFFFF0000u;
        return;
    }
    // 1111h, 1112h, 1114h: load the 8x14, 8x8 or 8x16 ROM font into block BL
    // and, for block 0, set the rows that fit.
    uint8_t height = al == 0x11 ? 14 : al == 0x12 ? 8 : al == 0x14 ? 16 : 0;
    if (height && Low8(regs.ebx) == 0 && InTextMode()) SetTextRows(height);
}

void TextFunction(uint8_t ah, RealModeRegisters& regs) {
    uint8_t bh = High8(regs.ebx);
    // The cursor functions work in every mode; the cell functions only on
    // the text screen.
    if (ah > 0x03 && !InTextMode()) return;
    switch (ah) {
        case 0x01: SetBda16(kBdaCursorShape, uint16_t(regs.ecx)); Bump(); break;
        case 0x02: SetCursor(bh, {Low8(regs.edx), High8(regs.edx)}); break;
        case 0x03: {
            Cursor c = GetCursor(bh);
            SetLow16(regs.edx, uint16_t(c.row << 8 | c.column));
            SetLow16(regs.ecx, Bda16(kBdaCursorShape));
            break;
        }
        case 0x06:
        case 0x07: {
            int lines = Low8(regs.eax);
            ScrollWindow(ah == 0x06 ? lines : -lines, bh, High8(regs.ecx), Low8(regs.ecx),
                         High8(regs.edx), Low8(regs.edx));
            break;
        }
        case 0x08: {
            TextGeometry g = Geometry();
            Cursor c = GetCursor(0);
            const uint8_t* cell = Cell(g, std::min(c.column, g.columns - 1), std::min(c.row, g.rows - 1));
            SetLow16(regs.eax, uint16_t(cell[1] << 8 | cell[0]));
            break;
        }
        case 0x09:
        case 0x0A: {
            TextGeometry g = Geometry();
            Cursor c = GetCursor(0);
            uint32_t at = std::min(c.row, g.rows - 1) * g.columns + std::min(c.column, g.columns - 1);
            uint32_t count = std::min<uint32_t>(uint16_t(regs.ecx), g.rows * g.columns - at);
            uint8_t* text = Text();
            for (uint32_t i = 0; i < count; ++i) {
                text[(at + i) * 2] = Low8(regs.eax);
                if (ah == 0x09) text[(at + i) * 2 + 1] = Low8(regs.ebx);
            }
            break;
        }
        case 0x0E: Teletype(Low8(regs.eax)); break;
    }
}

// 10h: the DAC.  AL = 10h sets register BX to DH, CH, CL (red, green, blue);
// 12h sets CX registers from BX on from the table at ES:DX; 15h and 17h
// read them back the same ways.  Values keep their low six bits.
void DacFunction(RealModeRegisters& regs) {
    uint8_t al = Low8(regs.eax);
    uint32_t first = uint16_t(regs.ebx);
    if (first > 255) return;
    std::lock_guard lock(g_mutex);
    uint8_t* entry = g_state.dac.data() + first * 3;
    switch (al) {
        case 0x10:
            entry[0] = High8(regs.edx) & 63;
            entry[1] = High8(regs.ecx) & 63;
            entry[2] = Low8(regs.ecx) & 63;
            break;
        case 0x15:
            SetHigh8(regs.edx, entry[0]);
            SetHigh8(regs.ecx, entry[1]);
            SetLow8(regs.ecx, entry[2]);
            return;
        case 0x12:
        case 0x17: {
            uint32_t bytes = std::min<uint32_t>(uint16_t(regs.ecx), 256 - first) * 3;
            if (bytes == 0) return;
            uint8_t* table = LinearToHost(uint32_t{regs.es} * 16 + uint16_t(regs.edx), bytes);
            if (al == 0x17) {
                std::memcpy(table, entry, bytes);
                return;
            }
            for (uint32_t i = 0; i < bytes; ++i) entry[i] = table[i] & 63;
            break;
        }
        default: return;
    }
    ++g_state.generation;
}

void VbeControllerInfo(RealModeRegisters& regs) {
    const CardProfile& card = *g_state.card;
    uint32_t linear = uint32_t{regs.es} * 16 + uint16_t(regs.edi);
    bool asked = std::memcmp(LinearToHost(linear, 4), "VBE2", 4) == 0;
    uint32_t size = asked && card.version >= 0x0200 ? 512 : 256;
    BuildControllerInfo(card, VideoMemorySize(), asked, regs.es, uint16_t(regs.edi),
                        LinearToHost(linear, size));
}

uint16_t VbeModeInfo(RealModeRegisters& regs) {
    const VbeMode* mode = FindMode(*g_state.card, uint16_t(regs.ecx) & 0x01FF);
    if (!mode) return kVbeFailed;
    ModeInfoBlock info = BuildModeInfo(*g_state.card, *mode, VideoMemorySize());
    uint32_t linear = uint32_t{regs.es} * 16 + uint16_t(regs.edi);
    std::memcpy(LinearToHost(linear, sizeof info), &info, sizeof info);
    return kVbeOk;
}

uint16_t VbeSetAnyMode(uint16_t bx) {
    if ((bx & 0x01FF) < 0x100)
        return SetVgaMode(uint8_t(bx), !(bx & 0x8000)) ? kVbeOk : kVbeFailed;
    return VbeSetMode(bx);
}

void VbeFunction(RealModeRegisters& regs) {
    if (!g_state.card->hasVbe) return;  // no VBE: AX comes back as it went in
    uint16_t ax = kVbeFailed;
    switch (Low8(regs.eax)) {
        case 0x00: VbeControllerInfo(regs); ax = kVbeOk; break;
        case 0x01: ax = VbeModeInfo(regs); break;
        case 0x02: ax = VbeSetAnyMode(uint16_t(regs.ebx)); break;
        case 0x03: {
            std::lock_guard lock(g_mutex);
            SetLow16(regs.ebx, uint16_t(g_state.mode | (g_state.linear ? 0x4000 : 0)));
            ax = kVbeOk;
            break;
        }
        case 0x05: ax = VbeWindow(regs); break;
        case 0x06: ax = VbeLineLength(regs); break;
        case 0x07: ax = VbeDisplayStart(regs); break;
    }
    SetLow16(regs.eax, ax);
}

}  // namespace

std::mutex& StateMutex() { return g_mutex; }
CardState& State() { return g_state; }

}  // namespace video

using namespace video;

void VideoBoot(std::string_view cardProfile) {
    {
        std::lock_guard lock(g_mutex);
        uint64_t generation = g_state.generation + 1;
        g_state = CardState{};
        g_state.card = &FindProfile(cardProfile);
        g_state.generation = generation;
    }
    WriteRom(*g_state.card, LinearToHost(uint32_t{kRomSegment} * 16, kRomBytes));
    SetVgaMode(kTextMode, true);
}

void VideoShutdown() {
    std::lock_guard lock(g_mutex);
    uint64_t generation = g_state.generation + 1;
    g_state = CardState{};
    g_state.generation = generation;
}

bool VideoBiosInterrupt(RealModeRegisters& regs) {
    if (!g_state.card) return false;
    uint8_t ah = High8(regs.eax);
    switch (ah) {
        case 0x00: SetVgaMode(Low8(regs.eax) & 0x7F, !(regs.eax & 0x80)); break;
        case 0x0F:
            SetLow8(regs.eax, Bda8(kBdaMode));
            SetHigh8(regs.eax, uint8_t(Bda16(kBdaColumns)));
            SetHigh8(regs.ebx, Bda8(kBdaActivePage));
            break;
        case 0x10: DacFunction(regs); break;
        case 0x11: FontFunction(regs); break;
        case 0x1A:
            if (Low8(regs.eax) == 0x00) {  // display combination: VGA with colour monitor
                SetLow8(regs.eax, 0x1A);
                SetLow16(regs.ebx, 0x0008);
            }
            break;
        case 0x4F: VbeFunction(regs); break;
        default: TextFunction(ah, regs);
    }
    return true;
}

void TextScreenWrite(std::string_view text) {
    if (!InTextMode()) return;
    for (char ch : text) {
        if (ch != '\t') {
            Teletype(uint8_t(ch));
            continue;
        }
        do Teletype(' ');
        while (GetCursor(0).column % 8 != 0);
    }
}

}  // namespace orbex::machine::detail

namespace orbex::machine {

using namespace detail;
using namespace detail::video;

namespace {

// The state as a display sees it, with the start and line length the
// registers hold now (`shown` false) or the last retrace latched.
VideoState StateOfCard(bool shown) {
    std::lock_guard lock(g_mutex);
    VideoState s{};
    s.generation = g_state.generation;
    if (!g_state.card) return s;
    s.biosMode = g_state.mode;
    s.linear = g_state.linear;
    s.bytesPerLine = shown ? g_state.shownBytesPerLine : g_state.bytesPerLine;
    s.displayStartX = shown ? g_state.shownStartX : g_state.startX;
    s.displayStartY = shown ? g_state.shownStartY : g_state.startY;
    s.videoMemory = VideoMemory();
    s.videoMemorySize = VideoMemorySize();
    s.textMemory = Text();
    s.dacPalette = g_state.dac.data();
    // A program may poke the data area; a VGA cell is 1 to 32 lines.
    s.charHeight = uint8_t(std::clamp<uint16_t>(Bda16(kBdaCharHeight), 1, 32));
    Cursor c = GetCursor(0);
    s.cursorColumn = uint8_t(c.column);
    s.cursorRow = uint8_t(c.row);
    if (const VbeMode* m = g_state.vbeMode) {
        s.graphics = true;
        s.width = m->width;
        s.height = m->height;
        s.bitsPerPixel = m->bitsPerPixel;
        s.greenMaskSize = FieldsOf(m->layout).greenSize;
    } else if (g_state.mode == kVgaGraphicsMode) {
        s.graphics = true;
        s.width = 320;
        s.height = 200;
        s.bitsPerPixel = 8;
    } else {
        TextGeometry g = Geometry();
        s.width = uint16_t(g.columns);
        s.height = uint16_t(g.rows);
    }
    return s;
}

}  // namespace

VideoState CurrentVideoState() { return StateOfCard(false); }

namespace detail::video {

VideoState ShownVideoState() { return StateOfCard(true); }

void LatchDisplayStart() {
    std::lock_guard lock(g_mutex);
    ShowAtOnce(g_state);
}

void ShowAtOnce(CardState& state) {
    state.shownStartX = state.startX;
    state.shownStartY = state.startY;
    state.shownBytesPerLine = state.bytesPerLine;
}

}  // namespace detail::video
}  // namespace orbex::machine
