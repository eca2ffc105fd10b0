// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop_session.h"

#include <QDBusArgument>
#include <QDBusVariant>
#include <QTest>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>

namespace veltrane::testing {

namespace {

// A line the server prints on standard output once it is ready.
QString readLine(QProcess& process, int ms = 10000) {
    QElapsedTimer timer;
    timer.start();
    // Waits in slices of 100 ms, so a server that exits early ends the wait long before the full
    // time is up.
    while (!process.canReadLine() && timer.elapsed() < ms && process.state() == QProcess::Running)
        process.waitForReadyRead(100);
    // With nothing printed this gives an empty string, which callers take as failure.
    return QString::fromUtf8(process.readLine()).trimmed();
}

// Owns one connection for the length of a scope; each window or pointer operation opens its own.
// xcb_connect returns an object even when it fails, so callers ask ok() before use and the
// destructor disconnects either way.
class XConnection {
public:
    explicit XConnection(const QString& display) : c(xcb_connect(display.toUtf8().constData(), nullptr)) {}
    ~XConnection() { xcb_disconnect(c); }
    bool ok() const { return !xcb_connection_has_error(c); }
    // The screen lives in the connection's setup data, so the pointer is good only as long as this
    // object.
    xcb_screen_t* screen() const { return xcb_setup_roots_iterator(xcb_get_setup(c)).data; }
    xcb_connection_t* c;
};

// The entries of a dbusmenu layout: (id, label) for every item below `layout`.
void collectEntries(const QDBusArgument& layout, QList<QPair<int, QString>>& entries) {
    int id = 0;
    QVariantMap properties;
    layout.beginStructure();
    layout >> id >> properties;
    // The node goes in before its children, so the list runs in menu order and starts with the
    // root. Mnemonic marks are dropped: "&Open" is listed as "Open".
    entries.append({id, properties.value("label").toString().remove('&')});
    layout.beginArray();
    while (!layout.atEnd()) {
        // Each child comes wrapped in a variant that holds another structure of the same shape,
        // hence the recursion.
        QDBusVariant child;
        layout >> child;
        collectEntries(child.variant().value<QDBusArgument>(), entries);
    }
    layout.endArray();
    layout.endStructure();
}

}  // namespace

// Must be called before the process starts, as the modifier runs in the child between fork and
// exec. Linux ties this signal to the thread that created the child, so a server started from a
// short-lived thread dies with that thread.
void dieWithParent(QProcess& process) {
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// The condition is tested before the clock, so one that already holds succeeds without waiting,
// and it gets another look after every pause.
bool waitUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QTest::qWait(5);
    }
    return true;
}

// QtDBus fills in the message argument itself; callers on the bus pass only the service. For an
// item that gives a path, the sender's bus name is stored instead. Entries are appended and stay,
// even if the item registers again or goes away.
void StatusNotifierWatcher::RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
    // Qt names its item's own bus name; others give only a path.
    items_ << (service.startsWith('/') ? message.service() : service);
    if (clock) registeredAt = clock->elapsed();
    emit StatusNotifierItemRegistered(items_.last());
}

// Starts the bus, then the X server, then connects to the bus. A failure leaves its reason in
// error_ and may leave connection_ null, so callers check error() before using anything that talks
// to the bus.
DesktopSession::DesktopSession() {
    dieWithParent(bus_);
    // Without forking the daemon stays our direct child, so its state can be watched and the
    // destructor can stop it. The address it prints on standard output is read below; an empty one
    // is caught after the X server's loop.
    bus_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    if (!bus_.waitForStarted(5000)) {
        error_ = "dbus-daemon does not start (dbus-daemon package)";
        return;
    }
    address_ = readLine(bus_);
    // -noreset: checks connect and leave again, and a server that resets when
    // its last client leaves refuses others meanwhile. Displays of our own,
    // chosen by process: servers that pick a free one themselves race each
    // other side by side. An Xvfb whose display is taken exits without
    // printing its number.
    static int next = 0;
    for (int attempt = 0; attempt < 8 && display_.isEmpty(); ++attempt) {
        // Gives each process a block of eleven displays between 200 and 7899. Process 12345 has
        // 12345 % 700 = 445, so its block starts at 200 + 445 * 11 = 5095 and ends at 5105. The
        // counter is static, so a second session in the same process goes on to the next number.
        const QString number = QString::number(200 + (::getpid() % 700) * 11 + next++ % 11);
        x_ = std::make_unique<QProcess>();
        dieWithParent(*x_);
        // The server writes its display number to standard output, which the check below reads.
        // The depth of 24 is what showsColour relies on when it steps through pixels.
        x_->start("Xvfb", {":" + number, "-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0",
                           QStringLiteral("%1x%2x24").arg(kScreenWidth).arg(kScreenHeight)});
        if (!x_->waitForStarted(5000)) {
            error_ = "Xvfb does not start (xvfb package)";
            return;
        }
        // Only a running server that reports the number asked for is accepted; silence or another
        // number leads to the next attempt.
        if (readLine(*x_) == number && x_->state() == QProcess::Running) {
            display_ = ":" + number;
        } else {
            // Ended and waited for here, because the next attempt replaces the QProcess.
            x_->kill();
            x_->waitForFinished(3000);
        }
    }
    if (address_.isEmpty() || display_.isEmpty()) {
        error_ = "no session bus or X server of our own";
        return;
    }
    // QtDBus keeps connections by name for the whole process; the object's address keeps sessions
    // alive at the same time apart.
    connectionName_ = QStringLiteral("desktop-session-%1").arg(quintptr(this));
    connection_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, connectionName_));
    // connectToBus hands back an object even on failure, so the state has to be asked for.
    if (!connection_->isConnected()) error_ = "cannot connect to our session bus";
}

