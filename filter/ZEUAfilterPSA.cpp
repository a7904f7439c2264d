#include "filter/ZEUAfilterPSA.h"

#include "filter/DocumentCopy.h"
#include "filter/DynamicPPD.h"
#include "filter/EncryptedSecurePrint.h"
#include "filter/JobAccounting.h"
#include "filter/JobCancel.h"
#include "filter/JobCopies.h"
#include "filter/JobOptions.h"
#include "filter/JobUser.h"
#include "filter/SettingsProlog.h"
#include "filter/UserAuthScrambler.h"
#include "filter/UserAuthSecretStore.h"
#include "filter/ValueChecks.h"
#include "platform/foundation/SystemFolders.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <strings.h>
#include <tuple>
#include <vector>

namespace {

// A large stdio buffer for the header and trailer keeps the system calls few. glibc ignores the
// size without a buffer of our own, and the buffer must outlive the stream: static.
constexpr std::size_t kStreamBuffer = 128 * 1024;
char gStdoutBuffer[kStreamBuffer];

// Stands for a secret in the copy file, which is readable by every local user.
constexpr std::string_view kSecretMask = "****";

// Quoted PJL field: "<opening><value>\"\n". The value arrives cut and escaped.
void printQuotedLine(bool printerFlag, CopyFile* copyFile, std::string_view opening,
                     const OptionalText& value) {
    print(opening, printerFlag, copyFile);
    printOptional(value, printerFlag, copyFile);
    print("\"\n", printerFlag, copyFile);
}

OptionalText escaped(const OptionalText& text, bool isUtf8 = true) {
    if (!text) {
        return std::nullopt;
    }
    return Utility::escapeBackslashes(*text, isUtf8);
}

// A password or PIN reaches the printer as it stands; the copy gets the mask in its place.
void printSecret(const OptionalText& secret, bool printerFlag, CopyFile* copyFile) {
    if (!secret || secret->empty()) {
        return;
    }
    print(*secret, printerFlag, nullptr);
    print(kSecretMask, false, copyFile);
}

OptionalText cleaned(const OptionalText& text) {
    if (!text) {
        return std::nullopt;
    }
    return ValueChecks::pjlText(*text);
}

OptionalText argument(int argc, char* argv[], int index) {
    if (index >= argc || argv[index] == nullptr) {
        return std::nullopt;
    }
    return std::string(argv[index]);
}

bool isJapaneseModel(const std::string& zeUser) {
    return zeUser == "JP1" || zeUser == "JPOEM1";
}

// The document, closed at the end unless it is standard input.
struct DocumentCloser {
    void operator()(std::FILE* file) const {
        if (file != nullptr && file != stdin) {
            std::fclose(file);
        }
    }
};
using DocumentHandle = std::unique_ptr<std::FILE, DocumentCloser>;

} // namespace

