#include "hosts/window/frame_stats.h"

#include <time.h>

#include <algorithm>
#include <fstream>

namespace linesketch {

void FrameStats::key_pressed(std::uint64_t now) {
    if (on()) {
        keys_waiting_.push_back(now);
    }
}

std::size_t FrameStats::taken(std::size_t still_queued) const {
    return keys_waiting_.size() - std::min(still_queued, keys_waiting_.size());
}

void FrameStats::keys_without_frame(std::size_t still_queued) {
    if (!on()) {
        return;
    }
    keys_waiting_.erase(keys_waiting_.begin(),
                        keys_waiting_.begin() + static_cast<std::ptrdiff_t>(taken(still_queued)));
}

void FrameStats::frame_presented(std::uint64_t ready, std::uint64_t presented,
                                 std::size_t still_queued, double ticks_per_us) {
    if (!on()) {
        return;
    }
    if (first_frame_ns_ == 0) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        first_frame_ns_ = now.tv_sec * 1000000000LL + now.tv_nsec;
    }
    // Keys still in the queue have not been handled yet: this frame is not
    // theirs.
    const std::size_t shown = taken(still_queued);
    for (std::size_t i = 0; i < shown; ++i) {
        const std::uint64_t pressed = keys_waiting_[i];
        key_to_frame_us_.push_back(static_cast<double>(presented - pressed) / ticks_per_us);
        key_to_ready_us_.push_back(static_cast<double>(ready - pressed) / ticks_per_us);
    }
    keys_waiting_.erase(keys_waiting_.begin(),
                        keys_waiting_.begin() + static_cast<std::ptrdiff_t>(shown));
}

void FrameStats::write() const {
    if (!on()) {
        return;
    }
    std::ofstream stats(path_);
    stats << "first_frame_ns " << first_frame_ns_ << '\n'
          << "keys " << key_to_frame_us_.size() << '\n';
    auto summary = [&stats](const char* name, std::vector<double> samples) {
        std::sort(samples.begin(), samples.end());
        auto at = [&samples](double share) {
            return samples.empty()
                       ? 0.0
                       : samples[static_cast<std::size_t>(share * (samples.size() - 1))];
        };
        stats << name << "_median " << at(0.5) << '\n'
              << name << "_p99 " << at(0.99) << '\n'
              << name << "_max " << at(1.0) << '\n';
    };
    summary("key_to_frame_us", key_to_frame_us_);
    summary("key_to_ready_us", key_to_ready_us_);
}

}  // namespace linesketch
