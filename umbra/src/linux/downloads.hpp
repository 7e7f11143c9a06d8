#pragma once
// Downloads: what the engine saves for a page (an attachment, a link with "download").
#include <webkit2/webkit2.h>

namespace umbra::gtk {

// Every download of the context goes into the user's download folder (XDG_DOWNLOAD_DIR,
// else ~/Downloads, made 0700 when missing) under a free name: never over a file that is
// there, never elsewhere whatever name the server suggests, and nothing is left behind by
// a download that fails or is cancelled. The engine writes into a private folder; the
// finished file is moved into place under a name that nothing holds.
void handle_downloads(WebKitWebContext* context);

}  // namespace umbra::gtk
