// The row filters, plain and MMX forms, against the PNG standard's
// definitions written out byte by byte: every filter type, every pixel size
// (1 to 4 bytes, and 6 and 8 for 16-bit samples), row lengths around the
// vector width, seeded random rows.  And the narrowing of 16-bit samples,
// both forms, over every sample value.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "core/cpu_features.h"
#include "formats/png.h"
#include "formats/png_checksum.h"
#include "formats/png_internal.h"
#include "pixel/simd_wide.h"

namespace orbex {
namespace {

// The standard's reconstruction, as written there.
std::vector<uint8_t> Reference(uint8_t filter, std::vector<uint8_t> x, const std::vector<uint8_t>& prior,
                               unsigned bpp) {
    for (size_t i = 0; i < x.size(); ++i) {
        // Bytes left of the first pixel count as zero. The value a comes from x itself, already
        // rebuilt by earlier steps, so the loop must run from left to right.
        const int a = i >= bpp ? x[i - bpp] : 0, b = prior[i], c = i >= bpp ? prior[i - bpp] : 0;
        int add = 0;
        switch (filter) {
            case 1: add = a; break;
            case 2: add = b; break;
            // The sum is taken as int, so its ninth bit survives the halving: 255 and 255 average
            // to 255, not 127.
            case 3: add = (a + b) / 2; break;
            case 4: {
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                // The order of the tests settles ties, a before b before c. With a = 6, b = 12, c
                // = 10, p is 8 and the distances are 2, 4, 2, so a wins over c.
                add = (pa <= pb && pa <= pc) ? a : pb <= pc ? b : c;
                break;
            }
            default: break;
        }
        // The cast wraps modulo 256: 200 + 100 gives 44.
        x[i] = uint8_t(x[i] + add);
    }
    return x;
}

TEST(PngFilterTest, BothFormsMatchTheDefinitions) {
    std::mt19937 rng(11);
    const png::UnfilterRoutineTable* forms[] = {&png::kPlainUnfilters, &png::kMmxUnfilters, &png::kWideUnfilters};
    for (const png::UnfilterRoutineTable* form : forms) {
        if (form == &png::kWideUnfilters && !simd::wide::HostHasWideVectors()) continue;
        for (unsigned bpp = 1; bpp <= 8; bpp += bpp >= 4 ? 2 : 1) {
            for (uint8_t filter = 0; filter <= 5; ++filter) {
                for (unsigned pixels : {0u, 1u, 2u, 5u, 15u, 16u, 17u, 100u, 641u}) {
                    const size_t n = size_t(pixels) * bpp;
                    std::vector<uint8_t> row(n), prior(n);
                    for (auto& v : row) v = uint8_t(rng());
                    for (auto& v : prior) v = uint8_t(rng() % 4 == 0 ? 255 : rng());
                    const std::vector<uint8_t> expect = Reference(filter, row, prior, bpp);
                    // In place, and from the stored bytes into a row of its own
                    // (whose old bytes must not show through).
                    for (bool inPlace : {true, false}) {
                        std::vector<uint8_t> got = inPlace ? row : std::vector<uint8_t>(n, 0x5A);
                        got.push_back(0xA5);  // must stay untouched
                        const uint8_t* stored = inPlace ? got.data() : row.data();
                        png::UnfilterFor(*form, bpp)(filter, stored, got.data(), prior.data(), uint32_t(n));
                        EXPECT_EQ(got.back(), 0xA5);
                        got.pop_back();
                        EXPECT_EQ(got, expect) << "form " << (form == &png::kPlainUnfilters ? "plain"
                                                              : form == &png::kMmxUnfilters ? "mmx"
                                                                                            : "wide")
                                               << (inPlace ? " in place" : " apart") << ", filter " << int(filter)
                                               << ", " << bpp << " bytes, " << pixels << " pixels";
                    }
                }
            }
        }
    }
}

// Every 16-bit value, big-endian, in rows whose lengths leave every tail
// size of the vector form; the bytes after the row stay untouched.
TEST(PngFilterTest, NarrowingGivesTheNearestValueOrTheHighByte) {
    std::vector<uint8_t> samples(2 * 65536);
    for (uint32_t v = 0; v < 65536; ++v) samples[2 * v] = uint8_t(v >> 8), samples[2 * v + 1] = uint8_t(v);
    const png::SampleRoutineTable* forms[] = {&png::kPlainSampleRoutines, &png::kMmxSampleRoutines};
    for (const png::SampleRoutineTable* form : forms) {
        for (uint32_t count : {65536u, 65535u, 65521u, 17u, 15u, 1u, 0u}) {
            for (bool high : {false, true}) {
                std::vector<uint8_t> out(count + 1, 0xA5);
                (high ? form->NarrowSamples16High : form->NarrowSamples16)(samples.data(), out.data(), count);
                unsigned wrong = 0;
                for (uint32_t v = 0; v < count; ++v) {
                    const uint32_t expect = high ? v >> 8 : (v * 255 + 32767) / 65535;
                    wrong += out[v] != expect;
                }
                EXPECT_EQ(wrong, 0u) << (form == &png::kMmxSampleRoutines ? "mmx" : "plain") << ", "
                                     << count << " samples, " << (high ? "high byte" : "scaled");
                EXPECT_EQ(out[count], 0xA5);
            }
        }
    }
}

TEST(PngFilterTest, ListenerBindsTheFormOfTheFeatures) {
    BindPngRoutines(kCpuMmx);
    EXPECT_EQ(png::Unfilters.Unfilter32, simd::wide::HostHasWideVectors() ? png::kWideUnfilters.Unfilter32
                                                                          : png::kMmxUnfilters.Unfilter32);
    EXPECT_EQ(png::SampleRoutines.NarrowSamples16, png::kMmxSampleRoutines.NarrowSamples16);
    BindPngRoutines(0);
    EXPECT_EQ(png::Unfilters.Unfilter32, png::kPlainUnfilters.Unfilter32);
    EXPECT_EQ(png::SampleRoutines.NarrowSamples16, png::kPlainSampleRoutines.NarrowSamples16);
    // The CRC's form follows the host, not the feature word.
    EXPECT_EQ(png::Crc32Form, png::HostHasWideCarrylessMultiply() ? png::Crc32UpdateCarrylessWide
                              : png::HostHasCarrylessMultiply()   ? png::Crc32UpdateCarryless
                                                                  : png::Crc32UpdateTables);
    EXPECT_EQ(png::Adler32Form, simd::wide::HostHasWideVectors() ? png::Adler32UpdateWide : png::Adler32UpdateVector);
}

}  // namespace
}  // namespace orbex
