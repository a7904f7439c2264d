// The filter's entry with fuzzed arguments, job options, title, PPD and document, and what it
// writes: every line of the printer stream's header and settings prolog is one of the forms the
// filter writes, the document follows unchanged, the trailer closes the job, and every line for
// the print system ("PPD:", "ERROR:") is one of its own, so no value can open a line of its own.
//
// Input: up to six NUL-separated texts, then the document: queue name, user, title, copies,
// options, PPD text, document. Fewer texts give fewer arguments (the usage path; six make the
// filter read standard input, which is empty here). An empty PPD text leaves PPD unset.
#include "filter/ZEUAfilterPSA.h"
#include "fuzz/FuzzSupport.h"

#include <sanitizer/common_interface_defs.h>
#include <sys/mman.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path gRoot;

// A file in memory that stands in for one of the filter's outputs while it runs.
class Capture {
public:
    explicit Capture(int target) : target_(target) {
        memory_ = ::memfd_create("quor-fuzz-filter", MFD_CLOEXEC);
        require(memory_ >= 0);
    }
    void begin() {
        saved_ = ::dup(target_);
        require(saved_ >= 0 && ::ftruncate(memory_, 0) == 0 && ::lseek(memory_, 0, SEEK_SET) == 0 &&
                ::dup2(memory_, target_) >= 0);
    }
    std::string end() {
        require(::dup2(saved_, target_) >= 0 && ::close(saved_) == 0);
        std::string text(static_cast<std::size_t>(::lseek(memory_, 0, SEEK_END)), '\0');
        require(::pread(memory_, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()));
        return text;
    }

private:
    int target_;
    int memory_ = -1;
    int saved_ = -1;
};

std::unique_ptr<Capture> gStdout;
std::unique_ptr<Capture> gStderr;

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool isQuotedByte(unsigned char byte) {
    return byte >= 0x20 && byte != 0x7F && byte != '"';
}

// Placeholders in a line's form: a quoted value, a quoted value whose backslashes are doubled
// (not checked for Shift-JIS, whose second bytes may be 0x5C), an unquoted token, digits. Every
// other character of a form stands for itself.
#define FORM_QUOTED "\x01"
#define FORM_ESCAPED "\x02"
#define FORM_TOKEN "\x03"
#define FORM_DIGITS "\x04"

bool matches(std::string_view line, std::string_view form, bool shiftJis) {
    std::size_t at = 0;
    for (std::size_t f = 0; f < form.size(); ++f) {
        const char c = form[f];
        if (c == FORM_QUOTED[0] || c == FORM_ESCAPED[0]) {
            const std::size_t start = at;
            while (at < line.size() && isQuotedByte(static_cast<unsigned char>(line[at]))) {
                ++at;
            }
            if (c == FORM_ESCAPED[0] && !shiftJis) {
                std::size_t run = 0;
                for (std::size_t i = start; i <= at; ++i) {
                    if (i < at && line[i] == '\\') {
                        ++run;
                    } else if (run % 2 != 0) {
                        return false;
                    } else {
                        run = 0;
                    }
                }
            }
        } else if (c == FORM_TOKEN[0] || c == FORM_DIGITS[0]) {
            const std::size_t start = at;
            while (at < line.size() &&
                   (c == FORM_DIGITS[0] ? line[at] >= '0' && line[at] <= '9'
                                        : static_cast<unsigned char>(line[at]) > 0x20 &&
                                              line[at] != 0x7F && line[at] != '"')) {
                ++at;
            }
            if (at == start) {
                return false;
            }
        } else if (at >= line.size() || line[at++] != c) {
            return false;
        }
    }
    return at == line.size();
}

