// PNG loader, file level: the input buffer, the chunk reader with its CRC
// check, the chunk table and its handlers, the preparation of the image and
// the driving of the inflate decoder over the IDAT chunks.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/graphics_core.h"
#include "formats/inflate.h"
#include "formats/png.h"
#include "formats/png_checksum.h"
#include "formats/png_internal.h"
#include "pixel/color.h"

namespace orbex::png {

LoadState current;

bool Buffer::Allocate(uint32_t bytes) {
    AllocBlock(selector, bytes);
    if (selector == 0) return false;
    size = bytes;
    host = HostPointer(At(0), bytes);
    return true;
}
void Buffer::Free() {
    FreeBlock(selector);
    size = 0;
    host = nullptr;
}

uint64_t RowBytes(const PngHeader& header, uint64_t pixels) {
    switch (header.colourType) {
        case kColourTrue: return (header.bitDepth / 8) * 3 * pixels + 1;
        case kColourGreyAlpha: return (header.bitDepth / 4) * pixels + 1;
        case kColourTrueAlpha: return (header.bitDepth / 2) * pixels + 1;
        default: return (header.bitDepth * pixels + 7) / 8 + 1;
    }
}

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint32_t kMaxChunkLength = 0x7FFFFFFF;

// --- Load state ---------------------------------------------------------------------
struct Loader {
    Stream* source = nullptr;
    Buffer input;
    uint32_t inputPos = 0;
    uint32_t inputLimit = 0;
    ErrorCode inputEnded = 0;  // why the source gave no more bytes (0: it still may)
    Buffer window;

