// The virtual VBE card: profile table, mode lists, information blocks and the
// window, line-length and display-start functions.
#include "machine/video_card.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace orbex::machine::detail::video {
namespace {

using enum PixelLayout;

// Standard VBE numbers where they exist; the 32-bit modes and 320x200x8 have
// none, so they carry numbers of the card's own (as real cards do).
constexpr VbeMode kStandardModes[] = {
    {0x100, 640, 400, 8, Indexed8},   {0x101, 640, 480, 8, Indexed8},
    {0x103, 800, 600, 8, Indexed8},   {0x105, 1024, 768, 8, Indexed8},
    {0x10D, 320, 200, 15, Rgb555},    {0x10E, 320, 200, 16, Rgb565},
    {0x10F, 320, 200, 24, Rgb888},    {0x110, 640, 480, 15, Rgb555},
    {0x111, 640, 480, 16, Rgb565},    {0x112, 640, 480, 24, Rgb888},
    {0x113, 800, 600, 15, Rgb555},    {0x114, 800, 600, 16, Rgb565},
    {0x115, 800, 600, 24, Rgb888},    {0x116, 1024, 768, 15, Rgb555},
    {0x117, 1024, 768, 16, Rgb565},   {0x118, 1024, 768, 24, Rgb888},
};
constexpr VbeMode kTrueColourModes[] = {
    {0x120, 320, 200, 32, Rgbx8888},  {0x121, 640, 480, 32, Rgbx8888},
    {0x122, 800, 600, 32, Rgbx8888},  {0x123, 1024, 768, 32, Rgbx8888},
};
constexpr VbeMode kOwn320x200x8[] = {{0x130, 320, 200, 8, Indexed8}};

// The parts of a card's list, in the order the card reports them.
template <size_t... Sizes>
constexpr std::array<VbeMode, (Sizes + ...)> Join(const VbeMode (&... parts)[Sizes]) {
    std::array<VbeMode, (Sizes + ...)> modes{};
    size_t at = 0;
    ((std::copy(std::begin(parts), std::end(parts), modes.begin() + at), at += Sizes), ...);
    return modes;
}

constexpr auto kModesVbe2 = Join(kStandardModes, kTrueColourModes, kOwn320x200x8);
// Older banked cards: no 32-bit modes.
constexpr auto kModesBanked = Join(kStandardModes, kOwn320x200x8);

// A card without 5:6:5: its "16-bit" numbers are 5:5:5 and say so only
// through the green mask, and its 32-bit mode reports no reserved byte.
constexpr VbeMode kModes15[] = {
    {0x101, 640, 480, 8, Indexed8},   {0x103, 800, 600, 8, Indexed8},
    {0x110, 640, 480, 15, Rgb555},    {0x111, 640, 480, 16, Rgb555},
    {0x113, 800, 600, 15, Rgb555},    {0x114, 800, 600, 16, Rgb555},
    {0x112, 640, 480, 24, Rgb888},    {0x121, 640, 480, 32, Rgb0888},
};

// Window attributes: 7 = exists, readable, writable; 3 = exists, readable;
// 5 = exists, writable.
constexpr WindowLayout kOneWindow{0x07, 0x00, 0xA000, 0x0000};
constexpr WindowLayout kSplitWindows{0x03, 0x05, 0xA000, 0xB000};

constexpr CardProfile kProfiles[] = {
    // name     VBE    version linear gran  windows        modes         product
    {"vbe2",  true,  0x0200, true,  64, kOneWindow,    kModesVbe2,   "Orbex LFB-4000"},
    {"vbe12", true,  0x0102, false,  4, kOneWindow,    kModesBanked, "Orbex Bank-1200"},
    {"split", true,  0x0200, false, 64, kSplitWindows, kModesBanked, "Orbex Dual-2000"},
    {"vbe15", true,  0x0200, true,  64, kOneWindow,    kModes15,     "Orbex HiColour-15"},
    {"none",  false, 0x0000, false, 64, kOneWindow,    {},           "Orbex VGA"},
};

constexpr std::string_view kOemString = "Orbex Virtual Graphics";
constexpr std::string_view kVendorName = "Orbex Machines";
constexpr std::string_view kProductRevision = "Rev 1.0";
constexpr uint16_t kOemSoftwareRevision = 0x0100;

// A "VBE2" answer keeps the mode list and the four strings in the block's
// 256-byte OEM area; every profile's must fit.
constexpr bool FitsOemArea(const CardProfile& card) {
    size_t bytes = (card.modes.size() + 1) * 2 + kOemString.size() + kVendorName.size() +
                   card.product.size() + kProductRevision.size() + 4;
    return bytes <= 256;
}
static_assert(std::all_of(std::begin(kProfiles), std::end(kProfiles), FitsOemArea));

// Graphics modes use an 8x16 character cell for BIOS text output.
constexpr uint8_t kCharCellWidth = 8;
constexpr uint8_t kCharCellHeight = 16;
constexpr uint8_t kMemoryModelPacked = 4;
constexpr uint8_t kMemoryModelDirect = 6;

// 4F07h: BL of the set at the retrace.
constexpr uint8_t kAtRetrace = 0x80;

// Longest logical line the CRTC can scan (its offset register counts 8-byte
// units in 10 bits).
constexpr uint32_t kMaxBytesPerLine = 8184;

uint16_t Low16(uint32_t v) { return uint16_t(v & 0xFFFF); }
uint8_t Byte0(uint32_t v) { return uint8_t(v & 0xFF); }
uint8_t Byte1(uint32_t v) { return uint8_t(v >> 8 & 0xFF); }

// Copies `text` and its terminating zero to `at`; returns the bytes used.
uint32_t PutString(uint8_t* at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    at[text.size()] = 0;
    return uint32_t(text.size() + 1);
}

uint32_t PutModeList(uint8_t* at, const CardProfile& card) {
    uint32_t used = 0;
    auto put16 = [&](uint16_t v) {
        at[used++] = Byte0(v);
        at[used++] = Byte1(v);
    };
    for (const VbeMode& mode : card.modes) put16(mode.number);
    put16(0xFFFF);
    return used;
}

// A far pointer to byte `offset` of the block at es:di.  Normalised when the
// offset would leave the caller's segment.
uint32_t PointerIntoBlock(uint16_t es, uint16_t di, uint32_t offset) {
    uint32_t inSegment = uint32_t{di} + offset;
    if (inSegment <= 0xFFFF) return FarPointer(es, uint16_t(inSegment));
    uint32_t linear = uint32_t{es} * 16 + inSegment;
    return FarPointer(uint16_t(linear >> 4), uint16_t(linear & 0xF));
}

uint32_t ModeBytes(const VbeMode& mode) {
    return uint32_t{mode.width} * BytesPerPixel(mode.bitsPerPixel) * mode.height;
}

uint32_t MemorySize() { return VideoMemorySize(); }

void Bump(CardState& state) { ++state.generation; }

}  // namespace

