// Which words of a query's grouping and sort expressions can name an index
// column.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrune {

// The text from the first non-whitespace character up to the next whitespace
// character (Unicode white space); empty when there is none.
std::string_view first_word(std::string_view text);

// The first word of each candidate that is a plain name (ASCII letters,
// digits and "_"), in order; repeats are kept.
std::vector<std::string> index_column_words(const std::vector<std::string>& candidates);

}  // namespace kestrune
