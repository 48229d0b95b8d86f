// What a command body gives back: its answer now, or work that must run on
// the runtime's pool for blocking work and whose value is then the answer.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace kestrune {

// A command's JSON value, or its error text as the page receives it.
using CommandResult = std::expected<nlohmann::json, std::string>;

using BlockingCommandWork = std::move_only_function<CommandResult()>;

// A success already written as JSON text, for answers whose members keep a
// fixed order that a JSON value (which sorts its keys) would lose.
struct JsonText {
    std::string text;
};

class CommandOutcome {
public:
    CommandOutcome(CommandResult result) : result_(std::move(result)) {}
    CommandOutcome(JsonText text) : json_text_(std::move(text.text)) {}

    // The task hands `work` to the blocking pool and returns; the answer is
    // sent when the work ends, so no worker thread waits for it.
    static CommandOutcome on_blocking_pool(BlockingCommandWork work) {
        CommandOutcome outcome;
        outcome.work_ = std::move(work);
        return outcome;
    }

    // As on_blocking_pool, for work that must have a thread of the pool by
    // `deadline`: work still queued then never runs, and the error text
    // `overdue` is the answer, at the deadline.
    static CommandOutcome on_blocking_pool_until(std::chrono::steady_clock::time_point deadline,
                                                 BlockingCommandWork work, std::string overdue) {
        CommandOutcome outcome = on_blocking_pool(std::move(work));
        outcome.deadline_ = deadline;
        outcome.overdue_ = std::move(overdue);
        return outcome;
    }

    bool is_ready() const { return result_.has_value(); }
    bool has_json_text() const { return json_text_.has_value(); }
    std::string take_json_text() && { return std::move(*json_text_); }
    CommandResult take_result() && { return std::move(*result_); }
    BlockingCommandWork take_work() && { return std::move(work_); }
    std::optional<std::chrono::steady_clock::time_point> deadline() const { return deadline_; }
    std::string take_overdue() && { return std::move(overdue_); }

private:
    CommandOutcome() = default;

    std::optional<CommandResult> result_;
    std::optional<std::string> json_text_;
    BlockingCommandWork work_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    std::string overdue_;
};

}  // namespace kestrune
