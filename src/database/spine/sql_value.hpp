// One SQL value, bound with its own type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "core/encoding.hpp"

namespace kestrune {

using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, std::string, Bytes>;

// The storage class of a column value in a result row.
enum class ColumnType { Null, Integer, Real, Text, Blob };

}  // namespace kestrune
