#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

// Who the job's user is, as far as the print system vouches for it. The user name argument is
// whatever the submitting client asked for unless the print system authenticated the
// submission; only then does it hand the filter the same name in AUTH_USERNAME (with
// AUTH_INFO_REQUIRED "none": on a queue that requires authentication information from the
// client, AUTH_USERNAME is the client's own claim). Values stored per user, and used on that
// user's later jobs, are read and written only for an authenticated job user; so is the
// user's accounting id taken from the job-accounting table.
class JobUser {
public:
    // True when the print system authenticated the submission as exactly this user.
    static bool isAuthenticated(const std::string& user);
    // The local account of an authenticated job user, for handing that user a file.
    static std::optional<uid_t> localAccount(const std::string& user);
};
