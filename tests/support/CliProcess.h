// Runs pingtide-cli as a child process, the way a user runs it from a shell.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace pingtide::test {

struct CliRun {
    int code = -1;    // exit status; -1 when a signal ended it or no process was made, 127 when not executable
    std::string out;  // everything it wrote to standard output
    std::string err;  // everything it wrote to standard error
    long peakKiB = 0; // its own peak resident memory
};

// NAME, value: set in the child's environment (replacing an inherited value).
using EnvVars = std::vector<std::pair<std::string, std::string>>;

// Runs PINGTIDE_CLI with args (the program name is added in front), with the
// test's own environment plus env, standard input from /dev/null, and waits
// for it to end. Standard output and standard error are captured separately.
CliRun RunCliProcess(const std::vector<std::string>& args, const EnvVars& env = {});

}  // namespace pingtide::test
