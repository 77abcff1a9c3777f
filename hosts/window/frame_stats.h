#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace linesketch {

// Measurements of the window for the benchmarks, written when the host ends
// to the file LINESKETCH_FRAME_STATS names: when the first frame was shown,
// and for each key how long it took until its frame was ready and until it
// was presented. Times are performance-counter ticks; none of this ever
// changes what the program does.
class FrameStats {
  public:
    // Off unless the environment names a file.
    explicit FrameStats(std::string path = {}) : path_(std::move(path)) {}

    bool on() const { return !path_.empty(); }

    // Called when a key reaches the program, with the counter at that moment.
    void key_pressed(std::uint64_t now);

    // Called when a pass changed nothing on the screen: the keys it took
    // have no frame to wait for. The queued ones are still to come.
    void keys_without_frame(std::size_t still_queued);

    // Called when a frame was presented: every key taken before it (all but
    // the still queued) is counted as shown, with the counter when the
    // frame was ready and when it was presented.
    void frame_presented(std::uint64_t ready, std::uint64_t presented, std::size_t still_queued,
                         double ticks_per_us);

    // Called when the host ends.
    void write() const;

  private:
    std::size_t taken(std::size_t still_queued) const;

    std::string path_;
    long long first_frame_ns_ = 0;             // CLOCK_REALTIME of the first frame
    std::vector<std::uint64_t> keys_waiting_;  // when each key reached the program
    std::vector<double> key_to_frame_us_;      // until the frame was presented
    std::vector<double> key_to_ready_us_;      // until our own work on it was done
};

}  // namespace linesketch
