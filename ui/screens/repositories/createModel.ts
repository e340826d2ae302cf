// The add-repository dialog's create tab: the request and the commands it stands for.
import type { CreateJobRequest } from "../../bridge/records";

export const GITIGNORE_TEMPLATES = ["Node", "Rust", "Python", "Go", "None"] as const;
export const LICENSES = ["MIT", "None"] as const;

export interface CreateChoices {
  name: string;
  parent: string;
  branch: string;
  readme: boolean;
  gitignore: string;
  license: string;
  holder: string;
  initialCommit: boolean;
}

export function createRequest(c: CreateChoices): CreateJobRequest {
  const request: CreateJobRequest = {
    parentDirectory: c.parent.trim(), name: c.name.trim(), initialBranch: c.branch.trim() || "main",
    initialCommit: c.initialCommit, readme: c.readme,
  };
  if (c.gitignore !== "None") request.gitignore = c.gitignore;
  if (c.license !== "None") {
    request.license = c.license;
    request.copyrightHolder = c.holder.trim();
  }
  return request;
}

// One command per line, as plain text.
export function createCommands(c: CreateChoices): string[] {
  const p = `${c.parent.trim().replace(/\/+$/, "")}/${c.name.trim() || "<name>"}`;
  const lines = [`git init -b ${c.branch.trim() || "main"} ${p}`];
  if (!c.initialCommit) return lines;
  const files = [...(c.readme ? ["README.md"] : []), ...(c.gitignore !== "None" ? [".gitignore"] : []), ...(c.license !== "None" ? ["LICENSE"] : [])];
  lines.push(files.length > 0
    ? `git -C ${p} add ${files.join(" ")} && git -C ${p} commit -m "Initial commit"`
    : `git -C ${p} commit --allow-empty -m "Initial commit"`);
  return lines;
}

export const canCreate = (c: CreateChoices) => c.name.trim() !== "" && c.parent.trim() !== "" && c.branch.trim() !== "";
