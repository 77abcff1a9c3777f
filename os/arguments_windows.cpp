#include <windows.h>

#include <shellapi.h>

#include "os/arguments.h"
#include "os/windows_text.h"

namespace linesketch {

std::vector<std::string> program_arguments(int argc, char** argv) {
    ::SetConsoleOutputCP(CP_UTF8);
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) {
        return argc > 0 ? std::vector<std::string>(argv + 1, argv + argc)
                        : std::vector<std::string>{};
    }
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) {
        arguments.push_back(utf8_text(wide[i]));
    }
    ::LocalFree(wide);
    return arguments;
}

}  // namespace linesketch
