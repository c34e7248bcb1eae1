#include "app/window/RunApplication.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QIcon>
#include <QSocketNotifier>
#include <cstdio>
#include <exception>

#include "app/AppTitle.h"
#include "app/window/ErrorReport.h"
#include "app/window/MorvaneMain.h"
#include "app/window/ProgramIcon.h"

namespace morvane {
namespace {

// Qt ends the process with abort() when no platform can start (no display); we end it with 1
// and say why.
void ReportFatalStart(QtMsgType type, const QMessageLogContext&, const QString& message) {
    std::fprintf(stderr, "%s\n", qPrintable(message));
    if (type != QtFatalMsg) return;
    std::fprintf(stderr,
                 "morvane: no display: start it from a desktop session, or under xvfb-run "
                 "(the window cannot be created)\n");
    std::fflush(stderr);
    _exit(1);
}

// Later starts connect to the lock to learn who holds it; accepting and closing those
// connections keeps the listen backlog from ever filling up.
void AnswerLockChecks(QApplication& app, int lockSocket) {
    if (lockSocket < 0) return;
    auto* notifier = new QSocketNotifier(lockSocket, QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [lockSocket] {
        const int connection = accept4(lockSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) close(connection);
    });
}

// In a Wayland session Qt would open a native Wayland window, which a second start cannot find
// or bring forward (Wayland lets no program do that); on X11 (XWayland there) it can. Wayland
// stays the fallback for a session without XWayland, and the user's own choice of platform holds.
void PreferX11() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb;wayland");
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
    QtMessageHandler previous = qInstallMessageHandler(ReportFatalStart);
    QApplication app(argc, argv);
    qInstallMessageHandler(previous);
    QApplication::setApplicationName(QStringLiteral("morvane"));
    QApplication::setApplicationDisplayName(
        QString::fromUtf8(kAppTitle.data(), static_cast<qsizetype>(kAppTitle.size())));
    QApplication::setDesktopFileName(QStringLiteral("morvane"));
    AnswerLockChecks(app, lockSocket);
    StartReadingProgramIcon();  // while the window is built
    return RunMainWindow(app);
}

}  // namespace morvane
