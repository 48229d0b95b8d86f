#include "database/page_query/page_statement.hpp"

#include "database/page_query/query_authorizer.hpp"
#include "database/spine/table_file_check.hpp"

namespace kestrune {

Result<std::vector<TableRow>> PageStatementRunner::run(const TableQueryStatement& statement) const {
    // Kept while stepping too: SQLite prepares a statement again after the
    // schema changed (a new index), and that preparation is checked as well.
    ScopedQueryAuthorizer authorizer(connection.handle(), table, statement.own_tables);
    Result<Statement> prepared = connection.prepare_cached(statement.sql);
    if (!prepared) return fail(name_unreadable_table(connection.handle(), table, limits.explain(prepared.error())));
    for (std::size_t i = 0; i < statement.parameters.size(); ++i)
        if (Status bound = prepared->bind_json(static_cast<int>(i) + 1, statement.parameters[i]); !bound)
            return fail(bound.error());

    std::vector<std::string> column_names;
    for (int i = 0; i < prepared->column_count(); ++i) column_names.push_back(prepared->column_name(i));

    std::vector<TableRow> rows;
    std::size_t answer_bytes = 0;
    while (true) {
        Result<bool> has_row = prepared->step();
        if (!has_row) return fail(name_unreadable_table(connection.handle(), table, limits.explain(has_row.error())));
        if (!*has_row) break;
        answer_bytes += table_row_size(*prepared, column_names);
        if (Status fits = limits.check_answer_size(answer_bytes); !fits) return fail(fits.error());
        if (ticket)
            if (Status charged = ticket->charge(answer_bytes); !charged) return fail(charged.error());
        rows.push_back(read_table_row(*prepared, column_names));
    }
    if (Status in_time = limits.check_in_time(); !in_time) return fail(in_time.error());
    return rows;
}

}  // namespace kestrune
