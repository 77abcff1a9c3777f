#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/program.h"
#include "os/arguments.h"

int main(int argc, char** argv) {
    // What the session itself cannot go on from is handled inside it, where
    // the display is given back; this is for the rest (memory gone before or
    // after it), which must still end with a line rather than an abort.
    try {
        return linesketch::run_program(linesketch::program_arguments(argc, argv));
    } catch (const std::exception& error) {
        std::cerr << "linesketch: cannot go on: " << error.what() << '\n';
    }
    return 1;
}
