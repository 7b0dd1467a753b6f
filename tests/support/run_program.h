// Runs the whole program on the test platform, as main would.
#pragma once

#include <string>
#include <vector>

#include "tests/support/test_platform.h"

namespace test_platform {

// Calls the program's entry with "pinsmith" and the given arguments on the
// platform installed by install(); returns the exit status, also when the
// program ended itself at once.
int run_program(const std::vector<std::string>& arguments);

}  // namespace test_platform
