// The processor the program sees: the host's own, or one of a few period
// profiles so that every detection path (no CPUID, no time-stamp counter,
// MMX, 3DNow!) can be run on any host.
//
// The time-stamp counter is the host's own only for the host profile on the
// host clock.  Otherwise it is machine time times the profile's clock rate,
// so clock measurements against the interval timer give that rate; under the
// virtual clock each read advances machine time by one microsecond.
#include <cpuid.h>
#include <x86intrin.h>

#include <string_view>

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
    uint32_t tscMHz;              // 0: no time-stamp counter
    const CpuidLeaf* leaves;      // answered leaves; every other leaf reads zeros
    int leafCount;
};

// Vendor strings as CPUID returns them in EBX, EDX, ECX.
constexpr uint32_t kGenu = 0x756E6547, kineI = 0x49656E69, kntel = 0x6C65746E;
constexpr uint32_t kAuth = 0x68747541, kenti = 0x69746E65, kcAMD = 0x444D4163;

// Function 1 EDX: FPU, VME, DE, PSE, TSC, MSR, MCE, CX8; MMX is bit 23.
constexpr uint32_t kPentiumEdx = 0x000001BF;
constexpr uint32_t kMmxBit = 1u << 23;
constexpr uint32_t k3DNowBit = 1u << 31;

constexpr CpuidLeaf kPentiumLeaves[] = {
    {0, {1, kGenu, kntel, kineI}},
    {1, {0x0525, 0, 0, kPentiumEdx}},  // family 5 model 2 stepping 5
};
constexpr CpuidLeaf kPentiumMmxLeaves[] = {
    {0, {1, kGenu, kntel, kineI}},
    {1, {0x0543, 0, 0, kPentiumEdx | kMmxBit}},  // family 5 model 4 stepping 3
};
constexpr CpuidLeaf kK62Leaves[] = {
    {0, {1, kAuth, kcAMD, kenti}},
    {1, {0x058C, 0, 0, kPentiumEdx | kMmxBit}},  // family 5 model 8 stepping 12
    {0x80000000, {0x80000005, kAuth, kcAMD, kenti}},
    {0x80000001, {0x058C, 0, 0, kPentiumEdx | kMmxBit | k3DNowBit}},
};

constexpr CpuProfile kProfiles[] = {
    {"386", false, false, false, 0, nullptr, 0},
    {"486", true, false, true, 0, nullptr, 0},
    {"pentium", true, true, true, 200, kPentiumLeaves, 2},
    {"mmx", true, true, true, 233, kPentiumMmxLeaves, 2},
    {"k6-2", true, true, true, 300, kK62Leaves, 4},
};
constexpr uint32_t kHostVirtualMHz = 500;

const CpuProfile* g_profile = nullptr;  // null: the host processor
bool g_virtualClock = false;

}  // namespace

namespace detail {
void CpuBoot(std::string_view cpuProfile, bool virtualClock) {
    g_profile = nullptr;
    g_virtualClock = virtualClock;
    for (const CpuProfile& p : kProfiles)
        if (p.name == cpuProfile) g_profile = &p;
}
}  // namespace detail

bool CanToggleEflagsId() { return g_profile ? g_profile->idToggles : true; }
bool CanToggleEflagsAc() { return g_profile ? g_profile->acToggles : true; }
bool HasFpu() { return g_profile ? g_profile->fpu : true; }

CpuidResult Cpuid(uint32_t leaf) {
    if (!g_profile) {
        CpuidResult r{};
        __cpuid_count(leaf, 0, r.eax, r.ebx, r.ecx, r.edx);
        return r;
    }
    for (int i = 0; i < g_profile->leafCount; ++i)
        if (g_profile->leaves[i].leaf == leaf) return g_profile->leaves[i].value;
    return {};
}

uint64_t ReadTimeStampCounter() {
    if (!g_profile && !g_virtualClock) return __rdtsc();
    uint32_t mhz = g_profile ? g_profile->tscMHz : kHostVirtualMHz;
    if (mhz == 0) return 0;
    detail::AdvanceVirtualClock(1);
    return detail::NowMicroseconds() * mhz;
}

}  // namespace orbex::machine
