// A stream that keeps what is written to it in host memory.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "formats/stream.h"

namespace orbex {

/// A write-only stream whose bytes end up in `bytes` (host memory): for
/// writers whose output goes on to a host file or a buffer (the tools, the
/// host's screenshots, tests).  Reads fail with StatusReadError, seeks and
/// truncation with StatusAccessError.  A write that would take it past
/// `capacity` bytes keeps what fits and fails with StatusWriteError
/// (errorInfo 101, as a full disk does).  Destroy releases nothing.
class CollectStream final : public Stream {
public:
    std::vector<uint8_t> bytes;  ///< everything written so far
    size_t capacity = std::numeric_limits<size_t>::max();  ///< the most `bytes` may hold
    unsigned writes = 0;         ///< WriteHuge calls that reached the stream

    int32_t Position() override { return int32_t(bytes.size()); }  ///< the bytes written
    int32_t Size() override { return int32_t(bytes.size()); }      ///< the bytes written
    void Seek(int32_t) override { Error(StatusAccessError, 0); }   ///< always fails
    void Truncate() override { Error(StatusAccessError, 0); }      ///< always fails
    /// Always fails; moves nothing.
    int32_t ReadHuge(HugeAddress, int32_t) override {
        Error(StatusReadError, 0);
        return 0;
    }
    /// Appends `count` bytes from `address`; nothing while the status is set.
    int32_t WriteHuge(HugeAddress address, int32_t count) override;
};

}  // namespace orbex
