// A stream that collects what is written into a vector, for the tests of
// the writers; it can be told to fail once it holds a given number of
// bytes, as a full disk would.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "formats/stream.h"

namespace orbex::testing {

class VectorStream final : public Stream {
public:
    std::vector<uint8_t> bytes;
    // Writes that would take the stream past this many bytes fail (the bytes
    // that fit are kept, as a short write leaves them).
    size_t capacity = std::numeric_limits<size_t>::max();
    unsigned writes = 0;

    int32_t Position() override { return int32_t(bytes.size()); }
    int32_t Size() override { return int32_t(bytes.size()); }
    void Seek(int32_t) override { Error(StatusAccessError, 0); }
    void Truncate() override { Error(StatusAccessError, 0); }
    int32_t ReadHuge(HugeAddress, int32_t) override {
        Error(StatusReadError, 0);
        return 0;
    }
    int32_t WriteHuge(HugeAddress address, int32_t count) override {
        if (status != StatusOk || count <= 0) return 0;
        ++writes;
        const uint8_t* data = HostPointer(address, uint32_t(count));
        const size_t room = capacity - bytes.size();
        const size_t n = std::min<size_t>(room, size_t(count));
        bytes.insert(bytes.end(), data, data + n);
        if (n < size_t(count)) Error(StatusWriteError, 101);
        return int32_t(n);
    }
};

}  // namespace orbex::testing
