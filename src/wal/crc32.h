// CRC-32 (the polynomial of zlib, gzip and PNG) of the log's frames and the snapshot's blocks.
#pragma once

#include <cstdint>
#include <string_view>

namespace korvane::wal {

uint32_t crc32_of(std::string_view bytes);
// The CRC-32 of `bytes` continued from `seed` (zlib's running form: crc32_from(crc32_of(a), b)
// is the CRC of a followed by b).
uint32_t crc32_from(uint32_t seed, std::string_view bytes);

}  // namespace korvane::wal
