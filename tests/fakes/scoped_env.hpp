// Sets or unsets an environment variable for the life of the object.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace kestrune::testing {

class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        set(value);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() { set(old_); }

private:
    void set(const std::optional<std::string>& value) {
#ifdef _WIN32
        // The C runtime keeps a copy of its own; the program reads the
        // process environment through the Windows calls.
        ::_putenv_s(name_.c_str(), value ? value->c_str() : "");
        ::SetEnvironmentVariableA(name_.c_str(), value ? value->c_str() : nullptr);
#else
        if (value)
            ::setenv(name_.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
#endif
    }

    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace kestrune::testing
