// The video driver record and the mode table.
//
// A driver is a static record that describes one kind of display hardware
// and holds the entry points through which the library finds, sets and
// drives its modes.  Drivers enrol with RegisterDriver during start-up,
// which runs their detection; the active driver fills the ModeTable, and
// screen devices look modes up in it and ask the driver to set them.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace orbex {

struct Device;  // device/device.h

// A length-prefixed string of at most N characters, as the record stores
// its texts.
template <size_t N>
struct ShortString {
    uint8_t length = 0;
    std::array<char, N> text{};

    constexpr ShortString() = default;
    constexpr ShortString(std::string_view value) { Assign(value); }  // NOLINT: implicit
    constexpr ShortString& operator=(std::string_view value) {
        Assign(value);
        return *this;
    }
    constexpr void Assign(std::string_view value) {
        length = static_cast<uint8_t>(std::min(value.size(), N));
        std::copy_n(value.data(), length, text.data());
    }
    constexpr std::string_view View() const { return {text.data(), length}; }
};

// 8 bytes: width, height, mode reference (for VBE the mode number).
struct ModeEntry {
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t mode = 0;
};
static_assert(sizeof(ModeEntry) == 8);

inline constexpr int kModeListCapacity = 25;

struct ModeList {
    uint16_t count = 0;
    std::array<ModeEntry, kModeListCapacity> entries{};
};

// The five lists, by depth.
enum ModeListIndex : int { ModeList8 = 0, ModeList15, ModeList16, ModeList24, ModeList32 };
inline constexpr int kModeListCount = 5;

struct ModeTable {
    std::array<ModeList, kModeListCount> lists{};
};

// Depth codes of a mode search besides 1, 2, 4, 8, 15, 16, 24 and 32.
inline constexpr uint32_t kDepthCode16Or15 = 0x81;  // 16 if it has the size, else 15
inline constexpr uint32_t kDepthCode32Or24 = 0x82;  // 32 if it has the size, else 24 if not empty, else 32
inline constexpr uint32_t kDepthCodeBest = 0x84;    // first of 32, 24, 16 with the size, else 15
inline constexpr uint32_t kDepthCode32Or16 = 0x88;  // 32, else 16, else 15

// Driver capability bits.
inline constexpr uint32_t kDriverCan24Bit = 1u << 1;        // linear access: 24-bit modes usable
inline constexpr uint32_t kDriverHasAcceleratedC = 1u << 5;  // in capabilities
inline constexpr uint32_t kDriverHasAcceleratedB = 1u << 1;  // in capabilities2
inline constexpr uint32_t kDriverHasAcceleratedA = 1u << 0;  // in capabilities3

// SetMode results.
inline constexpr uint16_t kSetModeDone = 0;
inline constexpr uint16_t kSetModeRefused = 1;
inline constexpr uint16_t kSetModeNoMode = 2;

// Entry points; a nil entry is never called.
struct Driver {
    ShortString<31> name;
    uint16_t version = 0;        // two decimal digit pairs: 0x0036 is 0.36
    uint16_t date = 0;           // month and day as digit pairs
    ShortString<11> versionText;
    ShortString<51> creditLine1;
    ShortString<51> creditLine2;
    ShortString<31> standardName;
    ShortString<31> standardVersionText;  // found by detection: "major.minor"
    uint32_t standardVersion = 0;
    uint32_t capabilities = 0;   // kDriverCan24Bit, kDriverHasAcceleratedC; others carried
    uint32_t capabilities2 = 0;
    uint32_t capabilities3 = 0;
    uint32_t videoMemory = 0;    // bytes, found by detection
    uint8_t priority = 0;        // higher wins when several drivers work

    uint16_t (*Detect)() = nullptr;  // nonzero: present and usable
    void (*BuildModeTable)(ModeTable& table) = nullptr;
    // 0 set, 1 refused, 2 mode reference 0.
    uint16_t (*SetMode)(uint32_t mode, Device* device, uint32_t flags) = nullptr;
    void (*CloseMode)(Device* device) = nullptr;
    void (*AcceleratedA)() = nullptr;
    void (*AcceleratedB)() = nullptr;
    void (*AcceleratedC)() = nullptr;
    void (*SetBank)(uint16_t bank) = nullptr;
    void (*NextBank)() = nullptr;
    void (*PrevBank)() = nullptr;
    void (*SetDisplayStart)(uint16_t x, uint16_t y) = nullptr;
    uint16_t (*SetLineLength)(uint16_t pixels) = nullptr;  // new length, 0 on failure
    /// (x, y): the first visible pixel, set at the next vertical retrace; returns
    /// once it is shown.  Null where the card has no such form (VBE 1.2).
    void (*SetDisplayStartAtRetrace)(uint16_t x, uint16_t y) = nullptr;
};

// Sorts each list's first `count` entries by width, then (a second pass
// over all lists) by height, with the same exchange sort each time; the
// final order is by height, and the order among equal heights is what that
// sort leaves.
void SortModeTable(ModeTable& table);

// The mode reference of the first entry of the list the depth code chooses
// whose size equals the request; 0 when none.
uint32_t FindMode(uint16_t width, uint16_t height, uint32_t depthCode, const ModeTable& table);
// The same where an entry matches when it is at least as large (after
// sorting: the lowest such mode by height).
uint32_t FindModeAtLeast(uint16_t width, uint16_t height, uint32_t depthCode,
                         const ModeTable& table);

}  // namespace orbex
