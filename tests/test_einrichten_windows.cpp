// Under Windows (wine): what the set-up on this PC says when it cannot have a node runtime, in
// the words a user reads: what happened, and what to do next.
#include <gtest/gtest.h>

#include <fstream>

#include "einrichten/node.h"
#include "hilfen.h"
#include "sprache_gesetzt.h"
#include "text.h"

namespace fs = std::filesystem;

namespace {

std::string text_von(const std::variant<std::string, Fehlertext>& r) {
    return std::holds_alternative<Fehlertext>(r) ? std::get<Fehlertext>(r).text : "Erfolg: " + std::get<std::string>(r);
}

}

// No node.exe on the search path or in the local data folder, and the download refused (nothing
// listens on port 9 of this PC): the text names the address and the way round it. A node.exe with
// the pinned digest in the local data folder that does not start is named as found, and nothing
// is downloaded for it.
TEST(NodeWindows, OhneLaufzeitSagtDieMeldungWasGeschahUndWasNunTun) {
    SpracheGesetzt de(Sprache::De);
    TempOrdner leer, t;
    Umgebung pfad("PATH", leer.pfad.string());
    bruecke::NodeQuelle q{"http://127.0.0.1:9/v22", "win-x64/node.exe", std::string(64, '0'), 1};
    std::string meldung = text_von(bruecke::hol_node(t.pfad, q));
    EXPECT_TRUE(meldung.starts_with("Node.js konnte nicht geladen werden: ")) << meldung;
    EXPECT_TRUE(meldung.ends_with(" (http://127.0.0.1:9/v22/win-x64/node.exe). Prüfe die Internetverbindung oder installiere "
                                  "Node.js 22 selbst (nodejs.org) und versuche es dann noch einmal."))
        << meldung;

    const std::string bytes = "MZ, aber kein Programm";
    fs::path lokal = bruecke::lokaler_node(t.pfad, q);
    EXPECT_EQ(lokal, t.pfad / "node" / "node.exe");
    fs::create_directories(lokal.parent_path());
    std::ofstream(lokal, std::ios::binary) << bytes;
    q.sha256 = bruecke::sha256_hex(bytes);
    meldung = text_von(bruecke::hol_node(t.pfad, q));
    EXPECT_TRUE(meldung.starts_with("Node.js liegt in " + text::pfad_text(lokal) + " bereit, startet aber nicht (")) << meldung;
    EXPECT_TRUE(meldung.ends_with("). Prüfe, ob ein Virenschutz es blockiert, oder installiere Node.js 22 selbst (nodejs.org) "
                                  "und versuche es dann noch einmal."))
        << meldung;
    EXPECT_EQ(meldung.find("127.0.0.1:9"), std::string::npos) << "no download was tried";
}
