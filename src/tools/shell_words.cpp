/*
 * Splits a command text into words in one pass over its bytes. Splitter::run takes one character
 * at a time and leaves quotes, backslashes and comments to helpers, which move the shared position
 * past what they consume and append to the same unfinished word. A separator or the end of the
 * text moves that word to the result; an unclosed quote ends the pass with an error. A Splitter
 * serves a single run, because run moves its words out.
 */
#include "tools/shell_words.hpp"

#include <optional>

namespace kestrune::tools {

namespace {

bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Walks the text once; `word` holds the word being built, if any.
class Splitter {
public:
    explicit Splitter(std::string_view text) : text_(text) {}

    std::expected<std::vector<std::string>, std::string> run() {
        while (pos_ < text_.size()) {
            char c = text_[pos_++];
            if (is_separator(c)) {
                finish_word();
            } else if (c == '#' && !word_) {
                // A `#` opens a comment only where no word has begun, so `a#b` stays one word.
                skip_comment();
            } else if (c == '\'') {
                if (!single_quoted()) return std::unexpected(std::string("missing closing quote"));
            } else if (c == '"') {
                if (!double_quoted()) return std::unexpected(std::string("missing closing quote"));
            } else if (c == '\\') {
                escaped();
            } else {
                word().push_back(c);
            }
        }
        finish_word();
        return std::move(words_);
    }

private:
    // Creates the word on first use, even if nothing is appended afterwards; this is how `a "" b`
    // gives three words, the middle one empty.
    std::string& word() {
        if (!word_) word_.emplace();
        return *word_;
    }

    void finish_word() {
        // Without a word there is nothing to add, so a run of separators yields no empty words.
        if (word_) words_.push_back(std::move(*word_));
        word_.reset();
    }

    void skip_comment() {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
    }

    bool single_quoted() {
        std::size_t end = text_.find('\'', pos_);
        if (end == std::string_view::npos) return false;
        word().append(text_.substr(pos_, end - pos_));
        pos_ = end + 1;
        return true;
    }

    bool double_quoted() {
        std::string& out = word();
        while (pos_ < text_.size()) {
            char c = text_[pos_++];
            if (c == '"') return true;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (pos_ == text_.size()) return false;
            char next = text_[pos_++];
            if (next == '\n') continue;  // a continued line
            // Between double quotes a backslash escapes only these four characters and the
            // newline: `\$` becomes `$`, but `\d` keeps both characters.
            if (next != '$' && next != '`' && next != '"' && next != '\\') out.push_back('\\');
            out.push_back(next);
        }
        return false;
    }

    // Outside quotes a backslash makes the next character ordinary; a
    // continued line leaves nothing behind and starts no word.
    void escaped() {
        // A backslash that ends the text has nothing to escape and stands for itself.
        if (pos_ == text_.size()) {
            word().push_back('\\');
            return;
        }
        char next = text_[pos_++];
        if (next != '\n') word().push_back(next);
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::optional<std::string> word_;
    std::vector<std::string> words_;
};

}  // namespace

std::expected<std::vector<std::string>, std::string> split_shell_words(std::string_view text) {
    return Splitter(text).run();
}

}  // namespace kestrune::tools