const CardProfile& FindProfile(std::string_view name) {
    for (const CardProfile& card : kProfiles)
        if (card.name == name) return card;
    return kProfiles[0];
}

const VbeMode* FindMode(const CardProfile& card, uint16_t number) {
    for (const VbeMode& mode : card.modes)
        if (mode.number == number) return &mode;
    return nullptr;
}

ColourFields FieldsOf(PixelLayout layout) {
    switch (layout) {
        case Indexed8: return {0, 0, 0, 0, 0, 0, 0, 0};
        case Rgb555: return {5, 10, 5, 5, 5, 0, 1, 15};
        case Rgb565: return {5, 11, 6, 5, 5, 0, 0, 0};
        case Rgb888: return {8, 16, 8, 8, 8, 0, 0, 0};
        case Rgbx8888: return {8, 16, 8, 8, 8, 0, 8, 24};
        case Rgb0888: return {8, 16, 8, 8, 8, 0, 0, 0};
    }
    return {};
}

uint32_t BytesPerPixel(uint8_t bitsPerPixel) { return (uint32_t{bitsPerPixel} + 7) / 8; }

ModeInfoBlock BuildModeInfo(const CardProfile& card, const VbeMode& mode, uint32_t memoryBytes) {
    ModeInfoBlock info{};
    uint32_t bytesPerLine = mode.width * BytesPerPixel(mode.bitsPerPixel);
    uint32_t pageBytes = bytesPerLine * mode.height;
    bool fits = pageBytes <= memoryBytes;
    bool linear = card.linearFrameBuffer && card.version >= 0x0200;

    info.attributes = kModeOptionalInfo | kModeColour | kModeGraphics;
    if (fits) info.attributes |= kModeSupported;
    if (linear) info.attributes |= kModeLinear;
    info.windowAAttributes = card.windows.attributesA;
    info.windowBAttributes = card.windows.attributesB;
    info.granularity = card.granularityKiB;
    info.windowSize = kWindowBytes / 1024;
    info.windowASegment = card.windows.segmentA;
    info.windowBSegment = card.windows.segmentB;
    info.windowFunction = FarPointer(kRomSegment, kRomWindowFunction);
    info.bytesPerLine = Low16(bytesPerLine);
    info.xResolution = mode.width;
    info.yResolution = mode.height;
    info.charWidth = kCharCellWidth;
    info.charHeight = kCharCellHeight;
    info.planes = 1;
    info.bitsPerPixel = mode.bitsPerPixel;
    info.banks = 1;
    info.memoryModel = mode.layout == Indexed8 ? kMemoryModelPacked : kMemoryModelDirect;
    info.bankSize = 0;
    uint32_t pages = fits ? memoryBytes / pageBytes : 1;
    info.imagePages = uint8_t(std::min<uint32_t>(pages, 256) - 1);
    info.reserved1 = 1;

    ColourFields f = FieldsOf(mode.layout);
    info.redMaskSize = f.redSize;
    info.redPosition = f.redPos;
    info.greenMaskSize = f.greenSize;
    info.greenPosition = f.greenPos;
    info.blueMaskSize = f.blueSize;
    info.bluePosition = f.bluePos;
    info.reservedMaskSize = f.reservedSize;
    info.reservedPosition = f.reservedPos;

    // The 2.0 fields stay zero on a 1.x card.
    if (linear) info.physicalBase = kFrameBufferPhysical;
    return info;
}

