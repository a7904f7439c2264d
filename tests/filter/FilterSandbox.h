#pragma once

#include "peers/cupsd/ChildProcess.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A temporary QUOR_ROOT and a fixed clock and host name, so that ZEPPS runs give streams that
// can be compared byte for byte.
class FilterSandbox {
public:
    FilterSandbox();
    ~FilterSandbox();
    FilterSandbox(const FilterSandbox&) = delete;
    FilterSandbox& operator=(const FilterSandbox&) = delete;

    // How run starts ZEPPS, for a test that needs more of the child process.
    ChildProcessSpec spec(const std::vector<std::string>& arguments,
                          const std::optional<std::filesystem::path>& ppd) const;
    // Runs ZEPPS with argv = arguments (argv[0] is the queue name, as cupsd passes it). ppd is
    // the PPD variable; nothing leaves it unset.
    ChildProcessResult run(const std::vector<std::string>& arguments,
                           const std::optional<std::filesystem::path>& ppd,
                           const std::string& input = {},
                           const std::optional<std::string>& stdoutPath = std::nullopt,
                           const std::optional<rlim_t>& fileSizeLimit = std::nullopt,
                           bool appendToStdoutFile = false) const;

    // A document file in the sandbox.
    std::filesystem::path writeFile(const std::string& name, const std::string& content) const;
    std::string readFile(const std::filesystem::path& path) const;
    // The copy files the filter made, sorted by name.
    std::vector<std::filesystem::path> copyFiles() const;
    // Writes the job-accounting table.
    void writeAccountingTable(const std::string& content) const;

    const std::filesystem::path& root() const { return root_; }
    // Unless told otherwise a run is a job whose user the print system authenticated: the
    // environment carries that user (argument 2) as the print system passes it.
    void setAuthenticated(bool authenticated) { authenticated_ = authenticated; }
    std::map<std::string, std::string>& environment() { return environment_; }

    static std::filesystem::path fixturePpd(const std::string& name);

private:
    std::filesystem::path root_;
    std::map<std::string, std::string> environment_;
    bool authenticated_ = true;
};

inline constexpr const char* kUel = "\x1b%-12345X";
// 2026-12-13 08:20:00 UTC, the clock every sandbox run sees.
inline constexpr const char* kFixedClock = "1797150000";
inline constexpr const char* kFixedHost = "printhost";
// The uuid a direct run names its queue by (a print system gives each queue its own); its
// accounts are kept under kFixedQueueDigits.
inline constexpr const char* kFixedQueueUuid = "urn:uuid:5e7a0c1d-9b2f-48e6-a3d1-c0f7b8e92a41";
inline constexpr const char* kFixedQueueDigits = "5e7a0c1d9b2f48e6a3d1c0f7b8e92a41";
