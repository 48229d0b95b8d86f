// Process entry.
#include "app/startup.hpp"

int main() { kestrune::run(); }
