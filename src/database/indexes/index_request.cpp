/*
 * Turns the columns a query fixes and orders by into index keys, and tests whether an existing
 * index already offers them. Both sides put the fixed columns first and treat an order and its
 * full reverse as the same.
 */
#include "database/indexes/index_request.hpp"

#include <algorithm>

#include "database/indexes/index_candidates.hpp"

namespace kestrune {

std::vector<IndexColumn> requested_index_keys(const IndexRequest& request) {
    std::vector<IndexColumn> keys(request.equal.begin(), request.equal.end());
    // With equal {a} and ordered {b descending, c ascending}, reverse is true and every ordered
    // direction flips: the keys are a, b ascending, c descending.
    const bool reverse = !request.ordered.empty() && request.ordered.front().descending;
    for (const IndexColumn& column : request.ordered) keys.emplace_back(column.name, column.descending != reverse);
    return keys;
}

bool index_serves(const TableIndex& index, const IndexRequest& request) {
    const std::size_t keys = request.equal.size() + request.ordered.size();
    // The length test also keeps first_ordered and the std::equal below inside the index's keys.
    if (!index.plain || index.keys.size() < keys || (request.then_rowid && index.keys.size() != keys)) return false;
    const auto first_ordered = index.keys.begin() + static_cast<std::ptrdiff_t>(request.equal.size());
    // The fixed columns lead, in any order.
    const auto leads = [&](const std::string& column) {
        return std::any_of(index.keys.begin(), first_ordered,
                           [&](const IndexColumn& key) { return same_sql_name(key.name, column); });
    };
    const auto is_fixed = [&](const IndexColumn& key) {
        return std::any_of(request.equal.begin(), request.equal.end(),
                           [&](const std::string& column) { return same_sql_name(key.name, column); });
    };
    // Both directions are needed when a fixed column is repeated: equal {a, a} against keys (a, b)
    // passes the first test, and only the second finds that b is not fixed.
    if (!std::all_of(request.equal.begin(), request.equal.end(), leads) ||
        !std::all_of(index.keys.begin(), first_ordered, is_fixed))
        return false;
    // Keys (b ascending, c descending) serve "b descending, c ascending" in the second round. With
    // no ordered columns the first round succeeds at once.
    for (const bool reverse : {false, true}) {
        const bool in_order = std::equal(request.ordered.begin(), request.ordered.end(), first_ordered,
                                         [&](const IndexColumn& wanted, const IndexColumn& key) {
                                             return same_sql_name(wanted.name, key.name) &&
                                                    wanted.descending == (key.descending != reverse);
                                         });
        if (in_order) return true;
    }
    return false;
}

IndexRequest index_request_from_candidates(const std::vector<std::string>& candidates) {
    IndexRequest request;
    // Only the name survives first_word, so "time_created DESC" is requested as ascending.
    for (std::string& word : index_column_words(candidates)) request.ordered.emplace_back(std::move(word));
    return request;
}

}  // namespace kestrune
