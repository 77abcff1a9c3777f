// Prints the command line's options, one a line: the long name, the short
// name or "-", and "window" for an option only the window takes. The test
// of the documents reads them from here rather than from the source's text.

#include <iostream>

#include "app/options.h"

int main() {
    for (const linesketch::OptionName& option : linesketch::option_names()) {
        std::cout << option.name << ' ' << (option.short_name != 0 ? option.short_name : '-')
                  << (option.window_only ? " window" : "") << '\n';
    }
}
