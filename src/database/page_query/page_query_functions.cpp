#include "database/page_query/page_query_functions.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace kestrune {
namespace {

using namespace std::string_view_literals;

// Not unhex(): its two-argument form looks up every character of a long text
// in a long second argument, one step of the engine that no deadline stops.
// Nor the JSON functions, which no page needs: a lookup walks the whole
// text in one step, and one call may take a hundred paths (30 columns of
// json_extract() over a built object of 160,000 keys ran 29 to 54 s in one
// row; json_patch() of two built objects of 120,000 keys, 82 s in one step).
constexpr auto kPageQueryFunctions = std::to_array({
    // scalar ("like" and "glob" also stand for the LIKE, NOT LIKE and GLOB operators)
    "abs"sv, "char"sv, "coalesce"sv, "concat"sv, "concat_ws"sv, "format"sv, "glob"sv, "hex"sv, "ifnull"sv,
    "iif"sv, "instr"sv, "length"sv, "like"sv, "likelihood"sv, "likely"sv, "lower"sv, "ltrim"sv, "max"sv, "min"sv,
    "nullif"sv, "octet_length"sv, "printf"sv, "quote"sv, "replace"sv, "round"sv, "rtrim"sv, "sign"sv, "soundex"sv,
    "substr"sv, "substring"sv, "trim"sv, "typeof"sv, "unicode"sv, "unlikely"sv, "upper"sv, "zeroblob"sv,
    // date and time
    "date"sv, "time"sv, "datetime"sv, "julianday"sv, "unixepoch"sv, "strftime"sv, "timediff"sv,
    // mathematics, where the engine has them
    "acos"sv, "acosh"sv, "asin"sv, "asinh"sv, "atan"sv, "atan2"sv, "atanh"sv, "ceil"sv, "ceiling"sv, "cos"sv,
    "cosh"sv, "degrees"sv, "exp"sv, "floor"sv, "ln"sv, "log"sv, "log10"sv, "log2"sv, "mod"sv, "pi"sv, "pow"sv,
    "power"sv, "radians"sv, "sin"sv, "sinh"sv, "sqrt"sv, "tan"sv, "tanh"sv, "trunc"sv,
    // aggregate
    "avg"sv, "count"sv, "group_concat"sv, "string_agg"sv, "sum"sv, "total"sv,
    // window
    "row_number"sv, "rank"sv, "dense_rank"sv, "percent_rank"sv, "cume_dist"sv, "ntile"sv, "lag"sv, "lead"sv,
    "first_value"sv, "last_value"sv, "nth_value"sv,
});

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower_ascii(x) == lower_ascii(y); });
}

}  // namespace

bool is_page_query_function(const char* name) {
    if (name == nullptr) return false;
    return std::any_of(kPageQueryFunctions.begin(), kPageQueryFunctions.end(),
                       [name](std::string_view allowed) { return equals_ignoring_ascii_case(allowed, name); });
}

}  // namespace kestrune
