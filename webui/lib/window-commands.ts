import { hasBridge, invoke } from "./bridge";

/**
 * Calls one of the shell's window commands. Outside the shell, and whenever
 * the shell refuses or fails the call, the answer is undefined: window
 * buttons keep their state and show no error.
 */
export async function callWindowCommand(cmd: string): Promise<unknown> {
  if (!hasBridge()) return undefined;
  try {
    return await invoke(cmd);
  } catch {
    return undefined;
  }
}
