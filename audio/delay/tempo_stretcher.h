#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace soundtouch {
class SoundTouch;
}

// Plays a stream faster or slower with its pitch kept: SoundTouch's time
// stretch (WSOLA: it repeats or leaves out whole pitch periods, so speech
// stays natural within about 10 %). A resampler would change the pitch with
// the speed, audible beyond a few per mille.
//
// It asks for input frames in order (Pull) as it needs them and holds some of
// them inside (held()): the frame heard next is the last one pulled minus
// that. Its buffers are grown at construction for the speeds it allows, so
// producing does not allocate.
//
// Thread rules: one thread at a time.
class TempoStretcher {
  public:
    static constexpr double kMaxChange = 0.08;  // ±8 % speed

    TempoStretcher(unsigned channels, std::uint32_t samplesPerSec);
    ~TempoStretcher();
    TempoStretcher(const TempoStretcher&) = delete;
    TempoStretcher& operator=(const TempoStretcher&) = delete;

    // Forgets what it holds: the next output starts with the next frame pulled.
    void reset();
    // Fills frames x channels floats at `tempo` (input frames per output frame,
    // within 1 ± kMaxChange); pull(n, out) gives the next n input frames.
    template <class Pull>
    void produce(std::uint32_t frames, double tempo, float* out, Pull&& pull) {
        setTempo(tempo);
        while (frames > 0) {
            const std::uint32_t got = receive(frames, out);
            out += std::size_t(got) * channels_;
            frames -= got;
            if (frames > 0) {
                pull(kPullFrames, input_.data());
                put(kPullFrames);
            }
        }
    }
    // Input frames pulled but not yet heard.
    double held() const;

  private:
    static constexpr std::uint32_t kPullFrames = 256;
    void setTempo(double tempo);
    std::uint32_t receive(std::uint32_t frames, float* out);
    void put(std::uint32_t frames);

    const unsigned channels_;
    std::unique_ptr<soundtouch::SoundTouch> stretch_;
    std::vector<float> input_;
    double tempo_ = 1.0;
    double overlapFrames_ = 0.0;
};
