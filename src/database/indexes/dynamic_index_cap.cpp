/*
 * Holds a table's droppable indexes to a cap by dropping those with the lowest use stamps. Noting
 * a use stores a rising counter value in a process-wide map; enforcement lists the table's indexes
 * from sqlite_master, sorts them by that value and drops from the front. Both go through
 * lower_table_name first, so that notes and lookups meet on the same key. A new index should be
 * noted before the cap is enforced, or it ranks among the unused.
 */
#include "database/indexes/dynamic_index_cap.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "database/spine/db_path.hpp"
#include "core/print_line.hpp"
#include "database/spine/schema.hpp"

namespace kestrune {
namespace {

class IndexUses {
public:
    static IndexUses& shared() {
        static auto* uses = new IndexUses;  // the index worker may run while the process ends
        return *uses;
    }

    void note(const std::string& table, const std::string& index) {
        std::lock_guard lock(mutex_);
        // The counter rises before it is stored, so the first use gets 1 and 0 stays free for
        // indexes without a note.
        last_use_[{table, index}] = ++clock_;
    }

    // 0 for an index not asked for in this process.
    std::uint64_t last_use(const std::string& table, const std::string& index) const {
        std::lock_guard lock(mutex_);
        const auto found = last_use_.find({table, index});
        return found == last_use_.end() ? 0 : found->second;
    }

private:
    mutable std::mutex mutex_;
    std::uint64_t clock_ = 0;
    std::map<std::pair<std::string, std::string>, std::uint64_t> last_use_;
};

bool is_schema_index(std::string_view table, std::string_view name) {
    for (const TableDescriptor& descriptor : table_descriptors()) {
        if (descriptor.name != table) continue;
        // The spaces around the name make it match whole: idx_t_dyn_ab is not found in a statement
        // that creates idx_t_dyn_abc.
        for (std::string_view statement : descriptor.indexes)
            if (statement.find(" " + std::string(name) + " ON ") != std::string_view::npos) return true;
    }
    return false;
}

// The table's dynamic indexes, oldest first.
std::vector<std::string> dynamic_indexes(Connection& connection, const std::string& table) {
    std::vector<std::string> names;
    auto statement = connection.prepare(
        "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 COLLATE NOCASE ORDER BY rowid");
    // A failed prepare or bind gives an empty list and a failed step a shorter one, so errors here
    // lead to fewer drops, not more.
    if (!statement || !statement->bind_text(1, table)) return names;
    while (statement->step().value_or(false)) {
        std::string name = statement->column_text(0);
        if (is_droppable_dynamic_index(table, name)) names.push_back(std::move(name));
    }
    return names;
}

}  // namespace

// Only names this system makes are ours to drop; anything else in the file is
// left alone.
bool is_droppable_dynamic_index(std::string_view table, std::string_view name) {
    const std::string lower = lower_table_name(table);
    const std::string prefix = "idx_" + lower + "_dyn_";
    // The bare prefix is refused here because all_of accepts an empty range and would let it
    // through.
    if (!name.starts_with(prefix) || name.size() == prefix.size()) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }) &&
           !is_schema_index(lower, name);
}

void note_dynamic_index_use(std::string_view table, const std::string& index) {
    IndexUses::shared().note(lower_table_name(table), index);
}

void enforce_dynamic_index_cap(Connection& connection, std::string_view table) {
    const std::string lower = lower_table_name(table);
    std::vector<std::string> names = dynamic_indexes(connection, lower);
    // This return also keeps the unsigned subtraction in the loop below from wrapping.
    if (names.size() <= kDynamicIndexCap) return;
    // Least recently used first; a stable sort keeps the oldest first among equals.
    const IndexUses& uses = IndexUses::shared();
    std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        return uses.last_use(lower, a) < uses.last_use(lower, b);
    });
    // With 34 names and a cap of 32, i takes 0 and 1, so the two front names go. A failed drop is
    // printed and the loop moves on.
    for (std::size_t i = 0; i < names.size() - kDynamicIndexCap; ++i) {
        if (Status dropped = connection.exec("DROP INDEX IF EXISTS \"" + names[i] + "\""); !dropped)
            print_line(stdout, "Failed to drop index " + names[i] + ": " + dropped.error().text());
    }
}

}  // namespace kestrune
