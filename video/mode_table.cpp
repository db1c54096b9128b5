/*
 * Orders the mode lists and turns a size and depth code into a mode reference. Both public
 * searches go through Find with a different matcher: ChooseList picks one list, then FirstMatch
 * returns its first fitting entry. The searches do not sort, so SortModeTable has to run on the
 * filled table before an at-least search can give the lowest mode.
 */
#include <utility>

#include "video/driver.h"

namespace orbex {
namespace {

// The exchange sort the table has always used: not stable, so the order
// among equal keys is this procedure's.
template <typename Key>
void ExchangeSort(ModeList& list, Key key) {
    // The clamp keeps a count above 25 from running past the entries array.
    const int count = std::min<int>(list.count, kModeListCapacity);
    for (int j = 0; j < count; ++j) {
        for (int k = j; k < count; ++k) {
            // After round j, entry j holds the smallest key from j on. A swap can carry an entry
            // past its equal: heights 480 (a), 480 (b), 200 become 200, 480 (b), 480 (a).
            if (key(list.entries[k]) < key(list.entries[j])) {
                std::swap(list.entries[k], list.entries[j]);
            }
        }
    }
}

using Matcher = bool (*)(const ModeEntry& entry, uint16_t width, uint16_t height);

bool Exactly(const ModeEntry& entry, uint16_t width, uint16_t height) {
    return entry.width == width && entry.height == height;
}

bool AtLeast(const ModeEntry& entry, uint16_t width, uint16_t height) {
    return entry.width >= width && entry.height >= height;
}

const ModeEntry* FirstMatch(const ModeList& list, uint16_t width, uint16_t height,
                            Matcher matches) {
    const int count = std::min<int>(list.count, kModeListCapacity);
    for (int i = 0; i < count; ++i) {
        if (matches(list.entries[i], width, height)) return &list.entries[i];
    }
    return nullptr;
}

constexpr int kNoList = -1;

// The list a depth code chooses; the combined codes take the first list of
// their order that has a matching mode.
int ChooseList(uint32_t depthCode, const ModeTable& table, uint16_t width, uint16_t height,
               Matcher matches) {
    // Same matcher as the final search, so a list accepted here yields an entry in Find.
    auto has = [&](int list) {
        return FirstMatch(table.lists[list], width, height, matches) != nullptr;
    };
    switch (depthCode) {
        case 1: case 2: case 4: case 8: return ModeList8;
        case 15: return ModeList15;
        case 16: return ModeList16;
        case 24: return ModeList24;
        case 32: return ModeList32;
        case kDepthCode16Or15: return has(ModeList16) ? ModeList16 : ModeList15;
        case kDepthCode32Or24:
            if (has(ModeList32)) return ModeList32;
            // Being non-empty is enough for the 24-bit list; if nothing in it fits, Find returns
            // 0.
            return table.lists[ModeList24].count != 0 ? ModeList24 : ModeList32;
        case kDepthCodeBest:
            for (int list : {ModeList32, ModeList24, ModeList16}) {
                if (has(list)) return list;
            }
            // Taken untested: Find returns 0 if nothing here fits.
            return ModeList15;
        case kDepthCode32Or16:
            if (has(ModeList32)) return ModeList32;
            return has(ModeList16) ? ModeList16 : ModeList15;
        default: return kNoList;
    }
}

uint32_t Find(uint16_t width, uint16_t height, uint32_t depthCode, const ModeTable& table,
              Matcher matches) {
    int list = ChooseList(depthCode, table, width, height, matches);
    if (list == kNoList) return 0;
    const ModeEntry* entry = FirstMatch(table.lists[list], width, height, matches);
    return entry != nullptr ? entry->mode : 0;
}

}  // namespace

void SortModeTable(ModeTable& table) {
    for (ModeList& list : table.lists) {
        ExchangeSort(list, [](const ModeEntry& e) { return e.width; });
    }
    // Height goes last because FindModeAtLeast takes the first fit: with 640x480, 800x600 and
    // 1024x768, a request for 700x500 gives 800x600.
    for (ModeList& list : table.lists) {
        ExchangeSort(list, [](const ModeEntry& e) { return e.height; });
    }
}

uint32_t FindMode(uint16_t width, uint16_t height, uint32_t depthCode, const ModeTable& table) {
    return Find(width, height, depthCode, table, Exactly);
}

uint32_t FindModeAtLeast(uint16_t width, uint16_t height, uint32_t depthCode,
                         const ModeTable& table) {
    return Find(width, height, depthCode, table, AtLeast);
}

}  // namespace orbex
