/*
 * Runs a private cupsd for tests in a fresh temporary folder and drives print jobs through it.
 * start makes the folder tree and links the system's filters and backends into a private program
 * folder, laying the test's own copies over them. It then writes cups-files.conf and cupsd.conf
 * and launches the daemon until its loopback port accepts connections, trying up to three ports.
 * Queues are added with lpadmin and jobs sent with lp through ChildProcess or as a direct IPP
 * Print-Job; waitForJob then polls the job over the local socket and reads the file its queue
 * printed to. base_, port_ and pid_ carry the state between calls, so start must succeed before
 * the rest, and stop and the destructor end the daemon.
 */
#include "peers/cupsd/CupsdFixture.h"

#include "peers/loopback/LoopbackPort.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cups/cups.h>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <map>
#include <memory>
#include <pwd.h>
#include <sstream>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The cupsd.conf that Debian's cups package installs.
constexpr const char* kStockConfiguration = "/usr/share/cups/cupsd.conf.default";

// Deleters for unique_ptr, so each connection and response is released on every return path.
struct HttpCloser {
    void operator()(http_t* http) const { httpClose(http); }
};
struct IppDeleter {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};

// Returns the first executable match in the usual system folders, otherwise the bare name, which
// the execve calls in ChildProcess and launch do not look up in PATH.
std::string findProgram(const std::string& name) {
    for (const char* folder : {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}) {
        const fs::path candidate = fs::path(folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return name;
}

// Returns the first folder that has a filter subfolder, or the first candidate when neither does.
fs::path systemServerBin() {
    for (const char* folder : {"/usr/lib/cups", "/usr/libexec/cups"}) {
        if (fs::is_directory(fs::path(folder) / "filter")) {
            return folder;
        }
    }
    return "/usr/lib/cups";
}

// True only when the file opened and every byte was written; the file is emptied first.
bool writeFile(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    return static_cast<bool>(out);
}

// A missing or unreadable file reads as an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// A value as lp's option parser reads it back unchanged.
std::string quotedOptionValue(const std::string& value) {
    // Example: abc is returned as it is, while a b comes back wrapped in double quotes, and in say
    // "hi" each quote and backslash also gets a backslash before it. An empty value is never
    // plain, so it becomes a pair of quotes.
    bool plain = !value.empty();
    for (char c : value) {
        if (c == ' ' || c == '\t' || c == '"' || c == '\'' || c == '\\' || c == '{' || c == '}' ||
            c == '\n' || c == '\r') {
            plain = false;
        }
    }
    if (plain) {
        return value;
    }
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\') {
            quoted.push_back('\\');
        }
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

std::string tail(const std::string& text, std::size_t lines) {
    std::size_t position = text.size();
    while (lines > 0 && position > 0) {
        position = text.rfind('\n', position - 1);
        if (position == std::string::npos) {
            return text;
        }
        --lines;
    }
    return text.substr(position);
}

// The lines of the named policy block in a cupsd.conf text, "<Policy name>" to "</Policy>"
// included, or empty.
std::string policyBlock(const std::string& text, const std::string& name) {
    // The end tag is searched from the start tag, so it is this block's own closing line; 9 is the
    // length of </Policy>.
    const std::size_t begin = text.find("<Policy " + name + ">");
    const std::size_t end = text.find("</Policy>", begin);
    if (begin == std::string::npos || end == std::string::npos) {
        return {};
    }
    return text.substr(begin, end + 9 - begin) + "\n";
}

// The first word of a configuration line.
std::string directiveOf(const std::string& line) {
    // Example: for two spaces then JobPrivateAccess all, start is 2 and the result is
    // JobPrivateAccess. A one-word line gives that word, since a length of npos minus start takes
    // the rest, and a blank line gives an empty string.
    const std::size_t start = line.find_first_not_of(" \t");
    return start == std::string::npos ? "" : line.substr(start, line.find(' ', start) - start);
}

// The policy blocks as an administrator following the README changes each: every line whose
// directive has a replacement replaced, and the section that limits reading jobs put in above
// the block's catch-all "<Limit All>".
std::string withPrivacyLines(const std::string& block,
                             const std::map<std::string, std::string>& lines,
                             const std::string& readLimit) {
    // Reads the block line by line, so every line of the result ends with a newline, whether
    // replaced or not. The read limit goes in before each line holding <Limit All>, so in text
    // with several policy blocks each block gets its own copy.
    std::istringstream in(block);
    std::string result;
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("<Limit All>") != std::string::npos) {
            result += readLimit;
        }
        const auto replacement = lines.find(directiveOf(line));
        result += (replacement != lines.end() ? replacement->second : line) + "\n";
    }
    return result;
}

