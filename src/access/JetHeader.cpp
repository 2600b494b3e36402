#include "JetHeader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace bv::access {
namespace {

constexpr std::size_t kEncodedStart = 0x18;
constexpr std::size_t kPasswordOffset = 0x42;
constexpr std::size_t kCreationDateOffset = 0x72;
constexpr std::array<unsigned char, 4> kHeaderKey{0xc7, 0xda, 0x39, 0x6b};
constexpr char kJetName[] = "Standard Jet DB";
constexpr char kAceName[] = "Standard ACE DB";

std::size_t encodedLength(JetVersion version) {
    return version == JetVersion::Jet3 ? 126 : 128;
}

std::size_t passwordLength(JetVersion version) {
    return version == JetVersion::Jet3 ? 20 : 40;
}

// RC4 over the bytes in place; encoding and decoding are the same.
void rc4(unsigned char* data, std::size_t size) {
    std::array<unsigned char, 256> s{};
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<unsigned char>(i);
    unsigned j = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        j = (j + s[i] + kHeaderKey[i % kHeaderKey.size()]) & 0xff;
        std::swap(s[i], s[j]);
    }
    unsigned a = 0;
    unsigned b = 0;
    for (std::size_t n = 0; n < size; ++n) {
        a = (a + 1) & 0xff;
        b = (b + s[a]) & 0xff;
        std::swap(s[a], s[b]);
        data[n] ^= s[(s[a] + s[b]) & 0xff];
    }
}

// The mask of Jet 4 and later: the creation date's whole days as a little-endian 32-bit number. A date that is
// no finite number in range masks with zeros, as a file whose date cannot be read has no usable mask.
std::array<unsigned char, 4> passwordMask(const unsigned char* decoded) {
    double date = 0;
    std::memcpy(&date, decoded + kCreationDateOffset, sizeof date);
    std::array<unsigned char, 4> mask{};
    if (!std::isfinite(date) || date >= 2147483648.0 || date <= -2147483649.0)
        return mask;
    const auto days = static_cast<std::uint32_t>(static_cast<std::int32_t>(date));
    for (std::size_t i = 0; i < mask.size(); ++i)
        mask[i] = static_cast<unsigned char>(days >> (8 * i));
    return mask;
}

void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xc0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xe0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    }
}

// Windows-1252, the code page of the Jet 3 files of Western Europe and America: 0x80 to 0x9f are its own.
constexpr std::array<std::uint16_t, 32> kCp1252High{0x20ac, 0xfffd, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021,
                                                    0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0xfffd, 0x017d, 0xfffd,
                                                    0xfffd, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
                                                    0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0xfffd, 0x017e, 0x0178};

std::string fromCp1252(const unsigned char* bytes, std::size_t size) {
    std::string out;
    for (std::size_t i = 0; i < size && bytes[i] != 0; ++i) {
        const unsigned char c = bytes[i];
        appendUtf8(out, c >= 0x80 && c < 0xa0 ? kCp1252High[c - 0x80] : c);
    }
    return out;
}

std::string fromUtf16(const unsigned char* bytes, std::size_t size) {
    std::string out;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        std::uint32_t unit = bytes[i] | (bytes[i + 1] << 8);
        if (unit == 0)
            break;
        if (unit >= 0xd800 && unit < 0xdc00 && i + 3 < size) {
            const std::uint32_t low = bytes[i + 2] | (bytes[i + 3] << 8);
            if (low >= 0xdc00 && low < 0xe000) {
                unit = 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
                i += 2;
            }
        }
        appendUtf8(out, unit);
    }
    return out;
}

// UTF-8 to UTF-16LE code units; an invalid byte becomes U+FFFD, which no stored password holds.
std::vector<std::uint16_t> toUtf16(std::string_view text) {
    std::vector<std::uint16_t> units;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::uint32_t code = 0xfffd;
        std::size_t length = 1;
        if (c < 0x80) {
            code = c;
        } else if ((c & 0xe0) == 0xc0 && i + 1 < text.size()) {
            code = ((c & 0x1fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3f);
            length = 2;
        } else if ((c & 0xf0) == 0xe0 && i + 2 < text.size()) {
            code = ((c & 0x0fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3fu) << 6) |
                   (static_cast<unsigned char>(text[i + 2]) & 0x3f);
            length = 3;
        } else if ((c & 0xf8) == 0xf0 && i + 3 < text.size()) {
            code = ((c & 0x07u) << 18) | ((static_cast<unsigned char>(text[i + 1]) & 0x3fu) << 12) |
                   ((static_cast<unsigned char>(text[i + 2]) & 0x3fu) << 6) |
                   (static_cast<unsigned char>(text[i + 3]) & 0x3f);
            length = 4;
        }
        if (code >= 0x10000) {
            units.push_back(static_cast<std::uint16_t>(0xd800 + ((code - 0x10000) >> 10)));
            units.push_back(static_cast<std::uint16_t>(0xdc00 + ((code - 0x10000) & 0x3ff)));
        } else {
            units.push_back(static_cast<std::uint16_t>(code));
        }
        i += length;
    }
    return units;
}