void BuildControllerInfo(const CardProfile& card, uint32_t memoryBytes, bool askedForVbe2,
                         uint16_t es, uint16_t di, uint8_t* block) {
    bool full = askedForVbe2 && card.version >= 0x0200;
    VbeInfoBlock info{};
    std::memcpy(info.signature, "VESA", 4);
    info.version = card.version;
    info.capabilities = 0;  // fixed 6-bit DAC
    info.totalMemory = Low16(memoryBytes / kWindowBytes);

    info.oemString = FarPointer(kRomSegment, kRomStrings);
    info.modeList = FarPointer(kRomSegment, kRomModeList);
    // A caller that asked with "VBE2" gets the 2.0 fields, and the strings
    // and the mode list move into the block's OEM area.
    if (full) {
        constexpr uint32_t base = offsetof(VbeInfoBlock, oemData);
        uint32_t at = 0;
        info.modeList = PointerIntoBlock(es, di, base + at);
        at += PutModeList(info.oemData + at, card);
        info.oemString = PointerIntoBlock(es, di, base + at);
        at += PutString(info.oemData + at, kOemString);
        info.vendorName = PointerIntoBlock(es, di, base + at);
        at += PutString(info.oemData + at, kVendorName);
        info.productName = PointerIntoBlock(es, di, base + at);
        at += PutString(info.oemData + at, card.product);
        info.productRevision = PointerIntoBlock(es, di, base + at);
        at += PutString(info.oemData + at, kProductRevision);
        info.oemRevision = kOemSoftwareRevision;
    }
    // A 1.x-sized answer leaves bytes 256..511 of the caller's buffer alone.
    std::memcpy(block, &info, full ? sizeof info : offsetof(VbeInfoBlock, oemData));
}

void WriteRom(const CardProfile& card, uint8_t* rom) {
    std::memset(rom, 0, kRomBytes);
    rom[0] = 0x55;  // option-ROM signature and size in 512-byte units
    rom[1] = 0xAA;
    rom[2] = uint8_t(kRomBytes / 512);
    rom[kRomWindowFunction] = 0xCB;  // RETF: the window function does nothing
    uint32_t at = kRomStrings;
    at += PutString(rom + at, kOemString);
    at += PutString(rom + at, kVendorName);
    at += PutString(rom + at, card.product);
    PutString(rom + at, kProductRevision);
    PutModeList(rom + kRomModeList, card);
}

void UnmapWindows() {
    MapVideoWindow(kWindowALinear, kWindowUnmapped);
    MapVideoWindow(kWindowBLinear, kWindowUnmapped);
}