// Gives names for the IPP job states in JobResult; any other value reads as unknown.
const char* jobStateText(int state) {
    switch (state) {
    case IPP_JSTATE_PENDING:
        return "pending";
    case IPP_JSTATE_HELD:
        return "held";
    case IPP_JSTATE_PROCESSING:
        return "processing";
    case IPP_JSTATE_STOPPED:
        return "stopped";
    case IPP_JSTATE_CANCELED:
        return "canceled";
    case IPP_JSTATE_ABORTED:
        return "aborted";
    case IPP_JSTATE_COMPLETED:
        return "completed";
    default:
        return "unknown";
    }
}

} // namespace

// filterGid_ becomes the group that start lets write the tmp folder. Without root, or when no lp
// user exists, the current ids stay.
CupsdFixture::CupsdFixture(Options options) : options_(std::move(options)) {
    filterUid_ = ::getuid();
    filterGid_ = ::getgid();
    if (::geteuid() == 0) {
        // As root, cupsd runs filters as its User, "lp".
        if (const passwd* lp = ::getpwnam("lp")) {
            filterUid_ = lp->pw_uid;
            filterGid_ = lp->pw_gid;
        }
    }
}

CupsdFixture::~CupsdFixture() {
    stop();
    // Setting QUOR_KEEP_CUPSD keeps the folder with its logs and output for inspection; removal
    // errors are ignored.
    if (!base_.empty() && std::getenv("QUOR_KEEP_CUPSD") == nullptr) {
        std::error_code ignored;
        fs::remove_all(base_, ignored);
    }
}

std::string CupsdFixture::server() const {
    return "127.0.0.1:" + std::to_string(port_);
}

std::string CupsdFixture::socketPath() const {
    return (base_ / "cupsd.sock").string();
}

fs::path CupsdFixture::queuePpd(const std::string& name) const {
    return base_ / "root" / "ppd" / (name + ".ppd");
}

fs::path CupsdFixture::outputFile(const std::string& name) const {
    return base_ / "output" / (name + ".out");
}

std::string CupsdFixture::errorLog() const {
    return readFile(base_ / "logs" / "error_log");
}

// Points clients at the empty client folder for their configuration and at a private home. It also
// removes the variables that could pick a different server, user, encryption or destination than
// the command line gives.
std::vector<std::string> CupsdFixture::clientEnvironment() const {
    return ChildProcess::environment(
        {{"CUPS_SERVERROOT", (base_ / "client").string()}, {"HOME", (base_ / "home").string()}},
        {"CUPS_SERVER", "CUPS_USER", "CUPS_ENCRYPTION", "LPDEST", "PRINTER"});
}

