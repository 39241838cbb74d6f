/*
 * Keeps a list of ServerSource records behind one mutex and serves the ServerSources interface
 * from it. list() copies the list, while the setters and changeFromOutside() all go through
 * change(), which edits the named source and then calls every registered watcher with that
 * source's index. watch() registers a callback under a fresh id and returns a Watch that
 * unregisters it when destroyed. setPort also records each request in portsSet for tests to check.
 */
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/mixer/server_sources.h"

// A sound server's sources held in memory, with ports (the null sources a
// test can make on a real server have none), recording what is set.
class FakeServerSources : public qv::platform::ServerSources {
  public:
    explicit FakeServerSources(std::vector<qv::platform::ServerSource> sources)
        : sources_(std::move(sources)) {}

    bool list(std::vector<qv::platform::ServerSource>& sources) override {
        std::lock_guard lock(mutex_);
        sources = sources_;
        return true;
    }
    bool setVolume(const std::string& source, std::uint32_t volume) override {
        return change(source, [&](qv::platform::ServerSource& s) { s.volume = volume; });
    }
    bool setMute(const std::string& source, bool muted) override {
        return change(source, [&](qv::platform::ServerSource& s) { s.muted = muted; });
    }
    bool setPort(const std::string& source, const std::string& port) override {
        // The request is recorded as "source:port" before the lookup, so a request for an unknown
        // source is recorded even though setPort returns false.
        portsSet.push_back(source + ":" + port);
        return change(source, [&](qv::platform::ServerSource& s) { s.activePort = port; });
    }
    std::unique_ptr<qv::platform::ServerSourcesWatch> watch(
        std::function<void(std::uint32_t)> changed) override {
        std::lock_guard lock(mutex_);
        // Ids start at 1 and are never reused, so erasing one watcher never drops another.
        watchers_[++nextWatch_] = std::move(changed);
        return std::make_unique<Watch>(*this, nextWatch_);
    }

    // Another program changes a source (pavucontrol, a port plugged in).
    void changeFromOutside(const std::string& source,
                           const std::function<void(qv::platform::ServerSource&)>& edit) {
        change(source, edit);
    }
    // Returns a copy; an unknown name gives a default-constructed ServerSource.
    qv::platform::ServerSource source(const std::string& name) {
        std::lock_guard lock(mutex_);
        for (const auto& s : sources_) {
            if (s.name == name) {
                return s;
            }
        }
        return {};
    }

    std::vector<std::string> portsSet;

  private:
    // Holds its owner by reference, so it must be destroyed before the FakeServerSources.
    class Watch : public qv::platform::ServerSourcesWatch {
      public:
        Watch(FakeServerSources& owner, int id) : owner_(owner), id_(id) {}
        ~Watch() override {
            std::lock_guard lock(owner_.mutex_);
            owner_.watchers_.erase(id_);
        }

      private:
        FakeServerSources& owner_;
        int id_;
    };

    // Returns false, calling no watcher, when no source has that name. Watchers run while mutex_
    // is held, so a callback must not call list(), source(), watch() or a setter of this object,
    // nor destroy a Watch.
    bool change(const std::string& source,
                const std::function<void(qv::platform::ServerSource&)>& edit) {
        std::lock_guard lock(mutex_);
        for (auto& s : sources_) {
            if (s.name == source) {
                edit(s);
                for (auto& [id, call] : watchers_) {
                    call(s.index);
                }
                return true;
            }
        }
        return false;
    }

    std::mutex mutex_;
    std::vector<qv::platform::ServerSource> sources_;
    std::map<int, std::function<void(std::uint32_t)>> watchers_;
    int nextWatch_ = 0;
};

// A USB card's source with two ports, and a null source (no ports).
inline std::vector<qv::platform::ServerSource> usbAndNullSources() {
    qv::platform::ServerSource usb;
    usb.index = 7;
    usb.name = "alsa_input.usb-Generic_USB_Audio-00.analog-stereo";
    usb.description = "USB Audio Analog Stereo";
    usb.volume = qv::platform::kServerVolumeNorm / 2;
    usb.ports = {{"analog-input-mic", "Microphone"}, {"analog-input-linein", "Line In"}};
    usb.activePort = "analog-input-mic";
    // The indexes 7 and 9 are what watchers receive when these sources change.
    qv::platform::ServerSource null;
    null.index = 9;
    null.name = "radio.monitor";
    null.description = "Monitor of Radio";
    null.volume = qv::platform::kServerVolumeNorm;
    return {usb, null};
}
