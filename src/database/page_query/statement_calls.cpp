#include "database/page_query/statement_calls.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include <fmt/format.h>

#include "database/spine/sqlcipher.hpp"

namespace kestrune {
namespace {

using namespace std::string_view_literals;

// The engine's operations that call a function or join texts; an aggregate
// step shows as "AggStep1" once it has run.
constexpr auto kCallOperations = std::to_array({
    "Function"sv, "PureFunc"sv, "AggStep"sv, "AggStep1"sv, "AggInverse"sv, "AggValue"sv, "Concat"sv,
});

// While alive, the statement lists its program instead of running it.
class ProgramListing {
public:
    explicit ProgramListing(sqlite3_stmt* statement)
        : statement_(statement), listing_(sqlite3_stmt_explain(statement, 1) == SQLITE_OK) {}
    ProgramListing(const ProgramListing&) = delete;
    ProgramListing& operator=(const ProgramListing&) = delete;
    ~ProgramListing() {
        sqlite3_reset(statement_);
        sqlite3_stmt_explain(statement_, 0);
    }

    bool listing() const { return listing_; }

private:
    sqlite3_stmt* statement_;
    bool listing_;
};

}  // namespace

Result<std::size_t> statement_calls(sqlite3_stmt* statement) {
    sqlite3* db = sqlite3_db_handle(statement);
    const ProgramListing listing(statement);
    if (!listing.listing()) return fail(sqlite3_errmsg(db));
    std::size_t calls = 0;
    int stepped = SQLITE_ROW;
    // Each row is one operation: its address, then its name.
    while ((stepped = sqlite3_step(statement)) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
        if (name != nullptr && std::find(kCallOperations.begin(), kCallOperations.end(), name) != kCallOperations.end())
            ++calls;
    }
    if (stepped != SQLITE_DONE) return fail(sqlite3_errmsg(db));
    return calls;
}

Status check_statement_calls(sqlite3_stmt* statement) {
    const Result<std::size_t> calls = statement_calls(statement);
    if (!calls) return fail(calls.error());
    if (*calls > kMostStatementCalls)
        return fail(fmt::format("the query makes more than {} function calls", kMostStatementCalls));
    return {};
}

}  // namespace kestrune
