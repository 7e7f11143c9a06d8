// The page-side call surface.
#include "core/page_internals.hpp"

#include "core/call_batch.hpp"
#include "core/script_text.hpp"

namespace umbra {
namespace {

// What the surface uses of the page's globals is taken at document start, before any
// script of the page can replace it, and called without looking anything up on the
// page's prototypes afterwards, so that a page that rewrites its own built-ins still gets
// its calls answered. Objects handed to the engine have no prototype, so that nothing a
// page puts on Object.prototype is consulted. Raw bytes go out one character per byte;
// anything else as JSON (nothing: "{}").
constexpr std::string_view kScript = R"js((function () {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "@OBJECT@")) return;
  var uncurry = Function.prototype.bind.bind(Function.prototype.call);
  var apply = Reflect.apply, create = Object.create, text = String;
  var dispatch = uncurry(EventTarget.prototype.dispatchEvent);
  var listen = uncurry(EventTarget.prototype.addEventListener);
  var detailOf = uncurry(Object.getOwnPropertyDescriptor(CustomEvent.prototype, "detail").get);
  var charCode = uncurry(String.prototype.charCodeAt), slice = uncurry(String.prototype.slice);
  var subarray = uncurry(Uint8Array.prototype.subarray), fromCharCode = String.fromCharCode;
  var later = uncurry(queueMicrotask), global = window;
  var CallEvent = CustomEvent, PromiseCtor = Promise, Bytes = Uint8Array, Buffer = ArrayBuffer;
  var isView = ArrayBuffer.isView, stringify = JSON.stringify, parse = JSON.parse;
  var read = (@READER@)(charCode, slice);
  // The calls not answered yet, by id; the batch of calls not sent yet, which holds the
  // ids from `first` to `next`.
  var pending = create(null), next = 0, queued = "", first = 1;
  var describe = function (e) { return e && typeof e.message === "string" ? e.message : text(e); };
  var latin1 = function (data) {
    var bytes = isView(data) ? new Bytes(data.buffer, data.byteOffset, data.byteLength)
                             : new Bytes(data);
    var out = "";
    for (var i = 0; i < bytes.length; i += 8192) {
      out += apply(fromCharCode, null, subarray(bytes, i, i + 8192));
    }
    return out;
  };
  var wellFormed = function () { return true; };
  var settle = function (id, ok, name, reply) {
    var call = pending[id];
    if (call === undefined) return;
    delete pending[id];
    if (ok !== "1") return call.reject(reply);
    var value;
    try {
      value = reply === "" ? null : parse(reply);
    } catch (err) {
      return call.reject(describe(err));
    }
    call.resolve(value);
  };
  var onAnswer = function (e) {
    var detail = detailOf(e);
    if (read(detail, "01", false, wellFormed)) read(detail, "01", false, settle);
  };
  // Sends the calls of the task that just ended as one event.
  var flush = function () {
    var detail = queued, from = first, to = next, failure;
    queued = "";
    try {
      var init = create(null);
      init.detail = detail;
      init.cancelable = true;
      // The events go to the window's current document: should the engine keep a
      // window for the next document, the bridge there listens on that one. The answer
      // listener is added anew (a no-op while it is there): document.open() removes it.
      var doc = document;
      listen(doc, "@ANSWER@", onAnswer, true);
      // The bridge cancels a batch it takes; the calls of one that nobody took fail.
      if (!dispatch(doc, new CallEvent("@CALL@", init))) return;
      failure = "the shell's page bridge did not take the call";
    } catch (e) {
      failure = describe(e);
    }
    for (var i = from; i <= to; i++) {
      var id = text(i), call = pending[id];
      if (call !== undefined) {
        delete pending[id];
        call.reject(failure);
      }
    }
  };
  var invoke = function (cmd, args) {
    return new PromiseCtor(function (resolve, reject) {
      try {
        var name = text(cmd), kind = "j", body;
        if (args instanceof Buffer || isView(args)) {
          kind = "b";
          body = latin1(args);
        } else {
          body = args === undefined ? "{}" : stringify(args);
          if (body === undefined) body = "{}";
        }
        var payload = name.length + ":" + name + body;
        if (queued === "") {
          later(global, flush);
          first = next + 1;
        }
        var id = text(++next);
        pending[id] = { resolve: resolve, reject: reject };
        queued += id + ":" + kind + payload.length + ":" + payload;
      } catch (e) {
        reject(describe(e));
      }
    });
  };
  Object.defineProperty(window, "@OBJECT@", {
    value: Object.freeze({ invoke: invoke }),
    writable: false, enumerable: false, configurable: false
  });
})();
)js";

}  // namespace

std::string page_internals_script() {
  std::string script(kScript);
  fill_script_placeholder(script, "@OBJECT@", std::string(kInternalsObject));
  fill_script_placeholder(script, "@CALL@", std::string(kCallEvent));
  fill_script_placeholder(script, "@ANSWER@", std::string(kAnswerEvent));
  // Last, so that nothing in the reader is taken for a placeholder.
  fill_script_placeholder(script, "@READER@", kCallBatchReader);
  return script;
}

}  // namespace umbra
