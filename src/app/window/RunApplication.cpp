#include "app/window/RunApplication.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <QGuiApplication>
#include <QIcon>
#include <QSocketNotifier>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "app/AppTitle.h"
#include "app/guard/InstanceLock.h"
#include "app/window/ErrorReport.h"
#include "app/window/MorvaneMain.h"
#include "app/window/ProgramIcon.h"

namespace morvane {
namespace {

// Qt's messages while the application starts are held back. Without a display Qt tells of
// plugins and of reinstalling, which would mislead, and ends the process with abort(); we drop
// them, end with 1 and say why. When the application stands, what was held goes out after all.
class StartMessages final {
public:
    StartMessages() { s_previous = qInstallMessageHandler(Hold); }
    ~StartMessages() {
        qInstallMessageHandler(s_previous);
        for (const Held& m : s_held) {
            s_previous(m.type, QMessageLogContext(m.file.c_str(), m.line, m.function.c_str(), m.category.c_str()),
                       m.text);
        }
        s_held.clear();
    }
    Q_DISABLE_COPY_MOVE(StartMessages)

private:
    // The context's strings are copied: a platform plugin that failed may be unloaded by now.
    struct Held {
        QtMsgType type;
        std::string file, function, category;
        int line;
        QString text;
    };
    static void Hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type == QtFatalMsg) EndWithoutWindow();
        const auto copy = [](const char* s) { return std::string(s != nullptr ? s : ""); };
        s_held.push_back(
            {type, copy(context.file), copy(context.function), copy(context.category), context.line, text});
    }
    // Only no platform at all is fatal while the application starts: no display was named, or
    // the one named could not be used.
    [[noreturn]] static void EndWithoutWindow() {
        const bool named = !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
        std::fputs(named ? "morvane: the display cannot be used: check DISPLAY (or WAYLAND_DISPLAY) and that the "
                           "desktop session runs (the window cannot be created)\n"
                         : "morvane: no display: start it from a desktop session, or under xvfb-run "
                           "(the window cannot be created)\n",
                   stderr);
        std::fflush(stderr);
        _exit(1);
    }
    static inline QtMessageHandler s_previous = nullptr;
    static inline std::vector<Held> s_held;
};

// The display the window is on, as a later start names its own: DISPLAY on X11, else the
// platform and its display.
QByteArray DisplayNote() {
    if (QGuiApplication::platformName() == u"xcb") return qgetenv("DISPLAY");
    return QGuiApplication::platformName().toUtf8() + ' ' + qgetenv("WAYLAND_DISPLAY");
}

// Later starts connect to the lock to learn who holds it, and a start that cannot find the window
// on its own display reads which display it is on. Each connection gets that note and is closed
// at once, which also keeps the listen backlog from ever filling up; the note is small enough for
// the socket's buffer, so writing it never waits, and a start that has gone costs nothing.
void AnswerLockChecks(QApplication& app, int lockSocket) {
    if (lockSocket < 0) return;
    const QByteArray note = DisplayNote().left(static_cast<qsizetype>(kLockNoteLimit));
    auto* notifier = new QSocketNotifier(lockSocket, QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [lockSocket, note] {
        const int connection = accept4(lockSocket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0) return;
        [[maybe_unused]] const ssize_t sent =
            send(connection, note.constData(), static_cast<std::size_t>(note.size()), MSG_NOSIGNAL);
        close(connection);
    });
}

// In a Wayland session Qt would open a native Wayland window, which a second start cannot find
// or bring forward (Wayland lets no program do that); on X11 (XWayland there) it can. Wayland
// stays the fallback for a session without XWayland, and the user's own choice of platform holds.
// Outside a Wayland session it is not tried: its library would print its own complaints.
void PreferX11() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;
    const bool wayland =
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qEnvironmentVariable("XDG_SESSION_TYPE") == u"wayland";
    qputenv("QT_QPA_PLATFORM", wayland ? "xcb;wayland" : "xcb");
}

int RunMainWindow(QApplication& app) {
    try {
        TfrmMorvaneMain frmMorvaneMain;
        frmMorvaneMain.show();
        return app.exec() == 0 ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "morvane: the main window cannot be created: %s\n", error.what());
        ShowErrorMessage(error);
        return 1;
    }
}

}  // namespace

int RunApplication(const char* programPath, int lockSocket) {
    int argc = 1;
    char* argv[] = {const_cast<char*>(programPath), nullptr};
    PreferX11();
    std::optional<StartMessages> held(std::in_place);
    QApplication app(argc, argv);
    held.reset();
    QApplication::setApplicationName(QStringLiteral("morvane"));
    QApplication::setApplicationDisplayName(
        QString::fromUtf8(kAppTitle.data(), static_cast<qsizetype>(kAppTitle.size())));
    QApplication::setDesktopFileName(QStringLiteral("morvane"));
    AnswerLockChecks(app, lockSocket);
    StartReadingProgramIcon();  // while the window is built
    return RunMainWindow(app);
}

}  // namespace morvane
