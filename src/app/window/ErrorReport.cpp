#include "app/window/ErrorReport.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <QString>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>

#include "app/AppTitle.h"

namespace morvane {
namespace {

// What a window manager's title bar adds to the title's own width: the window icon, its buttons
// and their padding. Qt reserves only 50 pixels for them, so the title ended in "…".
constexpr int kTitleBarExtra = 160;

// Qt wraps the informative line at the box's width, which its short text keeps narrow. A line up
// to the wider width (or half a small screen) stands in one row; a longer one wraps within the
// narrower width, at phrases where it can.
constexpr int kOneRowWidth = 640;
constexpr int kInformativeWidth = 400;

// Where the informative line may wrap without splitting a phrase: behind a full stop, a comma, a
// closing bracket or a particle that ends a Japanese phrase (bunsetsu), and at a space.
bool EndsPhrase(QChar c) {
    static const QString kEnds = QStringLiteral("。、）」.,はがをにでとのもへ");
    return kEnds.contains(c) || c.isSpace();
}

// The lines that `text` wraps into at `width` in `font`, as a label wraps it.
QStringList WrappedLines(const QString& text, const QFont& font, int width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines.append(text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines;
}

bool StartsPhrase(QChar c) { return c == u'「' || c == u'（'; }

bool WrapsAtPhrases(const QStringList& lines) {
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].isEmpty() || lines[i + 1].isEmpty()) return false;
        if (!EndsPhrase(lines[i].back()) && !StartsPhrase(lines[i + 1].front())) return false;
    }
    return true;
}

// The width of the line when it fits in `oneRow`. Else the narrowest width up to `limit` at which
// it wraps only between phrases, in at most one row more than the limit needs; where no such
// width exists, the width that makes its rows even, so the last one never holds a character or
// two alone.
int PhraseWidth(const QString& text, const QFont& font, int oneRow, int limit) {
    const QFontMetrics metrics(font);
    const int whole = metrics.horizontalAdvance(text) + 1;
    if (whole <= oneRow) return whole;
    const qsizetype fewest = WrappedLines(text, font, limit).size();
    for (qsizetype end = 1; end < text.size(); ++end) {
        if (!EndsPhrase(text[end - 1]) && !StartsPhrase(text[end])) continue;
        const int width = metrics.horizontalAdvance(text.left(end)) + 1;
        if (width > limit) break;
        const QStringList lines = WrappedLines(text, font, width);
        if (lines.size() <= fewest + 1 && WrapsAtPhrases(lines)) return width;
    }
    const auto rows = static_cast<int>(fewest);
    return std::min(limit, (whole + rows - 1) / rows + metrics.averageCharWidth() * 2);
}

QLabel* InformativeLabel(const QMessageBox& box) {
    for (QLabel* label : box.findChildren<QLabel*>()) {
        if (label->text() == box.informativeText()) return label;
    }
    return nullptr;
}

// A spacer in the button row that the box's own sizing then counts; the title is drawn in bold.
void ReserveWidth(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr) return;
    QFont bold = box.font();
    bold.setBold(true);
    int width = QFontMetrics(bold).horizontalAdvance(box.windowTitle()) + kTitleBarExtra;
    if (QLabel* label = box.informativeText().isEmpty() ? nullptr : InformativeLabel(box)) {
        const int half = box.screen()->availableGeometry().width() / 2;
        // The label keeps this width however wide the title makes the box.
        label->setFixedWidth(PhraseWidth(box.informativeText(), label->font(), std::min(kOneRowWidth, half),
                                         std::min(kInformativeWidth, half)));
        width = std::max(width, label->width());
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
