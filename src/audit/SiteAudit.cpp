/*
 * Reads files into lists of anchors, then looks up their addresses and judges each anchor by the
 * result. All reading comes first, so an address shared by several files is looked up once and its
 * outcome handed to every anchor that uses it. One progress state is updated through both stages
 * and reported after each step.
 */
#include "audit/SiteAudit.h"

#include <unordered_map>

#include "audit/AuditError.h"
#include "audit/HtmlAnchors.h"
#include "audit/WxrReader.h"
#include "lookup/DestinationLookup.h"

namespace morvane::audit {
namespace {

void AddPage(AuditedFile& file, std::string_view html, bool allLinks, std::optional<std::size_t> post,
             std::size_t firstLine) {
    PageAnchors page = FindAnchors(html, allLinks);
    file.OtherLinks += page.OtherLinks;
    for (FoundAnchor& anchor : page.Anchors) {
        anchor.Line += firstLine - 1;
        if (post) anchor.StatusBytes.reset();  // an export is never rewritten
        // Broken only holds the place until LookUp judges the anchor.
        file.Anchors.push_back(AuditedAnchor{std::move(anchor), post, Verdict::Broken, {}, {}});
    }
}

// "scheme://" at the start: the runner looks such an address up on its own, with a fresh client.
bool IsAbsolute(std::string_view address) {
    const std::size_t colon = address.find("://");
    if (colon == 0 || colon == std::string_view::npos) return false;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = address[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return false;
    }
    return true;
}

// Locates an anchor by its indexes in the file list, which keeps its size and order throughout
// LookUp.
struct AnchorRef {
    std::size_t File;
    std::size_t Anchor;
};

}  // namespace

// Turns a failure into the file's Error instead of letting it end the run. Posts and anchors
// gathered before the failure stay in the result, and those anchors are looked up like the rest.
AuditedFile SiteAudit::Read(const InputFile& input) const {
    AuditedFile file{input, {}, {}, {}, {}, 0};
    try {
        if (input.Kind == InputKind::WordPressExport) {
            ReadWordPressExport(input.Path, [&](WxrPost&& post) {
                // The post is added first, so that its index, size() - 1, is there for its anchors
                // to refer to.
                file.Posts.push_back({std::move(post.Title), std::move(post.Link)});
                AddPage(file, post.Content, m_settings.AllLinks, file.Posts.size() - 1, post.Line);
            });
        } else {
            const std::string html = ReadPage(input.Path, &file.Stamp);
            AddPage(file, html, m_settings.AllLinks, std::nullopt, 1);
        }
    } catch (const AuditError& e) {
        file.Error = e.what();
    } catch (const std::bad_alloc&) {
        file.Error = "out of memory";
    }
    return file;
}

void SiteAudit::Report() const {
    if (m_progress) m_progress(m_state);
}

std::vector<AuditedFile> SiteAudit::Run(const std::vector<InputFile>& inputs) {
    std::vector<AuditedFile> files;
    files.reserve(inputs.size());
    for (const InputFile& input : inputs) {
        files.push_back(Read(input));
        ++m_state.FilesRead;
        Report();
    }
    LookUp(files);
    return files;
}

// Groups anchors by address, then runs the lookups and spreads each outcome over its group.
// `addresses` and `users` grow together, so one index serves both.
void SiteAudit::LookUp(std::vector<AuditedFile>& files) {
    std::vector<std::string> addresses;  // distinct, in order of first use
    std::unordered_map<std::string, std::size_t> index;
    std::vector<std::vector<AnchorRef>> users;
    for (std::size_t f = 0; f < files.size(); ++f) {
        for (std::size_t a = 0; a < files[f].Anchors.size(); ++a) {
            AuditedAnchor& anchor = files[f].Anchors[a];
            if (!IsAbsolute(anchor.Anchor.Address)) {
                anchor.Failure = std::make_exception_ptr(LookupFailure("not an absolute address", FailureCause::Address));
                anchor.Judged = Judge(anchor.Anchor, std::nullopt);
                continue;
            }
            // The size before adding is the new address's index: x, y, x gives 0, 1, 0, and the
            // third anchor joins the first one's users.
            const auto [it, added] = index.try_emplace(anchor.Anchor.Address, addresses.size());
            if (added) addresses.push_back(anchor.Anchor.Address), users.emplace_back();
            users[it->second].push_back({f, a});
        }
    }
    // The map's own copies of the addresses are no longer needed once grouping is done.
    index.clear();
    m_state.Addresses = addresses.size();
    Report();
    std::size_t next = 0;
    // The first callback hands out addresses until none are left, the second takes outcomes. Both
    // work on locals of this function by reference, and outcome.Index must be the position at
    // which the address was handed out.
    LookupRunner(m_settings.Lookup).Run(
        [&]() -> std::optional<std::string> {
            if (next == addresses.size()) return std::nullopt;
            return addresses[next++];
        },
        [&](LookupOutcome&& outcome) {
            for (const AnchorRef& ref : users[outcome.Index]) {
                AuditedAnchor& anchor = files[ref.File].Anchors[ref.Anchor];
                anchor.Destination = outcome.Destination;
                anchor.Failure = outcome.Failure;
                anchor.Judged = Judge(anchor.Anchor, anchor.Destination);
                // Adds 1 when the comparison holds and 0 otherwise, so an address used by three
                // moved anchors adds 3 here but only 1 to LookedUp.
                m_state.Moved += anchor.Judged == Verdict::Moved;
                m_state.Broken += anchor.Judged == Verdict::Broken;
            }
            ++m_state.LookedUp;
            Report();
        });
}

}  // namespace morvane::audit
