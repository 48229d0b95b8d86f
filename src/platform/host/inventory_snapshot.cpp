/*
 * Turns the JSON text of a machine inventory into an InventorySnapshot. load_inventory_snapshot
 * finds and reads the file, parse_inventory checks that it holds a JSON object, and read_snapshot
 * walks it from the top, with a read function for each kind of record. These functions reach
 * members through Reader, which carries the path walked so far so that an error can say where it
 * arose. Errors travel up as Result values: the first one returned ends the read, and no partial
 * snapshot comes back.
 */
#include "platform/host/inventory_snapshot.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/encoding.hpp"
#include "core/json_describe.hpp"
#include "core/utf16.hpp"
#include "platform/startup_sources.hpp"

namespace kestrune::platform::host {
namespace {

using nlohmann::json;

// Member reads that name the offending member, e.g.
// "services[3].state: invalid type: string \"4\", expected an integer".
class Reader {
public:
    // Keeps a reference to the JSON value, not a copy, so the document must outlive its readers.
    // parse_inventory holds it in a local until read_snapshot returns.
    Reader(const json& value, std::string where) : value_(value), where_(std::move(where)) {}

    // A missing or null member reads as an empty object, so lookups in it give their defaults. A
    // document without task_root thus still yields a readable root folder with no tasks.
    Result<Reader> object(std::string_view key) const {
        auto it = value_.find(key);
        // Static because the returned Reader refers to it after this call ends; an ordinary local
        // would leave that reference dangling.
        static const json empty = json::object();
        if (it == value_.end() || it->is_null()) return Reader(empty, path(key));
        if (!it->is_object()) return type_error(*it, path(key), "a map");
        return Reader(*it, path(key));
    }
    // Missing and null both give an empty list. The elements' own types are not checked here: find
    // on a JSON value that is not an object returns end, so an element such as 5 reads as an
    // object without members.
    Result<std::vector<Reader>> array(std::string_view key) const {
        auto it = value_.find(key);
        std::vector<Reader> items;
        if (it == value_.end() || it->is_null()) return items;
        std::string where = path(key);
        if (!it->is_array()) return type_error(*it, where, "a sequence");
        for (std::size_t i = 0; i < it->size(); ++i)
            items.emplace_back((*it)[i], fmt::format("{}[{}]", where, i));
        return items;
    }
    // A required string: unlike the other typed reads, it fails on a missing member and treats
    // null as a wrong type.
    Result<std::u16string> text(std::string_view key) const {
        auto it = value_.find(key);
        if (it == value_.end()) return fail(fmt::format("{}: missing field `{}`", where_, key));
        if (!it->is_string()) return type_error(*it, path(key), "a string");
        return utf8_to_utf16(it->get_ref<const std::string&>());
    }
    Result<std::optional<std::u16string>> optional_text(std::string_view key) const {
        auto it = value_.find(key);
        if (it == value_.end() || it->is_null()) return std::optional<std::u16string>();
        auto value = text(key);
        if (!value) return fail(value.error());
        return std::optional<std::u16string>(std::move(*value));
    }
    // Gives the fallback for a missing or null member. A number written as 4.0 is stored as
    // floating point, so it is a type error although its value is whole.
    template <class Integer>
    Result<Integer> integer(std::string_view key, Integer fallback) const {
        auto it = value_.find(key);
        if (it == value_.end() || it->is_null()) return fallback;
        if (!it->is_number_integer()) return type_error(*it, path(key), "an integer");
        // The parser stores non-negative whole numbers as unsigned and negative ones as signed
        // 64-bit values, so each kind is compared in its own form before narrowing. For a
        // uint32_t, 4294967296 exceeds the maximum by one and -1 is below 0; both are reported
        // instead of wrapping.
        if (it->is_number_unsigned() ? it->get<std::uint64_t>() > std::numeric_limits<Integer>::max()
                                     : (it->get<std::int64_t>() < std::numeric_limits<Integer>::min() ||
                                        it->get<std::int64_t>() > std::numeric_limits<Integer>::max()))
            return fail(fmt::format("{}: {} is out of range", path(key), describe_json_value(*it)));
        return it->get<Integer>();
    }
    Result<double> number(std::string_view key, double fallback) const {
        auto it = value_.find(key);
        if (it == value_.end() || it->is_null()) return fallback;
        if (!it->is_number()) return type_error(*it, path(key), "a number");
        return it->get<double>();
    }
    Result<bool> boolean(std::string_view key, bool fallback) const {
        auto it = value_.find(key);
        if (it == value_.end() || it->is_null()) return fallback;
        if (!it->is_boolean()) return type_error(*it, path(key), "a boolean");
        return it->get<bool>();
    }
    bool has(std::string_view key) const { return value_.contains(key); }
    const json& value() const { return value_; }
    const std::string& where() const { return where_; }

private:
    // An empty where_ marks the document root, so a top-level key stands alone, without a leading
    // dot; below it, "task_root" and "tasks" join to "task_root.tasks".
    std::string path(std::string_view key) const {
        return where_.empty() ? std::string(key) : fmt::format("{}.{}", where_, key);
    }
    static std::unexpected<Error> type_error(const json& value, const std::string& where,
                                             std::string_view expected) {
        return fail(fmt::format("{}: invalid type: {}, expected {}", where, describe_json_value(value), expected));
    }

