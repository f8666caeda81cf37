import { describe, expect, it } from "vitest";
import { ApiError } from "@/lib/api";
import type { Reading } from "@/lib/health";
import { answerWhateverStatus, readProblem } from "./failed-read";

const refused = (status: number, body: string) => new ApiError("GET", "/api/x", status, body);

describe("a failed read in its own words", () => {
  it.each<[string, unknown, string]>([
    ["a reply outside 2xx", refused(503, "down"), "host-load 503"],
    ["a network failure", new TypeError("Failed to fetch"), "Failed to fetch"],
    ["a thrown text", "boom", "boom"],
  ])("%s", (_, error, text) => expect(readProblem("host-load", error)).toBe(text));
});

describe("answers taken whatever the status", () => {
  const previous = { state: "ok" };
  it.each<[string, Reading<unknown>, Reading<unknown>]>([
    ["an answer passes", { data: previous }, { data: previous }],
    ["nothing yet stays nothing", {}, { data: undefined, error: undefined }],
    ["a refused reply with a JSON body is the answer", { data: previous, error: refused(503, '{"state":"down"}') }, { data: { state: "down" } }],
    ["a refused reply without JSON is a failed read", { data: previous, error: refused(502, "<html>") }, { data: previous, error: refused(502, "<html>") }],
    ["a refused reply with an empty body is a failed read", { error: refused(500, "") }, { data: undefined, error: refused(500, "") }],
    ["a network failure is a failed read", { data: previous, error: new TypeError("x") }, { data: previous, error: new TypeError("x") }],
  ])("%s", (_, reading, expected) => expect(answerWhateverStatus(reading)).toEqual(expected));
});
