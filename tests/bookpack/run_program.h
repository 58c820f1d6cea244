#pragma once
// Runs a program for a test with exactly the environment given (and PATH), its output
// collected through files in a folder of the test's.

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vellumo::test_run {

struct ProgramRun {
    int status = -1;
    std::string out, err;
};

inline std::string ReadFileText(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// Killed by an alarm after timeout_s seconds, so a hanging run fails the test instead.
inline ProgramRun RunWithEnv(const std::filesystem::path& program,
                             const std::vector<std::string>& args,
                             const std::vector<std::string>& env,
                             const std::filesystem::path& scratch, unsigned timeout_s = 60) {
    const std::filesystem::path out = scratch / "stdout", err = scratch / "stderr";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666), 1);
        ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666), 2);
        ::alarm(timeout_s);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        std::vector<std::string> envs{"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
        envs.insert(envs.end(), env.begin(), env.end());
        std::vector<char*> envp;
        for (std::string& e : envs) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFileText(out), ReadFileText(err)};
}

} // namespace vellumo::test_run
