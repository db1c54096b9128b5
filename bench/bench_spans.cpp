// Fills and copies of a 640 x 480 frame, row by row, against the C
// library's memset and memcpy doing the same rows (a whole-frame copy
// against one memcpy of the frame), and fills of rows of 8 to 4096 pixels
// at 8, 16 and 32 bits.
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "bench_ratios.h"
#include "core/cpu_features.h"
#include "draw/raster_routines.h"
#include "draw/spans.h"
#include "memory/memory.h"
#include "pixel/simd_wide.h"

namespace orbex {
namespace {

// Times fill and copy routines on two shared frames and sets their byte rates beside those of C
// library calls over the same number of bytes. Each frame is one memory block reached two ways:
// the routines under test get a selector with an offset, the peers a host pointer. Register runs
// once the machine is booted; it allocates the frames, binds the routine table, then registers
// each timing function with the routine it is to call. The names given there are the keys by which
// the table in main finds the two rates of a pair.
constexpr uint32_t kWidth = 640, kHeight = 480;

// Called through volatile pointers so the compiler cannot merge the 480
// row calls of the peer into one call over the whole frame.
void* (*volatile peerMemset)(void*, int, size_t) = std::memset;
void* (*volatile peerMemcpy)(void*, const void*, size_t) = std::memcpy;
wchar_t* (*volatile peerWmemset)(wchar_t*, wchar_t, size_t) = std::wmemset;

struct Frame {
    Selector selector = 0;
    // Resolved from the same selector at offset 0, so host + n and offset n name the same byte.
    uint8_t* host = nullptr;
    // The offset is in bytes: row 2 of a 16-bit frame has pitch 1280 and starts at 2560.
    HugeAddress Row(uint32_t y, uint32_t pitch) const { return {y * pitch, selector}; }
};
Frame source, destination;

Frame NewFrame() {
    Frame f;
    // Sized for the deepest case, 4 bytes per pixel (1,228,800 bytes); the 16-bit runs use the
    // first half and the 8-bit runs the first quarter.
    const uint32_t size = kWidth * kHeight * 4;
    AllocBlock(f.selector, size);
    f.host = machine::Resolve(f.selector, 0, size);
    // The product wraps at 32 bits and its top byte is kept: i = 1 gives 0x9E, i = 2 gives 0x3C.
    // Writing every byte also touches the whole block before any timing starts.
    for (uint32_t i = 0; i < size; ++i) f.host[i] = uint8_t(i * 2654435761u >> 24);
    return f;
}

void Finish(benchmark::State& state, uint32_t bytesPerPixel) {
    // Items here are bytes, not pixels, so rates at different depths compare directly. The cast
    // comes first to keep the whole product in 64 bits.
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight * bytesPerPixel);
}

// Rows of `bytes` one after the other, one call a row through a pointer the
// compiler cannot see through, on either side.  Each side steps its own
// form of the row's address from row to row, held in registers (the
// selector and the host pointer read once, before the loop), as a drawing
// routine does over the rows of one call.
struct RowSet {
    uint32_t bytes, rows;
};
void FinishRows(benchmark::State& state, RowSet set) {
    state.SetItemsProcessed(int64_t(state.iterations()) * set.rows * set.bytes);
}
void FillEach(benchmark::State& state, SpanRoutine fill, RowSet set) {
    const Selector selector = destination.selector;
    for (auto _ : state) {
        HugeAddress row{0, selector};
        for (uint32_t y = 0; y < set.rows; ++y, row.offset += set.bytes) fill(row, set.bytes, 0x12345678);
        benchmark::ClobberMemory();
    }
    FinishRows(state, set);
}
void MemsetEach(benchmark::State& state, RowSet set) {
    uint8_t* const host = destination.host;
    for (auto _ : state) {
        uint8_t* row = host;
        for (uint32_t y = 0; y < set.rows; ++y, row += set.bytes) peerMemset(row, 0x78, set.bytes);
        benchmark::ClobberMemory();
    }
    FinishRows(state, set);
}
// A 16-bit value that is not one byte repeated (0x5678 here) cannot be one
// memset: the C library's fill of such a pattern is its 4-byte wmemset of
// the value twice over, which is the like-for-like peer of the 16-bit fill
// (memset of a byte is shown beside it as the bound for byte patterns).  At
// 32 bits it is wmemset of the value.
void WmemsetEach(benchmark::State& state, uint32_t bpp, RowSet set) {
    const auto word = wchar_t(bpp == 2 ? 0x56785678 : 0x12345678);
    uint8_t* const host = destination.host;
    for (auto _ : state) {
        uint8_t* row = host;
        for (uint32_t y = 0; y < set.rows; ++y, row += set.bytes)
            peerWmemset(reinterpret_cast<wchar_t*>(row), word, set.bytes / 4);
        benchmark::ClobberMemory();
    }
    FinishRows(state, set);
}

// The frame's 480 rows.
RowSet FrameRows(uint32_t bpp) { return {kWidth * bpp, kHeight}; }
void FillRows(benchmark::State& state, SpanRoutine fill, uint32_t bpp) { FillEach(state, fill, FrameRows(bpp)); }
void MemsetRows(benchmark::State& state, uint32_t bpp) { MemsetEach(state, FrameRows(bpp)); }
void WmemsetRows(benchmark::State& state, uint32_t bpp) { WmemsetEach(state, bpp, FrameRows(bpp)); }

// The whole frame in one call: the loop's own speed, without the 480 calls.
void FillFrame(benchmark::State& state, SpanRoutine fill, uint32_t bpp) {
    for (auto _ : state) {
        fill(destination.Row(0, 0), kWidth * kHeight * bpp, 0x12345678);
        benchmark::ClobberMemory();
    }
    Finish(state, bpp);
}
void MemsetFrame(benchmark::State& state, uint32_t bpp) {
    for (auto _ : state) {
        // 0x78 is the low byte of the 0x12345678 handed to the fill routines. At 2 and 4 bytes per
        // pixel the peer matches them in byte count, not in pattern.
        peerMemset(destination.host, 0x78, kWidth * kHeight * bpp);
        benchmark::ClobberMemory();
    }
    Finish(state, bpp);
}

// Rows of one length, 8 to 4096 pixels of 8, 16 or 32 bits, over about
// 256 KB (at least one row), so that the fixed cost of a call shows beside
// the stores.
RowSet RowsOf(uint32_t bpp, uint32_t pixels) {
    const uint32_t bytes = pixels * bpp;
    return {bytes, std::max<uint32_t>(1, (256u << 10) / bytes)};
}
void FillLength(benchmark::State& state, SpanRoutine fill, uint32_t bpp, uint32_t pixels) {
    FillEach(state, fill, RowsOf(bpp, pixels));
}
void MemsetLength(benchmark::State& state, uint32_t bpp, uint32_t pixels) {
    MemsetEach(state, RowsOf(bpp, pixels));
}
void WmemsetLength(benchmark::State& state, uint32_t bpp, uint32_t pixels) {
    WmemsetEach(state, bpp, RowsOf(bpp, pixels));
}
constexpr uint32_t kRowLengths[] = {8, 16, 32, 64, 128, 256, 640, 1024, 4096};

void CopyRows(benchmark::State& state, RowRoutine copy, uint32_t bpp) {
    const uint32_t pitch = kWidth * bpp;
    for (auto _ : state) {
        for (uint32_t y = 0; y < kHeight; ++y)
            copy(source.Row(y, pitch), destination.Row(y, pitch), pitch);
        benchmark::ClobberMemory();
    }
    Finish(state, bpp);
}

// A rectangle `columns` pixels wide over the frame's rows: the whole frame
// (one run of bytes, which CopyRect copies in one call), or the left half
// of each row (rows with gaps between them).
void CopyRectFrame(benchmark::State& state, RectRoutine copy, uint32_t bpp, uint32_t columns) {
    const uint32_t pitch = kWidth * bpp, bytes = columns * bpp;
    for (auto _ : state) {
        copy(source.Row(0, pitch), destination.Row(0, pitch), bytes, pitch, pitch, kHeight);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * bytes * kHeight);
}

// Its peers: one memcpy of the frame, and memcpy row by row.
void MemcpyFrame(benchmark::State& state, uint32_t bpp) {
    for (auto _ : state) {
        peerMemcpy(destination.host, source.host, kWidth * kHeight * bpp);
        benchmark::ClobberMemory();
    }
    Finish(state, bpp);
}
void MemcpyRows(benchmark::State& state, uint32_t bpp, uint32_t columns) {
    const uint32_t pitch = kWidth * bpp, bytes = columns * bpp;
    for (auto _ : state) {
        for (uint32_t y = 0; y < kHeight; ++y)
            peerMemcpy(destination.host + y * pitch, source.host + y * pitch, bytes);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * bytes * kHeight);
}

// The fills a processor without and with MMX gets: the wide forms in both
// where this host has the wide vectors (then the 128-bit forms are shown
// as "plain128" and "mmx128").
SpanRoutine plainFill8, plainFill16, plainFill32, boundFill16, boundFill32;
SpanRoutine PlainFill(uint32_t bpp) { return bpp == 1 ? plainFill8 : bpp == 2 ? plainFill16 : plainFill32; }
SpanRoutine Plain128Fill(uint32_t bpp) { return bpp == 1 ? FillSpan8 : bpp == 2 ? FillSpan16 : FillSpan32; }

void Register() {
    const bool wide = simd::wide::HostHasWideVectors();  // after boot: ORBEX_WIDE counts
    source = NewFrame();
    destination = NewFrame();
    BindRasterRoutines(0);
    plainFill8 = RasterRoutines.FillSpan8;
    plainFill16 = RasterRoutines.FillSpan16;
    plainFill32 = RasterRoutines.FillSpan32;
    BindRasterRoutines(kCpuMmx);
    boundFill16 = RasterRoutines.FillSpan16;
    boundFill32 = RasterRoutines.FillSpan32;
    using benchmark::RegisterBenchmark;
    RegisterBenchmark("memset/8", MemsetRows, 1);
    RegisterBenchmark("FillSpan8/plain", FillRows, plainFill8, 1);
    RegisterBenchmark("memset/16", MemsetRows, 2);
    RegisterBenchmark("wmemset/16", WmemsetRows, 2);
    RegisterBenchmark("FillSpan16/plain", FillRows, plainFill16, 2);
    RegisterBenchmark("FillSpan16/mmx", FillRows, boundFill16, 2);
    if (wide) RegisterBenchmark("FillSpan16/mmx128", FillRows, FillSpan16Mmx, 2);
    RegisterBenchmark("memset/32", MemsetRows, 4);
    RegisterBenchmark("FillSpan32/plain", FillRows, plainFill32, 4);
    RegisterBenchmark("FillSpan32/mmx", FillRows, boundFill32, 4);
    if (wide) RegisterBenchmark("FillSpan32/mmx128", FillRows, FillSpan32Mmx, 4);
    for (uint32_t bpp : {1u, 2u, 4u}) {
        const std::string depth = std::to_string(bpp * 8);
        RegisterBenchmark(("memset/frame/" + depth).c_str(), MemsetFrame, bpp);
        RegisterBenchmark(("FillSpan" + depth + "/plain/frame").c_str(), FillFrame, PlainFill(bpp), bpp);
        if (bpp == 1) continue;
        RegisterBenchmark(("FillSpan" + depth + "/mmx/frame").c_str(), FillFrame,
                          bpp == 2 ? boundFill16 : boundFill32, bpp);
        if (wide)
            RegisterBenchmark(("FillSpan" + depth + "/mmx128/frame").c_str(), FillFrame,
                              bpp == 2 ? FillSpan16Mmx : FillSpan32Mmx, bpp);
    }
    for (uint32_t bpp : {1u, 2u, 4u}) {
        const std::string depth = std::to_string(bpp * 8);
        for (uint32_t pixels : kRowLengths) {
            const std::string n = "/" + std::to_string(pixels);
            RegisterBenchmark(("memset/" + depth + n).c_str(), MemsetLength, bpp, pixels);
            RegisterBenchmark(("FillSpan" + depth + "/plain" + n).c_str(), FillLength, PlainFill(bpp), bpp, pixels);
            if (wide && bpp == 1)
                RegisterBenchmark(("FillSpan" + depth + "/plain128" + n).c_str(), FillLength, Plain128Fill(bpp),
                                  bpp, pixels);
            if (bpp == 1) continue;
            RegisterBenchmark(("wmemset/" + depth + n).c_str(), WmemsetLength, bpp, pixels);
            RegisterBenchmark(("FillSpan" + depth + "/mmx" + n).c_str(), FillLength,
                              bpp == 2 ? boundFill16 : boundFill32, bpp, pixels);
            if (wide)
                RegisterBenchmark(("FillSpan" + depth + "/mmx128" + n).c_str(), FillLength,
                                  bpp == 2 ? FillSpan16Mmx : FillSpan32Mmx, bpp, pixels);
        }
    }
    for (uint32_t bpp : {2u, 4u}) {
        const std::string depth = std::to_string(bpp * 8);
        RegisterBenchmark(("memcpy/" + depth).c_str(), MemcpyRows, bpp, kWidth);
        RegisterBenchmark(("memcpy/frame/" + depth).c_str(), MemcpyFrame, bpp);
        RegisterBenchmark(("memcpy/half/" + depth).c_str(), MemcpyRows, bpp, kWidth / 2);
        RegisterBenchmark(("CopyRow/plain/" + depth).c_str(), CopyRows, CopyRow, bpp);
        RegisterBenchmark(("CopyRow/mmx/" + depth).c_str(), CopyRows, CopyRowMmx, bpp);
        for (const char* form : {"plain", "mmx"}) {
            const RectRoutine copy = form[0] == 'p' ? CopyRect : CopyRectMmx;
            const std::string name = std::string("CopyRect/") + form;
            RegisterBenchmark((name + "/" + depth).c_str(), CopyRectFrame, copy, bpp, kWidth);
            RegisterBenchmark((name + "/half/" + depth).c_str(), CopyRectFrame, copy, bpp, kWidth / 2);
        }
    }
}

}  // namespace
}  // namespace orbex

