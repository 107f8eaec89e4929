// Times a program's start from outside, the same way for any program: it starts the program,
// then reads the X server a few milliseconds apart for (1) a viewable window with the given
// title and (2) the first text line of the window's white text area looking as it does once
// settled, and finally reads the program's peak memory. Nothing runs inside the program measured.
//
// Usage:
//   paint_probe locate STRIP_FILE TITLE COMMAND [ARGUMENTS...]
//       waits until the first text line has settled and keeps its place and pixels in STRIP_FILE
//   paint_probe time STRIP_FILE TITLE COMMAND [ARGUMENTS...]
//       prints "WINDOW_MS TEXT_MS VMHWM_KB": milliseconds from the start to the window shown and
//       to the strip matching the kept pixels, and the peak memory half a second after that
// The program's own output goes to standard error. Exit status 1 when the program ends early,
// a moment does not come within a minute or the window shows no text line where expected.

#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <sys/types.h>
#include <sys/wait.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto POLL_PAUSE = 2ms;
constexpr auto GIVE_UP_AFTER = 60s;
constexpr auto SETTLE_BEFORE_MEMORY = 500ms;
constexpr uint32_t WHITE = 0xFFFFFF;
// The strip starts past the text cursor, which blinks at the start of the first line, and is
// tall enough for a first line in any font used here.
constexpr int STRIP_SKIP = 12;
constexpr int STRIP_WIDTH = 320;
constexpr int STRIP_HEIGHT = 22;
// A settled first line covers at least this share of its strip with text...
constexpr int MINIMUM_INK_PERCENT = 5;
// ...and the strip counts as showing it when this share of its pixels are as settled.
constexpr std::size_t MATCHING_PERCENT = 98;

struct Strip
{
    int x = 0, y = 0, width = 0, height = 0;
};

[[noreturn]] void fail(const std::string &message)
{
    std::fprintf(stderr, "paint_probe: %s\n", message.c_str());
    std::exit(1);
}

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> owned(T *reply)
{
    return Reply<T>(reply, &std::free);
}

class XServer
{
public:
    XServer()
    {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_))
            fail("cannot connect to the X server named by DISPLAY");
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        client_list_ = atom("_NET_CLIENT_LIST");
        wm_name_ = atom("_NET_WM_NAME");
        utf8_ = atom("UTF8_STRING");
    }
    ~XServer() { xcb_disconnect(connection_); }
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    // The viewable top-level window that the window manager lists with exactly this title.
    std::optional<xcb_window_t> viewable_window(const std::string &title)
    {
        auto list = owned(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, root_, client_list_, XCB_ATOM_WINDOW, 0, 4096), nullptr));
        if (!list)
            return std::nullopt;
        const auto *windows = static_cast<const xcb_window_t *>(xcb_get_property_value(list.get()));
        const int count = xcb_get_property_value_length(list.get()) / int(sizeof(xcb_window_t));
        for (int index = 0; index < count; ++index)
            if (window_title(windows[index]) == title && viewable(windows[index]))
                return windows[index];
        return std::nullopt;
    }

    // The window's pixels in the rectangle, as 0xRRGGBB, row by row; empty when unreadable.
    std::vector<uint32_t> pixels(xcb_window_t window, const Strip &area)
    {
        auto image =
            owned(xcb_get_image_reply(connection_,
                                      xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(area.x),
                                                    int16_t(area.y), uint16_t(area.width), uint16_t(area.height), ~0u),
                                      nullptr));
        std::vector<uint32_t> result;
        if (!image || xcb_get_image_data_length(image.get()) < area.width * area.height * 4)
            return result; // a depth other than 24/32 bits is not what these X sessions use
        const auto *data = reinterpret_cast<const uint32_t *>(xcb_get_image_data(image.get()));
        result.assign(data, data + std::size_t(area.width) * std::size_t(area.height));
        for (uint32_t &pixel : result)
            pixel &= WHITE;
        return result;
    }

    std::pair<int, int> size(xcb_window_t window)
    {
        auto geometry = owned(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
        if (!geometry)
            fail("the window vanished while measured");
        return {geometry->width, geometry->height};
    }

private:
    xcb_atom_t atom(const char *name)
    {
        auto reply = owned(xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr));
        if (!reply)
            fail(std::string("cannot look up the atom ") + name);
        return reply->atom;
    }

    std::string window_title(xcb_window_t window)
    {
        auto name = owned(xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, wm_name_, utf8_, 0, 1024), nullptr));
        if (!name)
            return {};
        return std::string(static_cast<const char *>(xcb_get_property_value(name.get())),
                           std::size_t(xcb_get_property_value_length(name.get())));
    }

    bool viewable(xcb_window_t window)
    {
        auto attributes = owned(
            xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr));
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    xcb_connection_t *connection_;
    xcb_window_t root_;
    xcb_atom_t client_list_, wm_name_, utf8_;
};

