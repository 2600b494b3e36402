#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace bv::access {

// The first page of an Access database file: which engine wrote it and the database password it holds.
//
// The page starts with the bytes 00 01 00 00 and the name "Standard Jet DB" (Jet 3 and Jet 4 .mdb) or
// "Standard ACE DB" (.accdb), followed at 0x14 by the version (0 Jet 3, 1 Jet 4, 2 and above ACE). From 0x18
// on, 126 bytes (Jet 3) or 128 bytes (later versions) are RC4-encoded with the fixed key 0x6b39dac7. Inside
// them, at 0x42, the database password: 20 bytes of the file's code page (Jet 3) or 20 UTF-16LE characters
// (Jet 4 and later) that are XOR-masked as well with the four bytes of the whole-number part of the creation
// date, a little-endian double at 0x72. A password of zero bytes only is no password.
enum class JetVersion { Jet3, Jet4, Ace };

struct JetHeader {
    JetVersion version = JetVersion::Jet4;
    int versionByte = 0;
    std::string password; // UTF-8, empty when the file has none
};

// The header of the page, or nothing when the bytes are not an Access database's first page.
std::optional<JetHeader> readJetHeader(const unsigned char* page, std::size_t size);

// The name of the format for messages: "Jet 3", "Jet 4", "ACE 12" ...
std::string formatName(const JetHeader& header);

// The given password opens the file: the file has none, or it is the same text (passwords are case-sensitive).
bool passwordMatches(const JetHeader& header, std::string_view given);

// The page bytes as the engine would find them for this password: used to write test headers. `page` must hold
// at least 0x98 bytes and already carry the name and the version byte.
void writeJetPassword(unsigned char* page, std::size_t size, std::string_view passwordUtf8);

} // namespace bv::access
