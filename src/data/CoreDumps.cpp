/*
 * Makes both requests to the kernel before combining the answers, so one refusal never skips the
 * other.
 */
#include "CoreDumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace bv::CoreDumps {

bool forbid() {
    const rlimit none{0, 0};
    const bool noCoreFile = ::setrlimit(RLIMIT_CORE, &none) == 0;
    const bool notDumpable = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    return noCoreFile && notDumpable;
}

} // namespace bv::CoreDumps
