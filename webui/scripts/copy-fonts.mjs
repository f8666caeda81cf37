// The terminal font ships inside an npm package; the console serves it from
// its own /fonts/ folder so the terminal page can load it by a fixed URL.
import { copyFileSync, mkdirSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const require = createRequire(import.meta.url);
const here = dirname(fileURLToPath(import.meta.url));
const pkg = dirname(require.resolve("@fontsource/jetbrains-mono/package.json"));
const target = join(here, "..", "public", "fonts");
mkdirSync(target, { recursive: true });
copyFileSync(join(pkg, "files", "jetbrains-mono-latin-400-normal.woff2"), join(target, "JetBrainsMono-Regular.woff2"));
