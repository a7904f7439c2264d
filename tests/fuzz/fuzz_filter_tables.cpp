// The filter's own tables: the machine-wide job-accounting table and the store of the users'
// authentication passwords. The first byte picks the reader; the rest is its input.
// 0: a user name, a NUL, the job-accounting table; 1: a user name, account id and account
// user name (NUL-separated) written as a table line among others and read back; 2: a user name,
// a password and optionally a queue name (NUL-separated) stored as the user's account on the
// queue and read back; 3: a user name and a stored file's content, read as the user's account
// and as the password file of an earlier version.
#include "filter/JobAccounting.h"
#include "filter/UserAuthSecretStore.h"
#include "fuzz/FuzzSupport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path gRoot;

bool holdsLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

void readTable(std::string_view input) {
    const std::vector<std::string> parts = nulFields(input, 2);
    const fs::path table = gRoot / "ZEJA.prefs";
    writeBytes(table, parts[1]);
    std::string accountId = "stale";
    std::string accountUserName = "stale";
    const bool found = getJAinformation(accountId, accountUserName, parts[0], table);
    if (!found) {
        require(accountId.empty() && accountUserName.empty());
        return;
    }
    // A user's entry: one line of the table, never empty fields, never a line break.
    require(!parts[0].empty());
    require(!accountId.empty() && !accountUserName.empty());
    require(!holdsLineBreak(accountId) && !holdsLineBreak(accountUserName));
    require(accountId.find(',') == std::string::npos);
    require(parts[1].find(parts[0]) != std::string::npos);
}

void writeAndReadTable(std::string_view input) {
    const std::vector<std::string> parts = nulFields(input, 3);
    const std::string& user = parts[0];
    const std::string& id = parts[1];
    const std::string& name = parts[2];
    if (user.empty() || user.find(',') != std::string::npos || holdsLineBreak(user) ||
        id.find(',') != std::string::npos || holdsLineBreak(id) || holdsLineBreak(name)) {
        return;
    }
    // Other users' lines around it, one a longer name starting with this one.
    const std::string table = user + "x," + id + "9,other\r\n" + "#" + user + ",1,comment\n" +
                              user + "," + id + "," + name + "\r" + user + ",2,later\n";
    const fs::path path = gRoot / "ZEJA.prefs";
    writeBytes(path, table);
    std::string accountId;
    std::string accountUserName;
    require(getJAinformation(accountId, accountUserName, user, path));
    require(accountId == (id.empty() ? "0" : id));
    require(accountUserName == (name.empty() ? user : name));
}

// Nothing but the users' account files ever lands in the store's folder.
void checkStoreFolder(const fs::path& folder) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        require(entry.path().filename().string().rfind("UAAccount-", 0) == 0);
        require(entry.is_regular_file());
        struct stat info {};
        require(::lstat(entry.path().c_str(), &info) == 0 && (info.st_mode & 077) == 0);
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(gRoot, error)) {
        const std::string name = entry.path().filename().string();
        require(name == "secrets" || name == "ZEJA.prefs");
    }
}

void storeAndLoad(std::string_view input) {
    const std::vector<std::string> parts = nulFields(input, 3);
    const std::string queue = parts[2].empty() ? "orvq" : parts[2];
    const fs::path folder = gRoot / "secrets";
    const UserAuthSecretStore store(folder);
    const StoredAccount account{"6a6b", "30", "1", std::nullopt, parts[1]};
    std::string error;
    const bool stored = store.store(queue, parts[0], account, error);
    require(stored == error.empty());
    if (stored) {
        // What is stored is what a later job of the user on this queue gets, and only there.
        const std::optional<StoredAccount> loaded = store.load(queue, parts[0]);
        require(loaded && loaded->password == parts[1] && loaded->userName == account.userName &&
                loaded->scrambledAccountId == account.scrambledAccountId &&
                loaded->useFlag == account.useFlag && !loaded->authType);
        require(!store.load(queue + "x", parts[0]));
        checkStoreFolder(folder);
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

void loadPlanted(std::string_view input) {
    const std::vector<std::string> parts = nulFields(input, 2);
    const fs::path folder = gRoot / "secrets";
    const UserAuthSecretStore store(folder);
    std::string error;
    // A store made once, then the user's files replaced by the planted content.
    if (!store.store("orvq", "someone", StoredAccount{"6a", "30", "1", std::nullopt, "x"}, error)) {
        std::abort();
    }
    const bool plain = !parts[0].empty() && parts[0].find('/') == std::string::npos &&
                       parts[0].size() < 200 && parts[0] != "." && parts[0] != "..";
    if (plain) {
        for (const std::string& name :
             {"UAPassword-" + parts[0], "UAAccount-" + parts[0] + "@orvq"}) {
            const fs::path file = folder / name;
            writeBytes(file, parts[1]);
            ::chmod(file.c_str(), 0600);
        }
    }
    const std::optional<std::string> legacy = store.loadLegacyPassword(parts[0]);
    if (legacy) {
        require(plain && *legacy == parts[1]);
    }
    // An account file is read field by field; the password is what follows the fields.
    if (const std::optional<StoredAccount> loaded = store.load("orvq", parts[0])) {
        require(plain && parts[1].rfind(loaded->userName + "\n", 0) == 0);
        require(parts[1].size() >= loaded->password.size() &&
                parts[1].compare(parts[1].size() - loaded->password.size(), loaded->password.size(),
                                 loaded->password) == 0);
        require(loaded->scrambledAccountId.find('\n') == std::string::npos &&
                loaded->useFlag.find('\n') == std::string::npos);
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // In memory where there is room: the secret store syncs each file it writes to disk.
    std::string pattern = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm/quor-fuzz-tables-XXXXXX"
                                                          : "/tmp/quor-fuzz-tables-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    gRoot = pattern;
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(gRoot, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static void (*const readers[])(std::string_view) = {readTable, writeAndReadTable, storeAndLoad,
                                                        loadPlanted};
    runPickedReader(data, size, readers);
    return 0;
}
