#pragma once
// The shell's page-side call surface, injected into every frame's page world before the
// program's own start-up scripts. It defines `window.__UMBRA_INTERNALS__`, frozen and
// fixed on the window, whose `invoke(cmd, args)` answers a promise: resolved with the
// reply's JSON value, rejected with the rejection text.
//
// The surface holds no secret. It hands each call to the page bridge, which runs in the
// shell's own script world (a part of the backend), as a DOM event on the document, and
// takes the answer back the same way. The page can watch and forge these events, but they
// carry nothing it could not do itself: the call key and the caller's origin are added by
// the bridge, out of the page's reach.
#include <string>
#include <string_view>

namespace umbra {

inline constexpr std::string_view kInternalsObject = "__UMBRA_INTERNALS__";

// The two events between the surface and the bridge, both dispatched on the document:
//  - a call, a cancelable CustomEvent whose detail is the text
//    "<id>:<kind><name length>:<name><arguments>", where <kind> is "j" for JSON text and
//    "b" for raw bytes (one character per byte) and the length counts the name's UTF-16
//    units; the bridge cancels the event to say that it took the call;
//  - an answer, a CustomEvent whose detail is "<id>:1<reply as JSON text>" or
//    "<id>:0<rejection text>".
inline constexpr std::string_view kCallEvent = "umbra:call";
inline constexpr std::string_view kAnswerEvent = "umbra:answer";

// The surface's script.
std::string page_internals_script();

}  // namespace umbra