double milliseconds_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class Program
{
public:
    explicit Program(char **command)
    {
        started_ = Clock::now();
        pid_ = fork();
        if (pid_ < 0)
            fail("cannot fork");
        if (pid_ == 0) {
            dup2(STDERR_FILENO, STDOUT_FILENO); // the probe's own output is its figures alone
            execvp(command[0], command);
            std::fprintf(stderr, "paint_probe: cannot run %s: %s\n", command[0], std::strerror(errno));
            _exit(127);
        }
    }
    ~Program() { stop(); }
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    Clock::time_point started() const { return started_; }

    // Fails when the program has ended or the time is up.
    void check_alive(const char *waiting_for)
    {
        int status = 0;
        if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            fail(std::string("the program ended before ") + waiting_for);
        }
        if (Clock::now() - started_ > GIVE_UP_AFTER)
            fail(std::string("no ") + waiting_for + " within a minute");
    }

    long peak_memory_kb() const
    {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmHWM:", 0) == 0)
                return std::strtol(line.c_str() + 6, nullptr, 10);
        fail("no VmHWM for the program");
    }

    void stop()
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    Clock::time_point started_;
};

xcb_window_t wait_for_window(XServer &x, Program &program, const std::string &title)
{
    for (;;) {
        if (const auto window = x.viewable_window(title))
            return *window;
        program.check_alive("its window showed");
        std::this_thread::sleep_for(POLL_PAUSE);
    }
}

// Waits until the program's window is gone, so that the next run cannot find it.
void wait_until_gone(XServer &x, const std::string &title)
{
    const auto deadline = Clock::now() + 5s;
    while (x.viewable_window(title)) {
        if (Clock::now() > deadline)
            fail("the window stayed after the program ended");
        std::this_thread::sleep_for(POLL_PAUSE);
    }
}

// The strip as settled: its place in the window and its pixels.
struct SettledStrip
{
    Strip place;
    std::vector<uint32_t> pixels;
};

int ink(const std::vector<uint32_t> &pixels)
{
    int count = 0;
    for (const uint32_t pixel : pixels)
        count += pixel != WHITE;
    return count;
}

// Whether the strip shows the settled line. An empty text area, an unpainted (black) window or
// a line in other colours lies far below the threshold; the threshold leaves room for a text
// cursor that a program draws elsewhere than before the strip.
bool shows_settled_line(const std::vector<uint32_t> &now, const SettledStrip &settled)
{
    if (now.size() != settled.pixels.size())
        return false;
    std::size_t same = 0;
    for (std::size_t index = 0; index < now.size(); ++index)
        same += now[index] == settled.pixels[index];
    return same * 100 >= now.size() * MATCHING_PERCENT;
}

