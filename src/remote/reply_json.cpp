#include "remote/reply_json.hpp"

#include <algorithm>
#include <iterator>
#include <optional>

#include <fmt/format.h>

namespace kestrune::remote {

namespace {

using nlohmann::json;

// Walks the text for the parser and leaves the count of bytes it has taken
// where the handler can read it.
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator(const char* at, const char** taken) : at_(at), taken_(taken) {}
    reference operator*() const { return *at_; }
    CountingIterator& operator++() {
        *taken_ = ++at_;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const CountingIterator& other) const { return at_ == other.at_; }

private:
    const char* at_;
    const char** taken_;
};

std::string pointer_token(std::string_view key) {
    std::string out;
    for (char c : key) {
        if (c == '~') out += "~0";
        else if (c == '/') out += "~1";
        else out.push_back(c);
    }
    return out;
}

// Builds the value as the parser reports it, without recursion.
class Builder final : public nlohmann::json_sax<json> {
public:
    Builder(const char* begin, const char* const* taken) : begin_(begin), taken_(taken) {}

    bool null() override { return put(nullptr); }
    bool boolean(bool value) override { return put(value); }
    bool number_integer(number_integer_t value) override { return put(value); }
    bool number_unsigned(number_unsigned_t value) override { return put(value); }
    bool number_float(number_float_t value, const string_t&) override { return put(value); }
    bool string(string_t& value) override { return put(std::move(value)); }
    bool binary(binary_t&) override { return fault("binary values are not JSON"); }

    bool start_object(std::size_t) override { return open(json::object()); }
    bool start_array(std::size_t) override { return open(json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& key) override {
        Frame& frame = stack_.back();
        if (frame.container->contains(key)) result_.repeated_keys.push_back({frame.path, key, offset()});
        frame.key = std::move(key);
        return true;
    }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) override {
        // "[json.exception.parse_error.101] parse error at line 1, column 2: {what}"
        std::string_view what = error.what();
        if (std::size_t column = what.find(", column "); column != std::string_view::npos)
            if (std::size_t colon = what.find(": ", column); colon != std::string_view::npos) what.remove_prefix(colon + 2);
        error_ = Error(std::string(what));
        error_offset_ = position;
        return false;
    }

    std::optional<Error> error_;
    std::size_t error_offset_ = 0;
    ParsedReply result_;

private:
    struct Frame {
        json* container;
        std::string path;
        std::string key;  // the pending member's key, for objects
    };

    std::size_t offset() const { return static_cast<std::size_t>(*taken_ - begin_); }

    bool fault(std::string text) {
        error_ = Error(std::move(text));
        error_offset_ = offset();
        return false;
    }

    // Places a value where the parser is, and gives it and its path.
    std::pair<json*, std::string> place(json value) {
        if (stack_.empty()) {
            result_.value = std::move(value);
            return {&result_.value, ""};
        }
        Frame& frame = stack_.back();
        if (frame.container->is_object()) {
            json& slot = (*frame.container)[frame.key];
            slot = std::move(value);
            return {&slot, frame.path + "/" + pointer_token(frame.key)};
        }
        std::size_t index = frame.container->size();
        frame.container->push_back(std::move(value));
        return {&frame.container->back(), frame.path + "/" + std::to_string(index)};
    }

    void note_end(const std::string& path, std::size_t depth) {
        if (depth <= 2) result_.value_ends[path] = offset();
    }

    bool put(json value) {
        auto [slot, path] = place(std::move(value));
        note_end(path, stack_.size());
        return true;
    }

    bool open(json container) {
        if (stack_.size() >= kMaxReplyDepth) return fault("recursion limit exceeded");
        auto [slot, path] = place(std::move(container));
        stack_.push_back(Frame{slot, std::move(path), {}});
        return true;
    }

    bool close() {
        std::string path = std::move(stack_.back().path);
        stack_.pop_back();
        note_end(path, stack_.size());
        return true;
    }

    const char* begin_;
    const char* const* taken_;
    std::vector<Frame> stack_;
};

}  // namespace

std::string position_text(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    std::string_view before = text.substr(0, offset);
    std::size_t line = 1 + static_cast<std::size_t>(std::ranges::count(before, '\n'));
    std::size_t last_break = before.rfind('\n');
    std::size_t column = last_break == std::string_view::npos ? offset : offset - last_break - 1;
    return fmt::format(" at line {} column {}", line, column);
}

Result<ParsedReply> parse_reply(std::string_view text) {
    const char* taken = text.data();
    Builder builder(text.data(), &taken);
    CountingIterator first(text.data(), &taken);
    CountingIterator last(text.data() + text.size(), &taken);
    bool parsed = json::sax_parse(first, last, &builder);
    if (!parsed || builder.error_) {
        Error error = builder.error_.value_or(Error("invalid JSON"));
        return fail(error.message + position_text(text, builder.error_offset_));
    }
    return std::move(builder.result_);
}

}  // namespace kestrune::remote