uint16_t VbeSetMode(uint16_t bx) {
    constexpr uint16_t kLinearBit = 1u << 14;
    constexpr uint16_t kNoClearBit = 1u << 15;
    std::unique_lock lock(StateMutex());
    CardState& state = State();
    const CardProfile& card = *state.card;
    const VbeMode* mode = FindMode(card, bx & 0x01FF);
    bool linear = (bx & kLinearBit) != 0;
    if (!mode || ModeBytes(*mode) > MemorySize()) return kVbeFailed;
    if (linear && !(card.linearFrameBuffer && card.version >= 0x0200)) return kVbeFailed;

    state.mode = mode->number;
    state.vbeMode = mode;
    state.linear = linear;
    state.bytesPerLine = mode->width * BytesPerPixel(mode->bitsPerPixel);
    state.startX = state.startY = 0;
    state.windowOffset[0] = state.windowOffset[1] = 0;
    ShowAtOnce(state);
    ResetDac(state);
    Bump(state);
    lock.unlock();

    UnmapWindows();
    MapVideoWindow(kWindowALinear, 0);
    if (card.windows.attributesB & 1) MapVideoWindow(card.windows.segmentB * 16u, 0);
    if (!(bx & kNoClearBit)) std::memset(VideoMemory(), 0, MemorySize());
    return kVbeOk;
}

// BH = 0 set, 1 get; BL = window; DX = position in granularity units.
uint16_t VbeWindow(RealModeRegisters& regs) {
    uint8_t bh = Byte1(regs.ebx), bl = Byte0(regs.ebx);
    std::lock_guard lock(StateMutex());
    CardState& state = State();
    if (!state.vbeMode) return kVbeInvalidInMode;
    const WindowLayout& w = state.card->windows;
    if (bl > 1 || !((bl == 0 ? w.attributesA : w.attributesB) & 1)) return kVbeFailed;
    uint32_t unit = state.card->granularityKiB * 1024u;
    if (bh == 1) {
        regs.edx = (regs.edx & 0xFFFF0000u) | (state.windowOffset[bl] / unit);
        return kVbeOk;
    }
    if (bh != 0) return kVbeFailed;
    uint32_t offset = (regs.edx & 0xFFFF) * unit;
    if (offset + kWindowBytes > MemorySize()) return kVbeFailed;
    state.windowOffset[bl] = offset;
    Bump(state);
    SwitchVideoWindow((bl == 0 ? w.segmentA : w.segmentB) * 16u, offset);
    return kVbeOk;
}

// BL = 0 set in pixels, 1 get, 2 set in bytes (2.0), 3 get maximum.
// Returns BX bytes per line, CX pixels per line, DX lines that fit.
uint16_t VbeLineLength(RealModeRegisters& regs) {
    uint8_t bl = Byte0(regs.ebx);
    uint16_t cx = Low16(regs.ecx);
    if (bl == 0 || bl == 2) RetraceCatchUp();  // the length as it was shows until now
    std::lock_guard lock(StateMutex());
    CardState& state = State();
    if (!state.vbeMode) return kVbeInvalidInMode;
    const VbeMode& mode = *state.vbeMode;
    uint32_t bpp = BytesPerPixel(mode.bitsPerPixel);
    uint32_t maxBytes = std::min(kMaxBytesPerLine, MemorySize() / mode.height) / bpp * bpp;
    uint32_t bytes = state.bytesPerLine;
    switch (bl) {
        case 0: bytes = cx * bpp; break;
        case 1: break;
        case 2:
            if (state.card->version < 0x0200) return kVbeFailed;
            bytes = (cx + bpp - 1) / bpp * bpp;
            break;
        case 3: bytes = maxBytes; break;
        default: return kVbeFailed;
    }
    // Never shorter than the visible line; longer than the CRTC can scan fails.
    bytes = std::max(bytes, mode.width * bpp);
    if (bytes > maxBytes) return kVbeNotInHardware;
    if (bl == 0 || bl == 2) {
        state.bytesPerLine = bytes;
        Bump(state);
    }
    regs.ebx = (regs.ebx & 0xFFFF0000u) | bytes;
    regs.ecx = (regs.ecx & 0xFFFF0000u) | (bytes / bpp);
    regs.edx = (regs.edx & 0xFFFF0000u) | std::min<uint32_t>(MemorySize() / bytes, 0xFFFF);
    return kVbeOk;
}

