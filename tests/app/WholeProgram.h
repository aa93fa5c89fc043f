#pragma once
// The whole program in child processes, over the scratch home of
// ProgramFixture: a scripted session of the game (the program's start and
// the game's own screens, with the message loop replaced by pushed events
// and the fake clock) run in a forked child that reports through a pipe how
// far it got, and the game's own executable started with the scratch home's
// environment.
// The test process itself never starts the program (no SDL, no threads), so
// every fork begins clean, and a child can be killed at any moment.

#include "tests/frame/ProgramFixture.h"

#include "engine/UUtils.h"
#include "frame/UManager.h"
#include "menus/UScreenFactories.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace wholetest {

using namespace programtest;
using Clocks = std::chrono::steady_clock;

inline const char* const BundleIds[] = {"base",    "level01", "level02", "level03",
                                        "level04", "level05", "level06", "level07"};

// What a session child reports, one letter each; the block letters are
// followed by a 4-byte length and that many bytes.
constexpr char MarkStarted = 'S';
constexpr char MarkRunning = 'R';
constexpr char MarkBundle = 'B';  // block: "<bundle id>=ok" or "<bundle id>=<failure>"
constexpr char MarkApplied = 'A'; // block: "Data" as the running manager holds it
constexpr char MarkSaving = 'D';  // block: the "Data" that the close is about to write
constexpr char MarkClosed = 'E';

inline bool IsBlock(char c) {
    return c == MarkBundle || c == MarkApplied || c == MarkSaving;
}

