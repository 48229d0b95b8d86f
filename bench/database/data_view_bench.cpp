// The data view's interactions on a large event table, each asked as the
// pages send it, fresh and repeated, beside the same statement in the engine
// alone:
//   data_view_bench [text]
// runs every interaction whose name contains the text (all without one).
// KESTRUNE_BENCH_ROWS (1,000,000) generated events in a temporary folder, or
// the folder KESTRUNE_BENCH_STORE names, filled before (the indexes the
// interactions ask for are built there and stay: copy a filled folder
// first; an index one interaction builds may serve another, so a second run
// on the folder measures each with every index the others ask for). A series makes up to KESTRUNE_BENCH_RUNS (5) runs and no more once
// it has taken KESTRUNE_BENCH_SERIES_SECONDS (10 s), so that whole-table
// reads at 3,000,000 rows (the engine's grouped statements take seconds each)
// keep the program to a few minutes; raise both for steadier figures.
//
// The requests are the pages' own (data_view_requests.hpp): the event
// table's built-in configuration, edited as the column popup edits it, sent
// as the grid's page, a value list or a chart, and decoded by the command's
// decoder. Each interaction is measured so:
// - first: its first ask in this process. Every ask is followed by waiting
//   for the index builds it started, and while the last ask built an index
//   the interaction is asked again (three more times at most), so every
//   measured ask finds the index its shape asks for, as the pages find it
//   after their first ask.
// - fresh: bench::commit_a_write() before each ask, untimed, so neither a
//   kept answer nor a pooled connection's cached page can answer, as after
//   each 30 s collection pass; then run_table_query, timed whole (the pool's
//   checkout, the engine's plan, each row made a JSON value).
// - repeated: the same ask with no write since the ask before (a kept
//   answer, where the answer cache holds it; after failed fresh asks the
//   first of them still reads).
// - engine: the query's own statement (build_table_query_statement's text
//   and parameters, which defines the answer; the product may answer through
//   a cheaper statement of the same rows) in Debian's sqlcipher shell, a new
//   process per run (engine_shell.hpp), in turns with the fresh asks (one
//   ask, one engine run, and again), so that both meet the machine alike.
// Like with like: the same file and indexes; a cold page cache in both (the
//   other connection's commit, the new process); the OS file cache warm in
//   both (the program reads the whole file once before it starts); temp_store
//   MEMORY and the product's soft heap limit in both; rows made values and
//   dropped, or formatted and written to /dev/null. Only the product's figure
//   holds its own work around the engine (checkout, authorizer, deadline,
//   answer charge), which is what the ratio shows. The shell's timer counts
//   whole milliseconds, so an engine figure under 5 ms is coarse.
// On a shared host one virtual CPU may run a third slower than another for
// minutes, which moves a ratio from 1.0 to 1.5: run the program under
// `taskset -c <one cpu>`, so that the shell it starts runs where it does.
// Every figure is in milliseconds, median (min-max) x runs; the ratio is the
// fresh median over the engine's, and the load averages (1, 5, 15 min) are
// read after the interaction's runs. A failed ask (the page deadline) ends
// its series, which shows "failed", with its text on a line below. The table
// is printed at the end; each line also goes to standard error once
// measured, after the plan of the statement the engine runs and its
// parameters.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "bench_run.hpp"
#include "bench_storage.hpp"
#include "data_view_requests.hpp"
#include "database/indexes/dynamic_index.hpp"
#include "database/page_query/exposed_tables.hpp"
#include "database/page_query/table_query.hpp"
#include "database/spine/db_path.hpp"
#include "database/spine/pool_registry.hpp"
#include "engine_shell.hpp"
#include "platform/end_process.hpp"
#include "platform/memory.hpp"

