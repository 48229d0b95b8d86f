/*
 * Limits what statements on one SQLite connection may do while an object of this class lives. The
 * constructor registers authorize with the object as its context, SQLite calls it while preparing,
 * and the destructor clears it. Any action not listed there is denied, which makes the preparation
 * fail.
 */
#include "database/page_query/query_authorizer.hpp"

#include <algorithm>

#include "database/page_query/page_query_functions.hpp"
#include "database/spine/sqlcipher.hpp"

namespace kestrune {
namespace {

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// SQLite compares names case-insensitively in ASCII only.
bool equals_ignoring_ascii_case(std::string_view a, const char* b) {
    if (b == nullptr) return false;
    const std::string_view other(b);
    // The sizes are compared first because std::equal would otherwise run past a shorter second
    // name.
    return a.size() == other.size() &&
           std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) { return lower_ascii(x) == lower_ascii(y); });
}

}  // namespace

ScopedQueryAuthorizer::ScopedQueryAuthorizer(sqlite3* db, std::string_view table, std::vector<std::string> own_tables)
    : db_(db), table_(table), own_tables_(std::move(own_tables)) {
    // SQLite keeps this pointer, so the object must stay at its address until destroyed.
    sqlite3_set_authorizer(db_, &ScopedQueryAuthorizer::authorize, this);
}

bool ScopedQueryAuthorizer::may_read(const char* table) const {
    return equals_ignoring_ascii_case(table_, table) ||
           std::any_of(own_tables_.begin(), own_tables_.end(),
                       [&](const std::string& own) { return equals_ignoring_ascii_case(own, table); });
}

// Leaves no authorizer at all instead of restoring an earlier one, so two scopes on one connection
// must not overlap.
ScopedQueryAuthorizer::~ScopedQueryAuthorizer() { sqlite3_set_authorizer(db_, nullptr, nullptr); }

int ScopedQueryAuthorizer::authorize(void* self, int action, const char* first, const char* second,
                                     const char* database, const char*) {
    const auto& authorizer = *static_cast<const ScopedQueryAuthorizer*>(self);
    switch (action) {
        case SQLITE_SELECT:
            return SQLITE_OK;
        // The table's name comes first, its column second. Requiring "main" denies a temp or
        // attached table of the same name.
        case SQLITE_READ:
            // Also called, with no column and no database name, for a table
            // read without naming a column, as in count(*).
            return authorizer.may_read(first) && (database == nullptr || std::string_view(database) == "main")
                       ? SQLITE_OK
                       : SQLITE_DENY;
        // For a function SQLite passes the name as the second argument.
        case SQLITE_FUNCTION:
            return is_page_query_function(second) ? SQLITE_OK : SQLITE_DENY;
        default:
            return SQLITE_DENY;
    }
}

}  // namespace kestrune
