// The scaled transfer slot, linear and banked: the clip, the choice of the
// two stages and the walk over the destination rows.
#include <algorithm>

#include "core/graphics_core.h"
#include "machine/machine.h"
#include "transfer/placement.h"
#include "transfer/nearest_rows.h"
#include "transfer/row_choice.h"
#include "transfer/scale_rows.h"
#include "transfer/stretch_image.h"
#include "transfer/transfer.h"

namespace orbex {
namespace transfer {
namespace {

static_assert(kStretchSlotsRegion.End() == kGraphicDataBufferSize, "the palette slots fill the buffer's end");
constexpr uint32_t kStretchScratchBytes = kStretchScratchRegion.bytes;
constexpr uint32_t kStretchSlotsOffset = kStretchSlotsRegion.offset;

// First-stage rows by image depth; null where a method has none.  The
// nearest rows come as blocks (a whole rectangle, or one scratch row).
struct FirstStageRows {
    uint16_t depth;
    NearestBlockRoutine ScaleRoutineTable::*nearest;
    SmoothShrinkRoutine shrink;
    SmoothEnlargeRoutine enlarge;
};
constexpr FirstStageRows kFirstStageRows[] = {
    {8, &ScaleRoutineTable::NearestBlock8, nullptr, nullptr},
    {15, &ScaleRoutineTable::NearestBlock16, SmoothShrinkRow15, SmoothEnlargeRow15},
    {16, &ScaleRoutineTable::NearestBlock16, SmoothShrinkRow16, SmoothEnlargeRow16},
    {24, &ScaleRoutineTable::NearestBlock24, SmoothShrinkRow24, SmoothEnlargeRow24},
    {32, &ScaleRoutineTable::NearestBlock32, SmoothShrinkRow32, SmoothEnlargeRow32},
};

enum class Method { Nearest, Shrink, Enlarge };

// How source pixels meet destination pixels along both axes.
struct Scale {
    Method method = Method::Nearest;
    uint32_t step = 0;                       // nearest: 16.16 source columns per pixel
    uint32_t xRatio = 0, yRatio = 0;         // smooth: 8.8 source columns / rows per pixel
    uint32_t area = 0;                       // smooth shrink: xRatio * yRatio / 256
};

// Smooth scaling needs both axes going the same way and ratios that 8.8
// can hold: one axis enlarged and the other reduced, or an enlargement of
// more than 256 times (a ratio of 0), samples the nearest pixel (false).
bool ChooseSmoothScale(const Image& image, uint32_t w, uint32_t h, Scale& scale) {
    const uint64_t width = image.width, height = image.height;
    const bool mixed = (width < w && height > h) || (width > w && height < h);
    if (mixed) return false;
    const uint64_t xRatio = width * 256 / w, yRatio = height * 256 / h;
    if (xRatio == 0 || yRatio == 0 || xRatio > 0xFFFFFFFF || yRatio > 0xFFFFFFFF) return false;
    scale.method = (width > w || height > h) ? Method::Shrink : Method::Enlarge;
    scale.xRatio = uint32_t(xRatio);
    scale.yRatio = uint32_t(yRatio);
    scale.area = uint32_t(std::min<uint64_t>(xRatio * yRatio / 256, 0xFFFFFFFF));
    return true;
}

// False when no step fits the nearest row's 16.16 (an image 65536 or more
// wide).  Inline: a small transfer notices the calls of its planning.
[[gnu::always_inline]] inline bool ChooseScale(const Image& image, uint32_t w, uint32_t h, TransferMode mode,
                                               Scale& scale) {
    if ((mode & StretchSmooth) && ChooseSmoothScale(image, w, h, scale)) return true;
    const uint64_t width = image.width;
    if (width == 0) return false;
    scale.method = Method::Nearest;
    // Up to 65535 pixels wide, width * 65536 - 1 and the step fit 32 bits
    // (unsigned: as a signed product it wraps from 32768 on): a 32-bit
    // division, which a small transfer notices.  Wider, in 64 bits.
    if (width <= 0xFFFF) {
        scale.step = (uint32_t(width) * 65536 - 1) / w;
        return true;
    }
    const uint64_t step = (width * 65536 - 1) / w;
    scale.step = uint32_t(step);
    return step <= 0xFFFFFFFF;
}

// The nearest rule's source rows: destination row n (counted from the
// unclipped top) takes source row n * height / h.  Stepped from the first
// clipped row on with a whole part and a remainder, one division a call
// rather than one a row.
struct RowStepper {
    uint64_t row = 0, remainder = 0;     // of the row at hand
    uint64_t whole = 0, part = 0, divisor = 1;

