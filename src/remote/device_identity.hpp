// The credential entries of the service client, and the lock that keeps the
// device's id and secret a pair.
#pragma once

#include <mutex>
#include <string_view>

#include "core/result.hpp"

namespace kestrune::remote {

inline constexpr std::string_view kUnauthSessionUser = "unauth_session_id";
inline constexpr std::string_view kAuthSessionUser = "auth_session_id";
inline constexpr std::string_view kDeviceIdUser = "device_id";
inline constexpr std::string_view kDeviceSecretUser = "device_secret";

// Taken by a registration from its request until its pair is stored, and by
// an upload while it reads the pair, so that an upload always signs with an
// id and secret that one accepted registration stored together.
std::mutex& device_identity_mutex();

// Stores the secret, then the id. If the id cannot be written, the secret
// entry is put back as it was: its old text, or no entry when there was none
// or it could not be read. The caller holds device_identity_mutex(). The
// error is the failed write's own text.
Status store_device_pair(std::string_view device_id, std::string_view device_secret);

}  // namespace kestrune::remote
