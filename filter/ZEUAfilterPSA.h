#pragma once

#include "filter/CopyFile.h"
#include "filter/Utility.h"

#include <string>
#include <string_view>

// The records the job header is written from; every text may be missing.
struct user_auth_data_t {
    OptionalText useFlag;  // only its first character counts
    OptionalText userName; // in the scrambled text form
    OptionalText password;
    OptionalText scrambledAccountId;
    OptionalText authType;
    OptionalText outputManagement; // default choice of the PPD option "ZEOutputManagement"
};

struct secure_print_data_t {
    OptionalText printType;
    OptionalText title; // already cleaned
    OptionalText jobName;
    OptionalText password;
};

struct job_account_data_t {
    OptionalText title;
    OptionalText accountUserName;
    OptionalText userName;
    OptionalText queueName;
    OptionalText nupText;
    OptionalText applicationName;
    OptionalText accountId;
    bool userAuth = false;
    int japanese = 0;
};

// The universal exit language sequence.
inline constexpr std::string_view kUEL = "\x1b%-12345X";

// Every byte of the job stream goes through here: to standard output when printerFlag is set
// and to the copy file when one is open. A missing text writes nothing.
void print(std::string_view text, bool printerFlag, CopyFile* copyFile);
void printOptional(const OptionalText& text, bool printerFlag, CopyFile* copyFile);

// The PJL writers, in the order the header uses them.
void printUAInfo(bool printerFlag, CopyFile* copyFile, const user_auth_data_t& data);
bool isNormalPrint(const secure_print_data_t* data);
void printJobSpool(bool printerFlag, CopyFile* copyFile, const OptionalText& jobSpool);
// The name a held job is found by at the printer: its own name, else the job's title; nothing
// when neither holds a character.
OptionalText heldJobName(const secure_print_data_t& data);
void printJobType(bool printerFlag, CopyFile* copyFile, const secure_print_data_t& data);
void printJAInfo(bool printerFlag, CopyFile* copyFile, const job_account_data_t& data);
void printRotateSortable(bool printerFlag, CopyFile* copyFile, const OptionalText& rotateSort,
                         const OptionalText& copies);
// Copies nothing before the filter made, asked of the printer: collated ones as its number of
// sets, others as its copies of each page.
void printPrinterCopies(bool printerFlag, CopyFile* copyFile, int copies, bool collated);
void printDrumCleaning(bool printerFlag, CopyFile* copyFile, const OptionalText& drumClean);

// The whole job, following the CUPS filter convention: argv is queue, job id, user, title,
// copies, options and optionally the document file. Answers the exit status.
int filterMain(int argc, char* argv[]);
