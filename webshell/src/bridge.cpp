/*
 * Supplies the shell side of the page bridge: deciding whether a page URL is the app's own, a
 * registry of named commands, error texts, and script text run in pages. Values reach pages as
 * single-line JSON made safe for inline scripts, and the init script defines the page object whose
 * invoke posts {cmd, args} messages and whose listen and deliver pair with the event built-ins and
 * App::emit.
 */
#include "webshell/bridge.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace webshell {

namespace {

bool iequals(std::string_view a, std::string_view b)
{
    // ASCII-only case folding; the cast to unsigned char keeps bytes above 127 valid input for
    // tolower.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

}

PageOrigin classify_page_origin(std::string_view url, std::string_view scheme, std::string_view host)
{
    auto colon = url.find(':');
    if (colon == std::string_view::npos || !iequals(url.substr(0, colon), scheme))
        return PageOrigin::Remote;
    std::string_view rest = url.substr(colon + 1);
    if (!rest.starts_with("//"))
        return PageOrigin::Remote;
    rest.remove_prefix(2);
    // The authority runs to the first '/', '?' or '#', or to the end when none follows.
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // Exactly the asset host: no user information, no port, nothing else.
    return iequals(authority, host) ? PageOrigin::Local : PageOrigin::Remote;
}

void CommandRegistry::add(std::string name, SyncCommand command)
{
    m_sync.insert_or_assign(std::move(name), std::move(command));
}

void CommandRegistry::add_async(std::string name, AsyncCommand command)
{
    m_async.insert_or_assign(std::move(name), std::move(command));
}

bool CommandRegistry::contains(std::string_view name) const
{
    return m_sync.contains(name) || m_async.contains(name);
}

bool CommandRegistry::run(std::string_view name, App& app, Invocation invocation, Reply& reply) const
{
    // Sync commands are looked up first and replied to at once with their result.
    if (auto it = m_sync.find(name); it != m_sync.end()) {
        reply(it->second(app, invocation));
        return true;
    }
    if (auto it = m_async.find(name); it != m_async.end()) {
        // The async command receives the reply by move and is left to call it; the caller's reply
        // is moved-from after this.
        it->second(app, std::move(invocation), std::move(reply));
        return true;
    }
    return false;
}

std::string command_not_found_text(std::string_view command)
{
    return "Command " + std::string(command) + " not found";
}

std::string command_not_allowed_text(std::string_view command)
{
    return "Command " + std::string(command) + " not allowed by ACL";
}

std::string script_json(const Json& value)
{
    // Indent -1 gives one line; ensure_ascii escapes every non-ASCII character, and invalid UTF-8
    // is replaced rather than throwing.
    std::string text = value.dump(-1, ' ', true, Json::error_handler_t::replace);
    // ensure_ascii already escaped U+2028/U+2029; "</" could still end an
    // inline script element early.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Example: "</script>" becomes "<\/script>", which JSON and JavaScript read back as the
        // same string.
        if (text[i] == '<' && i + 1 < text.size() && text[i + 1] == '/') {
            out += "<\\/";
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

std::string js_string_literal(std::string_view text)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80
                && (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
                // U+2028 and U+2029 end a line in older script engines.
                out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                i += 2;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

std::string event_delivery_script(std::string_view event, const Json& payload)
{
    // The guard makes the script do nothing in a page where the bridge object was never installed.
    return "window.__VELLMOOR__ && window.__VELLMOOR__.__deliver(" + script_json(Json(std::string(event))) + ", "
        + script_json(payload) + ");";
}

// Returns the page-side script, which returns early when already installed. invoke sends {} for
// undefined args and maps an empty reply to null; listen registers with the shell before adding
// the handler locally, and the last unlisten for an event tells the shell too; deliver copies the
// handler set first, so handlers may unlisten while it runs, and logs their exceptions. The frozen
// object sits on a non-writable, non-configurable property.
std::string bridge_init_script()
{
    // The page sees one object. Replies come back as JSON text so that every
    // value crosses the boundary the same way; errors come back as the
    // rejection text.
    return R"JS((function () {
  if (window.__VELLMOOR__) return;
  var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vellmoor;
  var handlers = new Map();
  function invoke(cmd, args) {
    if (typeof cmd !== "string") return Promise.reject("command name must be a string");
    if (!channel) return Promise.reject("the shell bridge is not available");
    var message;
    try {
      message = JSON.stringify({ cmd: cmd, args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject("arguments are not serialisable: " + e);
    }
    return channel.postMessage(message).then(function (reply) {
      return reply === undefined || reply === null || reply === "" ? null : JSON.parse(reply);
    }, function (error) {
      throw (error && error.message !== undefined) ? error.message : String(error);
    });
  }
  function listen(event, handler) {
    return invoke("plugin:event|listen", { event: event }).then(function () {
      var set = handlers.get(event);
      if (!set) { set = new Set(); handlers.set(event, set); }
      set.add(handler);
      return function unlisten() {
        var current = handlers.get(event);
        if (!current) return;
        current.delete(handler);
        if (current.size === 0) {
          handlers.delete(event);
          invoke("plugin:event|unlisten", { event: event }).catch(function () {});
        }
      };
    });
  }
  function deliver(event, payload) {
    var set = handlers.get(event);
    if (!set) return;
    Array.from(set).forEach(function (handler) {
      try { handler({ event: event, payload: payload }); } catch (e) { console.error(e); }
    });
  }
  Object.defineProperty(window, "__VELLMOOR__", {
    value: Object.freeze({ invoke: invoke, listen: listen, __deliver: deliver }),
    writable: false,
    configurable: false,
  });
})();)JS";
}

}