    const json& value_;
    std::string where_;
};

Result<DeviceRecord> read_device(const Reader& r) {
    static constexpr std::pair<std::string_view, DeviceProperty> kProperties[] = {
        {"friendly_name", DeviceProperty::FriendlyName}, {"device_desc", DeviceProperty::DeviceDesc},
        {"mfg", DeviceProperty::Mfg}, {"class", DeviceProperty::Class}, {"service", DeviceProperty::Service}};
    DeviceRecord device;
    auto id = r.optional_text("instance_id");
    if (!id) return fail(id.error());
    device.instance_id = std::move(*id);
    for (const auto& [key, property] : kProperties) {
        auto value = r.optional_text(key);
        if (!value) return fail(value.error());
        // A missing or null property gets no map entry and so stays absent. An empty string does
        // get one, holding the two zero bytes of its terminator.
        if (*value) device.properties[property] = registry_string_bytes(**value);
    }
    auto present = r.boolean("present", true);
    if (!present) return fail(present.error());
    device.present = *present;
    return device;
}

Result<std::uint32_t> service_type(const Reader& r) {
    auto name = r.optional_text("type");
    if (!name) return fail(name.error());
    if (!*name || **name == u"own_process") return kServiceOwnProcess;
    if (**name == u"share_process") return kServiceShareProcess;
    if (**name == u"kernel_driver") return kServiceKernelDriver;
    if (**name == u"file_system_driver") return kServiceFileSystemDriver;
    // Indexing a const JSON object requires the key to exist. It does here, because the name
    // compared above was read from it as a string.
    return fail(fmt::format("{}.type: unknown service type \"{}\", expected one of own_process, share_process, "
                            "kernel_driver, file_system_driver",
                            r.where(), r.value()["type"].get<std::string>()));
}

Result<ServiceRecord> read_service(const Reader& r) {
    ServiceRecord service;
    auto name = r.text("name");
    auto display_name = r.text("display_name");
    auto type = service_type(r);
    auto group = r.optional_text("group");
    auto state = r.integer<std::uint32_t>("state", 1);
    auto process_id = r.integer<std::uint32_t>("process_id", 0);
    auto readable = r.boolean("config_readable", true);
    auto start_type = r.integer<std::uint32_t>("start_type", 3);
    auto account = r.optional_text("account");
    auto binary_path = r.optional_text("binary_path");
    // Holds one pointer per member, null where the read worked, and returns the first error in
    // this order: with a bad state and a bad account, the message is about state. A member read
    // above must be listed here too, because the code below dereferences the results unchecked.
    for (const Error* error : {name ? nullptr : &name.error(), display_name ? nullptr : &display_name.error(),
                               type ? nullptr : &type.error(), group ? nullptr : &group.error(),
                               state ? nullptr : &state.error(), process_id ? nullptr : &process_id.error(),
                               readable ? nullptr : &readable.error(), start_type ? nullptr : &start_type.error(),
                               account ? nullptr : &account.error(), binary_path ? nullptr : &binary_path.error()})
        if (error) return fail(*error);
    service.name = std::move(*name);
    service.display_name = std::move(*display_name);
    service.service_type = *type;
    service.group = group->value_or(u"");
    service.current_state = *state;
    service.process_id = *process_id;
    // With config_readable false the config stays nullopt and the three settings are dropped,
    // though a wrong type in one of them has already failed the read.
    if (*readable) service.config = ServiceConfig{*start_type, std::move(*account), std::move(*binary_path)};
    return service;
}

Result<TaskRecord> read_task(const Reader& r) {
    auto name = r.text("name");
    auto state = r.integer<std::int32_t>("state", 3);
    auto enabled = r.boolean("enabled", true);
    auto hidden = r.boolean("hidden", false);
    auto last_run = r.number("last_run_time", 0);
    auto next_run = r.number("next_run_time", 0);
    for (const Error* error : {name ? nullptr : &name.error(), state ? nullptr : &state.error(),
                               enabled ? nullptr : &enabled.error(), hidden ? nullptr : &hidden.error(),
                               last_run ? nullptr : &last_run.error(), next_run ? nullptr : &next_run.error()})
        if (error) return fail(*error);
    return TaskRecord{std::move(*name), *state, *enabled, *hidden, *last_run, *next_run};
}

// The name is an argument because the root's is fixed by read_snapshot, while a subfolder's comes
// from its own JSON. The function calls itself once for each subfolder.
Result<TaskFolderRecord> read_task_folder(const Reader& r, std::u16string name) {
    TaskFolderRecord folder;
    folder.name = std::move(name);
    auto readable = r.boolean("readable", true);
    if (!readable) return fail(readable.error());
    folder.readable = *readable;
    auto tasks = r.array("tasks");
    if (!tasks) return fail(tasks.error());
    for (const Reader& item : *tasks) {
        auto task = read_task(item);
        if (!task) return fail(task.error());
        folder.tasks.push_back(std::move(*task));
    }
    auto folders = r.array("folders");
    if (!folders) return fail(folders.error());
    for (const Reader& item : *folders) {
        auto sub_name = item.text("name");
        if (!sub_name) return fail(sub_name.error());
        auto sub = read_task_folder(item, std::move(*sub_name));
        if (!sub) return fail(sub.error());
        folder.folders.push_back(std::move(*sub));
    }
    return folder;
}

Result<RegistryValueRecord> read_registry_value(const Reader& r) {
    RegistryValueRecord value;
    auto name = r.text("name");
    if (!name) return fail(name.error());
    value.name = std::move(*name);
    auto type = r.text("type");
    if (!type) return fail(type.error());
    if (*type == u"REG_SZ" || *type == u"REG_EXPAND_SZ") {
        value.type = *type == u"REG_SZ" ? kRegistryTypeString : kRegistryTypeExpandString;
        auto data = r.text("data");
        if (!data) return fail(data.error());
        value.data = registry_string_bytes(*data);
    } else if (*type == u"REG_DWORD") {
        value.type = 4;
        auto data = r.integer<std::uint32_t>("data", 0);
        if (!data) return fail(data.error());
        // Lowest byte first, and four bytes whatever the value: 258, which is 0x102, becomes 02 01
        // 00 00.
        for (int shift = 0; shift < 32; shift += 8) value.data.push_back(static_cast<std::uint8_t>(*data >> shift));
    } else if (*type == u"REG_BINARY") {
        value.type = 3;
        auto data = r.text("data");
        if (!data) return fail(data.error());
        const auto bad_hex = [&] { return fail(fmt::format("{}.data: expected pairs of hexadecimal digits", r.where())); };
        // Checked before the loop, which takes two digits per step and would read past the end of
        // an odd-length text. Empty text passes and gives a value without bytes.
        if (data->size() % 2 != 0) return bad_hex();
        for (std::size_t i = 0; i < data->size(); i += 2) {
            const int high = hex_digit_value((*data)[i]), low = hex_digit_value((*data)[i + 1]);
            if (high < 0 || low < 0) return bad_hex();
            value.data.push_back(static_cast<std::uint8_t>(high * 16 + low));
        }
    } else {
        return fail(fmt::format("{}.type: unknown registry type, expected one of REG_SZ, REG_EXPAND_SZ, "
                                "REG_DWORD, REG_BINARY",
                                r.where()));
    }
    return value;
}

// Separates a key that does not exist from one without values: a missing member gives nullopt,
// while null or an empty array gives an empty list.
Result<std::optional<std::vector<RegistryValueRecord>>> read_run_key(const Reader& run_keys, std::string_view key) {
    if (!run_keys.has(key)) return std::optional<std::vector<RegistryValueRecord>>();
    auto items = run_keys.array(key);
    if (!items) return fail(items.error());
    std::vector<RegistryValueRecord> values;
    for (const Reader& item : *items) {
        auto value = read_registry_value(item);
        if (!value) return fail(value.error());
        values.push_back(std::move(*value));
    }
    return std::optional(std::move(values));
}

Result<InventorySnapshot> read_snapshot(const Reader& root) {
    InventorySnapshot snapshot;
    auto devices = root.array("devices");
    if (!devices) return fail(devices.error());
    for (const Reader& item : *devices) {
        auto device = read_device(item);
        if (!device) return fail(device.error());
        snapshot.devices.push_back(std::move(*device));
    }
    auto services = root.array("services");
    if (!services) return fail(services.error());
    for (const Reader& item : *services) {
        auto service = read_service(item);
        if (!service) return fail(service.error());
        snapshot.services.push_back(std::move(*service));
    }
    auto tasks = root.object("task_root");
    if (!tasks) return fail(tasks.error());
    // The root's name is set here, so a name member inside task_root is not looked at.
    auto task_root = read_task_folder(*tasks, u"\\");
    if (!task_root) return fail(task_root.error());
    snapshot.task_root = std::move(*task_root);
    auto run_keys = root.object("run_keys");
    if (!run_keys) return fail(run_keys.error());
    auto current_user = read_run_key(*run_keys, "HKCU");
    if (!current_user) return fail(current_user.error());
    snapshot.run_current_user = std::move(*current_user);
    auto local_machine = read_run_key(*run_keys, "HKLM");
    if (!local_machine) return fail(local_machine.error());
    snapshot.run_local_machine = std::move(*local_machine);
    return snapshot;
}

}  // namespace

// Splits each unit by hand, low byte first, so the result does not depend on the host's byte
// order. The text "A" gives 41 00 00 00: one unit plus the terminator, (1 + 1) * 2 = 4 bytes.
std::vector<std::uint8_t> registry_string_bytes(std::u16string_view text) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve((text.size() + 1) * 2);
    for (char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

std::optional<std::filesystem::path> snapshot_folder() {
    const char* folder = std::getenv("KESTRUNE_PLATFORM_FIXTURE");
    // An empty variable counts as unset; as a path it would make the loader look for
    // inventory.json in the working directory.
    if (folder == nullptr || *folder == '\0') return std::nullopt;
    return std::filesystem::path(folder);
}

Result<InventorySnapshot> parse_inventory(std::string_view json_text) {
    // The last argument turns parse exceptions off, so bad input comes back as a discarded value,
    // which the next line tests.
    json document = json::parse(json_text, nullptr, false);
    if (document.is_discarded()) return fail("inventory.json: not valid JSON");
    if (!document.is_object())
        return fail(fmt::format("inventory.json: invalid type: {}, expected a map", describe_json_value(document)));
    auto snapshot = read_snapshot(Reader(document, ""));
    if (!snapshot) return fail("inventory.json: " + snapshot.error().text());
    return snapshot;
}

Result<InventorySnapshot> load_inventory_snapshot() {
    auto folder = snapshot_folder();
    if (!folder) return InventorySnapshot{};
    const std::filesystem::path file = *folder / "inventory.json";
    std::error_code error;
    // The error_code overload does not throw; a lookup that fails answers false and so counts as a
    // missing file.
    if (!std::filesystem::exists(file, error)) return InventorySnapshot{};
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    // Catches a file that exists but could not be opened. An empty file passes this test and fails
    // in parse_inventory, since empty text is not valid JSON.
    if (!stream) return fail(fmt::format("Failed to read {}", file.string()));
    return parse_inventory(text.str());
}

}  // namespace kestrune::platform::host
