"use client";

import { useEffect } from "react";

/**
 * Sets the document's title while mounted, and gives the previous one back
 * after. The frame's own title is written into the head again once its part
 * of the page has hydrated, which can come after this component's effect,
 * so the title is set again whenever the head changes it.
 */
export function useDocumentTitle(title: string) {
  useEffect(() => {
    const previous = document.title;
    const apply = () => {
      if (document.title !== title) document.title = title;
    };
    apply();
    const watch = new MutationObserver(apply);
    watch.observe(document.head, { subtree: true, childList: true, characterData: true });
    return () => {
      watch.disconnect();
      document.title = previous;
    };
  }, [title]);
}
