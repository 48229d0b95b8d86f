/*
 * Checks that documents read from several channels leave ConvertedChunks as converted records, in
 * order and in chunks of the given size. A caller repeats next() until it yields an empty
 * optional; `source` in a record is the index of its channel in the input.
 */
#include "collect/heartbeat/converted_chunks.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kestrune {
namespace {

std::string document(const std::string& channel, int record) {
    return "<Channel>" + channel + "</Channel><EventRecordID>" + std::to_string(record) +
           "</EventRecordID><EventID>1</EventID>";
}

std::vector<ChannelEvents> reads(std::initializer_list<std::pair<std::string, int>> channels) {
    std::vector<ChannelEvents> result;
    for (const auto& [name, count] : channels) {
        ChannelEvents read{name, {}, 0};
        // Every thousandth document has none of the fields and is left out by the conversion, so
        // 7000 documents give 6993 records and the last one of A is 6999.
        for (int i = 1; i <= count; ++i) read.events.push_back(i % 1000 == 0 ? "<dropped/>" : document(name, i));
        result.push_back(std::move(read));
    }
    return result;
}

TEST(ConvertedChunks, FullChunksOfConvertedRecordsThenTheRestInOrder) {
    // 12013 documents, 12 of which do not convert: 12001 records.
    ConvertedChunks chunks(reads({{"A", 7000}, {"B", 5013}}), 5000);
    std::vector<std::size_t> sizes;
    std::vector<std::uint32_t> sources;
    std::string last_a;
    while (auto chunk = chunks.next().value()) {
        sizes.push_back(chunk->size());
        for (const SourcedRecord& item : *chunk) {
            if (sources.empty() || sources.back() != item.source) sources.push_back(item.source);
            if (item.source == 0) last_a = item.record.record_id;
        }
    }
    EXPECT_THAT(sizes, ::testing::ElementsAre(5000, 5000, 2001));
    EXPECT_THAT(sources, ::testing::ElementsAre(0, 1));
    EXPECT_EQ(last_a, "6999");
}

TEST(ConvertedChunks, NothingToConvertGivesNoChunk) {
    ConvertedChunks chunks(reads({{"A", 0}}), 5000);
    EXPECT_FALSE(chunks.next().value().has_value());
}

TEST(ConvertedChunks, StopsCleanlyWhenAbandoned) {
    ConvertedChunks chunks(reads({{"A", 30000}}), 100);
    // `chunks` is destroyed with most of its 30000 documents not handed out; the destructor must
    // still finish.
    EXPECT_EQ(chunks.next().value()->size(), 100u);
}

}  // namespace
}  // namespace kestrune
