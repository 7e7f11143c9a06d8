#pragma once
// The dialog shown when no WebView2 runtime is installed: what is missing and where to get
// it, with a link that opens the download page in the default browser.
#include <string>

namespace umbra::win32 {

// The dialog's text, its link marked up for the task dialog.
std::wstring missing_runtime_text();

// Shows the task dialog (title "Error", the error icon, one OK button, no owner window) and
// returns once it is closed. The thread's other windows keep receiving their messages
// meanwhile. False when the task dialog cannot be shown on this system.
bool show_missing_runtime_dialog();

}  // namespace umbra::win32
