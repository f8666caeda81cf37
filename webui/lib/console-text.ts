// The text rules of the serial console: the socket address and its
// messages, the attach greeting that is hidden, and what copy and export
// take from the terminal's buffer.

/** "ws://<host>/api/vms/<name>/console", "wss:" when the page came over https. */
export function consoleSocketUrl(location: Pick<Location, "protocol" | "host">, vm: string): string {
  const scheme = location.protocol === "https:" ? "wss:" : "ws:";
  return `${scheme}//${location.host}/api/vms/${encodeURIComponent(vm)}/console`;
}

export const resizeMessage = (cols: number, rows: number) => JSON.stringify({ type: "resize", cols, rows });

/** Cancels half-typed input, wakes the login prompt and clears the screen, once the socket is open. */
export const WAKE_UP = "\x03\r\f";
export const WAKE_UP_DELAY_MS = 80;

/** A command typed as a bracketed paste, then Enter: the shell takes it as one piece. */
export const bracketedPaste = (command: string) => `\x1b[200~${command}\x1b[201~\r`;

export const DISCONNECTED_LINE = "\r\n\x1b[90m[disconnected]\x1b[0m\r\n";

const CONNECTED_LINE = /^Connected to domain [^\n]*\n/gm;
const ESCAPE_LINE = /^Escape character is \^\] \(Ctrl \+ \]\)\r?\n/gm;

export interface BannerFiltered {
  text: string;
  /** Set once the guest's own output has begun; from then on chunks pass unchanged. */
  passed: boolean;
}

/**
 * Hides the host's attach greeting. Until the guest's own output has begun,
 * the greeting's two lines are removed wherever they appear; the first chunk
 * longer than 8 characters that held neither marks that beginning. Short
 * chunks (a prompt, an echoed key) do not, since the greeting may still
 * follow them.
 */
export function filterBanner(chunk: string, passed: boolean): BannerFiltered {
  if (passed) return { text: chunk, passed };
  const text = chunk.replace(CONNECTED_LINE, "").replace(ESCAPE_LINE, "");
  return { text, passed: text === chunk && chunk.length > 8 };
}

/** The last `count` non-empty lines of the buffer text, joined with line feeds. */
export function lastLines(bufferText: string, count: number): { text: string; lines: number } {
  const kept = bufferText
    .split("\n")
    .filter((line) => line !== "")
    .slice(-count);
  return { text: kept.join("\n"), lines: kept.length };
}

/** "<vm>-console-2025-01-31T08-15-02-123Z.log": the UTC time with ":" and "." made file-name safe. */
export const exportFileName = (vm: string, now: Date) => `${vm}-console-${now.toISOString().replace(/[:.]/g, "-")}.log`;

/** The file's text and the number of lines the toast reports (empty ones included). */
export const exportContents = (bufferText: string) => ({
  text: `${bufferText}\n`,
  lines: bufferText.split("\n").length,
});

export const isBlank = (text: string) => text.trim() === "";
