/*
 * Puts a page query's bounds on a connection for the life of one ScopedPageQueryLimits and words
 * the failures they cause. The constructor lowers the engine's length limits, starts the
 * connection's clock and installs a progress handler that polls it; the destructor undoes these.
 * When a statement fails, explain() combines the engine's error code with the state of the clock,
 * the memory bound and the temporary file bound to name the limit that was met.
 */
#include "database/page_query/page_query_limits.hpp"

#include <fmt/format.h>

#include "core/process_setting.hpp"
#include "database/page_query/deadline_collations.hpp"
#include "database/page_query/linear_text_functions.hpp"
#include "database/page_query/oversized_stored_value.hpp"
#include "database/page_query/pattern_functions.hpp"
#include "database/spine/sqlcipher.hpp"

namespace kestrune {
namespace {

// The handler reads the clock once per this many virtual-machine steps:
// often enough to stop within milliseconds, rarely enough to cost nothing.
constexpr int kStepsPerClockRead = 1000;

// How the text of a query stopped at its deadline begins (deadline_text).
constexpr std::string_view kStoppedAtDeadline = "the query ran longer than ";

// How the text of a query past its temporary files' bound begins.
constexpr std::string_view kTempFilesTooLarge = "the query's temporary files are larger than ";

// The engine's text for a pattern over the limit.
constexpr std::string_view kPatternTooLong = "LIKE or GLOB pattern too complex";

}  // namespace

PageQueryLimits page_query_limits() {
    return process_setting<PageQueryLimits>().get();
}

void set_page_query_limits(const PageQueryLimits& limits) {
    process_setting<PageQueryLimits>().set(limits);
}

// Recognises the error by the start of its message, which deadline_text() builds from the same
// constant, so the wording can change in one place only.
bool stopped_at_deadline(const Error& error) { return error.message.starts_with(kStoppedAtDeadline); }

bool stopped_at_temp_file_bound(const Error& error) { return error.message.starts_with(kTempFilesTooLarge); }

// Whole seconds are shortened, others kept exact: 2000 ms gives "2 s", 1500 ms gives "1500 ms".
std::string duration_text(std::chrono::milliseconds duration) {
    if (duration.count() % 1000 == 0) return fmt::format("{} s", duration.count() / 1000);
    return fmt::format("{} ms", duration.count());
}

// Uses the largest unit that divides the size evenly, so nothing is rounded: 1,048,576 gives "1
// MiB", but 1536 gives "1536 bytes". Zero is divisible by every unit and is kept out of them to
// read "0 bytes".
std::string size_text(std::size_t bytes) {
    if (bytes != 0 && bytes % (std::size_t{1} << 30) == 0) return fmt::format("{} GiB", bytes >> 30);
    if (bytes != 0 && bytes % (1u << 20) == 0) return fmt::format("{} MiB", bytes >> 20);
    if (bytes != 0 && bytes % (1u << 10) == 0) return fmt::format("{} KiB", bytes >> 10);
    return fmt::format("{} bytes", bytes);
}

// sqlite3_limit() sets the new limit and returns the old one, which the destructor puts back.
// `memory_` is given `stop_at_`, so `stop_at_` must stay declared before it in the class.
ScopedPageQueryLimits::ScopedPageQueryLimits(sqlite3* db, const PageQueryLimits& limits)
    : db_(db),
      limits_(limits),
      clock_(page_query_clock(db)),
      stop_at_(PageQueryClock::Clock::now() + limits.deadline),
      previous_length_limit_(sqlite3_limit(db, SQLITE_LIMIT_LENGTH, limits.value_bytes)),
      previous_like_pattern_limit_(sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, limits.like_pattern_bytes)),
      memory_(limits.memory_bytes, stop_at_),
      temp_files_(static_cast<std::int64_t>(limits.temp_file_bytes)) {
    if (clock_ == nullptr) {
        // Stops every statement at its first chance (and check_in_time fails
        // one that ended before it).
        sqlite3_progress_handler(db_, 1, [](void*) { return 1; }, nullptr);
        return;
    }
    use_linear_text_functions(db_);
    use_pattern_functions(db_, *clock_);
    use_deadline_collations(db_, *clock_);
    // The clock has to run before the handler polls it: passed() is false on a clock that is not
    // running.
    clock_->start(stop_at_);
    sqlite3_progress_handler(db_, kStepsPerClockRead, &ScopedPageQueryLimits::on_progress, this);
}

// The handler goes first because it holds a pointer to this object. After finish() the clock's
// spend() returns false at once, so work outside a page query is not stopped.
ScopedPageQueryLimits::~ScopedPageQueryLimits() {
    sqlite3_progress_handler(db_, 0, nullptr, nullptr);
    if (clock_ != nullptr) clock_->finish();
    sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, previous_length_limit_);
    sqlite3_limit(db_, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, previous_like_pattern_limit_);
}

int ScopedPageQueryLimits::on_progress(void* self) {
    return static_cast<ScopedPageQueryLimits*>(self)->clock_->passed() ? 1 : 0;  // non-zero interrupts the statement
}

std::string ScopedPageQueryLimits::deadline_text() const {
    return fmt::format("{}{} and was stopped", kStoppedAtDeadline, duration_text(limits_.deadline));
}

// Looks at the last reading and does not read the clock itself. It must be called while this
// object lives, since a finished clock no longer reports that it was stopped.
Status ScopedPageQueryLimits::check_in_time() const {
    if (clock_ == nullptr) return fail(sqlite3_errstr(SQLITE_NOMEM));
    if (clock_->stopped()) return fail(deadline_text());
    return {};
}

// Must be called before anything else runs on the connection, as the next call may replace the
// error code. The deadline is tested first, so a query that met it is reported so whatever code
// the engine gave. An error that fits no bound is returned unchanged; the others keep the engine's
// error as their cause.
Error ScopedPageQueryLimits::explain(Error database_error) const {
    if (clock_ == nullptr) return Error(sqlite3_errstr(SQLITE_NOMEM), std::move(database_error));
    // A bound that failed an allocation or a write the engine got by without
    // did not end the statement.
    const int code = sqlite3_errcode(db_);
    if (clock_->stopped() || (code == SQLITE_NOMEM && memory_.past_deadline()))
        return Error(deadline_text(), std::move(database_error));
    if (code == SQLITE_FULL && temp_files_.reached())
        return Error(fmt::format("{}{}", kTempFilesTooLarge, size_text(limits_.temp_file_bytes)),
                     std::move(database_error));
    if (code == SQLITE_NOMEM && memory_.reached())
        return Error(fmt::format("the query needs more than {} of memory", size_text(limits_.memory_bytes)),
                     std::move(database_error));
    if (database_error.message == kPatternTooLong)
        return Error(fmt::format("a LIKE or GLOB pattern is longer than {}",
                                 size_text(static_cast<std::size_t>(limits_.like_pattern_bytes))),
                     std::move(database_error));
    // Comes after the code was read, because telling a stored value from a built one may run a
    // search on this same connection.
    if (code == SQLITE_TOOBIG)
        return Error(value_too_large_text(db_, static_cast<std::size_t>(limits_.value_bytes)),
                     std::move(database_error));
    return database_error;
}

// An answer of exactly the limit passes. This bounds one query's answer, apart from the budget
// shared by all answers in flight.
Status ScopedPageQueryLimits::check_answer_size(std::size_t answer_bytes) const {
    if (answer_bytes > limits_.answer_bytes)
        return fail(fmt::format("the answer is larger than {}", size_text(limits_.answer_bytes)));
    return {};
}

}  // namespace kestrune
