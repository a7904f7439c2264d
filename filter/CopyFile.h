#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

// The copy of a job stream that the filter keeps on request. The file has no name while it is
// written and gets one only when it is whole (close): a job cut short (cancelled, killed, the
// disk full) leaves nothing that could pass for its copy, and printing it again makes one copy,
// not a second. The name is claimed exclusively and never through a link, so two jobs started
// in the same second never share a file. The copy holds a user's document: it is the filter's
// user's alone (0600), and the given reader, the job's owner, is let in by an access-control
// entry of its own. A file system without unnamed files gets the named file at once, removed
// again when the job does not end whole.
class CopyFile {
public:
    // Creates the copy that becomes "<baseName>.ps" in folder, or "<baseName> - 1.ps",
    // " - 2.ps" ... when taken. Answers nothing when no file can be made. readerUnlet, when
    // given, says why the reader could not be let in (the file system keeps no access-control
    // lists).
    static std::unique_ptr<CopyFile> create(const std::filesystem::path& folder,
                                            const std::string& baseName,
                                            std::optional<uid_t> reader = std::nullopt,
                                            std::string* readerUnlet = nullptr);
    ~CopyFile();
    CopyFile(const CopyFile&) = delete;
    CopyFile& operator=(const CopyFile&) = delete;

    // Appends data; a failed write is remembered.
    void write(std::string_view data);
    // Gives the whole copy its name and closes it. False when any write, the naming or the
    // close failed; the copy is then gone.
    bool close();
    // Closes and drops the file: a copy of a job that did not run to its end.
    void discard();
    bool failed() const { return failed_; }
    // The copy's name once close() gave it one; before, the name it is meant to have.
    const std::filesystem::path& path() const { return path_; }

private:
    CopyFile(std::FILE* file, int folderFd, std::filesystem::path folder, std::string baseName,
             bool named);
    // Links the unnamed file under the first free name.
    bool publish();

    static constexpr std::size_t kBufferSize = 128 * 1024;
    // Declared before the file: it must outlive the stream that uses it.
    std::unique_ptr<char[]> buffer_;
    std::FILE* file_ = nullptr;
    int folderFd_ = -1;
    std::filesystem::path folder_;
    std::string baseName_;
    std::filesystem::path path_;
    // Made under its name at once (no unnamed files on this file system).
    bool named_ = false;
    bool failed_ = false;
};
