// The Security page's records, as read from "/api/security/..." (see
// security-answers.ts) and worked on by security-rules.ts.

export type AudioMode = "event-only" | "vad-continuous" | "full";
export type CameraType = "v4l2" | "rtsp" | "onvif";
export type Connection = "usb" | "wifi" | "lte" | "ethernet";

export interface Ptz {
  pan?: number | string;
  tilt?: number | string;
  zoom?: number | string;
  focus?: number | string;
}

/** The door camera: "/api/security/calib". */
export interface CalibRecord {
  present: boolean;
  calibrating?: boolean;
  ptz?: Ptz;
  preset?: unknown;
  /** Anything but an explicit false counts as armed. */
  armed?: boolean;
  audio_mode?: string;
}

export interface SecurityLocation {
  location: string;
  armed: boolean;
  camera_present: boolean;
  age_s: number;
  free_pct?: number;
}

/** "/api/security/health". */
export interface SecurityHealth {
  status?: string;
  dot?: string;
  locations?: SecurityLocation[];
  stale_threshold_s?: number;
  stt_backend?: string;
}

export interface SecurityEvent {
  id: string;
  location: string;
  ts_ms?: number;
  kind?: string;
  verdict?: string;
  face_verdict?: string;
  face?: { present?: boolean; score?: number };
  face_similarity?: number;
  has_image?: boolean;
  files?: string[];
  alerted?: boolean;
  transcript?: string;
}

export interface Camera {
  id: string;
  name: string;
  type?: string;
  state?: string;
  ptz?: boolean;
  ip?: string;
}

/** "/api/security/cameras": `agent` is "unavailable" when the camera agent does not answer. */
export interface CameraList {
  cameras: Camera[];
  agent?: string;
}

export interface CameraProfile {
  id: string;
  label: string;
  kind: CameraType;
  url_template?: string;
  ptz?: boolean;
  audio?: boolean;
  local_storage?: boolean;
  connection?: string;
  notes?: string;
}

/** The add-camera form as typed. */
export interface CameraForm {
  type: CameraType;
  name: string;
  url: string;
  username: string;
  password: string;
  profileId: string;
}

/** What POST "/api/security/cameras/add" takes. */
export interface NewCamera {
  type: CameraType;
  name: string;
  url?: string;
  username?: string;
  password?: string;
  profile_id?: string;
}

export type EventFilter = "all" | "alerts" | "people";

export const SECURITY_VM = "VELLMOOR-SECURITY-001";

export const securityPaths = {
  health: "/api/security/health",
  events: "/api/security/events?limit=120",
  calib: "/api/security/calib",
  cameras: "/api/security/cameras",
  profiles: "/api/security/profiles",
} as const;
