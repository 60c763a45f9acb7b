// Test support: runs a program as a child process and collects what it did.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct ProcessOptions {
    std::vector<std::string> arguments;                    // program path first
    std::vector<std::string> environment;                  // NAME=value added to the current environment
    std::string workingDirectory;                          // empty: the current one
    std::chrono::milliseconds timeout{120000};             // killed (SIGKILL) after this
    std::optional<std::chrono::milliseconds> signalAfter;  // send `signal` after this long
    int signal = 15;
    std::string signalWhenStderrContains;       // or once standard error holds this text
    std::function<void(int pid)> whileRunning;  // called about every 20 ms while the child runs
};

struct ProcessResult {
    bool exited = false;  // ended by itself (exit status valid)
    int exitStatus = -1;
    int termSignal = 0;  // the signal that ended it, if any
    bool timedOut = false;
    std::string out;
    std::string err;
    std::chrono::milliseconds elapsed{0};
};

ProcessResult RunProcess(const ProcessOptions& options);

// Runs the show with libfaketime at ten times speed: 105 s take about 11 s.
ProcessOptions FastShow(std::vector<std::string> showArguments, const std::string& workingDirectory);

}  // namespace testsupport
