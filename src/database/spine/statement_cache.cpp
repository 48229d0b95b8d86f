/*
 * Keeps idle statements for reuse in a list ordered by their return. Taking one hands its
 * ownership to the caller, so a statement in use is not in the list.
 */
#include "database/spine/statement_cache.hpp"

#include "database/spine/sqlcipher.hpp"

namespace kestrune {

StatementCache::~StatementCache() {
    for (auto& entry : entries_) sqlite3_finalize(entry.second);
}

sqlite3_stmt* StatementCache::take(std::string_view sql) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->first == sql) {
            sqlite3_stmt* stmt = it->second;
            entries_.erase(it);
            return stmt;
        }
    }
    return nullptr;
}

void StatementCache::put(std::string sql, sqlite3_stmt* stmt) {
    if (sql.size() > kLongestKept) {
        sqlite3_finalize(stmt);
        return;
    }
    entries_.emplace_front(std::move(sql), stmt);
    // Returned statements enter at the front, so the back holds the one unused longest.
    while (entries_.size() > kCapacity) {
        sqlite3_finalize(entries_.back().second);
        entries_.pop_back();
    }
}

}  // namespace kestrune
