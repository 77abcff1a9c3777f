#pragma once

#include <string>
#include <string_view>

namespace linesketch {

// What became of a file once it was closed.
struct FileResult {
    bool ok = true;
    std::string reason;  // why not, when !ok
};

// The file services the save command writes through. One file is open at a
// time; its text may be held back until it is closed.
class FileSystem {
  public:
    virtual ~FileSystem() = default;

    // Called when a save begins: the named file is to hold only what follows.
    // The letters a to z of the file's name are used in upper case; a
    // directory before it is used as typed.
    virtual void open_output_file(std::string_view name) = 0;

    // Called for each piece of a line; end_line adds the bytes 13 and 10.
    virtual void write_file_text(std::string_view text, bool end_line) = 0;

    // Called when the save has written everything: the file then holds all of
    // it, or, when that cannot be done, stays exactly as it was before.
    virtual FileResult close_file() = 0;

    // True between open_output_file and close_file.
    virtual bool file_open() const = 0;
};

// Turns the letters a to z after the last "/" to upper case and nothing else:
// "pic.bas" gives "PIC.BAS", "art/pic.bas" gives "art/PIC.BAS".
std::string upper_case_name(std::string_view name);

}  // namespace linesketch
