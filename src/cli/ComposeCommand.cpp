#include <iostream>

#include "cli/Args.h"
#include "cli/Commands.h"
#include "cli/LinkFormOption.h"
#include "cli/Output.h"
#include "link/LinkComposer.h"

namespace morvane::cli {
namespace {

constexpr std::string_view kUsage =
    "usage: morvane-cli compose --address ADDRESS [--status TEXT] [--form FORM]\n"
    "                           (--text TEXT | --image ADDRESS)\n"
    "\n"
    "Prints one line of anchor markup that leads to ADDRESS, opens it in a new\n"
    "window and shows TEXT in the browser's status bar while the mouse rests on it.\n"
    "The link shows --text (escaped for HTML) or the image at --image. Arguments\n"
    "are taken as bytes, unchanged.\n"
    "  --form FORM  classic (the default): the status bar set by onMouseOver and\n"
    "               onMouseOut; today: TEXT as the link's title,\n"
    "               rel=\"sponsored noopener\", an image's alt, for the browsers of\n"
    "               today, which no longer let a page write the status bar\n"
    "Exit status: 0 on success, 1 when the address is empty or the output\n"
    "unwritable, 2 for a usage error.\n";

void SetContent(LinkRequest& request, bool& haveContent, LinkType kind, std::string content) {
    if (haveContent) throw UsageError("give one of --text and --image, once");
    request.Kind = kind;
    request.Content = std::move(content);
    haveContent = true;
}

LinkRequest ParseRequest(std::span<char* const> args) {
    LinkRequest request;
    bool haveAddress = false, haveContent = false;
    const Option options[] = {
        {"address", '\0', true,
         [&](std::string_view v) {
             request.AffiliateAddress = v;
             haveAddress = true;
         }},
        {"status", '\0', true, [&](std::string_view v) { request.StatusText = v; }},
        {"text", '\0', true,
         [&](std::string_view v) { SetContent(request, haveContent, LinkType::Text, std::string(v)); }},
        {"image", '\0', true,
         [&](std::string_view v) { SetContent(request, haveContent, LinkType::Image, std::string(v)); }},
        FormOption(request.Form),
    };
    ExpectAtMost(ParseArguments(args, options), 0);
    if (!haveAddress) throw UsageError("--address is required");
    if (!haveContent) throw UsageError("one of --text and --image is required");
    return request;
}

int RunCompose(std::span<char* const> args) {
    const LinkRequest request = ParseRequest(args);
    if (request.AffiliateAddress.empty()) {
        std::cerr << "morvane-cli: the address is empty\n";
        return 1;
    }
    WriteOut(ComposeLink(request) + '\n');
    return 0;
}

}  // namespace

const Command kComposeCommand{"compose", "print the markup of one link", kUsage, RunCompose};

}  // namespace morvane::cli
