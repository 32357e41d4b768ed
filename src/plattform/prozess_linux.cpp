/*
 * Starts child processes with posix_spawn, either waited for or left to run by themselves. Both
 * ways build an Aufruf for arguments and environment and a Start for the file actions, then spawn.
 * fuehre_aus goes on in a loop on the calling thread: it polls, drains the output, feeds the input
 * and asks whether the child has ended, until it has or the time limit passes. starte_frei leaves
 * the waiting to a detached thread. Descriptors sit in Fd values, so an early return closes them
 * too.
 */
#include "plattform/prozess.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <utility>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace prozess {

namespace {

std::string systemfehler(int e) { return std::generic_category().message(e); }

// The file type is checked as well because a directory also passes X_OK when it may be entered.
bool ist_ausfuehrbar(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

// Sole owner of one descriptor, -1 meaning none. schliesse may be called repeatedly, so a
// descriptor closed early is not closed again by the destructor.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { schliesse(); }
    void schliesse() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// argv and envp for posix_spawn; the strings live as long as this value.
struct Aufruf {
    std::string name;
    std::vector<std::string> umgebung;
    std::vector<char*> argv;
    std::vector<char*> envp;

    explicit Aufruf(const Befehl& b) : name(b.programm.string()) {
        argv.push_back(name.data());
        for (const auto& a : b.argumente) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (char** e = environ; e && *e; ++e) umgebung.emplace_back(*e);
        for (const auto& u : b.umgebung) {
            // The "=" must follow the name directly: a change of "PATH" drops "PATH=/bin" but
            // keeps "PATHS=/bin". Old entries go even when a new value follows, so the child sees
            // one value per changed name, and the last change to a name wins.
            std::erase_if(umgebung, [&](const std::string& s) {
                return s.size() > u.name.size() && s.compare(0, u.name.size(), u.name) == 0 && s[u.name.size()] == '=';
            });
            if (u.wert) umgebung.push_back(u.name + "=" + *u.wert);
        }
        // Pointers are taken only now that the list is complete; a later push_back could move the
        // strings and leave them dangling.
        for (auto& s : umgebung) envp.push_back(s.data());
        envp.push_back(nullptr);
    }
};

// With WNOHANG, waitpid returns 0 while the child runs: fertig is then false and the returned code
// means nothing. A child ended by a signal yields -1.
int warte(pid_t pid, int optionen, bool& fertig) {
    int status = 0;
    pid_t r;
    while ((r = ::waitpid(pid, &status, optionen)) < 0 && errno == EINTR) {
    }
    fertig = r == pid;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads until the descriptor has nothing more, so it must be non-blocking or this would wait for
// the child. On a closed Fd the read fails at once and nothing is appended.
void lies_verfuegbar(Fd& fd, std::string& ziel) {
    char puffer[16384];
    for (;;) {
        ssize_t n = ::read(fd.fd, puffer, sizeof puffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // EAGAIN: nothing more for now; 0 or an error: the other end is closed.
            if (n == 0 || errno != EAGAIN) fd.schliesse();
            return;
        }
        ziel.append(puffer, size_t(n));
    }
}

// The child's file actions: its standard handles, its folder.
struct Start {
    posix_spawn_file_actions_t aktionen;
    posix_spawnattr_t attr;
    std::string ordner;
    Start() {
        posix_spawn_file_actions_init(&aktionen);
        posix_spawnattr_init(&attr);
    }
    ~Start() {
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&aktionen);
    }
};

std::optional<std::string> oeffne_protokoll(const fs::path& pfad, Fd& fd) {
    fd.fd = ::open(pfad.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd.fd < 0) return systemfehler(errno);
    return std::nullopt;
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
        // An empty entry means the working folder: "/usr/bin::/bin" tries /usr/bin, then ".", then
        // /bin. The last entry has no colon, so ende is npos and substr takes the whole rest.
        std::string_view teil = rest.substr(0, ende);
        fs::path kandidat = fs::path(teil.empty() ? "." : std::string(teil)) / name;
        if (ist_ausfuehrbar(kandidat)) return kandidat;
        if (ende == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(ende + 1);
    }
}

std::variant<Ausgang, std::string> fuehre_aus(const Befehl& b, std::optional<Dauer> zeitlimit) {
    Fd protokoll, aus_lesen, aus_schreiben, err_lesen, err_schreiben, ein_eltern, ein_kind;
    if (b.protokoll) {
        if (auto f = oeffne_protokoll(*b.protokoll, protokoll)) return *f;
    } else {
        int r1[2], r2[2];
        if (::pipe2(r1, O_CLOEXEC) != 0) return systemfehler(errno);
        aus_lesen.fd = r1[0], aus_schreiben.fd = r1[1];
        if (::pipe2(r2, O_CLOEXEC) != 0) return systemfehler(errno);
        err_lesen.fd = r2[0], err_schreiben.fd = r2[1];
    }
    if (b.eingabe) {
        // A socket pair, not a pipe: writing to a child that closed its input then fails with
        // EPIPE instead of raising SIGPIPE in this program.
        int paar[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, paar) != 0) return systemfehler(errno);
        ein_eltern.fd = paar[0], ein_kind.fd = paar[1];
    }

    Aufruf aufruf(b);
    Start s;
    if (b.ordner) {
        s.ordner = b.ordner->string();
        posix_spawn_file_actions_addchdir_np(&s.aktionen, s.ordner.c_str());
    }
    if (b.eingabe) posix_spawn_file_actions_adddup2(&s.aktionen, ein_kind.fd, 0);
    else posix_spawn_file_actions_addopen(&s.aktionen, 0, "/dev/null", O_RDONLY, 0);
    if (b.protokoll) {
        posix_spawn_file_actions_adddup2(&s.aktionen, protokoll.fd, 1);
        posix_spawn_file_actions_adddup2(&s.aktionen, protokoll.fd, 2);
    } else {
        // The copies made by dup2 lose the close-on-exec flag, so the child keeps these while the
        // originals vanish when the program is executed.
        posix_spawn_file_actions_adddup2(&s.aktionen, aus_schreiben.fd, 1);
        posix_spawn_file_actions_adddup2(&s.aktionen, err_schreiben.fd, 2);
    }
    // A group of its own, so that a time-out ends whatever the child started too.
    posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&s.attr, 0);
    pid_t pid = 0;
    int r = ::posix_spawn(&pid, aufruf.name.c_str(), &s.aktionen, &s.attr, aufruf.argv.data(), aufruf.envp.data());
    // The child has its own copies now. If this process kept the writing ends open, reading the
    // output would never reach its end.
    protokoll.schliesse();
    aus_schreiben.schliesse();
    err_schreiben.schliesse();
    ein_kind.schliesse();
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (r != 0) return systemfehler(r);

