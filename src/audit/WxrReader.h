#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace morvane::audit {

// One item of a WordPress export, as far as the audit needs it.
struct WxrPost {
    std::string Title;    // the item's title, character data as the XML holds it
    std::string Link;     // the item's link
    std::string Content;  // content:encoded: the post's HTML
    std::size_t Line = 1;  // of the content:encoded start tag in the export, from 1
};

// True when the file at `path` is XML whose root element is rss and declares a namespace of
// WordPress's export ("http://wordpress.org/export/..."). Reads only up to the root's start tag.
[[nodiscard]] bool IsWordPressExport(const std::string& path);

// Reads the export at `path` with a streaming reader and hands each item to `post`, in order,
// once its end tag is read; only one item is held at a time, so an export of any size is read in
// memory bounded by its largest item. No external entity, DTD or network access. Throws
// AuditError for a file that cannot be opened, is not a WordPress export, or breaks off with an
// XML error (the items handed on before the error stay handed on).
//
//   ReadWordPressExport("site.xml", [](WxrPost&& p) { audit(p.Content); });
void ReadWordPressExport(const std::string& path, const std::function<void(WxrPost&&)>& post);

}  // namespace morvane::audit