    int32_t chunkRemaining = 0;
    char chunkType[4] = {};
    uint32_t crc = kCrcStart;
    bool headerPending = false;  // the next chunk's header has been read already
    ErrorCode idatError = 0;     // why the image data stopped: it stays stopped
    bool seen[16] = {};  // by the chunk's place in kChunkTable
    bool prepared = false;
    uint32_t paletteEntries = 0;  // of the file's PLTE chunk
};
Loader loader;

// Places in kChunkTable (checked there) of the chunks the loader asks about.
constexpr size_t kHeaderChunk = 1;     // IHDR
constexpr size_t kImageDataChunk = 3;  // IDAT

bool IsType(const char* name) { return std::memcmp(loader.chunkType, name, 4) == 0; }
bool CriticalChunk() { return (loader.chunkType[0] & 0x20) == 0; }

uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// --- Input buffer ---------------------------------------------------------------------
// Moves the unread bytes to the front and fills the rest from the source.
// The source's error is kept: at the end of its data (a short read with no
// error number) the load can only end with 0x1004, else with 0x1003.
void Refill() {
    const uint32_t keep = loader.inputLimit - loader.inputPos;
    std::memmove(loader.input.host, loader.input.host + loader.inputPos, keep);
    loader.inputPos = 0;
    loader.inputLimit = keep;
    if (loader.inputEnded != 0) return;
    const int32_t got = loader.source->ReadHuge(loader.input.At(keep), int32_t(kInputBufferSize - keep));
    loader.inputLimit += uint32_t(std::max(got, 0));
    if (loader.source->status != StatusOk) {
        const bool endOfData =
            loader.source->status == StatusReadError && loader.source->errorInfo == 0;
        loader.inputEnded = endOfData ? kErrorEndOfFile : kErrorFile;
    }
}

uint32_t Buffered() { return loader.inputLimit - loader.inputPos; }

// Copies count bytes (at most the buffer's size) or fails without copying.
ErrorCode ReadInput(uint8_t* destination, uint32_t count) {
    if (Buffered() < count) Refill();
    if (Buffered() < count) return loader.inputEnded ? loader.inputEnded : kErrorEndOfFile;
    std::memcpy(destination, loader.input.host + loader.inputPos, count);
    loader.inputPos += count;
    return kOk;
}

// Takes count bytes of the chunk's data, into `destination` when given.
ErrorCode ReadChunkData(uint8_t* destination, uint32_t count) {
    while (count > 0) {
        if (Buffered() == 0) Refill();
        const uint32_t n = std::min(count, Buffered());
        if (n == 0) return loader.inputEnded ? loader.inputEnded : kErrorEndOfFile;
        const uint8_t* from = loader.input.host + loader.inputPos;
        loader.crc = Crc32Update(loader.crc, from, n);
        if (destination != nullptr) {
            std::memcpy(destination, from, n);
            destination += n;
        }
        loader.inputPos += n;
        loader.chunkRemaining -= int32_t(n);
        count -= n;
    }
    return kOk;
}

ErrorCode ReadChunkHeader() {
    uint8_t bytes[8];
    if (ErrorCode e = ReadInput(bytes, 8)) return e;
    const uint32_t length = BigEndian32(bytes);
    // Longer chunks would turn the signed count negative.
    if (length > kMaxChunkLength) return kErrorFormat;
    loader.chunkRemaining = int32_t(length);
    std::memcpy(loader.chunkType, bytes + 4, 4);
    loader.crc = Crc32Update(kCrcStart, bytes + 4, 4);
    return kOk;
}

// Skips what is left of the chunk and checks its CRC.  A bad CRC fails a
// critical chunk; for an ancillary one `crcGood` tells the handler.
ErrorCode FinishChunk(bool* crcGood = nullptr) {
    if (ErrorCode e = ReadChunkData(nullptr, uint32_t(loader.chunkRemaining))) return e;
    uint8_t bytes[4];
    if (ErrorCode e = ReadInput(bytes, 4)) return e;
    const bool good = BigEndian32(bytes) == Crc32Final(loader.crc);
    if (crcGood != nullptr) *crcGood = good;
    return good || !CriticalChunk() ? kOk : kErrorFile;
}
ErrorCode SkipChunk() { return FinishChunk(); }

// --- Palettes -------------------------------------------------------------------------
// The conversion palette's slots that the image can hold.
uint32_t PaletteCapacity() {
    const Image& image = *current.target.image;
    if (image.flags & ImagePaletted) return 1u << image.depth;
    return 256;
}

// Writes entries (blue, green, red, 0) into the conversion palette, in the
// image's pixel format when it is 15 or 16 bits.
void WritePaletteSlots(const uint8_t* rgb, uint32_t entries) {
    entries = std::min({entries, 256u, PaletteCapacity()});
    if (entries == 0) return;
    uint8_t* slots = HostPointer(ConversionPalette, entries * 4);
    const uint16_t depth = current.target.image->depth;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
        uint32_t value = uint32_t(r) << 16 | uint32_t(g) << 8 | b;
        if (depth == 15) value = PackColor15(r, g, b);
        if (depth == 16) value = PackColor16(r, g, b);
        std::memcpy(slots + 4 * i, &value, 4);
    }
}

// Grey levels i * 2^(8 - n) for an n-bit grey image; 1-bit white is 255.
void BuildGreyPalette() {
    const unsigned n = std::min<unsigned>(current.header.bitDepth, 8);  // 16-bit samples are narrowed
    const uint32_t entries = 1u << n;
    uint8_t rgb[256 * 3];
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t v = n == 1 ? uint8_t(i * 255) : uint8_t(i << (8 - n));
        rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = v;
    }
    WritePaletteSlots(rgb, entries);
}

// The conversion palette starts black, so that indices beyond a file's
// palette read black.
void ClearPalette() {
    const uint32_t slots = PaletteCapacity();
    std::memset(HostPointer(ConversionPalette, slots * 4), 0, slots * 4);
}