bool CupsdFixture::start(std::string& error) {
    if (running()) {
        return true;
    }
    // Uses TMPDIR when it is set and not empty, else /tmp.
    const fs::path temp = [] {
        const char* dir = std::getenv("TMPDIR");
        return fs::path(dir != nullptr && *dir != '\0' ? dir : "/tmp");
    }();
    std::string pattern = (temp / "quor-cupsd-XXXXXX").string();
    // mkdtemp replaces the X's in pattern in place, so pattern then holds the created folder's
    // name.
    if (::mkdtemp(pattern.data()) == nullptr) {
        error = "mkdtemp: " + std::string(std::strerror(errno));
        return false;
    }
    base_ = pattern;
    // The filters run as another user: every folder on their way must be searchable.
    ::chmod(base_.c_str(), 0755);
    for (const char* folder : {"root", "root/ppd", "state", "cache", "spool", "tmp", "logs",
                               "output", "client", "home"}) {
        std::error_code code;
        fs::create_directories(base_ / folder, code);
        if (code) {
            error = (base_ / folder).string() + ": " + code.message();
            return false;
        }
        ::chmod((base_ / folder).c_str(), 0755);
    }
    // The filters keep their temporary files here (the print system's PostScript filter does
    // for copies): as in an installed print system, the filters' group may write it.
    if (::chown((base_ / "tmp").c_str(), ::geteuid(), filterGid_) != 0 ||
        ::chmod((base_ / "tmp").c_str(), 01770) != 0) {
        error = (base_ / "tmp").string() + ": " + std::strerror(errno);
        return false;
    }
    if (!prepareServerBin(error)) {
        return false;
    }
    // Each attempt takes a new port and rewrites the configuration, since the Listen line carries
    // the port, and a launch that fails is retried. A port of 0 from freePort ends the start at
    // once, and error keeps the last attempt's message.
    for (int attempt = 0; attempt < 3; ++attempt) {
        port_ = LoopbackPort::freePort();
        if (port_ == 0) {
            error = "no free loopback port";
            return false;
        }
        if (!writeConfiguration(error)) {
            return false;
        }
        if (launch(error)) {
            return true;
        }
    }
    return false;
}

// Builds base_/bin as cupsd's ServerBin: the system's folders are linked in, then backend and
// filter folders are filled with links and the test's own programs are copied over them. Link and
// folder errors go unchecked; only a failed copy fails the call.
bool CupsdFixture::prepareServerBin(std::string& error) {
    const fs::path system = systemServerBin();
    const fs::path bin = base_ / "bin";
    std::error_code code;
    fs::create_directories(bin / "filter", code);
    ::chmod(bin.c_str(), 0755);
    ::chmod((bin / "filter").c_str(), 0755);
    // The backend folder is linked whole only when the test brings no backends; otherwise it is
    // built below.
    for (const char* folder : {"backend", "cgi-bin", "daemon", "driver", "monitor", "notifier"}) {
        if (fs::exists(system / folder) &&
            (std::string_view(folder) != "backend" || options_.backends.empty())) {
            fs::create_directory_symlink(system / folder, bin / folder, code);
        }
    }
    if (!options_.backends.empty()) {
        fs::create_directories(bin / "backend", code);
        ::chmod((bin / "backend").c_str(), 0755);
        for (const auto& entry : fs::directory_iterator(system / "backend", code)) {
            fs::create_symlink(entry.path(), bin / "backend" / entry.path().filename(), code);
        }
        for (const fs::path& backend : options_.backends) {
            const fs::path target = bin / "backend" / backend.filename();
            // The link is removed first, because copy_file on the link would otherwise write
            // through it into the system's program.
            fs::remove(target, code);
            if (!fs::copy_file(backend, target, fs::copy_options::overwrite_existing, code)) {
                error = "cannot copy backend " + backend.string() + ": " + code.message();
                return false;
            }
            // Only the owner may run it: cupsd then runs it as root, as a spooling backend is.
            ::chmod(target.c_str(), 0700);
        }
    }
    // The filter folder is always built from links, so the test's filters can be added to it.
    for (const auto& entry : fs::directory_iterator(system / "filter", code)) {
        fs::create_symlink(entry.path(), bin / "filter" / entry.path().filename(), code);
    }
    for (const fs::path& filter : options_.filters) {
        const fs::path target = bin / "filter" / filter.filename();
        fs::remove(target, code);
        if (!fs::copy_file(filter, target, fs::copy_options::overwrite_existing, code)) {
            error = "cannot copy filter " + filter.string() + ": " + code.message();
            return false;
        }
        // cupsd refuses a filter that others can change.
        ::chmod(target.c_str(), 0755);
    }
    return true;
}

