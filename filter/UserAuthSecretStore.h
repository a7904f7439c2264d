#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Keeps each user's authentication password where only the filter's own user can read it:
// one file per user, mode 0600, in a folder of mode 0700 owned by that user. The queue's PPD,
// which every client of the print system can fetch, only holds kPlaceholder in its place.
class UserAuthSecretStore {
public:
    explicit UserAuthSecretStore(std::filesystem::path folder);
    // The store in SystemFolders::filterPrivateFolder().
    UserAuthSecretStore();

    // Replaces the user's password; one longer than 4096 bytes is refused. On failure error says
    // why.
    bool store(std::string_view user, std::string_view password, std::string& error) const;
    // The user's password, or nothing when none is stored or the file is not trustworthy.
    std::optional<std::string> load(std::string_view user) const;

    // Stands in the password field of the stored "UAData" value.
    static constexpr std::string_view kPlaceholder = "STORED";

private:
    // Opens the folder (making it when missing) after checking it is private to this user.
    int openFolder(bool create, std::string& error) const;
    static std::string fileName(std::string_view user);

    std::filesystem::path folder_;
};
