// The Security page's rules: how an event is judged and shown, how a
// location's dot and the stat tiles read, and how the add-camera form turns
// into a request. Pure, so each rule is a table test.
import type {
  AudioMode,
  CalibRecord,
  CameraForm,
  CameraProfile,
  CameraType,
  EventFilter,
  NewCamera,
  Ptz,
  SecurityEvent,
  SecurityHealth,
  SecurityLocation,
} from "./security";

export type Verdict = "owner" | "unknown-visitor" | "no-person" | "staff-likely" | "intruder";
export type EventTone = "owner" | "alert" | "warn" | "muted" | "pending";
export type Tone = "green" | "amber" | "red";

/** `verdict` when present, else read from the face matcher's raw verdict; undefined is "no verdict yet". */
export function eventVerdict(e: SecurityEvent): string | undefined {
  if (e.verdict !== undefined) return e.verdict;
  const face = e.face_verdict ?? "";
  if (face.startsWith("owner")) return "owner";
  if (face === "no-person") return "no-person";
  if (face === "" || face === "?") return undefined;
  return "unknown-visitor";
}

/** The face score: `face.score`, else `face_similarity`, else none. */
export function eventScore(e: SecurityEvent): number | undefined {
  if (typeof e.face?.score === "number") return e.face.score;
  if (typeof e.face_similarity === "number") return e.face_similarity;
  return undefined;
}

export const isAlerting = (verdict: string | undefined) => verdict === "unknown-visitor" || verdict === "intruder";
const PEOPLE = new Set(["owner", "unknown-visitor", "staff-likely", "intruder"]);

export function verdictTone(verdict: string | undefined): EventTone {
  if (verdict === "owner") return "owner";
  if (verdict === "intruder" || verdict === "unknown-visitor") return "alert";
  if (verdict === "staff-likely") return "warn";
  if (verdict === "no-person") return "muted";
  return "pending";
}

const BADGES: Record<EventTone, string> = { owner: "Owner", alert: "Alert", warn: "Staff?", muted: "No person", pending: "Pending" };
export const verdictBadge = (verdict: string | undefined) => BADGES[verdictTone(verdict)];

const LABELS: Record<Verdict, string> = {
  owner: "Owner",
  "unknown-visitor": "Unknown visitor",
  "no-person": "No person",
  "staff-likely": "Staff (likely)",
  intruder: "Intruder",
};

/** The verdict in words; undefined for no verdict or one the page does not know (the caller shows its own fallback). */
export function verdictLabel(verdict: string | undefined): string | undefined {
  return verdict !== undefined && verdict in LABELS ? LABELS[verdict as Verdict] : undefined;
}

export function keepEvent(filter: EventFilter, verdict: string | undefined): boolean {
  if (filter === "alerts") return isAlerting(verdict);
  if (filter === "people") return verdict !== undefined && PEOPLE.has(verdict);
  return verdict !== "no-person";
}

export function filterEvents(events: SecurityEvent[], filter: EventFilter): SecurityEvent[] {
  return events.filter((e) => keepEvent(filter, eventVerdict(e)));
}