// cups-files.conf gets the folders and file settings, and cupsd.conf gets the listeners, access
// rules and policies. The policy text comes from QUOR_QUEUE_POLICY_FILE and the system's stock
// configuration, and if either lacks its expected block the call fails before anything is written.
bool CupsdFixture::writeConfiguration(std::string& error) {
    const fs::path root = base_ / "root";
    std::ostringstream files;
    files << "ServerRoot " << root.string() << "\n"
          << "StateDir " << (base_ / "state").string() << "\n"
          << "CacheDir " << (base_ / "cache").string() << "\n"
          << "RequestRoot " << (base_ / "spool").string() << "\n"
          << "TempDir " << (base_ / "tmp").string() << "\n"
          << "ServerBin " << (base_ / "bin").string() << "\n"
          << "AccessLog " << (base_ / "logs" / "access_log").string() << "\n"
          << "ErrorLog " << (base_ / "logs" / "error_log").string() << "\n"
          << "PageLog " << (base_ / "logs" / "page_log").string() << "\n"
          << "FileDevice Yes\n";
    // Only as root: cupsd then runs filters as lp, matching the ids the constructor picked.
    if (::geteuid() == 0) {
        files << "User lp\nGroup lp\n";
    }
    for (const auto& [name, value] : options_.filterEnvironment) {
        files << "SetEnv " << name << " " << value << "\n";
    }
    const std::string shippedPolicy = readFile(QUOR_QUEUE_POLICY_FILE);
    if (shippedPolicy.find("<Policy zepps>") == std::string::npos) {
        error = std::string("no zepps policy in ") + QUOR_QUEUE_POLICY_FILE;
        return false;
    }
    // Job names and owners are shown to every client: the tests read them back.
    std::string otherPolicies =
        "<Policy default>\n  JobPrivateAccess all\n  JobPrivateValues none\n"
        "  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    // Debian's own default policy, as its cups package ships it, under the name "stock".
    std::string stock = policyBlock(readFile(kStockConfiguration), "default");
    if (stock.empty()) {
        error = std::string("no default policy in ") + kStockConfiguration;
        return false;
    }
    // policyBlock's result starts with the default tag, so only the opening line is renamed.
    stock.replace(0, std::string("<Policy default>").size(), "<Policy stock>");
    otherPolicies += stock;
    if (options_.defaultPolicy == "zepps") {
        // A server set up as the README says: every other policy keeps the job values private
        // as the shipped one does.
        std::map<std::string, std::string> privacy;
        // Collects the zepps policy's own JobPrivateAccess and JobPrivateValues lines, keyed by
        // directive, to replace those lines in the other blocks.
        std::istringstream zepps(policyBlock(shippedPolicy, "zepps"));
        std::string line;
        while (std::getline(zepps, line)) {
            const std::string directive = directiveOf(line);
            if (directive == "JobPrivateAccess" || directive == "JobPrivateValues") {
                privacy[directive] = line;
            }
        }
        const std::string zeppsBlock = policyBlock(shippedPolicy, "zepps");
        // The section runs from the indented limit line to its closing </Limit> and newline, 9
        // being the length of that closing text, so only whole lines are copied.
        const std::size_t limitBegin = zeppsBlock.find("  <Limit Get-Job-Attributes Get-Jobs>");
        const std::size_t limitEnd = zeppsBlock.find("</Limit>\n", limitBegin);
        // Both privacy directives and the limit must be present, or the other policies could not
        // be made to match.
        if (privacy.size() != 2 || limitEnd == std::string::npos) {
            error = std::string("no privacy lines or job-reading limit in the zepps policy of ") +
                    QUOR_QUEUE_POLICY_FILE;
            return false;
        }
        // Changes only the default and stock blocks; the shipped policy is appended unchanged
        // after them.
        otherPolicies = withPrivacyLines(otherPolicies, privacy,
                                         zeppsBlock.substr(limitBegin, limitEnd + 9 - limitBegin));
    }
    std::ostringstream daemon;
    // Listens on the loopback port and on the socket in base_, and the Location section admits
    // only loopback and local clients.
    daemon << "Listen 127.0.0.1:" << port_ << "\n"
           << "Listen " << socketPath() << "\n"
           << "LogLevel debug\n"
           << "MaxLogSize 0\n"
           << "Browsing Off\n"
           << "WebInterface No\n"
           // Basic: local clients on the socket answer with their peer credentials, no password.
           << "DefaultAuthType Basic\n"
           << "ErrorPolicy abort-job\n"
           << "PreserveJobHistory Yes\n"
           << "<Location />\n  Order allow,deny\n  Allow from 127.0.0.1\n  Allow from @LOCAL\n"
           << "</Location>\n"
           << otherPolicies << shippedPolicy << "\n"
           << "DefaultPolicy " << options_.defaultPolicy << "\n";
    if (!writeFile(root / "cups-files.conf", files.str()) ||
        !writeFile(root / "cupsd.conf", daemon.str())) {
        error = "cannot write the cupsd configuration in " + root.string();
        return false;
    }
    return true;
}

