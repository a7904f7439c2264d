#pragma once

// What the fuzz targets share, in plain C++ (the filter's targets have no Qt).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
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

// The first byte picks one of the target's readers (its value modulo their number); the rest of
// the input is what that reader reads.
template <typename Input, std::size_t N>
void runPickedReader(const std::uint8_t* data, std::size_t size,
                     void (*const (&readers)[N])(Input)) {
    if (size == 0) {
        return;
    }
    using Text = std::remove_cvref_t<Input>;
    using Length = decltype(std::declval<const Text&>().size());
    const Text input(reinterpret_cast<const char*>(data) + 1, static_cast<Length>(size - 1));
    readers[data[0] % N](input);
}
