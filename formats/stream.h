/// \file
/// Byte streams: a position, a size and a sticky error status.
///
/// FileStream reads and writes a DOS file, MemoryStream a block of memory
/// (given, or allocated by itself), ProxyStream forwards to another stream.
/// A failure is recorded in `status` and `errorInfo` through Error(), which
/// also calls StreamErrorHook; while `status` is nonzero the reads, writes and
/// seeks of files and memory do nothing, so a caller tests it once after a
/// sequence of operations.  Nothing in the library resets it.
///
/// The virtual operations are declared in their slot order, which all stream
/// kinds share: Destroy, Error, NoOperation, Position, Size, Read, Seek,
/// Truncate, Write, ReadHuge, WriteHuge, Unimplemented.  Destroy is an
/// operation, not the C++ destructor: a stream in static storage is opened
/// again after Destroy, and a loader that is handed a stream destroys it
/// while its storage stays with the caller.
#pragma once

#include <cstdint>
#include <string_view>

#include "machine/machine.h"
#include "memory/memory.h"

namespace orbex {

/// The root object type: nothing but the link to its virtual operations.
class BaseObject {
public:
    /// Releases what the object holds (not its storage); the base has nothing.
    virtual void Destroy() {}

protected:
    BaseObject() = default;
    ~BaseObject() = default;  ///< released through Destroy, then its storage
};

/// @{
/// Values of Stream::status.
inline constexpr int16_t StatusOk = 0;                ///< no error
inline constexpr int16_t StatusAccessError = -1;  ///< seek, truncate, close; proxy without target
inline constexpr int16_t StatusOpenError = -2;     ///< the file could not be opened or created
inline constexpr int16_t StatusReadError = -3;    ///< failed or short read
inline constexpr int16_t StatusWriteError = -4;   ///< failed or short write
/// @}

/// @{
/// Open modes: the high byte 0x3C creates (or empties) the file; any other
/// opens an existing one.  The low byte is the DOS access and sharing byte
/// (0 read only, 1 write only, 2 read and write).
inline constexpr uint16_t OpenModeCreate = 0x3C00;
inline constexpr uint16_t OpenModeRead = 0x3D00;
inline constexpr uint16_t kOpenModeWrite = 0x3D01;
inline constexpr uint16_t kOpenModeReadWrite = 0x3D02;
/// @}

/// File and proxy transfers move at most this many bytes per call.
inline constexpr uint32_t kStreamChunk = 32768;

/// A far pointer: the tiled 16:16 form of a HugeAddress.
using FarPointer = TiledAddress;
/// The tiled address of the same byte: the selector of its 64 KiB piece and
/// the offset within it.
TiledAddress ToTiled(HugeAddress address);

/// A byte stream: a position, a size and a sticky error status.  The caller
/// owns the object; Destroy releases what it holds.
class Stream : public BaseObject {
public:
    int16_t status = StatusOk;  ///< a Status* value; sticky until the stream is opened again
    int16_t errorInfo = 0;      ///< the runtime's I/O error number of the failure, or 0

    /// Records a failure: sets status and errorInfo and calls StreamErrorHook.
    virtual void Error(int16_t code, int16_t info);
    /// Does nothing (an empty slot of the operation table).
    virtual void NoOperation() {}
    /// The position in bytes from the start.
    virtual int32_t Position() = 0;
    /// The size in bytes.
    virtual int32_t Size() = 0;
    /// Reads `count` bytes into the buffer (ReadHuge).
    virtual void Read(FarPointer buffer, uint16_t count);
    /// Moves to `position` bytes from the start; StatusAccessError outside
    /// the stream.
    virtual void Seek(int32_t position) = 0;
    /// Ends the stream at the position.
    virtual void Truncate() = 0;
    /// Writes `count` bytes from the buffer (WriteHuge).
    virtual void Write(FarPointer buffer, uint16_t count);
    /// Reads up to `count` bytes to `address` and returns how many were read;
    /// a short read sets StatusReadError.  Nothing while status is nonzero.
    virtual int32_t ReadHuge(HugeAddress address, int32_t count) = 0;
    /// Writes `count` bytes from `address` and returns how many were written;
    /// a short write sets StatusWriteError.  Nothing while status is nonzero.
    virtual int32_t WriteHuge(HugeAddress address, int32_t count) = 0;
    /// Ends the program with run-time error 211 (a call of an abstract slot).
    [[noreturn]] virtual void Unimplemented();

protected:
    Stream() = default;
    ~Stream() = default;
    /// Clears status and errorInfo, for a stream opened again.
    void Construct() { status = StatusOk; errorInfo = 0; }
};

/// What StreamErrorHook calls, with the stream whose status was just set.
using StreamErrorProc = void (*)(Stream& stream);
/// Called on every stream error, also when the status was already nonzero.
/// Nil at start-up; nothing in the library sets it.
extern StreamErrorProc StreamErrorHook;

/// A DOS file of the machine's drive as a stream.
class FileStream final : public Stream {
public:
    /// The longest file name kept; a longer one is cut.
    static constexpr size_t kMaxNameLength = 79;

