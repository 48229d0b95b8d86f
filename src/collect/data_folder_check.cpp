/*
 * Checks by a plain existence test that the folder holding the databases is still there.
 */
#include "collect/data_folder_check.hpp"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "database/spine/db_path.hpp"

namespace kestrune {

Status require_data_folder() {
    const std::filesystem::path folder = db_folder();
    std::error_code error;
    // This overload reports through the error code: a missing path gives false with no error set,
    // while denied access sets one and passes.
    if (std::filesystem::exists(folder, error) || error) return {};
    return fail(fmt::format("the data folder {} is gone", folder.string()));
}

}  // namespace kestrune
