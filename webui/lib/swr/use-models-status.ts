"use client";

import { useHealthRead } from "./use-health-read";

/** The models appliance's status, read by its indicator and by the models page. */
export function useModelsStatus() {
  return useHealthRead("models");
}
