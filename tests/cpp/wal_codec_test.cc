// Byte encodings of log records, values, frames, file names and checkpoint metadata.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>

#include "wal/byte_codec.h"
#include "wal/checkpoint_metadata.h"
#include "wal/record_codec.h"
#include "wal/wal_files.h"
#include "wal/wal_frame.h"
#include "wal_test_util.h"

namespace korvane::wal {
namespace {

// Builds a byte string from integer values, narrowing each to char so that values 128 to 255 give
// the matching raw byte; for example, bytes({0xC3}) is the single byte 0xC3.
std::string bytes(std::initializer_list<int> list) {
    std::string out;
    for (int b : list) out.push_back(static_cast<char>(b));
    return out;
}

// Encodes one record into a fresh string. A failed encoding fails the test through EXPECT but
// still returns whatever was written, so the comparison that follows also reports the difference.
std::string payload(const WalRecord& record) {
    std::string out;
    EXPECT_TRUE(encode_record(record, out).has_value());
    return out;
}

// Encodes a single Value on its own, without any record tag around it.
std::string value_bytes(const Value& v) {
    std::string out;
    EXPECT_TRUE(ByteWriter(out).put_value(v).has_value());
    return out;
}

// The payload is tag 0 (CreateNode's variant index), node id 1, one label, label length 6, then
// the text. The frame is a 4-byte little-endian payload length (0x0A = 4 + 6), the payload, then a
// 4-byte CRC, giving 4 + 10 + 4 = 18 bytes.
TEST(WalCodec, CreateNodeFrameMatchesTheDocumentedBytes) {
    WalRecord record = CreateNode{NodeId(1), {SharedText("Person")}};
    const std::string expected_payload = bytes({0, 1, 1, 6}) + "Person";
    EXPECT_EQ(payload(record), expected_payload);

    std::string frame;
    ASSERT_TRUE(append_frame(record, frame));
    ASSERT_EQ(frame.size(), 18u);
    EXPECT_EQ(frame.substr(0, 4), bytes({0x0A, 0, 0, 0}));
    EXPECT_EQ(frame.substr(4, 10), expected_payload);
    uint32_t crc = crc32_of(expected_payload);
    // The expected CRC bytes are taken straight from the uint32_t as the host stores it in memory.
    EXPECT_EQ(frame.substr(14), std::string(reinterpret_cast<const char*>(&crc), 4));
}

TEST(WalCodec, Crc32IsTheZlibChecksum) {
    // 0xCBF43926 is the standard CRC-32 check value for the ASCII digits 1 to 9.
    EXPECT_EQ(crc32_of("123456789"), 0xCBF43926u);
    // Short and long inputs take different loops: every length around the switch, every
    // alignment of the eight-byte steps, and a running seed, against zlib itself.
    std::string bytes(1100, '\0');
    // Fills the buffer with a varied, deterministic pattern, so that a skipped, repeated or
    // misplaced byte changes the checksum.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + (i >> 3));
    // The largest slice is offset 5 plus length 1024, which ends at 1029 and so fits inside the
    // 1100 bytes. No substr call is ever shortened by the end of the buffer.
    for (size_t length : {0, 1, 7, 8, 9, 15, 16, 17, 63, 64, 255, 511, 512, 513, 1024}) {
        for (size_t offset : {0, 1, 3, 5}) {
            for (uint32_t seed : {0u, 0xCBF43926u, 0xFFFFFFFFu}) {
                const std::string_view part = std::string_view(bytes).substr(offset, length);
                const auto expected = static_cast<uint32_t>(crc32_z(
                    seed, reinterpret_cast<const Bytef*>(part.data()), part.size()));
                // crc32_from continues from a seed the way zlib's crc32_z does, so a checksum can
                // be built in pieces.
                EXPECT_EQ(crc32_from(seed, part), expected) << length << " " << offset;
            }
        }
    }
}

// Each value starts with a type byte: 0 null, 1 bool, 2 integer, 3 double, 4 text, 5 bytes, 6
// timestamp, 7 list, 8 map. Signed numbers are zigzagged: -1 becomes 1, -2 becomes 3, and 300
// becomes 600 = 0x258. Because 600 is above 250, it takes marker 0xFB and then 0x58 0x02 in
// little-endian order. The double 1.5 is stored as its IEEE bits 0x3FF8000000000000, low byte
// first. Map entries come out sorted by key, with "a" before "b", even though they are given as b
// then a.
TEST(WalCodec, ValuesEncodeAsDocumented) {
    struct Case {
        Value value;
        std::string bytes;
    };
    const Case cases[] = {
        {Value(), bytes({0})},
        {Value(true), bytes({1, 1})},
        {Value(int64_t{-1}), bytes({2, 1})},
        {Value(int64_t{300}), bytes({2, 0xFB, 0x58, 0x02})},
        {Value(1.5), bytes({3, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F})},
        {Value("hé"), bytes({4, 3, 'h', 0xC3, 0xA9})},
        {Value::bytes(std::string("\x07\x00", 2)), bytes({5, 2, 7, 0})},
        {Value(Timestamp{-2}), bytes({6, 3})},
        {Value::list({Value(int64_t{1}), Value()}), bytes({7, 2, 2, 2, 0})},
        {Value::map({{PropertyKey("b"), Value(true)}, {PropertyKey("a"), Value()}}),
         bytes({8, 2, 1, 'a', 0, 1, 'b', 1, 1})},
    };
    // Every case must also decode back to an equal value and consume exactly its bytes, leaving
    // nothing behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.debug_text());
        EXPECT_EQ(value_bytes(c.value), c.bytes);
        ByteReader reader(c.bytes);
        auto back = reader.value();
        ASSERT_TRUE(back.has_value());
        EXPECT_TRUE(*back == c.value);
        EXPECT_EQ(reader.remaining(), 0u);
    }
}

// Values up to 250 take one byte. Marker 0xFB is followed by 2 bytes, 0xFC by 4 and 0xFD by 8, all
// little-endian. The writer always picks the shortest form; for example, 251 cannot fit in one
// byte and becomes FB FB 00.
TEST(WalCodec, UnsignedIntegersUseTheShortestFormAndReadAnyForm) {
    struct Case {
        uint64_t value;
        std::string shortest;
    };
    const Case cases[] = {
        {250, bytes({0xFA})},
        {251, bytes({0xFB, 0xFB, 0x00})},
        {65535, bytes({0xFB, 0xFF, 0xFF})},
        {65536, bytes({0xFC, 0x00, 0x00, 0x01, 0x00})},
        {uint64_t{1} << 32, bytes({0xFD, 0, 0, 0, 0, 1, 0, 0, 0})},
    };
    for (const auto& c : cases) {
        std::string out;
        ByteWriter(out).put_unsigned(c.value);
        EXPECT_EQ(out, c.shortest) << c.value;
    }
    // The reader accepts wider forms than needed: 5 written in 2, 4 or 8 bytes still reads as 5.
    for (const std::string& longer : {bytes({0xFB, 5, 0}), bytes({0xFC, 5, 0, 0, 0}),
                                      bytes({0xFD, 5, 0, 0, 0, 0, 0, 0, 0})}) {
        EXPECT_EQ(ByteReader(longer).unsigned_int().value(), 5u);
    }
    // Record fields use the same form: tag 1 (DeleteNode), then id 251 in the two-byte form.
    EXPECT_EQ(payload(DeleteNode{NodeId(251)}), bytes({1, 0xFB, 0xFB, 0x00}));
}

// The list covers variant tags 0 through 14 once each, with CreateIndex twice so that both of its
// boolean fields are tried both ways.
TEST(WalCodec, EveryRecordRoundTrips) {
    const WalRecord records[] = {
        CreateNode{NodeId(1), {SharedText("A"), SharedText("B")}},
        DeleteNode{NodeId(70000)},
        CreateEdge{EdgeId(3), NodeId(1), NodeId(2), SharedText("KNOWS")},
        DeleteEdge{EdgeId(uint64_t{1} << 40)},
        SetNodeProperty{NodeId(1), PropertyKey("age"), Value(int64_t{-42})},
        SetEdgeProperty{EdgeId(3), PropertyKey("w"), Value::list({Value(0.25)})},
        TxCommit{TxId(9)},
        TxAbort{TxId(2)},
        Checkpoint{TxId(1)},
        RemoveNodeProperty{NodeId(4), PropertyKey("x")},
        RemoveEdgeProperty{EdgeId(5), PropertyKey("y")},
        AddLabel{NodeId(6), SharedText("L")},
        RemoveLabel{NodeId(7), SharedText("M")},
        CreateIndex{SharedText("by_w"), true, SharedText("KNOWS"), PropertyKey("w"), false},
        CreateIndex{SharedText("one_email"), false, SharedText("P"), PropertyKey("email"), true},
        DropIndex{SharedText("by_w")},
    };
    for (const auto& record : records) {
        SCOPED_TRACE(record_name(tag_of(record)));
        std::string bytes = payload(record);
        // The first payload byte must equal the record's index in the WalRecord variant.
        EXPECT_EQ(static_cast<size_t>(bytes[0]), record.index());
        auto back = decode_record(bytes);
        ASSERT_TRUE(back.has_value()) << back.error().display();
        EXPECT_TRUE(*back == record);
    }
}

// Every malformed payload must fail as a Serialization error rather than with any other kind or a
// crash.
TEST(WalCodec, BadPayloadsAreSerializationErrors) {
    struct Case {
        const char* why;
        std::string payload;
    };
    // Tag 15 is one past DropIndex, the last tag. In the final case, the 0xFD count is close to
    // 2^63, far more than the remaining bytes could hold.
    const Case cases[] = {
        {"tag beyond the last record", bytes({15, 0})},
        {"unknown index flag", bytes({13, 1, 'i', 4, 1, 'L', 1, 'k'})},
        {"index without its property", bytes({13, 1, 'i', 0, 1, 'L'})},
        {"marker byte 254", bytes({1, 254})},
        {"marker byte 255", bytes({1, 255})},
        {"empty payload", ""},
        {"missing label bytes", bytes({0, 1, 1, 6, 'P'})},
        {"label not UTF-8", bytes({0, 1, 1, 1, 0xFF})},
        {"overlong UTF-8", bytes({0, 1, 1, 2, 0xC0, 0x80})},
        {"unknown value tag", bytes({4, 1, 1, 'k', 9})},
        {"boolean byte 2", bytes({4, 1, 1, 'k', 1, 2})},
        {"list count beyond the bytes", bytes({4, 1, 1, 'k', 7, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF,
                                                0xFF, 0xFF, 0xFF, 0x7F})},
    };
    for (const auto& c : cases) {
        auto decoded = decode_record(c.payload);
        ASSERT_FALSE(decoded.has_value()) << c.why;
        EXPECT_EQ(decoded.error().kind(), Error::Kind::Serialization) << c.why;
    }
}

// The loop wraps kMaxValueDepth + 2 times, so the value nests past the limit and the encoder must
// refuse it.
TEST(WalCodec, NestingIsBoundedOnBothSides) {
    Value deep;
    for (int i = 0; i <= kMaxValueDepth + 1; ++i) deep = Value::list({deep});
    std::string out;
    EXPECT_FALSE(encode_record(SetNodeProperty{NodeId(0), PropertyKey("k"), deep}, out));

    // A forged payload nesting a million lists is refused without exhausting the stack.
    std::string forged = bytes({4, 0, 1, 'k'});
    // Each pair is list tag 7 with a count of 1, and the null tag 0 at the end closes the
    // innermost list.
    for (int i = 0; i < 1'000'000; ++i) forged += bytes({7, 1});
    forged += bytes({0});
    auto decoded = decode_record(forged);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().kind(), Error::Kind::Serialization);
}

