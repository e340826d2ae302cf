import { describe, expect, it, vi } from "vitest";
import type { ProviderRepository, ProviderRepositoryLinkRequest, ProvisioningProgress } from "../../bridge/records";
import { appendLog, cloneRequest, derivedFolderName, exactCloneCommand, isValidDestination, phaseStates, q, type CloneChoices } from "./cloneModel";
import { cloneableRepositories, linkClonedRepository, listedRepositoryOf } from "./providerCloneModel";
import { createCommands, createRequest, type CreateChoices } from "./createModel";
import { jobFailureText, scanNote, withFound } from "./discoverModel";
import { alreadyCataloguedId } from "./openModel";
import { EARLY_EVENT_LIMIT, createProvisioningTracker } from "./provisioningTracker";
import { guardedStart } from "./useTracker";

const choices = (fields: Partial<CloneChoices>): CloneChoices => ({
  url: "git@example.com:team/project.git", destination: "~/dev", folderName: "", mode: "full", lfs: false,
  lfsCapability: "available", submodules: false, depth: "50", sparsePaths: "", ...fields });

describe("clone command", () => {
  it.each([
    ["plain", "a-b_c/d.e:f@g%h+i=j,k", "a-b_c/d.e:f@g%h+i=j,k"],
    ["blank", "my repo", "'my repo'"],
    ["single quote", "it's", `'it'"'"'s'`],
  ])("q() %s", (_name, text, quoted) => expect(q(text)).toBe(quoted));

  it.each([
    ["shallow into ~/dev keeps the tilde for the shell", choices({ mode: "shallow", depth: "10" }),
      "cd ~/dev && GIT_LFS_SKIP_SMUDGE=1 git clone --depth 10 git@example.com:team/project.git project"],
    ["a tilde path with a blank quotes only the rest", choices({ destination: "~/my dev" }),
      "cd ~/'my dev' && GIT_LFS_SKIP_SMUDGE=1 git clone git@example.com:team/project.git project"],
    ["a URL with a blank is quoted", choices({ url: "/srv/my repo.git", destination: "/tmp" }),
      "cd /tmp && GIT_LFS_SKIP_SMUDGE=1 git clone '/srv/my repo.git' 'my repo'"],
    ["user-info is removed from the shown URL", choices({ url: "https://user:token@host/r.git", destination: "/tmp" }),
      "cd /tmp && GIT_LFS_SKIP_SMUDGE=1 git clone https://host/r.git r"],
    ["sparse with LFS has follow-ups", choices({ mode: "sparse", sparsePaths: "apps/desktop, packages/ui", lfs: true, destination: "/w" }),
      "cd /w && git clone --sparse git@example.com:team/project.git project && cd project && git sparse-checkout set -- apps/desktop packages/ui && git lfs pull && git lfs fsck --objects"],
    ["partial with submodules and no URL", choices({ mode: "partial", submodules: true, url: "", destination: "" }),
      "GIT_LFS_SKIP_SMUDGE=1 git clone --filter=blob:none --recurse-submodules '<url>' '<folder>'"],
  ])("%s", (_name, c, command) => expect(exactCloneCommand(cloneRequest(c))).toBe(command));

  it("keeps the typed URL in the request", () => {
    expect(cloneRequest(choices({ url: " https://user:token@host/r.git " })).url).toBe("https://user:token@host/r.git");
  });

  it.each([["https://h/app.git/", "app"], ["git@h:team/x.git", "x"], ["/srv/repo", "repo"]])("derives %s as %s",
    (url, name) => expect(derivedFolderName(url)).toBe(name));

  it.each([["C:\\dev", true], ["~/src", true], ["/tmp/x", true], ["dev", false], ["/", false], ["~/src/app.git", false]])(
    "destination %s valid: %s", (path, valid) => expect(isValidDestination(path)).toBe(valid));

  it("marks phases done before the current one and skips those the options leave out", () => {
    const states = phaseStates("Receiving objects", { mode: "full", lfs: false });
    expect(states.map((s) => s.state)).toEqual(["done", "done", "done", "active", "pending", "pending", "skipped", "skipped", "skipped", "pending"]);
  });

  it("keeps the log to the last 200 earlier lines and does not repeat a phase", () => {
    let log = ["$ git clone"];
    for (let i = 0; i < 300; i += 1) log = appendLog(log, { message: `line ${i}` });
    expect(log.length).toBe(201);
    expect(appendLog(["Receiving objects"], { phase: "Receiving objects" })).toEqual(["Receiving objects"]);
  });
});

