#pragma once

#include <cstddef>
#include <cstdint>

// One input through what reads an Access file: the header and password check, the library's reading of the
// tables as brelvane-access-reader streams them, and the import's cutting of a stream into frames (the input
// taken as a reader's output as well). A stream from the reader that is not well formed, or that ends other
// than with its End or Failure frame, aborts: the import must never have to guess at the reader's output.
int fuzzAccess(const uint8_t* data, size_t size);
