"use client";

import { Monitor, Moon, Sun, type LucideIcon } from "lucide-react";
import { useEffect, useState } from "react";
import { Card } from "@/components/ui/card";
import { cn } from "@/lib/cn";
import { followsSystem, THEME_CHOICES } from "@/lib/settings-rules";
import { applyTheme, loadThemeChoice, saveThemeChoice, type ThemeChoice } from "@/lib/theme";

const ICONS: Record<ThemeChoice, LucideIcon> = { light: Sun, dark: Moon, system: Monitor };

/** Re-applies "system" while the page is open: on a change of the browser's scheme, and every 60 s for the clock rule. */
function useFollowSystem() {
  useEffect(() => {
    const reapply = () => {
      if (followsSystem(loadThemeChoice())) applyTheme("system");
    };
    const media = window.matchMedia?.("(prefers-color-scheme: dark)");
    media?.addEventListener?.("change", reapply);
    const timer = window.setInterval(reapply, 60_000);
    return () => {
      media?.removeEventListener?.("change", reapply);
      window.clearInterval(timer);
    };
  }, []);
}

export function AppearanceCard() {
  const [choice, setChoice] = useState<ThemeChoice | null>(null);
  useEffect(() => setChoice(loadThemeChoice()), []);
  useFollowSystem();

  const pick = (c: ThemeChoice) => {
    saveThemeChoice(c);
    applyTheme(c);
    setChoice(c);
  };

  return (
    <Card title="Appearance" description="Light, dark, or follow the system. Re-evaluated on each cold load.">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <div className="flex min-w-0 items-start gap-3">
          <Sun className="mt-0.5 h-5 w-5 shrink-0 text-fg-subtle" aria-hidden="true" />
          <div>
            <div className="text-sm font-medium text-fg-default">Theme</div>
            <div className="text-xs text-fg-muted">Light is the default for new visitors.</div>
          </div>
        </div>
        <div role="group" aria-label="Theme" className="inline-flex rounded-lg border border-line bg-surface-subtle p-0.5">
          {THEME_CHOICES.map((c) => {
            const Icon = ICONS[c];
            const active = choice === c;
            return (
              <button
                key={c}
                type="button"
                aria-label={`Theme: ${c}`}
                title={`Theme: ${c}`}
                aria-pressed={active}
                onClick={() => pick(c)}
                className={cn(
                  "inline-flex h-8 items-center gap-1.5 rounded-md px-2.5 text-sm capitalize focus-visible:outline-2 focus-visible:outline-offset-1 focus-visible:outline-brand-500",
                  active ? "bg-surface font-medium text-fg-strong shadow-sm ring-1 ring-line" : "text-fg-muted hover:text-foreground",
                )}
              >
                <Icon className="h-4 w-4" aria-hidden="true" />
                {c}
              </button>
            );
          })}
        </div>
      </div>
    </Card>
  );
}
