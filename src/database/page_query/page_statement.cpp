/*
 * Prepares, binds and steps one statement of a page query and turns its rows into an answer. run
 * installs the authorizer, then gives step_own a callback that measures, charges and keeps each
 * row. check_calls prepares under the same authorizer but steps nothing. Preparing and stepping
 * errors go through limits.explain and name_unreadable_table; those of binding and of the callback
 * come back unchanged.
 */
#include "database/page_query/page_statement.hpp"

#include "database/page_query/query_authorizer.hpp"
#include "database/page_query/statement_calls.hpp"
#include "database/spine/table_file_check.hpp"

namespace kestrune {

Result<std::vector<TableRow>> PageStatementRunner::run(const TableQueryStatement& statement) const {
    // Kept while stepping too: SQLite prepares a statement again after the
    // schema changed (a new index), and that preparation is checked as well.
    ScopedQueryAuthorizer authorizer(connection.handle(), table, statement.own_tables);
    std::vector<std::string> column_names;
    std::vector<TableRow> rows;
    std::size_t answer_bytes = 0;
    Status stepped = step_own(statement, [&](const Statement& row) -> Status {
        if (column_names.empty())
            for (int i = 0; i < row.column_count(); ++i) column_names.push_back(row.column_name(i));
        // A running total: rows of 100 and 50 bytes are charged as 100, then 150. The charge comes
        // before read_table_row, so a row that breaks a limit is not added.
        answer_bytes += table_row_size(row, column_names);
        if (Status charged = charge(answer_bytes); !charged) return charged;
        rows.push_back(read_table_row(row, column_names));
        return {};
    });
    if (!stepped) return fail(stepped.error());
    return rows;
}

Status PageStatementRunner::step_own(const TableQueryStatement& statement,
                                     const std::function<Status(const Statement&)>& on_row) const {
    Result<Statement> prepared = connection.prepare_cached(statement.sql);
    if (!prepared) return fail(name_unreadable_table(connection.handle(), table, limits.explain(prepared.error())));
    // SQLite numbers parameters from 1, so parameters[0] is bound at 1.
    for (std::size_t i = 0; i < statement.parameters.size(); ++i)
        if (Status bound = prepared->bind_json(static_cast<int>(i) + 1, statement.parameters[i]); !bound)
            return bound;
    while (true) {
        Result<bool> has_row = prepared->step();
        if (!has_row) return fail(name_unreadable_table(connection.handle(), table, limits.explain(has_row.error())));
        if (!*has_row) break;
        if (Status taken = on_row(*prepared); !taken) return taken;
    }
    // Even after the last row a failure here fails the statement, and run then drops the rows it
    // gathered.
    return limits.check_in_time();
}

Status PageStatementRunner::check_calls(const TableQueryStatement& statement) const {
    ScopedQueryAuthorizer authorizer(connection.handle(), table, statement.own_tables);
    Result<Statement> prepared = connection.prepare_cached(statement.sql);
    if (!prepared) return fail(name_unreadable_table(connection.handle(), table, limits.explain(prepared.error())));
    return check_statement_calls(prepared->handle());
}

Status PageStatementRunner::charge(std::size_t answer_bytes) const {
    // The query's own cap goes first, so an answer over it never reaches the shared ticket.
    if (Status fits = limits.check_answer_size(answer_bytes); !fits) return fits;
    if (ticket)
        if (Status charged = ticket->charge(answer_bytes); !charged) return charged;
    return {};
}

}  // namespace kestrune
