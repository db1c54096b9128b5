// The DEFLATE compressor (RFC 1951), raw or in the zlib wrapper (RFC 1950)
// that PNG files use.
//
// A Deflater compresses bytes handed to it piece by piece and writes the
// compressed stream through a Stream as blocks complete, so neither the
// whole input nor the whole output is ever held in memory.  Levels 0 (stored
// blocks only) to 9 trade speed for size: 1 to 3 take the first good match
// at each position, 4 to 9 look one position ahead before taking a match
// (lazy matching) and search longer hash chains; 1 to 6 search a long run
// of literals ever more sparsely, where noisy rows spend their time on
// matches that would not pay.  Every block is written in
// the cheapest of the three kinds (stored, fixed or dynamic Huffman codes),
// and the symbol stream is split into blocks where the statistics change
// enough that a new code table pays for itself.
//
// All of a Deflater's memory is one block from the machine's heap, taken by
// Begin before any byte is written: about 400 KiB at levels 1 to 9, 128 KiB
// at level 0.  Its size does not depend on the input.
#pragma once

#include <cstdint>

#include "core/error.h"
#include "formats/stream.h"

namespace orbex {

/// Flag of Deflater::Begin and Deflate: a bare DEFLATE stream.
inline constexpr uint32_t kDeflateRaw = 0;
/// Flag of Deflater::Begin and Deflate: the two-byte zlib header before the
/// stream and the Adler-32 of the input after it.
inline constexpr uint32_t kDeflateZlib = 1u << 0;
/// Flag of Deflater::Begin and Deflate: the input is filtered picture rows
/// (small differences, as PNG rows are), where matches of 3 to 5 bytes
/// rarely pay for themselves: they are not taken.
inline constexpr uint32_t kDeflateFiltered = 1u << 1;

/// The level the usual tools call the default.
inline constexpr int kDeflateDefaultLevel = 6;
/// The highest level (the smallest output, the slowest).
inline constexpr int kDeflateMaxLevel = 9;

namespace deflate {
/// The compressor's working state, inside a Deflater's heap block.
struct State;
}

/// A compression in progress.  Begin, any number of Write calls, Finish.
/// The object owns its heap block from a successful Begin until Finish,
/// Abandon or its destruction.  One object compresses one stream at a time;
/// several objects may be in progress at once.
class Deflater {
public:
    Deflater() = default;
    ~Deflater() { Abandon(); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    /// Takes the compressor's memory and starts a stream written to `output`.
    /// `level`: 0 to 9 (others are clamped).  `flags`: kDeflateRaw or
    /// kDeflateZlib, either with kDeflateFiltered.  Nothing is written yet.
    /// Errors: kErrorOutOfMemory when the heap block cannot be had (nothing is held then), kErrorFile when
    /// `output` is already in error.
    ErrorCode Begin(Stream& output, int level, uint32_t flags);

    /// Compresses `count` bytes at `data` (host memory, read during the call
    /// only).  Whole blocks go to the stream as they complete.  Errors:
    /// kErrorNotOpened without a successful Begin; kErrorFile when a write to
    /// the stream failed (then and later: the stream is left as it is).
    ErrorCode Write(const uint8_t* data, uint32_t count);

    /// Compresses what is pending, writes the last block and the trailer,
    /// and releases the memory (also on error).  Errors as for Write.
    ErrorCode Finish();

    /// Releases the memory without ending the stream; what was written stays
    /// written.  Does nothing when nothing is held.
    void Abandon();

    /// Compressed bytes handed to the stream so far.
    uint32_t BytesWritten() const { return written_; }

private:
    deflate::State* state_ = nullptr;
    Selector block_ = 0;
    uint32_t written_ = 0;
};

/// Compresses `count` bytes at `data` into `output` in one call: Begin,
/// Write and Finish.  Errors as for those three.
ErrorCode Deflate(const uint8_t* data, uint32_t count, Stream& output, int level, uint32_t flags);

}  // namespace orbex
