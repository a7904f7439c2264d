/*
 * Finds a user's line in the job-accounting table and splits it into account id and account user
 * name. The first overload only supplies the machine-wide table's path to the second.
 */
#include "filter/JobAccounting.h"

#include "platform/foundation/SystemFolders.h"

#include <fstream>
#include <iterator>

bool getJAinformation(std::string& accountId, std::string& accountUserName,
                      std::string_view userName) {
    return getJAinformation(accountId, accountUserName, userName,
                            SystemFolders::jobAccountingTable());
}

bool getJAinformation(std::string& accountId, std::string& accountUserName,
                      std::string_view userName, const std::filesystem::path& table) {
    // Cleared first, so a false answer leaves both empty.
    accountId.clear();
    accountUserName.clear();
    // Without this, an empty name would match any empty line or any line starting with a comma.
    if (userName.empty()) {
        return false;
    }
    std::ifstream in(table, std::ios::binary);
    if (!in) {
        return false;
    }
    const std::string content((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    // Lines end in a line feed, a carriage return or both; whole lines are compared, whatever
    // their length.
    std::size_t start = 0;
    while (start < content.size()) {
        // A "\r\n" ending yields an empty line in between, which never matches a non-empty name.
        std::size_t end = content.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            end = content.size();
        }
        const std::string_view line(content.data() + start, end - start);
        start = end + 1;
        if (line.substr(0, userName.size()) != userName) {
            continue;
        }
        // The name must end the line or be followed by a comma, so "bobby,7" is not taken for
        // "bob".
        if (line.size() != userName.size() && line[userName.size()] != ',') {
            continue;
        }
        std::string_view rest = line.substr(userName.size());
        if (!rest.empty()) {
            rest.remove_prefix(1);
        }
        const std::size_t comma = rest.find(',');
        // "bob,12,Robert" gives "12" and "Robert"; "bob" alone gives "0" and "bob". The first
        // matching line wins.
        accountId = std::string(rest.substr(0, comma));
        if (comma != std::string_view::npos) {
            accountUserName = std::string(rest.substr(comma + 1));
        }
        if (accountId.empty()) {
            accountId = "0";
        }
        if (accountUserName.empty()) {
            accountUserName = std::string(userName);
        }
        return true;
    }
    return false;
}
