// The page-side call. The key lives only in the script's closure: no page object holds
// it, and the functions that pages can reach do not carry it in their source text.
#include "core/page_internals.hpp"

#include <nlohmann/json.hpp>

#include "core/call_endpoint.hpp"

namespace umbra {
namespace {

// What the call uses of the page's globals is taken at document start, before any script
// of the page can replace it, and called without looking anything up on the page's
// prototypes. Raw bytes go out as they are; anything else as JSON (nothing: "{}").
constexpr std::string_view kScript = R"js((function () {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "@OBJECT@")) return;
  var key = @KEY@, endpoint = @ENDPOINT@, header = @HEADER@;
  var fetchFn = window.fetch.bind(window), stringify = JSON.stringify, parse = JSON.parse;
  var encode = encodeURIComponent, PromiseCtor = Promise, Buffer = ArrayBuffer;
  var isView = ArrayBuffer.isView, text = String, create = Object.create;
  var describe = function (e) { return e && typeof e.message === "string" ? e.message : text(e); };
  var invoke = function (cmd, args) {
    return new PromiseCtor(function (resolve, reject) {
      try {
        // Objects without a prototype: the engine reads them without reaching anything
        // a page may have put on Object.prototype.
        var headers = create(null), init = create(null);
        if (args instanceof Buffer || isView(args)) {
          init.body = args;
          headers["Content-Type"] = "application/octet-stream";
        } else {
          var body = args === undefined ? "{}" : stringify(args);
          init.body = body === undefined ? "{}" : body;
          headers["Content-Type"] = "application/json";
        }
        headers[header] = key;
        init.method = "POST";
        init.mode = "cors";
        init.credentials = "omit";
        init.cache = "no-store";
        init.headers = headers;
        fetchFn(endpoint + encode(text(cmd)), init).then(function (response) {
          return response.text().then(function (reply) {
            if (response.ok) resolve(reply === "" ? null : parse(reply));
            else reject(reply);
          });
        }).then(null, function (e) { reject(describe(e)); });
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

std::string js_string(std::string_view text) {
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string page_internals_script(std::string_view call_key) {
  std::string script(kScript);
  const auto replace_all = [&script](std::string_view placeholder, const std::string& value) {
    for (auto at = script.find(placeholder); at != std::string::npos;
         at = script.find(placeholder, at + value.size())) {
      script.replace(at, placeholder.size(), value);
    }
  };
  replace_all("@OBJECT@", std::string(kInternalsObject));
  replace_all("@ENDPOINT@", js_string(kCallEndpoint));
  replace_all("@HEADER@", js_string(kCallKeyHeader));
  // Last, so that nothing in the key is taken for a placeholder.
  replace_all("@KEY@", js_string(call_key));
  return script;
}

}  // namespace umbra
