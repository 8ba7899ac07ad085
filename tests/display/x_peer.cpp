// Plays the parts of a window manager and a file manager that xdotool cannot play, so that the
// display tests can send what a desktop sends:
//   x_peer close WINDOW                   asks the window to close (WM_DELETE_WINDOW)
//   x_peer drop WINDOW X Y PATH...        drags the files from outside and drops them at (X, Y)
//   x_peer cursor                         prints the shown cursor: "WxH+HOTX+HOTY visible|hidden"
//   x_peer names WINDOW                   prints "TYPE NAME" for _NET_WM_NAME, then for WM_NAME,
//                                         each name as UTF-8 (Latin-1 and compound text decoded)
//   x_peer property WINDOW NAME           prints "TYPE VALUE": an 8-bit property's bytes as they
//   are x_peer cover WINDOW X Y W H MS        lays a window of W x H over (X, Y) for MS
//   milliseconds,
//                                         as another program's window would lie over it
// WINDOW is an X window id (decimal or 0x hex); X and Y are in the window's coordinates.
// Exit status 0 when the window took part as asked, 1 otherwise, 2 on bad arguments.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <time.h>

namespace {

constexpr long XDND_VERSION = 5;
constexpr int WAIT_MS = 5000;

Atom atom(Display* display, const char* name) {
    return XInternAtom(display, name, False);
}

void sleepMs(int milliseconds) {
    timespec pause{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

void sendClientMessage(Display* display, Window target, Atom type, long l0, long l1, long l2,
                       long l3, long l4) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = target;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(display, target, False, NoEventMask, &event);
    XFlush(display);
}

int closeWindow(Display* display, Window target) {
    sendClientMessage(display, target, atom(display, "WM_PROTOCOLS"),
                      static_cast<long>(atom(display, "WM_DELETE_WINDOW")), CurrentTime, 0, 0, 0);
    XSync(display, False);
    return 0;
}

// A file URI with every byte outside the unreserved set percent-encoded.
std::string fileUri(const char* path) {
    std::string uri = "file://";
    for (const char* c = path; *c != 0; ++c) {
        const unsigned char byte = static_cast<unsigned char>(*c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9') || std::strchr("/-._~", byte) != nullptr) {
            uri += static_cast<char>(byte);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            uri += escaped;
        }
    }
    return uri;
}

// Waits for the next event on source that matches; false after WAIT_MS.
template <typename Match> bool waitFor(Display* display, XEvent* event, Match match) {
    for (int waited = 0; waited < WAIT_MS; waited += 10) {
        while (XPending(display) > 0) {
            XNextEvent(display, event);
            if (match(*event)) {
                return true;
            }
        }
        sleepMs(10);
    }
    return false;
}

int dropFiles(Display* display, Window target, int x, int y, int count, char** paths) {
    const Atom aware = atom(display, "XdndAware");
    const Atom selection = atom(display, "XdndSelection");
    const Atom uriList = atom(display, "text/uri-list");
    const Atom copy = atom(display, "XdndActionCopy");
    const Atom status = atom(display, "XdndStatus");
    const Atom finished = atom(display, "XdndFinished");

    // The target must announce that it takes drops, and which protocol version.
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* value = nullptr;
    if (XGetWindowProperty(display, target, aware, 0, 1, False, AnyPropertyType, &type, &format,
                           &items, &after, &value) != Success ||
        items == 0) {
        std::fprintf(stderr, "x_peer: the window does not accept drops\n");
        return 1;
    }
    long version = static_cast<long>(*reinterpret_cast<Atom*>(value));
    XFree(value);
    version = version < XDND_VERSION ? version : XDND_VERSION;

    const Window root = DefaultRootWindow(display);
    const Window source = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, selection, source, CurrentTime);
    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, target, root, x, y, &rootX, &rootY, &child);

    std::string list;
    for (int i = 0; i < count; ++i) {
        list += fileUri(paths[i]) + "\r\n";
    }

    sendClientMessage(display, target, atom(display, "XdndEnter"), static_cast<long>(source),
                      version << 24, static_cast<long>(uriList), None, None);
    sendClientMessage(display, target, atom(display, "XdndPosition"), static_cast<long>(source), 0,
                      static_cast<long>(rootX) << 16 | rootY, CurrentTime, static_cast<long>(copy));
    XEvent event{};
    const bool answered = waitFor(display, &event, [&](const XEvent& e) {
        return e.type == ClientMessage && e.xclient.message_type == status;
    });
    if (!answered || (event.xclient.data.l[1] & 1) == 0) {
        std::fprintf(stderr, "x_peer: the window %s the drop\n",
                     answered ? "refused" : "did not answer");
        return 1;
    }
    sendClientMessage(display, target, atom(display, "XdndDrop"), static_cast<long>(source), 0,
                      CurrentTime, 0, 0);

    // The target asks for the data as a selection conversion; answer it, then wait until it
    // reports the drop finished.
    bool served = false;
    const bool done = waitFor(display, &event, [&](const XEvent& e) {
        if (e.type == SelectionRequest) {
            const XSelectionRequestEvent& request = e.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.display = display;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.time = request.time;
            reply.xselection.property = None;
            if (request.target == uriList && request.property != None) {
                XChangeProperty(display, request.requestor, request.property, uriList, 8,
                                PropModeReplace,
                                reinterpret_cast<const unsigned char*>(list.data()),
                                static_cast<int>(list.size()));
                reply.xselection.property = request.property;
                served = true;
            }
            XSendEvent(display, request.requestor, False, NoEventMask, &reply);
            XFlush(display);
            return false;
        }
        return e.type == ClientMessage && e.xclient.message_type == finished;
    });
    XDestroyWindow(display, source);
    XSync(display, False);
    if (!served || !done) {
        std::fprintf(stderr, "x_peer: the window %s\n",
                     served ? "did not finish the drop" : "never asked for the files");
        return 1;
    }
    return 0;
}

