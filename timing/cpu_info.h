/// \file
/// Processor identification: who made the processor, which family, model and
/// stepping it is, what it can do, and how fast it runs.
///
/// IdentifyCpu fills a CpuInfoRecord once at start-up (TimingStartup does it
/// for the global CpuInfo).  The clock rate is measured against the interval
/// timer: with the time-stamp counter where there is one, otherwise with a
/// calibration loop whose cost per pass is known for each family.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace orbex {

/// @{
/// Bits of CpuInfoRecord::features.
inline constexpr uint32_t kCpuInfoFpu = 1u << 0;
inline constexpr uint32_t kCpuInfoCpuid = 1u << 1;
inline constexpr uint32_t kCpuInfoTsc = 1u << 2;  ///< time-stamp counter
inline constexpr uint32_t kCpuInfoMmx = 1u << 3;
inline constexpr uint32_t kCpuInfoExtendedMmx = 1u << 4;
inline constexpr uint32_t kCpuInfo3DNow = 1u << 5;
inline constexpr uint32_t kCpuInfoSse = 1u << 6;
inline constexpr uint32_t kCpuInfoSerial = 1u << 7;  ///< processor serial number
/// @}

/// CpuInfoRecord::vendor.  Centaur stands for any processor that answers the
/// Centaur extended CPUID range, whatever its vendor string says.
enum CpuVendor : uint8_t {
    CpuVendorAmd = 0,
    CpuVendorCentaur = 1,
    CpuVendorCyrix = 2,
    CpuVendorIntel = 3,
    CpuVendorNexGen = 4,
    CpuVendorUmc = 5,
    CpuVendorUnknown = 6,
};

/// The CPUID vendor string: at most 12 characters, length first.
struct VendorText {
    uint8_t length = 0;           ///< characters used
    std::array<char, 12> text{};  ///< the characters, not terminated

    /// Stores the first 12 characters of `value`.
    void Assign(std::string_view value);
    /// The characters used.
    std::string_view View() const { return {text.data(), length}; }
};

/// What IdentifyCpu found out about the processor.  The initialisers are the
/// values before detection.
struct CpuInfoRecord {
    VendorText vendorText = Unknown();  ///< the CPUID vendor string, or "Unknown"
    uint8_t family = 7;                 ///< 3 (386) to 6
    uint8_t model = 0xFF;               ///< CPUID model; 0xFF without CPUID
    uint8_t stepping = 0xFF;            ///< CPUID stepping; 0xFF without CPUID
    uint8_t vendor = CpuVendorUnknown;  ///< a CpuVendor
    uint32_t features = 0;              ///< kCpuInfo* bits
    uint32_t clockMHz = 0;  ///< measured
    uint32_t ratedMHz = 0;  ///< the nearest standard rating
    /// CPUID function 1 EAX, then function 3 EDX and ECX, little-endian;
    /// zero without a processor serial number.
    std::array<uint8_t, 12> serial{};

    /// The vendor text "Unknown".
    static VendorText Unknown() {
        VendorText text;
        text.Assign("Unknown");
        return text;
    }
};

/// The processor the program runs on, filled by TimingStartup.
extern CpuInfoRecord CpuInfo;

/// True when every bit of the 32-bit mask (high word, low word) is set in
/// CpuInfo.features.
bool HasFeatures(uint16_t high, uint16_t low);

/// Fills the record: identification through CPUID where the processor has
/// it, the family from EFLAGS where it has not, then the clock.
void IdentifyCpu(CpuInfoRecord& info);

/// The clock in MHz, the average of five measurements: with the time-stamp
/// counter when `features` has the CPUID and time-stamp counter bits, else
/// with the calibration loop at the family's cost per pass.
uint32_t MeasureClock(uint8_t family, uint32_t features);
/// The clock in MHz measured on the time-stamp counter.
uint32_t MeasureClockTsc();
/// The clock in MHz measured by timing the calibration loop, whose passes
/// take `cycles` processor cycles in all.
uint32_t MeasureClockLoop(uint32_t cycles);

/// Processor cycles per pass of the calibration loop.
uint32_t DelayLoopCost(uint8_t family);

/// The standard rating nearest to a measured clock: 800 above 800, 0 below 8.
uint32_t NearestRating(uint32_t mhz);

/// Passes of the calibration loop (a 32-bit counter counted down to 1).
inline constexpr uint32_t kCalibrationPasses = 20000;

}  // namespace orbex