std::vector<orbex::bench::Ratio> Ratios() {
    std::vector<orbex::bench::Ratio> ratios = {
        {"FillSpan8/plain", "memset/8", 0.9},
        {"FillSpan16/plain", "memset/16", 0.9},
        {"FillSpan16/mmx", "memset/16", 0.9},
        {"FillSpan16/plain", "wmemset/16", 0.9},
        {"FillSpan16/mmx", "wmemset/16", 0.9},
        {"FillSpan16/mmx128", "memset/16", 0.0},
        {"FillSpan32/mmx128", "memset/32", 0.0},
        {"FillSpan16/mmx128/frame", "memset/frame/16", 0.0},
        {"FillSpan32/mmx128/frame", "memset/frame/32", 0.0},
        {"FillSpan32/plain", "memset/32", 0.9},
        {"FillSpan32/mmx", "memset/32", 0.9},
        {"FillSpan8/plain/frame", "memset/frame/8", 0.9},
        {"FillSpan16/plain/frame", "memset/frame/16", 0.9},
        {"FillSpan16/mmx/frame", "memset/frame/16", 0.9},
        {"FillSpan32/plain/frame", "memset/frame/32", 0.9},
        {"FillSpan32/mmx/frame", "memset/frame/32", 0.9},
        {"CopyRow/plain/16", "memcpy/16", 0.9},
        {"CopyRow/mmx/16", "memcpy/16", 0.9},
        {"CopyRow/plain/32", "memcpy/32", 0.9},
        {"CopyRow/mmx/32", "memcpy/32", 0.9},
    };
    // A whole frame is one run of bytes: against one memcpy of it.  Half
    // rows with gaps: against memcpy of each.
    for (const char* depth : {"16", "32"})
        for (const char* form : {"plain", "mmx"}) {
            const std::string rect = std::string("CopyRect/") + form + "/";
            ratios.push_back({rect + depth, std::string("memcpy/frame/") + depth, 0.9});
            ratios.push_back({rect + "half/" + depth, std::string("memcpy/half/") + depth, 0.9});
        }
    for (const char* depth : {"8", "16", "32"})
        for (uint32_t pixels : orbex::kRowLengths) {
            const std::string n = "/" + std::to_string(pixels);
            for (const char* form : {"plain", "plain128", "mmx", "mmx128"}) {
                // FillSpan8 has no MMX form; the 16- and 32-bit plain fills'
                // 128-bit forms store as the MMX ones do (mmx128).
                if (depth[0] == '8' ? form[0] == 'm' : form == std::string("plain128")) continue;
                const std::string fill = std::string("FillSpan") + depth + "/" + form + n;
                ratios.push_back({fill, std::string("memset/") + depth + n, 0.95});
                if (depth[0] != '8') ratios.push_back({fill, std::string("wmemset/") + depth + n, 0.95});
            }
        }
    return ratios;
}

int main(int argc, char** argv) {
    return orbex::bench::RunWithRatios(argc, argv, orbex::Register, Ratios());
}
