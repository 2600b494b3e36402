#pragma once

#include <cstddef>
#include <cstdint>

// Arbitrary text in every box of the filters and editors, through the statements the windows build, against
// a real encrypted database in a temporary folder. Nothing typed may make a statement fail, change the
// tables, or come back different from what was typed; any of these ends the process with a report.
int fuzzStatements(const uint8_t* data, size_t size);
