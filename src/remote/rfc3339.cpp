#include "remote/rfc3339.hpp"

#include <optional>

namespace kestrune::remote {

namespace {

constexpr std::string_view kShort = "premature end of input";
constexpr std::string_view kTrailing = "trailing input";
constexpr std::string_view kInvalid = "input contains invalid characters";
constexpr std::string_view kRange = "input is out of range";

// Reads the text front to back. The first fault sticks: later reads do
// nothing, so the caller checks once where it must decide.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::optional<std::string_view> fault() const { return fault_; }
    bool at_end() const { return at_ >= text_.size(); }
    bool next_is(char c) const { return !fault_ && !at_end() && text_[at_] == c; }

    bool take(std::string_view what) {
        if (fault_ || text_.substr(at_, what.size()) != what) return false;
        at_ += what.size();
        return true;
    }

    bool take_ignoring_case(std::string_view lower) {
        std::string_view next = text_.substr(at_, lower.size());
        if (fault_ || next.size() != lower.size()) return false;
        for (std::size_t i = 0; i < next.size(); ++i)
            if ((next[i] | 0x20) != lower[i]) return false;
        at_ += lower.size();
        return true;
    }

    void skip_blanks() {
        while (next_is(' ')) ++at_;
    }

    // Exactly `count` digits.
    int digits(int count) {
        int value = 0;
        for (int i = 0; i < count && !fault_; ++i) {
            if (at_end()) return fail(kShort);
            char c = text_[at_];
            if (c < '0' || c > '9') return fail(kInvalid);
            value = value * 10 + (c - '0');
            ++at_;
        }
        return value;
    }

    void expect(char c) {
        if (fault_) return;
        if (at_end()) fail(kShort);
        else if (text_[at_] != c) fail(kInvalid);
        else ++at_;
    }

    // Up to nine digits after the point, as nanoseconds; further digits are read and dropped.
    std::uint32_t fraction() {
        std::uint32_t value = 0;
        int count = 0;
        for (; !fault_ && !at_end() && text_[at_] >= '0' && text_[at_] <= '9'; ++at_, ++count)
            if (count < 9) value = value * 10 + static_cast<std::uint32_t>(text_[at_] - '0');
        if (count == 0) fail(at_end() ? kShort : kInvalid);
        for (; count < 9; ++count) value *= 10;
        return value;
    }

    int fail(std::string_view why) {
        if (!fault_) fault_ = why;
        return 0;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
    std::optional<std::string_view> fault_;
};

// Minutes east of UTC: "Z", "UTC" or a sign with hours and minutes, the
// colon optional and blanks allowed around it.
int read_offset(Reader& in) {
    if (in.take("Z") || in.take("z") || in.take_ignoring_case("utc")) return 0;
    int sign = 0;
    if (in.take("+")) sign = 1;
    else if (in.take("-") || in.take("\u2212")) sign = -1;
    else return in.fail(in.at_end() ? kShort : kInvalid);
    int hours = in.digits(2);
    in.skip_blanks();
    in.take(":");
    in.skip_blanks();
    int minutes = in.digits(2);
    if (!in.fault() && (hours >= 24 || minutes >= 60)) return in.fail(kRange);
    return sign * (hours * 60 + minutes);
}

}  // namespace

std::expected<UtcInstant, std::string> read_rfc3339(std::string_view text) {
    Reader in(text);
    int year = in.digits(4);
    in.expect('-');
    int month = in.digits(2);
    in.expect('-');
    int day = in.digits(2);
    if (!(in.take("T") || in.take("t") || in.take(" "))) in.fail(in.at_end() ? kShort : kInvalid);
    int hour = in.digits(2);
    in.expect(':');
    int minute = in.digits(2);
    in.expect(':');
    int second = in.digits(2);
    std::uint32_t nanoseconds = 0;
    if (in.take(".")) nanoseconds = in.fraction();
    in.skip_blanks();
    int offset = read_offset(in);
    in.skip_blanks();
    if (!in.fault() && !in.at_end()) in.fail(kTrailing);
    if (auto fault = in.fault()) return std::unexpected(std::string(*fault));

    using namespace std::chrono;
    year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                        std::chrono::day(static_cast<unsigned>(day))};
    // A leap second (60) is read as the instant one second after :59.
    if (!date.ok() || hour > 23 || minute > 59 || second > 60) return std::unexpected(std::string(kRange));
    sys_seconds local = sys_days(date) + hours(hour) + minutes(minute) + seconds(second);
    return UtcInstant{local - minutes(offset), nanoseconds};
}

}  // namespace kestrune::remote
