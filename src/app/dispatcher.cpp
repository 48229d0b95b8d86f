#include "app/dispatcher.hpp"

#include <memory>
#include <utility>

#include "database/spine/memory_after_work.hpp"

namespace kestrune {

namespace {

// Decodes the arguments, runs the body and answers, all inside the task.
void run_command(TaskRuntime& runtime, const CommandHandler& handler, Invocation& invocation) {
    CommandOutcome outcome = [&]() -> CommandOutcome {
        try {
            return handler(invocation);
        } catch (...) {
            return CommandResult(std::unexpected(abnormal_end_text(std::current_exception())));
        }
    }();
    if (outcome.has_json_text()) {
        invocation.respond.resolve_json_text(std::move(outcome).take_json_text());
        return;
    }
    if (outcome.is_ready()) {
        invocation.respond.answer(std::move(outcome).take_result());
        return;
    }
    // Work with a deadline is answered either by itself or, still queued at
    // its deadline, by its overdue text: never both.
    auto respond = std::make_shared<Responder>(std::move(invocation.respond));
    auto answer = [respond](std::expected<CommandResult, std::string> done) {
        // An abnormal end of the work is answered with the runtime's text.
        respond->answer(done ? std::move(*done) : CommandResult(std::unexpected(done.error())));
        // Page queries sort, read and write out much in bursts.
        release_memory_after_work();
    };
    const auto deadline = outcome.deadline();
    if (!deadline) {
        runtime.spawn_blocking(std::move(outcome).take_work(), std::move(answer));
        return;
    }
    runtime.spawn_blocking_until(*deadline, std::move(outcome).take_work(), std::move(answer),
                                 [respond, overdue = std::move(outcome).take_overdue()] { respond->reject(overdue); });
}

}  // namespace

bool Dispatcher::dispatch(Invocation& invocation) const {
    for (const CommandEntry& entry : table_) {
        if (entry.name != invocation.command) continue;  // exact bytes, lengths first
        runtime_.spawn([&runtime = runtime_, handler = entry.handler, invocation = std::move(invocation)]() mutable {
            run_command(runtime, handler, invocation);
        });
        return true;
    }
    return false;
}

std::string command_not_found_text(std::string_view command) {
    return "Command " + std::string(command) + " not found";
}

bool invoke_handler(Invocation& invocation) {
    static const Dispatcher dispatcher(TaskRuntime::shared(), command_table());
    return dispatcher.dispatch(invocation);
}

}  // namespace kestrune
