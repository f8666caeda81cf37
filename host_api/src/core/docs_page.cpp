#include "core/docs_page.h"

#include "core/router.h"

namespace vellmoor::host_api {

std::string render_docs_page(const Router& router)
{
    std::string html = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>Vellmoor host API</title>
<style>
body{font:14px/1.5 ui-sans-serif,system-ui,-apple-system,"Segoe UI",Roboto,sans-serif;margin:0;background:#f9fafb;color:#101828}
main{max-width:60rem;margin:0 auto;padding:2rem 1rem}
h1{font-size:1.5rem;margin:0 0 .25rem}
p{color:#475467;margin:0 0 1.5rem}
table{border-collapse:collapse;width:100%;background:#fff;border:1px solid #eaecf0;border-radius:8px}
th,td{text-align:left;padding:.5rem .75rem;border-bottom:1px solid #eaecf0;vertical-align:top}
th{font-size:12px;text-transform:uppercase;color:#667085}
code{font:13px ui-monospace,"SF Mono",Menlo,Consolas,monospace}
.m{font-weight:600;color:#991b1b;white-space:nowrap}
@media (prefers-color-scheme:dark){body{background:#130a0a;color:#ede6e6}p{color:#b6a4a4}table{background:#1c1111;border-color:#2c1d1d}th,td{border-color:#2c1d1d}.m{color:#f87171}}
</style></head><body><main>
<h1>Vellmoor host API</h1>
<p>JSON over HTTP on the loopback address. Failed calls answer a non-2xx status whose body text says what is wrong. The console itself is served at <a href="/"><code>/</code></a>. VM names are percent-encoded in every path.</p>
<table><thead><tr><th>Method</th><th>Path</th><th>What it does</th></tr></thead><tbody>
)";
    for (const Route& route : router.routes()) {
        html += "<tr><td class=\"m\">" + html_escape(route.method) + "</td><td><code>" + html_escape(route.pattern)
            + "</code></td><td>" + html_escape(route.summary) + "</td></tr>\n";
    }
    html += "</tbody></table>\n</main></body></html>\n";
    return html;
}

}
