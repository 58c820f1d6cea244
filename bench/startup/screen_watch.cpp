// Times a program from its fork to pixels on the screen: starts it, then copies the whole
// screen every few milliseconds and reports, for each cue, the first copy in which at
// least a given number of pixels have changed from the screen before the start and have
// the cue's colour. What the compositor and the X server add is counted, as a user sees it.
// At each cue it also sums the proportional set size of the program's process tree.
//
//   screen-watch [--interval-ms 3] [--timeout 30] [--settle 0] [--shots DIR] [--frames DIR]
//                --cue NAME=RRGGBB:PIXELS[%][@X0,Y0,X1,Y1] ... [--flash NAME=...]
//                -- PROGRAM ARGS...
//
// A cue's area is given in fractions of the screen (the whole screen by default); colours
// match within 2 per channel; "N%" is N per cent of the area's pixels.
//
// Prints one line per event on stdout, times in seconds after the fork:
//   start MONOTONIC                   the fork, on the monotonic clock
//   cue NAME SECONDS PSS_KIB USS_KIB  (in the order given; all must be seen); USS is the
//                                     tree's private memory, unmoved by other programs
//   flash NAME SECONDS PIXELS         the first copy before the last cue with PIXELS of
//                                     that colour on the screen (a flash of white)
//   settled PSS_KIB USS_KIB           the same, --settle seconds after the last cue
//   polls COUNT MEAN_MS               how many copies, and how long one took
//   frame SECONDS                     with --frames: a copy unlike the one before it,
//                                     written to DIR/frame-SECONDS.ppm (what the screen
//                                     went through, for looking at by eye)
// Exit status 0 when every cue was seen, 1 on a timeout or when the program ended first.
// The program runs in a session of its own and its whole tree is killed at the end.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <dirent.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/prctl.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

double Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

struct Colour {
    int r = 0, g = 0, b = 0;
};

