// A record, inside the event table's own file, of the creation times at which
// an event stands more than once: two or more rows alike in every column the
// data grid groups by (the time to the 100 ns, provider, log, level, event id
// and message). Real event logs repeat events (in 845 recorded events, three
// pairs of filtering-platform audits), and the pages that sort by a count need
// those groups, every other group counting 1; finding them otherwise means
// grouping the whole table at every ask. Events of different content may well
// share a time (a clock that ticks every 15.6 ms, a burst), so the record
// holds only the times of events alike in every such column.
//
// The record is a table with one row per such time, filled once and kept by
// triggers in the same file: an insert, or an update of any of those columns,
// that meets a row alike at its time adds that time. So every writer keeps
// it, another process's included, in the transaction that writes. A row
// deleted later may leave a time with no twin any more: readers group and
// count the rows at each recorded time anyway. A page whose grouping holds
// each of those columns as it is stored groups no two rows that the record
// does not show, since its groups are at most as wide.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "database/spine/connection.hpp"

namespace kestrune {

struct RepeatedEventsRecord {
    std::string table;                // the record's own table
    std::string time_column;          // the column it holds, of the event table
    std::vector<std::string> alike;   // the columns two rows agree in, the time among them
};

// The table's record, for a table that has one (the event table); none
// otherwise.
std::optional<RepeatedEventsRecord> repeated_events_record(std::string_view table);

// Whether the file holds the record with both its triggers; false when it
// could not be told.
bool has_repeated_events(Connection& connection, std::string_view table);

// Makes the record and its triggers in one transaction, filling it from the
// rows there (the time index finds the times more than one row holds, and only
// those rows are compared): nothing when it is there already or the table has
// none. Holds the file's write lock meanwhile.
Status create_repeated_events(Connection& connection, std::string_view table);

}  // namespace kestrune
