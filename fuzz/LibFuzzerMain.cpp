// The entry point that libFuzzer calls (make fuzz).
#include "StatementFuzzer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzStatements(data, size);
}
