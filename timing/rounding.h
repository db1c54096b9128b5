// Integer division rounded to the nearest integer, a half to the even
// neighbour: the unit's measurements round this way.
#pragma once

#include <cstdint>

namespace orbex::timing_detail {

// numerator / denominator rounded; 0 for a zero denominator, so a
// measurement that saw no time passing gives 0 rather than a fault.
inline int64_t RoundedQuotient(int64_t numerator, int64_t denominator) {
    if (denominator == 0) return 0;
    if (denominator < 0) numerator = -numerator, denominator = -denominator;
    int64_t quotient = numerator / denominator;
    int64_t remainder = numerator % denominator;
    if (remainder < 0) remainder += denominator, --quotient;  // floor division
    int64_t twice = 2 * remainder;
    if (twice > denominator || (twice == denominator && (quotient & 1) != 0)) ++quotient;
    return quotient;
}

// ticks * 1000000 / hz rounded, without overflow for any 64-bit ticks
// count that the result can hold.
inline int64_t RoundedMicroseconds(int64_t ticks, uint32_t hz) {
    if (hz == 0) return 0;
    int64_t whole = ticks / hz;
    int64_t rest = ticks % hz;
    return whole * 1000000 + RoundedQuotient(rest * 1000000, hz);
}

}  // namespace orbex::timing_detail