// Sequence numbers are zero-padded to eight digits, and longer numbers are written in full rather
// than cut.
TEST(WalFiles, NamesAndSequences) {
    EXPECT_EQ(log_file_name(0), "wal_00000000.log");
    EXPECT_EQ(log_file_name(12), "wal_00000012.log");
    EXPECT_EQ(log_file_name(123456789), "wal_123456789.log");

    // A leading plus sign is accepted. An empty number, non-digits, a different prefix, or a value
    // above the largest uint64_t (20 nines exceeds it) all give nullopt.
    const std::pair<const char*, std::optional<uint64_t>> cases[] = {
        {"wal_00000012.log", 12},  {"wal_+12.log", 12},     {"wal_.log", std::nullopt},
        {"wal_x.log", std::nullopt}, {"log_00000001.log", std::nullopt},
        {"wal_99999999999999999999.log", std::nullopt},
    };
    for (const auto& [name, sequence] : cases) {
        EXPECT_EQ(sequence_from_path(name), sequence) << name;
    }
}

// Only names that parse as log files are kept. Zero padding makes name order match number order,
// so 2 comes before 10.
TEST(WalFiles, ListingKeepsLogFilesSortedByName) {
    testing::TempDir dir;
    for (const char* name : {"wal_00000010.log", "notes.txt", "checkpoint.meta",
                             "wal_00000002.log"}) {
        testing::write_file(dir.path() / name, "");
    }
    auto files = list_log_files(dir.path());
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].filename(), "wal_00000002.log");
    EXPECT_EQ(files[1].filename(), "wal_00000010.log");
    EXPECT_EQ(largest_sequence(dir.path()), 10u);
    // A directory that does not exist yields an empty list rather than an error.
    EXPECT_TRUE(list_log_files(dir.path() / "missing").empty());
}