// A part of the screen, in fractions of its width and height.
struct Area {
    double x0 = 0, y0 = 0, x1 = 1, y1 = 1;
    bool Holds(double x, double y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

struct Cue {
    std::string name;
    Colour colour;
    long pixels = 0;
    double percent = 0; // of the area's pixels instead, when given as "N%"
    Area area;
};

[[noreturn]] void Usage(const char* why) {
    std::fprintf(stderr, "screen-watch: %s\n", why);
    std::fprintf(stderr, "usage: screen-watch [--interval-ms N] [--timeout S] [--settle S] "
                         "[--shots DIR] --cue NAME=RRGGBB:PIXELS... [--flash NAME=RRGGBB:PIXELS] "
                         "-- PROGRAM ARGS...\n");
    std::exit(2);
}

Cue ParseCue(const std::string& text) {
    const auto eq = text.find('=');
    const auto colon = text.find(':', eq == std::string::npos ? 0 : eq);
    if (eq == std::string::npos || colon == std::string::npos || colon - eq != 7)
        Usage(("bad cue " + text).c_str());
    Cue cue;
    cue.name = text.substr(0, eq);
    const unsigned long rgb = std::strtoul(text.substr(eq + 1, 6).c_str(), nullptr, 16);
    cue.colour = {static_cast<int>(rgb >> 16 & 0xFF), static_cast<int>(rgb >> 8 & 0xFF),
                  static_cast<int>(rgb & 0xFF)};
    char* end = nullptr;
    const double amount = std::strtod(text.c_str() + colon + 1, &end);
    if (*end == '%') {
        cue.percent = amount;
        ++end;
    } else {
        cue.pixels = static_cast<long>(amount);
    }
    if (amount <= 0)
        Usage(("bad pixel count in " + text).c_str());
    if (*end == '@') {
        Area& a = cue.area;
        if (std::sscanf(end + 1, "%lf,%lf,%lf,%lf", &a.x0, &a.y0, &a.x1, &a.y1) != 4 ||
            a.x0 >= a.x1 || a.y0 >= a.y1)
            Usage(("bad area in " + text).c_str());
    } else if (*end) {
        Usage(("bad cue " + text).c_str());
    }
    return cue;
}

// The pids of the tree under root, root first.
std::vector<int> TreePids(int root) {
    std::map<int, std::vector<int>> children;
    // readdir, not std::filesystem: processes come and go while the list is read.
    if (DIR* proc = opendir("/proc")) {
        while (const dirent* entry = readdir(proc)) {
            const std::string name = entry->d_name;
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::ifstream in("/proc/" + name + "/stat");
            std::string stat((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
            const auto close = stat.rfind(')');
            if (close == std::string::npos || close + 4 >= stat.size())
                continue;
            // ") S ppid ..."
            const int ppid = std::atoi(stat.c_str() + stat.find(' ', close + 2) + 1);
            children[ppid].push_back(std::atoi(name.c_str()));
        }
        closedir(proc);
    }
    std::vector<int> out;
    std::vector<int> todo{root};
    while (!todo.empty()) {
        const int pid = todo.back();
        todo.pop_back();
        out.push_back(pid);
        for (int child : children[pid])
            todo.push_back(child);
    }
    return out;
}

struct Memory {
    long pss = 0; // KiB, shared pages divided among their users
    long uss = 0; // KiB, the tree's own pages (private clean and dirty), whoever else runs
};

Memory TreeMemory(const std::vector<int>& pids) {
    Memory total;
    for (int pid : pids) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("Pss:", 0) == 0)
                total.pss += std::atol(line.c_str() + 4);
            else if (line.rfind("Private_Clean:", 0) == 0)
                total.uss += std::atol(line.c_str() + 14);
            else if (line.rfind("Private_Dirty:", 0) == 0)
                total.uss += std::atol(line.c_str() + 14);
        }
    }
    return total;
}

class ScreenCopy {
public:
    ScreenCopy() {
        display_ = XOpenDisplay(nullptr);
        if (!display_)
            Usage("cannot open the display");
        if (!XShmQueryExtension(display_))
            Usage("the X server has no MIT-SHM");
        const int s = DefaultScreen(display_);
        root_ = RootWindow(display_, s);
        width_ = DisplayWidth(display_, s);
        height_ = DisplayHeight(display_, s);
        image_ = XShmCreateImage(display_, DefaultVisual(display_, s), DefaultDepth(display_, s),
                                 ZPixmap, nullptr, &shm_, width_, height_);
        if (!image_ || image_->bits_per_pixel != 32)
            Usage("needs a 24-bit screen of 32-bit pixels");
        shm_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * height_,
                            IPC_CREAT | 0600);
        shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
        shm_.readOnly = False;
        XShmAttach(display_, &shm_);
        XSync(display_, False);
        // Gone with the last detach, even if this program is killed.
        shmctl(shm_.shmid, IPC_RMID, nullptr);
    }
    ~ScreenCopy() {
        XShmDetach(display_, &shm_);
        XDestroyImage(image_);
        shmdt(shm_.shmaddr);
        XCloseDisplay(display_);
    }
    ScreenCopy(const ScreenCopy&) = delete;
    ScreenCopy& operator=(const ScreenCopy&) = delete;

    void Grab() { XShmGetImage(display_, root_, image_, 0, 0, AllPlanes); }
    int width() const { return width_; }
    int height() const { return height_; }
    std::uint32_t At(int x, int y) const {
        return reinterpret_cast<const std::uint32_t*>(
                   image_->data + static_cast<long>(y) * image_->bytes_per_line)[x] &
               0xFFFFFF;
    }
    void WritePpm(const std::string& path) const {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            return;
        std::fprintf(f, "P6\n%d %d\n255\n", width_, height_);
        std::vector<unsigned char> row(static_cast<std::size_t>(width_) * 3);
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                const std::uint32_t p = At(x, y);
                row[3 * x] = static_cast<unsigned char>(p >> 16);
                row[3 * x + 1] = static_cast<unsigned char>(p >> 8);
                row[3 * x + 2] = static_cast<unsigned char>(p);
            }
            std::fwrite(row.data(), 1, row.size(), f);
        }
        std::fclose(f);
    }

