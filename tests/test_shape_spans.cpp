// The shapes' span routines in both forms: match spans that measure the
// flood fill's runs and coverage spans that turn smoothed coverage into
// strengths, plain and MMX against each other and against a direct count.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "draw/spans_coverage.h"
#include "draw/spans_match.h"

namespace orbex {
namespace {

struct MatchForms {
    int bytes;
    MatchRoutine forward, backward, forwardMmx, backwardMmx, forwardWide, backwardWide;
    MatchFillRoutine fills[6];  // forward and backward: plain, MMX, wide
};
const MatchForms kMatchForms[] = {
    {1, MatchForward8, MatchBackward8, MatchForward8Mmx, MatchBackward8Mmx, MatchForward8MmxWide,
     MatchBackward8MmxWide,
     {MatchFillForward8, MatchFillBackward8, MatchFillForward8Mmx, MatchFillBackward8Mmx, MatchFillForward8MmxWide,
      MatchFillBackward8MmxWide}},
    {2, MatchForward16, MatchBackward16, MatchForward16Mmx, MatchBackward16Mmx, MatchForward16MmxWide,
     MatchBackward16MmxWide,
     {MatchFillForward16, MatchFillBackward16, MatchFillForward16Mmx, MatchFillBackward16Mmx,
      MatchFillForward16MmxWide, MatchFillBackward16MmxWide}},
    {3, MatchForward24, MatchBackward24, MatchForward24, MatchBackward24, MatchForward24, MatchBackward24,
     {MatchFillForward24, MatchFillBackward24, MatchFillForward24, MatchFillBackward24, MatchFillForward24,
      MatchFillBackward24}},
    {4, MatchForward32, MatchBackward32, MatchForward32Mmx, MatchBackward32Mmx, MatchForward32MmxWide,
     MatchBackward32MmxWide,
     {MatchFillForward32, MatchFillBackward32, MatchFillForward32Mmx, MatchFillBackward32Mmx,
      MatchFillForward32MmxWide, MatchFillBackward32MmxWide}},
};

// Rows of one value with a stray pixel at every 7th position (and none), both
// tests, every start and count: the forms count the same pixels, and the
// plain forms what a loop over the pixels counts.
TEST(ShapeSpans, MatchFormsCountTheSamePixels) {
    constexpr int kPixels = 600;  // past a wide form's 128-byte blocks at every size
    for (const MatchForms& f : kMatchForms) {
        const uint32_t value = 0xA1B2C3D4u & (f.bytes == 4 ? ~0u : (1u << (8 * f.bytes)) - 1);
        for (int stray = -1; stray < kPixels; stray += 7) {
            std::vector<uint8_t> row(kPixels * size_t(f.bytes));
            for (int i = 0; i < kPixels; ++i) {
                const uint32_t v = i == stray ? value ^ (1u << (8 * f.bytes - 1)) : value;
                for (int b = 0; b < f.bytes; ++b) row[size_t(i * f.bytes + b)] = uint8_t(v >> (8 * b));
            }
            for (int start = 0; start <= kPixels; start += 13) {
                for (uint32_t count : {0u, 1u, 15u, 64u, 150u, 333u, 600u}) {
                    for (bool equal : {true, false}) {
                        const uint8_t* at = row.data() + start * f.bytes;
                        const uint32_t ahead = std::min<uint32_t>(count, uint32_t(kPixels - start));
                        const uint32_t behind = std::min<uint32_t>(count, uint32_t(start));
                        uint32_t want = 0;
                        while (want < ahead && ((start + int(want) == stray) != equal)) ++want;
                        ASSERT_EQ(f.forward(at, ahead, value, equal), want);
                        ASSERT_EQ(f.forwardMmx(at, ahead, value, equal), want);
                        ASSERT_EQ(f.forwardWide(at, ahead, value, equal), want);
                        const uint32_t back = f.backward(at, behind, value, equal);
                        ASSERT_EQ(f.backwardMmx(at, behind, value, equal), back);
                        ASSERT_EQ(f.backwardWide(at, behind, value, equal), back);
                        // The fill forms count the same and write the fill over
                        // exactly those pixels of the other row.
                        for (int form = 0; form < 6; ++form) {
                            const bool forwards = form % 2 == 0;
                            std::vector<uint8_t> out(row.size(), 0x5A);
                            uint8_t* to = out.data() + start * f.bytes;
                            const uint32_t n = f.fills[form](at, to, forwards ? ahead : behind, value, equal,
                                                             0x11223344u);
                            ASSERT_EQ(n, forwards ? want : back) << "form " << form;
                            const int first = forwards ? start : start - int(n);
                            std::vector<uint8_t> expected(row.size(), 0x5A);
                            for (size_t i = size_t(first) * f.bytes; i < size_t(first + int(n)) * f.bytes; ++i)
                                expected[i] = uint8_t(0x11223344u >> (8 * (i % size_t(f.bytes))));
                            ASSERT_EQ(out, expected) << "form " << form;
                            // In place, as the flood fills a row: the same
                            // count, though every counted pixel changes.
                            std::vector<uint8_t> same = row;
                            uint8_t* here = same.data() + start * f.bytes;
                            ASSERT_EQ(f.fills[form](here, here, forwards ? ahead : behind, value, equal, 0x11223344u),
                                      n)
                                << "form " << form << " in place";
                        }
                    }
                }
            }
        }
    }
}

// Runs long enough for the wide fill forms to step to a 32-byte boundary
// first (a flood's rows end to end), from every byte within 32 of one,
// with a stray pixel that many pixels on: before, at and after the
// boundary, far on, or none.  All forms count the plain form's pixels and
// fill exactly those, also in place.
TEST(ShapeSpans, LongMatchFillsFromEveryAlignment) {
    constexpr int kPixels = 4400, kMargin = 32;  // past the longest run a form aligns
    constexpr uint32_t kFill = 0x11223344u;
    for (const MatchForms& f : kMatchForms) {
        const uint32_t value = 0xA1B2C3D4u & (f.bytes == 4 ? ~0u : (1u << (8 * f.bytes)) - 1);
        const size_t bytes = size_t(f.bytes);
        for (int form = 0; form < 6; ++form) {
            const bool forwards = form % 2 == 0;
            const MatchFillRoutine plain = f.fills[forwards ? 0 : 1];
            for (const int stray : {-1, 0, 3, 7, 8, 15, 16, 17, 31, 33, 700, kPixels - 40}) {
                std::vector<uint8_t> row((kPixels + 2 * kMargin) * bytes);
                for (int i = 0; i < kPixels + 2 * kMargin; ++i) {
                    const int on = forwards ? i - kMargin : kPixels + kMargin - 1 - i;  // pixels from the start
                    const uint32_t v = on == stray ? value ^ 1u : value;
                    for (size_t b = 0; b < bytes; ++b) row[size_t(i) * bytes + b] = uint8_t(v >> (8 * b));
                }
                for (int shift = 0; shift < 32; ++shift) {
                    const size_t at = forwards ? kMargin * bytes + size_t(shift)
                                               : row.size() - kMargin * bytes - size_t(shift);
                    std::vector<uint8_t> apart(row.size());
                    const uint32_t want = plain(row.data() + at, apart.data() + at, kPixels, value, true, kFill);
                    std::vector<uint8_t> same = row;
                    ASSERT_EQ(f.fills[form](same.data() + at, same.data() + at, kPixels, value, true, kFill), want)
                        << f.bytes << " bytes, form " << form << ", stray " << stray << ", shift " << shift;
                    std::vector<uint8_t> expected = row;
                    const size_t first = forwards ? at : at - size_t(want) * bytes;
                    for (size_t i = 0; i < size_t(want) * bytes; ++i)
                        expected[first + i] = uint8_t(kFill >> (8 * (i % bytes)));
                    ASSERT_EQ(same, expected) << f.bytes << " bytes, form " << form << ", stray " << stray;
                }
            }
        }
    }
}

// Random coverage rows as the smoothed fills make them: both forms store
// the same strengths and leave both arrays cleared.
TEST(ShapeSpans, CoverageFormsAgree) {
    std::mt19937 random(33);
    for (int round = 0; round < 300; ++round) {
        const uint32_t n = random() % 70;
        std::vector<int32_t> cells(n + 1), steps(n + 1);
        // Whole-pixel intervals of up to 16 lines, partial coverage where
        // their sum leaves room.
        std::vector<int32_t> whole(n + 1);
        for (int line = 0; line < 16; ++line) {
            if (n == 0 || random() % 3 == 0) continue;
            const uint32_t a = random() % n, b = a + random() % (n - a + 1);
            steps[a] += 256, steps[b] -= 256;
            for (uint32_t x = a; x < b; ++x) whole[x] += 256;
        }
        for (uint32_t x = 0; x < n; ++x) cells[x] = int32_t(random() % uint32_t(kCoverageSpanFull - whole[x] + 1));
        const std::vector<int32_t> partial = cells;
        std::vector<int32_t> cells2 = cells, steps2 = steps;
        std::vector<uint8_t> plain(n + 1), mmx(n + 1);
        CoverageSpan(cells.data(), steps.data(), n, plain.data());
        CoverageSpanMmx(cells2.data(), steps2.data(), n, mmx.data());
        for (uint32_t x = 0; x < n; ++x) {
            ASSERT_EQ(plain[x], CoverageStrength(whole[x] + partial[x]));
            ASSERT_EQ(mmx[x], plain[x]) << "round " << round << " column " << x;
            ASSERT_EQ(cells[x] | steps[x] | cells2[x] | steps2[x], 0);
        }
    }
}

}  // namespace
}  // namespace orbex
