// The entry point that libFuzzer calls for the Access reader (make fuzz).
#include "AccessFuzzer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzAccess(data, size);
}
