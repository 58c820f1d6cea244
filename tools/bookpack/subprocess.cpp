/*
 * Runs a tool to its end and returns its exit status with what it wrote to standard output and
 * standard error. RunProgram forks, hands the child's process group to SetRunningChild while it
 * waits, and reads both temporary files back through Slurp. Only one child can be recorded at a
 * time, so calls must not overlap.
 */
#include "tools/bookpack/subprocess.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tools/bookpack/output.h"

namespace vellumo::bookpack {
namespace {

std::string Slurp(std::FILE* f) {
    std::string text;
    // The child wrote through the same open file, so the shared position stands at the end of its
    // output.
    std::rewind(f);
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) {
        text.append(buf, n);
    }
    return text;
}

} // namespace

ProgramResult RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                         const std::vector<std::string>& env) {
    ProgramResult result;
    // Unnamed temporary files, so a chatty tool can never fill a pipe and stall.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    if (out == nullptr || err == nullptr) {
        if (out != nullptr) {
            std::fclose(out);
        }
        if (err != nullptr) {
            std::fclose(err);
        }
        result.err = "cannot make a temporary file";
        return result;
    }
    // The tool runs in a process group of its own, which a signal ending bookpack ends
    // too (output.h); the signals wait until the handler can know of it.
    sigset_t block, old;
    sigemptyset(&block);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&block, sig);
    }
    ::sigprocmask(SIG_BLOCK, &block, &old);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        // Until exec the child still has bookpack's handlers, and running one here would remove
        // the parent's temporary files.
        for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
            ::signal(sig, SIG_DFL);
        }
        ::sigprocmask(SIG_SETMASK, &old, nullptr);
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        ::dup2(::fileno(out), 1);
        ::dup2(::fileno(err), 2);
        if (::chdir(cwd.c_str()) != 0) {
            ::_exit(127);
        }
        // putenv keeps the pointer and makes no copy; env stays alive until exec replaces the
        // process.
        for (const std::string& e : env) {
            ::putenv(const_cast<char*>(e.c_str()));
        }
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    // Parent and child both set the group, so it exists whichever of them runs first.
    if (pid > 0) {
        ::setpgid(pid, pid);
        SetRunningChild(pid);
    }
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    if (pid > 0) {
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        SetRunningChild(0);
        // A tool ended by a signal gives -1; a failed chdir or exec gives 127.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    result.out = Slurp(out);
    result.err = Slurp(err);
    std::fclose(out);
    std::fclose(err);
    return result;
}

} // namespace vellumo::bookpack
