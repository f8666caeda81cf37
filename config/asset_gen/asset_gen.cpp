// Build-time tool: compresses the console's static export (and any single
// files named on the command line) with Brotli into one blob, and writes a
// C++ source that indexes the blob. The build embeds the blob itself the way
// it embeds every file (vellmoor_embed, cmake/VellmoorEmbed.cmake), as
// vellmoor::assets::asset_blob. Each HTML page's entry also carries the
// hashes of its inline scripts, so that a server can allow exactly those in
// its Content-Security-Policy.
//
//   asset_gen <out.cpp> <out.bin> [--file <path>=<key>]... [--dir <root>]...
//
// Later arguments override earlier ones for the same key.

#include "inline_scripts.h"

#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    if (!in.good() && !in.eof())
        throw std::runtime_error("cannot read " + path.string());
    return out.str();
}

std::string compress(const std::string& data, int quality)
{
    std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
    if (size == 0)
        size = data.size() + 1024;
    std::string out(size, '\0');
    if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
            reinterpret_cast<const uint8_t*>(data.data()), &size, reinterpret_cast<uint8_t*>(out.data())))
        throw std::runtime_error("brotli compression failed");
    out.resize(size);
    return out;
}

std::string cpp_string_literal(const std::string& s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

bool hidden(const fs::path& relative)
{
    for (const auto& part : relative)
        if (!part.empty() && part.string().front() == '.')
            return true;
    return false;
}

void write_file(const fs::path& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

}

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: asset_gen <out.cpp> <out.bin> [--quality N] [--file path=key]... [--dir root]...\n";
        return 2;
    }
    try {
        fs::path out_cpp = argv[1];
        fs::path out_bin = fs::absolute(argv[2]);
        int quality = BROTLI_MAX_QUALITY;
        std::map<std::string, fs::path> sources; // key -> file; std::map keeps byte order

        for (int i = 3; i < argc; ++i) {
            std::string arg = argv[i];
            if (arg == "--quality" && i + 1 < argc) {
                quality = std::stoi(argv[++i]);
            } else if (arg == "--file" && i + 1 < argc) {
                std::string spec = argv[++i];
                auto eq = spec.rfind('=');
                if (eq == std::string::npos)
                    throw std::runtime_error("--file wants path=key, got " + spec);
                fs::path file = spec.substr(0, eq);
                if (fs::is_regular_file(file))
                    sources[spec.substr(eq + 1)] = file;
                else
                    std::cerr << "asset_gen: skipping missing " << file << "\n";
            } else if (arg == "--dir" && i + 1 < argc) {
                fs::path root = argv[++i];
                if (!fs::is_directory(root)) {
                    std::cerr << "asset_gen: no export at " << root << " yet; embedding the single files only\n";
                    continue;
                }
                for (const auto& entry : fs::recursive_directory_iterator(root)) {
                    if (!entry.is_regular_file())
                        continue;
                    fs::path relative = fs::relative(entry.path(), root);
                    if (hidden(relative))
                        continue;
                    sources["/" + relative.generic_string()] = entry.path();
                }
            } else {
                throw std::runtime_error("unknown argument " + arg);
            }
        }

        std::string blob;
        std::ostringstream index;
        std::size_t raw_total = 0;
        for (const auto& [key, file] : sources) {
            std::string raw = read_file(file);
            raw_total += raw.size();
            std::string packed = compress(raw, quality);
            std::string hashes = key.ends_with(".html") ? vellmoor::assets::script_hash_sources(raw) : std::string();
            index << "    { " << cpp_string_literal(key) << ", " << blob.size() << "u, " << packed.size() << "u, " << cpp_string_literal(hashes)
                  << " },\n";
            blob += packed;
        }
        write_file(out_bin, blob);

        std::ostringstream cpp;
        cpp << "// Generated by asset_gen. Do not edit.\n"
            << "#include \"vellmoor/assets/asset_table.h\"\n\n"
            << "// " << sources.size() << " files, " << raw_total << " bytes, " << blob.size() << " bytes compressed.\n"
            << "namespace vellmoor::assets {\n\n"
            << "extern const std::span<const std::uint8_t> asset_blob;\n\n"
            << "namespace {\n"
            << "constexpr AssetEntry kEntries[] = {\n"
            << (sources.empty() ? "    { \"\", 0u, 0u },\n" : index.str())
            << "};\n"
            << "}\n\n"
            << "const AssetTable& embedded_assets()\n"
            << "{\n"
            << "    static const AssetTable table { std::span<const AssetEntry>(kEntries, " << sources.size() << "u), asset_blob.data() };\n"
            << "    return table;\n"
            << "}\n\n"
            << "}\n";
        write_file(out_cpp, cpp.str());
        std::cerr << "asset_gen: " << sources.size() << " files, " << raw_total << " -> " << blob.size() << " bytes\n";
    } catch (const std::exception& e) {
        std::cerr << "asset_gen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
