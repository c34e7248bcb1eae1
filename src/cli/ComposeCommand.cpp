#include <cstdio>
#include <iostream>

#include "cli/Args.h"
#include "cli/Commands.h"
#include "cli/Output.h"
#include "link/LinkComposer.h"

namespace morvane::cli {
namespace {

constexpr std::string_view kUsage =
    "usage: morvane-cli compose --address ADDRESS [--status TEXT] (--text TEXT | --image ADDRESS)\n"
    "\n"
    "Prints one line of anchor markup that leads to ADDRESS, opens it in a new window and shows\n"
    "TEXT in the browser's status bar while the mouse rests on it. The link shows --text (escaped\n"
    "for HTML) or the image at --image. Arguments are taken as bytes, unchanged.\n"
    "Exit status: 0 on success, 1 when the address is empty or the output unwritable, 2 for a usage\n"
    "error.\n";

LinkRequest ParseRequest(std::span<char* const> args) {
    LinkRequest request;
    bool haveAddress = false, haveContent = false;
    ArgCursor cursor(args);
    while (!cursor.AtEnd()) {
        if (auto v = cursor.TakeOption("--address")) {
            request.AffiliateAddress = std::move(*v);
            haveAddress = true;
        } else if (auto status = cursor.TakeOption("--status")) {
            request.StatusText = std::move(*status);
        } else if (auto text = cursor.TakeOption("--text")) {
            if (haveContent) throw UsageError("give one of --text and --image, once");
            request.Kind = LinkType::Text;
            request.Content = std::move(*text);
            haveContent = true;
        } else if (auto image = cursor.TakeOption("--image")) {
            if (haveContent) throw UsageError("give one of --text and --image, once");
            request.Kind = LinkType::Image;
            request.Content = std::move(*image);
            haveContent = true;
        } else {
            throw UsageError("unexpected argument: " + std::string(cursor.Peek()));
        }
    }
    if (!haveAddress) throw UsageError("--address is required");
    if (!haveContent) throw UsageError("one of --text and --image is required");
    return request;
}

int RunCompose(std::span<char* const> args) {
    const LinkRequest request = ParseRequest(args);
    if (request.AffiliateAddress.empty()) {
        std::cerr << "morvane-cli compose: the address is empty\n";
        return 1;
    }
    WriteOut(ComposeLink(request) + '\n');
    return 0;
}

}  // namespace

const Command kComposeCommand{"compose", "print the markup of one link", kUsage, RunCompose};

}  // namespace morvane::cli
