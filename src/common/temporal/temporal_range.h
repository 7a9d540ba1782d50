// The range of temporal dates: the years -999,999,999 to 999,999,999.
#pragma once

#include <cstdint>

namespace korvane {

// Days since 1970-01-01 of +999999999-12-31 and -999999999-01-01.
inline constexpr int64_t kMaxEpochDay = 365'241'780'471;
inline constexpr int64_t kMinEpochDay = -365'243'219'162;

}  // namespace korvane
