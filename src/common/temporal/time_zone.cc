/*
 * Loads time zone definitions from the system's TZif files and answers offset questions about
 * them. find validates a name, then loads and caches the zone for the life of the process under
 * one mutex. load reads the transition table and, for version 2 files, the trailing POSIX TZ rule
 * that governs times after the last transition. offset_at picks between the table, the initial
 * offset and that rule. resolve_local builds on offset_at to turn local seconds into an offset,
 * moving gap times forward.
 */
#include "common/temporal/time_zone.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "common/temporal/temporal_value.h"

namespace korvane {

namespace {

constexpr const char* kZoneDirectory = "/usr/share/zoneinfo/";

// Rejects empty names, names over 64 characters, a leading '/' or '.', any "..", and any character
// outside letters, digits, '/', '_', '-' and '+'. This keeps the appended path under the zone
// directory.
bool is_safe_zone_name(std::string_view name) {
    if (name.empty() || name.size() > 64 || name.front() == '/' || name.front() == '.') {
        return false;
    }
    if (name.find("..") != std::string_view::npos) return false;
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '/' && c != '_' && c != '-' &&
            c != '+') {
            return false;
        }
    }
    return true;
}

// Reads big-endian bytes. With width 4 the value is sign-extended through int32, so FF FF FF FE
// gives -2; width 8 is read as two's-complement int64.
int64_t read_be(const unsigned char* p, int width) {
    uint64_t v = 0;
    for (int i = 0; i < width; ++i) v = (v << 8) | p[i];
    if (width == 4) return static_cast<int32_t>(static_cast<uint32_t>(v));
    return static_cast<int64_t>(v);
}

// [+-]hh[:mm[:ss]] as seconds; advances the view.
bool parse_hms(std::string_view& text, int32_t& out) {
    int sign = 1;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        sign = text[0] == '-' ? -1 : 1;
        text.remove_prefix(1);
    }
    int32_t parts[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) {
            if (i == 0) return false;
            break;
        }
        int32_t v = 0;
        while (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0]))) {
            v = v * 10 + (text[0] - '0');
            text.remove_prefix(1);
        }
        parts[i] = v;
        if (i < 2 && !text.empty() && text[0] == ':') {
            text.remove_prefix(1);
        } else {
            break;
        }
    }
    // For example, "-5:30" gives -19800 and "5" gives 18000. Missing minute or second parts count
    // as zero, and the view is left at the first character not consumed.
    out = sign * (parts[0] * 3600 + parts[1] * 60 + parts[2]);
    return true;
}

// Handles both the quoted "<...>" form and a run of letters. It fails on an unterminated '<' or on
// zero letters.
bool skip_zone_abbreviation(std::string_view& text) {
    if (!text.empty() && text[0] == '<') {
        auto end = text.find('>');
        if (end == std::string_view::npos) return false;
        text.remove_prefix(end + 1);
        return true;
    }
    size_t n = 0;
    while (n < text.size() && std::isalpha(static_cast<unsigned char>(text[n]))) ++n;
    text.remove_prefix(n);
    return n > 0;
}

// Only the Mm.w.d form is accepted. Other rule date forms fail, which makes parse_posix fail and
// leaves the zone without a POSIX rule.
bool parse_rule_date(std::string_view& text, int& month, int& week, int& weekday, int32_t& time) {
    if (text.empty() || text[0] != 'M') return false;
    text.remove_prefix(1);
    int values[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
        while (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0]))) {
            values[i] = values[i] * 10 + (text[0] - '0');
            text.remove_prefix(1);
        }
        if (i < 2) {
            if (text.empty() || text[0] != '.') return false;
            text.remove_prefix(1);
        }
    }
    month = values[0];
    week = values[1];
    weekday = values[2];
    if (month < 1 || month > 12 || week < 1 || week > 5 || weekday > 6) return false;
    // With no "/time" suffix, the change happens at 02:00 local.
    time = 7200;
    if (!text.empty() && text[0] == '/') {
        text.remove_prefix(1);
        if (!parse_hms(text, time)) return false;
    }
    return true;
}

