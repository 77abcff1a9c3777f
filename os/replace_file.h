#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "platform/file_system.h"

namespace linesketch {

// The system calls that make and fill the temporary file and put it in
// place. Tests put failing ones here to see a full disk, a failed close, a
// failed rename or a file system without unnamed files. A folder is the
// descriptor of the one the save found its file in; Windows, which finds
// no folder that way, gives -1 and whole paths.
struct FileCalls {
    // A new file with no name in the folder, open for writing, that can be
    // given one once it is complete: its descriptor, or -1 with errno set
    // where the file system cannot make one.
    std::function<int(int folder)> open_unnamed;
    std::function<ssize_t(int, const void*, std::size_t)> write;
    std::function<int(int)> fsync;
    std::function<int(int)> close;
    // Gives the file named from in the folder the name to there.
    std::function<int(int folder, const char* from, const char* to)> rename;
    // The fsync of the replaced file's directory, once the rename is done.
    std::function<int(int)> sync_directory;
};

// The real ones.
const FileCalls& system_file_calls();

// Writes all of bytes to fd through calls.write, again after EINTR and a
// short write; 0 or the error (EIO for a write that takes nothing).
int write_all(const FileCalls& calls, int fd, std::string_view bytes);

// Makes the file at path hold exactly bytes, or leaves it as it was.
//
// When path is a symbolic link, or the first of a chain of them, the file at
// the end of the chain is the one replaced and every link stays as it was; a
// link to nothing makes the file it names, and a loop of links is refused.
// A link in a folder that everyone may write to and only owners delete from
// (/tmp) is followed only when the user or the folder's owner owns it, as
// the kernel's guard for such links has it: another user may have planted
// it there ("NAME: a link in a shared folder that another user owns"). That
// holds for a link to a folder on the way as for the file's own ("d/PIC.BAS:
// d: a link ..."): the path is walked a folder at a time, each opened from
// the one before, and the file is then made and renamed in the folder the
// walk opened, whatever becomes of the names on the way meanwhile.
// A file with other hard links is not changed: path becomes a new file and
// the other names keep the old bytes.
//
// The bytes go to a new temporary file in the replaced file's directory,
// which is synced and then renamed over it, so that a crash, a full disk, a
// file-size limit or a failed write never leaves a cut or mixed file. Where
// the file system allows, the temporary file has no name until it is
// complete and synced, so a save killed while it writes leaves nothing
// behind. Where it does not, the file has a hidden name beside the target
// from the start (".NAME." and six letters; a NAME too long for that gives
// way to its start and a checksum of it). Either way the next save of the
// same file removes such files that a process no longer running left there:
// a writer holds a lock on its temporary file as long as it lives, and a
// file whose lock can be had has no writer. A new file gets the
// permission bits any new file gets there (0666 less the umask); an existing
// one keeps its permission bits and, where the user may give it away, its
// owner. One the user may not write, or one that is not a regular file, is
// not replaced. No temporary file outlives the call, and the process's umask
// is never changed.
//
// A failure to sync the directory after the rename is reported too, though
// the file then already holds the new bytes: they may not outlast a crash.
// Reasons begin with path as given.
FileResult replace_file(const std::string& path, std::string_view bytes,
                        const FileCalls& calls = system_file_calls());

// Writes bytes to a new file at path, never through a name that is there
// already, be it a file or a symbolic link (even one to nothing): taken says
// when that is why it failed, so that the caller may try another name. The
// bytes are synced as a save's are; a file that cannot be written in full is
// removed again. Reasons begin with path as given.
FileResult write_new_file(const std::string& path, std::string_view bytes, bool& taken,
                          const FileCalls& calls = system_file_calls());

// Why replace_file could not write path, found before anything is written
// (links followed as it follows them): the reason, after the directory when
// that is where it lies ("shots: Permission denied"), or nothing.
std::optional<std::string> replace_problem(const std::string& path);

}  // namespace linesketch
