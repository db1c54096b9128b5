// Byte streams: a position, a size and a sticky error status.
//
// FileStream reads and writes a DOS file, MemoryStream a block of memory
// (given, or allocated by itself), ProxyStream forwards to another stream.
// A failure is recorded in `status` and `errorInfo` through Error(), which
// also calls StreamErrorHook; while `status` is nonzero the reads, writes and
// seeks of files and memory do nothing, so a caller tests it once after a
// sequence of operations.  Nothing in the library resets it.
//
// The virtual operations are declared in their slot order, which all stream
// kinds share: Destroy, Error, NoOperation, Position, Size, Read, Seek,
// Truncate, Write, ReadHuge, WriteHuge, Unimplemented.  Destroy is an
// operation, not the C++ destructor: a stream in static storage is opened
// again after Destroy, and a loader that is handed a stream destroys it
// while its storage stays with the caller.
#pragma once

#include <cstdint>
#include <string_view>

#include "machine/machine.h"
#include "memory/memory.h"

namespace orbex {

// The root object type: nothing but the link to its virtual operations.
class BaseObject {
public:
    virtual void Destroy() {}

protected:
    BaseObject() = default;
    ~BaseObject() = default;  // released through Destroy, then its storage
};

inline constexpr int16_t StatusOk = 0;
inline constexpr int16_t StatusAccessError = -1;  // seek, truncate, close; proxy without target
inline constexpr int16_t StatusOpenError = -2;
inline constexpr int16_t StatusReadError = -3;    // failed or short read
inline constexpr int16_t StatusWriteError = -4;   // failed or short write

// Open modes: the high byte 0x3C creates (or empties) the file; any other
// opens an existing one.  The low byte is the DOS access and sharing byte
// (0 read only, 1 write only, 2 read and write).
inline constexpr uint16_t OpenModeCreate = 0x3C00;
inline constexpr uint16_t OpenModeRead = 0x3D00;
inline constexpr uint16_t kOpenModeWrite = 0x3D01;
inline constexpr uint16_t kOpenModeReadWrite = 0x3D02;

// File and proxy transfers move at most this many bytes per call.
inline constexpr uint32_t kStreamChunk = 32768;

// A far pointer: the tiled 16:16 form of a HugeAddress.
using FarPointer = TiledAddress;
TiledAddress ToTiled(HugeAddress address);

class Stream : public BaseObject {
public:
    int16_t status = StatusOk;
    int16_t errorInfo = 0;

    // Slot 0 is Destroy (BaseObject).
    virtual void Error(int16_t code, int16_t info);
    virtual void NoOperation() {}
    virtual int32_t Position() = 0;
    virtual int32_t Size() = 0;
    virtual void Read(FarPointer buffer, uint16_t count);
    virtual void Seek(int32_t position) = 0;
    virtual void Truncate() = 0;
    virtual void Write(FarPointer buffer, uint16_t count);
    virtual int32_t ReadHuge(HugeAddress address, int32_t count) = 0;
    virtual int32_t WriteHuge(HugeAddress address, int32_t count) = 0;
    [[noreturn]] virtual void Unimplemented();

protected:
    Stream() = default;
    ~Stream() = default;
    void Construct() { status = StatusOk; errorInfo = 0; }
};

// Called on every stream error, also when the status was already nonzero.
// Nil at start-up; nothing in the library sets it.
using StreamErrorProc = void (*)(Stream& stream);
extern StreamErrorProc StreamErrorHook;

class FileStream final : public Stream {
public:
    static constexpr size_t kMaxNameLength = 79;

    FileStream() = default;
    // Binds the file (the name cut to 79 characters) and opens or creates it;
    // a failure leaves StatusOpenError with the runtime's I/O error number.
    void Open(std::string_view fileName, uint16_t mode);

    void Destroy() override;
    int32_t Position() override;
    int32_t Size() override;
    void Seek(int32_t position) override;
    void Truncate() override;
    int32_t ReadHuge(HugeAddress address, int32_t count) override;
    int32_t WriteHuge(HugeAddress address, int32_t count) override;

    machine::DosFile file;

private:
    int32_t Transfer(HugeAddress address, int32_t count, int direction, int16_t failure);
};

class MemoryStream final : public Stream {
public:
    MemoryStream() = default;
    // With a selector of 0 and a positive size the stream allocates and owns
    // its block; otherwise it borrows the memory at `base`.  When its own
    // block cannot be allocated the stream is empty (size 0, no memory).
    void Create(HugeAddress base, int32_t size);

    void Destroy() override;
    int32_t Position() override { return position; }
    int32_t Size() override { return size; }
    void Seek(int32_t position) override;
    void Truncate() override { Error(StatusAccessError, 0); }
    int32_t ReadHuge(HugeAddress address, int32_t count) override;
    int32_t WriteHuge(HugeAddress address, int32_t count) override;

    HugeAddress base;
    int32_t size = 0;
    int32_t position = 0;
    uint8_t ownsMemory = 0;

private:
    int32_t Transfer(HugeAddress address, int32_t count, bool toStream);
};

class ProxyStream final : public Stream {
public:
    ProxyStream() = default;
    void Create(Stream* target);
    // Takes the target and, when it is not nil, its status and errorInfo.
    void SetTarget(Stream* target);

    void Destroy() override {}  // the target is left alone
    int32_t Position() override;
    int32_t Size() override;
    void Seek(int32_t position) override;
    void Truncate() override;
    int32_t ReadHuge(HugeAddress address, int32_t count) override;
    int32_t WriteHuge(HugeAddress address, int32_t count) override;

    Stream* target = nullptr;

private:
    void CopyTargetStatus();
    template <typename Operation>
    auto ForwardToTarget(Operation operation);
    int32_t Forward(HugeAddress address, int32_t count, bool write);
};

// Created with a nil target by the streams unit's start step.
extern ProxyStream GlobalProxyStream;

}  // namespace orbex
