/*
 * Turns the row a statement stands on into a JSON object, and estimates that object's printed size
 * from the column types and byte lengths without building it. Both functions pair names with
 * result columns by position, so the names must come in the statement's column order.
 */
#include "database/page_query/table_row.hpp"

#include <cmath>

#include "core/encoding.hpp"
#include "core/utf16.hpp"

namespace kestrune {
namespace {

nlohmann::json column_value(const Statement& statement, int index) {
    switch (statement.column_type(index)) {
        case ColumnType::Null:
            return nullptr;
        case ColumnType::Integer:
            return statement.column_int64(index);
        case ColumnType::Real: {
            const double value = statement.column_double(index);
            // JSON has no notation for infinity or NaN.
            return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr);
        }
        case ColumnType::Text:
            return sanitize_utf8(statement.column_text(index));
        case ColumnType::Blob:
            return hex_lower(statement.column_blob(index));
    }
    return nullptr;
}

}  // namespace

TableRow read_table_row(const Statement& statement, const std::vector<std::string>& column_names) {
    TableRow row = nlohmann::json::object();
    // Assigning by name lets a later column of the same name replace the earlier value.
    for (std::size_t i = 0; i < column_names.size(); ++i)
        row[column_names[i]] = column_value(statement, static_cast<int>(i));
    return row;
}

std::size_t table_row_size(const Statement& statement, const std::vector<std::string>& column_names) {
    constexpr std::size_t kPunctuation = 6;  // quotes, colon, comma
    constexpr std::size_t kNumber = 24;
    // Starts with the two braces. One integer column named "n" then adds 1 + 6 + 24, which makes
    // 33.
    std::size_t size = 2;
    for (std::size_t i = 0; i < column_names.size(); ++i) {
        const int index = static_cast<int>(i);
        size += column_names[i].size() + kPunctuation;
        switch (statement.column_type(index)) {
            case ColumnType::Text:
                // Escapes are not counted, so a text full of quotes or line breaks prints longer
                // than this.
                size += statement.column_bytes(index);
                break;
            case ColumnType::Blob:
                size += 2 * statement.column_bytes(index);
                break;
            default:
                size += kNumber;
        }
    }
    return size;
}

}  // namespace kestrune
