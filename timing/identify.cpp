// Processor identification through EFLAGS and CPUID.
#include <cstring>

#include "machine/machine.h"
#include "timing/cpu_info.h"

namespace orbex {

// Finds out which processor is running and writes the answer to a CpuInfoRecord. IdentifyCpu
// clears the record, then fills it from CPUID or, where the ID flag cannot be toggled, takes just
// a family from the EFLAGS tests. Later steps read earlier results: the vendor-specific checks
// need family, model and stepping, and the clock measurement needs family and features. The CPUID
// helpers keep nothing and issue the instruction again on each call.
CpuInfoRecord CpuInfo;

namespace {

constexpr uint32_t kExtendedBase = 0x80000000u;
constexpr uint32_t kExtendedFeatures = 0x80000001u;
constexpr uint32_t kCentaurBase = 0xC0000000u;

// Function 1 EDX.
constexpr uint32_t kTscBit = 1u << 4;
constexpr uint32_t kSerialBit = 1u << 18;
constexpr uint32_t kSseBit = 1u << 25;

uint32_t MaxFunction() { return machine::Cpuid(0).eax; }
uint32_t FeatureEdx() { return machine::Cpuid(1).edx; }
uint32_t Signature() { return machine::Cpuid(1).eax; }

bool HasExtendedFeature(uint32_t bit) {
    // The base function returns the highest extended function in EAX; the feature function is
    // asked only if that reaches it, since an unsupported function's answer means nothing.
    return machine::Cpuid(kExtendedBase).eax >= kExtendedFeatures &&
           (machine::Cpuid(kExtendedFeatures).edx & bit) != 0;
}

bool HasMmx() { return MaxFunction() >= 1 && (FeatureEdx() & machine::kCpuidMmxBit) != 0; }
bool HasCentaurRange() { return machine::Cpuid(kCentaurBase).eax == kCentaurBase; }

// The 12 characters of function 0: EBX, EDX, ECX.
std::string_view VendorString(char (&text)[12]) {
    // The register order matters: "GenuineIntel" arrives as "Genu" in EBX, "ineI" in EDX and
    // "ntel" in ECX. The view has no terminator and points into the caller's array, which must
    // outlive it.
    const machine::CpuidResult r = machine::Cpuid(0);
    std::memcpy(text, &r.ebx, 4);
    std::memcpy(text + 4, &r.edx, 4);
    std::memcpy(text + 8, &r.ecx, 4);
    return {text, 12};
}

// A vendor string counts only when function 1 exists too.
bool VendorIs(std::string_view name) {
    char text[12];
    // The view is always 12 characters long, so a name must have exactly 12 to match, counting the
    // trailing spaces.
    return MaxFunction() >= 1 && VendorString(text) == name;
}

// Family 6 and a stepping above 1: the Cyrix parts with extended MMX and
// 3DNow!.
bool Cyrix6x86MxClass(const CpuInfoRecord& info) {
    return (info.features & kCpuInfoCpuid) != 0 && info.family == 6 && info.stepping > 1;
}

void StoreLittleEndian(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = uint8_t(value >> (8 * i));
}

void ReadSerial(CpuInfoRecord& info) {
    const machine::CpuidResult serial = machine::Cpuid(3);
    StoreLittleEndian(&info.serial[0], Signature());
    StoreLittleEndian(&info.serial[4], serial.edx);
    StoreLittleEndian(&info.serial[8], serial.ecx);
}

void IdentifyWithCpuid(CpuInfoRecord& info) {
    info.features |= kCpuInfoCpuid;
    char text[12];
    info.vendorText.Assign(VendorString(text));
    const uint32_t signature = Signature();
    // Four bits each, from the bottom up: a signature of 0x673 gives stepping 3, model 7, family
    // 6.
    info.stepping = uint8_t(signature & 0xF);
    info.model = uint8_t(signature >> 4 & 0xF);
    info.family = uint8_t(signature >> 8 & 0xF);
    const uint32_t edx = FeatureEdx();
    if (edx & kTscBit) info.features |= kCpuInfoTsc;
    if (HasMmx()) info.features |= kCpuInfoMmx;
    // Must follow the stepping, family and CPUID bit set above, which the class test reads from
    // the record.
    const bool cyrixClass = VendorIs("CyrixInstead") && Cyrix6x86MxClass(info);
    if (cyrixClass && HasExtendedFeature(machine::kCpuidExtendedMmxBit)) info.features |= kCpuInfoExtendedMmx;
    // The AMD parts of model 0 predate 3DNow!; their answer is not trusted.
    const bool amdWith3DNow = VendorIs("AuthenticAMD") && info.model > 0;
    if ((amdWith3DNow || cyrixClass) && HasExtendedFeature(machine::kCpuid3DNowBit))
        info.features |= kCpuInfo3DNow;
    if (edx & kSseBit) info.features |= kCpuInfoSse;
    if (edx & kSerialBit) {
        info.features |= kCpuInfoSerial;
        ReadSerial(info);
    }
}

// Without CPUID: the 386 cannot toggle the alignment check flag, the 486
// without CPUID cannot toggle the ID flag.
uint8_t FamilyWithoutCpuid() {
    // Tested first because a 386 can toggle neither flag and would otherwise pass for a 486.
    if (!machine::CanToggleEflagsAc()) return 3;
    if (!machine::CanToggleEflagsId()) return 4;
    return 5;
}

uint8_t VendorOf() {
    // Asked before the names, so this range outweighs any vendor string.
    if (HasCentaurRange()) return CpuVendorCentaur;
    if (VendorIs("AuthenticAMD")) return CpuVendorAmd;
    if (VendorIs("CyrixInstead")) return CpuVendorCyrix;
    if (VendorIs("GenuineIntel")) return CpuVendorIntel;
    if (VendorIs("NexGenDriven")) return CpuVendorNexGen;
    if (VendorIs("UMC UMC UMC ")) return CpuVendorUmc;
    return CpuVendorUnknown;
}

}  // namespace

void VendorText::Assign(std::string_view value) {
    length = uint8_t(value.size() < text.size() ? value.size() : text.size());
    // Clears what a longer earlier text left: "Unknown" over "GenuineIntel" ends in five zero
    // bytes.
    text.fill(0);
    std::memcpy(text.data(), value.data(), length);
}

bool HasFeatures(uint16_t high, uint16_t low) {
    const uint32_t mask = uint32_t(high) << 16 | low;
    // Comparing with the whole mask demands every bit; a zero mask gives true.
    return (CpuInfo.features & mask) == mask;
}

void IdentifyCpu(CpuInfoRecord& info) {
    // Feature bits are only ever added below, so bits from an earlier call must go first.
    info = CpuInfoRecord{};
    if (machine::HasFpu()) info.features |= kCpuInfoFpu;
    if (machine::CanToggleEflagsId())
        IdentifyWithCpuid(info);
    else
        info.family = FamilyWithoutCpuid();
    info.clockMHz = MeasureClock(info.family, info.features);
    info.ratedMHz = NearestRating(info.clockMHz);
    if (info.features & kCpuInfoCpuid) info.vendor = VendorOf();
}

}  // namespace orbex
