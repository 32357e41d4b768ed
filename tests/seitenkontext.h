#pragma once
// A page context over a store of the test's own, without a window and with a client that reaches
// no server: for what a page derives, also in the background, from the store. Header-only.
#include "seitengriffe.h"

struct Seitenkontext : seiten_fixture::Griffe {
    Datenbestand daten;
    SeitenKontext k = kontext(daten);
    // A token load counts as under way: a page that asks for the token data starts none.
    Seitenkontext() { *tokens_laden = true; }
    Seitenkontext(const Seitenkontext&) = delete;
    Seitenkontext& operator=(const Seitenkontext&) = delete;
};