namespace {

// 4F07h under StateMutex(): the get, and the set's checks and store.
uint16_t DisplayStartLocked(RealModeRegisters& regs, uint8_t bl) {
    CardState& state = State();
    if (!state.vbeMode) return kVbeInvalidInMode;
    if (bl == 1) {
        regs.ebx &= 0xFFFF00FFu;  // BH = 0
        regs.ecx = (regs.ecx & 0xFFFF0000u) | state.startX;
        regs.edx = (regs.edx & 0xFFFF0000u) | state.startY;
        return kVbeOk;
    }
    if (bl != 0 && !(bl == kAtRetrace && state.card->version >= 0x0200)) return kVbeFailed;
    uint32_t x = Low16(regs.ecx), y = Low16(regs.edx);
    const VbeMode& mode = *state.vbeMode;
    uint64_t bpp = BytesPerPixel(mode.bitsPerPixel);
    // The whole visible picture must come from video memory.
    uint64_t end = (uint64_t{y} + mode.height - 1) * state.bytesPerLine + (uint64_t{x} + mode.width) * bpp;
    if (end > MemorySize()) return kVbeFailed;
    state.startX = x;
    state.startY = y;
    Bump(state);
    return kVbeOk;
}

}  // namespace

// BL = 0 set (CX first pixel, DX first line), 1 get, 80h set at retrace (2.0).
// The set at retrace stores the start and waits for the retrace that
// latches it: on return the display shows it, and the picture shown before
// is free.  A set takes effect at a retrace; one that the schedule has
// passed since the last is noticed first, so it shows the start as it was.
uint16_t VbeDisplayStart(RealModeRegisters& regs) {
    const uint8_t bl = Byte0(regs.ebx);
    if (bl != 1) RetraceCatchUp();
    uint16_t ax;
    {
        std::lock_guard lock(StateMutex());
        ax = DisplayStartLocked(regs, bl);
    }
    if (ax == kVbeOk && bl == kAtRetrace) RetraceWaitInBios();
    return ax;
}

void ResetDac(CardState& state) { std::memcpy(state.dac.data(), DefaultDac(), state.dac.size()); }

namespace {

struct Rgb6 {
    uint8_t r, g, b;
};

// Hue `h` (0..23) of a group of the default palette whose ramp runs from
// v[0] (the group's floor) to v[4] (its ceiling): blue, magenta, red,
// yellow, green, cyan and back towards blue, four steps apart.
Rgb6 Hue(const uint8_t (&v)[5], int h) {
    int step = h % 4;
    uint8_t up = v[step], down = v[4 - step], hi = v[4], lo = v[0];
    switch (h / 4) {
        case 0: return {up, lo, hi};
        case 1: return {hi, lo, down};
        case 2: return {hi, up, lo};
        case 3: return {down, hi, lo};
        case 4: return {lo, hi, up};
        default: return {lo, down, hi};
    }
}

// The VGA default palette: 16 text colours, 16 greys, then 24 hues at three
// saturations in three intensities (entries 32-247); 248-255 are black.
std::array<uint8_t, 768> BuildDefaultDac() {
    constexpr Rgb6 kText[16] = {
        {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
        {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
        {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    constexpr uint8_t kGrey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    constexpr uint8_t kRamps[9][5] = {
        {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},  // bright
        {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},  // medium
        {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}}; // dark
    std::array<uint8_t, 768> dac{};
    auto set = [&](int i, Rgb6 c) {
        dac[i * 3] = c.r;
        dac[i * 3 + 1] = c.g;
        dac[i * 3 + 2] = c.b;
    };
    for (int i = 0; i < 16; ++i) set(i, kText[i]);
    for (int i = 0; i < 16; ++i) set(16 + i, {kGrey[i], kGrey[i], kGrey[i]});
    for (int group = 0; group < 9; ++group)
        for (int h = 0; h < 24; ++h) set(32 + group * 24 + h, Hue(kRamps[group], h));
    return dac;
}

}  // namespace

const uint8_t* DefaultDac() {
    static const std::array<uint8_t, 768> dac = BuildDefaultDac();
    return dac.data();
}

}  // namespace orbex::machine::detail::video
