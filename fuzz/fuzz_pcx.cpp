// LoadPcx over arbitrary bytes: see fuzz_picture.h for what the first two
// bytes choose and what every input must leave behind.
#include "fuzz_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return orbex::fuzzing::FuzzPictureLoad(orbex::LoadPcx, data, size);
}
