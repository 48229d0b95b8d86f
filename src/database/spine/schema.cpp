/*
 * Holds the fixed list of tables with their columns and indexes, and turns it into SQL text;
 * nothing here opens a file or runs a statement. The column lists are joined once, when the list
 * is first asked for, and the same list is handed out from then on. Statement building works on a
 * trimmed view of the caller's text and copies it only into the finished string. The helpers share
 * no state, so apart from that first build no order of calls matters.
 */
#include "database/spine/schema.hpp"

#include <fmt/format.h>

namespace kestrune {

namespace {

// Puts the separator between definitions and none at either end, so the result fits straight
// between parentheses: "key TEXT PRIMARY KEY" and "value TEXT" become "key TEXT PRIMARY KEY,\n
// value TEXT".
std::string join_columns(std::initializer_list<std::string_view> definitions) {
    std::string text;
    for (auto definition : definitions) {
        // Text is still empty only before the first definition, as long as no definition is itself
        // empty.
        if (!text.empty()) text += ",\n    ";
        text += definition;
    }
    return text;
}

// Returns a view into the caller's characters, so it must not outlive them.
std::string_view trim(std::string_view text) {
    constexpr std::string_view kBlank = " \t\n\r\f\v";
    auto first = text.find_first_not_of(kBlank);
    // Blank or empty input ends here; past this point a non-blank character exists, so the search
    // from the end finds one too.
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(kBlank);
    // Both ends are inclusive, hence the + 1: "  a b " has first 2 and last 4, which gives the 3
    // characters "a b".
    return text.substr(first, last - first + 1);
}

// Compares from the very first character, so the caller trims beforehand. Case is ignored, but the
// two words must stand exactly one space apart.
bool starts_with_create_table(std::string_view text) {
    constexpr std::string_view kPrefix = "create table";
    // Keeps text[i] in range in the loop below.
    if (text.size() < kPrefix.size()) return false;
    for (std::size_t i = 0; i < kPrefix.size(); ++i) {
        char c = text[i];
        // Folds ASCII letters only, independent of the locale: 'C' becomes 'c', while the space
        // passes unchanged.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kPrefix[i]) return false;
    }
    return true;
}

}  // namespace

// Names and index statements are views of string literals, which live as long as the process; a
// name or index built at run time would need storage of its own. Each index statement spells out
// its table's name, so renaming a table means changing both.
const std::vector<TableDescriptor>& table_descriptors() {
    // Built on the first call, and C++ makes concurrent first callers wait for it. IF NOT EXISTS
    // leaves an index already present under that name as it is, even if its columns differ here.
    // SQLite uses an index on substr(message,1,256) only for queries that write the same
    // expression.
    static const std::vector<TableDescriptor> descriptors = {
        {"db_version", join_columns({"version TEXT PRIMARY KEY"}), {}},
        {"device_drivers",
         join_columns({"device_id TEXT PRIMARY KEY", "status TEXT", "pnp_class TEXT", "name TEXT", "service TEXT",
                       "manufacturer TEXT", "description TEXT", "timestamp DATETIME"}),
         {
             "CREATE INDEX IF NOT EXISTS idx_device_drivers_dyn_361dccb94180 ON device_drivers(status)",
             "CREATE INDEX IF NOT EXISTS idx_device_drivers_dyn_7c5385bde10b ON device_drivers(pnp_class)",
             "CREATE INDEX IF NOT EXISTS idx_device_drivers_dyn_c0f7c90e93cc ON device_drivers(manufacturer)",
             "CREATE INDEX IF NOT EXISTS idx_device_drivers_dyn_e16245c417c5 ON device_drivers(name, device_id, "
             "status, pnp_class, service, manufacturer, description)",
         }},
        {"event_logs",
         join_columns({"event_logs_id TEXT PRIMARY KEY", "record_id TEXT", "log_name TEXT",
                       "level_display_name TEXT", "provider_name TEXT", "time_created DATETIME",
                       "container_log TEXT", "event_id INTEGER", "message TEXT"}),
         {
             "CREATE INDEX IF NOT EXISTS idx_event_logs_dyn_276377d9310b ON event_logs(time_created, log_name, "
             "provider_name, level_display_name, event_id, substr(message,1,256))",
             "CREATE INDEX IF NOT EXISTS idx_event_logs_dyn_c013fa7e5019 ON event_logs(time_created)",
             "CREATE INDEX IF NOT EXISTS idx_event_logs_dyn_9078a6d0a60e ON event_logs(log_name)",
             "CREATE INDEX IF NOT EXISTS idx_event_logs_dyn_5046b56f9252 ON event_logs(level_display_name)",
             "CREATE INDEX IF NOT EXISTS idx_event_logs_dyn_c7fc53fabd68 ON event_logs(provider_name)",
             "CREATE INDEX IF NOT EXISTS idx_event_logs_dyn_26d8548c446c ON event_logs(event_id)",
             "CREATE INDEX IF NOT EXISTS idx_event_logs_dyn_760b1a12287f ON event_logs(substr(message,1,256))",
         }},
        {"event_log_channels",
         join_columns({"channel_name TEXT PRIMARY KEY", "active INTEGER DEFAULT 1", "hwm_record NUMBER DEFAULT 0",
                       "timestamp DATETIME DEFAULT CURRENT_TIMESTAMP"}),
         {
             "CREATE INDEX IF NOT EXISTS idx_channel_active ON event_log_channels(active)",
             "CREATE INDEX IF NOT EXISTS idx_channel_timestamp ON event_log_channels(timestamp)",
             "CREATE INDEX IF NOT EXISTS idx_channel_hwm_record ON event_log_channels(hwm_record)",
         }},
        {"process_info",
         join_columns({"pid INTEGER PRIMARY KEY", "name TEXT", "timestamp DATETIME"}),
         {
             "CREATE INDEX IF NOT EXISTS idx_proc_name ON process_info(name)",
         }},
        {"service_info",
         join_columns({"name TEXT PRIMARY KEY", "display_name TEXT", "status_code INTEGER", "process_id INTEGER",
                       "start_type INTEGER", "account TEXT", "binary_path TEXT", "timestamp DATETIME"}),
         {
             "CREATE INDEX IF NOT EXISTS idx_service_info_dyn_a76ca0952d8f ON service_info(status_code)",
             "CREATE INDEX IF NOT EXISTS idx_service_info_dyn_32b142caae0d ON service_info(start_type)",
             "CREATE INDEX IF NOT EXISTS idx_service_info_dyn_8f6f9abe26ce ON service_info(account)",
             "CREATE INDEX IF NOT EXISTS idx_service_info_dyn_5eb7e9283e03 ON service_info(status_code, name, "
             "display_name, start_type, account, binary_path)",
         }},
        {"startup_apps",
         join_columns({"id TEXT PRIMARY KEY", "name TEXT", "command TEXT", "location TEXT", "user TEXT",
                       "timestamp DATETIME"}),
         {
             "CREATE INDEX IF NOT EXISTS idx_startup_apps_dyn_dcff01f7d0e0 ON startup_apps(user)",
             "CREATE INDEX IF NOT EXISTS idx_startup_apps_dyn_317c03ef00ac ON startup_apps(location)",
             "CREATE INDEX IF NOT EXISTS idx_startup_apps_dyn_611a7afc022a ON startup_apps(name)",
             "CREATE INDEX IF NOT EXISTS idx_startup_apps_dyn_b36e3ae66678 ON startup_apps(user, name, location, "
             "id, command)",
         }},
        {"task_info",
         join_columns({"path TEXT PRIMARY KEY", "name TEXT", "state INTEGER", "last_run_time TEXT",
                       "next_run_time TEXT", "enabled INTEGER", "timestamp DATETIME"}),
         {
             "CREATE INDEX IF NOT EXISTS idx_task_info_dyn_365d5d4624c0 ON task_info(state)",
             "CREATE INDEX IF NOT EXISTS idx_task_info_dyn_2628fe1dd6f9 ON task_info(enabled)",
             "CREATE INDEX IF NOT EXISTS idx_task_info_dyn_611a7afc022a ON task_info(name)",
             "CREATE INDEX IF NOT EXISTS idx_task_info_dyn_6cb5d0b72b4c ON task_info(path, name, state, "
             "last_run_time, next_run_time, enabled, timestamp)",
         }},
        {"user_preferences", join_columns({"key TEXT PRIMARY KEY", "value TEXT"}), {}},
    };
    return descriptors;
}

// Accepts either a bare column list or a whole CREATE TABLE statement. The name goes in unquoted,
// so it must already be a valid identifier, and a bare list needs at least one definition, since
// SQLite refuses "()".
std::string create_table_statement(std::string_view name, std::string_view columns) {
    std::string_view text = trim(columns);
    // A whole statement keeps its own table name and the name argument is ignored; the lists from
    // table_descriptors take the other path.
    if (starts_with_create_table(text)) {
        while (!text.empty() && text.back() == ';') text.remove_suffix(1);
        // "CREATE TABLE t (a);;" comes out as "CREATE TABLE t (a);".
        return std::string(text) + ";";
    }
    while (!text.empty() && text.front() == ';') text.remove_prefix(1);
    while (!text.empty() && text.back() == ';') text.remove_suffix(1);
    // Semicolons at the ends were dropped above because one inside the parentheses would end the
    // statement early.
    return fmt::format("CREATE TABLE IF NOT EXISTS {} ({});", name, text);
}

// For text placed inside a single-quoted SQL literal: it's becomes it''s. The enclosing quotes are
// left to the caller.
std::string double_single_quotes(std::string_view text) {
    std::string out;
    // Enough when there is no quote; each quote adds one character, and the string grows by
    // itself.
    out.reserve(text.size());
    for (char c : text) {
        out.push_back(c);
        if (c == '\'') out.push_back('\'');
    }
    return out;
}

}  // namespace kestrune
