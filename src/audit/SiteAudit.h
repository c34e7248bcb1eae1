#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "audit/FoundAnchor.h"
#include "audit/InputFiles.h"
#include "audit/PageFile.h"
#include "audit/Verdict.h"
#include "lookup/LookupRunner.h"

namespace morvane::audit {

struct AuditSettings {
    RunnerOptions Lookup;   // https, meta refresh, limits, jobs
    bool AllLinks = false;  // look up every other http/https anchor too
};

// A post of a WordPress export, by which its anchors are reported.
struct PostName {
    std::string Title;
    std::string Link;
};

struct AuditedAnchor {
    FoundAnchor Anchor;               // Line counts in the file itself (for an export: in the export)
    std::optional<std::size_t> Post;  // index into AuditedFile::Posts, for an export
    Verdict Judged = Verdict::Broken;
    std::optional<std::string> Destination;  // where the address ends today; none on failure
    std::exception_ptr Failure;              // LookupFailure or AddressTextError when the lookup failed
};

struct AuditedFile {
    InputFile Input;
    std::optional<std::string> Error;  // why it could not be read or parsed (an export: after the posts read)
    FileStamp Stamp;                   // as read, for a page
    std::vector<PostName> Posts;
    std::vector<AuditedAnchor> Anchors;  // in file order
    std::size_t OtherLinks = 0;
};

// How far a run has come, reported after each file and each lookup.
struct AuditProgress {
    std::size_t FilesRead = 0;
    std::size_t Addresses = 0;  // distinct addresses to look up
    std::size_t LookedUp = 0;
    std::size_t Moved = 0;   // anchors judged so
    std::size_t Broken = 0;  // anchors judged so
};

// Audits the files: reads each in turn (only one file's bytes held at a time; an export one post
// at a time), finds the anchors, looks up each distinct address once through LookupRunner (each
// address its own group, so a fresh visitor where the runner gives groups their own client),
// and judges every anchor. An address that is not absolute ("scheme://...") is not looked up:
// its anchors are Broken with a LookupFailure of cause Address. A file that cannot be read is
// kept with its Error, and the others go on.
//
//   SiteAudit(settings).Run({{"a.html", InputKind::Html}})[0].Anchors[0].Judged == Verdict::Moved
class SiteAudit {
public:
    explicit SiteAudit(AuditSettings settings) : m_settings(std::move(settings)) {}

    void SetProgress(std::function<void(const AuditProgress&)> progress) { m_progress = std::move(progress); }

    [[nodiscard]] std::vector<AuditedFile> Run(const std::vector<InputFile>& inputs);

private:
    AuditedFile Read(const InputFile& input) const;
    void LookUp(std::vector<AuditedFile>& files);
    void Report() const;

    AuditSettings m_settings;
    std::function<void(const AuditProgress&)> m_progress;
    AuditProgress m_state;
};

}  // namespace morvane::audit
