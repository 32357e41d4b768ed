#include "plattform/prozess.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace prozess {

namespace {

bool ist_ausfuehrbar(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

std::vector<char*> argv_aus(const fs::path& programm, const std::vector<std::string>& argumente,
                            std::string& name) {
    name = programm.string();
    std::vector<char*> argv;
    argv.push_back(name.data());
    for (const auto& a : argumente) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

int warte(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}

std::optional<fs::path> finde_im_pfad(const std::string& name) {
    if (name.empty()) return std::nullopt;
    if (name.find('/') != std::string::npos) {
        if (ist_ausfuehrbar(name)) return fs::path(name);
        return std::nullopt;
    }
    const char* pfad = std::getenv("PATH");
    std::string_view rest = pfad ? pfad : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        auto ende = rest.find(':');
        std::string_view teil = rest.substr(0, ende);
        fs::path kandidat = fs::path(teil.empty() ? "." : std::string(teil)) / name;
        if (ist_ausfuehrbar(kandidat)) return kandidat;
        if (ende == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(ende + 1);
    }
}

bool starte_frei(const fs::path& programm, const std::vector<std::string>& argumente,
                 const std::optional<fs::path>& ordner) {
    std::string name;
    auto argv = argv_aus(programm, argumente, name);
    posix_spawn_file_actions_t aktionen;
    posix_spawn_file_actions_init(&aktionen);
    std::string ordner_text = ordner ? ordner->string() : std::string{};
    if (ordner) posix_spawn_file_actions_addchdir_np(&aktionen, ordner_text.c_str());
    // The started program gets its own session, so closing this program does not take it along.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    int r = ::posix_spawn(&pid, name.c_str(), &aktionen, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&aktionen);
    if (r != 0) return false;
    // Reap it whenever it ends, so no zombie stays behind.
    std::thread([pid] { warte(pid); }).detach();
    return true;
}

std::optional<Ausgang> fuehre_aus(const fs::path& programm, const std::vector<std::string>& argumente) {
    int rohr[2];
    if (::pipe2(rohr, O_CLOEXEC) != 0) return std::nullopt;
    std::string name;
    auto argv = argv_aus(programm, argumente, name);
    posix_spawn_file_actions_t aktionen;
    posix_spawn_file_actions_init(&aktionen);
    posix_spawn_file_actions_addopen(&aktionen, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&aktionen, rohr[1], 1);
    pid_t pid = 0;
    int r = ::posix_spawn(&pid, name.c_str(), &aktionen, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&aktionen);
    ::close(rohr[1]);
    if (r != 0) {
        ::close(rohr[0]);
        return std::nullopt;
    }
    Ausgang aus;
    char puffer[4096];
    while (true) {
        ssize_t n = ::read(rohr[0], puffer, sizeof puffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        aus.ausgabe.append(puffer, static_cast<size_t>(n));
    }
    ::close(rohr[0]);
    aus.code = warte(pid);
    return aus;
}

}
