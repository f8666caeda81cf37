#pragma once

#include "gref.h"
#include "webshell/bridge.h"

#include <webkit2/webkit2.h>

namespace webshell::gtk {

class GtkWindowImpl;

// The command bridge of one window's webview: the bridge script, placed at
// document start into the top frame, and one script-message handler with
// reply ("vellmoor") that carries each `{cmd, args}` message to the
// application and its answer back to the page.
class BridgeChannel {
public:
    explicit BridgeChannel(GtkWindowImpl& window);
    ~BridgeChannel();
    BridgeChannel(const BridgeChannel&) = delete;
    BridgeChannel& operator=(const BridgeChannel&) = delete;

    // The content manager the webview is built with.
    WebKitUserContentManager* content_manager() const { return m_content.get(); }

private:
    void on_message(JSCValue* value, WebKitScriptMessageReply* reply);

    GtkWindowImpl& m_window;
    GRef<WebKitUserContentManager> m_content;
};

// The reply to one bridge message. It holds the page's reply and its script
// context until it answers, and answers on the main thread. A reply dropped
// without an answer releases them, on the main thread too when it can.
Reply make_bridge_reply(App& app, GRef<JSCContext> context, GRef<WebKitScriptMessageReply> reply);

}
