/// \file
/// The DEFLATE decoder (raw RFC 1951 streams; no zlib wrapper).
///
/// One decode runs at a time and all of its state is module-level, in
/// namespace orbex::inflate.  Before Inflate() the caller sets `window` (a
/// 32768-byte block it owns), `NextInputByte` and `FlushWindow`.  The decoder
/// keeps the last 32768 output bytes in the window and hands the window to
/// FlushWindow each time it fills, and once more at the end (also with 0).
/// A caller that keeps the whole output in memory calls InflateInto()
/// instead, which decodes straight into the caller's block.
///
/// Input.  NextInputByte is the byte source: it is called once per byte the
/// decoder needs.  To keep that contract cheap, a source whose bytes already
/// sit in memory may also expose them as the run [inputNext, inputEnd): the
/// decoder takes bytes from the run inline and calls NextInputByte only when
/// the run is empty.  NextInputByte may replace the run (the next bytes after
/// the one it returns).  A source that cannot deliver sets `inputError` to a
/// non-zero result and returns anything; the decode then ends with that result
/// unless the stream turns out to be complete without the missing bytes.
///
/// After the decode `bitBuffer` holds `bitCount` bits that were read but not
/// used (whole bytes among them belong to whatever follows the stream), and
/// the run [inputNext, inputEnd) starts at the first byte not yet read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "memory/memory.h"

namespace orbex {

/// @{
/// Results of Inflate().  Any other non-zero value was passed up from
/// FlushWindow or from the byte source (through inflate::inputError).
inline constexpr uint16_t InflateOk = 0;
inline constexpr uint16_t InflateBadData = 1;   ///< bad stored length, bad lengths, invalid code
inline constexpr uint16_t InflateBadCode = 2;   ///< block type 3 or over-subscribed lengths
inline constexpr uint16_t InflateNoMemory = 3;  ///< a table block could not be allocated
inline constexpr uint16_t InflateOutputFull = 4;  ///< InflateInto: the output does not fit
/// @}

/// Bytes of the window the output is collected in before each flush.
inline constexpr uint32_t kInflateWindowSize = 32768;

/// Gives the next byte of the compressed stream (through
/// inflate::NextInputByte when no memory range is set).
using InflateByteSource = uint8_t (*)();
/// Takes the first `count` bytes of the window; returns 0 to go on, or a
/// code that stops Inflate and becomes its result.
using InflateFlush = uint16_t (*)(uint16_t count);

namespace inflate {

extern HugeAddress window;   ///< 32768 bytes, owned by the caller
extern uint16_t windowPos;   ///< bytes in the window not yet flushed
/// Bits read ahead, the next one lowest.  64 bits wide so that the inner
/// loop refills once per symbol; at most 63 are valid at a time.
extern uint64_t bitBuffer;
extern uint8_t bitCount;                 ///< valid bits of bitBuffer
extern InflateByteSource NextInputByte;  ///< the byte source, set by the caller
extern InflateFlush FlushWindow;         ///< the flush, set by the caller
/// @{
/// A memory range read before NextInputByte is called: the next byte and
/// the end (both null: none).
extern const uint8_t* inputNext;
extern const uint8_t* inputEnd;
/// @}
/// A nonzero value set by the byte source ends the decode with it.
extern uint16_t inputError;

/// One Huffman table entry, as stored in a table block.  Eight bytes rather
/// than six, so that the inner loop's lookup is one scaled index, and the bit
/// count first, so that the loaded entry is the shift count as it stands.
struct HuffmanEntry {
    uint8_t bits;       ///< bits this entry consumes
    uint8_t op;         ///< 16 literal, 15 end of block, 0-13 extra bits, 99 invalid,
                        ///< 17 and above: link to a sub-table of (op - 16) bits
    uint8_t used;       ///< bits with the extra bits for op 0-13, else as `bits`
    uint8_t reserved;   ///< 0
    uint32_t value;     ///< literal, base length or distance; for a link the far
                        ///< pointer (selector << 16 | offset) of the sub-table
};
static_assert(sizeof(HuffmanEntry) == 8);

inline constexpr uint8_t kOpLiteral = 16;     ///< HuffmanEntry::op of a literal
inline constexpr uint8_t kOpEndOfBlock = 15;  ///< HuffmanEntry::op of the end of a block
inline constexpr uint8_t kOpInvalid = 99;     ///< HuffmanEntry::op of an invalid code

/// A built code: the far pointer of the first entry of its first table (0 for
/// a code without symbols) and the lookup bits of that table.
struct HuffmanCode {
    uint32_t handle = 0;     ///< far pointer of the first table's first entry
    uint8_t lookupBits = 0;  ///< lookup bits of that table
};

/// @{
/// Builds the linked tables for `count` code lengths (each 0 to 16).  Symbols
/// below `simpleCount` stand for themselves; the others take their value and
/// extra-bit count from base[symbol - simpleCount] and extra[...].  Returns
/// 0, 1 (incomplete code: tables valid, except for a code whose every length
/// exceeds 12 bits, which gets none), 2 (over-subscribed) or 3 (no memory:
/// nothing left allocated).
uint16_t BuildHuffmanTables(const uint8_t* lengths, unsigned count, unsigned simpleCount,
                            const uint16_t* base, const uint8_t* extra,
                            unsigned lookupBits, HuffmanCode& code);
/// Releases every table block of a code; a nil handle is left alone.
void FreeHuffmanTables(HuffmanCode& code);
/// @}

}  // namespace inflate

/// Decodes one complete DEFLATE stream from the byte source into the window,
/// flushing it whenever it fills and at the end; InflateOk or another
/// result code.
uint16_t Inflate();

/// Decodes one complete DEFLATE stream from the byte source into the
/// caller's `capacity` bytes at `output` (host memory), for a caller that
/// keeps the whole output: the decoder writes there directly and keeps its
/// history there, so neither the window nor FlushWindow is used.  `written`
/// gets the bytes decoded (also on an error; on InflateOutputFull the
/// first `capacity` bytes of the output).  The input and the bit buffer
/// behave as for Inflate().  InflateOk, InflateOutputFull when the stream
/// decodes to more than `capacity` bytes, or another result code.
uint16_t InflateInto(uint8_t* output, size_t capacity, size_t& written);

}  // namespace orbex
