// The processor the program sees: the host's own, or one of a few period
// profiles so that every identification path (no CPUID, no time-stamp
// counter, MMX, extended MMX, 3DNow!, SSE, the serial number, each vendor)
// can be run on any host.
//
// The time-stamp counter is the host's own only for the host profile on the
// host clock.  Otherwise it is machine time times the profile's clock rate,
// so clock measurements against the interval timer give that rate; under the
// virtual clock each read advances machine time by one microsecond.  The
// count-down loop of a delay calibration is charged machine time at the
// profile's cost per pass and clock rate, so that measurement gives the
// rate too.
//
// Where the host processor cannot be asked (no CPUID: WebAssembly), the host
// profile is the Pentium MMX profile, so that the MMX forms still run.
#if defined(__x86_64__) || defined(__i386__)
#define ORBEX_HOST_CPUID 1
#include <cpuid.h>
#include <x86intrin.h>
#endif

#include <string_view>
#include <vector>

#include "machine/internal.h"
#include "machine/machine.h"

namespace orbex::machine {
namespace {

struct CpuidLeaf {
    uint32_t leaf;
    CpuidResult value;
};

struct CpuProfile {
    std::string_view name;
    bool acToggles;
    bool idToggles;
    bool fpu;
    bool tsc;
    uint32_t clockMHz;
    uint32_t loopCycles;          // cycles per pass of a DEC/JNZ count-down loop
    const CpuidLeaf* leaves;      // answered leaves; every other leaf reads zeros
    int leafCount;
};

// Function 0 (and AMD's 0x80000000): the highest function in EAX, the
// vendor string in EBX, EDX, ECX.
constexpr uint32_t Word(const char* text) {
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 |
           uint32_t(uint8_t(text[2])) << 16 | uint32_t(uint8_t(text[3])) << 24;
}
constexpr CpuidResult VendorLeaf(uint32_t highest, const char (&text)[13]) {
    return {highest, Word(text), Word(text + 8), Word(text + 4)};
}

// Function 1 EDX: FPU, VME, DE, PSE, TSC, MSR, MCE, CX8; MMX is bit 23.
constexpr uint32_t kPentiumEdx = 0x000001BF;

constexpr CpuidLeaf kPentiumLeaves[] = {
    {0, VendorLeaf(1, "GenuineIntel")},
    {1, {0x0525, 0, 0, kPentiumEdx}},  // family 5 model 2 stepping 5
};
constexpr CpuidLeaf kPentiumMmxLeaves[] = {
    {0, VendorLeaf(1, "GenuineIntel")},
    {1, {0x0543, 0, 0, kPentiumEdx | kCpuidMmxBit}},  // family 5 model 4 stepping 3
};
constexpr CpuidLeaf kK62Leaves[] = {
    {0, VendorLeaf(1, "AuthenticAMD")},
    {1, {0x058C, 0, 0, kPentiumEdx | kCpuidMmxBit}},  // family 5 model 8 stepping 12
    {0x80000000, VendorLeaf(0x80000005, "AuthenticAMD")},
    {0x80000001, {0x058C, 0, 0, kPentiumEdx | kCpuidMmxBit | kCpuid3DNowBit}},
};
// The first K5 (model 0).  Its bit 9 means global pages, where later parts
// put the local APIC.  Its extended answers carry the 3DNow! bit, which the
// identification must not trust on a model 0.
constexpr CpuidLeaf kK5Leaves[] = {
    {0, VendorLeaf(1, "AuthenticAMD")},
    {1, {0x0501, 0, 0, kPentiumEdx | 1u << 9}},  // family 5 model 0 stepping 1
    {0x80000000, VendorLeaf(0x80000001, "AuthenticAMD")},
    {0x80000001, {0x0501, 0, 0, kPentiumEdx | 1u << 9 | kCpuid3DNowBit}},
};
// A 6x86MX-class part of family 6, stepping 2: MMX, and extended MMX and
// 3DNow! in its extended answers.  Function 1 EDX: FPU, DE, TSC, MSR, CX8,
// PGE, CMOV, MMX.
constexpr uint32_t k6x86MxEdx = 0x0080A135;
constexpr CpuidLeaf k6x86MxLeaves[] = {
    {0, VendorLeaf(1, "CyrixInstead")},
    {1, {0x0602, 0, 0, k6x86MxEdx}},
    {0x80000000, VendorLeaf(0x80000005, "CyrixInstead")},
    {0x80000001, {0x0602, 0, 0, k6x86MxEdx | kCpuidExtendedMmxBit | kCpuid3DNowBit}},
};
// A C3 of family 6 model 9 with the Centaur range and no function above
// its base.  Function 1 EDX: FPU, VME, DE, PSE, TSC, MSR, CX8, SEP, MTRR,
// PGE, CMOV, PAT, MMX, FXSR, SSE.
constexpr uint32_t kC3Edx = 0x0381B93F;
constexpr CpuidLeaf kC3Leaves[] = {
    {0, VendorLeaf(1, "CentaurHauls")},
    {1, {0x0691, 0, 0, kC3Edx}},
    {0x80000000, {0x80000006, 0, 0, 0}},
    {0x80000001, {0, 0, 0, 0}},
    {0xC0000000, {0xC0000000, 0, 0, 0}},
};
// A Pentium III (family 6 model 7 stepping 2) with SSE and the processor
// serial number in function 3.
constexpr CpuidLeaf kPentiumIIILeaves[] = {
    {0, VendorLeaf(3, "GenuineIntel")},
    {1, {0x0672, 0, 0, 0x0387FBFF}},
    {2, {0x03020101, 0, 0, 0x0C040843}},
    {3, {0, 0, 0x1A2B3C4D, 0x00B6F1E5}},
};
// A Cyrix part below the 6x86MX class (family 5): an FPU and nothing else
// in function 1, no extended functions.
constexpr CpuidLeaf k6x86Leaves[] = {
    {0, VendorLeaf(1, "CyrixInstead")},
    {1, {0x0524, 0, 0, 0x00000001}},  // family 5 model 2 stepping 4
};
// A Centaur part without the Centaur range: its vendor string is none that
// the identification knows.  Function 1 EDX: FPU, DE, TSC, MSR, MCE, CX8,
// MMX.
constexpr CpuidLeaf kWinChipLeaves[] = {
    {0, VendorLeaf(1, "CentaurHauls")},
    {1, {0x0541, 0, 0, 0x008001B5}},  // family 5 model 4 stepping 1
};
// A 486-class part with CPUID and no FPU or time-stamp counter.
constexpr CpuidLeaf kU5sLeaves[] = {
    {0, VendorLeaf(1, "UMC UMC UMC ")},
    {1, {0x0423, 0, 0, 0}},
};
// A family 5 part without FPU or time-stamp counter, its CPUID enabled.
constexpr CpuidLeaf kNx586Leaves[] = {
    {0, VendorLeaf(1, "NexGenDriven")},
    {1, {0x0506, 0, 0, 0}},
};

template <size_t N>
constexpr CpuProfile Profile(std::string_view name, bool fpu, bool tsc, uint32_t mhz,
                             uint32_t loopCycles, const CpuidLeaf (&leaves)[N]) {
    return {name, true, true, fpu, tsc, mhz, loopCycles, leaves, int(N)};
}

// Cycles per pass of the count-down loop: 386 115, 486 47, Pentium-class
// 43, family 6 38.
constexpr CpuProfile kProfiles[] = {
    {"386", false, false, false, false, 33, 115, nullptr, 0},
    {"486", true, false, true, false, 66, 47, nullptr, 0},
    Profile("pentium", true, true, 200, 43, kPentiumLeaves),
    Profile("mmx", true, true, 233, 43, kPentiumMmxLeaves),
    Profile("k6-2", true, true, 300, 43, kK62Leaves),
    Profile("k5", true, true, 75, 43, kK5Leaves),
    Profile("6x86mx", true, true, 166, 38, k6x86MxLeaves),
    Profile("c3", true, true, 800, 38, kC3Leaves),
    Profile("p3", true, true, 500, 38, kPentiumIIILeaves),
    Profile("6x86", true, false, 150, 43, k6x86Leaves),
    Profile("winchip", true, true, 200, 43, kWinChipLeaves),
    Profile("u5s", false, false, 40, 47, kU5sLeaves),
    Profile("nx586", false, false, 100, 43, kNx586Leaves),
};
// The time-stamp counter is there exactly when function 1 says so.
constexpr bool TscMatchesCpuid(const CpuProfile& p) {
    for (int i = 0; i < p.leafCount; ++i)
        if (p.leaves[i].leaf == 1) return ((p.leaves[i].value.edx >> 4 & 1) != 0) == p.tsc;
    return !p.tsc;
}
constexpr bool AllTscMatchCpuid() {
    for (const CpuProfile& p : kProfiles)
        if (!TscMatchesCpuid(p) || p.clockMHz == 0) return false;
    return true;
}
static_assert(AllTscMatchCpuid());

constexpr uint32_t kHostVirtualMHz = 500;
constexpr uint32_t kHostLoopCycles = 38;

const CpuProfile* g_profile = nullptr;  // null: the host processor
bool g_virtualClock = false;

#ifdef ORBEX_HOST_CPUID
constexpr std::string_view kHostStandIn = "host";
#else
constexpr std::string_view kHostStandIn = "mmx";
#endif

}  // namespace

namespace detail {
void CpuBoot(std::string_view cpuProfile, bool virtualClock) {
    g_profile = nullptr;
    g_virtualClock = virtualClock;
    if (cpuProfile == "host") cpuProfile = kHostStandIn;
    for (const CpuProfile& p : kProfiles)
        if (p.name == cpuProfile) g_profile = &p;
}
}  // namespace detail

bool CanToggleEflagsId() { return g_profile ? g_profile->idToggles : true; }
bool CanToggleEflagsAc() { return g_profile ? g_profile->acToggles : true; }
bool HasFpu() { return g_profile ? g_profile->fpu : true; }
bool WideVectorsAllowed() { return !IsBooted() || CurrentConfig().wide != "off"; }

CpuidResult Cpuid(uint32_t leaf) {
#ifdef ORBEX_HOST_CPUID
    if (!g_profile) {
        CpuidResult r{};
        __cpuid_count(leaf, 0, r.eax, r.ebx, r.ecx, r.edx);
        return r;
    }
#endif
    for (int i = 0; i < g_profile->leafCount; ++i)
        if (g_profile->leaves[i].leaf == leaf) return g_profile->leaves[i].value;
    return {};
}

uint64_t ReadTimeStampCounter() {
#ifdef ORBEX_HOST_CPUID
    if (!g_profile && !g_virtualClock) return __rdtsc();
#endif
    if (g_profile && !g_profile->tsc) return 0;
    uint32_t mhz = g_profile ? g_profile->clockMHz : kHostVirtualMHz;
    detail::AdvanceVirtualClock(detail::kCounterReadNanoseconds / 1000);
    return detail::NowMicroseconds() * mhz;
}

void CountDown(uint32_t passes) {
    uint32_t mhz = g_profile ? g_profile->clockMHz : kHostVirtualMHz;
    uint32_t cycles = g_profile ? g_profile->loopCycles : kHostLoopCycles;
    detail::ChargeMachineTime(uint64_t(passes) * cycles * 1000 / mhz);
}

namespace detail {
std::vector<std::string_view> CpuProfileNames() {
    std::vector<std::string_view> names{"host"};
    for (const CpuProfile& p : kProfiles) names.push_back(p.name);
    return names;
}
}  // namespace detail

bool IsCpuProfile(std::string_view name) {
    if (name == "host") return true;
    for (const CpuProfile& p : kProfiles)
        if (p.name == name) return true;
    return false;
}

}  // namespace orbex::machine
