// Plain forms of the transfer row routines: colour-key block copies and the
// add, subtract and opacity rows, one template per family.
#include "transfer/row_ops.h"
#include "transfer/rows.h"

namespace orbex {
namespace transfer {
namespace {

// The source is 32-bit whatever the destination depth.
template <class P>
void AlphaPixels(const uint8_t* s, uint8_t* d, uint32_t pixels) {
    // Pixels go strictly in ascending order, each written before the next is read, so the result
    // is defined even where the two rows share bytes. At 16 bits, pixel 5 is read at byte 20 and
    // written at byte 10.
    for (uint32_t i = 0; i < pixels; ++i) AlphaPixel<P>(s + i * Pixel32::kBytes, d + i * P::kBytes);
}

// Source and destination share the format P, so one byte count describes both sides. Add selects
// the operation at compile time.
template <class P, bool Add>
void CombineRow(HugeAddress source, HugeAddress destination, uint32_t sourceBytes) {
    // A trailing partial pixel is dropped: 10 bytes at 24 bits give 3 pixels and a run of 9 bytes.
    const uint32_t pixels = sourceBytes / P::kBytes;
    // A row shorter than one pixel returns before either address is resolved, so HostPointer is
    // never asked for a zero-length range.
    if (pixels == 0) return;
    const uint32_t run = pixels * P::kBytes;
    CombinePixels<P, Add>(HostPointer(source, run), HostPointer(destination, run), pixels);
}

// The length counts source bytes, always 4 a pixel, so the destination extent has to be worked out
// from the pixel count: 40 source bytes are 10 pixels, which cover 20 bytes at 16 bits and 30 at
// 24.
template <class P>
void AlphaRow(HugeAddress source, HugeAddress destination, uint32_t sourceBytes) {
    const uint32_t pixels = sourceBytes / Pixel32::kBytes;
    if (pixels == 0) return;
    AlphaPixels<P>(HostPointer(source, pixels * Pixel32::kBytes), HostPointer(destination, pixels * P::kBytes),
                   pixels);
}

// The walk gets the same operation twice: `run` works on host pointers already resolved for the
// block, while CombineRow resolves its own addresses for blocks taken row by row. Both end in
// CombinePixels<P, Add>, which keeps the two paths byte-identical; change them together.
template <class P, bool Add>
void CombineBlock(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    auto run = [](const uint8_t* s, uint8_t* d, uint32_t pixels) { CombinePixels<P, Add>(s, d, pixels); };
    CombineBlockWalk<P::kBytes, P::kBytes, CombineRow<P, Add>>(run, s, d, n, sp, dp, rows);
}
// Here n and sp measure 32-bit source pixels but dp measures P, hence the two different pixel
// sizes given to the walk.
template <class P>
void AlphaBlock(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    auto run = [](const uint8_t* s, uint8_t* d, uint32_t pixels) { AlphaPixels<P>(s, d, pixels); };
    CombineBlockWalk<Pixel32::kBytes, P::kBytes, AlphaRow<P>>(run, s, d, n, sp, dp, rows);
}

}  // namespace
}  // namespace transfer

using namespace transfer;

void KeyCopy8(HugeAddress s, HugeAddress d, uint32_t n, uint32_t key, uint32_t sp, uint32_t dp,
              uint32_t rows) {
    KeyCopyBlock<Pixel8>(KeyPixels<Pixel8>, s, d, n, key, sp, dp, rows);
}
// No separate 15-bit form is needed, since the key is compared with the whole word and the channel
// layout plays no part.
void KeyCopy16(HugeAddress s, HugeAddress d, uint32_t n, uint32_t key, uint32_t sp, uint32_t dp,
               uint32_t rows) {
    KeyCopyBlock<Pixel16>(KeyPixels<Pixel16>, s, d, n, key, sp, dp, rows);
}
void KeyCopy24(HugeAddress s, HugeAddress d, uint32_t n, uint32_t key, uint32_t sp, uint32_t dp,
               uint32_t rows) {
    KeyCopyBlock<Pixel24>(KeyPixels<Pixel24>, s, d, n, key, sp, dp, rows);
}
// KeyRow32 in the MMX form finishes its pairs through this same KeyPixels<Pixel32>, so a change to
// that body alters both forms.
void KeyCopy32(HugeAddress s, HugeAddress d, uint32_t n, uint32_t key, uint32_t sp, uint32_t dp,
               uint32_t rows) {
    KeyCopyBlock<Pixel32>(KeyPixels<Pixel32>, s, d, n, key, sp, dp, rows);
}

// Unlike the key copy, 15 and 16 bits need separate instances, because saturation works per
// channel and the channel boundaries differ.
void AddRow15(HugeAddress s, HugeAddress d, uint32_t n) { CombineRow<Pixel15, true>(s, d, n); }
void AddRow16(HugeAddress s, HugeAddress d, uint32_t n) { CombineRow<Pixel16, true>(s, d, n); }
void AddRow24(HugeAddress s, HugeAddress d, uint32_t n) { CombineRow<Pixel24, true>(s, d, n); }
void AddRow32(HugeAddress s, HugeAddress d, uint32_t n) { CombineRow<Pixel32, true>(s, d, n); }
// The operand order follows from the pixel type, not from the flag: with s = 10 and d = 30 in a
// channel, the 15-bit form gives 20 and the 24-bit form gives 0.
void SubRow15(HugeAddress s, HugeAddress d, uint32_t n) { CombineRow<Pixel15, false>(s, d, n); }
void SubRow16(HugeAddress s, HugeAddress d, uint32_t n) { CombineRow<Pixel16, false>(s, d, n); }
void SubRow24(HugeAddress s, HugeAddress d, uint32_t n) { CombineRow<Pixel24, false>(s, d, n); }
void SubRow32(HugeAddress s, HugeAddress d, uint32_t n) { CombineRow<Pixel32, false>(s, d, n); }

// Opacity 255 is not quite a full copy, as the floor rounds downward: s = 200 over d = 100 gives
// 200 + floor(-100 / 256) = 199.
void AlphaRow15(HugeAddress s, HugeAddress d, uint32_t n) { AlphaRow<Pixel15>(s, d, n); }
void AlphaRow16(HugeAddress s, HugeAddress d, uint32_t n) { AlphaRow<Pixel16>(s, d, n); }
void AlphaRow24(HugeAddress s, HugeAddress d, uint32_t n) { AlphaRow<Pixel24>(s, d, n); }
void AlphaRow32(HugeAddress s, HugeAddress d, uint32_t n) { AlphaRow<Pixel32>(s, d, n); }

void AddBlock15(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    CombineBlock<Pixel15, true>(s, d, n, sp, dp, rows);
}
void AddBlock16(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    CombineBlock<Pixel16, true>(s, d, n, sp, dp, rows);
}
void AddBlock24(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    CombineBlock<Pixel24, true>(s, d, n, sp, dp, rows);
}
void AddBlock32(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    CombineBlock<Pixel32, true>(s, d, n, sp, dp, rows);
}
void SubBlock15(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    CombineBlock<Pixel15, false>(s, d, n, sp, dp, rows);
}
void SubBlock16(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    CombineBlock<Pixel16, false>(s, d, n, sp, dp, rows);
}
void SubBlock24(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    CombineBlock<Pixel24, false>(s, d, n, sp, dp, rows);
}
void SubBlock32(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    CombineBlock<Pixel32, false>(s, d, n, sp, dp, rows);
}
// For all the opacity blocks n stays in source bytes: a row of 10 pixels passes n = 40 even though
// it fills only 20 destination bytes here.
void AlphaBlock15(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    AlphaBlock<Pixel15>(s, d, n, sp, dp, rows);
}
void AlphaBlock16(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    AlphaBlock<Pixel16>(s, d, n, sp, dp, rows);
}
void AlphaBlock24(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    AlphaBlock<Pixel24>(s, d, n, sp, dp, rows);
}
void AlphaBlock32(HugeAddress s, HugeAddress d, uint32_t n, uint32_t sp, uint32_t dp, uint32_t rows) {
    AlphaBlock<Pixel32>(s, d, n, sp, dp, rows);
}

}  // namespace orbex
