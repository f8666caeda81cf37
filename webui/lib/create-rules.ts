// The creation and import forms' rules and choices.

export const RAM_CHOICES_GIB = [4, 8, 16, 24, 32] as const;
export const VCPU_CHOICES = [2, 4, 6, 8, 10] as const;

export const IMPORT_OS_CHOICES: ReadonlyArray<{ id: string; label: string }> = [
  { id: "ubuntu24.04", label: "Ubuntu 24.04" },
  { id: "ubuntu22.04", label: "Ubuntu 22.04" },
  { id: "fedora44", label: "Fedora 44" },
  { id: "fedora42", label: "Fedora 42" },
  { id: "debian12", label: "Debian 12" },
  { id: "generic", label: "Generic Linux" },
];

export const NAME_RULE_TEXT = "2+ chars, only [a-zA-Z0-9._-].";
export const USER_RULE_TEXT = "Lowercase, starts with a letter, 2–32 chars.";
export const PASSWORD_SHORT_TEXT = "At least 8 characters.";
export const PASSWORD_MISMATCH_TEXT = "Passwords don't match.";
export const IMAGE_PATH_RULE_TEXT = "Must be an absolute path ending in .qcow2 / .raw / .img.";

export const isValidVmName = (name: string) => /^[A-Za-z0-9._-]{2,}$/.test(name);
export const isValidLoginUser = (user: string) => /^[a-z][a-z0-9_-]{1,31}$/.test(user);
export const isValidPassword = (password: string, confirmation: string) => password.length >= 8 && password === confirmation;

/** Case-sensitive: "/data/disk.IMG" is refused. */
export const isValidImagePath = (path: string) =>
  path.startsWith("/") && (path.endsWith(".qcow2") || path.endsWith(".raw") || path.endsWith(".img"));

/** The texts under the fields, each only once something was typed there. */
export interface CloneFormProblems {
  name?: string;
  user?: string;
  password?: string;
  confirmation?: string;
}

export function cloneFormProblems(f: { name: string; user: string; password: string; confirmation: string }): CloneFormProblems {
  const p: CloneFormProblems = {};
  if (f.name !== "" && !isValidVmName(f.name)) p.name = NAME_RULE_TEXT;
  if (f.user !== "" && !isValidLoginUser(f.user)) p.user = USER_RULE_TEXT;
  if (f.password !== "" && f.password.length < 8) p.password = PASSWORD_SHORT_TEXT;
  if (f.confirmation !== "" && f.confirmation !== f.password) p.confirmation = PASSWORD_MISMATCH_TEXT;
  return p;
}

export const imagePathProblem = (path: string) => (path !== "" && !isValidImagePath(path) ? IMAGE_PATH_RULE_TEXT : undefined);
