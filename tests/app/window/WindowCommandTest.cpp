// Generate, copy and clear, driven through the window's buttons.
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <string>

#include "WindowFixture.h"
#include "link/LinkComposer.h"

namespace morvane::test {
namespace {

// No command here shows a box. One that opens would block a click in its exec() for ever, so a
// poll closes it and fails the test instead.
class WindowCommandTest : public WindowTest {
protected:
    // The timer also fires inside a box's own event loop, which is what lets it end an exec() that
    // the test is still waiting in. The timer is its own context object, so the connection ends
    // with it.
    WindowCommandTest() {
        QObject::connect(&m_unexpectedBoxes, &QTimer::timeout, &m_unexpectedBoxes, [] {
            QWidget* box = QApplication::activeModalWidget();
            if (box == nullptr) return;
            ADD_FAILURE() << "a box opened: " << box->windowTitle().toStdString();
            if (auto* dialog = qobject_cast<QDialog*>(box)) {
                // Rejecting makes a dialog's exec() return; a modal widget of another class can
                // only be closed.
                dialog->reject();
            } else {
                box->close();
            }
        });
        m_unexpectedBoxes.start(50);
    }

private:
    // A member, so the poll runs from the fixture's construction until its destruction and covers
    // the whole test body.
    QTimer m_unexpectedBoxes;
};

std::string Bytes(const QString& text) { return text.toStdString(); }

// Builds the expected request without the window, so a field that the window mixes up or alters
// gives a different line.
LinkRequest Request(std::string address, std::string status, LinkType kind, std::string content) {
    LinkRequest r;
    r.AffiliateAddress = std::move(address);
    r.StatusText = std::move(status);
    r.Kind = kind;
    r.Content = std::move(content);
    return r;
}

// The memo starts with text, so an empty memo afterwards shows that bMake removed it. The other
// fields are filled to show that an empty e1 is enough by itself to give no line.
TEST_F(WindowCommandTest, GenerateWithEmptyAffiliateAddressLeavesTheMemoEmpty) {
    Memo()->setPlainText(QStringLiteral("an earlier line"));
    Type("e2", QStringLiteral("http://shop.example/"));
    Type("e3", QStringLiteral("Shop"));
    Find<QRadioButton>("r2")->setChecked(true);
    Click("bMake");
    EXPECT_TRUE(Memo()->toPlainText().isEmpty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

struct GenerateCase {
    int line;
    QString e1, e2, e3;
    bool image;
};

// The expected line comes from ComposeLink itself, so this checks the hand-over from the fields,
// not the form of the line. Outer spaces, quotes, markup characters and Japanese text would show
// any trimming or conversion on the way.
TEST_F(WindowCommandTest, GenerateHandsEveryFieldUnchangedToTheComposer) {
    const GenerateCase cases[] = {
        {__LINE__, " ", "", "", false},  // a space is not empty
        {__LINE__, "http://aff.example/?id=1&x=2", "http://shop.example/", "Shop <A&B>", false},
        {__LINE__, "http://aff.example/a", "", "http://img.example/b.png", true},
        {__LINE__, "  http://aff.example/  ", "  it's \"quoted\"  ", "  日本語のリンク  ", false},
        {__LINE__, "http://aff.example/日本", "ステータス", "画像.png", true},
    };
    for (const GenerateCase& c : cases) {
        SCOPED_TRACE(c.line);
        Edit("e1")->setText(c.e1);
        Edit("e2")->setText(c.e2);
        Edit("e3")->setText(c.e3);
        Find<QRadioButton>(c.image ? "r2" : "r1")->setChecked(true);
        Click("bMake");
        const std::string want =
            ComposeLink(Request(Bytes(c.e1), Bytes(c.e2), c.image ? LinkType::Image : LinkType::Text, Bytes(c.e3)));
        // Two empty strings would compare equal and prove nothing, so each case must give a line.
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(Bytes(Memo()->toPlainText()), want);
    }
}

// No radio button is set here: the expected line relies on text being the kind a new window starts
// with.
TEST_F(WindowCommandTest, GeneratingTwiceKeepsOnlyTheSecondLine) {
    Edit("e1")->setText(QStringLiteral("http://a.example/"));
    Edit("e3")->setText(QStringLiteral("first"));
    Click("bMake");
    Edit("e3")->setText(QStringLiteral("second"));
    Click("bMake");
    const QString text = Memo()->toPlainText();
    EXPECT_FALSE(text.contains(QStringLiteral("first")));
    EXPECT_EQ(text.count(QStringLiteral("<A ")), 1);
    // A line appended instead of replaced would make a second block.
    EXPECT_EQ(Memo()->document()->blockCount(), 1);
    EXPECT_EQ(Bytes(text), ComposeLink(Request("http://a.example/", "", LinkType::Text, "second")));
}

TEST_F(WindowCommandTest, CopyPutsTheWholeMemoOnTheClipboard) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Old clipboard text makes the first copy meaningful: an empty memo must overwrite it, not
    // leave it there.
    clipboard->setText(QStringLiteral("earlier clipboard text"));
    Click("bClipbord");
    EXPECT_TRUE(clipboard->text().isEmpty());

    Edit("e1")->setText(QStringLiteral("http://a.example/"));
    Edit("e3")->setText(QString(60, QLatin1Char('w')));  // longer than a line of the memo: it wraps
    Click("bMake");
    const QString generated = Memo()->toPlainText();
    Click("bClipbord");
    EXPECT_EQ(clipboard->text(), generated);
    EXPECT_FALSE(clipboard->text().contains(QLatin1Char('\n')));  // wrapping adds no line break

    // From here the memo differs from the generated line, so the copy must follow the edit. Return
    // starts a new block, which is expected on the clipboard as one line feed.
    Memo()->setFocus();
    Memo()->moveCursor(QTextCursor::End);
    QTest::keyClick(Memo(), Qt::Key_Return);
    QTest::keyClicks(Memo(), "edited");
    Click("bClipbord");
    EXPECT_EQ(clipboard->text(), generated + QStringLiteral("\nedited"));
    EXPECT_EQ(clipboard->mimeData()->formats().contains(QStringLiteral("text/plain")), true);
}

struct CopyCase {
    int line;
    QString e2, e3;
};

// The memo shows a no-break space, U+2028 and U+2029 in its own way; the copy is still the line
// that was generated, byte for byte, while the memo is as generating left it.
TEST_F(WindowCommandTest, CopyPutsExactlyTheGeneratedBytesWhileTheMemoIsUnchanged) {
    // Qt's toPlainText() turns a no-break space into a plain space and both separators into line
    // feeds. A copy taken from it would therefore differ from the generated line in these cases.
    const QChar nbsp(0x00A0), lineSeparator(0x2028), paragraphSeparator(0x2029);
    const CopyCase cases[] = {
        {__LINE__, QStringLiteral("http://shop.example/"), QStringLiteral("Shop") + nbsp + QStringLiteral("now")},
        {__LINE__, QString(nbsp) + nbsp, QString(3, nbsp)},
        {__LINE__, QStringLiteral("a") + lineSeparator + QStringLiteral("b"),
         QStringLiteral("c") + paragraphSeparator + QStringLiteral("d")},
        {__LINE__, QStringLiteral("tab\there"), QStringLiteral("&nbsp; ") + nbsp},
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.line);
        Edit("e1")->setText(QStringLiteral("http://aff.example/?") + nbsp);
        Edit("e2")->setText(c.e2);
        Edit("e3")->setText(c.e3);
        Click("bMake");
        Click("bClipbord");
        // The expected bytes are composed from the inputs again and not read from the memo, whose
        // plain text has already lost these characters.
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
                  ComposeLink(Request(Bytes(Edit("e1")->text()), Bytes(c.e2), LinkType::Text, Bytes(c.e3))));
    }
}

// Once edited, the memo is the only source of the text, so two rules meet: no-break spaces
// survive, while block ends and line separators both become line feeds. The wanted copy has
// "edited", a no-break space, a line feed, then "more".
TEST_F(WindowCommandTest, CopyAfterAnEditKeepsNoBreakSpacesAndGivesLineFeeds) {
    const QChar nbsp(0x00A0);
    Edit("e1")->setText(QStringLiteral("http://aff.example/"));
    Edit("e3")->setText(QStringLiteral("Shop") + nbsp + QStringLiteral("now"));
    Click("bMake");
    const std::string generated = ComposeLink(Request("http://aff.example/", "", LinkType::Text, "Shop\xC2\xA0now"));
    Memo()->setFocus();
    Memo()->moveCursor(QTextCursor::End);
    QTest::keyClick(Memo(), Qt::Key_Return);
    QTest::keyClicks(Memo(), QStringLiteral("edited") + nbsp);
    QTest::keyClick(Memo(), Qt::Key_Return, Qt::ShiftModifier);  // a line separator, U+2028
    QTest::keyClicks(Memo(), QStringLiteral("more"));
    Click("bClipbord");
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), generated + "\nedited\xC2\xA0\nmore");

    // Undone back to the generated line, the memo is as generating left it again.
    Memo()->selectAll();
    // The text replaces the selection and the undo stack is not used, so the memo matches again by
    // its content although it has been edited since.
    Memo()->insertPlainText(QString::fromStdString(generated));
    Click("bClipbord");
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), generated);

    // After a clear the copy must be empty, not the line generated before.
    Click("SpeedButton1");
    Click("bClipbord");
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
}

TEST_F(WindowCommandTest, ClearEmptiesTheMemoAndNothingElse) {
    Edit("e1")->setText(QStringLiteral("a"));
    Edit("e2")->setText(QStringLiteral("b"));
    Edit("e3")->setText(QStringLiteral("c"));
    // r2 is not the starting choice, so a clear that reset the buttons would be noticed.
    Find<QRadioButton>("r2")->setChecked(true);
    // Set directly and not through bMake, so clearing is shown to work on text that was never
    // generated.
    Memo()->setPlainText(QStringLiteral("line"));
    Click("SpeedButton1");
    EXPECT_TRUE(Memo()->toPlainText().isEmpty());
    EXPECT_EQ(Edit("e1")->text(), QStringLiteral("a"));
    EXPECT_EQ(Edit("e2")->text(), QStringLiteral("b"));
    EXPECT_EQ(Edit("e3")->text(), QStringLiteral("c"));
    EXPECT_TRUE(Find<QRadioButton>("r2")->isChecked());
}

}  // namespace
}  // namespace morvane::test
