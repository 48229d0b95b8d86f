// Table queries carry SQL expressions written by the pages. While such a
// query is prepared and run, the connection's authorizer lets it do nothing
// but read the columns of the one table it names and call the engine's plain
// functions (page_query_functions.hpp); the engine reports anything else as
// "not authorized".
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace kestrune {

// Installs the authorizer on construction and removes it on destruction; the
// connection must outlive it, and no other authorizer is in use meanwhile.
// `own_tables` are tables of ours the engine's own statement reads beside the
// queried one (a record the plans keep in the same file); never the pages'.
class ScopedQueryAuthorizer {
public:
    ScopedQueryAuthorizer(sqlite3* db, std::string_view table, std::vector<std::string> own_tables = {});
    ScopedQueryAuthorizer(const ScopedQueryAuthorizer&) = delete;
    ScopedQueryAuthorizer& operator=(const ScopedQueryAuthorizer&) = delete;
    ~ScopedQueryAuthorizer();

private:
    static int authorize(void* self, int action, const char* first, const char* second, const char* database,
                         const char* trigger_or_view);

    bool may_read(const char* table) const;

    sqlite3* db_;
    std::string table_;
    std::vector<std::string> own_tables_;
};

}  // namespace kestrune
