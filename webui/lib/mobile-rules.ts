// The mobile form's rules: the role a phone starts in, its connection
// label, the share request it sends and how an answer reads.
import { MOBILE_DEFAULT_SSID, SCANNER_PHONE_NAME } from "./deployment";
import { fieldsOf, str } from "./fields";

export type ShareRole = "provider" | "scanner";
export type ShareStatus = "idle" | "requesting" | "approved" | "denied" | "timeout" | "error";

export const PROVIDER_PHONE_NAME = "Android Thermal";
export const ROUTER_NAME = "GL-XE3000";
export const MESH_NODE = "VELLMOOR-NETWORKING-001";
export const SHARE_PATH = "/api/mobile/wifi-share-requests";
export const API_BASE_KEY = "vellmoorMobileApiBase";
export const SCANNER_NOTE = "iPhone scan request; Android Thermal remains the internet provider.";
export { MOBILE_DEFAULT_SSID };

/** An iPhone, iPad or iPod scans; anything else provides. */
export const roleFromUserAgent = (userAgent: string): ShareRole => (/iphone|ipad|ipod/i.test(userAgent) ? "scanner" : "provider");

export const defaultDeviceName = (role: ShareRole): string => (role === "scanner" ? SCANNER_PHONE_NAME : PROVIDER_PHONE_NAME);

/** The browser's network information, as far as the label reads it. */
export interface NetworkInfo {
  type?: string;
  effectiveType?: string;
  downlink?: number;
}

export function connectionLabel(connection: NetworkInfo | undefined): string {
  if (!connection) return "connected";
  const kind = connection.type || connection.effectiveType || "connected";
  return typeof connection.downlink === "number" ? `${kind}, ${connection.downlink} Mbps` : kind;
}

export interface ShareForm {
  role: ShareRole;
  deviceName: string;
  ssid: string;
  providerDevice: string;
  connection: string;
  online: boolean;
}

export interface ShareRequest {
  device_name: string;
  ssid: string;
  source_host: string;
  target_host: string;
  mesh_node: string;
  request_role: ShareRole;
  provider_device: string | null;
  connection_state: string;
  signal_label: "online" | "offline";
  note?: string;
}

export function shareRequest(form: ShareForm): ShareRequest {
  const scanner = form.role === "scanner";
  const request: ShareRequest = {
    device_name: form.deviceName.trim(),
    ssid: form.ssid.trim(),
    source_host: scanner ? "iPhone" : "Armor 27T Pro",
    target_host: ROUTER_NAME,
    mesh_node: MESH_NODE,
    request_role: form.role,
    provider_device: scanner ? form.providerDevice.trim() || PROVIDER_PHONE_NAME : null,
    connection_state: form.connection,
    signal_label: form.online ? "online" : "offline",
  };
  if (scanner) request.note = SCANNER_NOTE;
  return request;
}

export const canSend = (form: Pick<ShareForm, "deviceName" | "ssid">, status: ShareStatus): boolean =>
  form.deviceName.trim() !== "" && form.ssid.trim() !== "" && status !== "requesting";

/** Where the request goes: the typed base without its trailing "/", or the console's own API. */
export function shareEndpoint(base: string): string {
  const typed = base.trim();
  return typed === "" ? SHARE_PATH : `${typed.replace(/\/$/, "")}${SHARE_PATH}`;
}

export interface ShareAnswer {
  status?: string;
  detail?: string;
  id?: string;
  audit_timestamp?: string;
}

export function readShareAnswer(raw: unknown): ShareAnswer {
  const f = fieldsOf(raw);
  return { status: str(f.status), detail: str(f.detail), id: str(f.id), audit_timestamp: str(f.audit_timestamp) };
}

/** Approved, denied and timed out are decisions; any other word (a pending request) is an error here. */
export function statusOf(answer: ShareAnswer): ShareStatus {
  return answer.status === "approved" || answer.status === "denied" || answer.status === "timeout" ? answer.status : "error";
}

export function statusTitle(status: ShareStatus, detail: string | undefined): string {
  switch (status) {
    case "idle":
      return "Ready to request sharing";
    case "requesting":
      return "Waiting for Wendmark approval";
    case "approved":
      return detail || "Approved in Wendmark";
    case "denied":
      return detail || "Denied by operator";
    case "timeout":
      return "Approval timed out";
    case "error":
      return detail || "Unable to send request";
  }
}

export function statusDescription(role: ShareRole): string {
  return role === "scanner"
    ? "Wendmark must approve before Vellmoor asks Android Thermal to provide the connection. This request carries the device name, SSID, provider, and timestamp only."
    : "Wendmark must approve before Vellmoor or the router can act. This request carries the device name, SSID, target router, and timestamp only.";
}

export const auditLine = (answer: ShareAnswer): string => `audit ${answer.id ?? ""} · ${answer.audit_timestamp ?? ""}`;
