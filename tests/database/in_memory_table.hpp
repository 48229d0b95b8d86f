// A schema table with its indexes in an in-memory database, and a short way
// to write event rows into it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "database/spine/connection.hpp"
#include "database/spine/schema.hpp"
#include "database/spine/sqlcipher.hpp"
#include "database/spine/upsert.hpp"

namespace kestrune::testing {

// Takes the columns and indexes from table_descriptors(), so a test meets the schema declared
// there and not a copy of it. A name that matches no descriptor fails no expectation here: the
// caller gets a connection without tables.
inline Connection open_table_in_memory(std::string_view table) {
    auto connection = Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    EXPECT_TRUE(connection);
    // As on every connection of the application: "x" is a name, never a text.
    for (int option : {SQLITE_DBCONFIG_DQS_DDL, SQLITE_DBCONFIG_DQS_DML})
        sqlite3_db_config(connection->handle(), option, 0, nullptr);
    for (const TableDescriptor& descriptor : table_descriptors()) {
        if (descriptor.name != table) continue;
        EXPECT_TRUE(connection->exec(create_table_statement(descriptor.name, descriptor.columns)));
        for (std::string_view index : descriptor.indexes) EXPECT_TRUE(connection->exec(index));
    }
    return std::move(*connection);
}

struct EventRow {
    // insert_event writes it both as the key event_logs_id and as record_id, so rows meant to
    // stand side by side need different ids.
    std::string id{};
    std::string log_name = "System";
    std::string level = "Error";
    std::string provider = "Service Control Manager";
    std::string time_created = "2024-05-01T12:34:56.1234567Z";
    std::int64_t event_id = 7000;
    // An empty optional is stored as SQL NULL, which is not the same as an empty text.
    std::optional<std::string> message = "The service failed to start.";
};

// Returns void because ASSERT_TRUE needs it; a failed write ends this helper only, and the calling
// test goes on. log_name fills both log_name and container_log.
inline void insert_event(Connection& connection, const EventRow& row) {
    const std::vector<ColumnValue> values{
        {"event_logs_id", row.id},
        {"record_id", row.id},
        {"log_name", row.log_name},
        {"level_display_name", row.level},
        {"provider_name", row.provider},
        {"time_created", row.time_created},
        {"container_log", row.log_name},
        {"event_id", row.event_id},
        {"message", row.message ? SqlValue(*row.message) : SqlValue(nullptr)},
    };
    auto written = upsert_row(connection, "event_logs", {"event_logs_id"}, values);
    ASSERT_TRUE(written) << written.error().text();
}

}  // namespace kestrune::testing
