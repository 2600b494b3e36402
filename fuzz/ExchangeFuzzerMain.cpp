// The entry point that libFuzzer calls for the import readers (make fuzz).
#include "ExchangeFuzzer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzExchange(data, size);
}
