#pragma once

// What the kept drawings' shared rules (kept_drawings.cpp) ask of each
// system (kept_drawings_posix.cpp, kept_drawings_windows.cpp): the calls
// that touch the disk, the lock, and how a path is written and shown.
// Nothing outside those three files includes it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "os/kept_drawings.h"

namespace linesketch::kept_system {

// An open file, folder or lock: a descriptor on POSIX, a handle on Windows,
// which both fit here; no_file for none.
using FileHandle = std::intptr_t;
inline constexpr FileHandle no_file = -1;

// What goes between a folder and a name in it.
extern const char path_separator;

// A path as a message shows it, escaped as any name from outside is.
std::string shown_path(const std::string& path);

// A kept drawing's path as the line that tells of it shows it: shorter
// where the system has a short way to write it (the home folder as "~").
std::string shown_kept_path(const std::string& path);

// Makes the folder at path and its missing parents (private to the user),
// checks that no one else can change it or swap it, and opens it. 0 or the
// error, and in why the words for a reason no error number has.
int open_folder(const std::string& path, Folder& folder, std::string& why);

void close_folder(Folder& folder);

// Four bytes that another session is unlikely to draw.
std::array<unsigned char, 4> random_bytes();

// Opens the lock called name and takes it without waiting; creating says
// whether it must be new. The lock, or no_file with the error: EWOULDBLOCK
// when another session holds it, EINVAL when it is no file a session made.
FileHandle take_lock(const Folder& folder, const std::string& name, bool creating, int& error);

// Lets a lock go, and with it the lock's file.
void release_lock(const Folder& folder, const std::string& name, FileHandle lock);

// Gives each name in the folder that begins with prefix to take, as the
// folder is read, once.
void each_name(const Folder& folder, std::string_view prefix,
               const std::function<void(std::string_view)>& take);

// The names in the folder that begin with prefix, read once.
std::vector<std::string> names_in(const Folder& folder, std::string_view prefix);

// Opens the file called name for reading, without waiting, when it is a
// regular file (no link, no FIFO, no device) of at most limit bytes: the
// file, and in written when it was last written. Otherwise no_file with
// the error: ENOENT when there is no such file.
FileHandle open_journal(const Folder& folder, const std::string& name, std::size_t limit,
                        std::time_t& written, int& error);

// Reads at most size bytes: how many, 0 at the end, -1 for an error.
long read_some(FileHandle file, char* buffer, std::size_t size);

void close_file(FileHandle file);

// Removes the file called name; a name that is no file is left.
void remove_file(const Folder& folder, const std::string& name);

// Makes the file called name hold text: writes it to a new file called
// temporary, which must not be there yet, and renames that over name. 0 or
// the error.
int write_whole(const Folder& folder, const std::string& temporary, const std::string& name,
                std::string_view text);

// Makes an empty file called name, if there is none. 0 or the error.
int make_mark(const Folder& folder, const std::string& name);

// Makes the names given and removed in the folder last on the disk.
void sync_folder(const Folder& folder);

// The local time at when.
std::tm local_time(std::time_t when);

enum class Naming {
    done,   // the journal is now at kept
    taken,  // kept is another file's: try the next name
    failed,
};

// Gives the journal the name kept, never replacing a file there. failed
// comes with the error.
Naming give_name(const Folder& folder, const std::string& journal, const std::string& kept,
                 int& error);

// Moves the file called from to the name to, which no other session uses
// and no file has: of two sessions that move the same file at once, one
// gets it and the other ENOENT. 0 or the error.
int move_name(const Folder& folder, const std::string& from, const std::string& to);

}  // namespace linesketch::kept_system
