#include "app/window/ErrorReport.h"

#include <QMessageBox>
#include <QString>

#include "app/AppTitle.h"

namespace morvane {
namespace {

void ShowBox(QMessageBox::Icon icon, const QString& text) {
    // No parent: Qt centres a parentless dialog on the screen.
    QMessageBox box(icon, QString::fromUtf8(kAppTitle.data(), static_cast<qsizetype>(kAppTitle.size())), text,
                    QMessageBox::Ok);
    box.exec();
}

}  // namespace

void ShowMessage(const QString& text) { ShowBox(QMessageBox::NoIcon, text); }

void ShowErrorMessage(const std::exception& error) {
    try {
        ShowBox(QMessageBox::Critical, QString::fromLocal8Bit(error.what()));
    } catch (...) {
        // Nothing is left to report with; the program goes on.
    }
}

}  // namespace morvane
