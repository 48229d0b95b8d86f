/*
 * Keeps the open objects in one map that owns them, with a single mutex around each access. A
 * handle is its object's address, but it is looked up as a key and never dereferenced unchecked. A
 * found pointer lasts only until its handle is closed.
 */
#include "handle_table.hpp"

#include <map>
#include <mutex>

namespace standin {
namespace {

std::mutex& table_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<EvtHandle, std::unique_ptr<Object>>& table() {
    static std::map<EvtHandle, std::unique_ptr<Object>> objects;
    return objects;
}

}  // namespace

EvtHandle open_handle(std::unique_ptr<Object> object) {
    std::lock_guard lock(table_mutex());
    EvtHandle handle = object.get();
    table().emplace(handle, std::move(object));
    return handle;
}

Object* find_object(EvtHandle handle) {
    std::lock_guard lock(table_mutex());
    const auto found = table().find(handle);
    return found == table().end() ? nullptr : found->second.get();
}

bool close_handle(EvtHandle handle) {
    // Declared before the lock, so the object is destroyed after the mutex is released.
    std::unique_ptr<Object> closed;
    std::lock_guard lock(table_mutex());
    const auto found = table().find(handle);
    if (found == table().end()) return false;
    closed = std::move(found->second);
    table().erase(found);
    return true;
}

std::size_t open_handle_count() {
    std::lock_guard lock(table_mutex());
    return table().size();
}

}  // namespace standin
