#pragma once

#include <cstddef>
#include <cstdint>

// Arbitrary bytes as a file to import, through the CSV and vCard readers (every encoding) and the import plan.
// No input may crash, hang or make a reader give a row out of order; the records the CSV reader reads must come
// back the same after the program's own CSV writer wrote them. A violation ends the process with a report.
int fuzzExchange(const uint8_t* data, size_t size);
