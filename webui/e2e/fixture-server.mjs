// A stand-in for the host API in demo mode, for machines where it is not
// built: serves the static export the way the host API does and answers the
// reads of the console's frame with fixed, healthy-looking answers.
//   node e2e/fixture-server.mjs <port> [export dir]
import { readFile, stat } from "node:fs/promises";
import { createServer } from "node:http";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { healthyAnswers, pageAnswers } from "./fixtures.mjs";

const port = Number(process.argv[2] ?? 0);
const root = process.argv[3] ?? fileURLToPath(new URL("../out", import.meta.url));

const now = Math.floor(Date.now() / 1000);
export const fixtures = { ...healthyAnswers(now), ...pageAnswers(now) };

const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".txt": "text/plain", ".svg": "image/svg+xml", ".woff2": "font/woff2", ".json": "application/json" };

async function file(path, directories = true) {
  const full = normalize(join(root, path));
  if (!full.startsWith(normalize(root))) return null;
  try {
    const s = await stat(full);
    if (s.isDirectory()) return directories ? file(join(path, "index.html")) : null;
    return { body: await readFile(full), type: types[extname(full)] ?? "application/octet-stream" };
  } catch {
    return null;
  }
}

const server = createServer(async (req, res) => {
  const url = new URL(req.url ?? "/", "http://localhost");
  const path = decodeURIComponent(url.pathname);
  if (path.startsWith("/api/")) {
    const answer = fixtures[path];
    if (answer === undefined) {
      res.writeHead(404, { "content-type": "text/plain" }).end("not found");
    } else {
      res.writeHead(200, { "content-type": "application/json", "cache-control": "no-store" }).end(JSON.stringify(answer));
    }
    return;
  }
  // The host API's lookup order: the path without its trailing slash, then
  // with ".html", then its "index.html"; anything else is the export's own
  // not-found page, with a 404.
  const p = path.endsWith("/") ? path.slice(0, -1) : path;
  const found =
    p === ""
      ? await file("index.html")
      : ((await file(p, false)) ??
        (p === "/favicon.ico" ? await file("favicon.svg", false) : null) ??
        (await file(`${p}.html`, false)) ??
        (await file(`${p}/index.html`, false)));
  if (found) {
    res.writeHead(200, { "content-type": found.type }).end(found.body);
    return;
  }
  const notFound = await file("404.html", false);
  if (notFound) {
    res.writeHead(404, { "content-type": notFound.type }).end(notFound.body);
    return;
  }
  res.writeHead(404, { "content-type": "text/plain" }).end("not found");
});

server.listen(port, "127.0.0.1", () => {
  const address = server.address();
  console.log(`fixture host API on http://127.0.0.1:${typeof address === "object" && address ? address.port : port}`);
});
for (const signal of ["SIGTERM", "SIGINT"]) process.on(signal, () => server.close(() => process.exit(0)));