private:
    Display* display_ = nullptr;
    Window root_ = 0;
    int width_ = 0, height_ = 0;
    XImage* image_ = nullptr;
    XShmSegmentInfo shm_{};
};

bool Near(std::uint32_t p, const Colour& c) {
    const int r = static_cast<int>(p >> 16 & 0xFF), g = static_cast<int>(p >> 8 & 0xFF),
              b = static_cast<int>(p & 0xFF);
    return std::abs(r - c.r) <= 2 && std::abs(g - c.g) <= 2 && std::abs(b - c.b) <= 2;
}

// Every second pixel of every second row: a quarter of the work, counted at full size.
constexpr int kStep = 2;

// For each cue, the pixels in its area that have its colour and did not before the start.
std::vector<long> Count(const ScreenCopy& screen, const std::vector<std::uint32_t>& before,
                        const std::vector<const Cue*>& cues) {
    std::vector<long> counts(cues.size(), 0);
    std::size_t i = 0;
    const double w = screen.width(), h = screen.height();
    for (int y = 0; y < screen.height(); y += kStep)
        for (int x = 0; x < screen.width(); x += kStep, ++i) {
            const std::uint32_t p = screen.At(x, y);
            if (p == before[i])
                continue;
            for (std::size_t c = 0; c < cues.size(); ++c)
                if (Near(p, cues[c]->colour) && cues[c]->area.Holds(x / w, y / h))
                    counts[c] += kStep * kStep;
        }
    return counts;
}

// Everything this program started: as a subreaper it keeps the engine's helpers in its
// tree even when their parent goes first.
std::vector<int> Started() {
    std::vector<int> pids = TreePids(getpid());
    pids.erase(pids.begin());
    return pids;
}

void KillAndReap(int pid) {
    kill(-pid, SIGKILL);
    for (int p : Started())
        kill(p, SIGKILL);
    for (const double give_up = Now() + 5; Now() < give_up;) {
        if (waitpid(-1, nullptr, WNOHANG) < 0)
            break; // no children left
        usleep(1000);
    }
}

// Enough to tell one copy of the screen from the next by eye: every 8th pixel.
std::uint64_t Fingerprint(const ScreenCopy& screen) {
    std::uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < screen.height(); y += 8)
        for (int x = 0; x < screen.width(); x += 8)
            h = (h ^ screen.At(x, y)) * 1099511628211ull;
    return h;
}

// Copies written with --frames at most, about a second and a half's worth.
constexpr long kMaxFrames = 500;

} // namespace

