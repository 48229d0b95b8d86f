/*
 * Turns the collected records into rows of four tables. Each public writer gives `save_all` its
 * table, key column, commit error text and a lambda that maps one record to named columns;
 * `save_all` owns the transaction, the timestamp and the loop. Texts go through `text` or
 * `text_or`, which cut them, and numbers through `integer`. The key column a writer names must
 * also be among the columns its lambda returns, since the upsert matches rows by it.
 */
#include "collect/sweep/sweep_writers.hpp"

#include "database/spine/stored_text.hpp"
#include "collect/sweep/local_time_text.hpp"
#include "database/spine/transaction.hpp"
#include "database/spine/upsert.hpp"

namespace kestrune {
namespace {

// Writes every record of the list through `columns_of` in one transaction.
template <class Record, class ColumnsOf>
Status save_all(Connection& connection, const std::vector<Record>& records, std::string_view table,
                const std::string& key_column, std::string_view commit_text, ColumnsOf columns_of) {
    // Returns before a transaction is opened, so an empty list leaves the rows of earlier sweeps
    // as they are.
    if (records.empty()) return {};
    auto transaction = Transaction::begin(connection);
    if (!transaction) return fail(transaction.error());
    const std::string timestamp = local_time_text_now();
    const std::vector<std::string> keys{key_column};
    // Only upserts: a row from an earlier sweep whose record is no longer in the list stays, with
    // its older timestamp.
    for (const Record& record : records) {
        auto written = upsert_row(connection, table, keys, columns_of(record, timestamp));
        if (!written) return fail(written.error());  // the transaction rolls back as it goes
    }
    // Without the commit the transaction would roll back when it goes out of scope, as it does on
    // the failure path above.
    if (auto committed = transaction->commit(); !committed)
        return fail(std::string(commit_text), committed.error());
    return {};
}

// Every text the system gave is cut to what a page can read back.
SqlValue text(std::string value) { return SqlValue(cut_stored_text(std::move(value))); }
// The fallback replaces an absent value only; a present but empty string is stored as empty.
SqlValue text_or(const std::optional<std::string>& value, std::string_view fallback) {
    return text(value ? *value : std::string(fallback));
}
// Unsigned 32-bit codes and process ids widen to 64 bits without loss, so 4294967295 stays
// positive.
SqlValue integer(std::int64_t value) { return SqlValue(value); }

}  // namespace

Status save_devices(Connection& connection, const std::vector<DeviceDriver>& devices) {
    return save_all(connection, devices, "device_drivers", "device_id", "Failed to commit device drivers transaction",
                    [](const DeviceDriver& d, const std::string& timestamp) {
                        // An absent status, class or name gets a visible word and the other
                        // optional texts an empty string, so each column receives a text.
                        return std::vector<ColumnValue>{
                            {"device_id", text(d.device_id)},
                            {"status", text_or(d.status, "Unknown")},
                            {"pnp_class", text_or(d.pnp_class, "Unknown")},
                            {"name", text_or(d.name, "Unknown Device")},
                            {"service", text_or(d.service, "")},
                            {"manufacturer", text_or(d.manufacturer, "")},
                            {"description", text_or(d.description, "")},
                            {"timestamp", text(timestamp)},
                        };
                    });
}

Status save_services(Connection& connection, const std::vector<ServiceEntry>& services) {
    return save_all(connection, services, "service_info", "name", "Failed to commit services transaction",
                    [](const ServiceEntry& s, const std::string& timestamp) {
                        // An absent start type is stored as 0, which is also the number of
                        // BootStart. Numbers without a name pass through unchanged, so "Other(9)"
                        // is stored as 9.
                        const auto start_type = s.start_type ? static_cast<std::uint32_t>(*s.start_type) : 0u;
                        return std::vector<ColumnValue>{
                            {"name", text(s.name)},
                            {"display_name", text(s.display_name)},
                            {"status_code", integer(static_cast<std::uint32_t>(s.state))},
                            {"process_id", integer(s.process_id)},
                            {"start_type", integer(start_type)},
                            {"account", text_or(s.account, "")},
                            {"binary_path", text_or(s.binary_path, "")},
                            {"timestamp", text(timestamp)},
                        };
                    });
}

Status save_tasks(Connection& connection, const std::vector<ScheduledTask>& tasks) {
    return save_all(connection, tasks, "task_info", "path", "Failed to commit tasks transaction",
                    [](const ScheduledTask& t, const std::string& timestamp) {
                        // The run times arrive as decimal text of OLE dates, such as "1.5" for
                        // noon on 31 December 1899. Keeping them as text lets an empty string
                        // stand for a time that could not be read.
                        return std::vector<ColumnValue>{
                            {"path", text(t.path)},
                            {"name", text(t.name)},
                            {"state", integer(t.state)},
                            {"last_run_time", text(t.last_run_time)},
                            {"next_run_time", text(t.next_run_time)},
                            {"enabled", integer(t.enabled ? 1 : 0)},
                            {"timestamp", text(timestamp)},
                        };
                    });
}

Status save_startup_items(Connection& connection, const std::vector<StartupApp>& apps) {
    return save_all(connection, apps, "startup_apps", "id", "Failed to commit startup items transaction",
                    [](const StartupApp& a, const std::string& timestamp) {
                        // The name alone is no key, since the same program may be listed in
                        // several places: "HKCU_Current_Tool" and "HKLM_All Users_Tool" remain two
                        // rows.
                        return std::vector<ColumnValue>{
                            {"id", text(a.location + "_" + a.user + "_" + a.name)},
                            {"name", text(a.name)},
                            {"command", text(a.command)},
                            {"location", text(a.location)},
                            {"user", text(a.user)},
                            {"timestamp", text(timestamp)},
                        };
                    });
}

}  // namespace kestrune
