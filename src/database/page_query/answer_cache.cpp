/*
 * Caches query rows under a key and a version, within a byte budget, and evicts the least recently
 * used first. kept_ holds the entries, recency_ their keys with the newest in front, and bytes_
 * their summed size; one mutex guards all three, which must change together.
 */
#include "database/page_query/answer_cache.hpp"

namespace kestrune {

AnswerCache::AnswerCache(std::size_t budget_bytes) : budget_(budget_bytes) {}

std::optional<std::vector<TableRow>> AnswerCache::find(const std::string& key, std::uint64_t version) {
    std::lock_guard lock(mutex_);
    const auto kept = kept_.find(key);
    if (kept == kept_.end()) return std::nullopt;
    // An answer for another version is dropped at once, since the key alone does not show that the
    // data has changed.
    if (kept->second.version != version) {
        drop(kept);
        return std::nullopt;
    }
    // splice moves the list node without invalidating the iterator stored in the entry.
    recency_.splice(recency_.begin(), recency_, kept->second.recency);
    ++hits_;
    return kept->second.rows;
}

void AnswerCache::keep(const std::string& key, std::uint64_t version, const std::vector<TableRow>& rows) {
    std::size_t bytes = key.size();
    // Size is measured as JSON text, before the lock is taken. The replace handler keeps invalid
    // UTF-8 from throwing.
    for (const TableRow& row : rows) bytes += row.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).size();
    // With the shared 8 MiB budget, an answer above 1,048,576 bytes is not kept, so one large page
    // cannot push out everything else.
    if (bytes > budget_ / 8) return;
    std::lock_guard lock(mutex_);
    if (const auto old = kept_.find(key); old != kept_.end()) drop(old);
    while (bytes_ + bytes > budget_ && !recency_.empty()) drop(kept_.find(recency_.back()));
    recency_.push_front(key);
    kept_.emplace(key, Kept{version, rows, bytes, recency_.begin()});
    bytes_ += bytes;
}

std::uint64_t AnswerCache::hits() const {
    std::lock_guard lock(mutex_);
    return hits_;
}

// The caller must hold the mutex. The list node goes first, because its iterator lives in the map
// entry.
void AnswerCache::drop(std::unordered_map<std::string, Kept>::iterator kept) {
    bytes_ -= kept->second.bytes;
    recency_.erase(kept->second.recency);
    kept_.erase(kept);
}

AnswerCache& shared_answer_cache() {
    static auto* cache = new AnswerCache(8u << 20);  // queries may still run while the process ends
    return *cache;
}

}  // namespace kestrune