    RowStepper() = default;
    // Height and h both fit 32 bits: 32-bit quotients.
    RowStepper(uint64_t first, uint32_t height, uint32_t h) : whole(height / h), part(height % h), divisor(h) {
        if (first != 0) {
            const uint64_t product = first * height;
            row = product / h;
            remainder = product % h;
        }
    }
    void Next() {
        row += whole;
        remainder += part;
        if (remainder >= divisor) {
            remainder -= divisor;
            ++row;
        }
    }
};

// Whether a conversion between equal depths under these flags is the plain
// copy.  The converter pairs are fixed tables, so the answer for the flags
// last asked about is kept: a transfer of the device's own depth then costs
// no lookup.  (Only the answer "copies" is kept: the routine itself is read
// from its bound table each time.)
RowConverterChoice ConverterChoiceKept(const Image& image, const Device& device, TransferMode mode) {
    static struct {
        int32_t source = -1, destination = -1;
        uint32_t flags = 0;
    } copying;
    const uint32_t flags = ConverterFlagsFor(mode);
    if (copying.source == image.depth && copying.destination == device.depth && copying.flags == flags)
        return {RasterRoutines.CopyRow, true};
    const RowConverterChoice choice = ConverterChoiceFor(image, device, mode);
    if (choice.copies) copying = {image.depth, device.depth, flags};
    return choice;
}

// The second stage: a colour-key copy or one row routine (raster operation,
// add, subtract, opacity, converter), all counting source bytes.
struct SecondStage {
    KeyCopyRoutine key = nullptr;
    uint32_t keyColour = 0;
    RowRoutine row = nullptr;
    bool copies = false;  // `row` is the plain copy of a same-depth row

    void operator()(HugeAddress source, HugeAddress destination, uint32_t bytes) const {
        if (key) key(source, destination, bytes, keyColour, 0, 0, 1);
        else row(source, destination, bytes);
    }
    // A plain copy of a same-depth row: the first stage may then write the
    // device row itself.
    bool Copies() const { return !key && copies; }
};

// The mode bits that pick a same-depth row: one of them exactly.
constexpr TransferMode kSameDepthModes = TransferAdd | TransferSub | kTransferRasterMask;

RowRoutine SameDepthRow(const Device& device, TransferMode operation) {
    const CombineRows* rows = FindDepth(kCombineRows, device.depth);
    switch (operation) {
        case TransferAdd: return rows ? rows->add.Get() : nullptr;
        case TransferSub: return rows ? rows->sub.Get() : nullptr;
        case TransferXor:
        case TransferOr:
        case TransferAnd: return RasterRoutineFor(operation);
        default: return nullptr;
    }
}

// In this order: key, a same-depth operation, opacity, conversion.  False
// when the combination draws nothing.
[[gnu::always_inline]] inline bool ChooseSecondStage(const Image& image, const Device& device,
                                                     TransferMode mode, SecondStage& stage,
                                                     PaletteScope& palette) {
    const bool sameDepth = image.depth == device.depth;
    if (image.flags & ImageKeyed) {
        stage.key = sameDepth ? KeyRoutineFor(device) : nullptr;
        stage.keyColour = image.keyColour;
        return stage.key != nullptr;
    }
    if (const TransferMode operation = mode & kSameDepthModes) {
        stage.row = sameDepth ? SameDepthRow(device, operation) : nullptr;
        return stage.row != nullptr;
    }
    if (image.flags & ImageAlpha) {
        // The opacity rows read 32-bit pixels; any other image would be read
        // as if it had them.
        const CombineRows* rows = FindDepth(kCombineRows, device.depth);
        stage.row = image.depth == 32 && rows ? rows->alpha.Get() : nullptr;
        return stage.row != nullptr;
    }
    const RowConverterChoice converter = ConverterChoiceKept(image, device, mode);
    stage.row = converter.routine;
    if (!stage.row) return false;
    stage.copies = converter.copies;
    // Equal depths copy: an 8-bit image onto 8 bits needs no palette.
    if (!sameDepth) palette.Prepare(image, device, Advance(GraphicDataBuffer, kStretchSlotsOffset));
    return true;
}

// One transfer: where it draws and how each destination row is made.
class Stretch {
public:
    Stretch(const Image& image, Device& device) : image_(image), device_(device) {}

