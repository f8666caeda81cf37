// The desktop shell as shipped, built as a given version that reads the
// update suite's feed, trusts only the suite's certificate authority and
// key, and shows the embedded console as its start page (a local page, so
// it holds the event grant). A script added to that page reports what the
// console shows on standard error and presses "Restart to update" once.
#include "vellmoor/assets/asset_server.h"
#include "vellmoor/desktop/shell.h"
#include "webshell/gtk/backend.h"
#include "webshell/log_sink.h"

#include <string>

namespace {

constexpr const char* kDriverScript = R"(<script>
(function () {
  const bridge = window.__VELLMOOR__;
  if (!bridge) return;
  const report = (text) => bridge.invoke("e2e_report", { text: String(text) });
  bridge.invoke("plugin:app|version").then((version) => report("loaded " + version));
  const seen = new Set();
  let pressed = false;
  setInterval(() => {
    for (const toast of document.querySelectorAll("[role=status]")) {
      const message = toast.querySelector("p")?.textContent ?? "";
      if (!seen.has(message)) {
        seen.add(message);
        report("toast: " + message);
      }
      for (const button of toast.querySelectorAll("button")) {
        if (!pressed && button.textContent === "Restart to update") {
          pressed = true;
          report("pressed");
          button.click();
        }
      }
    }
  }, 100);
})();
</script>)";

}

int main(int argc, char** argv)
{
    vellmoor::desktop::ProgramBuild program;
    program.version = UPDATE_E2E_VERSION;
    program.updater = vellmoor::updater::UpdaterSettings::from_build();
    program.updater->endpoint = UPDATE_E2E_ENDPOINT;
    program.updater->pubkey = UPDATE_E2E_PUBKEY;
    program.updater->https.ca_file = UPDATE_E2E_CA_FILE;

    return vellmoor::desktop::run(argc, argv, webshell::gtk::backend(), [](webshell::AppBuilder& builder) {
        builder.assets([](std::string_view path) -> webshell::Result<webshell::AssetResponse> {
            bool start_page = path == "/splash.html";
            auto asset = vellmoor::assets::serve_asset(vellmoor::assets::embedded_assets(), start_page ? "/" : path);
            if (!asset)
                return webshell::fail("not found");
            if (start_page) {
                auto end = asset->body.rfind("</body>");
                asset->body.insert(end == std::string::npos ? asset->body.size() : end, kDriverScript);
            }
            return webshell::AssetResponse { std::move(asset->body), std::move(asset->content_type) };
        });
        builder.command("e2e_report", [](webshell::App&, const webshell::Invocation& call) -> webshell::CommandResult {
            webshell::log_to_stderr("[e2e] " + call.args.value("text", std::string()));
            return webshell::Json(nullptr);
        });
    }, program);
}
