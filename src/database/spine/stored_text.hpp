// What collection stores of one text it read (an event's message, a
// service's path, a startup command): never more than a page can read back.
// A page query refuses any value over 1 MiB, and its rows hold several such
// texts beside each other, so each is kept well below that.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrune {

// The most bytes of one collected text that are stored, the mark included:
// a row of eight such texts still reads within a page's 1 MiB.
inline constexpr std::size_t kStoredTextBytes = 64 * 1024;

// What ends a text that was cut, so that nobody takes it for the whole.
inline constexpr std::string_view kStoredTextCutMark = " [… cut at 64 KiB]";

// `text` itself when it fits kStoredTextBytes; otherwise its beginning, cut
// before a UTF-8 character (never inside one), followed by the mark. Cut
// only what is already masked: a personal value cut short would no longer
// match its masking pattern.
std::string cut_stored_text(std::string text);

}  // namespace kestrune
