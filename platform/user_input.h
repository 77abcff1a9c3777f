#pragma once

namespace linesketch {

// What an input is to the hosts' help and to the break's question, whatever
// device it came from.
enum class UserInput {
    key,      // a key, or what a key asks of the editor (undo, redo)
    click,    // a mouse button went down
    move,     // the pointer moved, with a button held or not, or a wheel turned
    release,  // a mouse button came up
};

}  // namespace linesketch
