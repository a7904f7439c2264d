// The filter's entry with fuzzed arguments, job options, title, PPD and document.
//
// Input: up to six NUL-separated texts, then the document: queue name, user, title, copies,
// options, PPD text, document. Fewer texts give fewer arguments (the usage path; six make the
// filter read standard input, which is empty here). An empty PPD text leaves PPD unset.
#include "filter/ZEUAfilterPSA.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path gRoot;

void writeFile(const fs::path& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

} // namespace

// The filter is a process per job: what it does not free is returned at its exit, and the print
// library keeps a few bytes of a damaged PPD. A leak check after every run would cost more than
// the run, so leaks are not checked here.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0:max_malloc_fill_size=0:quarantine_size_mb=16";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // In memory where there is room: the secret store syncs each file it writes to disk.
    std::string pattern = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm/quor-fuzz-filter-XXXXXX"
                                                          : "/tmp/quor-fuzz-filter-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    gRoot = pattern;
    ::setenv("QUOR_ROOT", gRoot.c_str(), 1);
    ::setenv("QUOR_FILTER_CLOCK", "1797150000", 1);
    ::setenv("QUOR_FILTER_HOSTNAME", "printhost", 1);
    ::setenv("TZ", "UTC", 1);
    fs::create_directories(gRoot / "etc/ZEPWORK");
    writeFile(gRoot / "etc/ZEPWORK/ZEJA.prefs", "alice,42,Alice Smith\nbob,7,Bob\n");
    // Six arguments read the document from standard input: never a terminal here.
    if (std::freopen("/dev/null", "rb", stdin) == nullptr) {
        std::abort();
    }
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(gRoot, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> texts;
    std::size_t start = 0;
    while (texts.size() < 6) {
        const std::size_t end = input.find('\0', start);
        if (end == std::string_view::npos) {
            break;
        }
        texts.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }
    texts.emplace_back(input.substr(start));

    // queue, job id, user, title, copies, options, document file
    std::vector<std::string> arguments;
    const fs::path ppd = gRoot / "queue.ppd";
    const fs::path document = gRoot / "job.ps";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i == 1) {
            arguments.push_back("7");
        }
        if (i == 5) {
            if (texts[i].empty()) {
                ::unsetenv("PPD");
            } else {
                writeFile(ppd, texts[i]);
                ::setenv("PPD", ppd.c_str(), 1);
            }
            continue;
        }
        if (i == 6) {
            writeFile(document, texts[i]);
            arguments.push_back(document.string());
            continue;
        }
        arguments.push_back(texts[i]);
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    filterMain(static_cast<int>(arguments.size()), argv.data());

    // Copies and stored secrets of this run must not pile up over millions of runs.
    std::error_code ignored;
    fs::remove_all(gRoot / "var", ignored);
    return 0;
}
