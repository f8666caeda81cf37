#pragma once

#include "core/http.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace vellmoor::assets {
class AssetTable;
}

namespace vellmoor::host_api {

// Whether a client takes Brotli: "br" with a weight above 0, or "*" when
// "br" itself is not named.
bool accepts_brotli(std::string_view accept_encoding);

// Whether an If-None-Match value names `etag`, compared weakly as the
// header asks, or is "*".
bool if_none_match_names(std::string_view if_none_match, std::string_view etag);

// What every HTML page is sent with: no site may frame it, and it runs only
// scripts from this origin and its own inline scripts, named by hash.
void add_page_headers(Response&, std::string_view script_hash_sources);

// The console's static export from the embedded table. The table holds
// every file Brotli-compressed, so a client that takes Brotli gets the
// stored bytes as they are; only other clients cost a decompression, whose
// result is kept once per file of the table. Paths that name no file and
// no page folder answer 404 with the export's own not-found page.
class StaticFiles {
public:
    explicit StaticFiles(const assets::AssetTable&);

    // A GET or HEAD of anything outside the API.
    Response serve(const Request&) const;

    // How many files are held decompressed; never more than the table has.
    std::size_t decoded_files() const;

private:
    struct Facts {
        std::string content_type;
        std::string etag;
        bool corrupt = false;
    };

    Response answer(std::string_view key, const Request&, int status) const;
    std::shared_ptr<const std::string> decoded(std::string_view key) const;

    const assets::AssetTable& m_table;
    // Worked out for every entry up front, so that serving reads it without
    // a lock. Keyed by the table's own keys, which outlive this object.
    std::map<std::string_view, Facts> m_facts;

    mutable std::mutex m_decoded_mutex; // guards m_decoded
    mutable std::map<std::string_view, std::shared_ptr<const std::string>> m_decoded;
};

}
