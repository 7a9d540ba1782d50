// CRC-32: eight bytes per step through eight tables for the short payloads of log frames,
// zlib for long inputs.
//
// Most frames hold a few dozen bytes. zlib goes a byte at a time below about fifty bytes and
// pays for its setup above; eight tables take a frame of forty bytes in a fifth of the time.
// From a few hundred bytes on, zlib's interleaved loop is the faster one.
#include "wal/crc32.h"

#include <zlib.h>

#include <array>
#include <bit>
#include <cstring>

namespace korvane::wal {
namespace {

constexpr uint32_t kReflectedPolynomial = 0xEDB88320u;
constexpr size_t kZlibFrom = 512;

using Tables = std::array<std::array<uint32_t, 256>, 8>;

// tables[k][b]: the CRC of byte b followed by k zero bytes.
constexpr Tables make_tables() {
    Tables tables{};
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t crc = b;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? kReflectedPolynomial : 0);
        tables[0][b] = crc;
    }
    for (uint32_t b = 0; b < 256; ++b) {
        for (size_t k = 1; k < tables.size(); ++k) {
            const uint32_t before = tables[k - 1][b];
            tables[k][b] = (before >> 8) ^ tables[0][before & 0xff];
        }
    }
    return tables;
}

constexpr Tables kTables = make_tables();

static_assert(std::endian::native == std::endian::little, "the tables take bytes in this order");

uint32_t load_le32(const unsigned char* p) {
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

uint32_t crc32_short(uint32_t seed, const unsigned char* p, size_t n) {
    const auto& t = kTables;
    uint32_t crc = ~seed;
    for (; n >= 8; p += 8, n -= 8) {
        const uint32_t low = load_le32(p) ^ crc;
        const uint32_t high = load_le32(p + 4);
        crc = t[7][low & 0xff] ^ t[6][(low >> 8) & 0xff] ^ t[5][(low >> 16) & 0xff] ^
              t[4][low >> 24] ^ t[3][high & 0xff] ^ t[2][(high >> 8) & 0xff] ^
              t[1][(high >> 16) & 0xff] ^ t[0][high >> 24];
    }
    for (; n > 0; ++p, --n) crc = t[0][(crc ^ *p) & 0xff] ^ (crc >> 8);
    return ~crc;
}

}  // namespace

uint32_t crc32_of(std::string_view bytes) { return crc32_from(0, bytes); }

uint32_t crc32_from(uint32_t seed, std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() < kZlibFrom) return crc32_short(seed, data, bytes.size());
    return static_cast<uint32_t>(crc32_z(seed, data, bytes.size()));
}

}  // namespace korvane::wal
