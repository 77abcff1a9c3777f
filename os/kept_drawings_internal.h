#pragma once

// What the kept drawings' shared rules (kept_drawings.cpp) ask of each
// system (kept_drawings_posix.cpp, kept_drawings_windows.cpp): the calls
// that touch the disk, the lock, and how a path is written and shown.
// Nothing outside those three files includes it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace linesketch::kept_system {

// An open file or a lock: a descriptor on POSIX, a handle on Windows, which
// both fit here; no_file for none.
using FileHandle = std::intptr_t;
inline constexpr FileHandle no_file = -1;

// How paths are written: what goes between a folder and a name in it, the
// characters that may end a folder's name, and where the search for the
// first of them starts (past "/" or "C:\").
struct PathRules {
    char separator;
    std::string_view separators;
    std::size_t first_folder_from;
};
extern const PathRules path_rules;

// A path as a message shows it, escaped as any name from outside is.
std::string shown_path(const std::string& path);

// A kept drawing's path as the line that tells of it shows it: shorter
// where the system has a short way to write it (the home folder as "~").
std::string shown_kept_path(const std::string& path);

// Makes the one folder at path, private to the user where the system has
// such folders. 0, also when it is there already, or the error.
int make_folder(const std::string& path);

// The folder must be the user's own directory, which can be written. 0 or
// the error, and in why the words for a reason no error number has.
int check_folder(const std::string& folder, std::string& why);

// Four bytes that another session is unlikely to draw.
std::array<unsigned char, 4> random_bytes();

// Opens the lock at path and takes it without waiting; creating says
// whether it must be new. The lock, or no_file with the error: EWOULDBLOCK
// when another session holds it.
FileHandle take_lock(const std::string& path, bool creating, int& error);

// Lets a lock go, and with it the lock's file.
void release_lock(const std::string& path, FileHandle lock);

// The names in folder that begin with prefix (perhaps others too).
std::vector<std::string> names_in(const std::string& folder, const std::string& prefix);

// Opens the file at path for reading when it is a regular file, no link,
// of at most limit bytes: the file, and in written when it was last
// written; otherwise no_file.
FileHandle open_journal(const std::string& path, std::size_t limit, std::time_t& written);

// Reads at most size bytes: how many, 0 at the end, -1 for an error.
long read_some(FileHandle file, char* buffer, std::size_t size);

void close_file(FileHandle file);

void remove_file(const std::string& path);

// The local time at when.
std::tm local_time(std::time_t when);

enum class Naming {
    done,   // the journal is now at kept
    taken,  // kept is another file's: try the next name
    failed,
};

// Gives the journal the name kept, never replacing a file there, and makes
// that last on the disk. failed comes with the error.
Naming give_name(const std::string& folder, const std::string& journal, const std::string& kept,
                 int& error);

}  // namespace linesketch::kept_system
