import { describe, expect, it } from "vitest";
import type { CameraForm, CameraProfile, EventFilter, SecurityEvent, SecurityLocation } from "./security";
import {
  addFailureText,
  applyProfile,
  audioMode,
  audioModeLabel,
  emptyEventsText,
  EMPTY_CAMERA_FORM,
  eventCounts,
  eventScore,
  eventVerdict,
  faceScoreText,
  filterEvents,
  hasFrame,
  isArmed,
  locationLine,
  locationTone,
  newCameraBody,
  ptzLine,
  statusTile,
  sttTile,
  verdictBadge,
  verdictLabel,
  verdictTone,
} from "./security-rules";

const ev = (over: Partial<SecurityEvent>): SecurityEvent => ({ id: "e", location: "front-door", ...over });

describe("an event's verdict", () => {
  it.each<[string, Partial<SecurityEvent>, string | undefined]>([
    ["the verdict wins over the face matcher", { verdict: "intruder", face_verdict: "owner" }, "intruder"],
    ["a face verdict starting with owner", { face_verdict: "owner:0.91" }, "owner"],
    ["no-person from the face matcher", { face_verdict: "no-person" }, "no-person"],
    ["\"?\" is no verdict yet", { face_verdict: "?" }, undefined],
    ["an empty face verdict is no verdict", { face_verdict: "" }, undefined],
    ["neither field is no verdict", {}, undefined],
    ["any other face verdict is an unknown visitor", { face_verdict: "stranger" }, "unknown-visitor"],
  ])("%s", (_, over, verdict) => expect(eventVerdict(ev(over))).toBe(verdict));
});

describe("verdict labels, tones and badges", () => {
  it.each<[string | undefined, string | undefined, string, string]>([
    ["owner", "Owner", "owner", "Owner"],
    ["unknown-visitor", "Unknown visitor", "alert", "Alert"],
    ["intruder", "Intruder", "alert", "Alert"],
    ["staff-likely", "Staff (likely)", "warn", "Staff?"],
    ["no-person", "No person", "muted", "No person"],
    [undefined, undefined, "pending", "Pending"],
    ["courier", undefined, "pending", "Pending"],
  ])("%s", (verdict, label, tone, badge) => {
    expect(verdictLabel(verdict)).toBe(label);
    expect(verdictTone(verdict)).toBe(tone);
    expect(verdictBadge(verdict)).toBe(badge);
  });
});

describe("the face score", () => {
  it.each<[string, Partial<SecurityEvent>, number | undefined, string | undefined]>([
    ["face.score first", { face: { present: true, score: 0.934 }, face_similarity: 0.5 }, 0.934, "0.93"],
    ["face_similarity when face.score is missing", { face: { present: true }, face_similarity: 0.876 }, 0.876, "0.88"],
    ["a score of 0 is a score", { face: { present: true, score: 0 } }, 0, "0.00"],
    ["no score at all", { face: { present: true } }, undefined, undefined],
    ["a score without a face seen is not shown", { face: { present: false, score: 0.4 } }, 0.4, undefined],
    ["a score without face is not shown", { face_similarity: 0.4 }, 0.4, undefined],
  ])("%s", (_, over, score, text) => {
    expect(eventScore(ev(over))).toBe(score);
    expect(faceScoreText(ev(over))).toBe(text);
  });
});

describe("filters, counts and empty texts", () => {
  const events = [
    ev({ id: "1", verdict: "owner" }),
    ev({ id: "2", verdict: "no-person" }),
    ev({ id: "3", verdict: "intruder" }),
    ev({ id: "4", face_verdict: "?" }),
    ev({ id: "5", verdict: "staff-likely" }),
    ev({ id: "6", verdict: "unknown-visitor" }),
  ];
  it.each<[EventFilter, string[]]>([
    ["all", ["1", "3", "4", "5", "6"]],
    ["alerts", ["3", "6"]],
    ["people", ["1", "3", "5", "6"]],
  ])("%s keeps its events, in the order received", (filter, ids) => {
    expect(filterEvents(events, filter).map((e) => e.id)).toEqual(ids);
  });

  it("counts alerts, captures and the total (no-person counts only in the total)", () => {
    expect(eventCounts(events)).toBe("2 alerts · 5 captures · 6 total");
    expect(eventCounts([ev({ verdict: "intruder" })])).toBe("1 alert · 1 capture · 1 total");
    expect(eventCounts([])).toBe("0 alerts · 0 captures · 0 total");
  });

  it.each<[number, EventFilter, string]>([
    [0, "alerts", "No events yet."],
    [3, "alerts", "No alerts — no unknown visitors or intruders detected."],
    [3, "people", "No people detected."],
    [3, "all", "No captures — only motion-only frames."],
  ])("%i events under %s", (total, filter, text) => expect(emptyEventsText(total, filter)).toBe(text));

  it("shows a frame listed in files even when has_image is false", () => {
    expect(hasFrame(ev({ has_image: false, files: ["frame.jpg"] }))).toBe(true);
    expect(hasFrame(ev({ files: ["audio.wav"] }))).toBe(false);
  });
});