std::optional<JetVersion> versionOf(const unsigned char* page) {
    static const unsigned char magic[] = {0x00, 0x01, 0x00, 0x00};
    if (std::memcmp(page, magic, sizeof magic) != 0)
        return std::nullopt;
    const bool jet = std::memcmp(page + 4, kJetName, sizeof kJetName) == 0;
    const bool ace = std::memcmp(page + 4, kAceName, sizeof kAceName) == 0;
    if (!jet && !ace)
        return std::nullopt;
    const int version = page[0x14];
    if (jet && version == 0)
        return JetVersion::Jet3;
    if (jet && version == 1)
        return JetVersion::Jet4;
    if (ace && version >= 2)
        return JetVersion::Ace;
    return std::nullopt;
}

} // namespace

std::optional<JetHeader> readJetHeader(const unsigned char* page, std::size_t size) {
    if (size < kEncodedStart + 128)
        return std::nullopt;
    const std::optional<JetVersion> version = versionOf(page);
    if (!version)
        return std::nullopt;
    std::array<unsigned char, kEncodedStart + 128> decoded{};
    std::memcpy(decoded.data(), page, decoded.size());
    rc4(decoded.data() + kEncodedStart, encodedLength(*version));

    JetHeader header;
    header.version = *version;
    header.versionByte = page[0x14];
    unsigned char password[40] = {};
    const std::size_t length = passwordLength(*version);
    std::memcpy(password, decoded.data() + kPasswordOffset, length);
    if (*version == JetVersion::Jet3) {
        header.password = fromCp1252(password, length);
    } else {
        const std::array<unsigned char, 4> mask = passwordMask(decoded.data());
        for (std::size_t i = 0; i < length; ++i)
            password[i] ^= mask[i % mask.size()];
        header.password = fromUtf16(password, length);
    }
    return header;
}

std::string formatName(const JetHeader& header) {
    switch (header.version) {
    case JetVersion::Jet3:
        return "Jet 3 (Access 97)";
    case JetVersion::Jet4:
        return "Jet 4 (Access 2000 to 2003)";
    case JetVersion::Ace:
        break;
    }
    return "ACE (Access 2007 or later, version " + std::to_string(header.versionByte) + ")";
}

bool passwordMatches(const JetHeader& header, std::string_view given) {
    return header.password.empty() || header.password == given;
}

void writeJetPassword(unsigned char* page, std::size_t size, std::string_view passwordUtf8) {
    const std::optional<JetVersion> version = size >= kEncodedStart + 128 ? versionOf(page) : std::nullopt;
    if (!version)
        return;
    unsigned char* encoded = page + kEncodedStart;
    const std::size_t length = encodedLength(*version);
    rc4(encoded, length);
    unsigned char* field = page + kPasswordOffset;
    std::memset(field, 0, passwordLength(*version));
    if (*version == JetVersion::Jet3) {
        // Test headers of Jet 3 carry ASCII passwords only.
        std::memcpy(field, passwordUtf8.data(), std::min<std::size_t>(passwordUtf8.size(), 20));
    } else {
        const std::vector<std::uint16_t> units = toUtf16(passwordUtf8);
        for (std::size_t i = 0; i < units.size() && 2 * i + 1 < 40; ++i) {
            field[2 * i] = static_cast<unsigned char>(units[i]);
            field[2 * i + 1] = static_cast<unsigned char>(units[i] >> 8);
        }
        const std::array<unsigned char, 4> mask = passwordMask(page);
        for (std::size_t i = 0; i < 40; ++i)
            field[i] ^= mask[i % mask.size()];
    }
    rc4(encoded, length);
}

} // namespace bv::access