// The key colour of a palette index in the image's pixel format: the index
// itself at 8 bits and less, the slot's colour above.
uint32_t KeyOfIndex(uint32_t index) {
    const Image& image = *current.target.image;
    if (image.depth <= 8) return index;
    uint32_t slot = 0;
    if (index < PaletteCapacity()) {
        std::memcpy(&slot, HostPointer(Advance(ConversionPalette, index * 4), 4), 4);
    }
    return image.bytesPerPixel >= 4 ? slot : slot & ((1u << (8 * image.bytesPerPixel)) - 1);
}

// --- Chunk handlers ---------------------------------------------------------------------
bool HeaderAllowed(const PngHeader& h) {
    auto depthIs = [&](std::initializer_list<unsigned> allowed) {
        return std::find(allowed.begin(), allowed.end(), h.bitDepth) != allowed.end();
    };
    bool depthOk = false;
    switch (h.colourType) {
        case kColourGrey: depthOk = depthIs({1, 2, 4, 8, 16}); break;
        case kColourIndexed: depthOk = depthIs({1, 2, 4, 8}); break;
        case kColourTrue:
        case kColourGreyAlpha:
        case kColourTrueAlpha: depthOk = depthIs({8, 16}); break;
        default: return false;
    }
    return depthOk && h.width != 0 && h.height != 0 && h.width <= kMaxChunkLength &&
           h.height <= kMaxChunkLength && h.compressionMethod == 0 && h.filterMethod == 0 &&
           h.interlaceMethod <= 1;
}

ErrorCode HandleHeader() {
    if (loader.prepared || loader.chunkRemaining != 13) return kErrorFormat;
    uint8_t b[13];
    if (ErrorCode e = ReadChunkData(b, 13)) return e;
    PngHeader& h = current.header;
    h = {BigEndian32(b), BigEndian32(b + 4), b[8], b[9], b[10], b[11], b[12]};
    return FinishChunk();
}

// An MNG header can only come after the image was prepared (a file must
// start with IHDR), and would change the rows under it.
ErrorCode HandleMngHeader() { return kErrorFormat; }

ErrorCode HandlePalette() {
    const uint32_t length = uint32_t(loader.chunkRemaining);
    uint8_t rgb[256 * 3];
    const uint32_t kept = std::min<uint32_t>(length, sizeof rgb);
    if (ErrorCode e = ReadChunkData(rgb, kept)) return e;
    if (ErrorCode e = FinishChunk()) return e;
    // Truecolour files may suggest a palette; it is not the image's.
    if (current.header.colourType == kColourIndexed) {
        WritePaletteSlots(rgb, kept / 3);
        loader.paletteEntries = kept / 3;
    }
    return kOk;
}

// A key's 16-bit sample values (big-endian, as in the chunk) as the bytes
// the rows become: the low byte of each for files of up to 8 bits a sample,
// the sample narrowed like the pixels for 16-bit files.  A pixel equal to
// the key therefore always becomes the image's key colour.
void KeySamples(const uint8_t* samples, uint8_t* bytes, uint32_t count) {
    if (current.target.narrow != nullptr) return current.target.narrow(samples, bytes, count);
    for (uint32_t i = 0; i < count; ++i) bytes[i] = samples[2 * i + 1];
}

// The key of a truecolour image: its sample values converted like a pixel
// of the file, through a corner of the graphic data buffer that no palette
// slot reaches.
uint32_t KeyOfColour(const uint8_t* samples) {
    const Image& image = *current.target.image;
    uint8_t rgb[4] = {};
    KeySamples(samples, rgb, 3);
    uint32_t key = 0;
    if (RowConverter c = SelectRowConverter(24, image.depth, ConvertSwapRedBlue)) {
        const HugeAddress from = Advance(GraphicDataBuffer, kPngKeyRegion.offset);
        uint8_t* scratch = HostPointer(from, kPngKeyRegion.bytes);
        std::memcpy(scratch, rgb, 4);
        std::memset(scratch + 4, 0, 4);
        c(from, Advance(from, 4), 3);
        std::memcpy(&key, scratch + 4, 4);
    }
    return image.bytesPerPixel >= 4 ? key : key & ((1u << (8 * image.bytesPerPixel)) - 1);
}

