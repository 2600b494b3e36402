#pragma once

// The program's memory holds the database password and decrypted records. The program and brelvane-admin
// call forbid() first thing: no core file is written of them, and no other process of the same user may read
// their memory (PR_SET_DUMPABLE 0 also closes ptrace and /proc/<pid>/mem to it).
namespace bv::CoreDumps {

// False when the system refused either.
bool forbid();

} // namespace bv::CoreDumps