// The metadata is four unsigned numbers in the byte_codec form. Bytes after the fourth are
// ignored, and three numbers are too few.
TEST(CheckpointMetadataCodec, DecodesFourNumbersAndIgnoresTheRest) {
    auto meta = decode_checkpoint_metadata(bytes({0, 1, 0, 2, 9, 9, 9}));
    ASSERT_TRUE(meta.has_value());
    EXPECT_EQ(*meta, (CheckpointMetadata{EpochId(0), 1, 0, TxId(2)}));

    auto short_meta = decode_checkpoint_metadata(bytes({0, 1, 0}));
    ASSERT_FALSE(short_meta.has_value());
    EXPECT_EQ(short_meta.error().kind(), Error::Kind::Serialization);
}

TEST(CheckpointMetadataCodec, FileRoundTripReplacesTheOldFile) {
    testing::TempDir dir;
    // With no metadata file present, reading succeeds and gives nullopt.
    EXPECT_EQ(read_checkpoint_metadata(dir.path()).value(), std::nullopt);
    // Timestamps this large exceed 2^32, so they need the eight-byte 0xFD form.
    CheckpointMetadata first{EpochId(3), 7, 1'700'000'000'000, TxId(12)};
    CheckpointMetadata second{EpochId(4), 8, 1'700'000'000'001, TxId(13)};
    ASSERT_TRUE(write_checkpoint_metadata(dir.path(), first));
    ASSERT_TRUE(write_checkpoint_metadata(dir.path(), second));
    EXPECT_EQ(read_checkpoint_metadata(dir.path()).value(), second);
    // Writing must leave no file under the temporary name once it is done.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / kCheckpointTempName));
}

}  // namespace
}  // namespace korvane::wal