namespace kestrune {
namespace {

using namespace std::chrono;
using bench::die;
using bench::env_number;
using nlohmann::json;

struct Interaction {
    std::string name;
    json request;  // as get_table_data receives it under "options"
};

// The values the generated events hold (bench/database/event_fill.cpp).
constexpr const char* kProvider = "Application Error";
constexpr const char* kOtherProviders[] = {"EventLog", "Schannel"};
constexpr const char* kLevel = "Error";
constexpr const char* kRareMessageText = "%code 0x0000%";  // one event in 65,536

std::vector<Interaction> interactions() {
    const json events = bench::default_event_table();
    json one_provider = events;
    bench::tick_value(one_provider, "Provider Name", kProvider);
    json three_providers = one_provider;
    for (const char* provider : kOtherProviders) bench::tick_value(three_providers, "Provider Name", provider);
    json provider_and_level = one_provider;
    bench::tick_value(provider_and_level, "Event Level", kLevel);
    json level = events;
    bench::tick_value(level, "Event Level", kLevel);
    json rare_message = events;
    bench::add_filter(rare_message, "Message", "LIKE", kRareMessageText);

    // A value list that carries another column's ticked value: no page sends
    // one (their lists are unfiltered), but the engine takes it.
    json list_under_tick = bench::value_list_request(one_provider, "Event ID");
    list_under_tick["columns"].push_back(bench::column_of(one_provider, "Provider Name"));

    json provider_desc = events, rowid_asc = events, time_cleared = events, level_first = events,
         count_first = events;
    bench::set_sort(provider_desc, "Provider Name", "DESC");
    bench::set_sort(rowid_asc, "Rowid", "ASC");
    bench::set_sort(time_cleared, "Time Created", std::nullopt);
    bench::move_column(level_first, 4, 0);  // "LEFT" four times
    bench::move_column(count_first, 7, 0);  // its count sorted ahead of every plain column
    json rowid_desc_one = one_provider, rowid_three = three_providers, rowid_desc_two = provider_and_level;
    bench::set_sort(rowid_desc_one, "Rowid", "DESC");
    bench::set_sort(rowid_three, "Rowid", "ASC");
    bench::set_sort(rowid_desc_two, "Rowid", "DESC");

    // "grid": the grid's page after the edit; "list": a value list; "all":
    // what must read every matching row, whatever the plan.
    return {
        {"grid: default page", bench::grid_request(events)},
        {"grid: Provider Name ticked", bench::grid_request(one_provider)},
        {"grid: 3 Provider Names ticked", bench::grid_request(three_providers)},
        {"grid: Provider Name + Event Level ticked", bench::grid_request(provider_and_level)},
        {"list: Event ID (as sent, grid ticked)", bench::value_list_request(one_provider, "Event ID")},
        {"list: Event ID under Provider Name =", list_under_tick},
        {"grid: Provider Name sorted DESC", bench::grid_request(provider_desc)},
        {"grid: Rowid sorted ASC", bench::grid_request(rowid_asc)},
        {"grid: Rowid DESC, Provider Name ticked", bench::grid_request(rowid_desc_one)},
        {"grid: Rowid ASC, 3 Provider Names ticked", bench::grid_request(rowid_three)},
        {"grid: Rowid DESC, Provider + Level ticked", bench::grid_request(rowid_desc_two)},
        {"grid: Time Created sort cleared", bench::grid_request(time_cleared)},
        {"grid: Event Level moved first", bench::grid_request(level_first)},
        {"list: Message", bench::value_list_request(events, "Message")},
        {"all: grid, Message LIKE rare text", bench::grid_request(rare_message)},
        {"all: grid, RowCount moved first", bench::grid_request(count_first)},
        {"all: chart by Provider (dashboard)", bench::chart_request(events, "events_by_provider", false)},
        {"all: chart by Provider, Level ticked", bench::chart_request(level, "events_by_provider", true)},
    };
}

// One ask: its time, and its rows or the error that ended it.
struct Ask {
    double ms = 0;
    std::size_t rows = 0;
    std::string error;  // empty when it answered
};

Ask ask(const QueryOptions& options) {
    const auto started = steady_clock::now();
    Result<std::vector<TableRow>> rows = run_table_query(options);
    const double ms = duration<double, std::milli>(steady_clock::now() - started).count();
    wait_for_dynamic_index_creation();  // no build runs under a later timed ask
    if (!rows) return {ms, 0, rows.error().text()};
    return {ms, rows->size(), {}};
}

// A series of asks, up to its first failure.
struct Figures {
    std::vector<double> ms;
    std::optional<Ask> failed;

