#pragma once

#include "link/LinkComposer.h"

namespace morvane {

// The user's stored choices, all in the one INI file morvane/morvane.conf of the user's
// configuration folder ($XDG_CONFIG_HOME, else ~/.config):
//
//   [lookup]
//   https=true          lookups also follow https addresses
//   meta_refresh=true   lookups also follow a page's meta refresh
//   [link]
//   form=today          the line is built in today's form
//
// Values are read trimmed and in any case; any other value, a missing key, and a missing,
// unreadable or malformed file read as the default (false, classic). Anything but a small regular
// file (a FIFO, a device, a file of more than 64 KiB) is neither read nor written.
struct StoredChoices {
    bool followHttps = false;
    bool followMetaRefresh = false;
    LinkForm form = LinkForm::Classic;
};

[[nodiscard]] StoredChoices ReadStoredChoices();

// Each writes its one choice at once, in place: every other line of the file (groups, keys, the
// user's comments and blank lines) stays byte for byte, and the file is replaced whole, never
// left half written (see IniLine.h). Each throws
// std::runtime_error, naming the file, when the choice cannot be stored.
void StoreFollowHttps(bool follow);
void StoreFollowMetaRefresh(bool follow);
void StoreLinkForm(LinkForm form);

}  // namespace morvane
