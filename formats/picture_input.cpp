// Buffered reading of a picture file for the BMP, PCX and TGA loaders.
#include <algorithm>
#include <cstring>

#include "formats/picture_internal.h"

namespace orbex::picture {

ErrorCode Input::Open(Stream& stream) {
    stream_ = &stream;
    start_ = stream.Position();
    size_ = uint32_t(std::max(stream.Size() - start_, 0));
    if (!block_.Allocate(kBufferSize)) return kErrorOutOfMemory;
    host_ = block_.host();
    return kOk;
}

void Input::Close() {
    block_.Free();
    host_ = nullptr;
}

// Reads no more than the file holds, so that a stream meets its end only
// when the file is shorter than its size said.
uint32_t Input::Refill() {
    base_ += pos_;
    pos_ = limit_ = 0;
    const uint32_t want = std::min(kBufferSize, size_ - base_);
    if (want == 0 || stream_->status != StatusOk) return 0;
    const int32_t got = stream_->ReadHuge(block_.At(0), int32_t(want));
    limit_ = uint32_t(std::max(got, 0));
    if (stream_->status != StatusOk) {
        const bool endOfData = stream_->status == StatusReadError && stream_->errorInfo == 0;
        ended_ = endOfData ? kErrorEndOfFile : kErrorFile;
    }
    return limit_;
}

ErrorCode Input::Read(uint8_t* to, uint32_t count) {
    if (count > Left()) return kErrorEndOfFile;
    while (count > 0) {
        if (pos_ == limit_ && Refill() == 0) return ended_;
        const uint32_t n = std::min(count, limit_ - pos_);
        std::memcpy(to, host_ + pos_, n);
        to += n;
        pos_ += n;
        count -= n;
    }
    return kOk;
}

ErrorCode Input::Skip(uint32_t count) {
    if (count > Left()) return kErrorEndOfFile;
    return SeekTo(Offset() + count);
}

ErrorCode Input::SeekTo(uint32_t offset) {
    if (offset > size_) return kErrorEndOfFile;
    if (offset >= base_ && offset <= base_ + limit_) {
        pos_ = offset - base_;
        return kOk;
    }
    stream_->Seek(start_ + int32_t(offset));
    if (stream_->status != StatusOk) return kErrorFile;
    base_ = offset;
    pos_ = limit_ = 0;
    return kOk;
}

}  // namespace orbex::picture
