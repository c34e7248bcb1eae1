/*
 * Runs a child process to its end with its three standard streams tied to temporary files, then
 * reads back and deletes them.
 */
#include "support/RunProcess.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace morvane::test {
namespace {

std::string TempPath(const char* tag) {
    char path[] = "/tmp/morvane-test-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) throw std::runtime_error(std::string("mkstemp failed for ") + tag);
    // Only the name is needed from here on; the file now exists, so the child can open it without
    // O_CREAT.
    close(fd);
    return path;
}

std::string ReadAndRemove(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    std::remove(path.c_str());
    return content.str();
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args, std::string_view input) {
    const std::string inPath = TempPath("stdin"), outPath = TempPath("stdout"), errPath = TempPath("stderr");
    // The unnamed stream is destroyed at the end of this statement, which flushes the input to
    // disk before the fork.
    std::ofstream(inPath, std::ios::binary).write(input.data(), static_cast<std::streamsize>(input.size()));

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        dup2(open(inPath.c_str(), O_RDONLY), 0);
        dup2(open(outPath.c_str(), O_WRONLY | O_TRUNC), 1);
        dup2(open(errPath.c_str(), O_WRONLY | O_TRUNC), 2);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails; the caller then sees exit code 127. _exit skips the exit
        // handlers and stdio buffers copied from the parent.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ProcessResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadAndRemove(outPath);
    result.err = ReadAndRemove(errPath);
    std::remove(inPath.c_str());
    return result;
}

}  // namespace morvane::test
