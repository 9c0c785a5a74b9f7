#include "support/app_driver.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stb_image_write.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "support/process.hpp"

namespace test_support {

namespace {

std::uint32_t big_endian(const std::string& bytes, std::size_t at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The shift of a colour mask's lowest bit and its 8-bit value of a pixel.
std::uint8_t channel(std::uint32_t pixel, std::uint32_t mask)
{
    if (mask == 0)
        return 0;
    int shift = 0;
    while (!((mask >> shift) & 1u))
        ++shift;
    const std::uint32_t max = mask >> shift;
    return std::uint8_t(((pixel & mask) >> shift) * 255u / max);
}

// A picture of an xwd dump (ZPixmap, 24 or 32 bits per pixel, true colour).
rgb_image parse_xwd(const std::string& d)
{
    rgb_image image;
    if (d.size() < 100)
        return image;
    const std::uint32_t header_size = big_endian(d, 0), format = big_endian(d, 8);
    const std::uint32_t width = big_endian(d, 16), height = big_endian(d, 20), byte_order = big_endian(d, 28);
    const std::uint32_t bits_per_pixel = big_endian(d, 44), bytes_per_line = big_endian(d, 48);
    const std::uint32_t red = big_endian(d, 56), green = big_endian(d, 60), blue = big_endian(d, 64);
    const std::uint32_t colours = big_endian(d, 76);
    const std::size_t data = std::size_t(header_size) + std::size_t(colours) * 12;
    if (format != 2 || (bits_per_pixel != 32 && bits_per_pixel != 24) ||
        d.size() < data + std::size_t(bytes_per_line) * height)
        return image;
    image.width = width;
    image.height = height;
    image.rgb.resize(std::size_t(width) * height * 3);
    const unsigned step = bits_per_pixel / 8;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const auto* p = reinterpret_cast<const unsigned char*>(d.data() + data + y * bytes_per_line + x * step);
            std::uint32_t pixel = 0;
            for (unsigned b = 0; b < step; ++b)
                pixel |= std::uint32_t(p[b]) << (byte_order == 0 ? 8 * b : 8 * (step - 1 - b));
            std::uint8_t* out = &image.rgb[(std::size_t(y) * width + x) * 3];
            out[0] = channel(pixel, red);
            out[1] = channel(pixel, green);
            out[2] = channel(pixel, blue);
        }
    return image;
}

}  // namespace

bool rgb_image::save_png(const std::string& path) const
{
    return width && stbi_write_png(path.c_str(), int(width), int(height), 3, rgb.data(), int(width * 3)) != 0;
}

x_server::x_server(unsigned width, unsigned height)
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string fd = std::to_string(fds[1]);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const int null = ::open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
              "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (child < 0) {
        close(fds[0]);
        return;
    }
    pid = child;
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (!number.empty())
        display = ":" + number;
}

x_server::~x_server()
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

std::string run_on_display(const x_server& x, const std::vector<std::string>& args, int* exit_code)
{
    const process_result r = run_process(args, {{"DISPLAY", x.display}}, "/dev/null", 60);
    if (exit_code)
        *exit_code = r.exit_code;
    return r.exit_code == 0 ? r.out : std::string();
}

