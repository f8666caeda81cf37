#pragma once

#include "webshell/app.h"

#include <functional>

namespace webshell {

// A platform the application can run on. The program picks one in `main`
// and hands it to the code that starts the application, which therefore
// never names a platform itself.
struct Backend {
    // Whether a display can be opened here.
    std::function<bool()> display_available;
    // Builds the application on this platform; `argv` is kept for
    // `App::restart`.
    std::function<Result<AppHandle>(AppBuilder&&, int argc, char** argv)> build_app;
};

}