/** A capture is any event with someone or something judged other than "no-person". */
export const countCaptures = (events: SecurityEvent[]) => events.filter((e) => eventVerdict(e) !== "no-person").length;
export const countAlerts = (events: SecurityEvent[]) => events.filter((e) => isAlerting(eventVerdict(e))).length;

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? "" : "s"}`;

/** The faint counts beside the events heading. */
export function eventCounts(events: SecurityEvent[]): string {
  return `${plural(countAlerts(events), "alert")} · ${plural(countCaptures(events), "capture")} · ${events.length} total`;
}

export function emptyEventsText(total: number, filter: EventFilter): string {
  if (total === 0) return "No events yet.";
  if (filter === "alerts") return "No alerts — no unknown visitors or intruders detected.";
  if (filter === "people") return "No people detected.";
  return "No captures — only motion-only frames.";
}

export const hasFile = (e: SecurityEvent, file: string) => e.files?.includes(file) ?? false;
export const hasFrame = (e: SecurityEvent) => e.has_image === true || hasFile(e, "frame.jpg");
export const extraFrames = (e: SecurityEvent) => (e.files ?? []).filter((f) => f.startsWith("frame_"));

export const mediaPath = (e: SecurityEvent, file: string) => `/api/security/media/${e.location}/${e.id}/${file}`;

/** The score beside the badge, when a face was seen and scored. */
export function faceScoreText(e: SecurityEvent): string | undefined {
  const score = eventScore(e);
  return e.face?.present === true && score !== undefined ? score.toFixed(2) : undefined;
}

export const eventTime = (ts: number | undefined) => (ts === undefined ? "—" : new Date(ts).toLocaleString());

export const DEFAULT_STALE_S = 600;

/** A location's dot: red when stale or armed without a camera, amber past half the threshold, green otherwise. */
export function locationTone(loc: SecurityLocation, staleThreshold = DEFAULT_STALE_S): Tone {
  if (loc.age_s > staleThreshold || (loc.armed && !loc.camera_present)) return "red";
  if (loc.age_s > staleThreshold / 2) return "amber";
  return "green";
}

export function locationLine(loc: SecurityLocation): string {
  let line = `· ${loc.armed ? "armed" : "idle"} · ${loc.camera_present ? "camera up" : "no camera"} · ${Math.round(loc.age_s)}s ago`;
  if (typeof loc.free_pct === "number") line += ` · ${loc.free_pct}% free`;
  return line;
}

export interface TileText {
  value: string;
  tone: Tone;
}

export function statusTile(health: SecurityHealth | undefined, failed: boolean): TileText {
  const value = failed ? "offline" : health === undefined ? "checking" : (health.status ?? "");
  const dot = failed ? undefined : health?.dot;
  return { value, tone: dot === "green" ? "green" : dot === "amber" ? "amber" : "red" };
}

export function sttTile(health: SecurityHealth | undefined): TileText {
  const backend = health?.stt_backend;
  const word = backend?.split(" ").find((w) => w !== "");
  return { value: word ?? "—", tone: backend?.startsWith("unavailable") ? "amber" : "green" };
}

export const isArmed = (calib: CalibRecord | undefined) => calib?.armed !== false;

export const AUDIO_MODES: { value: AudioMode; label: string }[] = [
  { value: "event-only", label: "Audio: event-only" },
  { value: "vad-continuous", label: "Audio: VAD continuous" },
  { value: "full", label: "Audio: 24/7" },
];

export const audioMode = (calib: CalibRecord | undefined) => calib?.audio_mode ?? "event-only";
export const audioModeLabel = (mode: string) => AUDIO_MODES.find((m) => m.value === mode)?.label ?? mode;

/** "pan 0 · tilt 0 · zoom 100 · focus 512 · no preset yet". */
export function ptzLine(ptz: Ptz, preset: unknown): string {
  return `pan ${ptz.pan} · tilt ${ptz.tilt} · zoom ${ptz.zoom} · focus ${ptz.focus}${preset ? " · preset saved" : " · no preset yet"}`;
}

export const isCameraUp = (state: string | undefined) => state === "running" || state === "ok" || state === "up";

export function cameraTypeLabel(type: string | undefined): string {
  if (type === "v4l2") return "USB / V4L2";
  if (type === "rtsp") return "RTSP stream";
  if (type === "onvif") return "ONVIF camera";
  return type ?? "";
}

export const CAMERA_TYPES: { value: CameraType; label: string }[] = [
  { value: "v4l2", label: "USB / V4L2 (local)" },
  { value: "rtsp", label: "RTSP stream" },
  { value: "onvif", label: "ONVIF camera" },
];

export const EMPTY_CAMERA_FORM: CameraForm = { type: "rtsp", name: "", url: "", username: "", password: "", profileId: "" };

export const takesUrl = (type: CameraType) => type === "rtsp" || type === "onvif";

/** Choosing a profile fills the form: its kind, its label unless a name is typed, and its URL template. */
export function applyProfile(form: CameraForm, profile: CameraProfile | undefined): CameraForm {
  if (!profile) return { ...form, profileId: "" };
  let url = form.url;
  if (profile.url_template !== undefined) url = profile.url_template;
  else if (profile.kind === "v4l2") url = "";
  return { ...form, profileId: profile.id, type: profile.kind, name: form.name || profile.label, url };
}

/** The request for the form: trimmed name and URL, the login only when typed, the profile only when chosen. */
export function newCameraBody(form: CameraForm): NewCamera {
  const body: NewCamera = { type: form.type, name: form.name.trim() };
  if (form.type !== "v4l2") body.url = form.url.trim();
  if (form.username !== "") body.username = form.username;
  if (form.password !== "") body.password = form.password;
  if (form.profileId !== "") body.profile_id = form.profileId;
  return body;
}

/** What a failed add says under the form: the answer's text, or the status when the text is empty. */
export const addFailureText = (status: number, text: string) => (text !== "" ? text : `add failed (${status})`);

export const NUDGES = {
  up: "nudge?axis=tilt&delta=18000",
  down: "nudge?axis=tilt&delta=-18000",
  left: "nudge?axis=pan&delta=-18000",
  right: "nudge?axis=pan&delta=18000",
  zoomIn: "nudge?axis=zoom&delta=10",
  zoomOut: "nudge?axis=zoom&delta=-10",
  focusFar: "nudge?axis=focus&delta=64",
} as const;
