#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Looks the user up in the machine-wide job-accounting table (one line per user: user name,
// account id, account user name, separated by commas). Answers whether the user has an entry;
// an empty account id reads as "0" and an empty or missing account user name as the user name.
bool getJAinformation(std::string& accountId, std::string& accountUserName,
                      std::string_view userName);
// The same lookup in a given table file.
bool getJAinformation(std::string& accountId, std::string& accountUserName,
                      std::string_view userName, const std::filesystem::path& table);
