// The secrets kept in the system's credential store: generic credentials
// named "{user}.{service}" holding their text as UTF-16LE.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/encoding.hpp"
#include "core/result.hpp"

namespace kestrune {

inline constexpr std::string_view kCredentialService = "Kestrune";
inline constexpr std::string_view kDatabaseKeyUser = "db_encryption";
inline constexpr std::size_t kDatabaseKeyLength = 32;

// The stored key's bytes (kept as padded standard Base64 text), created from
// the system's random generator when there is no entry. Creation is
// serialised in the process and the entry is read again under that lock, so
// racing callers all end up with the one stored key. The caller wipes the
// bytes when done.
Result<Bytes> get_or_create_key(std::string_view service, std::string_view user, std::size_t length);

// The entry's text; absent when there is none or it cannot be read.
std::optional<std::string> read_credential_string(std::string_view service, std::string_view user);

// Creates or replaces the entry.
Status write_credential_string(std::string_view service, std::string_view user, std::string_view value);

// The entry's text, or none when there is no entry; unlike
// read_credential_string, a store that cannot be read is an error, for
// callers that must tell the two apart.
Result<std::optional<std::string>> read_credential_entry(std::string_view service, std::string_view user);

// Deletes the entry, silently; no entry is no error.
Status delete_credential(std::string_view service, std::string_view user);

}  // namespace kestrune
