#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <utility>
#include <vector>

// Runs a program with an argument list (never a shell string), feeds it standard input and
// collects standard output and standard error, within a time limit.
struct ChildProcessSpec {
    std::string program;                   // path of the executable
    std::vector<std::string> arguments;    // argv, argv[0] included
    std::vector<std::string> environment;  // "NAME=value" entries; the whole environment
    std::string input;                     // written to standard input, which is then closed
    std::optional<std::string> stdoutPath; // standard output into this file instead of a pipe
    bool appendToStdoutFile = false;       // that file opened for appending, not emptied
    std::optional<rlim_t> fileSizeLimit;   // RLIMIT_FSIZE for the child
    // The user (and that user's group, no others) the child runs as; needs root.
    std::optional<std::pair<uid_t, gid_t>> runAs;
    std::chrono::milliseconds timeout{std::chrono::seconds(60)};
    // Called once the child runs, with its process id and the writing end of its standard
    // input, in place of writing `input`; the input is closed when it returns. Output is
    // collected only afterwards, so a child that writes much meanwhile needs stdoutPath.
    std::function<void(pid_t pid, int input)> whileRunning;
};

struct ChildProcessResult {
    int exitStatus = -1; // -1 when the child did not exit normally
    int signal = 0;      // the signal that ended it, if any
    bool timedOut = false;
    std::string out;
    std::string err;
};

class ChildProcess {
public:
    static ChildProcessResult run(const ChildProcessSpec& spec);

    // This process's environment with some variables set and others removed.
    static std::vector<std::string> environment(const std::map<std::string, std::string>& set,
                                                const std::vector<std::string>& unset = {});
};
