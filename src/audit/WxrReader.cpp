/*
 * Streams a WordPress export through libxml2's pull reader and gives out its items one by one.
 * Both entry points open the file, move to the root element and put it to the same test;
 * IsWordPressExport stops there, while ReadWordPressExport goes on to the items. Parser errors
 * arrive through a callback that writes into a string owned by the entry point, so that string has
 * to be checked as well as the reader's return codes.
 */
#include "audit/WxrReader.h"

#include <libxml/xmlreader.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "audit/AuditError.h"

namespace morvane::audit {
namespace {

constexpr std::string_view kContentNamespace = "http://purl.org/rss/1.0/modules/content/";

struct ReaderDeleter {
    void operator()(xmlTextReader* reader) const { xmlFreeTextReader(reader); }
};
using Reader = std::unique_ptr<xmlTextReader, ReaderDeleter>;

std::string_view View(const xmlChar* text) {
    return text == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(text));
}

// Keeps the first error the parser reports, instead of its default print to standard error.
void KeepFirstError(void* first, xmlErrorPtr error) {
    // A non-empty string doubles as the mark that an error is already held, so later ones are
    // dropped.
    auto* message = static_cast<std::string*>(first);
    if (!message->empty() || error == nullptr) return;
    *message = error->message != nullptr ? error->message : "XML error";
    while (!message->empty() && message->back() == '\n') message->pop_back();
    *message += " (line " + std::to_string(error->line) + ")";
}

// NONET: never fetch anything; no NOENT or DTDLOAD, so no entity is substituted or loaded.
Reader Open(const std::string& path, std::string& firstError) {
    Reader reader(xmlReaderForFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!reader) throw AuditError("cannot open the file");
    // The reader keeps this pointer, so the caller's string must outlive it. Both callers declare
    // the string first, and the reader is therefore destroyed before it.
    xmlTextReaderSetStructuredErrorHandler(reader.get(), KeepFirstError, &firstError);
    return reader;
}

// Namespace declarations are met among the attributes. Only the start of the address is compared,
// so whatever follows "export/" does not matter.
bool DeclaresWordPressExport(xmlTextReader* reader) {
    bool found = false;
    while (!found && xmlTextReaderMoveToNextAttribute(reader) == 1) {
        const std::string_view value = View(xmlTextReaderConstValue(reader));
        found = xmlTextReaderIsNamespaceDecl(reader) == 1 &&
                (value.starts_with("http://wordpress.org/export/") || value.starts_with("https://wordpress.org/export/"));
    }
    // Goes back from the attribute to its element, so the caller finds the reader where it left
    // it.
    xmlTextReaderMoveToElement(reader);
    return found;
}

// Moves to the root element; false when there is none.
bool ToRoot(xmlTextReader* reader) {
    while (xmlTextReaderRead(reader) == 1) {
        if (xmlTextReaderNodeType(reader) == XML_READER_TYPE_ELEMENT) return true;
    }
    return false;
}

bool IsExportRoot(xmlTextReader* reader) {
    return View(xmlTextReaderConstLocalName(reader)) == "rss" && xmlTextReaderConstNamespaceUri(reader) == nullptr &&
           DeclaresWordPressExport(reader);
}

// The character data of the element the reader stands on, up to its end tag; CDATA included.
std::string ElementText(xmlTextReader* reader) {
    std::string text;
    // An element such as <title/> gets no end-tag node; reading on would swallow the sibling after
    // it.
    if (xmlTextReaderIsEmptyElement(reader) == 1) return text;
    const int depth = xmlTextReaderDepth(reader);
    // An end tag has the depth of its start tag, so the loop ends with the reader on the element's
    // own end tag. Text inside nested elements is deeper and is collected too.
    while (xmlTextReaderRead(reader) == 1 && xmlTextReaderDepth(reader) > depth) {
        const int type = xmlTextReaderNodeType(reader);
        if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
            type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE || type == XML_READER_TYPE_WHITESPACE) {
            text += View(xmlTextReaderConstValue(reader));
        }
    }
    return text;
}

// Reads one item's fields; the reader stands on the item's start tag.
WxrPost ReadItem(xmlTextReader* reader) {
    WxrPost post;
    if (xmlTextReaderIsEmptyElement(reader) == 1) return post;
    const int depth = xmlTextReaderDepth(reader);
    while (xmlTextReaderRead(reader) == 1 && xmlTextReaderDepth(reader) > depth) {
        // Only direct children count: for an item at depth 2, a title at depth 3 is taken and one
        // at depth 4 passed over. A repeated field replaces the earlier one.
        if (xmlTextReaderNodeType(reader) != XML_READER_TYPE_ELEMENT || xmlTextReaderDepth(reader) != depth + 1) continue;
        const std::string_view name = View(xmlTextReaderConstLocalName(reader));
        const std::string_view space = View(xmlTextReaderConstNamespaceUri(reader));
        if (space.empty() && name == "title") {
            post.Title = ElementText(reader);
        } else if (space.empty() && name == "link") {
            post.Link = ElementText(reader);
        } else if (space == kContentNamespace && name == "encoded") {
            // Must come before ElementText, which moves the reader off the start tag. xmlGetLineNo
            // gives -1 when it knows no line, and max turns that into 1.
            post.Line = static_cast<std::size_t>(std::max(1L, xmlGetLineNo(xmlTextReaderCurrentNode(reader))));
            post.Content = ElementText(reader);
        }
    }
    return post;
}

}  // namespace

bool IsWordPressExport(const std::string& path) {
    std::string error;
    const Reader reader = Open(path, error);
    // XML that breaks off before its root gives false, while a file that cannot be opened throws
    // from Open.
    return ToRoot(reader.get()) && IsExportRoot(reader.get());
}

void ReadWordPressExport(const std::string& path, const std::function<void(WxrPost&&)>& post) {
    std::string error;
    const Reader reader = Open(path, error);
    if (!ToRoot(reader.get()) || !IsExportRoot(reader.get())) {
        // A parse error met on the way to the root says more than the general message, so it goes
        // first.
        throw AuditError(error.empty() ? "not a WordPress export" : error);
    }
    int status = 1;
    while ((status = xmlTextReaderRead(reader.get())) == 1) {
        if (xmlTextReaderNodeType(reader.get()) == XML_READER_TYPE_ELEMENT &&
            View(xmlTextReaderConstLocalName(reader.get())) == "item" &&
            xmlTextReaderConstNamespaceUri(reader.get()) == nullptr) {
            WxrPost item = ReadItem(reader.get());
            if (!error.empty()) break;  // an item cut short by an error is not handed on
            post(std::move(item));
        }
    }
    // The loop ends at the end of input (0), on a reader failure (-1) or by the break above, which
    // leaves status at 1; hence both tests.
    if (status < 0 || !error.empty()) throw AuditError(error.empty() ? "XML error" : error);
}

}  // namespace morvane::audit
