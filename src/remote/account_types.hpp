// The records of the service's sign-in and registration replies. They are
// read leniently: members in any order, unknown keys skipped, a record also
// given as an array of its members in declared order. A reading yields the
// whole record or the one-line text of its first fault.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_decode.hpp"
#include "remote/rfc3339.hpp"

namespace kestrune::remote {

enum class MemberRole { Owner, Admin, Member, Viewer };
enum class AccountType { Host, Partner, Enterprise, Business, Prosumer, Personal };
enum class AccountStatus { Pending, Active, Delinquent, Disabled, Purged };
enum class IdentityStatus { Unverified, Verified, Disabled };

struct Identity {
    std::string id;
    IdentityStatus status{};
    std::string email;
    std::optional<std::string> stripeCustomerId;
    std::optional<nlohmann::json> preferences;
    UtcInstant createdAt;
    UtcInstant updatedAt;
    std::optional<UtcInstant> deletedAt;
};

struct Account {
    std::string id;
    std::string ownerId;
    AccountType type{};
    AccountStatus status{};
    std::int32_t membersUsed = 0;
    std::int32_t membersMax = 0;
    std::int32_t devicesUsed = 0;
    std::int32_t devicesMax = 0;
    std::optional<std::vector<std::string>> entitlements;
    std::optional<nlohmann::json> preferences;
    UtcInstant createdAt;
    UtcInstant updatedAt;
    std::optional<UtcInstant> deletedAt;
};

struct Member {
    std::string id;
    MemberRole role{};
    std::string identityId;
    std::string accountId;
    UtcInstant createdAt;
    UtcInstant updatedAt;
    std::optional<UtcInstant> deletedAt;
};

// The keys are "Account", "Member" and "Entitlements".
struct ActiveContext {
    Account account;
    Member member;
    std::optional<std::vector<std::string>> entitlements;
};

// The keys are "Identity", "Accounts" and "Active".
struct AuthSessionPayload {
    Identity identity;
    std::vector<Account> accounts;
    std::optional<ActiveContext> active;
};

struct UnauthSessionData {
    std::string unauthSessionID;
    std::string DUMBFUCKERY;
};

struct UnauthResponse {
    bool success = false;
    std::uint16_t status = 0;
    UnauthSessionData body;
};

struct AuthResponseData {
    std::string authSessionID;
    AuthSessionPayload payload;
};

struct AuthResponse {
    bool success = false;
    std::uint16_t status = 0;
    AuthResponseData body;
};

struct DeviceRegisterBody {
    std::string deviceId;
};

struct DeviceRegisterResponse {
    bool success = false;
    DeviceRegisterBody body;
};

Decoded<UnauthResponse> read_unauth_response(const nlohmann::json& value);
Decoded<AuthResponse> read_auth_response(const nlohmann::json& value);
Decoded<DeviceRegisterResponse> read_device_register_response(const nlohmann::json& value);

}  // namespace kestrune::remote
