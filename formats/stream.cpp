#include "formats/stream.h"

#include <algorithm>
#include <type_traits>

namespace orbex {

StreamErrorProc StreamErrorHook = nullptr;

namespace {

// Proxy transfers step through the tiles of a block: the selector of each
// further 64 KiB is the next descriptor.  A run that went past the end of
// its block would step into the descriptors of whatever block follows, so
// the whole run is resolved through the block's own selector first; one
// that leaves its block faults before a byte moves.  File transfers check
// the same way, so that they too move all or nothing.
void CheckRun(HugeAddress address, int32_t count) {
    if (count > 0) HostPointer(address, static_cast<uint32_t>(count));
}

}  // namespace

TiledAddress ToTiled(HugeAddress address) {
    auto tile = static_cast<Selector>((address.offset >> 16) * machine::kSelectorIncrement);
    return {static_cast<uint16_t>(address.offset & 0xFFFF),
            static_cast<Selector>(address.selector + tile)};
}

// ---------------------------------------------------------------------------
// Stream: the operations all kinds share.
// ---------------------------------------------------------------------------
void Stream::Error(int16_t code, int16_t info) {
    status = code;
    errorInfo = info;
    if (StreamErrorHook != nullptr) StreamErrorHook(*this);
}

void Stream::Read(FarPointer buffer, uint16_t count) {
    ReadHuge({buffer.offset, buffer.selector}, count);
}

void Stream::Write(FarPointer buffer, uint16_t count) {
    WriteHuge({buffer.offset, buffer.selector}, count);
}

void Stream::Unimplemented() {
    constexpr int kAbstractCall = 211;
    machine::RunError(kAbstractCall);
}

// ---------------------------------------------------------------------------
// FileStream.  The runtime's pending I/O error is cleared before every file
// operation and read back after it, so a file error never stops the program.
// ---------------------------------------------------------------------------
namespace {

void ClearIoError() { (void)machine::LastIoResult(); }

int16_t TakeIoError() { return static_cast<int16_t>(machine::LastIoResult()); }

}  // namespace

void FileStream::Open(std::string_view fileName, uint16_t mode) {
    // A stream opened again without Destroy (a loader refuses a stream that
    // is in error and leaves it open) gives its old file back first; binding
    // the new name would otherwise lose the handle.
    if (file.isOpen) {
        ClearIoError();
        machine::FileClose(file);
        ClearIoError();
    }
    Construct();
    file = machine::DosFile{};
    fileName = fileName.substr(0, std::min<size_t>(fileName.size(), 255));
    machine::FileBindName(file, fileName.substr(0, std::min(fileName.size(), kMaxNameLength)));
    ClearIoError();
    uint8_t& fileMode = machine::FileOpenMode();
    const uint8_t previousMode = fileMode;
    const auto access = static_cast<uint8_t>(mode & 0xFF);
    if ((mode >> 8) == (OpenModeCreate >> 8)) {
        fileMode = access | 2;
        machine::FileCreate(file);
    } else {
        fileMode = access;
        machine::FileOpen(file);
    }
    fileMode = previousMode;
    if (int16_t error = TakeIoError(); error != 0) Error(StatusOpenError, error);
}

void FileStream::Destroy() {
    if (status != StatusOpenError && file.isOpen) {
        ClearIoError();
        machine::FileClose(file);
        if (int16_t error = TakeIoError(); error != 0) Error(StatusAccessError, error);
    }
}

int32_t FileStream::Position() {
    if (!file.isOpen) return 0;
    return static_cast<int32_t>(machine::FilePosition(file));
}

int32_t FileStream::Size() {
    if (!file.isOpen) return 0;
    return static_cast<int32_t>(machine::FileSize(file));
}

void FileStream::Seek(int32_t position) {
    if (status != StatusOk) return;
    if (position < 0) {
        Error(StatusAccessError, 0);
        return;
    }
    ClearIoError();
    machine::FileSeek(file, static_cast<uint32_t>(position));
    if (int16_t error = TakeIoError(); error != 0) Error(StatusAccessError, error);
}

void FileStream::Truncate() {
    if (status != StatusOk) return;
    ClearIoError();
    machine::FileTruncate(file);
    if (int16_t error = TakeIoError(); error != 0) Error(StatusAccessError, error);
}

int32_t FileStream::Transfer(HugeAddress address, int32_t count, int direction,
                             int16_t failure) {
    if (status != StatusOk) return 0;
    if (count < 0) {
        Error(failure, 0);
        return 0;
    }
    CheckRun(address, count);
    ClearIoError();
    uint32_t done = 0;
    FlatFileTransfer(file, address, static_cast<uint32_t>(count), direction, done);
    int16_t error = TakeIoError();
    if (error != 0 || done != static_cast<uint32_t>(count)) Error(failure, error);
    return static_cast<int32_t>(done);
}

int32_t FileStream::ReadHuge(HugeAddress address, int32_t count) {
    return Transfer(address, count, 0, StatusReadError);
}

int32_t FileStream::WriteHuge(HugeAddress address, int32_t count) {
    return Transfer(address, count, 1, StatusWriteError);
}

// ---------------------------------------------------------------------------
// MemoryStream.
// ---------------------------------------------------------------------------
void MemoryStream::Create(HugeAddress baseAddress, int32_t bytes) {
    Construct();
    size = bytes;
    position = 0;
    ownsMemory = (baseAddress.selector == 0 && bytes > 0) ? 1 : 0;
    base = baseAddress;
    if (!ownsMemory) return;
    Selector block = 0;
    AllocBlock(block, static_cast<uint32_t>(bytes));
    base = {0, block};
    if (block == 0) {
        // No memory: an empty stream that never touches the empty reference.
        ownsMemory = 0;
        size = 0;
    }
}

void MemoryStream::Destroy() {
    if (ownsMemory) FreeBlock(base.selector);
    ownsMemory = 0;
}

void MemoryStream::Seek(int32_t newPosition) {
    if (status != StatusOk) return;
    if (newPosition < 0 || newPosition > size) {
        Error(StatusAccessError, 0);
        return;
    }
    position = newPosition;
}

// A transfer that runs past the end moves what is there, returns that count
// and leaves the stream in error.
int32_t MemoryStream::Transfer(HugeAddress address, int32_t count, bool toStream) {
    if (status != StatusOk) return 0;
    const int32_t available = size - position;
    const bool isShort = available < count;
    if (isShort && count > 0) count = available;
    int32_t result = 0;
    if (count > 0) {
        HugeAddress here = Advance(base, static_cast<uint32_t>(position));
        if (toStream) {
            MoveBlock(address, here, static_cast<uint32_t>(count));
        } else {
            MoveBlock(here, address, static_cast<uint32_t>(count));
        }
        position += count;
        result = count;
    }
    if (isShort || count < 0) Error(toStream ? StatusWriteError : StatusReadError, 0);
    return result;
}

int32_t MemoryStream::ReadHuge(HugeAddress address, int32_t count) {
    return Transfer(address, count, false);
}

int32_t MemoryStream::WriteHuge(HugeAddress address, int32_t count) {
    return Transfer(address, count, true);
}

// ---------------------------------------------------------------------------
// ProxyStream.  It does not test its own status before forwarding.
// ---------------------------------------------------------------------------
void ProxyStream::Create(Stream* newTarget) {
    Construct();
    target = nullptr;
    SetTarget(newTarget);
}

void ProxyStream::SetTarget(Stream* newTarget) {
    target = newTarget;
    if (target != nullptr) CopyTargetStatus();
}

void ProxyStream::CopyTargetStatus() {
    status = target->status;
    errorInfo = target->errorInfo;
}

// Position, Size, Seek and Truncate: the target's operation, then its
// status and errorInfo; without a target an access error (and 0).
template <typename Operation>
auto ProxyStream::ForwardToTarget(Operation operation) {
    using Result = decltype(operation(*target));
    if constexpr (std::is_void_v<Result>) {
        if (target == nullptr) return Error(StatusAccessError, 0);
        operation(*target);
        CopyTargetStatus();
    } else {
        if (target == nullptr) {
            Error(StatusAccessError, 0);
            return Result{};
        }
        Result result = operation(*target);
        CopyTargetStatus();
        return result;
    }
}

int32_t ProxyStream::Position() {
    return ForwardToTarget([](Stream& stream) { return stream.Position(); });
}

int32_t ProxyStream::Size() {
    return ForwardToTarget([](Stream& stream) { return stream.Size(); });
}

void ProxyStream::Seek(int32_t newPosition) {
    ForwardToTarget([newPosition](Stream& stream) { stream.Seek(newPosition); });
}

void ProxyStream::Truncate() {
    ForwardToTarget([](Stream& stream) { stream.Truncate(); });
}

// Forwards in chunks of 32 KiB through the tiled far pointer: each chunk
// starts 32768 bytes further on, moving to the next tile's selector when the
// 16-bit offset wraps.  The count returned includes a last chunk that the
// target failed on.
int32_t ProxyStream::Forward(HugeAddress address, int32_t count, bool write) {
    if (target == nullptr) {
        Error(StatusAccessError, 0);
        return 0;
    }
    CheckRun(address, count);
    FarPointer pointer = ToTiled(address);
    int32_t done = 0;
    do {
        const int32_t chunk = std::min<int32_t>(count - done, kStreamChunk);
        if (chunk < 0) break;  // a negative count forwards nothing
        if (write) {
            target->Write(pointer, static_cast<uint16_t>(chunk));
        } else {
            target->Read(pointer, static_cast<uint16_t>(chunk));
        }
        const uint32_t next = pointer.offset + kStreamChunk;
        if (next > 0xFFFF) pointer.selector += machine::kSelectorIncrement;
        pointer.offset = static_cast<uint16_t>(next);
        done += chunk;
    } while (done != count && target->status == StatusOk);
    CopyTargetStatus();
    return done;
}

int32_t ProxyStream::ReadHuge(HugeAddress address, int32_t count) {
    return Forward(address, count, false);
}

int32_t ProxyStream::WriteHuge(HugeAddress address, int32_t count) {
    return Forward(address, count, true);
}

}  // namespace orbex
