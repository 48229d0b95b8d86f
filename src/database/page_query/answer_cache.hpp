// Table query answers kept for the next identical ask. An answer is kept
// under its statement, its parameters and the data version of the table it
// was read at (table_data_version.hpp, which also sees other processes'
// commits), and handed out only while the table is still at that version: the
// pages ask the same questions every 30 s and on every popup, mostly with no
// write between. An answer whose statements read the clock is not kept
// (clock_reads.hpp): it was true only at its moment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "database/page_query/table_row.hpp"

namespace kestrune {

class AnswerCache {
public:
    // Keeps answers up to `budget_bytes` in all (their JSON text), dropping
    // the least recently asked first; an answer larger than an eighth of
    // that is never kept.
    explicit AnswerCache(std::size_t budget_bytes);

    std::optional<std::vector<TableRow>> find(const std::string& key, std::uint64_t version);
    void keep(const std::string& key, std::uint64_t version, const std::vector<TableRow>& rows);

    std::uint64_t hits() const;

private:
    struct Kept {
        std::uint64_t version;
        std::vector<TableRow> rows;
        std::size_t bytes;
        std::list<std::string>::iterator recency;
    };
    void drop(std::unordered_map<std::string, Kept>::iterator kept);

    mutable std::mutex mutex_;
    std::unordered_map<std::string, Kept> kept_;
    std::list<std::string> recency_;  // most recently asked first
    std::size_t bytes_ = 0;
    std::size_t budget_;
    std::uint64_t hits_ = 0;
};

// The process's cache of page answers (8 MiB). Never destroyed.
AnswerCache& shared_answer_cache();

}  // namespace kestrune
