// The pattern functions and collations of page-query connections against the
// engine's own, on a plain connection: LIKE (with and without ESCAPE), GLOB,
// like() and glob(), and comparisons under NOCASE and RTRIM must give the
// same answers and the same errors for any pattern, text and escape, whatever
// their bytes (invalid UTF-8 and zero bytes too) and types; inside a page
// query and outside one.
// Input: a byte of argument types (two bits each: text, blob, integer, real
// for the pattern, the text and the escape), the pattern's length, the
// escape's length, then the pattern, the escape and the text.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "database/page_query/page_query_limits.hpp"
#include "database/spine/connection.hpp"
#include "database/spine/sqlcipher.hpp"

namespace {

using namespace kestrune;

constexpr int kPatternLimit = 1 << 10;

Connection open_connection() {
    auto opened = Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!opened) std::abort();
    sqlite3_limit(opened->handle(), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, kPatternLimit);
    return std::move(*opened);
}

Connection& engine() {
    static Connection db = open_connection();
    return db;
}

Connection& page_query_connection() {
    static Connection db = open_connection();
    return db;
}

const PageQueryLimits& limits() {
    static const PageQueryLimits kept{.deadline = std::chrono::hours(1),
                                      .value_bytes = 1 << 30,
                                      .like_pattern_bytes = kPatternLimit};
    return kept;
}

constexpr const char* kExpressions[] = {
    "quote(?2 LIKE ?1)",
    "quote(?2 NOT LIKE ?1)",
    "quote(?2 GLOB ?1)",
    "quote(?2 LIKE ?1 ESCAPE ?3)",
    "quote(like(?1, ?2))",
    "quote(glob(?1, ?2))",
    "quote(like(?1, ?2, ?3))",
    "quote(?1 < ?2 COLLATE NOCASE)",
    "quote(?1 = ?2 COLLATE NOCASE)",
    "quote(?1 > ?2 COLLATE NOCASE)",
    "quote(?1 < ?2 COLLATE RTRIM)",
    "quote(?1 = ?2 COLLATE RTRIM)",
    "quote(?1 > ?2 COLLATE RTRIM)",
};

void bind(sqlite3_stmt* statement, int index, int type, std::string_view bytes) {
    const std::string text(bytes);
    switch (type) {
        case 0: sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT); break;
        case 1: sqlite3_bind_blob(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT); break;
        case 2: sqlite3_bind_int64(statement, index, std::strtoll(text.c_str(), nullptr, 10)); break;
        default: sqlite3_bind_double(statement, index, std::strtod(text.c_str(), nullptr)); break;
    }
}

// The answer or the error, as text.
std::string evaluate(Connection& db, const char* expression, int types, std::string_view pattern,
                     std::string_view text, std::string_view escape) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db.handle(), (std::string("SELECT ") + expression).c_str(), -1, &statement, nullptr) !=
        SQLITE_OK)
        std::abort();
    bind(statement, 1, types & 3, pattern);
    bind(statement, 2, (types >> 2) & 3, text);
    bind(statement, 3, (types >> 4) & 3, escape);
    std::string answer;
    if (sqlite3_step(statement) == SQLITE_ROW) {
        const auto* value = sqlite3_column_text(statement, 0);
        answer = "= " + std::string(value ? reinterpret_cast<const char*>(value) : "");
    } else {
        answer = std::string("error ") + sqlite3_errmsg(db.handle());
    }
    sqlite3_finalize(statement);
    return answer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const int types = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data) + 3, size - 3);
    const std::string_view pattern = rest.substr(0, data[1]);
    const std::string_view escape = rest.substr(pattern.size(), data[2]);
    const std::string_view text = rest.substr(pattern.size() + escape.size());

    for (const char* expression : kExpressions) {
        const std::string expected = evaluate(engine(), expression, types, pattern, text, escape);
        {
            const ScopedPageQueryLimits in_query(page_query_connection().handle(), limits());
            if (evaluate(page_query_connection(), expression, types, pattern, text, escape) != expected)
                std::abort();
        }
        if (evaluate(page_query_connection(), expression, types, pattern, text, escape) != expected) std::abort();
    }
    return 0;
}