// Forks cupsd itself rather than using ChildProcess::run, since the daemon must outlive this call.
// -f keeps it in the foreground so pid_ is the daemon, and -c and -s give the two files
// writeConfiguration wrote. The call succeeds once the port accepts connections; an early exit or
// the start timeout fails it with the console output and the error log's tail.
bool CupsdFixture::launch(std::string& error) {
    const fs::path root = base_ / "root";
    std::vector<std::string> arguments = {
        findProgram("cupsd"),           "-f", "-c",
        (root / "cupsd.conf").string(), "-s", (root / "cups-files.conf").string()};
    std::vector<std::string> environment = ChildProcess::environment({});
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    const std::string console = (base_ / "logs" / "cupsd.console").string();
    // Opened before fork so the child only duplicates it; if it cannot be opened, cupsd writes to
    // this process's output and error.
    const int consoleFd = ::open(console.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);

    // The child takes a session of its own, then puts the console file on output and error before
    // exec.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        if (consoleFd >= 0) {
            ::dup2(consoleFd, STDOUT_FILENO);
            ::dup2(consoleFd, STDERR_FILENO);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (consoleFd >= 0) {
        ::close(consoleFd);
    }
    if (pid < 0) {
        error = "fork: " + std::string(std::strerror(errno));
        return false;
    }
    pid_ = pid;
    const auto deadline = std::chrono::steady_clock::now() + options_.startTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // WNOHANG lets a cupsd that has already exited be reaped and reported, instead of being
        // waited out until the deadline.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            error = "cupsd ended at start:\n" + readFile(console) + tail(errorLog(), 20);
            return false;
        }
        if (LoopbackPort::acceptsConnections(port_)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // stop terminates and reaps the daemon that never answered, so it does not keep running after
    // the failed attempt.
    stop();
    error = "cupsd did not accept connections in time:\n" + tail(errorLog(), 20);
    return false;
}

// Sends SIGTERM first, then checks every 20 ms for up to 10 seconds; a daemon still running then
// gets SIGKILL and a blocking wait. A waitpid result of the pid or an error ends the wait, and
// pid_ of -1 makes later calls do nothing.
void CupsdFixture::stop() {
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
}

