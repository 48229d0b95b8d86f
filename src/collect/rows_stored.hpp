// What collection tells the rest of the program: a pass or a sweep stored
// rows, so pages that show them may ask again.
#pragma once

#include <functional>

namespace kestrune {

// Called on the collection thread, once after a pass or sweep that committed
// rows; empty means nobody listens.
using RowsStored = std::function<void()>;

}  // namespace kestrune
