/*
 * Gives each test a throwaway root directory and runs the filter program inside it as a child
 * process with a fixed environment. The constructor creates the directory and seeds environment_.
 * spec copies that map for each run and adds the queue uuid, the PPD variable or its removal, and
 * the authentication variables. run then adds the input, the stdout target, append mode and the
 * file size limit before calling ChildProcess::run. The file helpers work under root_, and the
 * destructor removes the whole tree.
 */
#include "filter/FilterSandbox.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

FilterSandbox::FilterSandbox() {
    // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable string; on
    // success it names the new directory.
    std::string pattern = (fs::temp_directory_path() / "quor-filter-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    root_ = pattern;
    environment_ = {{"QUOR_ROOT", root_.string()},
                    {"TZ", "UTC"},
                    {"QUOR_FILTER_CLOCK", kFixedClock},
                    {"QUOR_FILTER_HOSTNAME", kFixedHost}};
}

FilterSandbox::~FilterSandbox() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

fs::path FilterSandbox::fixturePpd(const std::string& name) {
    return fs::path(QUOR_TEST_SOURCE_DIR) / "fixtures" / "ppd" / name;
}

ChildProcessSpec FilterSandbox::spec(const std::vector<std::string>& arguments,
                                     const std::optional<fs::path>& ppd) const {
    // A per-run copy, so the additions below never pile up in environment_; emplace leaves in
    // place any value a test set through environment().
    std::map<std::string, std::string> variables = environment_;
    // Run without a print system, the filter cannot ask one who the queue is.
    variables.emplace("QUOR_FILTER_QUEUE_UUID", kFixedQueueUuid);
    // Unless a PPD is given, PPD is listed for removal so the child cannot inherit one from the
    // test's own environment.
    std::vector<std::string> unset = {"PPD"};
    if (ppd) {
        variables["PPD"] = ppd->string();
        unset.clear();
    }
    // What the print system adds for a job whose user it authenticated.
    if (authenticated_ && arguments.size() > 2) {
        variables.emplace("AUTH_USERNAME", arguments[2]);
        variables.emplace("AUTH_INFO_REQUIRED", "none");
    } else {
        unset.push_back("AUTH_USERNAME");
    }
    ChildProcessSpec spec;
    spec.program = ZEPPS_PROGRAM;
    spec.arguments = arguments;
    spec.environment = ChildProcess::environment(variables, unset);
    return spec;
}

ChildProcessResult FilterSandbox::run(const std::vector<std::string>& arguments,
                                      const std::optional<fs::path>& ppd, const std::string& input,
                                      const std::optional<std::string>& stdoutPath,
                                      const std::optional<rlim_t>& fileSizeLimit,
                                      bool appendToStdoutFile) const {
    ChildProcessSpec job = spec(arguments, ppd);
    job.input = input;
    job.stdoutPath = stdoutPath;
    job.appendToStdoutFile = appendToStdoutFile;
    job.fileSizeLimit = fileSizeLimit;
    return ChildProcess::run(job);
}

fs::path FilterSandbox::writeFile(const std::string& name, const std::string& content) const {
    const fs::path path = root_ / name;
    // Creating parents lets names such as "etc/.../ZEJA.prefs" or "var/cache" land below the root.
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    return path;
}

std::string FilterSandbox::readFile(const fs::path& path) const {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    // A file that cannot be opened gives an empty string rather than an exception, which the
    // polling loops in the stream tests rely on.
    content << in.rdbuf();
    return content.str();
}

std::vector<fs::path> FilterSandbox::copyFiles() const {
    std::vector<fs::path> files;
    std::error_code ignored;
    // With the error_code overload a missing copy folder yields no entries instead of throwing.
    for (const auto& entry : fs::directory_iterator(root_ / "var/cache/ZEPWORK", ignored)) {
        files.push_back(entry.path());
    }
    // Sorting puts "... - 1.ps" before "....ps", because a space (0x20) sorts below a dot (0x2E);
    // the output test relies on this order.
    std::sort(files.begin(), files.end());
    return files;
}

void FilterSandbox::writeAccountingTable(const std::string& content) const {
    writeFile("etc/ZEPWORK/ZEJA.prefs", content);
}
