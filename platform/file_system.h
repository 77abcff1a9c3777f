#pragma once

#include <optional>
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
    // it, or, when that cannot be done, stays exactly as it was before. The one
    // failure that comes too late for that is a disk that cannot make the new
    // file's name last: the file then holds the new text, but it is reported,
    // since a crash could still lose it.
    virtual FileResult close_file() = 0;

    // True between open_output_file and close_file.
    virtual bool file_open() const = 0;
};

// Files written whole when they are closed: the text is gathered here and
// store() then puts it where it belongs, so that a file is never seen half
// written.
class BufferedFileSystem : public FileSystem {
  public:
    void open_output_file(std::string_view name) final;
    void write_file_text(std::string_view text, bool end_line) final;
    FileResult close_file() final;
    bool file_open() const final { return open_; }

  protected:
    // Called by close_file with the name as it is to be used and the whole text.
    virtual FileResult store(const std::string& name, std::string_view text) = 0;

  private:
    std::string name_;
    std::string text_;
    bool open_ = false;
};

// Why a picture is not to be saved under name, as the name alone shows:
// one with nothing after its folder but the extension ("sub/.BAS"), or
// only dots ("..BAS"), would be a hidden file with no name of its own,
// which listings pass over and a browser downloads under another name.
// The reason begins with name ("sub/.BAS: no name after the folder"), or
// nothing when the name will do.
std::optional<std::string> picture_name_problem(std::string_view name);

// Turns the letters a to z after the last "/" to upper case and nothing else:
// "pic.bas" gives "PIC.BAS", "art/pic.bas" gives "art/PIC.BAS".
std::string upper_case_name(std::string_view name);

}  // namespace linesketch
