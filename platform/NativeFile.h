#pragma once
// Whole files on native paths: read one in a piece, or replace one so that a failure or a crash
// leaves either the old file or the new one, never a part of either. Each caller words its own
// errors, so failures come back as the step and errno rather than as a message.
#include <string>
#include <string_view>
#include <sys/types.h>

namespace platform {

struct NativeFileRead {
    // NotRegular: a pipe, device or socket, which is never opened as a file (error EINVAL).
    enum class Failure { None, Open, NotRegular, Read };
    Failure failure = Failure::None;
    int error = 0;        // errno of the failed step; a folder fails to open with EISDIR
    std::string content;  // all the bytes when nothing failed
};

// Reads a regular file whole. Whatever else stands at the path is refused without waiting on
// it: a pipe without a writer or a terminal would block the program for good.
NativeFileRead ReadNativeFile(const std::string& nativePath);

// Whether a replacement may go on when the old file's permissions cannot be carried over.
enum class KeepMode { Required, BestEffort };

// Writes `content` to a new file in the same folder, flushes it to disk, renames it over
// `nativePath` and flushes the folder. The new file gets the old one's permissions, or
// `newFileMode` (less the umask) when there was none. A symbolic link at `nativePath` is
// replaced itself, not followed. False on any failure; no temporary file is left behind. Those
// that earlier replacements of the same file left when they were killed are removed first.
bool ReplaceFileAtomically(const std::string& nativePath, std::string_view content, mode_t newFileMode,
                           KeepMode keepMode);

}  // namespace platform
