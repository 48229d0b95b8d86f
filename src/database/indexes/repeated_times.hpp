// A record, inside the event table's own file, of every creation time that
// more than one event holds. Real event logs repeat events: two events alike
// in every column the grid shows share their creation time to the 100 ns, so
// every group of the grid with more than one row lies at such a time. The
// pages that sort by a count need those groups (every other group counts 1),
// and finding them otherwise means reading the whole time index at every
// ask.
//
// The record is a table with one row per repeated time, filled once from the
// time index and kept by triggers in the same file: an insert, or an update
// of the time, that meets another row at its time adds that time. So every
// writer keeps it, another process's included, in the transaction that
// writes. A row deleted later may leave a time that no longer repeats:
// readers count the rows at each recorded time anyway.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "database/spine/connection.hpp"

namespace kestrune {

struct RepeatedTimesRecord {
    std::string table;   // the record's own table
    std::string column;  // the recorded column of the event table
};

// The table's record, for a table that has one (the event table); none
// otherwise.
std::optional<RepeatedTimesRecord> repeated_times_record(std::string_view table);

// Whether the file holds the record with both its triggers; false when it
// could not be told.
bool has_repeated_times(Connection& connection, std::string_view table);

// Makes the record and its triggers in one transaction, filling it from the
// rows there: nothing when it is there already or the table has none. Takes
// the file's write lock while it reads the time index.
Status create_repeated_times(Connection& connection, std::string_view table);

}  // namespace kestrune
