#pragma once

// What the fuzz targets share, in plain C++ (the filter's targets have no Qt).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

// A property that does not hold ends the run, naming itself (seen when the input is run alone).
inline void requireAt(bool holds, const char* what, const char* file, int line) {
    if (!holds) {
        std::fprintf(stderr, "%s:%d: %s does not hold\n", file, line, what);
        std::abort();
    }
}
#define require(holds) requireAt((holds), #holds, __FILE__, __LINE__)

// The input cut at its first count - 1 NULs: always count texts, the missing ones empty.
inline std::vector<std::string> nulFields(std::string_view input, std::size_t count) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (parts.size() + 1 < count) {
        const std::size_t end = input.find('\0', start);
        if (end == std::string_view::npos) {
            break;
        }
        parts.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }
    parts.emplace_back(input.substr(start));
    parts.resize(count);
    return parts;
}

// Replaces the file's content.
inline void writeBytes(const std::filesystem::path& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    require(out.good());
}