// The first text line's strip: from a point well inside the white text area, up to the area's
// top edge, then left to its left edge along the top row, which the document margin keeps white.
std::optional<Strip> first_line_strip(XServer &x, xcb_window_t window)
{
    const auto [width, height] = x.size(window);
    const std::vector<uint32_t> all = x.pixels(window, {0, 0, width, height});
    if (all.empty())
        return std::nullopt;
    const auto at = [&](int column, int row) { return all[std::size_t(row) * std::size_t(width) + column]; };
    const int column = width * 3 / 4;
    int row = height * 3 / 4;
    if (at(column, row) != WHITE)
        return std::nullopt;
    while (row > 0 && at(column, row - 1) == WHITE)
        --row;
    int left = column;
    while (left > 0 && at(left - 1, row) == WHITE)
        --left;
    Strip strip{left + STRIP_SKIP, row, STRIP_WIDTH, STRIP_HEIGHT};
    if (strip.x + strip.width > width || strip.y + strip.height > height)
        return std::nullopt;
    return strip;
}

void save(const std::string &file_name, const SettledStrip &strip)
{
    std::ofstream out(file_name, std::ios::binary | std::ios::trunc);
    const Strip &place = strip.place;
    out << place.x << ' ' << place.y << ' ' << place.width << ' ' << place.height << '\n';
    out.write(reinterpret_cast<const char *>(strip.pixels.data()), std::streamsize(strip.pixels.size() * 4));
    if (!out.flush())
        fail("cannot write " + file_name);
}

SettledStrip load(const std::string &file_name)
{
    std::ifstream in(file_name, std::ios::binary);
    SettledStrip strip;
    Strip &place = strip.place;
    in >> place.x >> place.y >> place.width >> place.height;
    if (!in || place.width <= 0 || place.height <= 0 || place.width * place.height > 1'000'000)
        fail("no settled strip in " + file_name + "; run paint_probe locate first");
    in.ignore(1);
    strip.pixels.resize(std::size_t(place.width) * std::size_t(place.height));
    in.read(reinterpret_cast<char *>(strip.pixels.data()), std::streamsize(strip.pixels.size() * 4));
    if (!in)
        fail("the settled strip in " + file_name + " is cut short");
    return strip;
}

// The strip once it has shown the same pixels, with enough text in them, three times running.
void locate(const std::string &file_name, const std::string &title, char **command)
{
    XServer x;
    Program program(command);
    const xcb_window_t window = wait_for_window(x, program, title);
    SettledStrip last;
    for (int same = 0; same < 3;) {
        std::this_thread::sleep_for(250ms);
        program.check_alive("its first text line settled");
        SettledStrip now;
        if (const std::optional<Strip> place = first_line_strip(x, window))
            now = {*place, x.pixels(window, *place)};
        const bool text = !now.pixels.empty() && ink(now.pixels) * 100 >= int(now.pixels.size()) * MINIMUM_INK_PERCENT;
        const bool unchanged = now.place.x == last.place.x && now.place.y == last.place.y && now.pixels == last.pixels;
        same = (text && unchanged) ? same + 1 : 0;
        last = std::move(now);
    }
    save(file_name, last);
    program.stop();
    wait_until_gone(x, title);
}

void time_start(const std::string &file_name, const std::string &title, char **command)
{
    const SettledStrip settled = load(file_name);
    XServer x;
    Program program(command);
    const xcb_window_t window = wait_for_window(x, program, title);
    const double window_ms = milliseconds_since(program.started());
    while (!shows_settled_line(x.pixels(window, settled.place), settled)) {
        program.check_alive("text painted");
        std::this_thread::sleep_for(POLL_PAUSE);
    }
    const double text_ms = milliseconds_since(program.started());
    std::this_thread::sleep_for(SETTLE_BEFORE_MEMORY);
    const long peak_kb = program.peak_memory_kb();
    program.stop();
    wait_until_gone(x, title);
    std::printf("%.1f %.1f %ld\n", window_ms, text_ms, peak_kb);
}

[[noreturn]] void usage()
{
    std::fputs("usage: paint_probe locate STRIP_FILE TITLE COMMAND [ARGUMENTS...]\n"
               "       paint_probe time STRIP_FILE TITLE COMMAND [ARGUMENTS...]\n",
               stderr);
    std::exit(2);
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc < 5)
        usage();
    if (mode == "locate")
        locate(argv[2], argv[3], argv + 4);
    else if (mode == "time")
        time_start(argv[2], argv[3], argv + 4);
    else
        usage();
    return 0;
}