describe("create tab", () => {
  const create = (fields: Partial<CreateChoices>): CreateChoices => ({
    name: "app", parent: "~/dev/", branch: "main", readme: true, gitignore: "Node", license: "MIT", holder: " Ada ", initialCommit: true, ...fields });
  it.each([
    ["all files", create({}), ["git init -b main ~/dev/app", 'git -C ~/dev/app add README.md .gitignore LICENSE && git -C ~/dev/app commit -m "Initial commit"']],
    ["no files", create({ readme: false, gitignore: "None", license: "None" }), ["git init -b main ~/dev/app", 'git -C ~/dev/app commit --allow-empty -m "Initial commit"']],
    ["no commit, empty branch and name", create({ initialCommit: false, branch: " ", name: "" }), ["git init -b main ~/dev/<name>"]],
  ])("%s", (_name, c, lines) => expect(createCommands(c)).toEqual(lines));

  it("leaves out the template, licence and holder for None", () => {
    expect(createRequest(create({ gitignore: "None", license: "None" }))).toEqual({ parentDirectory: "~/dev/", name: "app",
      initialBranch: "main", initialCommit: true, readme: true });
    expect(createRequest(create({})).copyrightHolder).toBe("Ada");
  });
});

describe("provisioning tracker", () => {
  const event = (jobId: string, state: ProvisioningProgress["state"], phase?: string): ProvisioningProgress => ({ jobId, kind: "clone", state, phase });
  const setup = () => {
    const delivered: string[] = [];
    const cancelled: string[] = [];
    const tracker = createProvisioningTracker({ kind: "clone", deliver: (e) => delivered.push(`${e.jobId}:${e.state}:${e.phase ?? ""}`),
      cancelJob: async (id) => { cancelled.push(id); return true; } });
    let answer: (id: string) => void = () => undefined;
    const started = tracker.start(() => new Promise<string>((resolve) => { answer = resolve; }));
    return { tracker, delivered, cancelled, answer: (id: string) => answer(id), started };
  };

  it("delivers events that came before the job id, in order, and drops other jobs' events", async () => {
    const t = setup();
    t.tracker.observe(event("j1", "running", "Starting"));
    t.tracker.observe(event("other", "running", "Starting"));
    t.tracker.observe(event("j1", "running", "Receiving objects"));
    t.answer("j1");
    await t.started;
    t.tracker.observe(event("j1", "succeeded"));
    expect(t.delivered).toEqual(["j1:running:Starting", "j1:running:Receiving objects", "j1:succeeded:"]);
    expect(t.tracker.heldEvents()).toBe(0);
    expect(t.tracker.isActive()).toBe(false);
  });

  it("sends a cancel asked before the id as soon as the id arrives", async () => {
    const t = setup();
    expect(await t.tracker.cancel()).toBe(true);
    expect(t.cancelled).toEqual([]);
    t.answer("j2");
    await t.started;
    expect(t.cancelled).toEqual(["j2"]);
  });

  it("never delivers a detached attempt's events, and cancels it", async () => {
    const t = setup();
    t.answer("j3");
    await t.started;
    await t.tracker.cancelAndDetach();
    t.tracker.observe(event("j3", "running", "Receiving objects"));
    t.tracker.observe(event("j3", "cancelled"));
    expect({ delivered: t.delivered, cancelled: t.cancelled }).toEqual({ delivered: [], cancelled: ["j3"] });
  });

  it("holds at most 500 early events, the oldest dropped", async () => {
    const t = setup();
    for (let i = 0; i < EARLY_EVENT_LIMIT + 5; i += 1) t.tracker.observe(event("j4", "running", `p${i}`));
    expect(t.tracker.heldEvents()).toBe(EARLY_EVENT_LIMIT);
    t.answer("j4");
    await t.started;
    expect(t.delivered[0]).toBe("j4:running:p5");
  });
});

