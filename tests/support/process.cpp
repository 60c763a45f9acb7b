/*
 * Runs a child program with its standard output and error captured and its input read from
 * /dev/null. It returns what the child printed, how it ended and how long it took. RunProcess
 * forks; the child sets up descriptors, working directory and environment, then execs. Meanwhile
 * the parent loops about every 20 ms: it may send the requested signal once, kills the child on
 * timeout, reads what either pipe holds, calls the caller's hook and checks with a non-blocking
 * waitpid. FastShow only fills in ProcessOptions for running the show under libfaketime.
 */
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace testsupport {

ProcessResult RunProcess(const ProcessOptions& options) {
    ProcessResult result;
    int outPipe[2];
    int errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
        return result;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // Descriptors 1 and 2 now write into the pipes. The read ends belong to the parent and are
        // closed here.
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) {
            dup2(devNull, 0);
        }
        if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) {
            // Exit codes 126 (directory) and 127 (exec) reach the parent as an ordinary exit with
            // that status.
            _exit(126);
        }
        for (const std::string& entry : options.environment) {
            const auto eq = entry.find('=');
            // Set in the child after fork, so the test process's own environment is left as it
            // was.
            setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
        }
        std::vector<char*> argv;
        for (const std::string& argument : options.arguments) {
            // These pointers into options.arguments stay valid because the child only execs or
            // exits after this.
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        // execvp searches PATH when the first argument has no slash.
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // The parent closes its copies of the write ends so that a read returns 0 once the child's
    // side is closed.
    close(outPipe[1]);
    close(errPipe[1]);
    bool signalled = false;
    bool outOpen = true;
    bool errOpen = true;
    int status = 0;
    bool reaped = false;
    while (!reaped) {
        const auto now = std::chrono::steady_clock::now();
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - start);
        // Either trigger sends the signal at most once. The stderr text is matched against what
        // earlier passes read, so it fires on the pass after the text arrives.
        if (!signalled && ((options.signalAfter && elapsed >= *options.signalAfter) ||
                           (!options.signalWhenStderrContains.empty() &&
                            result.err.find(options.signalWhenStderrContains) != std::string::npos))) {
            kill(pid, options.signal);
            signalled = true;
        }
        // The child is then reaped like any other, so its result shows timedOut together with
        // termSignal SIGKILL.
        if (elapsed >= options.timeout) {
            kill(pid, SIGKILL);
            result.timedOut = true;
        }
        // A finished stream gets fd -1, which poll ignores, so it no longer wakes the loop.
        pollfd fds[2] = {{outOpen ? outPipe[0] : -1, POLLIN, 0}, {errOpen ? errPipe[0] : -1, POLLIN, 0}};
        // This 20 ms wait paces the whole loop, including the signal checks, the hook and waitpid.
        poll(fds, 2, 20);
        char buffer[4096];
        for (int i = 0; i < 2; ++i) {
            // A hang-up with nothing left to read returns 0, which marks that stream closed.
            if ((fds[i].revents & (POLLIN | POLLHUP)) != 0) {
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
                } else {
                    (i == 0 ? outOpen : errOpen) = false;
                }
            }
        }
        if (options.whileRunning) {
            options.whileRunning(static_cast<int>(pid));
        }
        // WNOHANG returns 0 while the child still runs, so the loop continues.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            reaped = true;
        }
    }
    // Whatever is still in the pipes.
    char buffer[4096];
    ssize_t n;
    // Output written just before exit can still sit in a pipe after reaping; this reads it to end
    // of file.
    while (outOpen && (n = read(outPipe[0], buffer, sizeof buffer)) > 0)
        result.out.append(buffer, static_cast<std::size_t>(n));
    while (errOpen && (n = read(errPipe[0], buffer, sizeof buffer)) > 0)
        result.err.append(buffer, static_cast<std::size_t>(n));
    close(outPipe[0]);
    close(errPipe[0]);
    result.elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // When the child was signalled, exitStatus stays -1 and exited stays false.
    if (WIFEXITED(status)) {
        result.exited = true;
        result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.termSignal = WTERMSIG(status);
    }
    return result;
}

ProcessOptions FastShow(std::vector<std::string> showArguments, const std::string& workingDirectory) {
    ProcessOptions options;
    // libfaketime preloaded straight into the show (not through the faketime
    // wrapper), so signals reach the show itself.
    options.arguments = {MORVENDEL_EXE};
    // showArguments is taken by value, so each argument is moved rather than copied.
    for (auto& argument : showArguments) {
        options.arguments.push_back(std::move(argument));
    }
    // libfaketime is preloaded, which the sanitizer runtime must be told to
    // accept; what the leak checker suppresses (system libraries' own) is not
    // worth a line on standard error.
    options.environment = {
        "SDL_VIDEODRIVER=offscreen",
        "SDL_AUDIODRIVER=dummy",
        "FAKETIME=+0 x10",
        "LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1",
        "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1",
        std::string("LSAN_OPTIONS=print_suppressions=0:suppressions=") + MORVENDEL_LSAN_SUPPRESSIONS};
    options.workingDirectory = workingDirectory;
    return options;
}

}  // namespace testsupport
