/*
 * Accepts a query by its fixed text before and after the number, so spacing and case must match
 * exactly.
 */
#include "platform/host/event_query.hpp"

#include <charconv>
#include <string>

#include "core/utf16.hpp"

namespace kestrune::platform::host {

std::optional<std::int64_t> record_floor(std::u16string_view xpath) {
    const std::string text = utf16_to_utf8_lossy(xpath);
    constexpr std::string_view prefix = "*[System[EventRecordID > ";
    constexpr std::string_view suffix = "]]";
    if (!text.starts_with(prefix) || !text.ends_with(suffix)) return std::nullopt;
    // The prefix ends in a space and the suffix is all brackets, so the two cannot overlap and
    // this length cannot drop below zero.
    const std::string_view number(text.data() + prefix.size(), text.size() - prefix.size() - suffix.size());
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The whole middle part must be a number: "12" gives 12, while "12 or 1", an empty part or an
    // overflowing value gives nullopt.
    if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return value;
}

}  // namespace kestrune::platform::host
