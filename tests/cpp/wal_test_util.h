// Helpers for the log tests: temporary directories, hand-made log files, captured diagnostics.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/diagnostics.h"
#include "wal/byte_codec.h"
#include "wal/wal_frame.h"
#include "wal/wal_recovery.h"

namespace korvane::wal::testing {

// A fresh directory removed at the end of the test.
class TempDir {
public:
    TempDir() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() /
                ("korvane_wal_" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::string frames(const std::vector<WalRecord>& records) {
    std::string out;
    for (const auto& r : records) EXPECT_TRUE(append_frame(r, out).has_value());
    return out;
}

// A log file as the writer makes it: the header, then the frames chained to it.
inline std::string headed_log(uint64_t sequence, const std::vector<WalRecord>& records) {
    std::string header = log_header(sequence);
    std::string body = frames(records);
    chain_frames(body, load_fixed32(header.data() + kLogHeaderSize - 4));
    return header + body;
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline void append_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Collects every diagnostic emitted while it lives.
class CapturedDiagnostics {
public:
    CapturedDiagnostics() {
        set_diagnostic_sink([this](LogLevel level, std::string_view text) {
            events.emplace_back(level, std::string(text));
        });
    }
    ~CapturedDiagnostics() { set_diagnostic_sink({}); }
    std::vector<std::pair<LogLevel, std::string>> events;
};

struct Recovered {
    RecoveryReport report;
    std::vector<WalRecord> records;
};

// Recovers `dir` and keeps every record handed over; fails the test on an error.
inline Recovered recover_all(const std::filesystem::path& dir,
                             std::optional<uint64_t> covered = std::nullopt, bool salvage = false) {
    Recovered out;
    auto report = recover(dir, [&](const WalRecord& r) -> Status {
        out.records.push_back(r);
        return {};
    }, RecoveryOptions{covered, salvage});
    EXPECT_TRUE(report.has_value()) << (report ? "" : report.error().display());
    if (report) out.report = std::move(*report);
    return out;
}

inline WalRecord node(uint64_t id, std::vector<std::string> labels = {}) {
    CreateNode r{NodeId(id), {}};
    for (auto& l : labels) r.labels.emplace_back(l);
    return r;
}
inline WalRecord commit(uint64_t tx) { return TxCommit{TxId(tx)}; }

}  // namespace korvane::wal::testing
