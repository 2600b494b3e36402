#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace bv::access {

// Receives the stream's bytes in order.
using Sink = std::function<void(const char* data, std::size_t size)>;

// Streams the program's three tables of an Access file (the protocol of ReaderProtocol.h): checks that the file
// is an Access database and that the password opens it, then finds the tables ContactInfo, LeadInfo and
// QuickLead and their columns by name without regard to case, and writes every row. The file is opened for
// reading only. Returns 0 when the stream ended with its End frame, 3 when it ended with a Failure frame.
int dumpFile(const char* path, std::string_view password, const Sink& sink);

// The same over a file's bytes in memory.
int dumpBuffer(const unsigned char* data, std::size_t size, std::string_view password, const Sink& sink);

} // namespace bv::access