    FileStream() = default;
    /// Binds the file (the name cut to 79 characters) and opens or creates it;
    /// a failure leaves StatusOpenError with the runtime's I/O error number.
    void Open(std::string_view fileName, uint16_t mode);
    /// True while the file is open: after an Open that succeeded and until
    /// Destroy.  A failed Open leaves it false, with status StatusOpenError
    /// and the DOS error number in errorInfo (2: file not found).
    bool IsOpen() const { return file.isOpen; }

    /// Closes the file (a failed close sets StatusAccessError); the object
    /// may be opened again.
    void Destroy() override;
    int32_t Position() override;
    int32_t Size() override;
    void Seek(int32_t position) override;
    void Truncate() override;
    int32_t ReadHuge(HugeAddress address, int32_t count) override;
    int32_t WriteHuge(HugeAddress address, int32_t count) override;

    machine::DosFile file;  ///< the machine's file record

private:
    int32_t Transfer(HugeAddress address, int32_t count, int direction, int16_t failure);
};

/// A block of machine memory as a stream: given, or allocated and owned by
/// the stream.  Reads and writes stop at its size.
class MemoryStream final : public Stream {
public:
    MemoryStream() = default;
    /// With a selector of 0 and a positive size the stream allocates and owns
    /// its block; otherwise it borrows the memory at `base`.  When its own
    /// block cannot be allocated the stream is empty (size 0, no memory).
    void Create(HugeAddress base, int32_t size);

    /// Frees the block when the stream owns it.
    void Destroy() override;
    int32_t Position() override { return position; }
    int32_t Size() override { return size; }
    void Seek(int32_t position) override;
    void Truncate() override { Error(StatusAccessError, 0); }
    int32_t ReadHuge(HugeAddress address, int32_t count) override;
    int32_t WriteHuge(HugeAddress address, int32_t count) override;

    HugeAddress base;        ///< the stream's first byte
    int32_t size = 0;        ///< bytes
    int32_t position = 0;    ///< bytes from base
    uint8_t ownsMemory = 0;  ///< 1 when Destroy frees the block

private:
    int32_t Transfer(HugeAddress address, int32_t count, bool toStream);
};

/// Forwards every operation to another stream (the target), whose status
/// it copies after each; without a target each sets StatusAccessError.
class ProxyStream final : public Stream {
public:
    ProxyStream() = default;
    /// Clears the status and takes `target` (may be nil), as SetTarget.
    void Create(Stream* target);
    /// Takes the target and, when it is not nil, its status and errorInfo.
    void SetTarget(Stream* target);

    void Destroy() override {}  ///< the target is left alone
    int32_t Position() override;
    int32_t Size() override;
    void Seek(int32_t position) override;
    void Truncate() override;
    int32_t ReadHuge(HugeAddress address, int32_t count) override;
    int32_t WriteHuge(HugeAddress address, int32_t count) override;

    Stream* target = nullptr;  ///< not owned

private:
    void CopyTargetStatus();
    template <typename Operation>
    auto ForwardToTarget(Operation operation);
    int32_t Forward(HugeAddress address, int32_t count, bool write);
};

/// Created with a nil target by the streams unit's start step.
extern ProxyStream GlobalProxyStream;

}  // namespace orbex
