import { toast } from "./toast";

/** The text of a thrown value, for toasts. */
export const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

/**
 * Writes `text` to the clipboard and says so in a toast: `done` on success,
 * "Clipboard write failed: <message>" when the browser refuses. Answers
 * whether it was written.
 */
export async function copyWithToast(text: string, done: string): Promise<boolean> {
  try {
    if (!navigator.clipboard) throw new Error("clipboard not available");
    await navigator.clipboard.writeText(text);
  } catch (e) {
    toast.error(`Clipboard write failed: ${messageOf(e)}`);
    return false;
  }
  toast.ok(done);
  return true;
}

/** Offers `text` as a downloaded plain-text file. */
export function downloadText(fileName: string, text: string): void {
  const url = URL.createObjectURL(new Blob([text], { type: "text/plain;charset=utf-8" }));
  const a = document.createElement("a");
  a.href = url;
  a.download = fileName;
  a.rel = "noopener";
  document.body.appendChild(a);
  a.click();
  a.remove();
  // The download has taken its copy once the click has been handled.
  setTimeout(() => URL.revokeObjectURL(url), 1_000);
}
