#pragma once

#include "peers/cupsd/ChildProcess.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// A private CUPS scheduler for end-to-end print tests.
//
// start() makes a temporary tree (ServerRoot, StateDir, CacheDir, RequestRoot, TempDir, logs and
// a private ServerBin whose filter folder holds the system's filters plus the given ones),
// writes a cupsd.conf that listens only on 127.0.0.1 at a free port and on a local socket in the
// tree, with FileDevice enabled and the abort-job error policy, and runs cupsd in the foreground
// as the current user. Three operation policies are offered: "default", open to every client
// without authentication (the default unless Options says otherwise), "stock", the default
// policy of Debian's own cupsd.conf, and the project's shipped queue policy "zepps"
// (filter/zepps-queue-policy.conf), under which local clients authenticate by their peer
// credentials on the socket. With "zepps" as the default policy the server is set up as the
// README says: the other two policies take the zepps block's JobPrivateAccess and
// JobPrivateValues lines. Running as root, cupsd runs the filters as the user "lp"
// and accepts only filters owned by root that nobody else can write; the fixture copies them in
// that form. Queues print into files: addQueue() gives each a "file:" device under output/.
//
// Every client command (lpadmin, lp) runs with an argument list against this server only
// (-h 127.0.0.1:<port>, CUPS_SERVERROOT pointing at the private tree). The destructor stops
// cupsd and removes the tree; set QUOR_KEEP_CUPSD=1 to keep it for a look after a failure.
class CupsdFixture {
public:
    struct Options {
        // Programs placed in the private filter folder under their own file names.
        std::vector<std::filesystem::path> filters;
        // Programs placed in the private backend folder beside the system's backends, under
        // their own file names (the URI scheme they serve). They run as root when cupsd does.
        std::vector<std::filesystem::path> backends;
        // Environment variables handed to every filter and backend (cupsd passes no others of
        // its own).
        std::map<std::string, std::string> filterEnvironment;
        std::chrono::seconds startTimeout{30};
        // The server's DefaultPolicy: "default", "stock" or "zepps".
        std::string defaultPolicy = "default";
    };

    struct JobResult {
        int id = 0;
        int state = 0;            // IPP job-state: 9 completed, 8 aborted, 7 canceled
        std::string stateText;    // "completed", "aborted", ...
        std::string stateMessage; // job-printer-state-message
        std::string name;         // job-name
        std::string output;       // what the queue's file device received for this job
    };

    explicit CupsdFixture(Options options);
    ~CupsdFixture();
    CupsdFixture(const CupsdFixture&) = delete;
    CupsdFixture& operator=(const CupsdFixture&) = delete;

    // Starts cupsd and waits until it accepts connections. On failure error holds the reason
    // and the end of cupsd's error log.
    bool start(std::string& error);
    void stop();
    bool running() const { return pid_ > 0; }

    int port() const { return port_; }
    // "127.0.0.1:<port>", for -h and for libcups connections.
    std::string server() const;
    // The temporary tree; a test may keep its own files below it (e.g. a QUOR_ROOT).
    const std::filesystem::path& base() const { return base_; }
    // The user and group the filters run as. Files the filters must write belong to them.
    uid_t filterUid() const { return filterUid_; }
    gid_t filterGid() const { return filterGid_; }

    // The local socket; a client that connects here and is asked to authenticate does so by its
    // peer credentials, as the user it runs as.
    std::string socketPath() const;

    // Adds an enabled queue with the PPD, printing into outputFile(name), or to the given device,
    // under the given operation policy (empty: the server's default).
    bool addQueue(const std::string& name, const std::filesystem::path& ppd, std::string& error,
                  const std::string& deviceUri = {}, const std::string& policy = {});
    // The queue's PPD as cupsd keeps it (the file filters get as PPD).
    std::filesystem::path queuePpd(const std::string& name) const;
    std::filesystem::path outputFile(const std::string& name) const;

    // Submits a document with lp as the given user and title and the options (each passed as
    // -o name=value), waits until the job has ended and answers its state and the output.
    std::optional<JobResult> print(const std::string& queue, const std::filesystem::path& document,
                                   const std::vector<std::pair<std::string, std::string>>& options,
                                   const std::string& user, const std::string& title,
                                   std::string& error,
                                   std::chrono::seconds timeout = std::chrono::seconds(60));
    // The same through the local socket, lp running as the given local user (root only) or as
    // the current one; user is the name lp asks for (-U).
    std::optional<JobResult>
    printThroughSocket(const std::string& queue, const std::filesystem::path& document,
                       const std::vector<std::pair<std::string, std::string>>& options,
                       const std::string& user, const std::string& title, std::string& error,
                       std::optional<std::pair<uid_t, gid_t>> runAs = std::nullopt,
                       std::chrono::seconds timeout = std::chrono::seconds(60));
    // The same as a client that builds its own IPP request: every pair becomes a job attribute
    // of its own, as given (lp would merge names that differ only in case into one).
    std::optional<JobResult>
    printWithAttributes(const std::string& queue, const std::filesystem::path& document,
                        const std::vector<std::pair<std::string, std::string>>& attributes,
                        const std::string& user, const std::string& title, std::string& error,
                        std::chrono::seconds timeout = std::chrono::seconds(60));
    // Waits for a job to reach a final state, or "stopped" (a filter failed: the job waits
    // there for a restart); output is what its queue's file device holds.
    std::optional<JobResult> waitForJob(int jobId, std::string& error,
                                        std::chrono::seconds timeout = std::chrono::seconds(60));

    // The environment client commands run with.
    std::vector<std::string> clientEnvironment() const;
    std::string errorLog() const;

private:
    std::optional<JobResult> submit(const std::string& server, const std::string& queue,
                                    const std::filesystem::path& document,
                                    const std::vector<std::pair<std::string, std::string>>& options,
                                    const std::string& user, const std::string& title,
                                    std::string& error,
                                    std::optional<std::pair<uid_t, gid_t>> runAs,
                                    std::chrono::seconds timeout);
    bool writeConfiguration(std::string& error);
    bool prepareServerBin(std::string& error);
    bool launch(std::string& error);

    Options options_;
    std::filesystem::path base_;
    int port_ = 0;
    pid_t pid_ = -1;
    uid_t filterUid_ = 0;
    gid_t filterGid_ = 0;
};
