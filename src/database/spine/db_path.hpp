// Where each table's database file lies.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace kestrune {

// Table names are built-in identifiers ([A-Za-z0-9_]+); they become file
// names, so nothing else is accepted.
bool is_valid_table_name(std::string_view name);

// The name as used for the pool, the registry and the file.
std::string lower_table_name(std::string_view name);

// "{LOCALAPPDATA}/Programs/Kestrune"; when the variable is unset or not valid
// UTF-8, "Kestrune" in a folder of the temporary folder private to this user.
std::filesystem::path db_folder();

// db_folder() / "{lower-cased name}.db".
std::filesystem::path db_path(std::string_view name);

// Creates the file's folder with every missing parent; the private temporary
// folder is created 0700 and refused unless it is this user's own.
Status create_db_folder(const std::filesystem::path& file);

// Creates the file's folder as create_db_folder does, makes that folder
// private (0700), and creates the file, empty and private (0600), when it is
// missing, so that SQLite, which gives its companion files the database
// file's mode, never makes a file others can read. Files from older builds
// lose their group and other permissions.
Status prepare_db_file(const std::filesystem::path& file);

// A file system error in the form the callers report.
std::string file_system_error_text(const std::error_code& error);

}  // namespace kestrune
