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
    return a.size() == other.size() &&
           std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) { return lower_ascii(x) == lower_ascii(y); });
}

}  // namespace

ScopedQueryAuthorizer::ScopedQueryAuthorizer(sqlite3* db, std::string_view table) : db_(db), table_(table) {
    sqlite3_set_authorizer(db_, &ScopedQueryAuthorizer::authorize, this);
}

ScopedQueryAuthorizer::~ScopedQueryAuthorizer() { sqlite3_set_authorizer(db_, nullptr, nullptr); }

int ScopedQueryAuthorizer::authorize(void* self, int action, const char* first, const char* second,
                                     const char* database, const char*) {
    const auto& authorizer = *static_cast<const ScopedQueryAuthorizer*>(self);
    switch (action) {
        case SQLITE_SELECT:
            return SQLITE_OK;
        case SQLITE_READ:
            // Also called, with no column and no database name, for a table
            // read without naming a column, as in count(*).
            return equals_ignoring_ascii_case(authorizer.table_, first) &&
                           (database == nullptr || std::string_view(database) == "main")
                       ? SQLITE_OK
                       : SQLITE_DENY;
        case SQLITE_FUNCTION:
            return is_page_query_function(second) ? SQLITE_OK : SQLITE_DENY;
        default:
            return SQLITE_DENY;
    }
}

}  // namespace kestrune
