// The VBE driver's mode list and mode setting.
#include <algorithm>
#include <cstring>

#include "core/graphics_core.h"
#include "device/device.h"
#include "memory/memory.h"
#include "video/vbe.h"

namespace orbex {
namespace {

constexpr uint32_t kVideoMemoryUnit = 65536;
constexpr uint32_t kSegmentBytes = 0x10000;
constexpr uint32_t kVbeInfoBytes = sizeof(VbeInfoBlock);

uint32_t VideoMemoryBytes() { return uint32_t{Vbe.info.totalMemory} * kVideoMemoryUnit; }

// The mode numbers the info block points to, up to 512 or the end mark.  A
// VBE 2.0 BIOS may put the list inside the 512-byte block it filled; that
// block went back to DOS, so the list is read from the driver's own copy.
// Elsewhere the list is read through a selector on its segment, never past
// the segment's end.
int ReadModeNumbers(uint16_t (&modes)[kVbeMaxModes]) {
    const uint16_t segment = static_cast<uint16_t>(Vbe.info.modeList >> 16);
    const uint16_t offset = static_cast<uint16_t>(Vbe.info.modeList);
    const uint32_t linear = uint32_t{segment} * 16 + offset;
    const uint32_t blockStart = uint32_t{Vbe.infoSegment} * 16;
    const uint8_t* bytes = nullptr;
    uint32_t available = 0;
    if (Vbe.infoSegment != 0 && linear >= blockStart && linear < blockStart + kVbeInfoBytes) {
        bytes = reinterpret_cast<const uint8_t*>(&Vbe.info) + (linear - blockStart);
        available = blockStart + kVbeInfoBytes - linear;
    } else {
        Selector selector = machine::SegmentToDescriptor(segment);
        if (selector == 0) return 0;
        available = std::min<uint32_t>(kVbeMaxModes * 2, kSegmentBytes - offset);
        bytes = HostPointer({offset, selector}, available);
    }
    const int count = static_cast<int>(std::min<uint32_t>(available / 2, kVbeMaxModes));
    int found = 0;
    for (; found < count; ++found) {
        std::memcpy(&modes[found], bytes + found * 2, 2);
        if (modes[found] == kVbeModeListEnd) break;
    }
    return found;
}

}  // namespace

// 15/16 bits: the green mask tells 5:5:5 (list 1) from 5:6:5 (list 2); any
// other mask is not a mode the library can draw.
int VbeModeListFor(const ModeInfoBlock& info) {
    switch (info.bitsPerPixel) {
        case 8: return ModeList8;
        case 15:
        case 16:
            if (info.greenMaskSize == 5) return ModeList15;
            if (info.greenMaskSize == 6) return ModeList16;
            return kNoModeList;
        case 24:
        case 32: return info.reservedMaskSize == 8 ? ModeList32 : ModeList24;
        default: return kNoModeList;
    }
}

namespace {

bool Listable(const ModeInfoBlock& info) {
    constexpr uint16_t kRequired = kModeGraphics | kModeSupported;
    const uint64_t bytes = uint64_t{info.bytesPerLine} * info.yResolution;
    return info.memoryModel != 0 && bytes <= VideoMemoryBytes() &&
           (info.attributes & kRequired) == kRequired;
}

}  // namespace

void VbeBuildModeTable(ModeTable& table) {
    uint16_t modes[kVbeMaxModes];
    const int count = ReadModeNumbers(modes);
    for (ModeList& list : table.lists) list.count = 0;
    ModeInfoBlock& info = Vbe.mode;
    for (int i = 0; i < count; ++i) {
        if (!GetModeInfo(modes[i], info)) continue;
        const int index = VbeModeListFor(info);
        if (index == kNoModeList || info.memoryModel == 0) continue;
        ModeList& list = table.lists[index];
        if (list.count >= kModeListCapacity || !Listable(info)) continue;
        list.entries[list.count++] = {info.xResolution, info.yResolution, modes[i]};
    }
}

namespace {

// Number of significant bits: 64 KiB -> 7, 16 -> 5, 4 -> 3, 1 -> 1.
uint8_t SignificantBits(uint16_t value) {
    uint8_t bits = 0;
    while (value != 0) {
        ++bits;
        value >>= 1;
    }
    return bits;
}

constexpr uint16_t kMaxGranularityKiB = 64;

bool WindowReadWrite(uint8_t attributes) {
    constexpr uint8_t kBoth = kWindowReadable | kWindowWritable;
    return (attributes & kBoth) == kBoth;
}

// The segments the device writes and reads through: window B's where it can,
// replaced by window A's where A can.  0 when no window can.
struct WindowSegments {
    uint16_t write = 0;
    uint16_t read = 0;
};

WindowSegments ChooseWindows(const ModeInfoBlock& info) {
    const uint8_t a = info.windowAAttributes;
    const uint8_t b = info.windowBAttributes;
    if ((b & kWindowExists) == 0) return {info.windowASegment, info.windowASegment};
    WindowSegments segments;
    if (b & kWindowWritable) segments.write = info.windowBSegment;
    if (a & kWindowWritable) segments.write = info.windowASegment;
    if (b & kWindowReadable) segments.read = info.windowBSegment;
    if (a & kWindowReadable) segments.read = info.windowASegment;
    return segments;
}

// What the rest of the library relies on: lines to draw on that the video
// memory holds, and for banked
// access a granularity that gives a window position (1 to 64 KiB).
bool ModeUsable(const ModeInfoBlock& info, bool linear) {
    if (info.bytesPerLine == 0 || info.yResolution == 0) return false;
    if (uint64_t{info.bytesPerLine} * info.yResolution > VideoMemoryBytes()) return false;
    if (linear) return true;
    if (info.granularity == 0 || info.granularity > kMaxGranularityKiB) return false;
    WindowSegments segments = ChooseWindows(info);
    return segments.write != 0 && segments.read != 0;
}

bool WantsLinear(const ModeInfoBlock& info, uint32_t flags) {
    constexpr uint32_t kBankedRequest = 1u << 0;
    return Vbe.info.version >= kVbeVersion20 && (flags & kBankedRequest) == 0 &&
           (info.attributes & kModeLinear) != 0 && info.physicalBase != 0;
}

// One selector over the whole mapped frame buffer, a present read/write
// data segment, for both writing and reading.
bool SetUpLinear(const ModeInfoBlock& info, Device& device) {
    const uint32_t linear = machine::MapPhysical(info.physicalBase, device.memorySize);
    if (linear == 0) return false;
    const Selector selector = CreateSelector(linear, device.memorySize);
    if (selector == 0) return false;
    constexpr uint16_t kKeptRights = 0xFF70;
    constexpr uint16_t kDataReadWrite = 0x93;
    SetAccessRights(selector, (GetAccessRights(selector) & kKeptRights) | kDataReadWrite);
    device.linearAddress = linear;
    device.writeSelector = selector;
    device.readSelector = selector;
    device.flags |= kDeviceLinear;
    return true;
}

void SetUpBanked(const ModeInfoBlock& info, Device& device) {
    if (!WindowReadWrite(info.windowAAttributes)) {
        Vbe.setWindowB = true;
        device.flags |= kDeviceSeparateWindows;
    }
    const WindowSegments segments = ChooseWindows(info);
    device.writeSelector = machine::SegmentToDescriptor(segments.write);
    device.readSelector = machine::SegmentToDescriptor(segments.read);
    currentBank = kUnknownBank;
    Vbe.granularityShift = static_cast<uint8_t>(7 - SignificantBits(info.granularity));
}

uint16_t ModeDepth(const ModeInfoBlock& info) {
    if (info.greenMaskSize == 5) return 15;
    if (info.reservedMaskSize == 8 && info.bitsPerPixel == 24) return 32;
    return info.bitsPerPixel;
}

void FillFromModeInfo(const ModeInfoBlock& info, Device& device) {
    device.depth = ModeDepth(info);
    device.scrollX = 0;
    device.scrollY = 0;
    device.bytesPerPixel = (device.depth + 7u) / 8u;
    device.width = info.xResolution;
    device.height = info.yResolution;
    device.bytesPerLine = info.bytesPerLine;
    device.lastLine = device.memorySize / device.bytesPerLine - 1;
    device.pageCount = static_cast<uint8_t>(
        device.memorySize / (uint32_t{device.height} * device.bytesPerLine));
}

// A mode that cannot be used after the BIOS set it: back to text mode, so
// the refusal leaves no half-open screen behind.
uint16_t Refuse() {
    SetBiosVideoMode(kTextMode);
    return kSetModeRefused;
}

}  // namespace

uint16_t VbeSetMode(uint32_t mode, Device* device, uint32_t flags) {
    Vbe.currentDevice = device;
    device->modeRef = mode;
    if (mode == 0) return kSetModeNoMode;
    ModeInfoBlock& info = Vbe.mode;
    const auto number = static_cast<uint16_t>(mode);
    if (!GetModeInfo(number, info)) return kSetModeRefused;
    const bool linear = WantsLinear(info, flags);
    if (!ModeUsable(info, linear)) return kSetModeRefused;
    device->memorySize = VideoMemoryBytes();
    device->driver = &VbeDriver;
    SetBiosVideoMode(kTextMode);
    if (!SetVbeMode(number, linear)) return kSetModeRefused;
    if (linear) {
        if (!SetUpLinear(info, *device)) return Refuse();
    } else {
        SetUpBanked(info, *device);
    }
    FillFromModeInfo(info, *device);
    return kSetModeDone;
}

void VbeCloseMode(Device* device) {
    // The device may go once its mode is closed; SetLineLength must not
    // reach it afterwards.
    if (Vbe.currentDevice == device) Vbe.currentDevice = nullptr;
    if (IsLinear(*device) && device->writeSelector != 0) {
        machine::FreeDescriptor(device->writeSelector);
        device->writeSelector = 0;
        device->readSelector = 0;
    }
    SetBiosVideoMode(SavedVideoMode());
}

}  // namespace orbex
