/*
 * Registers two comparison callbacks on a connection under the engine's names NOCASE and RTRIM,
 * with the page query's clock as their user data. Each callback first asks the clock whether it
 * has stopped, then compares and charges it for the bytes walked, so that work inside a single
 * sort step is counted. SQLite keeps only the clock's address, so the clock must outlive the
 * connection's use of these collations.
 */
#include "database/page_query/deadline_collations.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "database/page_query/page_query_clock.hpp"
#include "database/spine/sqlcipher.hpp"

namespace kestrune {
namespace {

using Byte = unsigned char;

// Each byte with ASCII letters in lower case, looked up as the engine does.
constexpr auto kLowerAscii = [] {
    std::array<Byte, 256> lower{};
    for (int c = 0; c < 256; ++c) lower[c] = static_cast<Byte>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower;
}();

// NOCASE: ASCII letters of either case alike; a zero byte ends the
// comparison as it ends the engine's; then the shorter key first.
int nocase_compare(void* clock_data, int size1, const void* key1, int size2, const void* key2) {
    auto& clock = *static_cast<PageQueryClock*>(clock_data);
    if (clock.stopped()) return 0;
    const auto* a = static_cast<const Byte*>(key1);
    const auto* b = static_cast<const Byte*>(key2);
    const int common = std::min(size1, size2);
    int at = 0;
    while (at < common && a[at] != 0 && kLowerAscii[a[at]] == kLowerAscii[b[at]]) ++at;
    // Counts the byte that ended the walk too, so keys that differ at once still cost 1: "abc"
    // against "abd" matches 2 and spends 3.
    clock.spend(static_cast<std::size_t>(at) + 1);
    // A zero byte in both keys gives 0 here and leaves the order to the sizes; a zero in one key
    // alone sorts that key first.
    const int order = at < common ? kLowerAscii[a[at]] - kLowerAscii[b[at]] : 0;
    return order != 0 ? order : size1 - size2;
}

// RTRIM: as BINARY, with trailing blanks left out.
int rtrim_compare(void* clock_data, int size1, const void* key1, int size2, const void* key2) {
    auto& clock = *static_cast<PageQueryClock*>(clock_data);
    if (clock.stopped()) return 0;
    const auto* a = static_cast<const Byte*>(key1);
    const auto* b = static_cast<const Byte*>(key2);
    const int whole1 = size1, whole2 = size2;
    while (size1 > 0 && a[size1 - 1] == ' ') --size1;
    while (size2 > 0 && b[size2 - 1] == ' ') --size2;
    const int common = std::min(size1, size2);
    // Skipped blanks are charged as well, or long runs of them would be free: "ab  " against "abc"
    // spends 2 + 0 + 2 + 1 = 5.
    clock.spend(static_cast<std::size_t>(whole1 - size1) + static_cast<std::size_t>(whole2 - size2) +
                static_cast<std::size_t>(common) + 1);
    const int order = std::memcmp(a, b, static_cast<std::size_t>(common));
    return order != 0 ? order : size1 - size2;
}

constexpr char kInstalledMark[] = "kestrune deadline collations";

}  // namespace

void use_deadline_collations(sqlite3* db, PageQueryClock& clock) {
    static int installed = 1;
    if (sqlite3_get_clientdata(db, kInstalledMark) != nullptr) return;
    if (sqlite3_create_collation_v2(db, "NOCASE", SQLITE_UTF8, &clock, nocase_compare, nullptr) != SQLITE_OK ||
        sqlite3_create_collation_v2(db, "RTRIM", SQLITE_UTF8, &clock, rtrim_compare, nullptr) != SQLITE_OK)
        return;
    // Set only after both registrations succeed, so a call after a failure tries again. Only a
    // non-null pointer matters, not the value behind it.
    sqlite3_set_clientdata(db, kInstalledMark, &installed, nullptr);
}

}  // namespace kestrune