constexpr std::string_view kHeaderForms[] = {
    std::string_view("@PJL"),
    std::string_view("@PJL JOB"),
    std::string_view("@PJL ZEPUSERREQUIREMENT LANGUAGE=MJL"),
    std::string_view("@PJL ZEPACCESSCONTROL ACCOUNT=\"" FORM_QUOTED "\" PASSWORD=\"" FORM_QUOTED
                     "\" TYPE=2"),
    std::string_view("@PJL COMMENT ACCOUNTNAME=\"" FORM_QUOTED "\""),
    std::string_view("@PJL COMMENT ACCOUNTNAME=\"" FORM_QUOTED "\" ACCOUNTTYPE=\"" FORM_QUOTED
                     "\""),
    std::string_view("@PJL ZEPACCESSCONTROL ID=\"" FORM_QUOTED "\" TYPE=2"),
    std::string_view("@PJL ZEPMFPJOB TYPE=PCPRINTJOB"),
    std::string_view("@PJL ZEPENDOFSYSTEMCOMMAND"),
    std::string_view("@PJL ZEPSPOOL MODE=ALL"),
    std::string_view("@PJL ZEPSECURE PASSWORD=" FORM_TOKEN),
    std::string_view("@PJL ZEPSECURE PASSWORD=" FORM_TOKEN " PERMANENT=ON"),
    std::string_view("@PJL JOB NAME=\"" FORM_ESCAPED "\""),
    std::string_view("@PJL ZEPAUXJOBINFO DATA=\"ComputerName=" FORM_ESCAPED "\""),
    std::string_view("@PJL ZEPAUXJOBINFO DATA=\"UserName=" FORM_ESCAPED "\""),
    std::string_view("@PJL ZEPAUXJOBINFO DATA=\"PortName=" FORM_ESCAPED "\""),
    std::string_view("@PJL ZEPAUXJOBINFO DATA=\"ReceptionTime=" FORM_DIGITS ":" FORM_DIGITS
                     ":" FORM_DIGITS " " FORM_DIGITS "/" FORM_DIGITS "/" FORM_DIGITS "\""),
    std::string_view("@PJL ZEPAUXJOBINFO DATA=\"DocumentName=" FORM_ESCAPED "\""),
    std::string_view("@PJL ZEPAUXJOBINFO DATA=\"MultiPage=" FORM_ESCAPED "\""),
    std::string_view("@PJL ZEPAUXJOBINFO DATA=\"ApplicationName=" FORM_ESCAPED "\""),
    std::string_view("@PJL ZEPJOBACCOUNTJOB USERID=\"" FORM_ESCAPED "\" JOBNAME=\"" FORM_ESCAPED
                     "\""),
    std::string_view("@PJL ZEPJOBACCOUNTJOB JOBACCOUNTID=" FORM_TOKEN " USERID=\"" FORM_ESCAPED
                     "\" JOBNAME=\"" FORM_ESCAPED "\""),
    std::string_view("@PJL SET ZEPROTATESORTABLE=ENABLE"),
    std::string_view("@PJL SET ZEPROTATESORTMODE=TRANCEMITONCE"),
    std::string_view("@PJL SET QTY=" FORM_DIGITS),
    std::string_view("@PJL SET COPIES=" FORM_DIGITS),
    std::string_view("@PJL SET ZEPDRUMCLEANINGMODE = ON"),
    std::string_view("@PJL SET ZEPDRUMCLEANINGMODE = OFF"),
};

bool isHeaderLine(std::string_view line, bool shiftJis) {
    while (line.substr(0, kUEL.size()) == kUEL) {
        line.remove_prefix(kUEL.size());
    }
    for (std::string_view form : kHeaderForms) {
        if (matches(line, form, shiftJis)) {
            return true;
        }
    }
    return false;
}

// A prolog value: empty (an absent option), "true", "false" or a plain decimal number.
bool isPrologValue(std::string_view value) {
    if (value.empty() || value == "true" || value == "false") {
        return true;
    }
    if (value[0] == '-' || value[0] == '+') {
        value.remove_prefix(1);
    }
    bool digit = false;
    bool point = false;
    for (char c : value) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digit;
}

bool isPrologLine(std::string_view line) {
    if (line == "<</ProcessColorModel /DeviceCMYK>> setpagedevice ") {
        return true;
    }
    constexpr std::string_view opening = "globaldict /";
    if (line.substr(0, opening.size()) != opening) {
        return false;
    }
    line.remove_prefix(opening.size());
    const std::size_t blank = line.find(' ');
    if (blank == 0 || blank == std::string_view::npos) {
        return false;
    }
    for (char c : line.substr(0, blank)) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '@' || c == '_')) {
            return false;
        }
    }
    const std::string_view rest = line.substr(blank + 1);
    for (std::string_view ending :
         {" put", " 100 div put", " 72 mul 25.4 div put", " -72 mul 25.4 div put", " neg put"}) {
        if (rest.size() >= ending.size() && rest.substr(rest.size() - ending.size()) == ending &&
            isPrologValue(rest.substr(0, rest.size() - ending.size()))) {
            return true;
        }
    }
    return false;
}

