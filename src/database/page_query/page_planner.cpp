/*
 * Turns a page query's options into a plan, then runs that plan on a connection and returns its
 * rows. plan_table_query() tries the specialised plans in a fixed order and falls back on the
 * grouped statement, pairing the choice with the index request of the query's shape and whether
 * that request is already met. answer_table_query() reads the table's facts, plans, sets the
 * limits and then dispatches on the plan's type to the matching reader. The plan travels as a
 * variant, and its visitors give the name, the first statement and the rows.
 */
#include "database/page_query/page_planner.hpp"

#include <algorithm>

#include "database/page_query/growing_read.hpp"
#include "database/page_query/page_query_limits.hpp"
#include "database/page_query/page_statement.hpp"
#include "database/page_query/table_query_index.hpp"

namespace kestrune {
namespace {

// Both parts must hold: the record of repeated events if the request wants it, and one index that
// serves the request if it asks for an index. A request that asks for neither counts as present.
bool is_present(const IndexRequest& request, const TableFacts& facts) {
    if (request.repeated_events && !facts.repeated_events) return false;
    return !request.asks_index() || std::any_of(facts.indexes.begin(), facts.indexes.end(), [&](const TableIndex& index) {
        return index_serves(index, request);
    });
}

// Presence is worked out first, because the request is moved into the result on the next line.
PlannedQuery planned(PagePlan plan, IndexRequest request, const TableFacts& facts) {
    const bool present = is_present(request, facts);
    return {std::move(plan), {std::move(request), present}};
}

// A grid page: its own plan where one gives the grouped statement's rows.
std::optional<PlannedQuery> page_plan(const QueryOptions& options, std::string_view table, const TableFacts& facts,
                                      const TableQueryStatement& grouped) {
    std::optional<PageShape> shape = page_shape(options);
    if (!shape) return std::nullopt;
    // A page in rowid order has this one plan: when it cannot be made, the counted and prefix
    // plans below are not tried and the caller uses the grouped statement.
    if (shape->rowid_order) {
        std::optional<RowidOrderPlan> plan = rowid_order_plan(*shape, table, facts);
        if (!plan) return std::nullopt;
        // Copied out before the plan is moved; the order of evaluation of the arguments below
        // would otherwise decide whether the request is still there.
        IndexRequest request = plan->read.index;
        return planned(std::move(*plan), std::move(request), facts);
    }
    if (!order_tied_groups(*shape, facts)) return std::nullopt;
    if (counts_through_repeated_events(*shape, table, facts)) {
        IndexRequest request = read_plan(*shape, table, facts, false).index;
        // Set whether or not the table has the record. Where it is lacking, is_present() gives
        // false even if the index exists, and so the caller learns that something is still to be
        // made.
        request.repeated_events = true;
        // Without the record yet, the grouped statement answers until it is made.
        if (std::optional<CountedGroupsPlan> plan = counted_groups_plan(*shape, table, facts))
            return planned(std::move(*plan), std::move(request), facts);
        // The statement is copied, since `grouped` belongs to the caller.
        return planned(GroupedStatementPlan{grouped}, std::move(request), facts);
    }
    std::optional<PrefixGroupsPlan> plan = prefix_groups_plan(*shape, table, facts);
    if (!plan) return std::nullopt;
    IndexRequest request = plan->read.index;
    return planned(std::move(*plan), std::move(request), facts);
}

}  // namespace

// The grouped statement is built first even when another plan wins, so options it refuses fail the
// same way whatever plan they would have had. The order then matters: value list, row count, grid
// page, grouped statement, and the first that fits is taken.
Result<PlannedQuery> plan_table_query(const QueryOptions& options, std::string_view table, const TableFacts& facts) {
    Result<TableQueryStatement> grouped = build_table_query_statement(options, table);
    if (!grouped) return fail(grouped.error());
    // Options that ask for a value list's walk never reach the plans below. If the list cannot be
    // planned on these facts, the grouped statement answers, but the walk's index is still
    // reported as the one asked for.
    if (std::optional<IndexRequest> walk = value_list_index(options)) {
        if (std::optional<ValueListPlan> list = value_list_plan(facts, options, table))
            return planned(std::move(*list), std::move(*walk), facts);
        return planned(GroupedStatementPlan{std::move(*grouped)}, std::move(*walk), facts);
    }
    if (std::optional<RowCountPlan> count = row_count_plan(facts, options, table))
        return planned(std::move(*count), table_statement_index(options, table), facts);
    if (std::optional<PlannedQuery> page = page_plan(options, table, facts, *grouped)) return std::move(*page);
    return planned(GroupedStatementPlan{std::move(*grouped)}, table_statement_index(options, table), facts);
}

// The views point at string literals, so a name stays valid after the plan is gone.
std::string_view plan_name(const PagePlan& plan) {
    struct Name {
        std::string_view operator()(const ValueListPlan&) const { return "value list"; }
        std::string_view operator()(const RowCountPlan&) const { return "row count"; }
        std::string_view operator()(const RowidOrderPlan&) const { return "rowid order"; }
        std::string_view operator()(const CountedGroupsPlan&) const { return "counted groups"; }
        std::string_view operator()(const PrefixGroupsPlan&) const { return "prefix groups"; }
        std::string_view operator()(const GroupedStatementPlan&) const { return "grouped statement"; }
    };
    return std::visit(Name{}, plan);
}

// The grid plans reach the query's options through a pointer in their shape, so the options must
// still be alive here. As with the other visitors, an alternative added to PagePlan needs its own
// overload or std::visit does not compile.
TableQueryStatement first_statement(const PagePlan& plan, std::string_view table) {
    struct First {
        std::string_view table;
        TableQueryStatement operator()(const ValueListPlan& list) const { return list.statement; }
        TableQueryStatement operator()(const RowCountPlan& count) const { return count.statement; }
        TableQueryStatement operator()(const RowidOrderPlan& rowid) const {
            return rowid_order_statement(rowid, table, first_read_rows(*rowid.shape.options));
        }
        TableQueryStatement operator()(const CountedGroupsPlan& counted) const {
            return counted_groups_statement(counted, table);
        }
        TableQueryStatement operator()(const PrefixGroupsPlan& prefix) const {
            return prefix_groups_statement(prefix, table, first_read_rows(*prefix.shape.options));
        }
        TableQueryStatement operator()(const GroupedStatementPlan& grouped) const { return grouped.statement; }
    };
    return std::visit(First{table}, plan);
}

// Runs in a fixed order: facts, plan, `index`, limits, call check, rows. If planning itself fails,
// `index` is left untouched.
Result<TableQueryAnswer> answer_table_query(Connection& connection, const QueryOptions& options,
                                            std::string_view table, PageAnswerTicket* ticket, AskedIndex* index) {
    // Read before the limits: a deadline must not cut the list of indexes short.
    const TableFacts facts = read_table_facts(connection, table);
    Result<PlannedQuery> planned = plan_table_query(options, table, facts);
    if (!planned) return fail(planned.error());
    // Set ahead of everything that can run out of time, so a query stopped at its deadline still
    // tells its caller which index would serve it.
    if (index) *index = planned->index;

    // Lives to the end of the function, so a plan that runs several statements spends one deadline
    // over all of them rather than a fresh one each.
    ScopedPageQueryLimits limits(connection.handle(), page_query_limits());
    const PageStatementRunner runner{connection, table, limits, ticket};
    // The pages' expressions make the calls: counted once, in the grouped
    // statement, which holds each of them as often as a row of any plan runs
    // it. The value list and the row count hold none.
    if (!std::holds_alternative<ValueListPlan>(planned->plan) && !std::holds_alternative<RowCountPlan>(planned->plan)) {
        // Built anew because the statement made while planning is dropped when a page plan wins.
        const Result<TableQueryStatement> grouped = build_table_query_statement(options, table);
        if (!grouped) return fail(grouped.error());
        if (Status few = runner.check_calls(*grouped); !few) return fail(few.error());
    }
    // Every reader gets the same runner, and through it the same connection, limits and ticket.
    struct Read {
        const PageStatementRunner& runner;
        Result<std::vector<TableRow>> operator()(const ValueListPlan& list) const {
            return read_value_list(list, runner);
        }
        Result<std::vector<TableRow>> operator()(const RowCountPlan& count) const {
            return read_row_count(count, runner);
        }
        Result<std::vector<TableRow>> operator()(const RowidOrderPlan& rowid) const {
            return read_rowid_order(rowid, runner);
        }
        Result<std::vector<TableRow>> operator()(const CountedGroupsPlan& counted) const {
            return read_counted_groups(counted, runner);
        }
        Result<std::vector<TableRow>> operator()(const PrefixGroupsPlan& prefix) const {
            return read_prefix_groups(prefix, runner);
        }
        Result<std::vector<TableRow>> operator()(const GroupedStatementPlan& grouped) const {
            return runner.run(grouped.statement);
        }
    };
    Result<std::vector<TableRow>> rows = std::visit(Read{runner}, planned->plan);
    if (!rows) return fail(rows.error());
    return TableQueryAnswer{std::move(*rows), plan_name(planned->plan), first_statement(planned->plan, table)};
}

}  // namespace kestrune
