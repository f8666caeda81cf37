// Measures what a browser downloads to show "/" from the export: every
// script the page loads (module browsers skip the nomodule polyfills) and its
// style sheets, each compressed with gzip as a server would send it.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { gzipSync } from "node:zlib";

const out = new URL("../out/", import.meta.url).pathname;
const html = readFileSync(join(out, "index.html"), "utf8");
const size = (path) => gzipSync(readFileSync(join(out, path)), { level: 9 }).length;
const scripts = [...html.matchAll(/<script src="([^"]+)"([^>]*)>/g)].filter(([, , attrs]) => !/noModule/i.test(attrs)).map(([, src]) => src);
const styles = [...html.matchAll(/<link rel="stylesheet" href="([^"]+)"/g)].map(([, href]) => href);
const kb = (n) => `${(n / 1024).toFixed(1)} kB`;
const js = scripts.reduce((sum, s) => sum + size(s), 0);
const css = styles.reduce((sum, s) => sum + size(s), 0);
console.log(`first load of "/": ${kb(js)} JavaScript + ${kb(css)} CSS (gzip), ${scripts.length} scripts`);
