/*
 * Keeps keys and strings in the platform's credential store and creates a random key on first
 * demand. Every read goes through read_entry and every write through write_entry, which turn text
 * into UTF-16LE bytes and back; keys are additionally base64 text. A read has three outcomes,
 * found, missing or failed, and the public functions differ mainly in how they report them. Only
 * key creation is serialised, by one mutex shared by all entries.
 */
#include "database/spine/credentials.hpp"

#include <mutex>
#include <variant>

#include <fmt/format.h>

#include "core/utf16.hpp"
#include "core/print_line.hpp"
#include "database/spine/wipe.hpp"
#include "platform/credential_backend.hpp"
#include "platform/os_error_text.hpp"
#include "platform/random_source.hpp"

namespace kestrune {

namespace {

using platform::CredentialReadStatus;

// A type of its own, apart from Error, because only a missing entry may lead to a new key; a
// failed read must not.
struct NotFound {};

// What a read of one entry gives: its text, no entry, or why it failed.
using EntryRead = std::variant<std::string, NotFound, Error>;

// User "db" and service "app" give "db.app". Entries are looked up by this text, so another format
// would no longer find the existing ones.
std::string target_name(std::string_view service, std::string_view user) {
    return fmt::format("{}.{}", user, service);
}

// The system's description: its message text and the error code.
std::string describe_system_error(std::uint32_t code, std::u16string_view text) {
    return platform::describe_os_error(utf16_to_utf8_lossy(text), static_cast<long>(code));
}

EntryRead read_entry(std::string_view service, std::string_view user) {
    auto result = platform::credential_backend()->read(utf8_to_utf16(target_name(service, user)));
    switch (result.status) {
        case CredentialReadStatus::Found: {
            // A lone surrogate is an error because replacing it would silently alter the secret.
            // The blob is wiped before the check, so both outcomes clear it.
            auto text = utf16le_bytes_to_utf8(result.blob, LoneSurrogate::Fail);
            wipe(result.blob);
            if (!text) return Error("stored credential is not valid UTF-16: " + text.error().message);
            return std::move(*text);
        }
        case CredentialReadStatus::NotFound:
            return NotFound{};
        case CredentialReadStatus::NoAccess:
            return Error("no access to the credential store for this logon session: " +
                         describe_system_error(result.error_code, result.error_text));
        case CredentialReadStatus::Failed:
            break;
    }
    return Error("credential store failure: " + describe_system_error(result.error_code, result.error_text));
}

// Writes the entry in its fixed stored form; the error is the store's description.
Status write_entry(std::string_view service, std::string_view user, std::string_view value) {
    platform::CredentialRecord record;
    record.target_name = utf8_to_utf16(target_name(service, user));
    record.user_name = utf8_to_utf16(user);
    record.comment = utf8_to_utf16(fmt::format("{} credential for {}", service, user));
    // Both byte copies made here are wiped before the result is looked at; value remains the
    // caller's to wipe.
    std::string blob = utf8_to_utf16le_bytes(value);
    record.blob.assign(blob.begin(), blob.end());
    wipe(blob);
    auto result = platform::credential_backend()->write(record);
    wipe(record.blob);
    if (!result.ok) return fail(describe_system_error(result.error_code, result.error_text));
    return {};
}

// Wipes the caller's text whether or not it decodes. An empty entry is reported as an error
// instead of giving an empty key.
Result<Bytes> decode_key(std::string& text) {
    if (text.empty()) return fail("decoding stored key: the stored key is empty");
    auto bytes = base64_decode(text);
    wipe(text);
    if (!bytes) return fail("decoding stored key: " + bytes.error().message);
    return std::move(*bytes);
}

// The caller holds key_creation_mutex and has found no entry. The key is returned only once it is
// stored: data encrypted under an unstored key could not be opened after a restart.
Result<Bytes> create_key(std::string_view service, std::string_view user, std::size_t length) {
    print_line(stdout, fmt::format("Key not found in OS keyring for service '{}' and name '{}'", service, user));
    Bytes key(length);
    auto random = platform::random_source()->fill(key);
    if (!random.ok) {
        wipe(key);
        return fail("generating random key: " + describe_system_error(random.error_code, random.error_text));
    }
    std::string text = base64_encode(key);
    auto written = write_entry(service, user, text);
    wipe(text);
    if (!written) {
        wipe(key);
        return fail("saving key to OS keyring: " + written.error().message);
    }
    print_line(stdout, fmt::format("Set key in OS keyring for service '{}' and name '{}'", service, user));
    return key;
}

// Allocated and never destroyed, so a detached thread still asking for a key during process exit
// finds a live mutex.
std::mutex& key_creation_mutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}

}  // namespace

Result<Bytes> get_or_create_key(std::string_view service, std::string_view user, std::size_t length) {
    EntryRead entry = read_entry(service, user);
    // Declared outside the branch so that the lock also covers create_key below. When the first
    // read finds the entry, no lock is taken.
    std::unique_lock<std::mutex> creating;
    if (std::holds_alternative<NotFound>(entry)) {
        // Another thread may be creating the key right now: wait for it and
        // look again, so that only one key is ever stored.
        creating = std::unique_lock(key_creation_mutex());
        entry = read_entry(service, user);
    }
    if (auto* text = std::get_if<std::string>(&entry)) return decode_key(*text);
    if (auto* error = std::get_if<Error>(&entry)) return fail(std::move(*error));
    return create_key(service, user, length);
}

// A failed read looks like a missing entry here; read_credential_entry tells the two apart.
std::optional<std::string> read_credential_string(std::string_view service, std::string_view user) {
    EntryRead entry = read_entry(service, user);
    if (auto* text = std::get_if<std::string>(&entry)) return std::move(*text);
    return std::nullopt;
}

Status write_credential_string(std::string_view service, std::string_view user, std::string_view value) {
    if (auto written = write_entry(service, user, value); !written)
        return fail("saving string to OS keyring: " + written.error().message);
    print_line(stdout, fmt::format("Set string in OS keyring for service '{}' and name '{}'", service, user));
    return {};
}

Result<std::optional<std::string>> read_credential_entry(std::string_view service, std::string_view user) {
    EntryRead entry = read_entry(service, user);
    if (auto* text = std::get_if<std::string>(&entry)) return std::optional<std::string>(std::move(*text));
    if (auto* error = std::get_if<Error>(&entry)) return fail(std::move(*error));
    return std::optional<std::string>();
}

// Once a key's entry is removed, the next get_or_create_key for it makes a different key, which
// does not open files encrypted under the old one.
Status delete_credential(std::string_view service, std::string_view user) {
    auto result = platform::credential_backend()->remove(utf8_to_utf16(target_name(service, user)));
    if (!result.ok) return fail("deleting string from OS keyring: " + describe_system_error(result.error_code, result.error_text));
    return {};
}

}  // namespace kestrune