bool wait_until(const std::function<bool()>& done, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::string kelvor_path()
{
    return KELVOR_PATH;
}

app_run::app_run(const x_server& x, const std::string& config_home, const std::vector<std::string>& args,
                 const std::vector<std::pair<std::string, std::string>>& env, unsigned long max_file_bytes)
    : folder(config_home + "/kelvor3"), out_path(config_home + "/stdout.txt"), err_path(config_home + "/stderr.txt"),
      server(x)
{
    std::vector<std::string> all{kelvor_path()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        setenv("DISPLAY", x.display.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
        for (const auto& e : env)
            setenv(e.first.c_str(), e.second.c_str(), 1);
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (!limit_file_size(max_file_bytes))
            _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    pid = child;
}

app_run::~app_run()
{
    if (running()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

bool app_run::running()
{
    if (pid <= 0 || exit_code != -1)
        return false;
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
        exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return done == 0;
}

int app_run::wait_exit(double seconds)
{
    wait_until([this] { return !running(); }, seconds);
    return exit_code;
}

unsigned long app_run::window()
{
    if (main_window)
        return main_window;
    wait_until(
        [this] {
            const std::string found = run_on_display(
                server, {"/usr/bin/xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)});
            if (!found.empty())
                main_window = std::stoul(found);
            return main_window != 0 || !running();
        },
        30);
    return main_window;
}

std::string app_run::title()
{
    std::string name = run_on_display(server, {"/usr/bin/xdotool", "getwindowname", std::to_string(window())});
    while (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name;
}

rgb_image grab_window(const x_server& x, unsigned long id)
{
    return parse_xwd(run_on_display(x, {"/usr/bin/xwd", "-silent", "-id", std::to_string(id)}));
}

rgb_image app_run::grab()
{
    return grab_window(server, window());
}

void app_run::click(int x, int y, const std::string& modifiers)
{
    const std::string w = std::to_string(window());
    std::vector<std::string> args{"/usr/bin/xdotool", "mousemove", "--window", w, std::to_string(x), std::to_string(y)};
    if (!modifiers.empty())
        args.insert(args.end(), {"keydown", modifiers});
    args.insert(args.end(), {"sleep", "0.2", "mousedown", "1", "sleep", "0.3", "mouseup", "1", "sleep", "0.2"});
    if (!modifiers.empty())
        args.insert(args.end(), {"keyup", modifiers});
    run_on_display(server, args);
}

void app_run::drag(int x0, int y0, int x1, int y1, int button)
{
    const std::string w = std::to_string(window()), b = std::to_string(button);
    std::vector<std::string> args{"/usr/bin/xdotool", "mousemove", "--window", w, std::to_string(x0), std::to_string(y0),
                                  "sleep", "0.2", "mousedown", b};
    const int steps = 10;
    for (int i = 1; i <= steps; ++i)
        args.insert(args.end(), {"sleep", "0.05", "mousemove", "--window", w, std::to_string(x0 + (x1 - x0) * i / steps),
                                 std::to_string(y0 + (y1 - y0) * i / steps)});
    args.insert(args.end(), {"sleep", "0.2", "mouseup", b, "sleep", "0.2"});
    run_on_display(server, args);
}

void app_run::key(const std::string& keys)
{
    const std::string w = std::to_string(window());
    // The modifiers go down first and up last, around the key's own press and release, as a
    // person's fingers do (xdotool's own combination releases the modifiers before the key).
    std::vector<std::string> modifiers;
    std::string rest = keys;
    for (std::size_t plus; (plus = rest.find('+')) != std::string::npos; rest = rest.substr(plus + 1))
        modifiers.push_back(rest.substr(0, plus));
    std::vector<std::string> args{"/usr/bin/xdotool", "windowfocus", "--sync", w, "mousemove", "--window", w, "5", "5"};
    for (const std::string& m : modifiers)
        args.insert(args.end(), {"sleep", "0.05", "keydown", m});
    args.insert(args.end(), {"sleep", "0.05", "key", rest, "sleep", "0.05"});
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m)
        args.insert(args.end(), {"keyup", *m, "sleep", "0.05"});
    run_on_display(server, args);
}

void app_run::nudge()
{
    static int step = 0;
    const std::string at = std::to_string(1 + (step++ & 1));
    run_on_display(server, {"/usr/bin/xdotool", "mousemove", "--window", std::to_string(window()), at, at});
}

void app_run::type(const std::string& text)
{
    run_on_display(server, {"/usr/bin/xdotool", "type", "--delay", "20", text});
}

bool app_run::close(double seconds)
{
    key("alt+F4");
    if (wait_exit(seconds / 2) != -1)
        return true;
    kill(pid, SIGTERM);
    return wait_exit(seconds / 2) != -1;
}

std::string app_run::log() const
{
    return read_file(folder + "/log.txt");
}

}  // namespace test_support
