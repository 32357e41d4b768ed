#pragma once
// Sets the UI language for one scope and puts the previous one back.
#include "sprache.h"

class SpracheGesetzt {
public:
    explicit SpracheGesetzt(Sprache s) : vorher_(sprache::AKTUELL.load()) { sprache::setze(s); }
    ~SpracheGesetzt() { sprache::AKTUELL.store(vorher_); }
    SpracheGesetzt(const SpracheGesetzt&) = delete;
    SpracheGesetzt& operator=(const SpracheGesetzt&) = delete;

private:
    uint8_t vorher_;
};
