// A value the whole process shares and tests may replace (a backend, a time
// limit). Reads and writes are guarded by one mutex. The storage is never
// destroyed, so threads still running while the process ends never meet a
// destroyed setting.
#pragma once

#include <mutex>
#include <utility>

namespace kestrune {

template <class T>
class ProcessSetting {
public:
    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }

    // The value, made by `make` on first use while it is still empty.
    template <class Make>
    T get_or_make(Make make) {
        std::lock_guard lock(mutex_);
        if (!value_) value_ = make();
        return value_;
    }

    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

// The one setting of type T for the tag `Tag` (the tag tells apart two
// settings of the same type).
template <class T, class Tag = T>
ProcessSetting<T>& process_setting() {
    static auto* setting = new ProcessSetting<T>;
    return *setting;
}

}  // namespace kestrune
