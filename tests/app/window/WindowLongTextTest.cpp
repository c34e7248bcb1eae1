// Text far longer than a line edit's usual 32,767-character limit goes through the window whole:
// typed, pasted, set by the program and put in by the lookup.
#include <QClipboard>
#include <QGuiApplication>
#include <string>

#include "WindowFixture.h"
#include "link/LinkComposer.h"

namespace morvane::test {
namespace {

constexpr int kLength = 100'000;

// `length` characters cycling through `pattern`, so that no prefix equals the whole.
QString Long(const QString& pattern, int length) {
    QString text;
    text.reserve(length);
    while (text.size() < length) text += pattern;
    text.truncate(length);
    return text;
}

TEST_F(WindowTest, EveryFieldTakesTextOfAnyLengthAndTheLineHoldsAllOfIt) {
    const QString address = QStringLiteral("http://aff.example/?q=") + Long(QStringLiteral("a&b=1;"), kLength);
    const QString status = Long(QStringLiteral("ステータス's \"x\" "), kLength);
    const QString content = Long(QStringLiteral("<リンク>&A*a* "), kLength);
    Create(
        std::make_unique<TfrmMorvaneMain>([&status](HttpClient&, std::string_view) { return status.toStdString(); }));

    Edit("e1")->setText(address);  // set by the program
    Edit("e1")->end(false);
    QTest::keyClicks(Edit("e1"), QStringLiteral("xyz"));  // typed after it
    Click("bAuto");                                       // the lookup's result
    QGuiApplication::clipboard()->setText(content);
    Edit("e3")->setFocus();
    QTest::keyClick(Edit("e3"), Qt::Key_V, Qt::ControlModifier);  // pasted
    // Sizes first: comparing the texts themselves would print megabytes on a mismatch.
    ASSERT_EQ(Edit("e1")->text().size(), address.size() + 3);
    ASSERT_EQ(Edit("e2")->text().size(), status.size());
    ASSERT_EQ(Edit("e3")->text().size(), content.size());
    ASSERT_TRUE(Edit("e1")->text() == address + QStringLiteral("xyz"));
    ASSERT_TRUE(Edit("e2")->text() == status);
    ASSERT_TRUE(Edit("e3")->text() == content);

    Click("bMake");
    Click("bClipbord");
    LinkRequest request;
    request.AffiliateAddress = (address + QStringLiteral("xyz")).toStdString();
    request.StatusText = status.toStdString();
    request.Kind = LinkType::Text;
    request.Content = content.toStdString();
    const std::string want = ComposeLink(request);
    const std::string copied = QGuiApplication::clipboard()->text().toStdString();
    EXPECT_EQ(copied.size(), want.size());
    EXPECT_TRUE(copied == want);
}

}  // namespace
}  // namespace morvane::test