// Without a device URI the queue prints to outputFile(name), the file waitForJob reads back. -E
// enables the queue and lets it accept jobs, -P gives its PPD, and a non-empty policy becomes the
// queue's printer-op-policy.
bool CupsdFixture::addQueue(const std::string& name, const fs::path& ppd, std::string& error,
                            const std::string& deviceUri, const std::string& policy) {
    ChildProcessSpec spec;
    spec.program = findProgram("lpadmin");
    const std::string device =
        deviceUri.empty() ? "file://" + outputFile(name).string() : deviceUri;
    // Through the socket, where the current user authenticates as the policies may ask.
    spec.arguments = {"lpadmin", "-h", socketPath(), "-p", name,
                      "-E",      "-v", device,       "-P", ppd.string()};
    if (!policy.empty()) {
        spec.arguments.push_back("-o");
        spec.arguments.push_back("printer-op-policy=" + policy);
    }
    spec.environment = clientEnvironment();
    const ChildProcessResult result = ChildProcess::run(spec);
    // On failure the message carries lpadmin's error output and the scheduler's last 20 log lines.
    if (result.exitStatus != 0) {
        error = "lpadmin failed: " + result.err + tail(errorLog(), 20);
        return false;
    }
    return true;
}

std::optional<CupsdFixture::JobResult>
CupsdFixture::print(const std::string& queue, const fs::path& document,
                    const std::vector<std::pair<std::string, std::string>>& options,
                    const std::string& user, const std::string& title, std::string& error,
                    std::chrono::seconds timeout) {
    // Sends over the TCP port, with lp running as the current user.
    return submit(server(), queue, document, options, user, title, error, std::nullopt, timeout);
}

std::optional<CupsdFixture::JobResult>
CupsdFixture::printThroughSocket(const std::string& queue, const fs::path& document,
                                 const std::vector<std::pair<std::string, std::string>>& options,
                                 const std::string& user, const std::string& title,
                                 std::string& error, std::optional<std::pair<uid_t, gid_t>> runAs,
                                 std::chrono::seconds timeout) {
    // Sends over the local socket, with lp optionally run as another user and group.
    return submit(socketPath(), queue, document, options, user, title, error, runAs, timeout);
}

std::optional<CupsdFixture::JobResult>
CupsdFixture::submit(const std::string& server, const std::string& queue, const fs::path& document,
                     const std::vector<std::pair<std::string, std::string>>& options,
                     const std::string& user, const std::string& title, std::string& error,
                     std::optional<std::pair<uid_t, gid_t>> runAs, std::chrono::seconds timeout) {
    ChildProcessSpec spec;
    spec.program = findProgram("lp");
    spec.runAs = runAs;
    // -U names the requesting user and -t the job title; each option becomes one -o name=value,
    // with the value quoted so lp reads it back unchanged.
    spec.arguments = {"lp", "-h", server, "-d", queue, "-U", user, "-t", title};
    for (const auto& [name, value] : options) {
        spec.arguments.push_back("-o");
        spec.arguments.push_back(name + "=" + quotedOptionValue(value));
    }
    spec.arguments.push_back(document.string());
    spec.environment = clientEnvironment();
    const ChildProcessResult result = ChildProcess::run(spec);
    // "request id is <queue>-<id> (1 file(s))"
    const std::string marker = "request id is " + queue + "-";
    const std::size_t at = result.out.find(marker);
    if (result.exitStatus != 0 || at == std::string::npos) {
        error = "lp failed: " + result.out + result.err;
        return std::nullopt;
    }
    // Example: with queue q and output request id is q-12 (1 file(s)), the marker is request id is
    // q-, and atoi reads 12, stopping at the space.
    const int jobId = std::atoi(result.out.c_str() + at + marker.size());
    return waitForJob(jobId, error, timeout);
}