describe("open and discover answers", () => {
  it.each([
    ["the already-catalogued refusal names its repository", { code: "VNT-REPO-DISCOVERY-0002", summary: "s", details: { id: "repo-1" } }, "repo-1"],
    ["without an id it is an ordinary failure", { code: "VNT-REPO-DISCOVERY-0002", summary: "s", details: { id: "" } }, null],
    ["another code is an ordinary failure", { code: "VNT-REPO-DISCOVERY-0001", summary: "s", details: { id: "repo-1" } }, null],
  ])("%s", (_name, error, id) => expect(alreadyCataloguedId(error)).toBe(id));

  it("appends found repositories once each and words the scan's end", () => {
    const found = (path: string) => ({ path, name: path, isBare: false, alreadyAdded: false });
    const first = withFound([], { jobId: "j", kind: "discover", state: "running", found: [found("/a"), found("/b")] });
    expect(withFound(first, { jobId: "j", kind: "discover", state: "running", found: [found("/b"), found("/c")] }).map((f) => f.path))
      .toEqual(["/a", "/b", "/c"]);
    expect(scanNote({ jobId: "j", kind: "discover", state: "cancelled", phase: "Found 2" }))
      .toBe("Scan cancelled: showing what was found before it stopped. Found 2");
    expect(scanNote({ jobId: "j", kind: "discover", state: "succeeded" })).toBeNull();
    expect(jobFailureText({ jobId: "j", kind: "discover", state: "failed", error: { summary: "S.", whatHappened: "W.", recommendedAction: "R." } }, "x"))
      .toBe("S. W. R.");
  });
});

describe("the clone's provider source", () => {
  const repository = (id: string, over: Partial<ProviderRepository> = {}): ProviderRepository => ({
    providerRepositoryId: id, namespace: "octo", name: `app-${id}`, fullName: `octo/app-${id}`, webUrl: `https://github.com/octo/app-${id}`,
    httpsUrl: `https://github.com/octo/app-${id}.git`, sshUrl: `git@github.com:octo/app-${id}.git`, isPrivate: true, ...over,
  });

  it("lists only repositories with a clone address, and goes on only for a listed address", () => {
    const listed = cloneableRepositories([repository("1"), repository("2", { httpsUrl: null, sshUrl: "  " }),
      repository("3", { httpsUrl: "", sshUrl: "git@github.com:octo/app-3.git" })]);
    expect(listed.map((r) => r.providerRepositoryId)).toEqual(["1", "3"]);
    expect(listedRepositoryOf(" https://github.com/octo/app-1.git ", listed)?.providerRepositoryId).toBe("1");
    expect(listedRepositoryOf("git@github.com:octo/app-3.git", listed)?.providerRepositoryId).toBe("3");
    expect(listedRepositoryOf("https://github.com/octo/app-1", listed)).toBeUndefined();
    expect(listedRepositoryOf("", listed)).toBeUndefined();
  });

  it("links the clone's origin once per repository id, a failed link ignored, and reads the links again", async () => {
    const link = vi.fn<(request: ProviderRepositoryLinkRequest) => Promise<unknown>>()
      .mockRejectedValueOnce(new Error("VNT-PROVIDER-0001: unreachable")).mockResolvedValue({});
    const loadProviderLinks = vi.fn(async () => []);
    const linked = new Set<string>();
    const client = { linkRepositoryProvider: link, loadProviderLinks };
    await linkClonedRepository(client, linked, "repo-1", "pa-1", repository("7"));
    await linkClonedRepository(client, linked, "repo-1", "pa-1", repository("7"));
    await linkClonedRepository(client, linked, "repo-2", "pa-1", repository("7"));
    expect(link).toHaveBeenCalledTimes(2);
    expect(link).toHaveBeenNthCalledWith(1, { repositoryId: "repo-1", remoteName: "origin", connectionId: "pa-1", providerRepositoryId: "7",
      namespace: "octo", name: "app-7", webUrl: "https://github.com/octo/app-7" });
    expect(loadProviderLinks.mock.calls).toEqual([["repo-1"], ["repo-2"]]);
  });
});

describe("a tracker not yet hearing its events", () => {
  it("refuses a start, and starts once it hears them", async () => {
    let listening = false;
    const tracker = guardedStart(createProvisioningTracker({ kind: "clone", deliver: () => undefined, cancelJob: async () => true }),
      () => listening);
    const startJob = vi.fn(async () => "job-1");
    await expect(tracker.start(startJob)).rejects.toThrow("provisioning tracker is not ready");
    expect(startJob).not.toHaveBeenCalled();
    listening = true;
    await expect(tracker.start(startJob)).resolves.toBe("job-1");
  });
});
