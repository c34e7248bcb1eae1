/*
 * Turns audited anchors into output text: a line for people, a JSON object, or the totals and
 * their summary line. Nothing here prints, and the strings come back without a line feed, which
 * the caller adds. Text lines pass what they quote through Printable; JSON fields go through
 * EscapeNonUtf8Bytes, because the JSON library's dump throws on bytes that are not UTF-8.
 */
#include "cli/AuditOutput.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "cli/FailureCode.h"
#include "link/NonUtf8Bytes.h"
#include "lookup/HttpText.h"

namespace morvane::cli {
namespace {

using audit::AnchorForm;
using audit::AuditedAnchor;
using audit::AuditedFile;
using audit::Verdict;
using Json = nlohmann::ordered_json;

std::string_view FormName(AnchorForm form) {
    switch (form) {
        case AnchorForm::Classic:
            return "classic";
        case AnchorForm::Today:
            return "today";
        case AnchorForm::Link:
            return "link";
    }
    return "link";
}

std::string Where(const AuditedFile& file, const AuditedAnchor& anchor) {
    return Printable(file.Input.Path) + ':' + std::to_string(anchor.Anchor.Line) + ": ";
}

std::string PostSuffix(const AuditedFile& file, const AuditedAnchor& anchor) {
    if (!anchor.Post) return {};
    // Post is an index into this file's own list, so an anchor must be passed together with the
    // file it came from.
    const audit::PostName& post = file.Posts[*anchor.Post];
    return " (post: " + Printable(post.Title) + " <" + Printable(post.Link) + ">)";
}

std::string VerdictText(const AuditedAnchor& anchor) {
    const std::string address = Printable(anchor.Anchor.Address);
    // Empty when there is none; the cases below either imply a destination or test for one.
    const std::string destination = Printable(anchor.Destination.value_or(""));
    switch (anchor.Judged) {
        case Verdict::Moved:
            return "moved: " + Printable(anchor.Anchor.Status) + " -> " + destination;
        case Verdict::Broken:
            return "broken: " + address + ": " + FailureDescription(anchor.Failure);
        case Verdict::NotAnAddress:
            // The brackets hold "ADDRESS ends at DESTINATION" or, after a failed lookup, "ADDRESS:
            // CAUSE".
            return "not-an-address: " + Printable(anchor.Anchor.Status) + " (" + address +
                   (anchor.Destination ? " ends at " + destination : ": " + FailureDescription(anchor.Failure)) + ")";
        case Verdict::Same:
        case Verdict::Ok:
            break;
    }
    return std::string(audit::VerdictName(anchor.Judged));
}

// Only an absent text becomes null; an empty one stays "".
Json TextOrNull(const std::optional<std::string>& text) {
    return text ? Json(EscapeNonUtf8Bytes(*text)) : Json(nullptr);
}

// Here an empty text means that there is none, as for the error and code of an anchor without a
// failure.
Json NonEmptyOrNull(const std::string& text) { return text.empty() ? Json(nullptr) : Json(EscapeNonUtf8Bytes(text)); }

}  // namespace

std::string AnchorLine(const AuditedFile& file, const AuditedAnchor& anchor) {
    return Where(file, anchor) + VerdictText(anchor) + PostSuffix(file, anchor);
}

std::string AnchorJson(const AuditedFile& file, const AuditedAnchor& anchor) {
    // The ordered type keeps keys as they are first assigned, so the order of these lines is the
    // order in the output.
    Json json;
    json["file"] = EscapeNonUtf8Bytes(file.Input.Path);
    json["line"] = anchor.Anchor.Line;
    json["column"] = anchor.Anchor.Column;
    json["form"] = FormName(anchor.Anchor.Form);
    json["address"] = EscapeNonUtf8Bytes(anchor.Anchor.Address);
    // A Link gets null, while the other forms give their text even when it is empty.
    json["status"] = anchor.Anchor.Form == AnchorForm::Link ? Json(nullptr) : Json(EscapeNonUtf8Bytes(anchor.Anchor.Status));
    json["destination"] = TextOrNull(anchor.Destination);
    json["verdict"] = audit::VerdictName(anchor.Judged);
    json["error"] = NonEmptyOrNull(FailureDescription(anchor.Failure));
    json["code"] = NonEmptyOrNull(FailureCode(anchor.Failure));
    // Set first so that the key is there for anchors without a post too.
    json["post"] = nullptr;
    if (anchor.Post) {
        const audit::PostName& post = file.Posts[*anchor.Post];
        // A braced list of pairs that each begin with a string becomes an object, here with two
        // keys.
        json["post"] = {{"title", EscapeNonUtf8Bytes(post.Title)}, {"link", EscapeNonUtf8Bytes(post.Link)}};
    }
    return json.dump();
}

AuditTotals CountAll(const std::vector<AuditedFile>& files) {
    AuditTotals totals;
    for (const AuditedFile& file : files) {
        // Files that could not be read count as well.
        ++totals.Files;
        totals.OtherLinks += file.OtherLinks;
        for (const AuditedAnchor& anchor : file.Anchors) {
            const bool link = anchor.Anchor.Form == AnchorForm::Link;
            // A bool adds 0 or 1, so each anchor goes into exactly one of Links and Checked. Ok
            // has no counter of its own; a Link whose lookup failed adds to Broken.
            totals.Links += link;
            totals.Checked += !link;
            totals.Same += anchor.Judged == Verdict::Same;
            totals.Moved += anchor.Judged == Verdict::Moved;
            totals.Broken += anchor.Judged == Verdict::Broken;
            totals.NotAnAddress += anchor.Judged == Verdict::NotAnAddress;
        }
    }
    // With 3 checked, 2 links looked up and 5 others, 10 are found, and the summary says "7 other
    // links (2 looked up)".
    totals.Found = totals.Checked + totals.Links + totals.OtherLinks;
    return totals;
}

std::string SummaryLine(const AuditTotals& t, std::chrono::duration<double> elapsed) {
    char seconds[32];
    // The duration counts in seconds, so 1.234 prints as "1.23 s"; snprintf never writes past the
    // buffer.
    std::snprintf(seconds, sizeof seconds, "%.2f s", elapsed.count());
    return "audit: " + std::to_string(t.Files) + " files, " + std::to_string(t.Found) + " anchors found, " +
           std::to_string(t.Checked) + " checked: " + std::to_string(t.Same) + " same, " + std::to_string(t.Moved) +
           " moved, " + std::to_string(t.Broken) + " broken, " + std::to_string(t.NotAnAddress) +
           " not an address; " + std::to_string(t.Links + t.OtherLinks) + " other links (" + std::to_string(t.Links) +
           " looked up); " + seconds;
}

}  // namespace morvane::cli
