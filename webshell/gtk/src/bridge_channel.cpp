#include "bridge_channel.h"

#include "gtk_app.h"
#include "gtk_window.h"

#include <memory>
#include <optional>
#include <string>

namespace webshell::gtk {

namespace {

// The page's side of one message, released where WebKit expects it: on the
// main thread.
class PendingReply {
public:
    PendingReply(std::weak_ptr<App> app, GRef<JSCContext> context, GRef<WebKitScriptMessageReply> reply)
        : m_app(std::move(app))
        , m_context(std::move(context))
        , m_reply(std::move(reply))
    {
    }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    ~PendingReply()
    {
        auto app = m_app.lock();
        if (!m_reply || !app || app->on_main_thread())
            return;
        // Should the loop have ended, the task is dropped on this thread and
        // the references go with it.
        app->dispatch([context = std::move(m_context), reply = std::move(m_reply)] {});
    }

    // Main thread.
    void answer(const CommandResult& result)
    {
        if (!m_reply)
            return;
        if (result) {
            std::string text = result->dump(-1, ' ', false, Json::error_handler_t::replace);
            auto returned = GRef<JSCValue>::adopt(jsc_value_new_string(m_context.get(), text.c_str()));
            webkit_script_message_reply_return_value(m_reply.get(), returned.get());
        } else {
            webkit_script_message_reply_return_error_message(m_reply.get(), result.error().text.c_str());
        }
        m_reply.reset();
        m_context.reset();
    }

private:
    std::weak_ptr<App> m_app;
    GRef<JSCContext> m_context;
    GRef<WebKitScriptMessageReply> m_reply;
};

struct Message {
    std::string command;
    Json args = Json::object();
};

// A message is the JSON text of {cmd, args}.
std::optional<Message> read_message(JSCValue* value)
{
    if (!jsc_value_is_string(value))
        return std::nullopt;
    GOwned<char> text(jsc_value_to_string(value));
    Json message = Json::parse(text.get(), nullptr, false);
    if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string())
        return std::nullopt;
    Message read { message["cmd"].get<std::string>() };
    if (message.contains("args"))
        read.args = message["args"];
    return read;
}

}

Reply make_bridge_reply(App& app, GRef<JSCContext> context, GRef<WebKitScriptMessageReply> reply)
{
    std::weak_ptr<App> weak = app.weak_from_this();
    auto pending = std::make_shared<PendingReply>(weak, std::move(context), std::move(reply));
    return [weak, pending](CommandResult result) {
        auto running = weak.lock();
        if (!running)
            return;
        if (running->on_main_thread())
            pending->answer(result);
        else
            running->dispatch([pending, result = std::move(result)] { pending->answer(result); });
    };
}

BridgeChannel::BridgeChannel(GtkWindowImpl& window)
    : m_window(window)
    , m_content(GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new()))
{
    std::string bridge = bridge_init_script();
    auto script = GRef<WebKitUserScript>::adopt(webkit_user_script_new(
        bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(m_content.get(), script.get());
    webkit_user_content_manager_register_script_message_handler_with_reply(m_content.get(), "vellmoor", nullptr);
    g_signal_connect(m_content.get(), "script-message-with-reply-received::vellmoor",
        G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer self) -> gboolean {
            static_cast<BridgeChannel*>(self)->on_message(value, reply);
            return TRUE;
        }),
        this);
}

BridgeChannel::~BridgeChannel()
{
    g_signal_handlers_disconnect_by_data(m_content.get(), this);
}

void BridgeChannel::on_message(JSCValue* value, WebKitScriptMessageReply* reply)
{
    std::string page_url = m_window.page_url();
    Reply answer = make_bridge_reply(m_window.app(), GRef<JSCContext>::ref(jsc_value_get_context(value)), GRef<WebKitScriptMessageReply>::ref(reply));
    auto message = read_message(value);
    if (!message) {
        answer(fail("malformed bridge message"));
        return;
    }
    m_window.app().invoke_from_page(m_window.shared_from_this(), page_url, message->command, std::move(message->args), std::move(answer));
}

}
