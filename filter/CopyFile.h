#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

// The copy of a job stream that the filter keeps on request. The name is claimed exclusively
// and never through a link, so two jobs started in the same second never share a file. The copy
// holds a user's document: it is the filter's user's alone (0600), and the given reader, the
// job's owner, is let in by an access-control entry of its own.
class CopyFile {
public:
    // Creates "<baseName>.ps" in folder, or "<baseName> - 1.ps", " - 2.ps" ... when taken.
    // Answers nothing when no file can be made. readerUnlet, when given, says why the reader
    // could not be let in (the file system keeps no access-control lists).
    static std::unique_ptr<CopyFile> create(const std::filesystem::path& folder,
                                            const std::string& baseName,
                                            std::optional<uid_t> reader = std::nullopt,
                                            std::string* readerUnlet = nullptr);
    ~CopyFile();
    CopyFile(const CopyFile&) = delete;
    CopyFile& operator=(const CopyFile&) = delete;

    // Appends data; a failed write is remembered.
    void write(std::string_view data);
    // Closes the file. False when any write or the close failed.
    bool close();
    // Closes and removes the file: a copy of a job that did not run to its end.
    void discard();
    bool failed() const { return failed_; }
    const std::filesystem::path& path() const { return path_; }

private:
    CopyFile(std::FILE* file, std::filesystem::path path);

    static constexpr std::size_t kBufferSize = 128 * 1024;
    // Declared before the file: it must outlive the stream that uses it.
    std::unique_ptr<char[]> buffer_;
    std::FILE* file_ = nullptr;
    std::filesystem::path path_;
    bool failed_ = false;
};
