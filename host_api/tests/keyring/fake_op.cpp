// A stand-in for the 1Password command-line tool, for the suites: it keeps
// its vault as files under $FAKE_OP_DIR and answers the few commands the
// host API runs, in the tool's shapes. Every argument list it is called with
// is appended to $FAKE_OP_DIR/calls.log, so a test can check that no secret
// ever travelled as an argument.
//
//   $FAKE_OP_DIR/signed-in   present: "op whoami" succeeds
//   $FAKE_OP_DIR/refs/<ref>  what "op read <ref>" answers ("/" as "_")
//   $FAKE_OP_DIR/items/<id>/{title,tags,password}
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path dir()
{
    const char* d = std::getenv("FAKE_OP_DIR");
    return d ? fs::path(d) : fs::path("/nonexistent");
}

std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

void put(const fs::path& p, const std::string& text)
{
    std::ofstream(p, std::ios::binary) << text;
}

int fail(const std::string& message)
{
    std::cerr << "[ERROR] 2026/01/02 03:04:05 " << message << "\n";
    return 1;
}

std::string flag(const std::vector<std::string>& args, const std::string& name)
{
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == name)
            return args[i + 1];
    return {};
}

}

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    {
        std::ofstream log(dir() / "calls.log", std::ios::app);
        for (auto& a : args)
            log << a << ' ';
        log << '\n';
    }
    if (args.empty())
        return fail("no command");
    if (args[0] == "--version") {
        std::cout << "2.30.0\n";
        return 0;
    }
    if (!fs::exists(dir() / "signed-in"))
        return fail("account is not signed in");
    if (args[0] == "whoami") {
        std::cout << R"({"url":"fennaworks.1password.com","email":"ops@fennaworks.net","user_type":"HUMAN"})" << "\n";
        return 0;
    }
    if (args[0] == "read" && args.size() >= 3) {
        std::string ref = args[2];
        fs::path item = dir() / "items" / fs::path(ref).parent_path().filename() / "password";
        std::string name = ref;
        for (char& c : name)
            if (c == '/')
                c = '_';
        if (fs::exists(dir() / "refs" / name))
            std::cout << slurp(dir() / "refs" / name);
        else if (ref.starts_with("op://") && fs::exists(item))
            std::cout << slurp(item);
        else
            return fail("could not read secret '" + ref + "': item not found");
        return 0;
    }
    if (args.size() >= 2 && args[0] == "item") {
        std::string tag = flag(args, "--tags");
        if (args[1] == "create") {
            auto item = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(std::cin), {}), nullptr, false);
            if (!item.is_object())
                return fail("invalid JSON template");
            static int counter = 0;
            std::string id = "it" + std::to_string(std::time(nullptr)) + std::to_string(::getpid()) + std::to_string(counter++);
            fs::create_directories(dir() / "items" / id);
            put(dir() / "items" / id / "title", item.value("title", ""));
            put(dir() / "items" / id / "tags", tag);
            for (auto& f : item["fields"])
                if (f.value("id", "") == "password")
                    put(dir() / "items" / id / "password", f.value("value", ""));
            std::cout << nlohmann::json { { "id", id } }.dump() << "\n";
            return 0;
        }
        if (args[1] == "list") {
            nlohmann::json list = nlohmann::json::array();
            if (fs::exists(dir() / "items"))
                for (auto& e : fs::directory_iterator(dir() / "items"))
                    if (tag.empty() || slurp(e.path() / "tags") == tag)
                        list.push_back({ { "id", e.path().filename().string() }, { "title", slurp(e.path() / "title") } });
            std::cout << list.dump() << "\n";
            return 0;
        }
        if (args[1] == "delete" && args.size() >= 3) {
            if (!fs::remove_all(dir() / "items" / args[2]))
                return fail("item not found");
            return 0;
        }
    }
    return fail("unknown command");
}
