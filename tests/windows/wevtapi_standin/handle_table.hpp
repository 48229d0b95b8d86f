// The objects behind the stand-in's handles. A handle is valid from the call
// that returns it until EvtClose; any other value, or a handle of another
// kind than the call takes, fails with ERROR_INVALID_HANDLE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "evt_api.hpp"
#include "injected_faults.hpp"

namespace standin {

struct Object {
    virtual ~Object() = default;
};

struct ChannelEnum final : Object {
    std::vector<std::wstring> names;
    std::size_t next = 0;
};

struct Query final : Object {
    std::wstring channel;
    std::filesystem::path folder;
    std::vector<std::int64_t> ids;  // in the order the query hands them out
    std::size_t next = 0;
    std::uint32_t batches = 0;  // EvtNext calls so far
    ChannelFaults faults;
};

struct Event final : Object {
    std::wstring xml;  // with its terminating NUL
};

struct Log final : Object {
    std::vector<std::int64_t> ids;
};

// Takes the object and hands out its handle.
EvtHandle open_handle(std::unique_ptr<Object> object);

// Ends a handle; false when it was not open.
bool close_handle(EvtHandle handle);

std::size_t open_handle_count();

// The object of an open handle; nullptr otherwise.
Object* find_object(EvtHandle handle);

// The object of an open handle of kind T; nullptr otherwise.
template <class T>
T* find_handle(EvtHandle handle) {
    return dynamic_cast<T*>(find_object(handle));
}

}  // namespace standin
