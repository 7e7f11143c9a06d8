// The page bridge's script.
#include "linux/page_bridge.hpp"

#include "core/call_batch.hpp"
#include "core/call_batch_request.hpp"
#include "core/call_endpoint.hpp"
#include "core/page_internals.hpp"
#include "core/script_text.hpp"

namespace umbra {
namespace {

// Runs in the shell's own script world: its globals and prototypes are its own, so it
// uses them freely. From the page it takes only the call event's detail, and only when it
// is a string that reads as a batch of calls (core/call_batch.hpp). The calls go to the
// endpoint alone or in batches of their own (core/call_batch_request.hpp), or, once a
// request has failed in the document, one message each over the message channel. A
// message carries, one per line, the key, the document's origin and the percent-encoded
// command name, then the kind of the arguments and the arguments.
constexpr std::string_view kScript = R"js((function () {
  "use strict";
  var key = @KEY@, endpoint = @ENDPOINT@, batchEndpoint = @BATCH_ENDPOINT@, header = @HEADER@;
  var doc = document, origin = self.origin, post = true;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers ? handlers[@CHANNEL@] : undefined;
  var describe = function (e) { return e && typeof e.message === "string" ? e.message : String(e); };
  // Answers that are ready together go back as one event. While other calls of the
  // document are still out, the answers wait for the end of the tasks queued so far (a
  // message to the bridge's own port): the answers of a burst of calls arrive in tasks
  // of their own. The last answer out goes at the end of its task.
  var answerInit = { detail: "" }, answers = "", out = 0, inTask = false, atTaskEnd = false;
  var ports = new MessageChannel();
  var flushAnswers = function () {
    if (answers === "") return;
    answerInit.detail = answers;
    answers = "";
    doc.dispatchEvent(new CustomEvent(@ANSWER@, answerInit));
    answerInit.detail = "";
  };
  ports.port2.onmessage = function () {
    inTask = false;
    flushAnswers();
  };
  var flushAtTaskEnd = function () {
    atTaskEnd = false;
    flushAnswers();
  };
  var answer = function (id, ok, text) {
    text = String(text);
    answers += id + (ok ? ":1" : ":0") + text.length + ":" + text;
    if (--out > 0) {
      if (!inTask) {
        inTask = true;
        ports.port1.postMessage(0);
      }
    } else if (!atTaskEnd) {
      atTaskEnd = true;
      queueMicrotask(flushAtTaskEnd);
    }
  };
  // One event init and one set of request options serve every call: the engine reads
  // them while the event or the request is made, and keeps none of them.
  var options = function (type) {
    var headers = {};
    headers["Content-Type"] = type;
    headers[header] = key;
    return { method: "POST", mode: "cors", credentials: "omit", cache: "no-store",
             headers: headers, body: null };
  };
  var jsonInit = options("application/json"), bytesInit = options("application/octet-stream");
  var batchInit = options("text/plain;charset=UTF-8");
  var bytesOf = function (text) {
    var out = new Uint8Array(text.length);
    for (var i = 0; i < text.length; i++) out[i] = text.charCodeAt(i);
    return out;
  };
  var send = function (id, name, kind, body) {
    if (!channel) return answer(id, false, "the shell's message channel is not available");
    channel.postMessage(key + "\n" + origin + "\n" + encodeURIComponent(name) + "\n" + kind + body)
      .then(function (reply) { answer(id, true, String(reply)); },
            function (e) { answer(id, false, describe(e)); });
  };
  // A call whose request failed goes over the message channel, and so does every later
  // call of the document.
  var fallBack = function (id, name, kind, body) {
    post = false;
    try {
      send(id, name, kind, body);
    } catch (e) {
      answer(id, false, describe(e));
    }
  };
  var request = function (id, name, kind, body) {
    var init = kind === "b" ? bytesInit : jsonInit;
    init.body = kind === "b" ? bytesOf(body) : body;
    var sent = fetch(endpoint + encodeURIComponent(name), init);
    init.body = null;
    // The answer is made where the reply is read: no promise waits on another.
    var fail = function (e) { answer(id, false, describe(e)); };
    sent.then(function (response) {
      var ok = response.ok;
      try {
        response.text().then(function (reply) { answer(id, ok, reply); }, fail);
      } catch (e) {
        fail(e);
      }
    }, function () {
      // Not sent, or refused at the endpoint's gate: the command did not run.
      fallBack(id, name, kind, body);
    });
  };
  // Calls out at the same time go to the endpoint together, in batches of at most
  // kBatchCalls calls and about kBatchUnits characters (core/call_batch_request.hpp); a
  // lone call, a call with raw bytes and a large one go on their own. Requests leave in
  // the order of their calls. The answers of a batch come back in one response, one
  // record per call.
  var kBatchCalls = 128, kBatchUnits = 1 << 20, kAloneUnits = 1 << 16;
  var failAll = function (calls, text) {
    for (var i = 0; i < calls.length; i += 4) answer(calls[i], false, text);
  };
  var settleBatch = function (calls, reply) {
    var open = Object.create(null), known = true;
    for (var i = 0; i < calls.length; i += 4) open[calls[i]] = true;
    var check = function (id) { return (known = open[id] === true); };
    if (read(reply, "01", false, check)) {
      read(reply, "01", false, function (id, ok, name, text) {
        if (open[id] !== true) return;
        delete open[id];
        answer(id, ok === "1", text);
      });
    } else {
      known = false;
    }
    var missing = known ? "the shell did not answer the call" : "the shell's answers are not well formed";
    for (var j = 0; j < calls.length; j += 4) {
      if (open[calls[j]] === true) answer(calls[j], false, missing);
    }
  };
  var sendBatch = function (calls, text) {
    batchInit.body = text;
    var sent = fetch(batchEndpoint, batchInit);
    batchInit.body = null;
    sent.then(function (response) {
      try {
        response.text().then(function (reply) { settleBatch(calls, reply); },
                             function (e) { failAll(calls, describe(e)); });
      } catch (e) {
        failAll(calls, describe(e));
      }
    }, function () {
      // Not sent, or refused whole at the endpoint: none of the calls ran.
      for (var i = 0; i < calls.length; i += 4) fallBack(calls[i], calls[i + 2], calls[i + 1], calls[i + 3]);
    });
  };
  var group = [], groupText = "";
  var sendGroup = function () {
    var calls = group, text = groupText;
    group = [];
    groupText = "";
    try {
      if (calls.length === 4) return request(calls[0], calls[2], calls[1], calls[3]);
      if (calls.length > 0) sendBatch(calls, text);
    } catch (err) {
      failAll(calls, describe(err));
    }
  };
  // Every call taken is answered once.
  var take = function (id, kind, name, body) {
    out++;
    if (name === "") return answer(id, false, @NO_NAME@);
    try {
      if (!post) return send(id, name, kind, body);
      if (kind !== "j" || body.length > kAloneUnits) {
        // The calls before it go first: the shell gets the calls in the order they were made.
        sendGroup();
        return request(id, name, kind, body);
      }
      var payload = name.length + ":" + name + body;
      group.push(id, kind, name, body);
      groupText += id + ":" + kind + payload.length + ":" + payload;
      if (group.length >= 4 * kBatchCalls || groupText.length >= kBatchUnits) sendGroup();
    } catch (err) {
      answer(id, false, describe(err));
    }
  };
  var read = (@READER@)(function (text, at) { return text.charCodeAt(at); },
                        function (text, from, to) { return text.slice(from, to); });
  var calls = [];
  var collect = function (id, kind, name, body) { calls.push(id, kind, name, body); };
  // A batch of calls is taken whole or not at all.
  doc.addEventListener(@CALL@, function (e) {
    var detail = e.detail;
    calls = [];
    if (typeof detail !== "string" || !read(detail, "jb", true, collect)) return;
    e.preventDefault();
    var batch = calls;
    calls = [];
    for (var i = 0; i < batch.length; i += 4) take(batch[i], batch[i + 1], batch[i + 2], batch[i + 3]);
    sendGroup();
  }, true);
})();
)js";

}  // namespace

