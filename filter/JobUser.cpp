/*
 * Accepts the job's user name only when the print system passed the same name as authenticated
 * with AUTH_INFO_REQUIRED "none", and maps such a name to its local uid through the reentrant
 * password lookup; localAccount gives nothing for any name isAuthenticated rejects.
 */
#include "filter/JobUser.h"

#include <cstdlib>
#include <pwd.h>
#include <string_view>
#include <vector>

bool JobUser::isAuthenticated(const std::string& user) {
    const char* authenticated = std::getenv("AUTH_USERNAME");
    const char* required = std::getenv("AUTH_INFO_REQUIRED");
    return !user.empty() && authenticated != nullptr && user == authenticated &&
           required != nullptr && std::string_view(required) == "none";
}

std::optional<uid_t> JobUser::localAccount(const std::string& user) {
    if (!isAuthenticated(user)) {
        return std::nullopt;
    }
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return std::nullopt;
    }
    return found->pw_uid;
}