DesktopSession::~DesktopSession() {
    // Our own handle goes first, since the connection closes only when no QDBusConnection refers
    // to it any more, and both go before the bus daemon is stopped.
    connection_.reset();
    if (!connectionName_.isEmpty()) QDBusConnection::disconnectFromBus(connectionName_);
    // The X server pointer is null when the bus never started.
    for (QProcess* server : {x_.get(), &bus_}) {
        if (!server || server->state() == QProcess::NotRunning) continue;
        server->terminate();
        // A server gets three seconds to end by itself before it is killed; the second wait
        // returns at once if it has already gone.
        if (!server->waitForFinished(3000)) server->kill();
        server->waitForFinished(3000);
    }
}

// The object is registered before the name, so whoever sees the name appear already finds the
// watcher behind it.
bool DesktopSession::hostTheWatcher() {
    return connection_->registerObject("/StatusNotifierWatcher", &watcher_,
                                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
                                           QDBusConnection::ExportAllSignals) &&
           connection_->registerService("org.kde.StatusNotifierWatcher");
}

QProcessEnvironment DesktopSession::environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display_);
    environment.insert("DBUS_SESSION_BUS_ADDRESS", address_);
    // Qt Quick's software renderer: Mesa's OpenGL driver is unloaded before
    // the leak checker reads its stacks, so nothing could be told about them.
    environment.insert("QT_XCB_GL_INTEGRATION", "none");
    environment.insert("QT_QUICK_BACKEND", "software");
    // Any of these, inherited from the developer's desktop, could steer a Qt child to another
    // platform plugin or change how it behaves there.
    for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE",
                             "QT_QPA_PLATFORMTHEME"})
        environment.remove(name);
    return environment;
}

// Calls block with the event loop running: veltrane asks our watcher
// questions while it answers ours.
QVariant DesktopSession::itemProperty(const QString& service, const QString& name) {
    QDBusMessage get =
        QDBusMessage::createMethodCall(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get");
    get << QStringLiteral("org.kde.StatusNotifierItem") << name;
    const QDBusMessage reply = connection_->call(get, QDBus::BlockWithGui, 5000);
    // An error, a timeout and an empty answer all come back as an invalid QVariant.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

// Without waiting, true means only that the message was queued, not that the item exists or acted
// on it.
bool DesktopSession::activate(const QString& service, bool wait) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate");
    call << 0 << 0;
    if (!wait) return connection_->send(call);
    return connection_->call(call, QDBus::BlockWithGui, 5000).type() == QDBusMessage::ReplyMessage;
}

// Reads the item's menu path, fetches the whole layout, flattens it with collectEntries and sends
// a click to the first entry with that label, submenus included. False if any step fails or no
// label matches.
bool DesktopSession::chooseFromMenu(const QString& service, const QString& label) {
    const QVariant menuPath = itemProperty(service, "Menu");
    const QString path = menuPath.value<QDBusObjectPath>().path();
    // A failed property read also ends up here, as an invalid variant converts to an empty path.
    if (path.isEmpty()) return false;
    QDBusMessage layout = QDBusMessage::createMethodCall(service, path, "com.canonical.dbusmenu", "GetLayout");
    // Starts at the root entry, with no limit on depth and no filter on properties, so labels in
    // submenus arrive too.
    layout << 0 << -1 << QStringList{};
    const QDBusMessage reply = connection_->call(layout, QDBus::BlockWithGui, 5000);
    // The layout is the second argument, after the menu's revision.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) return false;
    QList<QPair<int, QString>> entries;
    collectEntries(reply.arguments().at(1).value<QDBusArgument>(), entries);
    for (const auto& [id, text] : entries) {
        if (text != label) continue;
        QDBusMessage event = QDBusMessage::createMethodCall(service, path, "com.canonical.dbusmenu", "Event");
        // The types matter as much as the values: the data must be a variant and the timestamp
        // unsigned for the call to match the method's signature.
        event << id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(0)) << 0u;
        return connection_->call(event, QDBus::BlockWithGui, 5000).type() == QDBusMessage::ReplyMessage;
    }
    return false;
}

