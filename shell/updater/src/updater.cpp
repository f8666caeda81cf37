/*
 * Registers the updater with the application: its settings as managed state, a command that
 * installs and restarts, the plugin:updater built-ins for the page, and a background check loop
 * that emits an event when an update is found. Each entry point rebuilds an UpdateInstaller from
 * the managed settings through updater(), so declare_updater must run before any of them is used.
 * The download and install built-ins share one PendingDownload, which carries a verified package
 * from the first call to the second. Network work runs on spawned threads with the spawner's stop
 * token.
 */
#include "vellmoor/updater/updater.h"

#include "webshell/log_sink.h"

#include <memory>
#include <mutex>
#include <optional>

namespace vellmoor::updater {

namespace {

// A package the "plugin:updater|download" built-in has fetched and
// verified, kept for "plugin:updater|install".
class PendingDownload {
public:
    // A later download replaces an earlier one that was never installed.
    void keep(DownloadedUpdate update)
    {
        std::lock_guard lock(m_mutex);
        m_update = std::move(update);
    }
    // Empties the slot, so a second install without a new download fails with "No update has been
    // downloaded".
    std::optional<DownloadedUpdate> take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_update, std::nullopt);
    }

private:
    std::mutex m_mutex; // guards m_update
    std::optional<DownloadedUpdate> m_update;
};

struct UpdaterState {
    UpdaterSettings settings;
    // Held by shared pointer because declare_updater hands the state to the builder and the
    // built-ins still need this same slot.
    std::shared_ptr<PendingDownload> pending = std::make_shared<PendingDownload>();
};

// Checks, downloads and verifies: what every install path starts with.
webshell::Result<DownloadedUpdate> fetch_update(const UpdateInstaller& installer, std::stop_token stop)
{
    auto update = installer.check(stop);
    if (!update)
        return std::unexpected(update.error());
    // A successful check that offers nothing becomes a failure here, since each caller of this
    // needs a package.
    if (!*update)
        return webshell::fail(std::string(kNoUpdateText));
    return installer.download_and_verify(**update, stop);
}

webshell::Status fetch_and_install(const webshell::App& app, std::stop_token stop)
{
    // A fresh installer is built from the managed settings on each call.
    auto installer = updater(app);
    if (!installer)
        return std::unexpected(installer.error());
    auto downloaded = fetch_update(*installer, stop);
    if (!downloaded)
        return std::unexpected(downloaded.error());
    return installer->install(*downloaded);
}

// Runs `body` off the main thread and answers with what it returns; the
// updater's work takes network round trips.
void answer_in_background(webshell::App& app, std::string name, std::function<webshell::CommandResult(std::stop_token)> body, webshell::Reply reply)
{
    // The lambda owns body and reply, so both outlive this call; a Panic raised by body still
    // yields a reply.
    app.spawner().spawn(std::move(name), [body = std::move(body), reply = std::move(reply)](std::stop_token stop) {
        try {
            reply(body(stop));
        } catch (const webshell::Panic&) {
            // Reported when it was raised; the page still gets an answer.
            reply(webshell::fail("the update installer stopped unexpectedly"));
        }
    });
}

// Turns a bare success into JSON null for the page and passes a failure through unchanged.
webshell::CommandResult as_null(webshell::Status status)
{
    if (!status)
        return std::unexpected(status.error());
    return webshell::Json(nullptr);
}

// Unlike the built-ins, this replies only on failure; on success the application restarts instead.
void install_and_restart(webshell::App& app, webshell::Invocation, webshell::Reply reply)
{
    // The shared handle keeps the application alive for the spawned work after this function
    // returns.
    auto handle = app.shared_from_this();
    app.spawner().spawn("update-install", [handle, reply = std::move(reply)](std::stop_token stop) {
        // Starts as a failure so that a Panic inside fetch_and_install still leaves an error to
        // reply with.
        webshell::Status installed = webshell::fail("the update installer stopped unexpectedly");
        try {
            installed = fetch_and_install(*handle, stop);
        } catch (const webshell::Panic&) {
            // Reported when it was raised.
        }
        if (!installed) {
            reply(std::unexpected(installed.error()));
            return;
        }
        // The call never resolves: the application restarts into the new
        // program, which the single-instance guard lets take over.
        handle->restart();
    });
}

// A missing release date or notes become JSON null rather than empty strings.
webshell::Json update_json(const Update& update, const UpdateInstaller& installer)
{
    return {
        { "version", update.version.text() },
        { "currentVersion", installer.current_version().text() },
        { "date", update.released ? webshell::Json(*update.released) : webshell::Json(nullptr) },
        { "body", update.notes ? webshell::Json(*update.notes) : webshell::Json(nullptr) },
    };
}