std::optional<CupsdFixture::JobResult> CupsdFixture::printWithAttributes(
    const std::string& queue, const fs::path& document,
    const std::vector<std::pair<std::string, std::string>>& attributes, const std::string& user,
    const std::string& title, std::string& error, std::chrono::seconds timeout) {
    // Connects over TCP with encryption off; 1 and 5000 ask for a blocking connection with a 5
    // second timeout.
    std::unique_ptr<http_t, HttpCloser> http(httpConnect2("127.0.0.1", port_, nullptr, AF_INET,
                                                          HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr));
    if (!http) {
        error = "no connection to cupsd";
        return std::nullopt;
    }
    const std::string uri = "ipp://localhost:" + std::to_string(port_) + "/printers/" + queue;
    ipp_t* request = ippNewRequest(IPP_OP_PRINT_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 user.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.c_str());
    for (const auto& [name, value] : attributes) {
        // Each attribute is sent in the job group as a single name value, whatever its name.
        ippAddString(request, IPP_TAG_JOB, IPP_TAG_NAME, name.c_str(), nullptr, value.c_str());
    }
    std::unique_ptr<ipp_t, IppDeleter> response(
        cupsDoFileRequest(http.get(), request, ("/printers/" + queue).c_str(), document.c_str()));
    ipp_attribute_t* id =
        response ? ippFindAttribute(response.get(), "job-id", IPP_TAG_INTEGER) : nullptr;
    if (id == nullptr) {
        error = std::string("Print-Job failed: ") + cupsLastErrorString();
        return std::nullopt;
    }
    return waitForJob(ippGetInteger(id, 0), error, timeout);
}

// Polls Get-Job-Attributes every 100 ms until the job reaches stopped or a later state (canceled,
// aborted, completed), then returns its state, message, name and the queue's output file. A new
// socket connection is opened each round, and a failed connect or missing response just waits for
// the next round.
std::optional<CupsdFixture::JobResult> CupsdFixture::waitForJob(int jobId, std::string& error,
                                                                std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const std::string jobUri =
        "ipp://127.0.0.1:" + std::to_string(port_) + "/jobs/" + std::to_string(jobId);
    while (std::chrono::steady_clock::now() < deadline) {
        // Through the socket: where a policy keeps job attributes private, the scheduler asks
        // and this process answers as the current user.
        std::unique_ptr<http_t, HttpCloser> http(httpConnect2(
            socketPath().c_str(), 0, nullptr, AF_LOCAL, HTTP_ENCRYPTION_NEVER, 1, 5000, nullptr));
        if (http) {
            ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
            ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr,
                         jobUri.c_str());
            std::unique_ptr<ipp_t, IppDeleter> response(cupsDoRequest(http.get(), request, "/"));
            if (response) {
                ipp_attribute_t* state =
                    ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM);
                // A missing job-state counts as 0, below every state, so polling goes on.
                const int value = state != nullptr ? ippGetInteger(state, 0) : 0;
                if (value >= IPP_JSTATE_STOPPED) {
                    JobResult job;
                    job.id = jobId;
                    job.state = value;
                    job.stateText = jobStateText(value);
                    if (ipp_attribute_t* message = ippFindAttribute(
                            response.get(), "job-printer-state-message", IPP_TAG_TEXT)) {
                        job.stateMessage = ippGetString(message, 0, nullptr);
                    }
                    if (ipp_attribute_t* name =
                            ippFindAttribute(response.get(), "job-name", IPP_TAG_ZERO)) {
                        job.name = ippGetString(name, 0, nullptr);
                    }
                    // The queue is the last part of the job's printer address.
                    if (ipp_attribute_t* printer =
                            ippFindAttribute(response.get(), "job-printer-uri", IPP_TAG_URI)) {
                        const std::string uri = ippGetString(printer, 0, nullptr);
                        // Example: a URI ending in /printers/q gives q, so outputFile(q) is read;
                        // a queue with its own device URI may have no such file, which gives empty
                        // output.
                        job.output = readFile(outputFile(uri.substr(uri.rfind('/') + 1)));
                    }
                    return job;
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // On timeout the message carries the error log's last 30 lines.
    error = "job " + std::to_string(jobId) + " did not end in time:\n" + tail(errorLog(), 30);
    return std::nullopt;
}