// The one change the filter makes to a document: a rotate-sort job whose document, as the print
// system's PostScript filter left it, marks n copies in its header ("%RBINumCopies: n" on the
// last such line of the header, which the filter reads within its first 16 MiB) and asks for
// them in a block of its setup asks for one instead. The document as it must then read, or
// nothing when it holds no such request.
std::optional<std::string> oneCopyForm(std::string_view document) {
    constexpr std::size_t kHeaderLimit = 16 * 1024 * 1024;
    constexpr std::string_view mark = "%RBINumCopies: ";
    constexpr std::string_view begin = "%RBIBeginNonPPDFeature: *NumCopies ";
    constexpr std::string_view request =
        "1/languagelevel where{pop languagelevel 2 ge}{false}ifelse\n"
        "{1 dict begin/NumCopies exch def currentdict end setpagedevice}\n"
        "{userdict/#copies 3 -1 roll put}ifelse\n";
    const auto stripped = [](std::string_view line) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
            line.remove_suffix(1);
        }
        return line;
    };
    std::size_t offset = 0;
    std::size_t markAt = std::string_view::npos;
    std::string_view count;
    while (true) {
        const std::size_t end = document.find('\n', offset);
        if (end == std::string_view::npos || end >= kHeaderLimit) {
            return std::nullopt;
        }
        const std::string_view raw = document.substr(offset, end - offset);
        const std::string_view line = stripped(raw);
        if (line.empty() || line.front() != '%' || line == "%%EndComments") {
            offset = end + 1;
            break;
        }
        if (raw.substr(0, mark.size()) == mark) {
            markAt = offset;
            count = raw.substr(mark.size());
        }
        offset = end + 1;
    }
    int copies = 0;
    const auto [rest, error] = std::from_chars(count.data(), count.data() + count.size(), copies);
    if (markAt == std::string_view::npos || count.empty() || count.front() < '1' ||
        count.front() > '9' || error != std::errc() || rest != count.data() + count.size() ||
        copies < 2) {
        return std::nullopt;
    }
    std::size_t beginAt = std::string_view::npos;
    while (true) {
        const std::size_t end = document.find('\n', offset);
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view raw = document.substr(offset, end - offset);
        if (raw.substr(0, 10) == "%%EndSetup" || raw.substr(0, 7) == "%%Page:") {
            return std::nullopt;
        }
        if (beginAt == std::string_view::npos) {
            if (raw.size() == begin.size() + count.size() && raw.substr(0, begin.size()) == begin &&
                raw.substr(begin.size()) == count) {
                beginAt = offset;
            }
        } else if (raw == "%RBIEndNonPPDFeature") {
            return std::string(document.substr(0, markAt + mark.size())) + "1" +
                   std::string(document.substr(markAt + mark.size() + count.size(),
                                               beginAt + begin.size() -
                                                   (markAt + mark.size() + count.size()))) +
                   "1\n" + std::string(request) + std::string(document.substr(offset));
        }
        offset = end + 1;
    }
}

void checkPrinterStream(std::string_view out, std::string_view document, bool shiftJis) {
    // No stream (refused, or no argument list), or the closing UEL alone (nothing printed).
    if (out.empty() || out == kUEL) {
        return;
    }
    constexpr std::string_view prologStart = "@PJL ENTER LANGUAGE=POSTSCRIPT\n%!PS-Adobe-3.0\n[{\n";
    constexpr std::string_view prologEnd = "} stopped cleartomark\n";
    const std::size_t headerEnd = out.find(prologStart);
    require(headerEnd != std::string_view::npos);
    const std::vector<std::string_view> header = linesOf(out.substr(0, headerEnd));
    bool block = false;
    for (std::string_view line : header) {
        require(isHeaderLine(line, shiftJis));
        block = block || line == std::string(kUEL) + "@PJL JOB";
    }
    const std::size_t prologBegin = headerEnd + prologStart.size();
    const std::size_t prologStop = out.find(prologEnd, prologBegin);
    require(prologStop != std::string_view::npos);
    for (std::string_view line : linesOf(out.substr(prologBegin, prologStop - prologBegin))) {
        require(isPrologLine(line));
    }
    // The document unchanged, then the trailer: one end of job per job opened.
    std::string trailer = "\x04" + std::string(kUEL) + "@PJL EOJ\n";
    if (block) {
        trailer += "@PJL EOJ\n";
    }
    trailer += kUEL;
    const std::size_t documentBegin = prologStop + prologEnd.size();
    require(out.size() >= documentBegin + trailer.size());
    const std::string_view printed =
        out.substr(documentBegin, out.size() - documentBegin - trailer.size());
    require(printed == document || printed == oneCopyForm(document));
    require(out.substr(out.size() - trailer.size()) == trailer);
}

