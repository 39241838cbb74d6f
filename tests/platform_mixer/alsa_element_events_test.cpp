// The ALSA mixer layer under alsa-lib's element events: an element that goes
// (REMOVE frees it) or is replaced (INFO may remove and re-add it) must never
// be touched again, and one that comes back must be read and watched again.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <set>

#include "fake_alsa_card.h"
#include "platform/mixer/alsa_mixer_device.h"
#include "platform/mixer/alsa_mixer_watcher.h"

using namespace qv::platform;
using namespace std::chrono_literals;

namespace {

FakeAlsaCard::Element element(const char* name, unsigned index = 0) {
    FakeAlsaCard::Element e;
    e.name = name;
    e.index = index;
    return e;
}

// An HDA-like card: Master, the converter, a microphone with its boost, two
// selectors (one per converter).
std::vector<FakeAlsaCard::Element> hdaCard() {
    auto master = element("Master");
    master.playbackVolume = master.playbackSwitch = true;
    auto capture = element("Capture");
    capture.captureVolume = capture.captureSwitch = true;
    auto mic = element("Mic");
    mic.playbackVolume = mic.playbackSwitch = true;
    auto boost = element("Mic Boost");
    boost.commonVolume = true;
    auto first = element("Input Source", 0);
    first.items = {"Mic", "Line"};
    first.captureEnum = true;
    auto second = element("Input Source", 1);
    second.items = {"Mic", "Line"};
    second.captureEnum = true;
    return {master, capture, mic, boost, first, second};
}

// The controls whose changes a watcher reported.
class Reported {
  public:
    MixerChangeCallback callback() {
        return [this](std::uint32_t id) {
            {
                std::lock_guard lock(mutex_);
                ids_.insert(id);
            }
            changed_.notify_all();
        };
    }
    bool waitFor(std::uint32_t id) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return ids_.count(id) != 0; });
    }
    void clear() {
        std::lock_guard lock(mutex_);
        ids_.clear();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::uint32_t> ids_;
};

class AlsaElementEvents : public ::testing::Test {
  protected:
    AlsaElementEvents()
        : card(hdaCard()),
          device(
              AlsaMixerDevice::open(AlsaMixerHandle::adopt(card.release(), "Fake HDA"), "fake")) {}

    const AlsaControl& controlOf(const char* element, AlsaControlRole role) {
        const int position = device->layout().findElement(element, 0);
        for (const AlsaControl& c : device->layout().controls) {
            if (c.role == role && int(c.element) == position) {
                return c;
            }
        }
        ADD_FAILURE() << "no control for " << element;
        return device->layout().controls.front();
    }
    static MixerValueRange rangeOf(const AlsaControl& control) {
        return {control.info.controlId, control.channels, control.info.multipleItems};
    }

    FakeAlsaCard card;
    std::unique_ptr<AlsaMixerDevice> device;
};

TEST_F(AlsaElementEvents, AChoiceSetsEverySelectorThatHasIt) {
    const AlsaControl& mux = controlOf("Input Source", AlsaControlRole::captureSourceMux);
    ASSERT_EQ(mux.selectors.size(), 2u);
    const MixerValueRange range = rangeOf(mux);
    std::vector<std::uint32_t> values(range.valueCount(), 0);
    values[1] = 1;  // "Line"
    ASSERT_EQ(device->write(mux, range, values), mixer_result::ok);
    device->changeMixer([&](snd_mixer_t*) {
        EXPECT_EQ(card.state("Input Source", 0)->item, 1u);
        EXPECT_EQ(card.state("Input Source", 1)->item, 1u);
    });
    std::vector<std::uint32_t> read;
    ASSERT_EQ(device->read(mux, range, read), mixer_result::ok);
    EXPECT_EQ(read, values);
}

// Thousands of INFO, REMOVE and re-ADD events among reads, writes and value
// changes, with a watcher running (AddressSanitizer sees any use of a freed
// element); afterwards every control reads its element's value and a change
// is still reported.
TEST_F(AlsaElementEvents, AStormOfInfoAndRemoveLeavesNoStaleElement) {
    Reported reported;
    auto watcher = AlsaMixerWatcher::start(*device, reported.callback());
    ASSERT_NE(watcher, nullptr);
    const auto elements = hdaCard();
    std::mt19937 random(16);
    for (int step = 0; step < 3000; ++step) {
        const auto& chosen = elements[random() % elements.size()];
        const unsigned action = random() % 4;
        device->changeMixer([&](snd_mixer_t*) {
            if (!card.present(chosen.name, chosen.index)) {
                card.add(chosen);
                return;
            }
            switch (action) {
                case 0:
                    card.info(chosen.name, chosen.index);
                    break;
                case 1:  // what alsa-lib does on INFO for a changed element
                    card.remove(chosen.name, chosen.index);
                    card.add(chosen);
                    break;
                case 2:
                    card.remove(chosen.name, chosen.index);  // gone for a while
                    break;
                default:
                    card.changeValue(chosen.name, chosen.index, long(random() % 101));
                    break;
            }
        });
        for (const AlsaControl& control : device->layout().controls) {
            const MixerValueRange range = rangeOf(control);
            std::vector<std::uint32_t> values;
            const MixerResult result = device->read(control, range, values);
            if (result == mixer_result::ok && step % 7 == 0) {
                device->write(control, range, values);
            }
        }
    }
    device->changeMixer([&](snd_mixer_t*) {
        for (const auto& e : elements) {
            if (!card.present(e.name, e.index)) {
                card.add(e);
            }
        }
    });

    // The Master that came back last is the one read, written and watched.
    const AlsaControl& master = controlOf("Master", AlsaControlRole::playbackVolume);
    const MixerValueRange range = rangeOf(master);
    reported.clear();
    device->changeMixer([&](snd_mixer_t*) {
        card.remove("Master", 0);
        card.add(hdaCard().front());
        card.changeValue("Master", 0, 20);
    });
    ASSERT_TRUE(reported.waitFor(master.info.controlId));
    std::vector<std::uint32_t> values;
    ASSERT_EQ(device->read(master, range, values), mixer_result::ok);
    EXPECT_EQ(values[0], elementToFader(20, 0, 100));
    values.assign(range.valueCount(), elementToFader(70, 0, 100));
    ASSERT_EQ(device->write(master, range, values), mixer_result::ok);
    device->changeMixer([&](snd_mixer_t*) { EXPECT_EQ(card.state("Master", 0)->volume[0], 70); });

    // While an element is gone its controls say so instead of reading freed memory.
    device->changeMixer([&](snd_mixer_t*) { card.remove("Master", 0); });
    EXPECT_EQ(device->read(master, range, values), mixer_result::error);
    watcher->close();
}

}  // namespace