int main(int argc, char** argv) {
    double interval = 0.003, timeout = 30, settle = 0;
    std::string shots, frames;
    std::vector<Cue> cues, flashes;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                Usage(("no value for " + a).c_str());
            return argv[++i];
        };
        if (a == "--") {
            ++i;
            break;
        } else if (a == "--interval-ms")
            interval = std::atof(value().c_str()) / 1000;
        else if (a == "--timeout")
            timeout = std::atof(value().c_str());
        else if (a == "--settle")
            settle = std::atof(value().c_str());
        else if (a == "--shots")
            shots = value();
        else if (a == "--frames")
            frames = value();
        else if (a == "--cue")
            cues.push_back(ParseCue(value()));
        else if (a == "--flash")
            flashes.push_back(ParseCue(value()));
        else
            Usage(("unknown option " + a).c_str());
    }
    if (i >= argc || cues.empty())
        Usage("no program or no cue");

    ScreenCopy screen;
    for (auto* list : {&cues, &flashes})
        for (Cue& c : *list)
            if (c.percent > 0)
                c.pixels =
                    static_cast<long>(c.percent / 100 * (c.area.x1 - c.area.x0) * screen.width() *
                                      (c.area.y1 - c.area.y0) * screen.height());
    std::vector<const Cue*> all;
    for (const Cue& c : cues)
        all.push_back(&c);
    for (const Cue& c : flashes)
        all.push_back(&c);

    // The screen before the start: the program's colours must be gone from it (the
    // previous program's window may still be going away).
    std::vector<std::uint32_t> before;
    const std::vector<std::uint32_t> none(
        static_cast<std::size_t>((screen.width() + kStep - 1) / kStep) *
            ((screen.height() + kStep - 1) / kStep),
        0xFF000000u);
    for (const double give_up = Now() + 3;;) {
        screen.Grab();
        bool clear = true;
        const std::vector<long> counts = Count(screen, none, all);
        for (std::size_t c = 0; c < cues.size(); ++c)
            clear = clear && counts[c] < cues[c].pixels / 4;
        if (clear || Now() > give_up)
            break;
        usleep(20000);
    }
    for (int y = 0; y < screen.height(); y += kStep)
        for (int x = 0; x < screen.width(); x += kStep)
            before.push_back(screen.At(x, y));

    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const double start = Now();
    std::printf("start %.6f\n", start);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0)
        Usage("cannot fork");
    if (pid == 0) {
        setsid();
        execvp(argv[i], argv + i);
        std::perror(argv[i]);
        _exit(127);
    }

    std::size_t next = 0; // the cue waited for
    std::vector<bool> flashed(flashes.size(), false);
    long polls = 0;
    double grabbing = 0;
    std::uint64_t last_frame = 0;
    bool ended = false;
    while (next < cues.size()) {
        const double t0 = Now();
        if (t0 - start > timeout)
            break;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        screen.Grab();
        const double t = Now();
        ++polls;
        grabbing += t - t0;
        const std::vector<long> counts = Count(screen, before, all);
        if (!frames.empty() && polls <= kMaxFrames) {
            const std::uint64_t now = Fingerprint(screen);
            if (now != last_frame) {
                last_frame = now;
                char name[64];
                std::snprintf(name, sizeof name, "/frame-%07.4f.ppm", t - start);
                screen.WritePpm(frames + name);
                std::printf("frame %.4f\n", t - start);
            }
        }
        for (std::size_t f = 0; f < flashes.size(); ++f) {
            const long n = counts[cues.size() + f];
            if (!flashed[f] && n >= flashes[f].pixels) {
                flashed[f] = true;
                std::printf("flash %s %.4f %ld\n", flashes[f].name.c_str(), t - start, n);
                if (!shots.empty())
                    screen.WritePpm(shots + "/flash-" + flashes[f].name + ".ppm");
            }
        }
        // A later cue may come with an earlier one in the same copy.
        while (next < cues.size() && counts[next] >= cues[next].pixels) {
            const Memory m = TreeMemory(Started());
            std::printf("cue %s %.4f %ld %ld\n", cues[next].name.c_str(), t - start, m.pss, m.uss);
            if (!shots.empty())
                screen.WritePpm(shots + "/" + cues[next].name + ".ppm");
            ++next;
        }
        std::fflush(stdout);
        const double spent = Now() - t0;
        if (spent < interval)
            usleep(static_cast<useconds_t>((interval - spent) * 1e6));
    }
    if (next == cues.size() && settle > 0 && !ended) {
        usleep(static_cast<useconds_t>(settle * 1e6));
        const Memory m = TreeMemory(Started());
        std::printf("settled %ld %ld\n", m.pss, m.uss);
    }
    std::printf("polls %ld %.2f\n", polls, polls ? grabbing / polls * 1000 : 0.0);
    KillAndReap(pid);
    if (next < cues.size()) {
        std::fprintf(stderr, "screen-watch: %s: no %s after %.1f s%s\n", argv[i],
                     cues[next].name.c_str(), Now() - start, ended ? " (the program ended)" : "");
        return 1;
    }
    return 0;
}
