/*
 * Builds a mixer card out of in-memory elements. Each FakeElement is handed to alsa-lib as the
 * private data of a simple-mixer element, and its ops table (kOps) reads and writes that element's
 * Element state, so alsa-lib's snd_mixer_selem_* calls land in the callbacks below. The
 * constructor opens a mixer and registers one class that ignores events, then add() creates and
 * attaches each element, and elements_ maps (name, index) to the live handle. changeValue(),
 * info() and remove() raise VALUE, INFO and REMOVE on a live element. alsa-lib frees elements
 * through freeElement on remove or close.
 */
#include "fake_alsa_card.h"

// mixer_abst.h (C) names a parameter "class"; the declarations are unused here.
#define class alsa_class
#include <alsa/mixer_abst.h>
#undef class

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// alsa-lib reads an element's private data as an sm_selem_t: it comes first.
struct FakeElement {
    sm_selem_t selem{};
    snd_mixer_selem_id_t* id = nullptr;
    FakeAlsaCard::Element state;
};

// Casts the private pointer back to the FakeElement: the pointer is &selem, which equals the
// FakeElement's own address because selem is its first member.
FakeElement& fake(snd_mixer_elem_t* elem) {
    return *static_cast<FakeElement*>(snd_mixer_elem_get_private(elem));
}

// Maps front-left to slot 0 and every other channel to slot 1 of the volume and on arrays; is()
// admits only the two front channels.
int side(snd_mixer_selem_channel_id_t channel) {
    return channel == SND_MIXER_SCHN_FRONT_LEFT ? 0 : 1;
}

// Answers alsa-lib's capability queries: every element is active and stereo. For
// SM_OPS_IS_ENUMERATED with val 1, an element with items and captureEnum set answers 1 only for
// dir SM_CAPT, and one without captureEnum answers 1 only for the other direction. Any other val
// asks only whether there is an enumeration at all.
int is(snd_mixer_elem_t* elem, int dir, int cmd, int val) {
    const auto& s = fake(elem).state;
    switch (cmd) {
        case SM_OPS_IS_ACTIVE:
            return 1;
        case SM_OPS_IS_MONO:
            return 0;
        case SM_OPS_IS_CHANNEL:
            return val == SND_MIXER_SCHN_FRONT_LEFT || val == SND_MIXER_SCHN_FRONT_RIGHT;
        case SM_OPS_IS_ENUMERATED:
            if (val == 1) {  // an enumeration of that direction only
                return !s.items.empty() && (dir == SM_CAPT) == s.captureEnum;
            }
            return !s.items.empty();
        case SM_OPS_IS_ENUMCNT:
            return static_cast<int>(s.items.size());
        default:
            return 0;
    }
}

// Every element reports 0..100 for both directions.
int getRange(snd_mixer_elem_t*, int, long* min, long* max) {
    *min = 0;
    *max = 100;
    return 0;
}

// The fake has no dB scale and a fixed range: range changes and every dB query or conversion fail
// with -ENXIO.
int setRange(snd_mixer_elem_t*, int, long, long) {
    return -ENXIO;
}

int getDbRange(snd_mixer_elem_t*, int, long*, long*) {
    return -ENXIO;
}

int askVolDb(snd_mixer_elem_t*, int, long, long*) {
    return -ENXIO;
}

int askDbVol(snd_mixer_elem_t*, int, long, long*, int) {
    return -ENXIO;
}

// Volume and switch are kept per side in one store for playback and capture alike, because the
// direction argument is ignored.
int getVolume(snd_mixer_elem_t* elem, int, snd_mixer_selem_channel_id_t channel, long* value) {
    *value = fake(elem).state.volume[side(channel)];
    return 0;
}

int getDb(snd_mixer_elem_t*, int, snd_mixer_selem_channel_id_t, long*) {
    return -ENXIO;
}

int setVolume(snd_mixer_elem_t* elem, int, snd_mixer_selem_channel_id_t channel, long value) {
    fake(elem).state.volume[side(channel)] = value;
    return 0;
}

int setDb(snd_mixer_elem_t*, int, snd_mixer_selem_channel_id_t, long, int) {
    return -ENXIO;
}

int getSwitch(snd_mixer_elem_t* elem, int, snd_mixer_selem_channel_id_t channel, int* value) {
    *value = fake(elem).state.on[side(channel)];
    return 0;
}

int setSwitch(snd_mixer_elem_t* elem, int, snd_mixer_selem_channel_id_t channel, int value) {
    fake(elem).state.on[side(channel)] = value;
    return 0;
}

// Copies at most maxlen bytes and always terminates at maxlen - 1, so a name longer than the
// buffer comes out cut. An index past items gives -EINVAL.
int enumItemName(snd_mixer_elem_t* elem, unsigned item, size_t maxlen, char* buf) {
    const auto& items = fake(elem).state.items;
    if (item >= items.size()) {
        return -EINVAL;
    }
    std::strncpy(buf, items[item].c_str(), maxlen);
    buf[maxlen - 1] = '\0';
    return 0;
}

// One enumeration value serves all channels. setEnumItem rejects an index past the list with
// -EINVAL and leaves item unchanged.
int getEnumItem(snd_mixer_elem_t* elem, snd_mixer_selem_channel_id_t, unsigned* item) {
    *item = fake(elem).state.item;
    return 0;
}

int setEnumItem(snd_mixer_elem_t* elem, snd_mixer_selem_channel_id_t, unsigned item) {
    if (item >= fake(elem).state.items.size()) {
        return -EINVAL;
    }
    fake(elem).state.item = item;
    return 0;
}

