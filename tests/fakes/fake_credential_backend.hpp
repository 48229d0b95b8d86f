// An in-memory credential store with injectable failures.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/utf16.hpp"
#include "platform/credential_backend.hpp"

namespace kestrune::testing {

// One mutex guards the entries, the counters and the fault settings, so a test may change them
// while another thread uses the store. Names are kept in UTF-16; the helpers for tests take UTF-8
// and convert.
class FakeCredentialBackend final : public platform::CredentialBackend {
public:
    enum class ReadFault { None, NoAccess, StoreFailure };

    platform::CredentialReadResult read(std::u16string_view target_name) override {
        std::unique_lock lock(mutex_);
        // Counted before the fault check, so failed reads are in reads() too.
        ++reads_;
        if (read_fault_ == ReadFault::NoAccess)
            return {platform::CredentialReadStatus::NoAccess, {}, 1312, u"A specified logon session does not exist."};
        if (read_fault_ == ReadFault::StoreFailure)
            return {platform::CredentialReadStatus::Failed, {}, 1783, u"The stub received bad data.\r\n"};
        auto found = entries_.find(std::u16string(target_name));
        if (found == entries_.end()) return {platform::CredentialReadStatus::NotFound, {}, 1168, u"Element not found."};
        return {platform::CredentialReadStatus::Found, found->second.blob, 0, {}};
    }

    platform::CredentialWriteResult write(const platform::CredentialRecord& record) override {
        // The hook is copied under the lock and called after it is released. It may then use this
        // store itself, which would otherwise lock the non-recursive mutex twice. It runs before
        // the failure check, so it also runs for writes that fail.
        std::function<void()> hook;
        {
            std::lock_guard lock(mutex_);
            hook = before_write_;
        }
        if (hook) hook();
        std::lock_guard lock(mutex_);
        // writes_ counts successes only, so writes_ + 1 is the number this write would get.
        // Clearing the armed number makes that failure happen once, and since writes_ + 1 is at
        // least 1, a cleared 0 matches no write.
        if (fail_writes_ || fail_write_number_ == writes_ + 1) {
            fail_write_number_ = 0;
            return {false, 112, u"There is not enough space on the disk."};
        }
        ++writes_;
        entries_[record.target_name] = record;
        return {true, 0, {}};
    }

    // Shares the counter and the failures with write, but does not run the hook. Removing a name
    // that is not there succeeds and still counts as a write.
    platform::CredentialWriteResult remove(std::u16string_view target_name) override {
        std::lock_guard lock(mutex_);
        if (fail_writes_ || fail_write_number_ == writes_ + 1) {
            fail_write_number_ = 0;
            return {false, 112, u"There is not enough space on the disk."};
        }
        ++writes_;
        entries_.erase(std::u16string(target_name));
        return {true, 0, {}};
    }

    void set_read_fault(ReadFault fault) {
        std::lock_guard lock(mutex_);
        read_fault_ = fault;
    }
    void set_fail_writes(bool fail) {
        std::lock_guard lock(mutex_);
        fail_writes_ = fail;
    }
    // Only the write (or removal) after the next `writes_from_now` successful
    // ones fails, once: 0 fails the very next one.
    void fail_one_write_after(int writes_from_now) {
        std::lock_guard lock(mutex_);
        // With 3 writes done and writes_from_now at 2, the number is 6: writes 4 and 5 succeed and
        // the next one fails.
        fail_write_number_ = writes_ + writes_from_now + 1;
    }
    // Runs at the start of every write, outside the store's lock.
    void set_before_write(std::function<void()> hook) {
        std::lock_guard lock(mutex_);
        before_write_ = std::move(hook);
    }

    // Stores a text entry as the system would (UTF-16LE blob).
    void put_text(std::string_view target_name, std::string_view text) {
        std::string bytes = utf8_to_utf16le_bytes(text);
        put_blob(target_name, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }
    // Stores raw bytes, for content that is not valid UTF-16LE.
    void put_blob(std::string_view target_name, std::vector<std::uint8_t> blob) {
        std::lock_guard lock(mutex_);
        // Creates the entry or changes the one there, leaving its other fields as they were. It
        // skips the hook and the failures and does not count as a write.
        auto& entry = entries_[utf8_to_utf16(target_name)];
        entry.target_name = utf8_to_utf16(target_name);
        entry.blob = std::move(blob);
    }
    std::optional<platform::CredentialRecord> record(std::string_view target_name) const {
        std::lock_guard lock(mutex_);
        auto found = entries_.find(utf8_to_utf16(target_name));
        if (found == entries_.end()) return std::nullopt;
        return found->second;
    }
    std::optional<std::string> text(std::string_view target_name) const {
        // Takes no lock here, because record() locks the same mutex. A missing entry and a blob
        // that does not decode both give nullopt.
        auto entry = record(target_name);
        if (!entry) return std::nullopt;
        auto decoded = utf16le_bytes_to_utf8(entry->blob);
        if (!decoded) return std::nullopt;
        return *decoded;
    }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }
    int writes() const {
        std::lock_guard lock(mutex_);
        return writes_;
    }
    int reads() const {
        std::lock_guard lock(mutex_);
        return reads_;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::u16string, platform::CredentialRecord> entries_;
    ReadFault read_fault_ = ReadFault::None;
    bool fail_writes_ = false;
    int fail_write_number_ = 0;  // the count of writes_ whose write fails; 0: none
    std::function<void()> before_write_;
    int reads_ = 0;
    int writes_ = 0;
};

}  // namespace kestrune::testing