// Lines for the print system: its own errors, the usage line, and "PPD:" lines that store
// one of the user's own keys with a value of one word.
void checkJobLog(std::string_view log, const std::string& user) {
    for (std::string_view line : linesOf(log)) {
        if (line.substr(0, 7) == "ERROR: " || line.substr(0, 7) == "Usage: " ||
            line.substr(0, 6) == "INFO: " || line.substr(0, 9) == "WARNING: ") {
            continue;
        }
        require(line.substr(0, 4) == "PPD:");
        const std::size_t equals = line.find('=');
        require(equals != std::string_view::npos);
        const std::string_view key = line.substr(4, equals - 4);
        require(key == "PosAdj" + user || key == "WhiteAdj" + user || key == "UAData" + user ||
                key == "ZEAuthType-" + user);
        const std::string_view value = line.substr(equals + 1);
        require(!value.empty());
        for (char c : value) {
            const auto byte = static_cast<unsigned char>(c);
            require(byte > 0x20 && byte < 0x7F && c != '"' && c != '\'' && c != '\\' && c != '{' &&
                    c != '}');
        }
    }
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
    // Sanitizer reports keep a way to the terminal while standard error is captured.
    const int reports = ::dup(2);
    if (reports < 0) {
        std::abort();
    }
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(reports)));
    gStdout = std::make_unique<Capture>(1);
    gStderr = std::make_unique<Capture>(2);
    ::setenv("QUOR_ROOT", gRoot.c_str(), 1);
    ::setenv("QUOR_FILTER_CLOCK", "1797150000", 1);
    ::setenv("QUOR_FILTER_HOSTNAME", "printhost", 1);
    // No print system to ask who the queue is.
    ::setenv("QUOR_FILTER_QUEUE_UUID", "urn:uuid:5e7a0c1d-9b2f-48e6-a3d1-c0f7b8e92a41", 1);
    ::setenv("TZ", "UTC", 1);
    fs::create_directories(gRoot / "etc/ZEPWORK");
    writeBytes(gRoot / "etc/ZEPWORK/ZEJA.prefs", "alice,42,Alice Smith\nbob,7,Bob\n");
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

    // queue, job id, user, title, copies, options, document file. Without a PPD text no PPD
    // of an earlier input stays named: the check of the stream depends on the model.
    ::unsetenv("PPD");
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
                writeBytes(ppd, texts[i]);
                ::setenv("PPD", ppd.c_str(), 1);
            }
            continue;
        }
        if (i == 6) {
            writeBytes(document, texts[i]);
            arguments.push_back(document.string());
            continue;
        }
        arguments.push_back(texts[i]);
    }
    // The print system vouches for the job's user on half of the runs (by the queue name's
    // length), so both the kept and the refused per-user values are reached.
    if (texts.size() > 1 && texts[0].size() % 2 == 0) {
        ::setenv("AUTH_USERNAME", texts[1].c_str(), 1);
        ::setenv("AUTH_INFO_REQUIRED", "none", 1);
    } else {
        ::unsetenv("AUTH_USERNAME");
        ::unsetenv("AUTH_INFO_REQUIRED");
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    gStdout->begin();
    gStderr->begin();
    filterMain(static_cast<int>(arguments.size()), argv.data());
    std::fflush(stdout);
    std::fflush(stderr);
    const std::string log = gStderr->end();
    const std::string out = gStdout->end();

    const bool hasDocument = texts.size() == 7;
    const bool shiftJis = texts.size() > 5 && (texts[5].find("JP1") != std::string::npos ||
                                               texts[5].find("JPOEM1") != std::string::npos);
    checkPrinterStream(out, hasDocument ? std::string_view(texts[6]) : std::string_view(),
                       shiftJis);
    checkJobLog(log, texts.size() > 1 ? texts[1] : std::string());

    // Copies and stored secrets of this run must not pile up over millions of runs.
    std::error_code ignored;
    fs::remove_all(gRoot / "var", ignored);
    return 0;
}
