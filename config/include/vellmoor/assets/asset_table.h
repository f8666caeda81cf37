#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vellmoor::assets {

// One embedded file: its key ("/" + path relative to the console's export)
// and its Brotli-compressed bytes, stored as a slice of one read-only blob.
// An HTML page also names the hashes of its inline scripts, as
// Content-Security-Policy sources ("'sha256-...' 'sha256-...'").
struct AssetEntry {
    std::string_view key;
    std::size_t offset;
    std::size_t size;
    std::string_view script_hashes {};
};

// An immutable table of compressed files, looked up by exact key. The
// entries are sorted by key in byte order when the table is generated.
class AssetTable {
public:
    constexpr AssetTable(std::span<const AssetEntry> entries, const std::uint8_t* blob)
        : m_entries(entries)
        , m_blob(blob)
    {
    }

    struct Found {
        std::string_view key;
        std::span<const std::uint8_t> compressed;
        std::string_view script_hashes;
    };

    std::optional<Found> find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key).has_value(); }
    std::span<const AssetEntry> entries() const { return m_entries; }
    std::span<const std::uint8_t> compressed_bytes(const AssetEntry& entry) const
    {
        return { m_blob + entry.offset, entry.size };
    }

private:
    std::span<const AssetEntry> m_entries;
    const std::uint8_t* m_blob;
};

// The table compiled into this program from the console's static export.
const AssetTable& embedded_assets();

}
