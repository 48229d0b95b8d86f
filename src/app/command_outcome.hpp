// What a command body gives back: its answer now, or work that must run on
// the runtime's pool for blocking work and whose value is then the answer.
#pragma once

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

class CommandOutcome {
public:
    CommandOutcome(CommandResult result) : result_(std::move(result)) {}

    // The task hands `work` to the blocking pool and returns; the answer is
    // sent when the work ends, so no worker thread waits for it.
    static CommandOutcome on_blocking_pool(BlockingCommandWork work) {
        CommandOutcome outcome;
        outcome.work_ = std::move(work);
        return outcome;
    }

    bool is_ready() const { return result_.has_value(); }
    CommandResult take_result() && { return std::move(*result_); }
    BlockingCommandWork take_work() && { return std::move(work_); }

private:
    CommandOutcome() = default;

    std::optional<CommandResult> result_;
    BlockingCommandWork work_;
};

}  // namespace kestrune
