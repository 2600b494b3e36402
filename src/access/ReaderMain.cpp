// brelvane-access-reader FILE: streams the program's three tables of an Access database file to standard
// output (ReaderProtocol.h). The database password comes on standard input, never on the command line. The
// reader opens the file for reading only and writes nothing but its standard output; it runs apart from the
// program because the library that reads the file must be assumed to fault on a crafted file.
#include "AccessDump.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define BV_UNDER_ASAN
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BV_UNDER_ASAN
#endif
#endif

namespace {

constexpr std::size_t kPasswordLimit = 4096;

std::string readPassword() {
    std::string password;
    char buffer[512];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0 && password.size() < kPasswordLimit)
        password.append(buffer, got);
    if (password.size() > kPasswordLimit)
        password.resize(kPasswordLimit);
    return password;
}

// No core file holding the records, and an address space a crafted file cannot make boundless (the sanitizers
// reserve their own large address space, so the limit is left to them there).
void limitResources() {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
#ifndef BV_UNDER_ASAN
    const rlimit memory{rlim_t(4) << 30, rlim_t(4) << 30};
    setrlimit(RLIMIT_AS, &memory);
#endif
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: brelvane-access-reader FILE   (the database password on standard input)\n", stderr);
        return 2;
    }
    limitResources();
    const std::string password = readPassword();
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    const int status = bv::access::dumpFile(argv[1], password, [](const char* data, std::size_t size) {
        if (std::fwrite(data, 1, size, stdout) != size)
            std::exit(4); // the reading side went away
    });
    if (std::fflush(stdout) != 0)
        return 4;
    return status;
}