// Local seconds of the rule's moment in the given year.
int64_t rule_moment(int64_t year, int month, int week, int weekday, int32_t time) {
    // day_of_week is Monday 1 to Sunday 7; taking it mod 7 maps Sunday to 0 to match the rule's
    // numbering.
    const int64_t first = days_from_civil(year, month, 1);
    // day_of_week: 1 = Monday .. 7 = Sunday; the rule's weekday: 0 = Sunday.
    const int first_weekday = day_of_week(first) % 7;
    // For March 2024, March 1 is a Friday (5). For M3.2.0: (0 - 5 + 7) % 7 = 2 gives March 3, and
    // adding 7 gives March 10.
    int64_t day = first + (weekday - first_weekday + 7) % 7 + 7 * (week - 1);
    // Week 5 can overshoot into the next month; stepping back by weeks lands on the last such
    // weekday. For M10.5.0 in 2024, the raw result is November 3, which steps back to October 27.
    const int64_t month_end = first + days_in_month(year, month);
    while (day >= month_end) day -= 7;
    return day * kSecondsPerDay + time;
}

}  // namespace

// std::less<> lets the map be searched with a string_view without building a string. Entries are
// never removed here, so returned pointers stay valid.
const TimeZone* TimeZone::find(std::string_view name) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<TimeZone>, std::less<>> zones;
    // The name is checked before the lock is taken, so invalid names never contend or touch the
    // file system.
    if (!is_safe_zone_name(name)) return nullptr;
    std::lock_guard lock(mutex);
    if (auto it = zones.find(name); it != zones.end()) return it->second.get();
    auto zone = std::make_unique<TimeZone>();
    zone->name_ = std::string(name);
    // Misses are not remembered, so that made-up names cannot grow the table.
    if (!zone->load(kZoneDirectory + zone->name_)) return nullptr;
    // The lock is held while the file loads, so concurrent first lookups of different zones run
    // one after another.
    return zones.emplace(std::string(name), std::move(zone)).first->second.get();
}

// The 44-byte header holds the magic "TZif", a version byte at offset 4, and six 4-byte counts
// from offset 20. The body size is derived from those counts and checked against the file before
// anything is read.
bool TimeZone::load(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::stringstream buffer;
    buffer << file.rdbuf();
    const std::string data = buffer.str();
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    if (data.size() < 44 || std::memcmp(bytes, "TZif", 4) != 0) return false;

    size_t pos = 0;
    int width = 4;
    // Version 2 and later repeat the data with 64-bit times after the first block.
    for (int block = 0; block < 2; ++block) {
        if (pos + 44 > data.size()) return false;
        const unsigned char* header = bytes + pos;
        const char version = static_cast<char>(header[4]);
        // The counts are read in the order isut, isstd, leap, time, type, char.
        auto count = [&](int i) { return static_cast<size_t>(read_be(header + 20 + 4 * i, 4)); };
        const size_t isut = count(0), isstd = count(1), leap = count(2), timecnt = count(3),
                     typecnt = count(4), charcnt = count(5);
        // The body holds transition times (width bytes each), one type index per transition,
        // 6-byte type records, abbreviation characters, leap records (width + 4 bytes each) and
        // the two indicator arrays.
        const size_t body = timecnt * width + timecnt + typecnt * 6 + charcnt +
                            leap * (width + 4) + isstd + isut;
        if (typecnt == 0 || pos + 44 + body > data.size()) return false;
        // Version 2 and later repeat the data with 8-byte times, so the first block is skipped and
        // only the second is kept. A version 1 file is parsed from its first block.
        if (block == 0 && version >= '2') {
            pos += 44 + body;
            width = 8;
            continue;
        }
        const unsigned char* p = bytes + pos + 44;
        const unsigned char* indices = p + timecnt * width;
        const unsigned char* types = indices + timecnt;
        // Each 6-byte type record starts with its 4-byte offset east of UTC; byte 4 is the DST
        // flag tested below.
        auto type_offset = [&](size_t t) { return static_cast<int32_t>(read_be(types + 6 * t, 4)); };
        transitions_.clear();
        offsets_after_.clear();
        for (size_t i = 0; i < timecnt; ++i) {
            const size_t type = indices[i];
            if (type >= typecnt) return false;
            transitions_.push_back(read_be(p + i * width, width));
            offsets_after_.push_back(type_offset(type));
        }
        // Before the first transition: the first standard-time type, else type 0.
        initial_offset_ = type_offset(0);
        for (size_t t = 0; t < typecnt; ++t) {
            // A zero DST flag marks a standard-time type.
            if (types[6 * t + 4] == 0) {
                initial_offset_ = type_offset(t);
                break;
            }
        }
        pos += 44 + body;
        // After the 64-bit block, a version 2 file carries its POSIX rule between two newlines. A
        // missing or unparsable rule only leaves has_posix_ false.
        if (width == 8 && pos < data.size() && data[pos] == '\n') {
            const size_t end = data.find('\n', pos + 1);
            if (end != std::string::npos) {
                has_posix_ = parse_posix(std::string_view(data).substr(pos + 1, end - pos - 1));
            }
        }
        return true;
    }
    return false;
}

