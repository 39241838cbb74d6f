#pragma once

#include <alsa/asoundlib.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

// A sound card made of simple-mixer elements of our own, registered as an
// element class on a real alsa-lib mixer: the program's ALSA mixer layer reads
// them through alsa-lib's own simple-mixer calls, and a test drives alsa-lib's
// element events (VALUE, INFO, REMOVE, ADD) as a card's driver would.
class FakeAlsaCard {
  public:
    struct Element {
        std::string name;
        unsigned index = 0;
        bool playbackVolume = false, playbackSwitch = false;
        bool captureVolume = false, captureSwitch = false;
        bool commonVolume = false;
        std::vector<std::string> items;  // an enumeration
        bool captureEnum = false;        // ALSA's "cenum" ("Input Source")
        long volume[2] = {50, 50};       // of 0..100
        int on[2] = {1, 1};
        unsigned item = 0;
    };

    explicit FakeAlsaCard(const std::vector<Element>& elements);
    // Closes the mixer unless it was handed over with release().
    ~FakeAlsaCard();
    FakeAlsaCard(const FakeAlsaCard&) = delete;
    FakeAlsaCard& operator=(const FakeAlsaCard&) = delete;

    // The mixer, for the layer to take over (it closes it then).
    snd_mixer_t* release();

    // The element's state as the card holds it now; nullptr while removed.
    Element* state(const std::string& name, unsigned index);
    // Events, as alsa-lib would raise them for a card; the caller holds
    // whatever lock the layer takes its events under.
    void changeValue(const std::string& name, unsigned index, long volume);
    void info(const std::string& name, unsigned index);
    // REMOVE frees the element (alsa-lib does); add() makes a new one of that state.
    void remove(const std::string& name, unsigned index);
    void add(const Element& element);
    bool present(const std::string& name, unsigned index) const;

  private:
    snd_mixer_elem_t* find(const std::string& name, unsigned index) const;

    snd_mixer_t* mixer_ = nullptr;
    snd_mixer_class_t* class_ = nullptr;
    bool released_ = false;
    std::map<std::pair<std::string, unsigned>, snd_mixer_elem_t*> elements_;
};
