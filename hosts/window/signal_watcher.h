#pragma once

#include <SDL.h>

#include <thread>

namespace linesketch {

// SDL's waits cannot watch a file descriptor: the watcher turns each signal
// the program takes (os/signals.h) into an SDL event, which ends whatever
// wait the window is in. It touches nothing else.
class SignalWatcher {
  public:
    SignalWatcher() = default;
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;
    ~SignalWatcher() { stop(); }

    // Called once the window's event types are registered: from then on a
    // signal pushes an event of type event.
    void start(Uint32 event);

    // Called before SDL quits; nothing is pushed after it returns.
    void stop();

  private:
    std::thread thread_;
    int stop_pipe_[2] = {-1, -1};  // closing the write end stops the thread
};

}  // namespace linesketch
