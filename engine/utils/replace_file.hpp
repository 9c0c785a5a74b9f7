#pragma once
// Replacing a whole file so that readers only ever see the old content or the complete new one.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace utils {

// Writes bytes as the whole content of the file at path. They go to a new, unnamed file in the
// folder of path first (a named one of a unique name where the file system has no unnamed files),
// which is flushed to disk, given a unique name and renamed over path, so a write that fails midway
// (full disk, missing folder, no permission) leaves a file already at path untouched.
// Returns true when path now holds exactly the bytes; on false no stray file remains and errno
// tells why (EFBIG past the file-size limit, ENOSPC, EACCES, ...). No stray
// file remains either when SIGINT or SIGTERM ends the process meanwhile (when the program leaves
// those signals their default action), and an unnamed file vanishes whatever ends it.
bool replace_file(const std::string& path, std::string_view bytes);

// Asks the file system whether a replacement of path could begin now: the new file it starts
// with is created in the folder of path and dropped again, leaving nothing behind (an unnamed
// file, or a named one removed at once where the file system has none). Returns "" when it can,
// else the system's reason ("Permission denied", "Read-only file system", ...).
std::string replacement_refusal(const std::string& path);

// The same replacement with the content handed over piece by piece, for content too large to
// hold whole: the pieces go to the new file in the folder of path as they come, and commit()
// flushes it and renames it over path. A replacement that fails or is never committed removes
// its file and leaves path untouched.
class file_replacement {
public:
    // Creates the new file in the folder of path; ok() tells whether that worked.
    explicit file_replacement(const std::string& path);
    ~file_replacement();
    file_replacement(const file_replacement&) = delete;
    file_replacement& operator=(const file_replacement&) = delete;

    // Whether every step so far succeeded.
    bool ok() const { return fd >= 0; }
    // Appends bytes to the new file; false (and the file removed, errno telling why) when it
    // cannot be written.
    bool append(std::string_view bytes);
    // Flushes the new file to disk and renames it over path. True when path now holds exactly the
    // appended bytes; a second call returns false.
    bool commit();

private:
    friend bool commit_together(const std::vector<file_replacement*>& files);

    // All of commit() but the rename: the new file is flushed, closed and named beside path.
    // False (and the file removed) when that fails.
    bool flush_named();
    void discard();
    bool link_unnamed();

    std::string path;
    std::string temp;     // the new file's name; empty while it has none
    int fd = -1;
    bool flushed = false; // flush_named() closed the file: only its name temp is left to remove
    int temp_slot = -1;   // its entry in the names removed on SIGINT and SIGTERM
};

// Commits several replacements as one, for a model made of several files: every new file is
// flushed and named beside its target first, and only when all of them are does each take its
// target's place, in the order given. When a new file cannot be completed, or one cannot take its
// place (e.g. a folder stands there), the targets already replaced get their old files back, so
// every target keeps what it had and no stray file remains. (A file system that cannot swap two
// names, unlike ext4, XFS, Btrfs or tmpfs, replaces without that way back.) True when every
// target now holds its new content; the replacements are used up either way.
bool commit_together(const std::vector<file_replacement*>& files);

// The same for whole contents: files holds each target path and its bytes.
bool replace_files(const std::vector<std::pair<std::string, std::string_view>>& files);

} // namespace utils
