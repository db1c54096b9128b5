/*
 * Appends machine memory to a host vector, cutting a write at the capacity.
 */
#include "formats/stream_collect.h"

#include <algorithm>

namespace orbex {

int32_t CollectStream::WriteHuge(HugeAddress address, int32_t count) {
    if (status != StatusOk || count <= 0) return 0;
    ++writes;
    const uint8_t* data = HostPointer(address, uint32_t(count));
    // The inner min keeps the subtraction from wrapping if bytes already exceeds capacity; with
    // capacity 10, 8 held and count 5, n is 2.
    const size_t n = std::min<size_t>(capacity - std::min(capacity, bytes.size()), size_t(count));
    bytes.insert(bytes.end(), data, data + n);
    if (n < size_t(count)) Error(StatusWriteError, 101);
    return int32_t(n);
}

}  // namespace orbex
