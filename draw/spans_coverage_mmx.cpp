// MMX form of the coverage span: eight columns a step, the running sum of
// the steps built inside each vector of four by two shifted adds, the
// strength scaled without a multiply ((c << 8) - c), and the last columns
// through the plain form.
#include "draw/spans_coverage.h"
#include "pixel/simd.h"

namespace orbex {
namespace {

using simd::Vec;

// Four columns: the running sum carried in from the left (all lanes), the
// strengths as four 32-bit lanes, the new carry.
Vec Strengths(const int32_t* cells, const int32_t* steps, Vec& carry) {
    Vec sum = simd::Load(reinterpret_cast<const uint8_t*>(steps));
    sum = simd::Add32(sum, simd::Up32<1>(sum));
    sum = simd::Add32(sum, simd::Up32<2>(sum));
    sum = simd::Add32(sum, carry);
    carry = simd::Splat32(uint32_t(simd::High64(sum) >> 32));  // lane 3: the sum so far
    const Vec coverage = simd::Add32(sum, simd::Load(reinterpret_cast<const uint8_t*>(cells)));
    // (c * 255 + full / 2) / full, c * 255 as (c << 8) - c = (c << 8) + ~c + 1.
    const Vec ones = simd::Equal32(coverage, coverage);
    const Vec scaled = simd::ShiftRight32<12>(simd::Add32(
        simd::Add32(simd::ShiftLeft32<8>(coverage), simd::Xor(coverage, ones)),
        simd::Splat32(kCoverageSpanFull / 2 + 1)));
    // 255 only for whole pixels: a partial 255 becomes 254.
    const Vec partial = simd::Add32(scaled, simd::Equal32(scaled, simd::Splat32(255)));
    const Vec whole = simd::Equal32(coverage, simd::Splat32(kCoverageSpanFull));
    return simd::Or(simd::AndNot(whole, partial), simd::And(whole, simd::Splat32(kCoverageWhole)));
}

}  // namespace

void CoverageSpanMmx(int32_t* cells, int32_t* steps, uint32_t count, uint8_t* strength) {
    Vec carry = simd::Zero();
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const Vec low = Strengths(cells + i, steps + i, carry);
        const Vec high = Strengths(cells + i + 4, steps + i + 4, carry);
        const Vec bytes = simd::PackSigned16ToBytes(simd::PackSigned32To16(low, high), simd::Zero());
        const uint64_t eight = simd::Low64(bytes);
        __builtin_memcpy(strength + i, &eight, 8);
        simd::Store(reinterpret_cast<uint8_t*>(cells + i), simd::Zero());
        simd::Store(reinterpret_cast<uint8_t*>(cells + i + 4), simd::Zero());
        simd::Store(reinterpret_cast<uint8_t*>(steps + i), simd::Zero());
        simd::Store(reinterpret_cast<uint8_t*>(steps + i + 4), simd::Zero());
    }
    if (i == count) return;
    // The rest starts from the carried sum: put it into the first step.
    steps[i] += int32_t(simd::Low32(carry));
    CoverageSpan(cells + i, steps + i, count - i, strength + i);
}

}  // namespace orbex
