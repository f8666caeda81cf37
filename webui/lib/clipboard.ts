/** Puts `text` on the clipboard; rejects with a reason where the page has no clipboard. */
export async function copyText(text: string): Promise<void> {
  // A page outside a secure context has no clipboard at all.
  if (typeof navigator === "undefined" || !navigator.clipboard) throw new Error("the clipboard is not available here");
  await navigator.clipboard.writeText(text);
}

export const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));
