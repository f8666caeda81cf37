import { describe, expect, it } from "vitest";
import {
  bracketedPaste,
  consoleSocketUrl,
  exportContents,
  exportFileName,
  filterBanner,
  isBlank,
  lastLines,
  resizeMessage,
} from "./console-text";

describe("banner filter", () => {
  // Each row feeds its chunks in order; `shown` is what reaches the terminal.
  it.each([
    {
      case: "the greeting shows nothing; the guest's first line ends the filtering",
      chunks: ["Connected to domain 'web1'\r\nEscape character is ^] (Ctrl + ])\r\n", "\r\nUbuntu 24.04 LTS web1 ttyS0\r\n"],
      shown: ["", "\r\nUbuntu 24.04 LTS web1 ttyS0\r\n"],
      passed: [false, true],
    },
    {
      case: "a short chunk does not end the filtering; a banner line after it is still removed",
      chunks: ["login: ", "Connected to domain 'web1'\r\n", "Escape character is ^] (Ctrl + ])\n"],
      shown: ["login: ", "", ""],
      passed: [false, false, false],
    },
    {
      case: "the greeting inside a chunk is cut out, the rest kept",
      chunks: ["boot\r\nConnected to domain 'a b'\r\nEscape character is ^] (Ctrl + ])\r\nlogin: "],
      shown: ["boot\r\nlogin: "],
      passed: [false],
    },
    {
      case: "once passed, a later greeting is shown as it is",
      chunks: ["Debian GNU/Linux 12\r\n", "Connected to domain 'web1'\r\n"],
      shown: ["Debian GNU/Linux 12\r\n", "Connected to domain 'web1'\r\n"],
      passed: [true, true],
    },
    {
      case: "a line that only mentions the greeting midway is not removed",
      chunks: ["echo Connected to domain x\r\n"],
      shown: ["echo Connected to domain x\r\n"],
      passed: [true],
    },
    {
      case: "exactly 8 characters do not end the filtering, 9 do",
      chunks: ["12345678", "123456789"],
      shown: ["12345678", "123456789"],
      passed: [false, true],
    },
  ])("$case", ({ chunks, shown, passed }) => {
    let state = false;
    const got = chunks.map((c) => {
      const r = filterBanner(c, state);
      state = r.passed;
      return [r.text, r.passed];
    });
    expect(got).toEqual(shown.map((text, i) => [text, passed[i]]));
  });
});

describe("copy last 100", () => {
  const numbered = (n: number) => Array.from({ length: n }, (_, i) => `line ${i + 1}`);

  it.each([
    { case: "empty lines are dropped", buffer: "a\n\nb\n\n\nc\n", text: "a\nb\nc", lines: 3 },
    { case: "a buffer of blank lines is empty", buffer: "\n\n\n", text: "", lines: 0 },
    {
      case: "the last 100 of 150",
      buffer: numbered(150).join("\n\n"),
      text: numbered(150).slice(50).join("\n"),
      lines: 100,
    },
  ])("$case", ({ buffer, text, lines }) => {
    expect(lastLines(buffer, 100)).toEqual({ text, lines });
  });
});

describe("export", () => {
  it.each([
    { buffer: "login: root\nroot@web1:~# \n\n", text: "login: root\nroot@web1:~# \n\n\n", lines: 4 },
    { buffer: "one", text: "one\n", lines: 1 },
  ])("holds the buffer and a final line feed, counting empty lines ($lines)", ({ buffer, text, lines }) => {
    expect(exportContents(buffer)).toEqual({ text, lines });
  });

  it.each([
    ["   \n  \n", true],
    ["", true],
    ["\n x", false],
  ])("blank %j → %s", (text, blank) => {
    expect(isBlank(text)).toBe(blank);
  });

  it.each([
    ["web1", "2025-01-31T08:15:02.123Z", "web1-console-2025-01-31T08-15-02-123Z.log"],
    ["db-primary", "2024-12-31T23:59:59.000Z", "db-primary-console-2024-12-31T23-59-59-000Z.log"],
  ])("names the file for %s at %s", (vm, iso, name) => {
    expect(exportFileName(vm, new Date(iso))).toBe(name);
  });
});

describe("socket and messages", () => {
  it.each([
    [{ protocol: "http:", host: "127.0.0.1:8765" }, "web 1/x", "ws://127.0.0.1:8765/api/vms/web%201%2Fx/console"],
    [{ protocol: "https:", host: "host.example:443" }, "web1", "wss://host.example:443/api/vms/web1/console"],
  ])("%o + %s → %s", (location, vm, url) => {
    expect(consoleSocketUrl(location, vm)).toBe(url);
  });

  it("types a command as a bracketed paste followed by Enter", () => {
    expect(bracketedPaste("echo hi")).toBe("\x1b[200~echo hi\x1b[201~\r");
  });

  it("writes the resize message as the host reads it", () => {
    expect(JSON.parse(resizeMessage(80, 24))).toEqual({ type: "resize", cols: 80, rows: 24 });
  });
});
