// Starting another program: always an argument vector, never a shell string.
#pragma once
#include <string>
#include <vector>

namespace pingtide {

// Runs argv[0] (a path) with argv as its argument vector and waits for its
// end. Returns its exit code; -1 when it could not start or did not exit.
int RunProgramAndWait(const std::vector<std::string>& argv);

}  // namespace pingtide
