/*
 * Finds the vellmoor program inside a downloaded .tar.gz package. gunzip inflates the whole
 * archive into memory under a 1 GiB cap. program_from_package then walks the tar headers in
 * 512-byte blocks, reading names with field, sizes with octal, and GNU long names from 'L'
 * entries, until it meets a regular file whose name, without leading "./", is vellmoor.
 */
#include "vellmoor/updater/package_archive.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

namespace vellmoor::updater {

namespace {

// The program is a few tens of MiB; anything that unpacks past this is not
// a package of ours.
constexpr std::size_t kMaxUnpackedBytes = 1024ull * 1024 * 1024;
constexpr std::size_t kBlock = 512;
constexpr std::string_view kProgramName = "vellmoor";

// Inflates in 1 MiB steps: each step grows the string, lets inflate fill it and trims what was
// left unused. The cap is checked before each step. Z_BUF_ERROR with no input left means the data
// ended before the gzip stream did, which then fails as incomplete.
webshell::Result<std::string> gunzip(std::span<const std::uint8_t> gz)
{
    z_stream stream {};
    // 16 + the window size: a gzip wrapper, not a zlib one.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return webshell::fail("The update package could not be unpacked");
    stream.next_in = const_cast<Bytef*>(gz.data());
    stream.avail_in = static_cast<uInt>(gz.size());
    std::string out;
    int status = Z_OK;
    while (status == Z_OK) {
        if (out.size() >= kMaxUnpackedBytes) {
            inflateEnd(&stream);
            return webshell::fail("The update package unpacks to more than 1 GiB");
        }
        std::size_t had = out.size();
        out.resize(had + 1024 * 1024);
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + had);
        stream.avail_out = 1024 * 1024;
        status = inflate(&stream, Z_NO_FLUSH);
        out.resize(out.size() - stream.avail_out);
        if (status == Z_BUF_ERROR && stream.avail_in == 0)
            break;
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END)
        return webshell::fail("The update package is not a complete .tar.gz");
    return out;
}

std::string_view field(std::string_view header, std::size_t offset, std::size_t length)
{
    auto text = header.substr(offset, length);
    return text.substr(0, text.find('\0'));
}

// Leading spaces are skipped, and the first space after a digit ends the number, so "0000644 "
// gives 420. A non-octal character, no digits, or a value past 64 bits gives nullopt.
std::optional<std::uint64_t> octal(std::string_view text)
{
    std::uint64_t value = 0;
    bool any = false;
    for (char c : text) {
        if (c == ' ' && !any)
            continue;
        if (c == ' ')
            break;
        if (c < '0' || c > '7' || value > (UINT64_MAX >> 3))
            return std::nullopt;
        value = value * 8 + static_cast<std::uint64_t>(c - '0');
        any = true;
    }
    return any ? std::optional(value) : std::nullopt;
}

std::string_view without_dot_slash(std::string_view name)
{
    while (name.starts_with("./"))
        name.remove_prefix(2);
    return name;
}

}

webshell::Result<std::string> program_from_package(std::span<const std::uint8_t> tar_gz)
{
    auto tar = gunzip(tar_gz);
    if (!tar)
        return std::unexpected(tar.error());
    std::string_view archive(*tar);
    std::string long_name; // a GNU long name for the next entry
    std::size_t at = 0;
    while (at + kBlock <= archive.size()) {
        auto header = archive.substr(at, kBlock);
        if (std::all_of(header.begin(), header.end(), [](char c) { return c == '\0'; }))
            break;
        auto size = octal(field(header, 124, 12));
        // Comparing with the archive size first also keeps data + *size below from overflowing.
        if (!size || *size > archive.size())
            return webshell::fail("The update package is not a valid tar archive");
        std::size_t data = at + kBlock;
        if (data + *size > archive.size())
            return webshell::fail("The update package's archive is cut short");
        char type = header[156];
        // A pending long name replaces the 100-byte name, and the ustar prefix is then not
        // applied.
        std::string name = long_name.empty() ? std::string(field(header, 0, 100)) : long_name;
        if (long_name.empty() && header.substr(257, 5) == "ustar" && !field(header, 345, 155).empty())
            name = std::string(field(header, 345, 155)) + "/" + name;
        long_name.clear();

        // An 'L' entry's data is the name of the entry after it; long_name is cleared above only
        // once that entry has used it.
        if (type == 'L')
            long_name = std::string(field(archive.substr(data, *size), 0, *size));
        else if ((type == '0' || type == '\0') && without_dot_slash(name) == kProgramName)
            return std::string(archive.substr(data, *size));
        // Data fills whole blocks: a 1000-byte entry whose header is at 0 puts the next header at
        // 512 + 1024 = 1536.
        at = data + (*size + kBlock - 1) / kBlock * kBlock;
    }
    return webshell::fail("The update package holds no vellmoor program");
}

}
