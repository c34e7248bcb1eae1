// Today's form of the line, loaded as a whole page into Qt WebEngine: every attribute must read
// back with getAttribute as the field it came from, the text as the link text (with "A*" and "a*"
// as Å and å), and the page must hold the line's elements and attributes and nothing else.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>
#include <QWebEnginePage>
#include <map>
#include <optional>
#include <string>

#include "link/LinkComposer.h"

namespace morvane {
namespace {

using Attributes = std::map<QString, QString>;

struct Element {
    QString tag, parent;
    Attributes attributes;
    bool operator==(const Element&) const = default;
};

struct Page {
    std::vector<Element> elements;  // document order, the html, head and body the parser adds included
    QString bodyText;
    int bodyNodes = 0;
};

std::ostream& operator<<(std::ostream& out, const Element& e) {
    out << e.tag.toStdString() << " in " << e.parent.toStdString() << " {";
    for (const auto& [name, value] : e.attributes)
        out << ' ' << name.toStdString() << "=[" << value.toStdString() << ']';
    return out << " }";
}

// Every element with every attribute, read with getAttribute, and the text of the body.
constexpr const char* kReadBack = R"(JSON.stringify({
    elements: Array.from(document.querySelectorAll('*'), e => ({
        tag: e.tagName, parent: e.parentElement ? e.parentElement.tagName : '',
        attributes: Object.fromEntries(e.getAttributeNames().map(n => [n, e.getAttribute(n)])) })),
    bodyText: document.body.textContent, bodyNodes: document.body.childNodes.length }))";

// Runs the event loop until `done` or a generous time limit; false when the limit ran out.
template <typename Done>
bool WaitFor(Done done) {
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(30000);
    while (!done() && limit.isActive()) loop.processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

Element ElementFrom(const QJsonObject& json) {
    Element e{json["tag"].toString(), json["parent"].toString(), {}};
    const QJsonObject attributes = json["attributes"].toObject();
    for (auto it = attributes.begin(); it != attributes.end(); ++it) e.attributes[it.key()] = it.value().toString();
    return e;
}

// Loads `line` as the whole document, bytes as they are, and reads it back.
std::optional<Page> Load(QWebEnginePage& page, const std::string& line) {
    bool loaded = false;
    const auto connection = QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
    page.setContent(QByteArray(line.data(), static_cast<qsizetype>(line.size())), "text/html;charset=UTF-8",
                    QUrl("http://page.invalid/"));
    const bool finished = WaitFor([&] { return loaded; });
    QObject::disconnect(connection);
    if (!finished) return std::nullopt;
    std::optional<QString> json;
    page.runJavaScript(QString::fromLatin1(kReadBack), [&](const QVariant& result) { json = result.toString(); });
    if (!WaitFor([&] { return json.has_value(); })) return std::nullopt;
    const QJsonObject read = QJsonDocument::fromJson(json->toUtf8()).object();
    Page result{{}, read["bodyText"].toString(), read["bodyNodes"].toInt()};
    for (const QJsonValue& e : read["elements"].toArray()) result.elements.push_back(ElementFrom(e.toObject()));
    return result;
}

QString Utf8(std::string_view bytes) { return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())); }

// What a browser shows for a link text: enc_esc's "A*" and "a*" are the entities of Å and å.
QString ShownText(std::string_view content) {
    return Utf8(content)
        .replace(QStringLiteral("A*"), QStringLiteral("Å"))
        .replace(QStringLiteral("a*"), QStringLiteral("å"));
}

// The page that today's form must make of `request`: the parser's html, head and body, the anchor
// in the body, and for an image link the image in the anchor.
std::vector<Element> Expected(const LinkRequest& r) {
    Attributes anchor{{"href", Utf8(r.AffiliateAddress)}, {"target", "_blank"}, {"rel", "sponsored noopener"}};
    if (!r.StatusText.empty()) anchor["title"] = Utf8(r.StatusText);
    std::vector<Element> elements{{"HTML", "", {}}, {"HEAD", "HTML", {}}, {"BODY", "HTML", {}}, {"A", "BODY", anchor}};
    if (r.Kind == LinkType::Image) {
        const std::string& alt = r.StatusText.empty() ? r.AffiliateAddress : r.StatusText;
        elements.push_back({"IMG", "A", {{"src", Utf8(r.Content)}, {"alt", Utf8(alt)}}});
    }
    return elements;
}

