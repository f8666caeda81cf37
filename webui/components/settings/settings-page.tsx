"use client";

import { AboutCard } from "./about-card";
import { AppearanceCard } from "./appearance-card";
import { CredentialsCard } from "./credentials-card";
import { DefaultsCard } from "./defaults-card";
import { HostCard } from "./host-card";
import { HostStartupCard } from "./host-startup-card";
import { MemoryPolicyCard } from "./memory-policy-card";
import { NetworkingCard } from "./networking-card";

/** "/settings": this browser's preferences and the host's settings, in eight cards. */
export function SettingsPage() {
  return (
    <div className="mx-auto max-w-4xl space-y-6">
      <div>
        <h1 className="text-h1 font-semibold text-fg-strong">Settings</h1>
        <p className="mt-1 text-sm text-fg-muted">Per-browser preferences and host info. Stored in localStorage on this device.</p>
      </div>
      <AppearanceCard />
      <HostStartupCard />
      <MemoryPolicyCard />
      <DefaultsCard />
      <NetworkingCard />
      <HostCard />
      <CredentialsCard />
      <AboutCard />
    </div>
  );
}