// Each call builds the bridge script for one call key, so the text differs from key to key. The
// script takes each call event whose string detail reads as a batch of calls and answers every
// call it takes exactly once. It sends JSON calls together to the batch endpoint, and lone, byte
// or large calls alone to the call endpoint. After any failed request it moves the document to the
// message channel, and it hands the answers back to the page in answer events.
std::string page_bridge_script(std::string_view call_key) {
  // kScript is a view of a constant; the placeholders are filled in this copy.
  std::string script(kScript);
  // For a call sent on its own, the percent-encoded command name is added to this address, so a
  // name "a b" goes to the endpoint followed by "a%20b".
  fill_script_placeholder(script, "@ENDPOINT@", js_string_literal(kCallEndpoint));
  // The body sent here is one record per call: id, ":", the kind, the payload's length, ":", then
  // the payload (the name's length, ":", the name and the body). For id 7, kind j, name "add" and
  // body "[1]", the payload "3:add[1]" has length 8, giving "7:j8:3:add[1]". A group is sent once
  // it holds 128 calls or about 1<<20 characters, and at the end of each call event.
  fill_script_placeholder(script, "@BATCH_ENDPOINT@", js_string_literal(kCallBatchEndpoint));
  // Every request carries the key under this header name, next to its Content-Type. Credentials
  // are omitted and the cache is not used.
  fill_script_placeholder(script, "@HEADER@", js_string_literal(kCallKeyHeader));
  // A call whose command name is empty is answered with this text as a failure, at once, and is
  // never sent.
  fill_script_placeholder(script, "@NO_NAME@", js_string_literal(kNoCommandNameText));
  // The script looks this name up in window.webkit.messageHandlers. When it is missing, every call
  // sent over the channel fails with a fixed text. A channel message has the key, the origin and
  // the encoded name on their own lines, then the kind letter directly followed by the body.
  fill_script_placeholder(script, "@CHANNEL@", js_string_literal(kBridgeChannel));
  // The listener is on the document in the capture phase. A detail that reads as a batch has its
  // default prevented and all its calls are taken; otherwise the event is left untouched.
  fill_script_placeholder(script, "@CALL@", js_string_literal(kCallEvent));
  // The detail of this event is a run of records: id, ":1" or ":0" for success, the text's length,
  // ":", then the text. Id 7 answering "3" with success gives "7:11:3".
  fill_script_placeholder(script, "@ANSWER@", js_string_literal(kAnswerEvent));
  // Inserted as code, not as a string. It must evaluate to a function that takes a char-code
  // accessor and a slice accessor. It returns the reader the script calls with a text, the kinds
  // it accepts ("jb" for calls, "01" for answers), a flag and a callback per record, and the
  // reader answers false when the text does not read.
  fill_script_placeholder(script, "@READER@", kCallBatchReader);
  // Last, so that nothing in the key is taken for a placeholder.
  fill_script_placeholder(script, "@KEY@", js_string_literal(call_key));
  return script;
}

}  // namespace umbra
