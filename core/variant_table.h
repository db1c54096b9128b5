// Variant tables: the plain and "MMX" forms of a unit's inner loops.
//
// Every unit writes its table one way: the plain table with designated
// initialisers, an overlay that sets only the entries with an MMX form, and
// a compile-time check that the plain table leaves no entry empty:
//
//     constexpr FooRoutineTable kPlainFooRoutines = {.FooRow16 = FooRow16, ...};
//     constexpr FooRoutineTable WithMmxForms(FooRoutineTable table) {
//         table.FooRow16 = FooRow16Mmx;
//         return table;
//     }
//     static_assert(EveryEntrySet(kPlainFooRoutines));
//
// The unit's CpuFeatureListener copies one of the two into the table in
// use, once, at start-up.  A table is a plain structure of function pointers
// (no arrays, no base classes): the checks below count its entries as an
// aggregate and look at each one through a structured binding.
#pragma once

#include <cstddef>

namespace orbex {
namespace variant_table_detail {

// Stands for any entry: an aggregate takes as many of these as it has
// entries, which is how the checks learn the count.
struct AnyEntry {
    template <class T>
    constexpr operator T() const noexcept { return T{}; }
};

template <class Table, class... Entries>
constexpr size_t EntryCount() {
    if constexpr (requires { Table{Entries{}..., AnyEntry{}}; })
        return EntryCount<Table, Entries..., AnyEntry>();
    else
        return sizeof...(Entries);
}

// True for an entry that holds no routine.  GCC's undefined-behaviour
// sanitizer stops it from folding the comparison of a routine defined in
// another file with null (such an address might then be null), so there a
// set entry's comparison is not a constant; an empty entry's always is, and
// it is what the checks must find.
template <class Entry>
constexpr bool IsUnset(Entry entry) {
    if (__builtin_constant_p(entry == nullptr)) return entry == nullptr;
    return false;
}

}  // namespace variant_table_detail

// Entries of a table that hold no routine.  Tables of up to 32 entries; a
// larger one adds its line.
template <class Table>
constexpr size_t UnsetEntries(const Table& table) {
    constexpr size_t N = variant_table_detail::EntryCount<Table>();
    static_assert(N >= 1 && N <= 32, "a variant table of 1 to 32 entries");
    auto count = [](const auto&... entry) { return (size_t(variant_table_detail::IsUnset(entry)) + ...); };
    if constexpr (N == 1) { const auto& [e0] = table; return count(e0); }
    else if constexpr (N == 2) { const auto& [e0, e1] = table; return count(e0, e1); }
    else if constexpr (N == 3) { const auto& [e0, e1, e2] = table; return count(e0, e1, e2); }
    else if constexpr (N == 4) { const auto& [e0, e1, e2, e3] = table; return count(e0, e1, e2, e3); }
    else if constexpr (N == 5) { const auto& [e0, e1, e2, e3, e4] = table; return count(e0, e1, e2, e3, e4); }
    else if constexpr (N == 6) { const auto& [e0, e1, e2, e3, e4, e5] = table; return count(e0, e1, e2, e3, e4, e5); }
    else if constexpr (N == 7) { const auto& [e0, e1, e2, e3, e4, e5, e6] = table; return count(e0, e1, e2, e3, e4, e5, e6); }
    else if constexpr (N == 8) { const auto& [e0, e1, e2, e3, e4, e5, e6, e7] = table; return count(e0, e1, e2, e3, e4, e5, e6, e7); }
    else if constexpr (N == 9) { const auto& [e0, e1, e2, e3, e4, e5, e6, e7, e8] = table; return count(e0, e1, e2, e3, e4, e5, e6, e7, e8); }
    else if constexpr (N == 10) { const auto& [e0, e1, e2, e3, e4, e5, e6, e7, e8, e9] = table; return count(e0, e1, e2, e3, e4, e5, e6, e7, e8, e9); }
    else if constexpr (N == 11) { const auto& [e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10] = table; return count(e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10); }
    else if constexpr (N == 12) { const auto& [e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11] = table; return count(e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11); }
    else if constexpr (N == 13) { const auto& [e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12] = table; return count(e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12); }
    else if constexpr (N == 14) { const auto& [e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13] = table; return count(e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13); }
    else if constexpr (N == 15) { const auto& [e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14] = table; return count(e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14); }
    else if constexpr (N == 16) { const auto& [e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15] = table; return count(e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15); }
    else if constexpr (N == 17) { const auto& [e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15, e16] = table; return count(e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15, e16); }
    else if constexpr (N == 18) { const auto& [e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15, e16, e17] = table; return count(e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15, e16, e17); }
    else if constexpr (N == 19) { const auto& [e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15, e16, e17, e18] = table; return count(e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15, e16, e17, e18); }
    else if constexpr (N == 20) { const auto& [e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15, e16, e17, e18, e19] = table; return count(e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15, e16, e17, e18, e19); }
    else if constexpr (N == 21) { const auto& [e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15, e16, e17, e18, e19, e20] = table; return count(e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15, e16, e17, e18, e19, e20); }
    else if constexpr (N == 22) { const auto& [e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15, e16, e17, e18, e19, e20, e21] = table; return count(e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15, e16, e17, e18, e19, e20, e21); }
    else if constexpr (N == 23) { const auto& [e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15, e16, e17, e18, e19, e20, e21, e22] = table; return count(e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15, e16, e17, e18, e19, e20, e21, e22); }
    else if constexpr (N == 24) { const auto& [e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15, e16, e17, e18, e19, e20, e21, e22, e23] = table; return count(e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15, e16, e17, e18, e19, e20, e21, e22, e23); }
    else if constexpr (N == 25) { const auto& [e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15, e16, e17, e18, e19, e20, e21, e22, e23, e24] = table; return count(e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15, e16, e17, e18, e19, e20, e21, e22, e23, e24); }
    else if constexpr (N == 26) { const auto& [e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15, e16, e17, e18, e19, e20, e21, e22, e23, e24, e25] = table; return count(e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15, e16, e17, e18, e19, e20, e21, e22, e23, e24, e25); }
    else if constexpr (N == 27) { const auto& [e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15, e16, e17, e18, e19, e20, e21, e22, e23, e24, e25, e26] = table; return count(e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15, e16, e17, e18, e19, e20, e21, e22, e23, e24, e25, e26); }
    else if constexpr (N == 28) { const auto& [e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15, e16, e17, e18, e19, e20, e21, e22, e23, e24, e25, e26, e27] = table; return count(e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15, e16, e17, e18, e19, e20, e21, e22, e23, e24, e25, e26, e27); }
    else if constexpr (N == 29) { const auto& [e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15, e16, e17, e18, e19, e20, e21, e22, e23, e24, e25, e26, e27, e28] = table; return count(e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15, e16, e17, e18, e19, e20, e21, e22, e23, e24, e25, e26, e27, e28); }
    else if constexpr (N == 30) { const auto& [e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15, e16, e17, e18, e19, e20, e21, e22, e23, e24, e25, e26, e27, e28, e29] = table; return count(e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15, e16, e17, e18, e19, e20, e21, e22, e23, e24, e25, e26, e27, e28, e29); }
    else if constexpr (N == 31) { const auto& [e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15, e16, e17, e18, e19, e20, e21, e22, e23, e24, e25, e26, e27, e28, e29, e30] = table; return count(e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15, e16, e17, e18, e19, e20, e21, e22, e23, e24, e25, e26, e27, e28, e29, e30); }
    else if constexpr (N == 32) { const auto& [e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15, e16, e17, e18, e19, e20, e21, e22, e23, e24, e25, e26, e27, e28, e29, e30, e31] = table; return count(e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15, e16, e17, e18, e19, e20, e21, e22, e23, e24, e25, e26, e27, e28, e29, e30, e31); }
}

template <class Table>
constexpr bool EveryEntrySet(const Table& table) { return UnsetEntries(table) == 0; }

}  // namespace orbex
