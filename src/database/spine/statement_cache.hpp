// The prepared statements a connection keeps for reuse, keyed by their text;
// the least recently used one is finalised when a seventeenth arrives. A
// statement longer than 64 KiB is never kept: the recurring queries are
// short, and the pages could otherwise park large texts on every connection.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <utility>

struct sqlite3_stmt;

namespace kestrune {

class StatementCache {
public:
    static constexpr std::size_t kCapacity = 16;
    static constexpr std::size_t kLongestKept = 64 << 10;

    StatementCache() = default;
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;
    ~StatementCache();

    // Removes and returns the statement kept for this text, or null.
    sqlite3_stmt* take(std::string_view sql);
    // Keeps a statement that was reset (finalises it when it is too long); may
    // finalise the oldest one.
    void put(std::string sql, sqlite3_stmt* stmt);
    std::size_t size() const { return entries_.size(); }

private:
    std::list<std::pair<std::string, sqlite3_stmt*>> entries_;  // most recent first
};

}  // namespace kestrune
