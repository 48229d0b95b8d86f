// Takes each invocation that the shell does not route to a plugin, matches
// its name exactly against a command table and starts the command as a task.
#pragma once

#include <string>
#include <string_view>

#include "app/command_table.hpp"
#include "app/invocation.hpp"
#include "core/task_runtime.hpp"

namespace kestrune {

class Dispatcher {
public:
    // Both must outlive every task the dispatcher starts.
    Dispatcher(TaskRuntime& runtime, const CommandTable& table) : runtime_(runtime), table_(table) {}

    // True: the invocation was moved into a task, which answers it later.
    // False: no command has that name (byte for byte); the invocation is left
    // untouched for the shell to reject with "Command {command} not found".
    bool dispatch(Invocation& invocation) const;

private:
    TaskRuntime& runtime_;
    const CommandTable& table_;
};

// The shell's text for a declined name: "Command {command} not found".
std::string command_not_found_text(std::string_view command);

// The process's dispatcher: the built-in command table on the shared runtime.
bool invoke_handler(Invocation& invocation);

}  // namespace kestrune