// The key from a tRNS chunk's data, or false when the colour type has none
// (the alpha types) or the chunk is too short for it.
bool KeyOfChunk(const uint8_t* data, uint32_t length, uint32_t& key) {
    const PngHeader& h = current.header;
    switch (h.colourType) {
        case kColourIndexed: {
            uint32_t index = 0;
            while (index < length && data[index] == 255) ++index;
            // Above 8 bits the key is the index's colour; an index without
            // one (every entry opaque) marks nothing, as it does at 8 bits.
            if (current.target.image->depth > 8 && index >= loader.paletteEntries) return false;
            key = KeyOfIndex(index);
            return true;
        }
        case kColourGrey: {
            if (length < 2) return false;
            if (h.bitDepth == 16) {
                uint8_t level = 0;
                KeySamples(data, &level, 1);
                key = KeyOfIndex(level);
            } else {
                key = KeyOfIndex((uint32_t(data[0]) << 8 | data[1]) & ((1u << h.bitDepth) - 1));
            }
            return true;
        }
        case kColourTrue:
            if (length < 6) return false;
            key = KeyOfColour(data);
            return true;
        default: return false;
    }
}

ErrorCode HandleTransparency() {
    const uint32_t length = uint32_t(loader.chunkRemaining);
    if (length > 256) return SkipChunk();
    uint8_t data[256];
    if (ErrorCode e = ReadChunkData(data, length)) return e;
    bool crcGood = false;
    if (ErrorCode e = FinishChunk(&crcGood)) return e;
    uint32_t key = 0;
    if (!crcGood || !KeyOfChunk(data, length, key)) return kOk;
    current.target.image->keyColour = key;
    current.target.image->flags |= ImageKeyed;
    return kOk;
}

// --- Image data ---------------------------------------------------------------------------
// Hands the IDAT bytes in the buffer to the decoder's inline run; they count
// as read from the chunk (and into its CRC) at once.
void ExposeRun() {
    const uint32_t n = std::min<uint32_t>(Buffered(), uint32_t(loader.chunkRemaining));
    const uint8_t* run = loader.input.host + loader.inputPos;
    loader.crc = Crc32Update(loader.crc, run, n);
    loader.inputPos += n;
    loader.chunkRemaining -= int32_t(n);
    inflate::inputNext = run;
    inflate::inputEnd = run + n;
}

// Makes sure IDAT data is in the buffer, crossing into the next IDAT chunk
// when this one is used up.  Any other chunk ends the image data.
ErrorCode FindIdatData() {
    while (loader.chunkRemaining == 0) {
        if (ErrorCode e = FinishChunk()) return e;
        if (ErrorCode e = ReadChunkHeader()) return e;
        if (!IsType("IDAT")) {
            loader.headerPending = true;
            return kErrorEndOfFile;
        }
    }
    if (Buffered() == 0) Refill();
    if (Buffered() == 0) return loader.inputEnded ? loader.inputEnded : kErrorEndOfFile;
    return kOk;
}
// The first failure is final: the decoder may have asked for a byte it
// did not need, and a second try would read on from where the first one
// stopped (after a CRC found wrong, say).
ErrorCode NextIdatData() {
    if (loader.idatError == 0) loader.idatError = FindIdatData();
    return loader.idatError;
}

// The decoder's byte source.  Called when the run is used up; returns one
// byte and exposes the rest of what is buffered.
uint8_t NextIdatByte() {
    if (ErrorCode e = NextIdatData()) {
        inflate::inputError = e;
        return 0;
    }
    const uint8_t byte = loader.input.host[loader.inputPos];
    loader.crc = Crc32Update(loader.crc, &byte, 1);
    loader.inputPos++;
    loader.chunkRemaining--;
    ExposeRun();
    return byte;
}

