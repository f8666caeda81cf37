"use client";

import { useMemo } from "react";
import { findReplayVm, readReplayVmList } from "@/lib/replay-rules";
import { backgroundPoll, useRead } from "./use-read";
import { VMS_KEY } from "./use-vms";

/** The replay appliance's record, from the fleet list polled every 30 s. */
export function useReplayVm() {
  const r = useRead<unknown>(VMS_KEY, backgroundPoll(30_000));
  const vm = useMemo(() => (r.data === undefined ? undefined : findReplayVm(readReplayVmList(r.data))), [r.data]);
  return { vm, error: r.error, answered: r.data !== undefined };
}
