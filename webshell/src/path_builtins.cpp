/*
 * Implements the path built-ins as lexical arithmetic over JSON arguments; only resolve reads
 * anything outside its arguments, the process working directory. The argument readers turn a
 * missing or mistyped field into a failure that the callers return unchanged, and results pass
 * through normalized so they share one form.
 */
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
    // A trailing slash is dropped except on the root: "a/b/" becomes "a/b" and "/" stays, while an
    // empty input becomes ".".
    std::string text = path.lexically_normal().generic_string();
    if (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text.empty() ? "." : text;
}

CommandResult joined_paths(const Json& args, fs::path start)
{
    auto paths = paths_arg(args);
    if (!paths)
        return std::unexpected(paths.error());
    // Joining an absolute element replaces everything before it, as operator/= does: ["a", "/b"]
    // gives "/b".
    for (const auto& each : *paths)
        start /= each;
    return Json(normalized(start));
}

}

CommandResult path_join(const Json& args)
{
    return joined_paths(args, fs::path());
}

CommandResult path_resolve(const Json& args)
{
    return joined_paths(args, fs::current_path());
}

CommandResult path_normalize(const Json& args)
{
    auto path = string_arg(args, "path");
    if (!path)
        return std::unexpected(path.error());
    return Json(normalized(*path));
}

CommandResult path_is_absolute(const Json& args)
{
    auto path = string_arg(args, "path");
    if (!path)
        return std::unexpected(path.error());
    return Json(fs::path(*path).is_absolute());
}

CommandResult path_dirname(const Json& args)
{
    auto path = string_arg(args, "path");
    if (!path)
        return std::unexpected(path.error());
    // Normalizing first removes a trailing slash, so "a/b/" has the parent "a", not "a/b".
    std::string parent = fs::path(normalized(*path)).parent_path().generic_string();
    return Json(parent.empty() ? "." : parent);
}

CommandResult path_extname(const Json& args)
{
    auto path = string_arg(args, "path");
    if (!path)
        return std::unexpected(path.error());
    // extension includes the leading dot, which substr(1) drops: "x/a.tar.gz" gives "gz".
    std::string ext = fs::path(normalized(*path)).extension().string();
    if (ext.empty())
        return fail("path has no extension");
    return Json(ext.substr(1));
}

CommandResult path_basename(const Json& args)
{
    auto path = string_arg(args, "path");
    if (!path)
        return std::unexpected(path.error());
    std::string base = fs::path(normalized(*path)).filename().string();
    if (args.contains("ext") && args["ext"].is_string()) {
        std::string ext = args["ext"].get<std::string>();
        // The suffix is kept when it is the whole name, so "a.txt" with ext "a.txt" stays "a.txt".
        if (!ext.empty() && base.size() > ext.size() && base.ends_with(ext))
            base.resize(base.size() - ext.size());
    }
    return Json(base);
}

}