    bool Plan(int32_t x, int32_t y, int32_t w, int32_t h, TransferMode mode) {
        if (w <= 0 || h <= 0 || !IsImage(image_)) return false;
        w_ = uint32_t(w);
        h_ = uint32_t(h);
        if (!ChooseScale(image_, w_, h_, mode, scale_)) return false;
        const FirstStageRows* rows = FindDepth(kFirstStageRows, image_.depth);
        if (!rows || !(scale_.method == Method::Nearest ? rows->nearest != nullptr : rows->shrink != nullptr))
            return false;
        rows_ = *rows;
        if (!ClipBlock(device_, int64_t(x) + device_.viewLeft, int64_t(y) + device_.viewTop, w, h, p_))
            return false;
        rowBytes_ = uint64_t(p_.columns) * image_.bytesPerPixel;
        if (rowBytes_ > kStretchScratchBytes) return false;
        // The first visible column's source column, in 64 bits: the clipped
        // count times the image width wraps 32 bits for far-off positions.
        column_ = p_.skipColumns ? uint64_t(p_.skipColumns) * image_.width / w_ : 0;
        source_ = Advance(ImagePixels(image_), uint32_t(column_ * image_.bytesPerPixel));
        if (scale_.method == Method::Nearest) rowStepper_ = RowStepper(p_.skipRows, image_.height, h_);
        return ChooseSecondStage(image_, device_, mode, second_, palette_);
    }

    // Where the second stage only copies, each row is resampled straight
    // into the device (and a repeated source row copied from the row above):
    // the same pixels with one pass over them instead of two.
    void DrawLinear() {
        const HugeAddress destination = LinearAddress(device_, p_.x, p_.y);
        const bool direct = second_.Copies();
        if (direct && scale_.method == Method::Nearest) return DrawNearestBlock(destination);
        for (uint32_t r = 0; r < p_.rows; ++r) {
            const HugeAddress row = Advance(destination, r * device_.bytesPerLine);
            if (direct) {
                Resample(r, row);
                continue;
            }
            Resample(r, GraphicDataBuffer);
            ditherX = p_.x;
            ditherY = p_.y + int32_t(r);
            second_(GraphicDataBuffer, row, uint32_t(rowBytes_));
        }
    }

    // A row cut at the window end goes on from the first whole pixel past
    // the cut, with its own scratch start and dither column.
    void DrawBanked() {
        const Selector window = device_.writeSelector;
        const uint32_t pixelBytes = image_.bytesPerPixel;
        WalkBankedRows(device_, p_.x, p_.y, p_.rows, p_.columns, device_.bytesPerPixel,
                       [&](uint32_t r, uint32_t first, uint32_t o, uint32_t n) {
                           Resample(r, GraphicDataBuffer);
                           ditherX = p_.x + int32_t(first);
                           ditherY = p_.y + int32_t(r);
                           second_(Advance(GraphicDataBuffer, first * pixelBytes), {o, window},
                                   n * pixelBytes);
                       });
    }

private:
    // The whole rectangle at once: source and destination resolved once
    // each.
    void DrawNearestBlock(HugeAddress destination) {
        const uint64_t first = rowStepper_.row;
        // Unclipped, the last row (h - 1) * height / h is height - ceil(height / h).
        const uint64_t last = p_.skipRows == 0 && p_.rows == h_
                                  ? image_.height - rowStepper_.whole - (rowStepper_.part ? 1 : 0)
                                  : (uint64_t(p_.skipRows) + p_.rows - 1) * image_.height / h_;
        DrawNearest(BlockOf(first, last, p_.rows, destination, device_.bytesPerLine));
    }
    void DrawNearest(const NearestBlock& block) const { (ScaleRoutines.*rows_.nearest)(block); }

