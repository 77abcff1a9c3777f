#pragma once

// What the tests of saved and kept files share: the pictures they write and
// read, and the helpers of support/process.h they name as their own.

#include <filesystem>
#include <string>

#include "support/process.h"

namespace linesketch {

namespace testing {

// Pictures as the program saves them: one_segment is what Space Right
// Space draws from the start.
inline const std::string one_segment = "LINE ( 160 , 100 ) - ( 165 , 100 ), 13\r\n";
inline const std::string two_segments =
    "LINE ( 160 , 100 ) - ( 170 , 100 ), 13\r\nLINE ( 170 , 105 ) - ( 175 , 105 ), 13\r\n";

// For the tests that replace one picture with another.
inline const std::string old_picture = "LINE ( 5 , 5 ) - ( 10 , 10 ), 13\r\n";
inline const std::string& new_picture = one_segment;

}  // namespace testing

namespace fs = std::filesystem;
using testing::directory_names;
using testing::new_picture;
using testing::old_picture;
using testing::one_segment;
using testing::read_file;
using testing::TemporaryDirectory;
using testing::two_segments;
using testing::write_file;

}  // namespace linesketch
