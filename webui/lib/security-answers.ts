// Reads the Security page's answers into their types (see lib/fields.ts):
// whatever does not fit is left out.
import { bool, defined, fieldsOf, isFields, num, records, str, strings } from "./fields";
import type {
  CalibRecord,
  Camera,
  CameraList,
  CameraProfile,
  CameraType,
  Ptz,
  SecurityEvent,
  SecurityHealth,
  SecurityLocation,
} from "./security";

const cameraType = (v: unknown): CameraType | undefined => (v === "v4l2" || v === "rtsp" || v === "onvif" ? v : undefined);
const shownValue = (v: unknown): number | string | undefined => num(v) ?? str(v);

export function readCalib(raw: unknown): CalibRecord {
  const f = fieldsOf(raw);
  const p = isFields(f.ptz) ? f.ptz : undefined;
  const ptz: Ptz | undefined = p
    ? defined({ pan: shownValue(p.pan), tilt: shownValue(p.tilt), zoom: shownValue(p.zoom), focus: shownValue(p.focus) })
    : undefined;
  return defined({
    present: bool(f.present) ?? false,
    calibrating: bool(f.calibrating),
    ptz,
    preset: f.preset,
    armed: bool(f.armed),
    audio_mode: str(f.audio_mode),
  });
}

export function readSecurityHealth(raw: unknown): SecurityHealth {
  const f = fieldsOf(raw);
  return defined({
    status: str(f.status),
    dot: str(f.dot),
    locations: records<SecurityLocation>(f.locations, (l) => {
      const location = str(l.location);
      if (location === undefined) return undefined;
      return defined({
        location,
        armed: bool(l.armed) ?? false,
        camera_present: bool(l.camera_present) ?? false,
        age_s: num(l.age_s) ?? 0,
        free_pct: num(l.free_pct),
      });
    }),
    stale_threshold_s: num(f.stale_threshold_s),
    stt_backend: str(f.stt_backend),
  });
}

export function readEvents(raw: unknown): SecurityEvent[] {
  return (
    records<SecurityEvent>(fieldsOf(raw).events, (e) => {
      const id = str(e.id);
      const location = str(e.location);
      if (id === undefined || location === undefined) return undefined;
      const face = isFields(e.face) ? defined({ present: bool(e.face.present), score: num(e.face.score) }) : undefined;
      return defined({
        id,
        location,
        ts_ms: num(e.ts_ms),
        kind: str(e.kind),
        verdict: str(e.verdict),
        face_verdict: str(e.face_verdict),
        face,
        face_similarity: num(e.face_similarity),
        has_image: bool(e.has_image),
        files: strings(e.files),
        alerted: bool(e.alerted),
        transcript: str(e.transcript),
      });
    }) ?? []
  );
}

export function readCameras(raw: unknown): CameraList {
  const f = fieldsOf(raw);
  return defined({
    cameras:
      records<Camera>(f.cameras, (c) => {
        const id = str(c.id);
        if (id === undefined) return undefined;
        return defined({ id, name: str(c.name) ?? id, type: str(c.type), state: str(c.state), ptz: bool(c.ptz), ip: str(c.ip) });
      }) ?? [],
    agent: str(f.agent),
  });
}

export function readProfiles(raw: unknown): CameraProfile[] {
  return (
    records<CameraProfile>(fieldsOf(raw).profiles, (p) => {
      const id = str(p.id);
      const kind = cameraType(p.kind);
      if (id === undefined || kind === undefined) return undefined;
      return defined({
        id,
        label: str(p.label) ?? id,
        kind,
        url_template: str(p.url_template),
        ptz: bool(p.ptz),
        audio: bool(p.audio),
        local_storage: bool(p.local_storage),
        connection: str(p.connection),
        notes: str(p.notes),
      });
    }) ?? []
  );
}
