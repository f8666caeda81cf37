#include "path_builtins.h"

#include <filesystem>

namespace webshell {

namespace fs = std::filesystem;

namespace {

Result<std::string> string_arg(const Json& args, const char* key)
{
    if (!args.is_object() || !args.contains(key) || !args[key].is_string())
        return fail(std::string("expected a string argument \"") + key + "\"");
    return args[key].get<std::string>();
}

Result<std::vector<std::string>> paths_arg(const Json& args)
{
    if (!args.is_object() || !args.contains("paths") || !args["paths"].is_array())
        return fail("expected an array argument \"paths\"");
    std::vector<std::string> paths;
    for (const auto& each : args["paths"]) {
        if (!each.is_string())
            return fail("every path must be a string");
        paths.push_back(each.get<std::string>());
    }
    return paths;
}

std::string normalized(const fs::path& path)
{
    std::string text = path.lexically_normal().generic_string();
    if (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text.empty() ? "." : text;
}

}

CommandResult run_path_builtin(std::string_view name, const Json& args)
{
    if (name == "join" || name == "resolve") {
        auto paths = paths_arg(args);
        if (!paths)
            return std::unexpected(paths.error());
        fs::path joined = name == "resolve" ? fs::current_path() : fs::path();
        for (const auto& each : *paths)
            joined /= each;
        return Json(normalized(joined));
    }

    auto path = string_arg(args, "path");
    if (!path)
        return std::unexpected(path.error());
    fs::path p(*path);
    if (name == "normalize")
        return Json(normalized(p));
    if (name == "is_absolute")
        return Json(p.is_absolute());
    if (name == "dirname") {
        std::string parent = fs::path(normalized(p)).parent_path().generic_string();
        return Json(parent.empty() ? "." : parent);
    }
    if (name == "extname") {
        std::string ext = fs::path(normalized(p)).extension().string();
        if (ext.empty())
            return fail("path has no extension");
        return Json(ext.substr(1));
    }
    if (name == "basename") {
        std::string base = fs::path(normalized(p)).filename().string();
        if (args.contains("ext") && args["ext"].is_string()) {
            std::string ext = args["ext"].get<std::string>();
            if (!ext.empty() && base.size() > ext.size() && base.ends_with(ext))
                base.resize(base.size() - ext.size());
        }
        return Json(base);
    }
    return fail("plugin:path|" + std::string(name) + " is not available in this shell");
}

}