// Bytes after the deflate stream: whole bytes left in the decoder's bit
// buffer first, then its run, then further IDAT data.
ErrorCode TakeStreamByte(uint8_t& byte) {
    if (inflate::bitCount >= 8) {
        byte = uint8_t(inflate::bitBuffer);
        inflate::bitBuffer >>= 8;
        inflate::bitCount = uint8_t(inflate::bitCount - 8);
        return kOk;
    }
    if (inflate::inputNext != inflate::inputEnd) {
        byte = *inflate::inputNext++;
        return kOk;
    }
    inflate::inputError = 0;
    byte = NextIdatByte();
    return inflate::inputError;
}

ErrorCode ReadZlibHeader() {
    uint8_t cmf = 0, flg = 0;
    if (ErrorCode e = TakeStreamByte(cmf)) return e;
    if (ErrorCode e = TakeStreamByte(flg)) return e;
    // Deflate with a window of at most 32 KiB, a valid check, no preset dictionary.
    const bool valid = (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (cmf * 256u + flg) % 31 == 0 &&
                       (flg & 0x20) == 0;
    return valid ? kOk : kErrorFile;
}

ErrorCode InflateResultCode(uint16_t result) {
    switch (result) {
        case InflateOk: return kOk;
        case InflateBadData:
        case InflateBadCode: return kErrorFile;
        case InflateNoMemory: return kErrorOutOfMemory;
        default: return result;  // from the byte source
    }
}

ErrorCode CheckAdler() {
    inflate::bitBuffer >>= inflate::bitCount & 7;
    inflate::bitCount = uint8_t(inflate::bitCount & ~7u);
    uint8_t b[4];
    for (uint8_t& byte : b) {
        if (ErrorCode e = TakeStreamByte(byte)) return e;
    }
    return BigEndian32(b) == current.rows.adler ? kOk : kErrorFile;
}

ErrorCode DecodeImageData() {
    inflate::inputNext = inflate::inputEnd = nullptr;
    inflate::bitBuffer = 0;
    inflate::bitCount = 0;
    ExposeRun();
    if (ErrorCode e = ReadZlibHeader()) return e;
    ResetRowState();
    inflate::window = loader.window.At(0);
    inflate::NextInputByte = NextIdatByte;
    inflate::FlushWindow = StoreDecodedBytes;
    if (ErrorCode e = InflateResultCode(Inflate())) return e;
    if (ErrorCode e = CheckAdler()) return e;
    // A stream that ends before the last row is a cut-off image.
    return current.rows.complete ? kOk : kErrorEndOfFile;
}

ErrorCode HandleImageData() {
    if (loader.seen[kImageDataChunk]) return SkipChunk();  // a later group of IDAT chunks
    const ErrorCode e = DecodeImageData();
    inflate::inputNext = inflate::inputEnd = nullptr;
    if (e != kOk) return e;
    return loader.headerPending ? kOk : FinishChunk();
}

ErrorCode HandleEnd() { return FinishChunk(); }

struct ChunkHandler {
    char name[5];
    ErrorCode (*handler)();
};
// Names compare exactly (case matters); unknown chunks are skipped.
constexpr ChunkHandler kChunkTable[16] = {
    {"MHDR", HandleMngHeader}, {"IHDR", HandleHeader},       {"PLTE", HandlePalette},
    {"IDAT", HandleImageData}, {"IEND", HandleEnd},          {"MEND", HandleEnd},
    {"gAMA", SkipChunk},       {"sBIT", SkipChunk},          {"cHRM", SkipChunk},
    {"tRNS", HandleTransparency}, {"bKGD", SkipChunk},       {"hIST", SkipChunk},
    {"tEXt", SkipChunk},       {"zTXt", SkipChunk},          {"pHYs", SkipChunk},
    {"tIME", SkipChunk},
};
static_assert(std::size(kChunkTable) == sizeof(Loader::seen));
static_assert(std::string_view(kChunkTable[kHeaderChunk].name) == "IHDR");
static_assert(std::string_view(kChunkTable[kImageDataChunk].name) == "IDAT");

ErrorCode DispatchChunk() {
    for (size_t i = 0; i < std::size(kChunkTable); ++i) {
        if (!IsType(kChunkTable[i].name)) continue;
        const ErrorCode e = kChunkTable[i].handler();
        loader.seen[i] = true;
        return e;
    }
    return SkipChunk();
}

// --- Preparing the image ------------------------------------------------------------------
// What the converter reads for each colour type: grey-with-alpha rows are
// staged as grey bytes (images of 8 bits or less) or as 32-bit pixels.
unsigned ConverterSourceBits(uint16_t imageDepth) {
    if (current.header.colourType != kColourGreyAlpha) return current.pixelBits;
    return imageDepth <= 8 ? 8 : 32;
}

ErrorCode PrepareTarget(Image& image, uint32_t depth, uint32_t flags, uint32_t options) {
    const PngHeader& h = current.header;
    if (!IsImage(image) || image.width != h.width || image.height != h.height) {
        uint32_t chosen = depth;
        if (flags & kPngSourceDepth) {
            chosen = current.pixelBits;
        } else if (flags & kPngAlphaTo32) {
            chosen = (flags & kPngSourceHasAlpha) ? 32 : depth;
        }
        const ErrorCode e = AllocImage(image, uint16_t(h.width), uint16_t(h.height),
                                       uint16_t(chosen), 0, ImagePaletted | (flags & kPngSharedPalette));
        if (e != kOk) return e;
    }
    RowTarget& t = current.target;
    t.image = &image;
    t.sourceBits = ConverterSourceBits(image.depth);
    t.greyAlpha = h.colourType == kColourGreyAlpha;
    if (h.bitDepth == 16) {
        t.narrow = (flags & kPngHighByte) ? SampleRoutines.NarrowSamples16High : SampleRoutines.NarrowSamples16;
    }
    const bool deep = h.colourType == kColourTrue || h.colourType == kColourTrueAlpha;
    t.convert = SelectRowConverter(int32_t(t.sourceBits), image.depth,
                                   (deep ? ConvertSwapRedBlue : 0) | (options & ConvertDither));
    if (t.convert == nullptr) return kErrorColorResolution;
    t.countsBytes = t.sourceBits == image.depth || t.sourceBits > 8;
    t.dither = (options & ConvertDither) && t.sourceBits >= 24 && image.depth <= 16;
    // The conversion palette is the image's own palette or the graphic data
    // buffer, never the pixel rows of an image without one.
    ConversionPalette = (image.flags & ImagePaletted) ? HugeAddress{image.paletteOffset, image.memory}
                                                      : GraphicDataBuffer;
    ClearPalette();
    return kOk;
}

ErrorCode AllocateRowBuffers() {
    const uint64_t rowBytes = RowBytes(current.header, current.header.width);
    if (rowBytes > kInputBufferSize) return kErrorTooLarge;
    for (Buffer* b : {&current.currentRow, &current.previousRow}) {
        if (!b->Allocate(uint32_t(rowBytes))) return kErrorOutOfMemory;
        std::memset(b->host, 0, b->size);
    }
    const uint32_t wide = current.header.width * 4 + 8;
    RowTarget& t = current.target;
    if (t.greyAlpha && !t.staged.Allocate(wide)) return kErrorOutOfMemory;
    if (t.narrow != nullptr && !t.narrowed.Allocate(uint32_t(rowBytes) / 2)) return kErrorOutOfMemory;
    if (current.header.interlaceMethod == 1 && !t.scattered.Allocate(wide)) return kErrorOutOfMemory;
    return kOk;
}

ErrorCode CheckHeader() {
    const PngHeader& h = current.header;
    if (!HeaderAllowed(h)) return kErrorFormat;
    if (h.width > 0xFFFF || h.height > 0xFFFF) return kErrorTooLarge;
    if (RowBytes(h, h.width) > kInputBufferSize) return kErrorTooLarge;
    current.bitsPerPixel = h.colourType == kColourTrue        ? 3u * h.bitDepth
                          : h.colourType == kColourGreyAlpha ? 2u * h.bitDepth
                          : h.colourType == kColourTrueAlpha ? 4u * h.bitDepth
                                                             : h.bitDepth;
    current.bytesPerPixel = std::max(1u, current.bitsPerPixel / 8);
    current.pixelBits = h.bitDepth == 16 ? current.bitsPerPixel / 2 : current.bitsPerPixel;
    return kOk;
}

// Bytes the load can still read: the buffered ones and the stream's rest.
uint64_t BytesLeft() {
    const int32_t rest = loader.source->Size() - loader.source->Position();
    return Buffered() + uint64_t(std::max(rest, 0));
}

ErrorCode Prepare(Image& image, uint32_t depth, uint32_t flags) {
    if (ErrorCode e = CheckHeader()) return e;
    // Deflate makes at most 1032 bytes of one (a 258-byte match in two bits):
    // a file too short for its rows is refused before the image is made.
    constexpr uint64_t kMostInflatedPerByte = 1032;
    if (StoredImageBytes() > kMostInflatedPerByte * BytesLeft()) return kErrorEndOfFile;
    const uint8_t type = current.header.colourType;
    if (type == kColourGreyAlpha || type == kColourTrueAlpha) flags |= kPngSourceHasAlpha;
    if (ErrorCode e = PrepareTarget(image, depth, flags, ConvertSwapRedBlue | (flags & kPngDither))) {
        return e;
    }
    if (ErrorCode e = AllocateRowBuffers()) return e;
    if (type == kColourGrey || type == kColourGreyAlpha) {
        image.flags |= ImageGrey;
        BuildGreyPalette();
    }
    if (image.depth == 32 && (flags & kPngSourceHasAlpha)) image.flags |= ImageAlpha;
    loader.prepared = true;
    return kOk;
}

// --- The load ---------------------------------------------------------------------------------
ErrorCode ReadFile(Image& image, uint32_t depth, uint32_t flags) {
    if (!loader.window.Allocate(kInflateWindowSize) || !loader.input.Allocate(kInputBufferSize)) {
        return kErrorOutOfMemory;
    }
    uint8_t signature[8];
    if (ReadInput(signature, 8) != kOk || std::memcmp(signature, kSignature, 8) != 0) {
        return kErrorFormat;
    }
    if (ErrorCode e = ReadChunkHeader()) return e;
    if (!IsType("IHDR")) return kErrorFormat;
    if (ErrorCode e = HandleHeader()) return e;
    loader.seen[kHeaderChunk] = true;
    if (ErrorCode e = Prepare(image, depth, flags)) return e;
    for (bool end = false; !end;) {
        if (loader.headerPending) {
            loader.headerPending = false;
        } else if (ErrorCode e = ReadChunkHeader()) {
            return e;
        }
        end = IsType("IEND");
        if (ErrorCode e = DispatchChunk()) return e;
    }
    return loader.seen[kImageDataChunk] ? kOk : kErrorNoData;
}

void CleanUp() {
    RowTarget& t = current.target;
    t.scattered.Free();
    t.narrowed.Free();
    t.staged.Free();
    current.previousRow.Free();
    current.currentRow.Free();
    loader.input.Free();
    loader.window.Free();
    ConversionPalette = GraphicDataBuffer;
    loader.source->Destroy();
}

}  // namespace
}  // namespace orbex::png

namespace orbex {

ErrorCode LoadPng(Stream& stream, Image& image, uint32_t depth, uint32_t flags) {
    using namespace png;
    if (stream.status != StatusOk) return kErrorFile;
    loader = Loader{};
    current = LoadState{};
    loader.source = &stream;
    const ErrorCode result = ReadFile(image, depth, flags);
    CleanUp();
    return result;
}

}  // namespace orbex