inline void Send(int fd, char mark, const std::string& block = {}) {
    std::string msg(1, mark);
    if (IsBlock(mark)) {
        const auto n = static_cast<uint32_t>(block.size());
        msg.append(reinterpret_cast<const char*>(&n), 4);
        msg += block;
    }
    size_t done = 0;
    while (done < msg.size()) {
        ssize_t w = ::write(fd, msg.data() + done, msg.size() - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return;
        done += static_cast<size_t>(w);
    }
}

// When the parent kills a child: Seconds after the start, or after the
// mark After when it is set; never when Seconds is negative. With
// AtTemporary, at once when the crash-safe write has made its n-th temporary
// in a watched folder instead: in the middle of that write.
struct KillAt {
    char After = 0;
    double Seconds = -1;
    int AtTemporary = 0;
};

struct ChildResult {
    std::string Marks;
    std::vector<std::pair<char, std::string>> Blocks;
    std::vector<std::pair<char, double>> Times; // seconds from the start to each mark
    bool Killed = false;
    bool Hung = false; // killed after five minutes without an end
    int Status = -1;   // the exit status; -1 when a signal ended the child
    int Signal = 0;
    double Seconds = 0;
    int TemporariesSeen = 0; // made in the watched folders
    std::string Err;

    std::optional<double> TimeOf(char mark) const {
        for (auto& [m, t] : Times)
            if (m == mark)
                return t;
        return std::nullopt;
    }
    std::vector<std::string> BlocksOf(char mark) const {
        std::vector<std::string> out;
        for (auto& [m, b] : Blocks)
            if (m == mark)
                out.push_back(b);
        return out;
    }
    std::string Describe() const {
        std::string s = "marks \"" + Marks + "\", ";
        s += Hung     ? "hung"
             : Killed ? "killed"
             : Signal ? "signal " + std::to_string(Signal)
                      : "status " + std::to_string(Status);
        return s + ", stderr: " + Err;
    }
};

inline std::string ReadText(const fs::path& p) {
    try {
        return FileIO::ReadWholeFile(p.string());
    } catch (const EError&) {
        return "";
    }
}

// A descriptor closed at the end of the scope.
struct OwnedFd {
    int fd = -1;
    OwnedFd() = default;
    explicit OwnedFd(int f) : fd(f) {}
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    ~OwnedFd() { Close(); }
    void Close() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

// Appends what can be read from fd now to out; closes fd at its end.
inline void Drain(OwnedFd& fd, std::string& out) {
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(fd.fd, chunk, sizeof chunk);
        if (got > 0) {
            out.append(chunk, static_cast<size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0 || errno != EAGAIN)
            fd.Close();
        return;
    }
}

// A pipe whose read end the parent keeps (non-blocking) and whose write end
// the child gets.
struct Pipe {
    OwnedFd Read, Write;
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        Read.fd = fds[0];
        Write.fd = fds[1];
        ::fcntl(Read.fd, F_SETFL, O_NONBLOCK);
    }
};

// Runs Body(fd) in a forked child and collects what it sends on fd and on
// its standard error (a pipe: a file could not take it where the test
// limits the size of files); kills it with SIGKILL as Kill says, watching
// the folders Watch for temporaries.
inline ChildResult RunChild(const std::function<int(int)>& Body, KillAt Kill = {},
                            const std::vector<fs::path>& Watch = {}) {
    ChildResult r;
    Pipe out, err;
    OwnedFd watch;
    if (Kill.AtTemporary > 0) {
        watch.fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        for (const fs::path& folder : Watch)
            if (::inotify_add_watch(watch.fd, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0)
                throw std::runtime_error("cannot watch " + folder.string());
    }
    int temporaries = 0;
    const auto start = Clocks::now();
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(err.Write.fd, 2);
        // No destructor of the test process runs here: the scratch folder
        // belongs to the parent. An exception that Body lets out ends the
        // child as it ends the program (std::terminate), never in the test
        // runner's hands, which would go on with the next test.
        auto run = [&]() noexcept { return Body(out.Write.fd); };
        ::_exit(run());
    }
    out.Write.Close();
    err.Write.Close();
    auto seconds = [&] { return std::chrono::duration<double>(Clocks::now() - start).count(); };
    std::string buf;
    size_t pos = 0;
    std::optional<double> killTime;
    if (Kill.Seconds >= 0 && Kill.After == 0)
        killTime = Kill.Seconds;
    bool sent = false;
    auto kill = [&] {
        if (!sent)
            ::kill(pid, SIGKILL);
        sent = true;
    };
    while (out.Read.fd >= 0 || err.Read.fd >= 0) {
        int timeout = 200;
        if (killTime && !sent)
            timeout = std::max(0, static_cast<int>((*killTime - seconds()) * 1000));
        pollfd p[3] = {{out.Read.fd, POLLIN, 0}, {err.Read.fd, POLLIN, 0}, {watch.fd, POLLIN, 0}};
        ::poll(p, 3, timeout);
        if (p[2].revents & POLLIN) {
            alignas(inotify_event) char events[4096];
            const ssize_t len = ::read(watch.fd, events, sizeof events);
            for (ssize_t at = 0; at < len;) {
                const auto* ev = reinterpret_cast<const inotify_event*>(events + at);
                if (ev->len > 0 && std::string_view(ev->name).starts_with(".tolvane-tmp-") &&
                    ++temporaries == Kill.AtTemporary)
                    kill();
                at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            }
        }
        if (killTime && seconds() >= *killTime)
            kill();
        if (!sent && seconds() > 300) {
            kill();
            r.Hung = true;
        }
        if (p[1].revents)
            Drain(err.Read, r.Err);
        if (!p[0].revents)
            continue;
        Drain(out.Read, buf);
        while (pos < buf.size()) {
            const char mark = buf[pos];
            size_t next = pos + 1;
            if (IsBlock(mark)) {
                if (buf.size() < pos + 5)
                    break;
                uint32_t len = 0;
                std::memcpy(&len, buf.data() + pos + 1, 4);
                if (buf.size() < pos + 5 + len)
                    break;
                r.Blocks.emplace_back(mark, buf.substr(pos + 5, len));
                next = pos + 5 + len;
            }
            r.Marks += mark;
            r.Times.emplace_back(mark, seconds());
            if (Kill.Seconds >= 0 && Kill.After == mark && !killTime)
                killTime = seconds() + Kill.Seconds;
            pos = next;
        }
    }
    r.TemporariesSeen = temporaries;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    r.Seconds = seconds();
    if (WIFEXITED(status)) {
        r.Status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        r.Signal = WTERMSIG(status);
        r.Killed = sent && !r.Hung && r.Signal == SIGKILL;
    }
    return r;
}

// The game's executable started in the current folder with Env as its whole
// environment; with FileSizeLimit, no file can grow beyond that many bytes
// (writes fail as on a full disk, with EFBIG in place of ENOSPC). Killed
// when it is still running at the end of the scope.
class GameProcess {
public:
    explicit GameProcess(const std::vector<std::string>& Env,
                         std::optional<rlim_t> FileSizeLimit = std::nullopt) {
        std::vector<char*> envp;
        for (const std::string& e : Env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        FPid = ::fork();
        if (FPid < 0)
            throw std::runtime_error("fork failed");
        if (FPid == 0) {
            int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
            ::dup2(FErr.Write.fd, 2);
            ::dup2(null, 1);
            if (FileSizeLimit) {
                ::signal(SIGXFSZ, SIG_IGN); // a failed write, not a killed program
                rlimit lim{*FileSizeLimit, *FileSizeLimit};
                ::setrlimit(RLIMIT_FSIZE, &lim);
            }
            char name[] = "tolvane";
            char* argv[] = {name, nullptr};
            ::execve(TOLVANE_EXE, argv, envp.data());
            ::_exit(127);
        }
        FErr.Write.Close();
    }
    ~GameProcess() {
        if (Running()) {
            ::kill(FPid, SIGKILL);
            Wait();
        }
    }
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    // Whether it still runs (its standard error read so far).
    bool Running() {
        if (FErr.Read.fd >= 0)
            Drain(FErr.Read, FErrText);
        if (FEnded)
            return false;
        int status = 0;
        if (::waitpid(FPid, &status, WNOHANG) != FPid)
            return true;
        FEnded = true;
        FStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return false;
    }
    // The exit status once it has ended, waiting at most Seconds (then
    // killing it: -2); -1 when a signal ended it.
    int Wait(double Seconds = 300) {
        const auto start = Clocks::now();
        while (Running()) {
            if (std::chrono::duration<double>(Clocks::now() - start).count() > Seconds) {
                ::kill(FPid, SIGKILL);
                while (Running())
                    ::usleep(1000);
                return -2;
            }
            ::usleep(10000);
        }
        while (FErr.Read.fd >= 0) // what is still in the pipe
            Drain(FErr.Read, FErrText);
        return FStatus;
    }
    void Kill() {
        if (Running())
            ::kill(FPid, SIGKILL);
        Wait();
    }
    const std::string& Err() const { return FErrText; }

private:
    Pipe FErr;
    pid_t FPid = -1;
    bool FEnded = false;
    int FStatus = -1;
    std::string FErrText;
};

// The value stores and data folders of the scratch home, and a scripted
// session over them.
struct WholeProgramTest : ProgramTest {
    ScopedEnv noX{"DISPLAY", nullptr};
    ScopedEnv noWayland{"WAYLAND_DISPLAY", nullptr};

    // The sessions run the game's own screens.
    void SetUp() override {
        ProgramTest::SetUp();
        factories = UScreenFactories::MakeScreenFactories();
    }

    // The demo's "RegKey" is Software\7Tolvane.
    fs::path KeyFolder() const { return dir.path / "config/7Tolvane/registry/Software/7Tolvane"; }
    fs::path DataDir() const { return dir.path / "data/7Tolvane"; }
    fs::path WorkDir() const { return dir.path / "work"; }

    // A value file's content, or nullopt.
    std::optional<std::string> RawValue(const std::string& name) const {
        const fs::path p = KeyFolder() / name;
        if (!fs::exists(p))
            return std::nullopt;
        return ReadText(p);
    }

    // Every temporary of the crash-safe write below the scratch home's
    // folders (the work folder's links to the demo pictures and sounds are
    // not followed).
    std::vector<fs::path> Temporaries() const {
        std::vector<fs::path> out;
        for (const fs::path& root : {WorkDir(), dir.path / "config", dir.path / "data"}) {
            if (!fs::exists(root))
                continue;
            for (auto& e : fs::recursive_directory_iterator(root))
                if (e.path().filename().string().starts_with(".tolvane-tmp-"))
                    out.push_back(e.path());
        }
        return out;
    }

    // The environment of this test process, as a started game gets it.
    static std::vector<std::string> Environment() {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        return env;
    }

    // Frames with Step milliseconds of the fake clock each until Done holds.
    // Frames of the loading leave the loading thread a moment for the global
    // lock that they hold.
    bool Advance(const std::function<bool()>& Done, uint32_t Step = 100) {
        const auto start = Clocks::now();
        while (!Done()) {
            if (form->Window().IsClosed() || Clocks::now() - start > std::chrono::seconds(120))
                return false;
            now += Step;
            form->Window().ProcessEvents();
            if (form->State == TTolvaneForm::stLoading)
                ::usleep(500);
        }
        return true;
    }

    struct SessionPlan {
        bool Verify = false;                   // report "Data" in place of changing anything
        std::vector<std::string> CheckBundles; // bundle ids to read whole when verifying
        bool NamedTemporaries = false; // the crash-safe write as on a file system without unnamed files
        int Music = 0;
        int Sound = 0;
        std::string ScoreName;
        int Score = 0;
        // Runs once the game runs, before the session's changes (a fault to set up).
        std::function<void()> WhenRunning;
    };

    // The session a child runs: the program's start, the scripted way to the
    // running game, the plan's changes, and the close that saves "Data". An
    // exception out of the message loop ends the child as it ends the
    // program: uncaught.
    int Session(int fd, const SessionPlan& plan) {
        Send(fd, MarkStarted);
        FileIO::UseUnnamedTemporaries(!plan.NamedTemporaries);
        int status = 0;
        form = StartProgram(factories, status);
        if (!form)
            return status;
        if (!Advance([&] { return form->State == TTolvaneForm::stLoaded; }))
            return form->ExitCode() ? form->ExitCode() : 10;
        Click(300, 480);
        if (!Advance([&] { return form->State == TTolvaneForm::stRunning; }))
            return form->ExitCode() ? form->ExitCode() : 11;
        Send(fd, MarkRunning);
        TManager* m = form->GetManager();
        if (plan.WhenRunning)
            plan.WhenRunning();
        if (plan.Verify) {
            // Each bundle read whole into a pool of its own.
            TSpritePool pool;
            for (const std::string& id : plan.CheckBundles) {
                std::string result = "ok";
                try {
                    if (!pool.LoadBundle(id, false))
                        result = "not loaded";
                } catch (const std::exception& e) {
                    result = e.what();
                }
                Send(fd, MarkBundle, id + "=" + result);
            }
            Send(fd, MarkApplied, m->SaveDataBytes());
        } else {
            m->SetMusicVolume(plan.Music);
            m->SetSoundVolume(plan.Sound);
            m->AddHighScore(plan.ScoreName, plan.Score, 1, 1);
        }
        Send(fd, MarkSaving, m->SaveDataBytes());
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
        form->Window().ProcessEvents();
        if (!form->Window().IsClosed())
            return 12;
        Send(fd, MarkClosed);
        return form->ExitCode();
    }

    ChildResult RunSession(const SessionPlan& plan, KillAt kill = {}) {
        return RunChild([&](int fd) { return Session(fd, plan); }, kill, {WorkDir(), KeyFolder(), DataDir()});
    }
};

} // namespace wholetest