int printCursor(Display* display) {
    int eventBase = 0;
    int errorBase = 0;
    if (!XFixesQueryExtension(display, &eventBase, &errorBase)) {
        std::fprintf(stderr, "x_peer: the server cannot show its cursor\n");
        return 1;
    }
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    if (image == nullptr) {
        return 1;
    }
    bool visible = false;
    for (int i = 0; i < image->width * image->height; ++i) {
        visible = visible || (image->pixels[i] >> 24 & 0xFF) != 0;
    }
    std::printf("%dx%d+%d+%d %s\n", image->width, image->height, image->xhot, image->yhot,
                visible ? "visible" : "hidden");
    XFree(image);
    return 0;
}

// A property's type and its bytes.
std::string propertyOf(Display* display, Window target, const char* name, Atom* type) {
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* value = nullptr;
    std::string bytes;
    if (XGetWindowProperty(display, target, atom(display, name), 0, 4096, False, AnyPropertyType,
                           type, &format, &items, &after, &value) == Success &&
        value != nullptr) {
        bytes.assign(reinterpret_cast<const char*>(value), items);
    }
    if (value != nullptr) {
        XFree(value);
    }
    return bytes;
}

std::string latin1ToUtf8(const std::string& bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
        } else {
            text += static_cast<char>(0xC0 | byte >> 6);
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

std::string typeName(Display* display, Atom type) {
    char* name = type != None ? XGetAtomName(display, type) : nullptr;
    const std::string text = name != nullptr ? name : "None";
    if (name != nullptr) {
        XFree(name);
    }
    return text;
}

int printNames(Display* display, Window target) {
    Atom type = None;
    const std::string utf8 = propertyOf(display, target, "_NET_WM_NAME", &type);
    std::printf("%s %s\n", typeName(display, type).c_str(), utf8.c_str());
    const std::string legacy = propertyOf(display, target, "WM_NAME", &type);
    std::string text;
    if (type == XA_STRING) {
        text = latin1ToUtf8(legacy);
    } else {
        XTextProperty property{reinterpret_cast<unsigned char*>(const_cast<char*>(legacy.data())),
                               type, 8, legacy.size()};
        char** list = nullptr;
        int count = 0;
        if (Xutf8TextPropertyToTextList(display, &property, &list, &count) >= Success &&
            count > 0) {
            text = list[0];
        }
        if (list != nullptr) {
            XFreeStringList(list);
        }
    }
    std::printf("%s %s\n", typeName(display, type).c_str(), text.c_str());
    return 0;
}

int printProperty(Display* display, Window target, const char* name) {
    Atom type = None;
    const std::string value = propertyOf(display, target, name, &type);
    std::printf("%s %s", typeName(display, type).c_str(), value.c_str());
    return type == None ? 1 : 0;
}

} // namespace

int coverWindow(Display* display, Window target, int x, int y, int width, int height, int ms) {
    int screenX = 0;
    int screenY = 0;
    Window child = 0;
    if (XTranslateCoordinates(display, target, DefaultRootWindow(display), x, y, &screenX, &screenY,
                              &child) == 0) {
        return 1;
    }
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
    const Window cover = XCreateWindow(display, DefaultRootWindow(display), screenX, screenY,
                                       static_cast<unsigned>(width), static_cast<unsigned>(height),
                                       0, CopyFromParent, InputOutput, CopyFromParent,
                                       CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display, cover);
    XSync(display, False);
    sleepMs(ms);
    XDestroyWindow(display, cover);
    XSync(display, False);
    return 0;
}

int main(int argc, char** argv) {
    const char* usage =
        "usage: x_peer close WINDOW | drop WINDOW X Y PATH... | cursor | names WINDOW | property "
        "WINDOW NAME | cover WINDOW X Y W H MS\n";
    if (argc < 2) {
        std::fputs(usage, stderr);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "x_peer: no display\n");
        return 1;
    }
    const Window target = argc >= 3 ? static_cast<Window>(std::strtoul(argv[2], nullptr, 0)) : 0;
    int result = 2;
    if (std::strcmp(argv[1], "cursor") == 0 && argc == 2) {
        result = printCursor(display);
    } else if (std::strcmp(argv[1], "names") == 0 && argc == 3) {
        result = printNames(display, target);
    } else if (std::strcmp(argv[1], "property") == 0 && argc == 4) {
        result = printProperty(display, target, argv[3]);
    } else if (std::strcmp(argv[1], "close") == 0 && argc == 3) {
        result = closeWindow(display, target);
    } else if (std::strcmp(argv[1], "cover") == 0 && argc == 8) {
        result = coverWindow(display, target, std::atoi(argv[3]), std::atoi(argv[4]),
                             std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7]));
    } else if (std::strcmp(argv[1], "drop") == 0 && argc >= 6) {
        result =
            dropFiles(display, target, std::atoi(argv[3]), std::atoi(argv[4]), argc - 5, argv + 5);
    } else {
        std::fputs(usage, stderr);
    }
    XCloseDisplay(display);
    return result;
}
