// Drops files on a window as a file manager does, through the XDND protocol: enter, position,
// drop, the file list handed over as "text/uri-list" when the target asks for it, and the target's
// finished message. The keyboard's modifiers are whatever the display holds (a test presses Ctrl
// beforehand with xdotool for a copy drop).
//
//   xdnd_drop_probe WINDOW-ID PATH...
//
// Exits 0 once the target has finished the drop, 1 when it refuses it or 20 s pass, 2 on bad use.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct atoms {
    Atom enter, position, status, drop, finished, selection, copy, uri_list;

    explicit atoms(Display* d)
        : enter(XInternAtom(d, "XdndEnter", False)),
          position(XInternAtom(d, "XdndPosition", False)), status(XInternAtom(d, "XdndStatus", False)),
          drop(XInternAtom(d, "XdndDrop", False)), finished(XInternAtom(d, "XdndFinished", False)),
          selection(XInternAtom(d, "XdndSelection", False)), copy(XInternAtom(d, "XdndActionCopy", False)),
          uri_list(XInternAtom(d, "text/uri-list", False))
    {
    }
};

// "file://" and the path with every byte outside the unreserved set and '/' percent-encoded.
std::string file_uri(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += char(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

void send(Display* d, Window target, Atom type, long l0, long l1, long l2, long l3, long l4)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.display = d;
    e.xclient.window = target;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(d, target, False, NoEventMask, &e);
    XFlush(d);
}

// The next event, or false when `deadline` passes first.
bool next_event(Display* d, XEvent& e, std::chrono::steady_clock::time_point deadline)
{
    while (!XPending(d)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, int(left.count()));
    }
    XNextEvent(d, &e);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return 2;
    const Window target = Window(std::strtoul(argv[1], nullptr, 0));
    const atoms a(d);
    std::string list;
    for (int i = 2; i < argc; ++i)
        list += file_uri(argv[i]) + "\r\n";

    const Window source = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, a.selection, source, CurrentTime);

    // The target's centre on the screen, where the pointer is said to be.
    XWindowAttributes attributes{};
    XGetWindowAttributes(d, target, &attributes);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(d, target, DefaultRootWindow(d), attributes.width / 2, attributes.height / 2, &x, &y, &child);

    send(d, target, a.enter, long(source), 5L << 24, long(a.uri_list), 0, 0);
    send(d, target, a.position, long(source), 0, long(x) << 16 | long(y), CurrentTime, long(a.copy));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool dropped = false;
    XEvent e;
    while (next_event(d, e, deadline)) {
        if (e.type == ClientMessage && e.xclient.message_type == a.status) {
            if (!(e.xclient.data.l[1] & 1)) {
                std::fprintf(stderr, "the target refuses the drop\n");
                return 1;
            }
            if (!dropped) {
                dropped = true;
                send(d, target, a.drop, long(source), 0, CurrentTime, 0, 0);
            }
        } else if (e.type == SelectionRequest) {
            const XSelectionRequestEvent& r = e.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.display = d;
            reply.xselection.requestor = r.requestor;
            reply.xselection.selection = r.selection;
            reply.xselection.target = r.target;
            reply.xselection.time = r.time;
            reply.xselection.property = None;
            if (r.target == a.uri_list) {
                const Atom property = r.property != None ? r.property : r.target;
                XChangeProperty(d, r.requestor, property, a.uri_list, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(list.data()), int(list.size()));
                reply.xselection.property = property;
            }
            XSendEvent(d, r.requestor, False, NoEventMask, &reply);
            XFlush(d);
        } else if (e.type == ClientMessage && e.xclient.message_type == a.finished) {
            XCloseDisplay(d);
            return 0;
        }
    }
    std::fprintf(stderr, "the drop was not finished in time\n");
    return 1;
}
