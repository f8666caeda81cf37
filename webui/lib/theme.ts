export type ThemeChoice = "light" | "dark" | "system";
export const THEME_KEY = "ambrel-theme";

/**
 * Whether a choice means dark. With "system" and no colour-scheme preference
 * reported, evenings and nights (19:00 to 06:59) are dark.
 */
export function isDarkChoice(choice: string, matches: (query: string) => boolean, hour: number): boolean {
  if (choice === "dark") return true;
  if (choice !== "system") return false;
  if (matches("(prefers-color-scheme: dark)")) return true;
  if (matches("(prefers-color-scheme: light)")) return false;
  return hour < 7 || hour >= 19;
}

const isChoice = (v: unknown): v is ThemeChoice => v === "light" || v === "dark" || v === "system";

/** The stored choice; "light" when nothing (or nothing readable) is stored. */
export function loadThemeChoice(): ThemeChoice {
  try {
    const stored = window.localStorage.getItem(THEME_KEY);
    return isChoice(stored) ? stored : "light";
  } catch {
    return "light";
  }
}

/** Stores the choice as the boot script reads it (plain text); a storage failure is ignored. */
export function saveThemeChoice(choice: ThemeChoice): void {
  try {
    window.localStorage.setItem(THEME_KEY, choice);
  } catch {
    // The choice still applies to this visit.
  }
}

/** Sets the root's `dark` class and `themeChoice` attribute for a choice. */
export function applyTheme(choice: string): void {
  const dark = isDarkChoice(choice, (q) => window.matchMedia(q).matches, new Date().getHours());
  document.documentElement.classList.toggle("dark", dark);
  document.documentElement.dataset.themeChoice = choice;
}

/**
 * The same rule as a self-contained script for the document head, so the
 * theme is right before the first paint. Storage errors leave the page light.
 */
export const themeBootScript = `(function(){try{var c=localStorage.getItem(${JSON.stringify(THEME_KEY)})||"light";var d=c==="dark";if(c==="system"){var m=function(q){return window.matchMedia&&window.matchMedia(q).matches};if(m("(prefers-color-scheme: dark)"))d=true;else if(m("(prefers-color-scheme: light)"))d=false;else{var h=new Date().getHours();d=h<7||h>=19}}document.documentElement.classList.toggle("dark",d);document.documentElement.dataset.themeChoice=c}catch(e){}})();`;
