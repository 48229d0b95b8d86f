#include "app/dispatcher.hpp"

#include <utility>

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
    runtime.spawn_blocking(std::move(outcome).take_work(),
                           [respond = std::move(invocation.respond)](std::expected<CommandResult, std::string> done) mutable {
                               // An abnormal end of the work is answered with the runtime's text.
                               respond.answer(done ? std::move(*done) : CommandResult(std::unexpected(done.error())));
                           });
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