// For example, "CET-1CEST,M3.5.0,M10.5.0/3" gives a standard offset of 3600 and a DST offset of
// 7200. DST starts on March's last Sunday at 02:00 and ends on October's last Sunday at 03:00.
bool TimeZone::parse_posix(std::string_view text) {
    if (!skip_zone_abbreviation(text)) return false;
    int32_t std_west = 0;
    if (!parse_hms(text, std_west)) return false;
    // POSIX offsets count hours west of UTC, so the sign is flipped to get seconds east.
    posix_.std_offset = -std_west;
    if (text.empty()) return true;
    if (!skip_zone_abbreviation(text)) return false;
    // With no explicit DST offset, DST is one hour ahead of standard time.
    posix_.dst_offset = posix_.std_offset + 3600;
    if (!text.empty() && text[0] != ',') {
        int32_t dst_west = 0;
        if (!parse_hms(text, dst_west)) return false;
        posix_.dst_offset = -dst_west;
    }
    if (text.empty() || text[0] != ',') return false;
    text.remove_prefix(1);
    if (!parse_rule_date(text, posix_.start_month, posix_.start_week, posix_.start_weekday,
                         posix_.start_time)) {
        return false;
    }
    if (text.empty() || text[0] != ',') return false;
    text.remove_prefix(1);
    if (!parse_rule_date(text, posix_.end_month, posix_.end_week, posix_.end_weekday,
                         posix_.end_time)) {
        return false;
    }
    posix_.has_dst = true;
    return true;
}

// Without DST, the rule is a single fixed offset.
int32_t TimeZone::posix_offset_at(int64_t utc) const {
    if (!posix_.has_dst) return posix_.std_offset;
    // The year is taken from the standard-time local date of the instant.
    const int64_t year =
        civil_from_days(floor_div(utc + posix_.std_offset, kSecondsPerDay)).year;
    // The start moment is given in local standard time, so subtracting std_offset turns it into
    // UTC. The end moment is in DST local time, so it subtracts dst_offset.
    const int64_t start = rule_moment(year, posix_.start_month, posix_.start_week,
                                      posix_.start_weekday, posix_.start_time) -
                          posix_.std_offset;
    const int64_t end = rule_moment(year, posix_.end_month, posix_.end_week, posix_.end_weekday,
                                    posix_.end_time) -
                        posix_.dst_offset;
    // When start falls after end in the year, as in southern-hemisphere rules, DST is everything
    // outside [end, start).
    const bool dst = start < end ? (utc >= start && utc < end) : !(utc >= end && utc < start);
    return dst ? posix_.dst_offset : posix_.std_offset;
}

// Before the first transition, the table's initial offset applies. At or after the last
// transition, the POSIX rule takes over when present; a file with no transitions uses the rule
// throughout.
int32_t TimeZone::offset_at(int64_t utc) const {
    if (transitions_.empty() || utc < transitions_.front()) {
        if (transitions_.empty() && has_posix_) return posix_offset_at(utc);
        return initial_offset_;
    }
    if (utc >= transitions_.back() && has_posix_) return posix_offset_at(utc);
    // upper_bound finds the first transition after utc, so the one before it is the latest in
    // force. With transitions [100, 200], utc 150 and utc 100 both select offsets_after_[0].
    auto it = std::upper_bound(transitions_.begin(), transitions_.end(), utc);
    return offsets_after_[static_cast<size_t>(it - transitions_.begin()) - 1];
}

// In an overlap both candidates check out, and the earlier one wins because it is tried first.
std::pair<int32_t, int64_t> TimeZone::resolve_local(int64_t local) const {
    // The offsets a day either side serve as the two candidates. For a spring gap from +1 to +2 at
    // 01:00Z, local 02:30 fits neither; it resolves as 01:30Z shown at +2, that is 03:30.
    const int32_t before = offset_at(local - kSecondsPerDay);
    const int32_t after = offset_at(local + kSecondsPerDay);
    if (offset_at(local - before) == before) return {before, local};
    if (offset_at(local - after) == after) return {after, local};
    // A gap: the instant the earlier offset names, shown in the later offset.
    const int64_t instant = local - before;
    const int32_t offset = offset_at(instant);
    return {offset, instant + offset};
}

}  // namespace korvane
