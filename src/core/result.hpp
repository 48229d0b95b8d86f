// Errors are values: every fallible call returns Result<T>.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <utility>

namespace kestrune {

// An error prints as its own message alone; an error that adds context to
// another keeps that one as its cause, so nothing is lost when it is wrapped.
struct Error {
    std::string message;
    std::shared_ptr<const Error> cause;

    Error() = default;
    explicit Error(std::string text) : message(std::move(text)) {}
    Error(std::string text, Error inner)
        : message(std::move(text)), cause(std::make_shared<const Error>(std::move(inner))) {}

    const std::string& text() const { return message; }
};

template <class T>
using Result = std::expected<T, Error>;

using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) {
    return std::unexpected<Error>(Error(std::move(message)));
}

inline std::unexpected<Error> fail(std::string message, Error cause) {
    return std::unexpected<Error>(Error(std::move(message), std::move(cause)));
}

inline std::unexpected<Error> fail(Error error) {
    return std::unexpected<Error>(std::move(error));
}

}  // namespace kestrune
