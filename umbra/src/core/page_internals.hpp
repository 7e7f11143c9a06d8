#pragma once
// The shell's page-side call surface, injected into every frame's page world before the
// program's own start-up scripts. It defines `window.__UMBRA_INTERNALS__`, frozen and
// fixed on the window, whose `invoke(cmd, args)` answers a promise: resolved with the
// reply's JSON value, rejected with the rejection text.
//
// The surface holds no secret. It hands the calls to the page bridge, which runs in the
// shell's own script world (a part of the backend), as a DOM event on the document, and
// takes the answer back the same way. The page can watch and forge these events, but they
// carry nothing it could not do itself: the call key and the caller's origin are added by
// the bridge, out of the page's reach.
#include <string>
#include <string_view>

namespace umbra {

inline constexpr std::string_view kInternalsObject = "__UMBRA_INTERNALS__";

// The two events between the surface and the bridge, both dispatched on the document,
// each a CustomEvent whose detail is a batch (core/call_batch.hpp):
//  - calls, made in one task and sent at its end, in a cancelable event; the bridge
//    cancels the event to say that it took the calls;
//  - answers, sent by the bridge at the end of the task in which they became ready.
inline constexpr std::string_view kCallEvent = "umbra:call";
inline constexpr std::string_view kAnswerEvent = "umbra:answer";

// The surface's script.
std::string page_internals_script();

}  // namespace umbra
