// A short way to write one column of a table query.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "database/page_query/query_options.hpp"

namespace kestrune::testing {

inline ColumnSpec column(std::string calc, std::string alias, std::optional<SortDirection> order = std::nullopt,
                         std::vector<ColumnFilter> filters = {}) {
    ColumnSpec spec;
    spec.key = calc;
    spec.calcColumn = std::move(calc);
    spec.selectAlias = std::move(alias);
    spec.orderBy = order;
    spec.filters = std::move(filters);
    return spec;
}

}  // namespace kestrune::testing
