#pragma once
// Running the Debian tools bookpack builds packages with.

#include <filesystem>
#include <string>
#include <vector>

namespace vellumo::bookpack {

struct ProgramResult {
    int status = -1; // the exit status; -1 when it did not exit (a signal, or not started)
    std::string out, err;
};

// Runs argv[0] (found on PATH) in cwd with extra environment variables ("NAME=value")
// added, standard input closed, and collects its output.
ProgramResult RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                         const std::vector<std::string>& env = {});

} // namespace vellumo::bookpack