void declare_builtins(webshell::AppBuilder& builder, std::shared_ptr<PendingDownload> pending)
{
    builder.builtin("plugin:updater|check", [](webshell::App& app, webshell::Invocation, webshell::Reply reply) {
        auto handle = app.shared_from_this();
        // Replies null when the check succeeds with no newer version, and the update's JSON when
        // there is one.
        answer_in_background(app, "update-check-call", [handle](std::stop_token stop) -> webshell::CommandResult {
            auto installer = updater(*handle);
            if (!installer)
                return std::unexpected(installer.error());
            auto update = installer->check(stop);
            if (!update)
                return std::unexpected(update.error());
            return *update ? update_json(**update, *installer) : webshell::Json(nullptr);
        }, std::move(reply));
    });
    builder.builtin("plugin:updater|download", [pending](webshell::App& app, webshell::Invocation, webshell::Reply reply) {
        auto handle = app.shared_from_this();
        answer_in_background(app, "update-download", [handle, pending](std::stop_token stop) -> webshell::CommandResult {
            auto installer = updater(*handle);
            if (!installer)
                return std::unexpected(installer.error());
            auto downloaded = fetch_update(*installer, stop);
            if (!downloaded)
                return std::unexpected(downloaded.error());
            pending->keep(std::move(*downloaded));
            return webshell::Json(nullptr);
        }, std::move(reply));
    });
    builder.builtin("plugin:updater|install", [pending](webshell::App& app, webshell::Invocation, webshell::Reply reply) {
        auto handle = app.shared_from_this();
        // The stop token is unused here: install() takes none.
        answer_in_background(app, "update-install", [handle, pending](std::stop_token) -> webshell::CommandResult {
            auto installer = updater(*handle);
            if (!installer)
                return std::unexpected(installer.error());
            // Taken before installing, so a failed install still discards the package and a new
            // download is needed.
            auto downloaded = pending->take();
            if (!downloaded)
                return webshell::fail("No update has been downloaded");
            return as_null(installer->install(*downloaded));
        }, std::move(reply));
    });
    builder.builtin("plugin:updater|download_and_install", [](webshell::App& app, webshell::Invocation, webshell::Reply reply) {
        auto handle = app.shared_from_this();
        answer_in_background(app, "update-install", [handle](std::stop_token stop) { return as_null(fetch_and_install(*handle, stop)); }, std::move(reply));
    });
}

}

void declare_updater(webshell::AppBuilder& builder, UpdaterSettings settings)
{
    // The pending pointer is copied out before the state is moved into the builder, so the
    // built-ins share the managed slot.
    UpdaterState state { std::move(settings) };
    auto pending = state.pending;
    builder.manage(std::move(state));
    builder.async_command(std::string(kInstallCommand), install_and_restart);
    declare_builtins(builder, std::move(pending));
}

webshell::Result<UpdateInstaller> updater(const webshell::App& app)
{
    // Validates the settings again on every call; nothing is cached between calls.
    return UpdateInstaller::configured(app.state<UpdaterState>().settings);
}

// Sorts the check's result into the four outcome kinds; for an update the text is the offered
// version, e.g. "4.5.0".
CheckOutcome check_for_update(const webshell::App& app, std::stop_token stop)
{
    auto installer = updater(app);
    if (!installer)
        return { CheckOutcome::Kind::NotConfigured, installer.error().text };
    auto update = installer->check(stop);
    if (!update)
        return { CheckOutcome::Kind::Failed, update.error().text };
    if (!*update)
        return { CheckOutcome::Kind::NoUpdate, {} };
    return { CheckOutcome::Kind::Update, (*update)->version.text() };
}

namespace {

// A log line and an announcement are handled independently, so both run when both are present.
void carry_out(webshell::App& app, const UpdateCheckMachine::Actions& actions)
{
    if (actions.log_line)
        webshell::log_to_stderr(*actions.log_line);
    if (actions.announce)
        app.emit(kUpdateAvailableEvent, webshell::Json { { "version", *actions.announce } });
}

}

// One check, decided and acted on at once, on the caller's thread.
void check_and_notify(webshell::App& app, std::stop_token stop)
{
    carry_out(app, UpdateCheckMachine::decide(check_for_update(app, stop)));
}

void start_check_loop(const webshell::AppHandle& app)
{
    // The lambda holds its own copy of the handle, and the io callbacks capture that copy by
    // reference, which lives as long as the loop.
    app->spawner().spawn("update-check", [app](std::stop_token stop) {
        UpdateCheckMachine machine;
        webshell::LoopIo<UpdateCheckMachine> io;
        io.read = [&app](std::stop_token token) { return check_for_update(*app, token); };
        io.act = [&app](const UpdateCheckMachine::Actions& actions) { carry_out(*app, actions); };
        // A Panic ends the loop for good; no later checks run.
        try {
            webshell::run_loop(stop, machine, io);
        } catch (const webshell::Panic&) {
            // Reported when it was raised; the rest of the application
            // carries on without update checks.
        }
    });
}

}
