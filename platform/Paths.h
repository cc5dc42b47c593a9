#pragma once
// The system forms paths as Windows-form texts (backslashes, upper-cased practice folders);
// this layer maps such a text to a native path only when a file is touched.
#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

// The running program's full path in backslash form: /opt/qv/corvaneqv -> \opt\qv\corvaneqv.
std::string ProgramFilePath();

// Both separators count, doubled separators collapse, a leading separator is the root; each
// existing component is matched without regard to case; a missing component keeps its letters
// as given. Raises an Error naming the path and the entries when a component matches more than
// one entry of its folder (clinic and CLINIC): the path layer never picks one of them.
std::string NativePath(std::string_view windowsPath);

// True for an existing regular file (a folder is not a file). Raises on an ambiguous path.
bool FileExists(std::string_view windowsPath);

// Deletes a file; true on success. Raises on an ambiguous path, never for anything else.
bool DeleteFile(std::string_view windowsPath);

// The whole file as bytes. Throws Error("Cannot open file <path>") when it cannot be opened,
// with ": it is not a regular file" added for a pipe, device or socket, which is never read.
std::string ReadWholeFile(std::string_view windowsPath);

// A new text file for writing, buffered. WriteLine appends CR LF. Every failure raises an
// Error that carries the system's reason.
class TextFile {
public:
    TextFile() = default;
    ~TextFile();  // writes what is buffered and closes, without raising
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // Creates the file, or empties it when it exists.
    void Rewrite(std::string_view windowsPath);
    void WriteLine(std::string_view text);
    // Flushes and closes; raises when the flush or close fails, or when no file is open.
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

private:
    // Lines are collected and written in blocks of at least this many bytes (the last block of
    // the file excepted), so a long file costs few system calls.
    static constexpr size_t kBlockSize = 65536;

    // Writes out every buffered byte. After a failed write the file takes no further byte, so
    // it never holds a later line behind a gap; the same error is raised again.
    void Flush();
    // Writes what is buffered and closes the file, if one is open, without raising.
    void CloseQuietly() noexcept;

    int m_fd = -1;
    int m_failure = 0;  // errno of the write that failed
    std::string m_path;
    std::string m_buffer;
};

}  // namespace platform