// The initialiser is positional, so the order must follow sm_elem_ops' member order.
sm_elem_ops kOps = {is,        getRange,  setRange,     getDbRange,  askVolDb,
                    askDbVol,  getVolume, getDb,        setVolume,   setDb,
                    getSwitch, setSwitch, enumItemName, getEnumItem, setEnumItem};

// alsa-lib frees an element (REMOVE, close) through this.
void freeElement(snd_mixer_elem_t* elem) {
    // Takes back ownership of the FakeElement that add() released, so it is deleted when this
    // returns. Its selem id is freed first, while element is still alive.
    std::unique_ptr<FakeElement> element(&fake(elem));
    snd_mixer_selem_id_free(element->id);
}

// Events from alsa-lib's hctl layer are ignored: elements come only from add().
int noEvent(snd_mixer_class_t*, unsigned int, snd_hctl_elem_t*, snd_mixer_elem_t*) {
    return 0;
}

// Builds the caps mask from the flags. For example, playbackVolume and playbackSwitch give
// PVOLUME|PSWITCH, and commonVolume adds the global, playback and capture volume bits together.
// With items, captureEnum makes the enumeration capture-only (CENUM); otherwise it is both
// playback and capture.
unsigned capsOf(const FakeAlsaCard::Element& s) {
    unsigned caps = 0;
    if (s.commonVolume) {
        caps |= SM_CAP_GVOLUME | SM_CAP_PVOLUME | SM_CAP_CVOLUME;
    }
    caps |= s.playbackVolume ? SM_CAP_PVOLUME : 0u;
    caps |= s.playbackSwitch ? SM_CAP_PSWITCH : 0u;
    caps |= s.captureVolume ? SM_CAP_CVOLUME : 0u;
    caps |= s.captureSwitch ? SM_CAP_CSWITCH : 0u;
    if (!s.items.empty()) {
        caps |= s.captureEnum ? SM_CAP_CENUM : (SM_CAP_PENUM | SM_CAP_CENUM);
    }
    return caps;
}

}  // namespace

// The class is registered before any element is added, because add() attaches elements through
// class_. snd_mixer_selem_compare orders them as alsa-lib orders simple elements.
FakeAlsaCard::FakeAlsaCard(const std::vector<Element>& elements) {
    snd_mixer_open(&mixer_, 0);
    snd_mixer_class_malloc(&class_);
    snd_mixer_class_set_event(class_, noEvent);
    snd_mixer_class_set_compare(class_, snd_mixer_selem_compare);
    snd_mixer_class_register(class_, mixer_);
    for (const Element& element : elements) {
        add(element);
    }
}

FakeAlsaCard::~FakeAlsaCard() {
    if (!released_) {
        snd_mixer_close(mixer_);
    }
}

snd_mixer_t* FakeAlsaCard::release() {
    released_ = true;
    return mixer_;
}

// An entry exists from add() until remove(), so a removed element gives nullptr.
snd_mixer_elem_t* FakeAlsaCard::find(const std::string& name, unsigned index) const {
    const auto found = elements_.find({name, index});
    return found == elements_.end() ? nullptr : found->second;
}

bool FakeAlsaCard::present(const std::string& name, unsigned index) const {
    return find(name, index) != nullptr;
}

// Points into the FakeElement that alsa-lib owns. The pointer stays good until the element is
// removed or the mixer closed. Edits through it are seen by the ops but raise no event.
FakeAlsaCard::Element* FakeAlsaCard::state(const std::string& name, unsigned index) {
    snd_mixer_elem_t* elem = find(name, index);
    return elem == nullptr ? nullptr : &fake(elem).state;
}

void FakeAlsaCard::changeValue(const std::string& name, unsigned index, long volume) {
    if (snd_mixer_elem_t* elem = find(name, index)) {
        // Both sides take the value; for example, changeValue(n, 0, 30) leaves volume {30, 30}.
        // snd_mixer_elem_value then raises VALUE.
        fake(elem).state.volume[0] = fake(elem).state.volume[1] = volume;
        snd_mixer_elem_value(elem);
    }
}

void FakeAlsaCard::info(const std::string& name, unsigned index) {
    if (snd_mixer_elem_t* elem = find(name, index)) {
        snd_mixer_elem_info(elem);
    }
}

void FakeAlsaCard::remove(const std::string& name, unsigned index) {
    if (snd_mixer_elem_t* elem = find(name, index)) {
        // The map entry is erased before removal because snd_mixer_elem_remove frees the element.
        // This way the map never holds a freed handle, and find() already misses the element
        // during the REMOVE callback.
        elements_.erase({name, index});
        snd_mixer_elem_remove(elem);  // REMOVE to the element's callback, then freed
    }
}

void FakeAlsaCard::add(const Element& element) {
    auto made = std::make_unique<FakeElement>();
    // The Element is copied, so the caller's struct need not outlive the call; from here on the
    // state lives only in the FakeElement.
    made->state = element;
    snd_mixer_selem_id_malloc(&made->id);
    snd_mixer_selem_id_set_name(made->id, element.name.c_str());
    snd_mixer_selem_id_set_index(made->id, element.index);
    made->selem.id = made->id;
    made->selem.ops = &kOps;
    made->selem.caps = capsOf(element);
    snd_mixer_elem_t* elem = nullptr;
    // release() hands the FakeElement to alsa-lib, which gives it back through freeElement; the
    // private pointer passed is &selem, the struct's own address.
    snd_mixer_elem_new(&elem, SND_MIXER_ELEM_SIMPLE, 0, &made.release()->selem, freeElement);
    snd_mixer_elem_add(elem, class_);  // ADD to the mixer's callback
    // A second add() with the same name and index overwrites this entry. The earlier element stays
    // in the mixer, but find() no longer reaches it.
    elements_[{element.name, element.index}] = elem;
}
