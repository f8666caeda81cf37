// The desktop shell exactly as shipped, except that its start page is the
// test driver page instead of the splash page, so that tests can call the
// bridge from a local page.
#include "fake_host_api.h"
#include "vellmoor/assets/asset_server.h"
#include "vellmoor/desktop/shell.h"
#include "webshell/gtk/backend.h"

int main(int argc, char** argv)
{
    return vellmoor::desktop::run(argc, argv, webshell::gtk::backend(), [](webshell::AppBuilder& builder) {
        builder.assets([](std::string_view path) -> webshell::Result<webshell::AssetResponse> {
            if (path == "/splash.html")
                return webshell::AssetResponse { vellmoor::e2e::FakeHostApi::driver_page(), "text/html" };
            auto asset = vellmoor::assets::serve_asset(vellmoor::assets::embedded_assets(), path);
            if (!asset)
                return webshell::fail("not found");
            return webshell::AssetResponse { std::move(asset->body), std::move(asset->content_type) };
        });
    });
}
