/*
 * Runs one program in a forked child and collects what it prints, and builds environments for such
 * runs. run connects the child's standard input, output and error to close-on-exec pipes, or
 * output to a file instead, and applies the spec's limit and user switch in the child. The parent
 * then writes the input without blocking and drains output and error with poll until both reach
 * end of file or the deadline passes, and finally reaps the child. environment copies this
 * process's environ with some names replaced or removed.
 */
#include "peers/cupsd/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Owns both ends of one pipe, each -1 once closed; if pipe2 fails, both start as -1. O_CLOEXEC
// keeps the ends out of the executed program, which sees only the copies dup2 puts on descriptors
// 0 to 2, since dup2 clears that flag on its copy.
class Pipe {
public:
    Pipe() {
        if (::pipe2(fds_, O_CLOEXEC) != 0) {
            fds_[0] = fds_[1] = -1;
        }
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    int read() const { return fds_[0]; }
    int write() const { return fds_[1]; }
    void closeRead() { closeOne(0); }
    void closeWrite() { closeOne(1); }

private:
    // Closing twice is harmless, and the -1 left behind is what run tests to know an end is gone.
    void closeOne(int i) {
        if (fds_[i] >= 0) {
            ::close(fds_[i]);
            fds_[i] = -1;
        }
    }
    int fds_[2];
};

// The result points into the strings' own buffers and ends with nullptr, as execve requires, so
// texts must stay alive and unchanged while it is used. It is built before fork so the child needs
// no allocation.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& text : texts) {
        result.push_back(text.data());
    }
    result.push_back(nullptr);
    return result;
}

} // namespace

std::vector<std::string> ChildProcess::environment(const std::map<std::string, std::string>& set,
                                                   const std::vector<std::string>& unset) {
    std::vector<std::string> result;
    // Example: with PATH=/bin and HOME=/a in environ, set {HOME: /b} and unset {PATH}, the loop
    // keeps nothing and the result is just HOME=/b. An entry without '=' is matched by its whole
    // text.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const std::string name = text.substr(0, text.find('='));
        bool drop = set.count(name) != 0;
        for (const std::string& removed : unset) {
            drop = drop || removed == name;
        }
        if (!drop) {
            result.push_back(text);
        }
    }
    for (const auto& [name, value] : set) {
        result.push_back(name + "=" + value);
    }
    return result;
}

ChildProcessResult ChildProcess::run(const ChildProcessSpec& spec) {
    // A child that stops reading its input must not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    ChildProcessResult result;
    Pipe in;
    Pipe out;
    Pipe err;
    int stdoutFile = -1;
    if (spec.stdoutPath) {
        stdoutFile = ::open(
            spec.stdoutPath->c_str(),
            O_WRONLY | O_CREAT | O_CLOEXEC | (spec.appendToStdoutFile ? O_APPEND : O_TRUNC), 0644);
        if (stdoutFile < 0) {
            result.err = "cannot open " + *spec.stdoutPath + ": " + std::strerror(errno);
            return result;
        }
    }
    // These are copies because pointers needs writable strings; they live until run returns, past
    // the exec in the child.
    std::vector<std::string> arguments = spec.arguments;
    std::vector<std::string> environment = spec.environment;
    std::vector<char*> argv = pointers(arguments);
    std::vector<char*> envp = pointers(environment);

    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        ::dup2(in.read(), STDIN_FILENO);
        ::dup2(stdoutFile >= 0 ? stdoutFile : out.write(), STDOUT_FILENO);
        ::dup2(err.write(), STDERR_FILENO);
        // Soft and hard limit both get the same value.
        if (spec.fileSizeLimit) {
            struct rlimit limit {
                *spec.fileSizeLimit, *spec.fileSizeLimit
            };
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        // Supplementary groups go first and the user id last, because once setresuid drops root
        // the group calls would no longer be allowed. Any failure exits with 126, told apart from
        // 127 for a failed execve.
        if (spec.runAs &&
            (::setgroups(0, nullptr) != 0 ||
             ::setresgid(spec.runAs->second, spec.runAs->second, spec.runAs->second) != 0 ||
             ::setresuid(spec.runAs->first, spec.runAs->first, spec.runAs->first) != 0)) {
            ::_exit(126);
        }
        ::execve(spec.program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    // The parent drops its copy of the file and the child's ends of the pipes; otherwise reading
    // output and error would never see end of file while the parent still held a writing end.
    if (stdoutFile >= 0) {
        ::close(stdoutFile);
    }
    in.closeRead();
    out.closeWrite();
    err.closeWrite();
    if (pid < 0) {
        result.err = std::string("fork failed: ") + std::strerror(errno);
        return result;
    }

    // Counts the bytes of spec.input the pipe has already accepted.
    std::size_t written = 0;
    if (spec.whileRunning) {
        spec.whileRunning(pid, in.write());
        in.closeWrite();
    }
    // Non-blocking so a child that reads slowly cannot stall the loop: a full pipe gives EAGAIN,
    // and the rest is written on a later round.
    if (spec.input.empty()) {
        in.closeWrite();
    } else {
        ::fcntl(in.write(), F_SETFL, O_NONBLOCK);
    }
    const auto deadline = std::chrono::steady_clock::now() + spec.timeout;
    // Output needs no draining when it goes to a file, so then only error keeps the loop going.
    bool outOpen = stdoutFile < 0;
    bool errOpen = true;
    if (!outOpen) {
        out.closeRead();
    }
    while (outOpen || errOpen) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // On timeout the child is killed and the loop left; the waitpid below then reaps it and
        // reports SIGKILL.
        if (left.count() <= 0) {
            result.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd fds[3];
        nfds_t count = 0;
        if (outOpen) {
            fds[count++] = {out.read(), POLLIN, 0};
        }
        if (errOpen) {
            fds[count++] = {err.read(), POLLIN, 0};
        }
        if (in.write() >= 0) {
            fds[count++] = {in.write(), POLLOUT, 0};
        }
        // Waits at most one second per round, so the deadline is checked at least that often.
        // EINTR retries, and any other poll error ends the collection.
        if (::poll(fds, count, static_cast<int>(std::min<long long>(left.count(), 1000))) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            if (fds[i].fd == in.write()) {
                const ssize_t n =
                    ::write(in.write(), spec.input.data() + written, spec.input.size() - written);
                if (n > 0) {
                    written += static_cast<std::size_t>(n);
                }
                // Example: with 100000 bytes of input and a pipe taking 65536 per write, the first
                // round leaves written at 65536 and the second at 100000, which equals the size
                // and closes input so the child sees end of file. An error other than EAGAIN, such
                // as EPIPE from a child that closed its input, also closes it.
                if ((n < 0 && errno != EAGAIN) || written == spec.input.size()) {
                    in.closeWrite();
                }
                continue;
            }
            char buffer[65536];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof(buffer));
            std::string& target = fds[i].fd == out.read() ? result.out : result.err;
            // A read of 0 is end of file, and a failure other than EINTR also stops watching that
            // pipe; what was read so far stays in the result.
            if (n > 0) {
                target.append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                (fds[i].fd == out.read() ? outOpen : errOpen) = false;
            }
        }
    }
    // Closes input too when the loop ended by timeout or by a poll error while input was still
    // open.
    in.closeWrite();
    int status = 0;
    // Retried on EINTR; this blocks until the child ends, which after a timeout follows the
    // SIGKILL.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal keeps exitStatus at -1 and reports the signal instead.
    if (WIFEXITED(status)) {
        result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}
