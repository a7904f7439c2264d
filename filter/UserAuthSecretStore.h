#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// A user's printer account on one queue, kept for that user's later jobs there.
struct StoredAccount {
    std::string userName;           // the scrambled text form
    std::string scrambledAccountId; // the scrambled text form
    std::string useFlag;
    std::optional<std::string> authType;
    std::string password;
};

// Keeps each user's printer account where only the filter's own user can read it: one file per
// queue and user, mode 0600, in a folder of mode 0700 owned by that user. The queue's PPD, which
// every client of the print system can fetch, holds none of it. Each queue has its own account
// for the user: a printer on one queue never gets the password kept for another.
class UserAuthSecretStore {
public:
    explicit UserAuthSecretStore(std::filesystem::path folder);
    // The store in SystemFolders::filterPrivateFolder().
    UserAuthSecretStore();

    // The queue is named as the caller keeps its accounts apart (the filter: the queue's name
    // and the uuid the print system gave it, see queueAccountName).
    // Replaces the user's account on the queue. Refused, with error saying why: a queue or user
    // name that cannot name the file, a password longer than 4096 bytes (it could never be read
    // back), a field holding a line break.
    bool store(std::string_view queue, std::string_view user, const StoredAccount& account,
               std::string& error) const;
    // The user's account on the queue, or nothing when none is kept or the file is not
    // trustworthy.
    std::optional<StoredAccount> load(std::string_view queue, std::string_view user) const;
    // The password an earlier version kept for the user on every queue at once, which the
    // account record it left in a queue's PPD still points to (kPlaceholder in its password
    // field).
    std::optional<std::string> loadLegacyPassword(std::string_view user) const;

    // Stands where an earlier version's PPD record held the password, and alone as the value
    // that replaces such a record.
    static constexpr std::string_view kPlaceholder = "STORED";
    static constexpr std::size_t kMaxPassword = 4096;

private:
    // Opens the folder (making it when missing) after checking it is private to this user.
    int openFolder(bool create, std::string& error) const;
    bool writeFile(const std::string& name, std::string_view content, std::string& error) const;
    std::optional<std::string> readFile(const std::string& name, std::size_t limit) const;

    std::filesystem::path folder_;
};
