/**
 * Marks the fleet's tile names for the browser's element timing, so a
 * benchmark can read when the first tiles were painted.
 */
export const PAINT_MARK = { elementtiming: "fleet-tile" } as Record<string, string>;