    // `rows` nearest rows at `destination`, from the source rows `first` to
    // `last` on, resolved over exactly the bytes made and the image rows
    // taken: through the row after `last` where the image has one (the
    // wide rows read whole windows past a row's last pixel taken), else to
    // the end of `last`.
    NearestBlock BlockOf(uint64_t first, uint64_t last, uint32_t rows, HugeAddress destination,
                         uint32_t destinationPitch) const {
        const uint32_t pixelBytes = image_.bytesPerPixel, pitch = image_.bytesPerLine;
        const NearestColumns columns = ColumnsFor(p_.columns, scale_.step, pixelBytes);
        const uint64_t readable = std::max<uint64_t>(image_.width - column_, columns.lastPixel + 1);
        const uint64_t through = last + 1 < image_.height ? last + 1 : last;
        const uint64_t sourceBytes = (through - first) * pitch + readable * pixelBytes;
        const uint64_t start = first * pitch;
        if (source_.offset + start + sourceBytes > 0xFFFFFFFFull) machine::Fault("source run past 4 GiB");
        const uint32_t destinationBytes = (rows - 1) * destinationPitch + uint32_t(rowBytes_);
        return {
            .source = HostPointer(Advance(source_, uint32_t(start)), uint32_t(sourceBytes)),
            .sourceBytes = sourceBytes,
            .sourcePitch = pitch,
            .destination = HostPointer(destination, destinationBytes),
            .destinationPitch = destinationPitch,
            .columns = p_.columns,
            .rows = rows,
            .step = scale_.step,
            .rowWhole = uint32_t(rowStepper_.whole),
            .rowPart = rowStepper_.part,
            .rowDivisor = rowStepper_.divisor,
            .rowRemainder = rowStepper_.remainder,
        };
    }

    // The nearest source row of clipped row r, r not below the last asked.
    uint64_t SourceRowOf(uint32_t r) {
        for (; stepped_ < r; ++stepped_) rowStepper_.Next();
        return rowStepper_.row;
    }

    // Makes clipped row r's resampled pixels at `target` (the scratch row,
    // or a device row), unless they are there already.  Source rows count
    // from the unclipped top, so where the rectangle starts on the device
    // never changes which rows are sampled.
    void Resample(uint32_t r, HugeAddress target) {
        if (int64_t(r) == resampled_) return;
        resampled_ = r;
        const HugeAddress made = made_;
        made_ = target;
        const uint64_t n = uint64_t(p_.skipRows) + r;
        const uint32_t count = p_.columns;
        const uint32_t pitch = image_.bytesPerLine;
        if (scale_.method == Method::Nearest) {
            const uint64_t row = SourceRowOf(r);
            if (int64_t(row) == sourceRow_) {
                if (made.offset != target.offset || made.selector != target.selector)
                    RasterRoutines.CopyRow(made, target, uint32_t(rowBytes_));
                return;
            }
            sourceRow_ = int64_t(row);
            DrawNearest(BlockOf(row, row, 1, target, 0));
            return;
        }
        const uint64_t top = n * scale_.yRatio, bottom = top + scale_.yRatio;
        const uint64_t first = top >> 8;
        const uint64_t last = (bottom >> 8) - ((bottom & 0xFF) == 0 ? 1 : 0);
        if (scale_.method == Method::Shrink) {
            rows_.shrink(source_, target, count, pitch, uint32_t(bottom - last * 256),
                         uint32_t((first + 1) * 256 - top), scale_.xRatio, scale_.area,
                         uint32_t(first), uint32_t(last));
            return;
        }
        // Where source row `last` begins, in 8.8 destination rows.
        const uint64_t edge = (last << 16) / scale_.yRatio;
        rows_.enlarge(source_, target, count, pitch, uint32_t((n + 1) * 256 - edge),
                      uint32_t(edge - n * 256), scale_.xRatio, uint32_t(first), uint32_t(last));
    }

    const Image& image_;
    Device& device_;
    uint32_t w_ = 0, h_ = 0;
    Scale scale_;
    FirstStageRows rows_{};
    Placement p_;
    uint64_t rowBytes_ = 0;
    uint64_t column_ = 0;  // the first visible column's source column
    HugeAddress source_;
    SecondStage second_;
    PaletteScope palette_;
    int64_t resampled_ = -1;
    HugeAddress made_;  // where the last resampled row went
    int64_t sourceRow_ = -1;
    RowStepper rowStepper_;  // at clipped row stepped_
    uint32_t stepped_ = 0;
};

}  // namespace
}  // namespace transfer

void StretchImageLinear(const Image& image, int32_t x, int32_t y, int32_t w, int32_t h,
                        uint32_t mode, Device& device) {
    transfer::Stretch stretch(image, device);
    if (stretch.Plan(x, y, w, h, mode)) stretch.DrawLinear();
}

void StretchImageBanked(const Image& image, int32_t x, int32_t y, int32_t w, int32_t h,
                        uint32_t mode, Device& device) {
    transfer::Stretch stretch(image, device);
    if (stretch.Plan(x, y, w, h, mode)) stretch.DrawBanked();
}

}  // namespace orbex
