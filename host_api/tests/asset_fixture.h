#pragma once

#include "vellmoor/assets/asset_table.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vellmoor::host_api::testing {

// A small asset table built in the test, shaped like the console's export:
// each file compressed as the generator does, pages with their script
// hashes as given.
class AssetFixture {
public:
    struct File {
        std::string body;
        std::string script_hashes = {};
    };

    explicit AssetFixture(std::map<std::string, File> files)
    {
        for (auto& [key, file] : files) {
            m_keys.push_back(key);
            m_hashes.push_back(file.script_hashes);
            std::string packed = compress(file.body);
            m_entries.push_back({ {}, m_blob.size(), packed.size() });
            m_blob += packed;
        }
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            m_entries[i].key = m_keys[i];
            m_entries[i].script_hashes = m_hashes[i];
        }
        m_table = std::make_unique<assets::AssetTable>(m_entries, reinterpret_cast<const std::uint8_t*>(m_blob.data()));
    }

    const assets::AssetTable& table() const { return *m_table; }
    std::string stored_bytes(std::string_view key) const
    {
        auto found = m_table->find(key);
        return found ? std::string(reinterpret_cast<const char*>(found->compressed.data()), found->compressed.size()) : std::string();
    }

    static std::string compress(std::string_view data)
    {
        std::size_t size = BrotliEncoderMaxCompressedSize(data.size()) + 16;
        std::string out(size, '\0');
        EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
            reinterpret_cast<const uint8_t*>(data.data()), &size, reinterpret_cast<uint8_t*>(out.data())));
        out.resize(size);
        return out;
    }

private:
    std::vector<std::string> m_keys;
    std::vector<std::string> m_hashes;
    std::vector<assets::AssetEntry> m_entries;
    std::string m_blob;
    std::unique_ptr<assets::AssetTable> m_table;
};

}
