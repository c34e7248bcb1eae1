#include "app/window/ErrorReport.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <QString>
#include <algorithm>

#include "app/AppTitle.h"

namespace morvane {
namespace {

// What a window manager's title bar adds to the title's own width: the window icon, its buttons
// and their padding. Qt reserves only 50 pixels for them, so the title ended in "…".
constexpr int kTitleBarExtra = 160;

// Qt wraps the informative line at the box's width, which its short text keeps narrow; up to this
// width (or half a small screen) the line reads in two rows rather than four.
constexpr int kInformativeWidth = 400;

// A spacer in the button row that the box's own sizing then counts; the title is drawn in bold.
void ReserveWidth(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr) return;
    QFont bold = box.font();
    bold.setBold(true);
    int width = QFontMetrics(bold).horizontalAdvance(box.windowTitle()) + kTitleBarExtra;
    if (!box.informativeText().isEmpty()) {
        width = std::max(width, std::min(kInformativeWidth, box.screen()->availableGeometry().width() / 2));
    }
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount() - 1, 0, 1,
                  grid->columnCount());
}

// The line may carry a server's or OpenSSL's text, which must not be taken for markup.
void SetPlainInformativeText(QMessageBox& box, const QString& informative) {
    box.setInformativeText(informative);
    for (QLabel* label : box.findChildren<QLabel*>()) {
        if (label->text() == informative) label->setTextFormat(Qt::PlainText);
    }
}

// Qt centres a box over its parent, and a box without one on the screen.
void ShowBox(QMessageBox::Icon icon, const QString& text, const QString& informative = {}, QWidget* parent = nullptr) {
    QMessageBox box(icon, QString::fromUtf8(kAppTitle.data(), static_cast<qsizetype>(kAppTitle.size())), text,
                    QMessageBox::Ok, parent);
    if (!informative.isEmpty()) SetPlainInformativeText(box, informative);
    ReserveWidth(box);
    box.exec();
}

}  // namespace

void ShowMessage(const QString& text) { ShowBox(QMessageBox::NoIcon, text); }

void ShowMessage(const QString& text, const QString& informative, QWidget* parent) {
    ShowBox(QMessageBox::NoIcon, text, informative, parent);
}

void ShowErrorMessage(const std::exception& error) {
    try {
        ShowBox(QMessageBox::Critical, QString::fromLocal8Bit(error.what()));
    } catch (...) {
        // Nothing is left to report with; the program goes on.
    }
}

}  // namespace morvane