    // Reading and writing share one thread, so neither may block: a full input buffer would
    // otherwise stop the draining of output that the child is waiting to get rid of.
    for (Fd* fd : {&aus_lesen, &err_lesen, &ein_eltern})
        if (fd->fd >= 0) ::fcntl(fd->fd, F_SETFL, ::fcntl(fd->fd, F_GETFL) | O_NONBLOCK);
    std::string_view rest = b.eingabe ? std::string_view(*b.eingabe) : std::string_view{};
    // Empty input still means a connected input that ends at once, so the child reads end of file.
    if (b.eingabe && rest.empty()) ein_eltern.schliesse();
    std::optional<std::string> schreibfehler;

    Ausgang aus;
    // Without a time limit this is simply now, and it is not looked at.
    auto frist = std::chrono::steady_clock::now() + zeitlimit.value_or(Dauer::zero());
    bool fertig = false;
    for (;;) {
        pollfd p[3];
        nfds_t n = 0;
        if (aus_lesen.fd >= 0) p[n++] = {aus_lesen.fd, POLLIN, 0};
        if (err_lesen.fd >= 0) p[n++] = {err_lesen.fd, POLLIN, 0};
        if (ein_eltern.fd >= 0) p[n++] = {ein_eltern.fd, POLLOUT, 0};
        // Short rounds: the child may end while something it started still holds the pipes.
        ::poll(p, n, 20);
        lies_verfuegbar(aus_lesen, aus.ausgabe);
        lies_verfuegbar(err_lesen, aus.fehlerausgabe);
        // send may take only part of the text; what is left stays in rest for the next round, once
        // the socket has room again.
        while (ein_eltern.fd >= 0 && !rest.empty()) {
            ssize_t w = ::send(ein_eltern.fd, rest.data(), rest.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                // EPIPE: the child closed its input; what that means shows in its exit status.
                if (errno != EAGAIN && errno != EPIPE && errno != ECONNRESET) schreibfehler = systemfehler(errno);
                if (errno != EAGAIN) ein_eltern.schliesse();
                break;
            }
            rest.remove_prefix(size_t(w));
        }
        if (ein_eltern.fd >= 0 && rest.empty()) ein_eltern.schliesse();
        aus.code = warte(pid, WNOHANG, fertig);
        if (fertig) break;
        if (zeitlimit && std::chrono::steady_clock::now() >= frist) {
            ::kill(-pid, SIGKILL);
            // The signal went to -pid, the whole group, whose number equals pid because the child
            // was made its leader. This wait blocks until the killed child is reaped.
            warte(pid, 0, fertig);
            return zeitueberschreitung(b.programm);
        }
    }
    // The child may have written between the last read and its exit, so the pipes are drained once
    // more before the result is returned.
    lies_verfuegbar(aus_lesen, aus.ausgabe);
    lies_verfuegbar(err_lesen, aus.fehlerausgabe);
    if (schreibfehler) return *schreibfehler;
    return aus;
}