describe("a location's staleness", () => {
  const loc = (over: Partial<SecurityLocation>): SecurityLocation => ({ location: "door", armed: false, camera_present: true, age_s: 0, ...over });
  it.each<[string, Partial<SecurityLocation>, number | undefined, string]>([
    ["fresh", { age_s: 12 }, undefined, "green"],
    ["exactly half the default threshold", { age_s: 300 }, undefined, "green"],
    ["past half the default threshold", { age_s: 301 }, undefined, "amber"],
    ["exactly the default threshold", { age_s: 600 }, undefined, "amber"],
    ["past the default threshold", { age_s: 601 }, undefined, "red"],
    ["armed without a camera, at any age", { age_s: 1, armed: true, camera_present: false }, undefined, "red"],
    ["idle without a camera is not red", { age_s: 1, camera_present: false }, undefined, "green"],
    ["a threshold of its own", { age_s: 61 }, 120, "amber"],
  ])("%s", (_, over, threshold, tone) => expect(locationTone(loc(over), threshold)).toBe(tone));

  it("reads its line", () => {
    expect(locationLine(loc({ armed: true, age_s: 12.6, free_pct: 71 }))).toBe("· armed · camera up · 13s ago · 71% free");
    expect(locationLine(loc({ camera_present: false, age_s: 4 }))).toBe("· idle · no camera · 4s ago");
  });
});

describe("the tiles", () => {
  it.each<[string, Parameters<typeof statusTile>[0], boolean, string, string]>([
    ["loading", undefined, false, "checking", "red"],
    ["a failed read", { status: "armed", dot: "green" }, true, "offline", "red"],
    ["green", { status: "armed", dot: "green" }, false, "armed", "green"],
    ["amber", { status: "disarmed", dot: "amber" }, false, "disarmed", "amber"],
    ["another dot", { status: "degraded", dot: "red" }, false, "degraded", "red"],
  ])("status: %s", (_, health, failed, value, tone) => expect(statusTile(health, failed)).toEqual({ value, tone }));

  it.each<[string | undefined, string, string]>([
    ["whisper.cpp small.en on VELLMOOR-MODELS-001", "whisper.cpp", "green"],
    ["unavailable (no GPU) since boot", "unavailable", "amber"],
    [undefined, "—", "green"],
  ])("STT %s", (backend, value, tone) => expect(sttTile({ stt_backend: backend })).toEqual({ value, tone }));
});

describe("arming and the audio mode", () => {
  it.each<[string, Parameters<typeof isArmed>[0], boolean]>([
    ["no record", undefined, true],
    ["a record without armed", { present: true }, true],
    ["armed false", { present: true, armed: false }, false],
    ["armed true", { present: true, armed: true }, true],
  ])("%s", (_, calib, armed) => expect(isArmed(calib)).toBe(armed));

  it.each<[string | undefined, string, string]>([
    [undefined, "event-only", "Audio: event-only"],
    ["event-only", "event-only", "Audio: event-only"],
    ["vad-continuous", "vad-continuous", "Audio: VAD continuous"],
    ["full", "full", "Audio: 24/7"],
    ["other", "other", "other"],
  ])("mode %s", (mode, value, label) => {
    expect(audioMode({ present: true, audio_mode: mode })).toBe(value);
    expect(audioModeLabel(value)).toBe(label);
  });

  it("shows the position and the preset", () => {
    expect(ptzLine({ pan: 0, tilt: 1800, zoom: 100, focus: 512 }, null)).toBe("pan 0 · tilt 1800 · zoom 100 · focus 512 · no preset yet");
    expect(ptzLine({ pan: 1, tilt: 2, zoom: 3, focus: 4 }, { pan: 1 })).toBe("pan 1 · tilt 2 · zoom 3 · focus 4 · preset saved");
  });
});

describe("the add-camera form", () => {
  const profile = (over: Partial<CameraProfile>): CameraProfile => ({ id: "p", label: "Dome", kind: "onvif", ...over });
  const form = (over: Partial<CameraForm>): CameraForm => ({ ...EMPTY_CAMERA_FORM, ...over });

  it.each<[string, Partial<CameraForm>, Partial<CameraProfile> | undefined, Partial<CameraForm>]>([
    ["takes kind, label and template", {}, { url_template: "http://10.0.0.9:8000" }, { type: "onvif", name: "Dome", url: "http://10.0.0.9:8000", profileId: "p" }],
    ["keeps a typed name", { name: "Porch" }, {}, { type: "onvif", name: "Porch", profileId: "p" }],
    ["keeps a typed URL without a template", { url: "http://typed" }, {}, { url: "http://typed" }],
    ["a v4l2 profile without a template clears the URL", { url: "rtsp://typed" }, { kind: "v4l2" }, { type: "v4l2", url: "" }],
    ["manual setup clears only the choice", { profileId: "p", name: "x" }, undefined, { profileId: "", name: "x" }],
  ])("%s", (_, start, p, expected) => {
    expect(applyProfile(form(start), p ? profile(p) : undefined)).toMatchObject(expected);
  });

  it.each<[string, Partial<CameraForm>, object]>([
    ["rtsp with a login", { name: " Porch ", url: " rtsp://h/s ", username: "u", password: " p " }, { type: "rtsp", name: "Porch", url: "rtsp://h/s", username: "u", password: " p " }],
    ["no login when the fields are empty", { name: "A", url: "rtsp://h" }, { type: "rtsp", name: "A", url: "rtsp://h" }],
    ["v4l2 sends no url", { type: "v4l2", name: "Desk", url: "left over" }, { type: "v4l2", name: "Desk" }],
    ["the chosen profile", { type: "onvif", name: "D", url: "http://h", profileId: "p" }, { type: "onvif", name: "D", url: "http://h", profile_id: "p" }],
  ])("sends %s", (_, f, body) => expect(newCameraBody(form(f))).toEqual(body));

  it.each<[number, string, string]>([
    [400, "", "add failed (400)"],
    [400, "url must start with rtsp:// or rtsps://", "url must start with rtsp:// or rtsps://"],
  ])("a %i answer reads %j", (status, text, shown) => expect(addFailureText(status, text)).toBe(shown));
});