struct Case {
    int line;
    LinkRequest request;
};

LinkRequest Today(std::string address, std::string status, LinkType kind, std::string content) {
    return {std::move(address), std::move(status), kind, std::move(content), LinkForm::Today};
}

class LinkInBrowser : public ::testing::Test {
protected:
    QWebEnginePage m_page;
};

TEST_F(LinkInBrowser, TodaysFormReadsBackAsTheFieldsAndNothingElse) {
    const std::string odd = "\t\x01\x7f \xc2\xa0\xc2\x85\xe2\x80\xa8\xef\xbb\xbf\xf0\x9f\x98\x80 \\";
    const Case cases[] = {
        {__LINE__, Today("http://aff.example/?a=1&b=2", "http://shop.example/商品?x=1&y=2", LinkType::Text, "買う")},
        {__LINE__, Today("http://aff.example/?a=1&b=2", "http://shop.example/商品?x=1&y=2", LinkType::Image,
                         "http://img.example/i.png?w=1&h=2")},
        {__LINE__, Today("http://a/\"x\"'y'<z>", "it's \"quoted\" <b>bold</b> & more", LinkType::Text,
                         "1<2 & \"q\" 'a' A* a* A** *")},
        {__LINE__, Today("h\"><script>x()</script>", "\" onmouseover=\"x()", LinkType::Image, "\" onerror=\"x()")},
        {__LINE__, Today("a", "</a><img src=x onerror=y>", LinkType::Text, "</a><script>y()</script>")},
        {__LINE__, Today("a?x=&amp;&lt;&#10;", "&amp; &lt; &#10; &Aring; &", LinkType::Text, "&amp; &#13;")},
        {__LINE__, Today("a\r\nb", "line1\r\nline2\rline3\n", LinkType::Text, "x\r\ny\rz\n")},
        {__LINE__, Today("a\r\nb", "line1\r\nline2", LinkType::Image, "i\r\n.png")},
        {__LINE__, Today(odd, odd, LinkType::Text, odd)},
        {__LINE__, Today(odd, odd, LinkType::Image, odd)},
        {__LINE__, Today("a&b", "", LinkType::Image, "")},
        {__LINE__, Today(" ", "", LinkType::Text, "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string line = ComposeLink(c.request);
        const std::optional<Page> page = Load(m_page, line);
        ASSERT_TRUE(page) << "the engine did not load or answer in time: " << line;
        EXPECT_EQ(page->elements, Expected(c.request)) << line;
        EXPECT_EQ(page->bodyNodes, 1) << line;
        if (c.request.Kind == LinkType::Text) {
            EXPECT_EQ(page->bodyText, ShownText(c.request.Content)) << line;
        }
    }
}

// The classic form keeps its own escaping; a hostile status text or address must still not add an
// element or attribute to the page.
TEST_F(LinkInBrowser, ClassicFormHoldsOnlyItsOwnElementsAndAttributes) {
    for (const LinkType kind : {LinkType::Text, LinkType::Image}) {
        const std::string line = ComposeLink({"h\" onclick=\"x()", "'\" onfocus=\"x()\\", kind, "\" onerror=\"x()"});
        const std::optional<Page> page = Load(m_page, line);
        ASSERT_TRUE(page) << line;
        ASSERT_GE(page->elements.size(), 4u) << line;
        std::vector<QString> names;
        for (const auto& [name, value] : page->elements[3].attributes) names.push_back(name);
        EXPECT_EQ(names, (std::vector<QString>{"href", "onmouseout", "onmouseover", "target"})) << line;
        EXPECT_EQ(page->elements.size(), kind == LinkType::Image ? 5u : 4u) << line;
        if (kind == LinkType::Image) {
            EXPECT_EQ(page->elements[4].tag, "IMG");
            EXPECT_EQ(page->elements[4].attributes.size(), 2u) << line;
        }
    }
}

// Chromium cannot run sandboxed as root, and the test needs no GPU: as the window's web panel.
void PrepareEngine() {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --disable-gpu";
    if (geteuid() == 0) flags += " --no-sandbox";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
}

}  // namespace
}  // namespace morvane

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    morvane::PrepareEngine();
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
