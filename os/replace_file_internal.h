#pragma once

// What both systems' safe saves share (replace_file.cpp), and the few things
// it asks of each (replace_file_posix.cpp, replace_file_windows.cpp): the
// names of the temporary files, their letters, the words of a failure and
// the making of a file that must be new.
// Nothing outside those three files includes it.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace linesketch::replace_parts {

// Name clashes a new temporary file may meet before the save gives up.
inline constexpr int most_attempts = 100;

// Letters after a temporary file's prefix, and the letters they are.
inline constexpr std::size_t suffix_length = 6;
inline constexpr std::string_view suffix_letters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// "PATH: cannot write: No space left on device".
FileResult failure(const std::string& path, const char* what, int error);

// What replace_problem says of an error at place: the reason alone when
// place is path itself, else after place ("shots: Permission denied").
std::string problem_at(const std::string& path, const std::string& place, int error);

// Each system's: the numbers of suffix_length letters that another save is
// unlikely to choose (each is taken modulo the number of letters).
std::array<unsigned char, suffix_length> random_letters();

// Each system's: a file made at path only where no name is, one that
// follows no link, open for writing; -1 with errno set (EEXIST for a name
// that is there) where none could be made.
int create_new(const std::string& path);

// Each system's: removes the file that create_new made at path.
void remove_new(const std::string& path);

// Six letters for a new temporary file; creating it only where no file is
// settles a clash.
std::string unique_suffix();

// The hidden names a save gives its temporary files beside a file called
// name, which takes units of the longest a name may be in its folder:
// ".NAME." and six letters. A name too long for that gives way to its
// start, cut between whole UTF-8 letters, and a checksum of all of it, so
// that two long names that begin alike still have temporary files of their
// own: ".START~CHECKSUM." and six letters. The cleaner finds them by the
// same prefix.
std::string temporary_prefix(const std::string& name, std::size_t units, std::size_t longest);

// Whether name is prefix and six letters, as a temporary file's is.
bool is_temporary_name(std::string_view name, std::string_view prefix);

}  // namespace linesketch::replace_parts
