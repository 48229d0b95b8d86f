/*
 * Turns the parsed JSON of three service replies into typed records. Each record has a decoder
 * whose table pairs a JSON key with a struct member, the function that reads it and whether it
 * must be present; decode_record is then given the table. Decoders nest, from a reply through its
 * body down to strings, numbers, times and enumerations. They stand in order from inner to outer,
 * because a table names its decoders as template arguments and those must be declared already. The
 * read_ functions at the end are the entry points.
 */
#include "remote/account_types.hpp"

namespace kestrune::remote {

namespace {

using nlohmann::json;

// Maps the names in the JSON to the enumerators. The number in the type is the entry count and has
// to be raised along with a new name.
constexpr VariantNames<MemberRole, 4> kMemberRoles{{
    {"OWNER", MemberRole::Owner},
    {"ADMIN", MemberRole::Admin},
    {"MEMBER", MemberRole::Member},
    {"VIEWER", MemberRole::Viewer},
}};

constexpr VariantNames<AccountType, 6> kAccountTypes{{
    {"HOST", AccountType::Host},
    {"PARTNER", AccountType::Partner},
    {"ENTERPRISE", AccountType::Enterprise},
    {"BUSINESS", AccountType::Business},
    {"PROSUMER", AccountType::Prosumer},
    {"PERSONAL", AccountType::Personal},
}};

constexpr VariantNames<AccountStatus, 5> kAccountStatuses{{
    {"PENDING", AccountStatus::Pending},
    {"ACTIVE", AccountStatus::Active},
    {"DELINQUENT", AccountStatus::Delinquent},
    {"DISABLED", AccountStatus::Disabled},
    {"PURGED", AccountStatus::Purged},
}};

constexpr VariantNames<IdentityStatus, 3> kIdentityStatuses{{
    {"UNVERIFIED", IdentityStatus::Unverified},
    {"VERIFIED", IdentityStatus::Verified},
    {"DISABLED", IdentityStatus::Disabled},
}};

// An enumeration read by its names, as a plain function for the field tables.
template <const auto& Names>
auto decode_variant(const json& value) {
    using Variant = typename std::remove_cvref_t<decltype(Names)>::value_type::second_type;
    // The enumeration type is taken from the table's pairs, so a field needs to name only the
    // table: with kMemberRoles, Variant is MemberRole and "ADMIN" reads as MemberRole::Admin.
    return decode_unit_variant<Variant>(value, [](std::string_view name) { return find_variant(Names, name); });
}

Decoded<UtcInstant> decode_time(const json& value) {
    // The type is checked first because get_ref throws on a value that is not a string, whereas a
    // decoder reports faults through its return value.
    if (!value.is_string()) return invalid_type(value, "an RFC 3339 formatted date and time string");
    return read_rfc3339(value.get_ref<const std::string&>());
}

Decoded<std::int32_t> decode_i32(const json& value) { return decode_integer<std::int32_t>(value, "i32"); }
Decoded<std::uint16_t> decode_u16(const json& value) { return decode_integer<std::uint16_t>(value, "u16"); }

Decoded<std::vector<std::string>> decode_texts(const json& value) {
    return decode_sequence<std::string>(value, decode_string);
}

// Keeps the value as it came, whatever its JSON type, so such a member cannot fail on its content.
Decoded<json> any_value(const json& value) { return value; }

// Left undefined, so that an argument that is not a pointer to member stops the build.
template <class>
struct MemberOf;
// Recovers the record type from a pointer to member: &Account::id has the type std::string
// Account::*, which gives Account. The field helpers thus need no separate argument for the
// record.
template <class R, class T>
struct MemberOf<T R::*> {
    using Record = R;
};

// A member that must be present, read by `Decode` into the record's `Member`.
template <auto Member, auto Decode>
constexpr auto required_field(std::string_view key) {
    using Record = typename MemberOf<decltype(Member)>::Record;
    // Member and Decode are template arguments, so the lambda captures nothing and the entry can
    // be a compile-time constant.
    return RecordField<Record>{key, true, [](const json& v, Record& r) { return store(Decode(v), r.*Member); }};
}

// A member that may be absent or null.
template <auto Member, auto Decode>
constexpr auto optional_field(std::string_view key) {
    using Record = typename MemberOf<decltype(Member)>::Record;
    // store_optional gets the raw value and the decoder rather than a decoded result, which leaves
    // it to deal with null before decoding.
    return RecordField<Record>{key, false, [](const json& v, Record& r) { return store_optional(v, r.*Member, Decode); }};
}

Decoded<Identity> decode_identity(const json& value) {
    // The entries follow the member order of the struct. That order counts when a record arrives
    // as an array: position 0 is id, 1 is status, 2 is email. Moving or inserting an entry changes
    // how such arrays read.
    static constexpr RecordField<Identity> fields[] = {
        required_field<&Identity::id, decode_string>("id"),
        required_field<&Identity::status, decode_variant<kIdentityStatuses>>("status"),
        required_field<&Identity::email, decode_string>("email"),
        optional_field<&Identity::stripeCustomerId, decode_string>("stripeCustomerId"),
        optional_field<&Identity::preferences, any_value>("preferences"),
        required_field<&Identity::createdAt, decode_time>("createdAt"),
        required_field<&Identity::updatedAt, decode_time>("updatedAt"),
        optional_field<&Identity::deletedAt, decode_time>("deletedAt"),
    };
    return decode_record<Identity>(value, "Identity", fields);
}

Decoded<Account> decode_account(const json& value) {
    // type and status are required and must match a listed name, so one account of a type missing
    // from kAccountTypes fails the reading of the whole reply.
    static constexpr RecordField<Account> fields[] = {
        required_field<&Account::id, decode_string>("id"),
        required_field<&Account::ownerId, decode_string>("ownerId"),
        required_field<&Account::type, decode_variant<kAccountTypes>>("type"),
        required_field<&Account::status, decode_variant<kAccountStatuses>>("status"),
        required_field<&Account::membersUsed, decode_i32>("membersUsed"),
        required_field<&Account::membersMax, decode_i32>("membersMax"),
        required_field<&Account::devicesUsed, decode_i32>("devicesUsed"),
        required_field<&Account::devicesMax, decode_i32>("devicesMax"),
        optional_field<&Account::entitlements, decode_texts>("entitlements"),
        optional_field<&Account::preferences, any_value>("preferences"),
        required_field<&Account::createdAt, decode_time>("createdAt"),
        required_field<&Account::updatedAt, decode_time>("updatedAt"),
        optional_field<&Account::deletedAt, decode_time>("deletedAt"),
    };
    return decode_record<Account>(value, "Account", fields);
}

Decoded<Member> decode_member(const json& value) {
    // identityId and accountId are read as plain strings; nothing here checks that they refer to
    // the identity or an account of the same reply.
    static constexpr RecordField<Member> fields[] = {
        required_field<&Member::id, decode_string>("id"),
        required_field<&Member::role, decode_variant<kMemberRoles>>("role"),
        required_field<&Member::identityId, decode_string>("identityId"),
        required_field<&Member::accountId, decode_string>("accountId"),
        required_field<&Member::createdAt, decode_time>("createdAt"),
        required_field<&Member::updatedAt, decode_time>("updatedAt"),
        optional_field<&Member::deletedAt, decode_time>("deletedAt"),
    };
    return decode_record<Member>(value, "Member", fields);
}

Decoded<ActiveContext> decode_active_context(const json& value) {
    // Account and member are embedded in full, not referred to by id. This entitlements list is
    // read separately from the one inside the account, and the two are not compared.
    static constexpr RecordField<ActiveContext> fields[] = {
        required_field<&ActiveContext::account, decode_account>("Account"),
        required_field<&ActiveContext::member, decode_member>("Member"),
        optional_field<&ActiveContext::entitlements, decode_texts>("Entitlements"),
    };
    return decode_record<ActiveContext>(value, "ActiveContext", fields);
}

Decoded<std::vector<Account>> decode_accounts(const json& value) {
    return decode_sequence<Account>(value, decode_account);
}

Decoded<AuthSessionPayload> decode_payload(const json& value) {
    // With "Active" absent or null the payload still reads and active stays empty; once present,
    // it must decode in full.
    static constexpr RecordField<AuthSessionPayload> fields[] = {
        required_field<&AuthSessionPayload::identity, decode_identity>("Identity"),
        required_field<&AuthSessionPayload::accounts, decode_accounts>("Accounts"),
        optional_field<&AuthSessionPayload::active, decode_active_context>("Active"),
    };
    return decode_record<AuthSessionPayload>(value, "AuthSessionPayload", fields);
}

Decoded<UnauthSessionData> decode_unauth_data(const json& value) {
    static constexpr RecordField<UnauthSessionData> fields[] = {
        required_field<&UnauthSessionData::unauthSessionID, decode_string>("unauthSessionID"),
        required_field<&UnauthSessionData::DUMBFUCKERY, decode_string>("DUMBFUCKERY"),
    };
    return decode_record<UnauthSessionData>(value, "UnauthSessionData", fields);
}

Decoded<AuthResponseData> decode_auth_data(const json& value) {
    static constexpr RecordField<AuthResponseData> fields[] = {
        required_field<&AuthResponseData::authSessionID, decode_string>("authSessionID"),
        required_field<&AuthResponseData::payload, decode_payload>("payload"),
    };
    return decode_record<AuthResponseData>(value, "AuthResponseData", fields);
}

Decoded<DeviceRegisterBody> decode_register_body(const json& value) {
    static constexpr RecordField<DeviceRegisterBody> fields[] = {
        required_field<&DeviceRegisterBody::deviceId, decode_string>("deviceId"),
    };
    return decode_record<DeviceRegisterBody>(value, "DeviceRegisterBody", fields);
}

}  // namespace

Decoded<UnauthResponse> read_unauth_response(const json& value) {
    // body is required whatever success says, so a reply with only success and status is a fault.
    // The values of those two are stored here, not judged.
    static constexpr RecordField<UnauthResponse> fields[] = {
        required_field<&UnauthResponse::success, decode_bool>("success"),
        required_field<&UnauthResponse::status, decode_u16>("status"),
        required_field<&UnauthResponse::body, decode_unauth_data>("body"),
    };
    return decode_record<UnauthResponse>(value, "UnauthResponse", fields);
}

Decoded<AuthResponse> read_auth_response(const json& value) {
    static constexpr RecordField<AuthResponse> fields[] = {
        required_field<&AuthResponse::success, decode_bool>("success"),
        required_field<&AuthResponse::status, decode_u16>("status"),
        required_field<&AuthResponse::body, decode_auth_data>("body"),
    };
    return decode_record<AuthResponse>(value, "AuthResponse", fields);
}

Decoded<DeviceRegisterResponse> read_device_register_response(const json& value) {
    // There is no status entry, so a status in the reply is skipped as an unknown key. In array
    // form a reply would be [true, ["abc"]]: success, then the body as an array holding deviceId.
    static constexpr RecordField<DeviceRegisterResponse> fields[] = {
        required_field<&DeviceRegisterResponse::success, decode_bool>("success"),
        required_field<&DeviceRegisterResponse::body, decode_register_body>("body"),
    };
    return decode_record<DeviceRegisterResponse>(value, "DeviceRegisterResponse", fields);
}

}  // namespace kestrune::remote
