/*
 * Times one SQL statement in a separate sqlcipher process. The constructor reserves a temporary
 * output file; each run pipes a script to the shell, waits for it to end, then reads the time back
 * from that file. The runs of one object share the file, so they must follow one another. The
 * destructor wipes the passphrase and removes the file.
 */
#include "engine_shell.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include <fmt/format.h>

#include "bench_run.hpp"
#include "core/encoding.hpp"
#include "database/spine/credentials.hpp"
#include "database/spine/sqlcipher.hpp"
#include "database/spine/wipe.hpp"

namespace kestrune::bench {
namespace {

// Only a single quote needs care inside single quotes: it closes the string, adds an escaped quote
// and opens a new one, so a'b becomes 'a'\''b'.
std::string shell_quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The value as an SQL literal of the type the product binds it as.
std::string sql_literal(const nlohmann::json& value) {
    using Kind = nlohmann::json::value_t;
    switch (value.type()) {
        case Kind::null:
            return "NULL";
        case Kind::boolean:
            return value.get<bool>() ? "1" : "0";
        case Kind::number_integer:
            return std::to_string(value.get<std::int64_t>());
        case Kind::number_unsigned:
            // SQLite integers are signed 64-bit, so a larger value is written as a double:
            // 9223372036854775808 becomes 9.2233720368547758e+18. Seventeen significant digits are
            // enough to read the same double back.
            if (value.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
                return std::to_string(value.get<std::uint64_t>());
            return fmt::format("{:.17g}", static_cast<double>(value.get<std::uint64_t>()));
        case Kind::number_float:
            return fmt::format("{:.17g}", value.get<double>());
        case Kind::string: {
            std::string literal = "'";
            for (char c : value.get_ref<const std::string&>()) literal += c == '\'' ? std::string("''") : std::string(1, c);
            return literal + "'";
        }
        default:
            die("a parameter the shell cannot take: " + value.dump());
    }
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace

EngineShell::EngineShell(std::filesystem::path database, std::string passphrase)
    : database_(std::move(database)), passphrase_(std::move(passphrase)) {
    // mkstemp replaces the X's in this string with the name it created, so the string is the
    // file's path afterwards. The descriptor is not needed, as the shell's redirection opens the
    // file by name.
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrune-engine-XXXXXX").string();
    const int file = ::mkstemp(pattern.data());
    if (file < 0) die("cannot create a file for the shell's output");
    ::close(file);
    output_ = pattern;
}

EngineShell::~EngineShell() {
    wipe(passphrase_);
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove(output_, ec);
}

double EngineShell::fresh_run_ms(const std::string& sql, const std::vector<nlohmann::json>& parameters) {
    // The product's process-wide limit, as its first connection set it.
    const sqlite3_int64 soft_heap_limit = sqlite3_soft_heap_limit64(-1);
    // The order matters: the key must be set before the first read, and the count forces that read
    // before the timer is on. The parameter table must exist before the inserts that follow.
    std::string script = fmt::format(
        ".output /dev/null\n"
        "PRAGMA key = '{}';\n"
        "PRAGMA temp_store = MEMORY;\n"
        "PRAGMA soft_heap_limit = {};\n"
        "SELECT count(*) FROM sqlite_schema;\n"
        ".parameter init\n",
        passphrase_, soft_heap_limit);
    // SQL numbers parameters from 1, so parameters[0] is stored under '?1'.
    for (std::size_t i = 0; i < parameters.size(); ++i)
        script += fmt::format("INSERT INTO temp.sqlite_parameters(key, value) VALUES ('?{}', {});\n", i + 1,
                              sql_literal(parameters[i]));
    script += ".timer on\n" + sql + ";\n";

    const std::string command =
        fmt::format("sqlcipher -batch -bail {} >{} 2>&1", shell_quoted(database_.string()), shell_quoted(output_.string()));
    std::FILE* shell = ::popen(command.c_str(), "w");
    if (!shell) die("cannot start the sqlcipher shell");
    const bool written = std::fwrite(script.data(), 1, script.size(), shell) == script.size();
    wipe(script);
    // pclose sends what is still buffered and waits for the shell to exit, so the output file is
    // complete only after it.
    const int status = ::pclose(shell);
    const std::string output = read_file(output_);
    if (!written || status != 0) die("the sqlcipher shell failed (is Debian's sqlcipher installed?):\n" + output);

    // "Run Time: real 0.123 user 0.100000 sys 0.020000"
    const auto at = output.find("Run Time: real ");
    if (at == std::string::npos) die("the sqlcipher shell printed no time:\n" + output);
    // Skips the 15 characters of the label, so "0.123 user ..." reads as 0.123 and returns 123 ms.
    std::istringstream line(output.substr(at + 15));
    double seconds = 0;
    if (!(line >> seconds)) die("the sqlcipher shell's time is unreadable:\n" + output);
    return seconds * 1000;
}

std::string event_table_passphrase() {
    Result<Bytes> key = get_or_create_key(kCredentialService, kDatabaseKeyUser, kDatabaseKeyLength);
    if (!key) die("the database key: " + key.error().text());
    std::string passphrase = hex_lower(*key);
    // Only the hex text outlives this call; the raw key bytes are wiped before it is returned.
    wipe(*key);
    return passphrase;
}

}  // namespace kestrune::bench
