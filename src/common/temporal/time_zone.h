// TimeZone: a named zone of the system's time zone database (/usr/share/zoneinfo, TZif files),
// giving the offset from UTC at an instant and resolving local date-times to instants.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

class TimeZone {
public:
    // The zone of this name, loaded once; null when the name is not a zone of the database
    // (names are checked before any file is opened: letters, digits, '/', '_', '-', '+').
    static const TimeZone* find(std::string_view name);

    const std::string& name() const { return name_; }
    // Seconds east of UTC in effect at the instant (seconds since 1970-01-01T00:00Z).
    int32_t offset_at(int64_t utc_seconds) const;
    // The offset for a local date-time (seconds since 1970-01-01T00:00 local). In an overlap
    // the earlier offset wins; in a gap the time moves forward by the gap's length, which the
    // returned pair shows: the offset and the corrected local seconds.
    std::pair<int32_t, int64_t> resolve_local(int64_t local_seconds) const;

private:
    struct PosixRule {
        int32_t std_offset = 0;
        int32_t dst_offset = 0;
        bool has_dst = false;
        // Mm.w.d start and end: month, week (1..5, 5 = last), weekday (0 = Sunday), seconds.
        int start_month = 0, start_week = 0, start_weekday = 0;
        int32_t start_time = 7200;
        int end_month = 0, end_week = 0, end_weekday = 0;
        int32_t end_time = 7200;
    };

    bool load(const std::string& path);
    bool parse_posix(std::string_view text);
    int32_t posix_offset_at(int64_t utc_seconds) const;

    std::string name_;
    std::vector<int64_t> transitions_;       // UTC seconds, ascending
    std::vector<int32_t> offsets_after_;     // offset from each transition on
    int32_t initial_offset_ = 0;             // before the first transition
    bool has_posix_ = false;
    PosixRule posix_;
};

}  // namespace korvane
