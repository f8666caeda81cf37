#pragma once

#include "core/http.h"

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace vellmoor::assets {
class AssetTable;
}

namespace vellmoor::host_api {

// How a file goes out.
enum class ContentCoding {
    Brotli,
    Gzip,
    Identity,
};

// The coding an Accept-Encoding value prefers among those we can send: the
// heavier of "br" and "gzip" (each named or, when not named, standing in
// for "*"), Brotli on a tie, and the file as it is when neither weighs
// anything.
ContentCoding choose_coding(std::string_view accept_encoding);

// Whether an If-None-Match value names `etag`, compared weakly as the
// header asks, or is "*".
bool if_none_match_names(std::string_view if_none_match, std::string_view etag);

// What every HTML page is sent with: no site may frame it, and it runs only
// scripts from this origin and its own inline scripts, named by hash.
void add_page_headers(Response&, std::string_view script_hash_sources);

// The console's static export from the embedded table. The table holds
// every file Brotli-compressed, so a client that takes Brotli gets the
// stored bytes as they are. Browsers send "br" only over https, though, and
// this service speaks plain http on loopback, so most real clients take
// gzip: each file is gzipped on its first such request and kept. Clients
// that take neither get the file decompressed, also kept. So each file of
// the table is held at most once per coding, however its path is spelled.
// Paths that name no file and no page folder answer 404 with the export's
// own not-found page.
class StaticFiles {
public:
    explicit StaticFiles(const assets::AssetTable&);

    // A GET or HEAD of anything outside the API.
    Response serve(const Request&) const;

    // How many files are held decompressed, and gzipped; never more than
    // the table has.
    std::size_t decoded_files() const;
    std::size_t gzipped_files() const;

private:
    // A body made from a file's stored bytes on first use and kept. Made
    // once even when several requests ask for it at the same moment, so
    // that a cold page load costs one compression per file, not one per
    // worker.
    class KeptBody {
    public:
        template<typename Make>
        std::shared_ptr<const std::string> get(Make make) const
        {
            std::call_once(m_once, [&] {
                m_body = make();
                m_made = m_body != nullptr;
            });
            return m_body;
        }
        bool made() const { return m_made; }

    private:
        mutable std::once_flag m_once;
        mutable std::shared_ptr<const std::string> m_body; // written once, under m_once
        mutable std::atomic<bool> m_made { false };
    };

    struct Facts {
        std::string content_type;
        // One per coding, because the bytes differ: a cache must never
        // answer a gzip client with the Brotli bytes it validated.
        std::array<std::string, 3> etags;
        bool corrupt = false;
        KeptBody decoded;
        KeptBody gzipped;

        const std::string& etag(ContentCoding coding) const { return etags[static_cast<std::size_t>(coding)]; }
    };

    Response answer(std::string_view key, const Request&, int status) const;
    std::shared_ptr<const std::string> decoded(const Facts&, std::string_view key) const;
    std::shared_ptr<const std::string> gzipped(const Facts&, std::string_view key) const;

    const assets::AssetTable& m_table;
    // Worked out for every entry up front, so that serving finds it without
    // a lock. Keyed by the table's own keys, which outlive this object.
    std::map<std::string_view, Facts> m_facts;
};

}
