#pragma once

#include <string>

namespace vellmoor::host_api {

class Router;

// The "/docs" page: every endpoint of the router with its one-line summary.
std::string render_docs_page(const Router&);

}