    double median() const {
        if (ms.empty()) return 0;
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
};

std::string ms_text(double ms) {
    if (ms < 10) return fmt::format("{:.2f}", ms);
    if (ms < 100) return fmt::format("{:.1f}", ms);
    return fmt::format("{:.0f}", ms);
}

std::string summary(const Figures& figures) {
    if (figures.failed) return "failed";
    const auto [low, high] = std::minmax_element(figures.ms.begin(), figures.ms.end());
    return fmt::format("{} ({}-{}) x{}", ms_text(figures.median()), ms_text(*low), ms_text(*high), figures.ms.size());
}

// Runs `run` up to `runs` times, while the series has taken less than
// `budget_ms`; a failed run ends it.
Figures series(long runs, double budget_ms, const std::function<Ask()>& run) {
    Figures figures;
    double spent = 0;
    for (long i = 0; i < runs && spent < budget_ms; ++i) {
        Ask asked = run();
        if (!asked.error.empty()) {
            figures.failed = std::move(asked);
            break;
        }
        figures.ms.push_back(asked.ms);
        spent += asked.ms;
    }
    return figures;
}

// Two series run in turns, one run of each and again, so that a machine
// whose speed drifts over a minute (a shared host's) slows both alike; each
// stops as `series` does.
std::pair<Figures, Figures> series_in_turns(long runs, double budget_ms, const std::function<Ask()>& run_one,
                                            const std::function<Ask()>& run_other) {
    struct Side {
        const std::function<Ask()>& run;
        Figures figures;
        double spent = 0;

        bool take_turn(double budget_ms) {
            if (figures.failed || spent >= budget_ms) return false;
            Ask asked = run();
            if (!asked.error.empty()) {
                figures.failed = std::move(asked);
            } else {
                figures.ms.push_back(asked.ms);
                spent += asked.ms;
            }
            return true;
        }
    };
    Side one{run_one, {}};
    Side other{run_other, {}};
    for (long i = 0; i < runs; ++i) {
        const bool one_ran = one.take_turn(budget_ms);
        const bool other_ran = other.take_turn(budget_ms);
        if (!one_ran && !other_ran) break;
    }
    return {std::move(one.figures), std::move(other.figures)};
}

// The names of the event table's indexes, which change when a build ends or
// the cap drops one.
std::string event_indexes() {
    auto pool = get_pool("event_logs");
    if (!pool) die(pool.error().text());
    auto connection = (*pool)->get();
    if (!connection) die(connection.error().text());
    auto names = connection->get().prepare(
        "SELECT group_concat(name) FROM (SELECT name FROM sqlite_schema WHERE type = 'index' ORDER BY name)");
    if (!names || !names->step().value_or(false)) die("cannot list the event table's indexes");
    return names->column_text(0);
}

long stored_events() {
    auto pool = get_pool("event_logs");
    if (!pool) die(pool.error().text());
    auto connection = (*pool)->get();
    if (!connection) die(connection.error().text());
    auto count = connection->get().prepare("SELECT count(*) FROM event_logs");
    if (!count || !count->step().value_or(false)) die("cannot count the stored events");
    return static_cast<long>(count->column_int64(0));
}

// Reads the file and its log once, so the OS holds them for both sides.
void read_into_file_cache(const std::filesystem::path& database) {
    std::vector<char> buffer(1 << 20);
    for (const auto& path : {database, std::filesystem::path(database.string() + "-wal")}) {
        std::ifstream file(path, std::ios::binary);
        while (file.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || file.gcount() > 0) {
        }
    }
}

// interaction, rows, first, fresh, repeated, engine, ratio, load
constexpr char kTableRow[] = "{:<42} {:>6} {:>9}  {:<25} {:<25} {:<25} {:>6}  {}";

std::string failure_note(const char* what, const Ask& failed) {
    return fmt::format("\n    {} ask failed after {} ms: {}", what, ms_text(failed.ms), failed.error);
}

// The interaction's line of the table, with a line for each failed ask.
std::string measure(const Interaction& interaction, bench::EngineShell& engine, long runs, double budget_ms) {
    const QueryOptions options = bench::decode_request(interaction.request);
    Result<TableQueryStatement> statement = build_table_query_statement(options, *exposed_table(options.table));
    if (!statement) die(interaction.name + ": " + statement.error().text());
    std::fprintf(stderr, "%s: parameters %s\n", interaction.name.c_str(), json(statement->parameters).dump().c_str());
    bench::print_plan(interaction.name, statement->sql, statement->parameters);

    std::string indexes = event_indexes();
    const Ask first = ask(options);
    // An index built after an ask may turn the next one to another
    // statement, which may ask for another index.
    for (int warm = 0; warm < 3 && event_indexes() != indexes; ++warm) {
        indexes = event_indexes();
        ask(options);
    }
    std::size_t rows = first.rows;
    const auto [fresh, alone] = series_in_turns(
        runs, budget_ms,
        [&] {
            bench::commit_a_write();
            Ask asked = ask(options);
            rows = asked.rows;
            return asked;
        },
        [&] { return Ask{engine.fresh_run_ms(statement->sql, statement->parameters), 0, {}}; });
    const Figures repeated = series(runs, budget_ms, [&] { return ask(options); });

    const bool answered = !fresh.failed && !fresh.ms.empty();
    const std::string ratio = answered && alone.median() > 0 ? fmt::format("{:.2f}", fresh.median() / alone.median()) : "-";
    std::string line = fmt::format(kTableRow, interaction.name,
                                   answered ? std::to_string(rows) : "-", first.error.empty() ? ms_text(first.ms) : "failed",
                                   summary(fresh), summary(repeated), summary(alone), ratio, bench::load_text());
    if (!first.error.empty()) line += failure_note("first", first);
    if (fresh.failed) line += failure_note("fresh", *fresh.failed);
    if (repeated.failed) line += failure_note("repeated", *repeated.failed);
    return line;
}

int run(const char* only) {
    const auto storage = bench::event_storage(env_number("KESTRUNE_BENCH_ROWS", 1'000'000));
    const long runs = env_number("KESTRUNE_BENCH_RUNS", 5);
    const double budget_ms = 1000.0 * static_cast<double>(env_number("KESTRUNE_BENCH_SERIES_SECONDS", 10));
    const std::filesystem::path database = db_path("event_logs");
    bench::EngineShell engine(database, bench::event_table_passphrase());

    const auto started = steady_clock::now();
    read_into_file_cache(database);
    // The table comes at the end, apart from the product's own lines; each
    // line goes to standard error as soon as it is measured.
    std::vector<std::string> table = {
        fmt::format("data_view_bench: {} events; up to {} runs a series, none after it has taken {:.0f} s; "
                    "ms: median (min-max) x runs",
                    stored_events(), runs, budget_ms / 1000),
        fmt::format(kTableRow, "interaction", "rows", "first", "fresh", "repeated", "engine alone, fresh", "ratio",
                    "load 1 5 15 min")};
    for (const Interaction& interaction : interactions()) {
        if (only && interaction.name.find(only) == std::string::npos) continue;
        table.push_back(measure(interaction, engine, runs, budget_ms));
        std::fprintf(stderr, "%s\n", table.back().c_str());
    }
    table.push_back(fmt::format("done in {:.0f} s", duration<double>(steady_clock::now() - started).count()));
    for (const std::string& line : table) std::printf("%s\n", line.c_str());
    return 0;
}

}  // namespace
}  // namespace kestrune

int main(int argc, char** argv) {
    // As the product starts.
    kestrune::platform::configure_heap();
    kestrune::platform::end_process(kestrune::run(argc > 1 ? argv[1] : nullptr));
}
