#pragma once

#include "webshell/result.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace webshell {

class App;
class Window;

using Json = nlohmann::json;

// Pages of the application's own asset scheme are local; every other
// origin is remote. The decision is always made from the URL the calling
// webview reports, never from anything the page sends.
enum class PageOrigin {
    Local,
    Remote,
};

PageOrigin classify_page_origin(std::string_view url, std::string_view scheme, std::string_view host);

struct Invocation {
    std::shared_ptr<Window> window;
    std::string page_url;
    PageOrigin origin = PageOrigin::Remote;
    Json args;
};

using CommandResult = Result<Json>;
// May be called from any thread, exactly once.
using Reply = std::function<void(CommandResult)>;
using SyncCommand = std::function<CommandResult(App&, const Invocation&)>;
using AsyncCommand = std::function<void(App&, Invocation, Reply)>;

// Decides whether a built-in ("plugin:<area>|<name>") command may run.
using PermissionCheck = std::function<bool(std::string_view command, PageOrigin, std::string_view window_label, std::string_view page_url)>;

class CommandRegistry {
public:
    void add(std::string name, SyncCommand);
    void add_async(std::string name, AsyncCommand);
    bool contains(std::string_view name) const;

    // Runs the named application command, or returns false if there is none.
    bool run(std::string_view name, App&, Invocation, Reply&) const;

private:
    std::map<std::string, SyncCommand, std::less<>> m_sync;
    std::map<std::string, AsyncCommand, std::less<>> m_async;
};

std::string command_not_found_text(std::string_view command);
std::string command_not_allowed_text(std::string_view command);

// The script placed at document start into the top frame of every page, and
// the script that delivers one shell event to a page.
std::string bridge_init_script();
std::string event_delivery_script(std::string_view event, const Json& payload);

// The two ways text enters a script the shell runs in a page. Each keeps
// hostile text inside its literal; their test shares one table of inputs.
//
// A JSON text safe to embed in a script, also inside an inline <script>
// element (no "</script>", no line separators).
std::string script_json(const Json&);
// A double-quoted script string literal: quotes, backslashes, control
// characters and line separators are escaped, so the text cannot end the
// literal. Other bytes pass as they are.
std::string js_string_literal(std::string_view text);

}