std::optional<std::string> starte_frei(const Befehl& b) {
    Fd protokoll, ein_kind;
    if (b.protokoll)
        if (auto f = oeffne_protokoll(*b.protokoll, protokoll)) return *f;
    Aufruf aufruf(b);
    Start s;
    if (b.ordner) {
        s.ordner = b.ordner->string();
        posix_spawn_file_actions_addchdir_np(&s.aktionen, s.ordner.c_str());
    }
    if (b.eingabe) {
        // Bytes for a child that is not waited for: a pipe that holds them, closed at once.
        int rohr[2];
        if (::pipe2(rohr, O_CLOEXEC) != 0) return systemfehler(errno);
        Fd lesen(rohr[0]), schreiben(rohr[1]);
        // The write below happens before a reader exists, so the text has to fit into the pipe's
        // buffer or the call would block for good. 4096 bytes still pass, 4097 are refused.
        if (b.eingabe->size() > 4096) return systemfehler(E2BIG);
        if (!b.eingabe->empty() && ::write(schreiben.fd, b.eingabe->data(), b.eingabe->size()) < 0)
            return systemfehler(errno);
        // The reading end moves to the outer Fd, to stay open until the spawn. The writing end
        // closes with this block, so the child meets end of file after the last byte.
        ein_kind.fd = std::exchange(lesen.fd, -1);
        posix_spawn_file_actions_adddup2(&s.aktionen, ein_kind.fd, 0);
    } else {
        posix_spawn_file_actions_addopen(&s.aktionen, 0, "/dev/null", O_RDONLY, 0);
    }
    if (b.protokoll) {
        posix_spawn_file_actions_adddup2(&s.aktionen, protokoll.fd, 1);
        posix_spawn_file_actions_adddup2(&s.aktionen, protokoll.fd, 2);
    }
    // The started program gets its own session, so closing this program does not take it along.
    posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    int r = ::posix_spawn(&pid, aufruf.name.c_str(), &s.aktionen, &s.attr, aufruf.argv.data(), aufruf.envp.data());
    if (r != 0) return systemfehler(r);
    // Reap it whenever it ends, so no zombie stays behind.
    std::thread([pid] {
        // The thread captures pid by value because it goes on after this function has returned.
        bool fertig = false;
        warte(pid, 0, fertig);
    }).detach();
    return std::nullopt;
}

}
