import { spawn, type ChildProcess } from "node:child_process";
import { accessSync, constants, existsSync, mkdtempSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

const HOST_API = process.env.VELLMOOR_HOST_API ?? resolve(__dirname, "../../build/bin/ambrel-onprem-host-api");

function freePort(): Promise<number> {
  return new Promise((ok, fail) => {
    const probe = createServer();
    probe.once("error", fail);
    probe.listen(0, "127.0.0.1", () => {
      const address = probe.address();
      const port = typeof address === "object" && address ? address.port : 0;
      probe.close(() => ok(port));
    });
  });
}

function runnable(path: string): boolean {
  try {
    accessSync(path, constants.X_OK);
    return true;
  } catch {
    return false;
  }
}

async function waitUntilServing(base: string, child: ChildProcess, log: () => string): Promise<void> {
  const deadline = Date.now() + 30_000;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`server exited with ${child.exitCode}:\n${log()}`);
    try {
      const res = await fetch(`${base}/`);
      if (res.ok) return;
    } catch {
      // Not listening yet.
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`server did not answer at ${base} within 30 s:\n${log()}`);
}

/**
 * Starts the server the browser tests talk to: the reference host API in demo
 * mode when it has been built (it serves the export compiled into it), else
 * the fixture server over webui/out. VELLMOOR_E2E_SERVER=fixture forces the
 * fixture server; VELLMOOR_HOST_API names another host API binary.
 */
export default async function globalSetup() {
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  const useHostApi = process.env.VELLMOOR_E2E_SERVER !== "fixture" && runnable(HOST_API);
  const stateDir = mkdtempSync(join(tmpdir(), "vellmoor-e2e-"));
  let child: ChildProcess;
  if (useHostApi) {
    child = spawn(HOST_API, ["--demo", "--listen", `127.0.0.1:${port}`, "--state-dir", stateDir], {
      stdio: ["ignore", "pipe", "pipe"],
    });
  } else {
    if (!existsSync(resolve(__dirname, "../out/index.html"))) {
      throw new Error("webui/out is missing: run `npm run build` first");
    }
    child = spawn(process.execPath, [resolve(__dirname, "fixture-server.mjs"), String(port)], {
      stdio: ["ignore", "pipe", "pipe"],
    });
  }
  let output = "";
  child.stdout?.on("data", (d) => (output += d));
  child.stderr?.on("data", (d) => (output += d));
  console.log(`browser tests against ${useHostApi ? "the host API in demo mode" : "the fixture server"} at ${base}`);
  process.env.VELLMOOR_E2E_BASE = base;
  process.env.VELLMOOR_E2E_SERVER_KIND = useHostApi ? "host-api" : "fixture";

  await waitUntilServing(base, child, () => output);

  return async () => {
    child.kill("SIGTERM");
    await new Promise((r) => {
      if (child.exitCode !== null) return r(null);
      const timer = setTimeout(() => {
        child.kill("SIGKILL");
        r(null);
      }, 5000);
      child.once("exit", () => {
        clearTimeout(timer);
        r(null);
      });
    });
    rmSync(stateDir, { recursive: true, force: true });
  };
}
