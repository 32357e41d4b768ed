#include "plattform/schutz.h"

// The key lies in the LOCAL data folder ("<lokal>/MorvaQuellwerk/schutz.key", mode 0600), not
// beside "sitzung.bin" in the roaming one: a copied or synced roaming folder then carries no
// usable session, which is what the Windows data protection gives as well.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include "plattform/ordner.h"

namespace schutz {

namespace {

constexpr std::string_view MARKE = "MQS1";
constexpr size_t SCHLUESSEL = crypto_secretbox_KEYBYTES;

std::filesystem::path schluessel_pfad() { return ordner::lokal() / "MorvaQuellwerk" / "schutz.key"; }

// Only a regular file of ours that nobody else may read, with exactly one key in it.
bool lies_schluessel(const std::filesystem::path& pfad, unsigned char* key) {
    int fd = open(pfad.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st{};
    bool gut = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
               (st.st_mode & 077) == 0 && st.st_size == static_cast<off_t>(SCHLUESSEL) &&
               read(fd, key, SCHLUESSEL) == static_cast<ssize_t>(SCHLUESSEL);
    close(fd);
    return gut;
}

// Writes a fresh key under a temporary name and links it into place, so two programs starting
// at once agree on one key (the loser reads the winner's).
bool erzeuge_schluessel(const std::filesystem::path& pfad, unsigned char* key) {
    (void)ordner::lege_privat_an(pfad.parent_path());
    std::string tmp = pfad.string() + ".tmp-" + std::to_string(getpid());
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    randombytes_buf(key, SCHLUESSEL);
    bool geschrieben = write(fd, key, SCHLUESSEL) == static_cast<ssize_t>(SCHLUESSEL) && fsync(fd) == 0;
    close(fd);
    bool verlinkt = geschrieben && link(tmp.c_str(), pfad.c_str()) == 0;
    unlink(tmp.c_str());
    if (verlinkt) return true;
    return lies_schluessel(pfad, key);
}

bool hol_schluessel(bool erzeugen, unsigned char* key) {
    if (sodium_init() < 0) return false;
    auto pfad = schluessel_pfad();
    if (lies_schluessel(pfad, key)) return true;
    if (!erzeugen) return false;
    // A key file that is unusable (wrong size, readable by others) is replaced: sessions sealed
    // with it are lost, which only means logging in again.
    struct stat st{};
    if (lstat(pfad.c_str(), &st) == 0) unlink(pfad.c_str());
    return erzeuge_schluessel(pfad, key);
}

}

std::optional<std::string> schuetze(std::string_view klar) {
    unsigned char key[SCHLUESSEL];
    if (!hol_schluessel(true, key)) return std::nullopt;
    std::string blob(MARKE.size() + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + klar.size(), '\0');
    auto* p = reinterpret_cast<unsigned char*>(blob.data());
    std::memcpy(p, MARKE.data(), MARKE.size());
    unsigned char* nonce = p + MARKE.size();
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(klar.data()),
                          klar.size(), nonce, key);
    sodium_memzero(key, sizeof key);
    return blob;
}

std::optional<std::string> entschuetze(std::string_view blob) {
    constexpr size_t kopf = MARKE.size() + crypto_secretbox_NONCEBYTES;
    if (blob.size() < kopf + crypto_secretbox_MACBYTES || blob.substr(0, MARKE.size()) != MARKE) return std::nullopt;
    unsigned char key[SCHLUESSEL];
    if (!hol_schluessel(false, key)) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(blob.data());
    std::string klar(blob.size() - kopf - crypto_secretbox_MACBYTES, '\0');
    bool gut = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(klar.data()), p + kopf, blob.size() - kopf,
                                          p + MARKE.size(), key) == 0;
    sodium_memzero(key, sizeof key);
    if (!gut) return std::nullopt;
    return klar;
}

}