// Looks only at direct children of the root window, which is where clients' windows are while no
// window manager reparents them. Their positions are therefore screen coordinates that can be
// passed on to click(). The list runs from the bottom of the stack to the top.
std::vector<XWindow> DesktopSession::mappedWindows() const {
    std::vector<XWindow> windows;
    XConnection x(display_);
    if (!x.ok()) return windows;
    xcb_connection_t* c = x.c;
    xcb_screen_t* screen = x.screen();
    const char atomName[] = "_NET_WM_NAME";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof atomName - 1, atomName), nullptr);
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
    if (tree && atom) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_window_attributes_reply_t* attributes =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
            // A window can vanish between the tree query and this one; it then has no reply and is
            // skipped.
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            free(attributes);
            if (!viewable) continue;
            XWindow window;
            window.id = children[i];
            if (xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr)) {
                window.x = geometry->x;
                window.y = geometry->y;
                window.width = geometry->width;
                window.height = geometry->height;
                free(geometry);
            }
            // The length counts units of four bytes, so up to 1024 bytes of title are read. A
            // window without the property keeps an empty name.
            if (xcb_get_property_reply_t* property = xcb_get_property_reply(
                    c, xcb_get_property(c, 0, children[i], atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr)) {
                window.name.assign(static_cast<const char*>(xcb_get_property_value(property)),
                                   size_t(xcb_get_property_value_length(property)));
                free(property);
            }
            windows.push_back(window);
        }
    }
    free(tree);
    free(atom);
    return windows;
}

// Where several windows share a title, the lowest in the stack is returned.
std::optional<XWindow> DesktopSession::mappedWindow(const std::string& title) const {
    for (const XWindow& window : mappedWindows())
        if (window.name == title || window.name == title + " — Veltrane") return window;
    return std::nullopt;
}

// The size comes from the caller's XWindow, so fetch that afresh after a resize. The server
// refuses an image of a window that is unmapped or reaches beyond the screen, and that too gives
// false.
bool DesktopSession::showsColour(const XWindow& window, uint32_t rgb, int tolerance) const {
    XConnection x(display_);
    if (!x.ok()) return false;
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        x.c, xcb_get_image(x.c, XCB_IMAGE_FORMAT_Z_PIXMAP, window.id, 0, 0, uint16_t(window.width),
                           uint16_t(window.height), ~0u),
        nullptr);
    if (!image) return false;
    const uint8_t* data = xcb_get_image_data(image);
    const int length = xcb_get_image_data_length(image);
    // The shifts bind before the masks: 0xff8000 splits into 255, 128 and 0.
    const int r = int(rgb >> 16 & 0xff), g = int(rgb >> 8 & 0xff), b = int(rgb & 0xff);
    bool found = false;
    // 24-bit depth, 32 bits per pixel, blue first.
    for (int i = 0; i + 3 < length && !found; i += 4) {
        // Every channel must be close on its own: with a tolerance of 6, a wanted 128 accepts 122
        // to 134.
        found = std::abs(data[i + 2] - r) <= tolerance && std::abs(data[i + 1] - g) <= tolerance &&
                std::abs(data[i] - b) <= tolerance;
    }
    free(image);
    return found;
}

// True says that the server was reached, not that anything reacted to the pointer.
bool DesktopSession::movePointer(int x, int y) const {
    XConnection connection(display_);
    if (!connection.ok()) return false;
    xcb_test_fake_input(connection.c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, connection.screen()->root, int16_t(x),
                        int16_t(y), 0);
    // Waiting for a reply sends the buffered request and makes sure the server has handled it
    // before the connection closes.
    free(xcb_get_input_focus_reply(connection.c, xcb_get_input_focus(connection.c), nullptr));  // a round trip
    return true;
}

bool DesktopSession::click(int x, int y) const {
    XConnection connection(display_);
    if (!connection.ok()) return false;
    xcb_window_t root = connection.screen()->root;
    // The button events carry no position of their own and land wherever the pointer is, so the
    // motion has to come first.
    xcb_test_fake_input(connection.c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(x), int16_t(y), 0);
    xcb_test_fake_input(connection.c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, root, 0, 0, 0);
    xcb_test_fake_input(connection.c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, root, 0, 0, 0);
    free(xcb_get_input_focus_reply(connection.c, xcb_get_input_focus(connection.c), nullptr));  // a round trip
    return true;
}

// Sends a request the client may act on later or decline. True means it was sent; to see the
// window go, poll mappedWindow with waitUntil.
bool DesktopSession::close(const XWindow& window) const {
    XConnection connection(display_);
    if (!connection.ok()) return false;
    auto atom = [&](const char* name) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(connection.c, xcb_intern_atom(connection.c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return value;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window.id;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the message to the client that created the
    // window.
    xcb_send_event(connection.c, 0, window.id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    free(xcb_get_input_focus_reply(connection.c, xcb_get_input_focus(connection.c), nullptr));  // a round trip
    return true;
}

// Meant for failure messages; with no windows only the heading is left.
std::string describe(const std::vector<XWindow>& windows) {
    std::string text = "mapped windows:";
    for (const XWindow& window : windows)
        text += " \"" + window.name + "\" " + std::to_string(window.width) + "x" + std::to_string(window.height);
    return text;
}

}  // namespace veltrane::testing
