// The desktop shell exactly as shipped, except that its start page is the
// test driver page instead of the splash page, so that tests can call the
// bridge from a local page. With VELLMOOR_E2E_STUCK_START set to the port of
// a loopback server that never answers, the start page's script waits on it
// for good, so that the page never paints.
#include "fake_host_api.h"
#include "vellmoor/assets/asset_server.h"
#include "vellmoor/desktop/shell.h"
#include "webshell/gtk/backend.h"

#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    return vellmoor::desktop::run(argc, argv, webshell::gtk::backend(), [](webshell::AppBuilder& builder) {
        builder.assets([](std::string_view path) -> webshell::Result<webshell::AssetResponse> {
            if (const char* port = std::getenv("VELLMOOR_E2E_STUCK_START"); path == "/splash.html" && port)
                return webshell::AssetResponse { "<!doctype html><script>const x = new XMLHttpRequest(); x.open('GET', 'http://127.0.0.1:"
                        + std::to_string(std::atoi(port)) + "/', false); x.send();</script>",
                    "text/html" };
            if (path == "/splash.html")
                return webshell::AssetResponse { vellmoor::e2e::FakeHostApi::driver_page(), "text/html" };
            auto asset = vellmoor::assets::serve_asset(vellmoor::assets::embedded_assets(), path);
            if (!asset)
                return webshell::fail("not found");
            return webshell::AssetResponse { std::move(asset->body), std::move(asset->content_type) };
        });
    });
}
