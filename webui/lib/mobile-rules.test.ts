import { describe, expect, it } from "vitest";
import {
  auditLine,
  canSend,
  connectionLabel,
  defaultDeviceName,
  readShareAnswer,
  roleFromUserAgent,
  shareEndpoint,
  shareRequest,
  statusOf,
  statusTitle,
  type ShareForm,
} from "./mobile-rules";

describe("the role a phone starts in", () => {
  it.each([
    ["Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X)", "scanner", "Operator iPhone"],
    ["Mozilla/5.0 (iPad; CPU OS 17_4 like Mac OS X)", "scanner", "Operator iPhone"],
    ["Mozilla/5.0 (iPod touch; CPU iPhone OS 12_5)", "scanner", "Operator iPhone"],
    ["mozilla/5.0 (IPHONE)", "scanner", "Operator iPhone"],
    ["Mozilla/5.0 (Linux; Android 14; Armor 27T Pro)", "provider", "Android Thermal"],
    ["Mozilla/5.0 (X11; Linux x86_64)", "provider", "Android Thermal"],
  ])("%s", (ua, role, name) => {
    const r = roleFromUserAgent(ua);
    expect(r).toBe(role);
    expect(defaultDeviceName(r)).toBe(name);
  });
});

describe("the connection label", () => {
  it.each([
    [undefined, "connected"],
    [{}, "connected"],
    [{ type: "wifi" }, "wifi"],
    [{ effectiveType: "4g", downlink: 9.5 }, "4g, 9.5 Mbps"],
    [{ type: "cellular", effectiveType: "3g", downlink: 0 }, "cellular, 0 Mbps"],
  ])("%j reads %s", (info, label) => {
    expect(connectionLabel(info)).toBe(label);
  });
});

const form = (extra: Partial<ShareForm> = {}): ShareForm => ({
  role: "provider",
  deviceName: "Android Thermal",
  ssid: "Vellmoor-Field",
  providerDevice: "Android Thermal",
  connection: "wifi",
  online: true,
  ...extra,
});

describe("the share request", () => {
  it("for the provider role names the router and no provider", () => {
    expect(shareRequest(form({ deviceName: " Pixel ", ssid: " Home ", online: false }))).toEqual({
      device_name: "Pixel",
      ssid: "Home",
      source_host: "Armor 27T Pro",
      target_host: "GL-XE3000",
      mesh_node: "VELLMOOR-NETWORKING-001",
      request_role: "provider",
      provider_device: null,
      connection_state: "wifi",
      signal_label: "offline",
    });
  });

  it.each([
    ["its provider, trimmed", " Thermal 2 ", "Thermal 2"],
    ["Android Thermal when the provider is blank", "  ", "Android Thermal"],
  ])("for the scanner role names %s, with the note", (_, providerDevice, expected) => {
    const r = shareRequest(form({ role: "scanner", deviceName: "Operator iPhone", providerDevice }));
    expect(r.source_host).toBe("iPhone");
    expect(r.provider_device).toBe(expected);
    expect(r.note).toBe("iPhone scan request; Android Thermal remains the internet provider.");
  });

  it.each([
    ["Android Thermal", "Vellmoor-Field", "idle", true],
    ["Android Thermal", "   ", "idle", false],
    ["", "Vellmoor-Field", "approved", false],
    ["Android Thermal", "Vellmoor-Field", "requesting", false],
    ["Android Thermal", "Vellmoor-Field", "error", true],
  ] as const)("device %j, SSID %j while %s may be sent: %s", (deviceName, ssid, status, ok) => {
    expect(canSend({ deviceName, ssid }, status)).toBe(ok);
  });

  it.each([
    ["", "/api/mobile/wifi-share-requests"],
    ["  ", "/api/mobile/wifi-share-requests"],
    ["http://10.42.0.2:8765", "http://10.42.0.2:8765/api/mobile/wifi-share-requests"],
    ["http://10.42.0.2:8765/", "http://10.42.0.2:8765/api/mobile/wifi-share-requests"],
  ])("a typed base %j posts to %s", (base, url) => {
    expect(shareEndpoint(base)).toBe(url);
  });
});

describe("the answer", () => {
  it.each([
    [{ status: "approved", detail: "ok for you" }, "approved", "ok for you"],
    [{ status: "approved" }, "approved", "Approved in Wendmark"],
    [{ status: "denied" }, "denied", "Denied by operator"],
    [{ status: "timeout", detail: "ignored" }, "timeout", "Approval timed out"],
    [{ status: "pending", detail: "Waiting for an operator" }, "error", "Waiting for an operator"],
    [{}, "error", "Unable to send request"],
  ])("%j ends %s: %s", (raw, status, title) => {
    const answer = readShareAnswer(raw);
    expect(statusOf(answer)).toBe(status);
    expect(statusTitle(statusOf(answer), answer.detail)).toBe(title);
  });

  it("writes the audit line", () => {
    expect(auditLine({ id: "wsr-000004", audit_timestamp: "2025-01-02T03:04:05Z" })).toBe("audit wsr-000004 · 2025-01-02T03:04:05Z");
    expect(statusTitle("idle", undefined)).toBe("Ready to request sharing");
    expect(statusTitle("requesting", undefined)).toBe("Waiting for Wendmark approval");
  });
});