void print(std::string_view text, bool printerFlag, CopyFile* copyFile) {
    if (text.empty()) {
        return;
    }
    if (printerFlag) {
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    if (copyFile != nullptr) {
        copyFile->write(text);
    }
}

void printOptional(const OptionalText& text, bool printerFlag, CopyFile* copyFile) {
    if (text) {
        print(std::string_view(*text), printerFlag, copyFile);
    }
}

void printUAInfo(bool printerFlag, CopyFile* copyFile, const user_auth_data_t& data) {
    print("@PJL ZEPUSERREQUIREMENT LANGUAGE=MJL\n", printerFlag, copyFile);
    const bool accountForm = data.useFlag && !data.useFlag->empty() && (*data.useFlag)[0] == '1';
    if (accountForm) {
        print("@PJL ZEPACCESSCONTROL ACCOUNT=\"", printerFlag, copyFile);
        printOptional(cleaned(data.userName), printerFlag, copyFile);
        print("\" PASSWORD=\"", printerFlag, copyFile);
        printSecret(cleaned(data.password), printerFlag, copyFile);
        print("\" TYPE=2\n", printerFlag, copyFile);

        std::string accountName;
        // A user name that does not unscramble names no account: the comment is left out.
        if (data.outputManagement && *data.outputManagement == "True" && data.userName &&
            decryptUserAuthStrings(*data.userName, accountName)) {
            accountName = ValueChecks::pjlText(accountName);
            if (data.authType && *data.authType != "PrinterDefault") {
                print("@PJL COMMENT ACCOUNTNAME=\"" + accountName + "\" ACCOUNTTYPE=\"" +
                          ValueChecks::pjlText(*data.authType) + "\"\n",
                      printerFlag, copyFile);
            } else {
                print("@PJL COMMENT ACCOUNTNAME=\"" + accountName + "\"\n", printerFlag, copyFile);
            }
        }
    } else {
        print("@PJL ZEPACCESSCONTROL ID=\"", printerFlag, copyFile);
        printOptional(cleaned(data.scrambledAccountId), printerFlag, copyFile);
        print("\" TYPE=2\n", printerFlag, copyFile);
    }
    print("@PJL ZEPMFPJOB TYPE=PCPRINTJOB\n", printerFlag, copyFile);
    print("@PJL ZEPENDOFSYSTEMCOMMAND\n", printerFlag, copyFile);
}

bool isNormalPrint(const secure_print_data_t* data) {
    if (data == nullptr || !data->printType) {
        return true;
    }
    // Matched as the option names are: without regard to case.
    return strcasecmp(data->printType->c_str(), "Secure") != 0 &&
           strcasecmp(data->printType->c_str(), "Spool") != 0;
}

void printJobSpool(bool printerFlag, CopyFile* copyFile, const OptionalText& jobSpool) {
    print(jobSpool && *jobSpool == "true" ? "@PJL ZEPSPOOL MODE=ALL\n" : "@PJL\n", printerFlag,
          copyFile);
}

OptionalText heldJobName(const secure_print_data_t& data) {
    OptionalText name = cleaned(data.jobName);
    if (!name || name->empty()) {
        name = data.title;
    }
    if (!name || name->empty()) {
        return std::nullopt;
    }
    return name;
}

void printJobType(bool printerFlag, CopyFile* copyFile, const secure_print_data_t& data) {
    const bool secure = !isNormalPrint(&data);
    // The PIN stands unquoted in its line; filterMain has refused a held job whose PIN could
    // end the line or the value early, or that has no name to be found by.
    const bool pinFits = data.password && ValueChecks::isPjlToken(*data.password);
    const OptionalText heldName = heldJobName(data);
    if (secure && heldName && pinFits) {
        print("@PJL ZEPSECURE PASSWORD=", printerFlag, copyFile);
        printSecret(data.password, printerFlag, copyFile);
        if (strcasecmp(data.printType->c_str(), "Spool") == 0) {
            print(" PERMANENT=ON", printerFlag, copyFile);
        }
        print("\n@PJL JOB NAME=\"", printerFlag, copyFile);
        printOptional(escaped(heldName), printerFlag, copyFile);
        print("\"\n", printerFlag, copyFile);
        return;
    }
    printQuotedLine(printerFlag, copyFile, "@PJL JOB NAME=\"", escaped(data.title));
}

void printJAInfo(bool printerFlag, CopyFile* copyFile, const job_account_data_t& data) {
    const bool utf8 = data.japanese == 0;
    printQuotedLine(printerFlag, copyFile, "@PJL ZEPAUXJOBINFO DATA=\"ComputerName=",
                    Utility::fitQuoted(ValueChecks::pjlText(Utility::hostName()), 60, utf8));
    printQuotedLine(printerFlag, copyFile, "@PJL ZEPAUXJOBINFO DATA=\"UserName=",
                    Utility::fitQuoted(data.userName, 60, utf8));
    printQuotedLine(printerFlag, copyFile,
                    "@PJL ZEPAUXJOBINFO DATA=\"PortName=", escaped(data.queueName, utf8));

    const std::time_t now = Utility::jobTime();
    std::tm local{};
    localtime_r(&now, &local);
    char reception[128];
    std::snprintf(reception, sizeof(reception),
                  "@PJL ZEPAUXJOBINFO DATA=\"ReceptionTime=%02d:%02d:%02d %04d/%02d/%02d\"\n",
                  local.tm_hour, local.tm_min, local.tm_sec, local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    print(reception, printerFlag, copyFile);

    printQuotedLine(printerFlag, copyFile, "@PJL ZEPAUXJOBINFO DATA=\"DocumentName=",
                    Utility::fitQuoted(data.title, 60, utf8));
    printQuotedLine(printerFlag, copyFile, "@PJL ZEPAUXJOBINFO DATA=\"MultiPage=",
                    Utility::fitQuoted(data.nupText, 10, utf8));
    printQuotedLine(printerFlag, copyFile, "@PJL ZEPAUXJOBINFO DATA=\"ApplicationName=",
                    Utility::fitQuoted(data.applicationName.value_or(""), 60, utf8));

    if (data.userAuth) {
        print("@PJL ZEPJOBACCOUNTJOB USERID=\"", printerFlag, copyFile);
    } else {
        // The account id stands unquoted; one that could end the line early leaves it out.
        if (!data.accountId || !ValueChecks::isPjlToken(*data.accountId)) {
            return;
        }
        print("@PJL ZEPJOBACCOUNTJOB JOBACCOUNTID=", printerFlag, copyFile);
        printOptional(data.accountId, printerFlag, copyFile);
        print(" USERID=\"", printerFlag, copyFile);
    }
    printOptional(Utility::fitQuoted(data.accountUserName, 80, utf8), printerFlag, copyFile);
    print("\" JOBNAME=\"", printerFlag, copyFile);
    printOptional(Utility::fitQuoted(data.title, 80, utf8), printerFlag, copyFile);
    print("\"\n", printerFlag, copyFile);
}

void printRotateSortable(bool printerFlag, CopyFile* copyFile, const OptionalText& rotateSort,
                         const OptionalText& copies) {
    if (!rotateSort || *rotateSort != "true") {
        return;
    }
    print("@PJL SET ZEPROTATESORTABLE=ENABLE\n", printerFlag, copyFile);
    print("@PJL SET ZEPROTATESORTMODE=TRANCEMITONCE\n", printerFlag, copyFile);
    if (copies && ValueChecks::isDigits(*copies)) {
        print("@PJL SET QTY=" + *copies + "\n", printerFlag, copyFile);
    }
    print("@PJL SET COPIES=1\n", printerFlag, copyFile);
}

void printPrinterCopies(bool printerFlag, CopyFile* copyFile, int copies, bool collated) {
    const std::string count = std::to_string(copies);
    print(collated ? "@PJL SET QTY=" + count + "\n@PJL SET COPIES=1\n"
                   : "@PJL SET QTY=1\n@PJL SET COPIES=" + count + "\n",
          printerFlag, copyFile);
}

void printDrumCleaning(bool printerFlag, CopyFile* copyFile, const OptionalText& drumClean) {
    if (!drumClean) {
        return;
    }
    print(*drumClean == "true" ? "@PJL SET ZEPDRUMCLEANINGMODE = ON\n"
                               : "@PJL SET ZEPDRUMCLEANINGMODE = OFF\n",
          printerFlag, copyFile);
}

int filterMain(int argc, char* argv[]) {
    // A printer stream that goes away must show as a write error, not end the process quietly.
    std::signal(SIGPIPE, SIG_IGN);
    // Likewise a copy file that reaches the file size limit.
    std::signal(SIGXFSZ, SIG_IGN);
    JobCancel::install();
    if (argc != 6 && argc != 7) {
        // The program name is echoed into the job log, where a line break in it would start a
        // line of the filter's own.
        const std::string program =
            Utility::printable(argc > 0 && argv[0] != nullptr ? argv[0] : "ZEPPS");
        std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n",
                     program.c_str());
        return 1;
    }

    std::setvbuf(stdout, gStdoutBuffer, _IOFBF, sizeof(gStdoutBuffer));

    // 1. The document.
    DocumentHandle document(argc == 7 ? std::fopen(argv[6], "rb") : stdin);
    if (!document) {
        std::perror("ERROR: unable to open print file - ");
        return 255;
    }

    // 2. The queue, the user and the per-user keys.
    const std::string queue = argv[0] != nullptr ? argv[0] : "";
    const std::string user = argv[2] != nullptr ? argv[2] : "";
    const std::string posAdjKey = "PosAdj" + user;
    const std::string whiteAdjKey = "WhiteAdj" + user;

    // 3. The queue's PPD; without it every lookup finds nothing.
    const char* ppdPath = std::getenv("PPD");
    if (ppdPath == nullptr) {
        std::fputs("ERROR: PPD environment variable not set!\n", stderr);
    }
    PpdHandle ppd(ppdPath != nullptr ? ppdOpenFile(ppdPath) : nullptr);
    if (!ppd) {
        std::fprintf(stderr, "ERROR: Unable to load PPD file \"%s\"!\n",
                     ppdPath != nullptr ? ppdPath : "(null)");
    } else {
        // Only the PPD's own defaults are marked: the job's choices reach the printer through
        // the PPD's feature code, not through the filter.
        ppdMarkDefaults(ppd.get());
    }

    // 4. Model, job accounting and the stored-authentication switch.
    const std::string zeUser = getPpdAttributeValue(ppd.get(), "ZEUSER").value_or("ERROR");
    const int japanese = isJapaneseModel(zeUser) ? 1 : 0;
    // The table gives each user an accounting id; like the stored values it serves only a user
    // the print system vouches for, or "lp -U alice" from any account would print on alice's.
    const bool userAuthenticated = JobUser::isAuthenticated(user);
    std::string accountId = "0";
    std::string accountUserName = user;
    {
        std::string tableId;
        std::string tableUserName;
        if (getJAinformation(tableId, tableUserName, user)) {
            if (userAuthenticated) {
                accountId = tableId;
                accountUserName = tableUserName;
            } else {
                std::fputs("WARNING: job-accounting id not used: the print system did not "
                           "authenticate the job's user; the printer may refuse the job\n",
                           stderr);
            }
        }
    }
    std::string scrambledAccountId = obfuscateStrType2(accountId);
    const std::string zeType = getPpdAttributeValue(ppd.get(), "ZETYPE").value_or("UNKNOWN");

    // 5. The job options.
    const JobOptions options(argv[5]);
    // The secrets, under their exact names only: the queue policy hides no other spelling from
    // other users, so a secret given under one must not serve the job either.
    std::vector<std::string> otherSpellings;
    const OptionalText securePin =
        options.exactValue("com.zepwork.print.SecurePrint.Password", &otherSpellings);
    const OptionalText uaUserName = options.exactValue("ZEUAUserName", &otherSpellings);
    const OptionalText uaPassword = options.exactValue("ZEUAPassword", &otherSpellings);
    const OptionalText uaType =
        options.exactValue("com.zepwork.print.pde.UserAuth.type", &otherSpellings);
    const OptionalText encryptedSecure =
        options.exactValue("com.zepwork.print.SecurePrint", &otherSpellings);
    // Nor may it print without: the sender's account or held print would be silently dropped.
    // Its value stays in the job's attributes, which the print system keeps with the job.
    if (!otherSpellings.empty()) {
        for (const std::string& name : otherSpellings) {
            std::fprintf(stderr,
                         "ERROR: job option \"%s\" refused: a secret option is read only under "
                         "its exact name, which the queue policy keeps private; nothing was "
                         "printed\n",
                         Utility::printable(name).c_str());
        }
        return 1;
    }
    // The encrypted panel's held print is kept at the printer by a password this filter does not
    // send: on this queue it would print openly, so only its normal print goes on.
    if (encryptedSecure) {
        const std::vector<std::string> types = EncryptedSecurePrint::types(*encryptedSecure);
        if (!EncryptedSecurePrint::isNormalPrint(types)) {
            std::string named;
            for (const std::string& type : types) {
                named += (named.empty() ? "\"" : ", \"") + Utility::printable(type) + "\"";
            }
            if (EncryptedSecurePrint::asksToBeHeld(types)) {
                std::fprintf(stderr,
                             "ERROR: job refused: it asks to be held at the printer (encrypted "
                             "secure print, type %s), which this queue cannot hold; nothing was "
                             "printed\n",
                             named.c_str());
            } else {
                std::fprintf(stderr,
                             "ERROR: job refused: its encrypted secure print settings give no "
                             "normal print (type %s) and may ask for a hold this queue cannot "
                             "give; nothing was printed\n",
                             named.empty() ? "none" : named.c_str());
            }
            return 1;
        }
    }
    // The print library keeps one value per option name whatever its case: a type given twice
    // would otherwise print as whichever came last.
    const std::vector<JobOptions::Occurrence> types =
        options.occurrences("com.zepwork.print.SecurePrint.Type");
    for (const JobOptions::Occurrence& type : types) {
        if (strcasecmp(type.value.c_str(), types.front().value.c_str()) != 0) {
            std::fprintf(stderr,
                         "ERROR: job refused: its secure print type is given more than once, as "
                         "\"%s\" and \"%s\", so whether to hold it is unclear; nothing was "
                         "printed\n",
                         Utility::printable(types.front().value).c_str(),
                         Utility::printable(type.value).c_str());
            return 1;
        }
    }
    secure_print_data_t secure;
    secure.printType = options.value("com.zepwork.print.SecurePrint.Type");
    secure.title = Utility::replaceControlCharacter(argument(argc, argv, 3));
    secure.jobName = options.value("com.zepwork.print.SecurePrint.Name");
    secure.password = securePin;
    if (isNormalPrint(&secure) && securePin && !securePin->empty()) {
        // A PIN asks for a held print. The panel's own "Normal" keeps the PIN field's text
        // (disabled) beside it and prints openly; any other type, or none, would print a job
        // its sender meant to hold, so it is refused.
        if (!secure.printType || strcasecmp(secure.printType->c_str(), "Normal") != 0) {
            const std::string type =
                secure.printType ? "\"" + Utility::printable(*secure.printType) + "\"" : "(none)";
            std::fprintf(stderr,
                         "ERROR: job refused: it carries a secure print PIN, but its type %s is "
                         "neither Secure nor Spool, so the printer could not hold it; nothing was "
                         "printed\n",
                         type.c_str());
            return 1;
        }
        std::fputs("INFO: the job's type is Normal: it prints openly and its PIN is not used\n",
                   stderr);
    }
    if (!isNormalPrint(&secure)) {
        // A secure or spool job is held at the printer until its PIN is typed there. Without a
        // PIN that its line can carry, or without a name to find it by, it would print unheld,
        // so it is refused before anything reaches the printer.
        if (!secure.password || !ValueChecks::isPjlToken(*secure.password)) {
            std::fputs("ERROR: secure print job refused: its PIN is empty or holds blanks, "
                       "quotes or control characters; nothing was printed\n",
                       stderr);
            return 1;
        }
        if (!heldJobName(secure)) {
            std::fputs("ERROR: secure print job refused: it has neither a job name nor a title "
                       "to find it by at the printer; nothing was printed\n",
                       stderr);
            return 1;
        }
    }
    const bool collate = options.is("com.apple.print.PrintSettings.PMCopyCollate..b.", "true");
    const OptionalText rotateSort = collate ? std::nullopt : options.value("ZERotateSort");
    const OptionalText fileOutput = options.value("ZEFileOutput");
    const bool noPrintAdjust = options.is("ZENoPrtAdj", "true");
    const OptionalText drumClean = options.value("ZEDrumClean");
    const OptionalText jobSpool = options.value("com.zepwork.print.Quality2.JobSpool");
    const OptionalText outputManagement = getMarkedChoiceStr(ppd.get(), "ZEOutputManagement");

    // The printer accounts are kept per queue, named after the queue's identity: a job that
    // keeps one or uses a kept one cannot go on without it. Printing without the kept account,
    // or with a new one that is then not kept, would be wrong with no one the wiser; a stopped
    // job is retried by the print system or sent again.
    const OptionalText useUserAuth = options.value("ZEUseUserAuth");
    const bool givesAccount = useUserAuth && uaUserName && uaPassword;
    OptionalText accountQueue;
    if (userAuthenticated && (givesAccount || zeType == "USERAUTH")) {
        std::string why;
        accountQueue = queueAccountName(queue, why);
        if (!accountQueue && JobCancel::requested()) {
            std::fputs("INFO: job cancelled; nothing of it reached the printer\n", stderr);
            return 1;
        }
        if (!accountQueue) {
            std::fprintf(stderr,
                         "ERROR: job stopped: the print system did not name this queue, so %s; "
                         "nothing was printed (the print system may retry the job, or it may be "
                         "sent again) - %s\n",
                         givesAccount ? "the printer account the job gives cannot be kept for "
                                        "the user's later jobs"
                                      : "the printer account kept for the job's user cannot be "
                                        "read",
                         why.c_str());
            return 1;
        }
    }

    // 6. Position and white adjustment back into the PPD, also for a store-only job. They are
    // kept under the job's user name, so only for a user the print system vouches for: anyone
    // else could overwrite another user's values.
    const OptionalText posAdjValue = composePosAdjValue(options);
    const OptionalText whiteAdjValue = composeWhiteAdjValue(options);
    if (userAuthenticated) {
        for (const auto& [key, value, what] :
             {std::tuple{posAdjKey, posAdjValue, "position adjustment"},
              std::tuple{whiteAdjKey, whiteAdjValue, "white adjustment"}}) {
            std::string why;
            if (value && !storeUserValue(ppd.get(), key, *value, why)) {
                std::fprintf(stderr, "WARNING: %s values not kept - %s\n", what, why.c_str());
            }
        }
    } else if (posAdjValue || whiteAdjValue) {
        std::fputs("INFO: adjustment values not kept: the print system did not authenticate the "
                   "job's user\n",
                   stderr);
    }

    // 7. Orientation and N-up number.
    const OptionalText orientation = options.value("orientation-requested");
    const bool landscape = orientation && !orientation->empty() && (*orientation)[0] == '4';
    const OptionalText nupText = options.value("number-up").value_or("1");

    // 8. Where the stream goes.
    bool printerFlag = false;
    bool wantCopy = false;
    if (!noPrintAdjust) {
        if (fileOutput && *fileOutput == "Save") {
            wantCopy = true;
        } else {
            printerFlag = true;
            wantCopy = fileOutput && *fileOutput != "Off";
        }
    }

    // The copies are decided before anything of the job is written: the document's head may
    // have to be read first, and a head that cannot be read to its end stops the job.
    const OptionalText requested = argument(argc, argv, 4);
    const bool rotate = rotateSort && *rotateSort == "true";
    JobCopies::Decision copies = JobCopies::decide(
        ::fileno(document.get()), printerFlag || wantCopy, options, ppd.get(), requested, rotate);
    switch (copies.failure) {
    case JobCopies::Failure::None:
        break;
    case JobCopies::Failure::HeaderTooLong:
        std::fprintf(stderr,
                     "ERROR: the document's header comments do not end within its first %zu "
                     "MiB, so the filter cannot tell whether the print system has made its "
                     "copies; nothing was printed\n",
                     DocumentHead::kReadLimit / (1024 * 1024));
        return 1;
    case JobCopies::Failure::ReadFailed:
        std::fprintf(stderr, "ERROR: unable to read print file - %s; nothing was printed\n",
                     std::strerror(copies.readError));
        return 1;
    case JobCopies::Failure::Cancelled:
        std::fputs("INFO: job cancelled; nothing of it reached the printer\n", stderr);
        return 1;
    }
    std::optional<DocumentHead>& head = copies.head;

    // 9. The copy file.
    std::unique_ptr<CopyFile> copyFile;
    if (wantCopy) {
        const std::filesystem::path folder = SystemFolders::filterWorkFolder();
        const std::string baseName = Utility::getFileName(Utility::jobTime());
        if (!baseName.empty() && Utility::createDirectoryToCaches(folder.filename().string())) {
            // Only the job's owner may read the copy, and only an owner the print system vouches
            // for is let in; for anyone else the copy stays with the print system.
            std::string unlet;
            copyFile = CopyFile::create(folder, baseName, JobUser::localAccount(user), &unlet);
            if (copyFile && !unlet.empty()) {
                std::fprintf(stderr,
                             "WARNING: the job copy \"%s\" cannot be opened to its owner - %s\n",
                             copyFile->path().c_str(), unlet.c_str());
            }
        }
        if (!copyFile) {
            // Saving was the only output: without the copy the job would vanish. Otherwise the
            // printer still gets the whole job, which a failed status would have the print
            // system stop and print again on a restart.
            if (!printerFlag) {
                std::fprintf(stderr, "ERROR: unable to create the job copy in \"%s\"\n",
                             folder.c_str());
                return 1;
            }
            std::fprintf(stderr,
                         "WARNING: unable to create the job copy in \"%s\"; the job prints "
                         "without it\n",
                         folder.c_str());
        }
    }
    CopyFile* copy = copyFile.get();

    // 10. User authentication.
    user_auth_data_t userAuth;
    userAuth.scrambledAccountId = scrambledAccountId;
    userAuth.outputManagement = outputManagement;
    int eojCount = 1;
    const UserAuthSecretStore secretStore;
    bool writeBlock = false;
    if (givesAccount) {
        userAuth.useFlag = useUserAuth;
        userAuth.userName = uaUserName;
        userAuth.password = uaPassword;
        userAuth.authType = uaType;
        // The account never goes into the PPD, which every client may fetch: it is kept in the
        // filter's private store for this queue. The job's own account serves this job whoever
        // sent it, but is kept for later jobs only for an authenticated user.
        std::string error;
        if (!userAuthenticated) {
            std::fputs("INFO: user authentication data not kept: the print system did not "
                       "authenticate the job's user\n",
                       stderr);
        } else if (!storeUserAuth(ppd.get(), *accountQueue, user, userAuth, secretStore, error)) {
            std::fprintf(stderr, "WARNING: user authentication data not kept - %s\n",
                         error.empty() ? "its fields are not of their kinds" : error.c_str());
        }
        writeBlock = true;
    } else if (zeType == "USERAUTH") {
        // An unauthenticated user's stored account would be whoever's name the client gave. The
        // block still goes out (the printer expects it), with no account of anyone's.
        if (!userAuthenticated) {
            std::fputs("WARNING: stored user authentication data not used: the print system did "
                       "not authenticate the job's user; the printer may refuse the job\n",
                       stderr);
        } else if (!readStoredUserAuth(ppd.get(), *accountQueue, user, secretStore, userAuth)) {
            std::fputs("WARNING: no printer account kept for the job's user on this queue; the "
                       "printer may refuse the job\n",
                       stderr);
        }
        writeBlock = true;
    }
    if (writeBlock) {
        print(kUEL, printerFlag, copy);
        print("@PJL JOB\n", printerFlag, copy);
        printUAInfo(printerFlag, copy, userAuth);
        eojCount = 2;
    }

    // 11. and 12. The job-settings lines.
    print(kUEL, printerFlag, copy);
    if (isNormalPrint(&secure)) {
        printJobSpool(printerFlag, copy, jobSpool);
    }
    printJobType(printerFlag, copy, secure);

    job_account_data_t account;
    account.title = secure.title;
    account.accountUserName = ValueChecks::pjlText(accountUserName);
    account.userName = ValueChecks::pjlText(user);
    account.queueName = cleaned(argument(argc, argv, 0));
    account.nupText = cleaned(nupText);
    account.applicationName = cleaned(options.value("com.apple.print.JobInfo.PMApplicationName"));
    account.accountId = accountId;
    account.userAuth = writeBlock;
    account.japanese = japanese;
    if (japanese != 0) {
        account.title = Utility::utf8ToSjis(account.title);
        account.userName = Utility::utf8ToSjis(account.userName);
        account.queueName = Utility::utf8ToSjis(account.queueName);
        account.nupText = Utility::utf8ToSjis(account.nupText);
        account.applicationName = Utility::utf8ToSjis(account.applicationName);
        account.accountId = Utility::utf8ToSjis(account.accountId);
    }
    printJAInfo(printerFlag, copy, account);
    printRotateSortable(printerFlag, copy, rotateSort, copies.rotateQuantity);
    if (copies.printerCopies) {
        printPrinterCopies(printerFlag, copy, *copies.printerCopies, copies.collated);
    }
    printDrumCleaning(printerFlag, copy, drumClean);

    // 13. and 14. PostScript and the settings prolog.
    print("@PJL ENTER LANGUAGE=POSTSCRIPT\n", printerFlag, copy);
    print("%!PS-Adobe-3.0\n", printerFlag, copy);
    printSettingsProlog(printerFlag, copy, options, landscape, nupText);

    // 15. The document, unchanged but for a copies request turned to one (nothing of it has
    // been read through its stream; the head read before goes first).
    if (head) {
        print(head->bytes(), printerFlag, copy);
    }
    DocumentCopy::Result copied;
    if (!head || !head->readFailed()) {
        copied = DocumentCopy::copy(document.get(), printerFlag, copy);
    }
    const bool readFailed = copied.readFailed || (head && head->readFailed());
    const int readError = head && head->readFailed() ? head->readError() : copied.readError;

    // 16. The trailer; the last UEL reaches the printer stream in every case.
    print("\x04", printerFlag, copy);
    print(kUEL, printerFlag, copy);
    for (int i = 0; i < eojCount; ++i) {
        print("@PJL EOJ\n", printerFlag, copy);
    }
    print(kUEL, true, copy);

    // 17. Close everything; any fault on the way means the job did not reach its outputs.
    int status = 0;
    // The print system ends the filters before this one at the same time, so the document may
    // have seemed to end before the request was seen.
    const bool cancelled = copied.cancelled || JobCancel::requested();
    if (cancelled) {
        // What reached the printer ends with the trailer; a copy of part of the document would
        // pass for the job's copy.
        std::fputs("INFO: job cancelled; the printer stream ends here and no copy is kept\n",
                   stderr);
        if (copyFile) {
            copyFile->discard();
        }
        status = 1;
    }
    if (readFailed) {
        std::fprintf(stderr, "ERROR: unable to read print file - %s\n", std::strerror(readError));
        status = 1;
    }
    if (copied.writeFailed) {
        std::fprintf(stderr, "ERROR: unable to write print data - %s\n",
                     std::strerror(copied.writeError));
        status = 1;
    } else if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "ERROR: unable to write print data - %s\n", std::strerror(errno));
        status = 1;
    }
    if (copyFile && !cancelled && !copyFile->close()) {
        // As above: a job that reached the printer has printed, copy or no copy.
        std::fprintf(stderr, "%s: unable to write the job copy \"%s\"\n",
                     printerFlag ? "WARNING" : "ERROR", copyFile->path().c_str());
        if (!printerFlag) {
            status = 1;
        }
    }
    return status;
}
