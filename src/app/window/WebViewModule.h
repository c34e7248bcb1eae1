#pragma once

class QUrl;
class QWidget;

namespace morvane {

// The web engine lives in its own module, libmorvane_webview.so, installed in the folder
// ../lib/morvane/modules relative to the program's folder, so that a start does not pay for loading it.

// Loads the module (once per process) and creates a browser widget as a child of `parent`.
// Returns nullptr when the module cannot be loaded or the engine's installation is incomplete
// (its helper program or resources missing; a line on standard error says which).
[[nodiscard]] QWidget* CreateWebView(QWidget* parent);

// A plain navigation of a browser made by CreateWebView: no flags, frame, post data or headers.
void NavigateWebView(QWidget* browser, const QUrl& address);

}  // namespace morvane
