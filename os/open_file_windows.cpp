#include <fcntl.h>
#include <io.h>

#include "os/open_file.h"
#include "os/windows_text.h"

namespace linesketch {

// Binary, or Windows would turn each CR LF into LF as it reads. Nothing on
// Windows waits at its open.
int open_for_reading(const std::string& name) {
    return ::_wopen(wide_text(name).c_str(), _O_RDONLY | _O_BINARY);
}

}  // namespace linesketch
