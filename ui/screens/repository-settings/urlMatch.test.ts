import { describe, expect, it } from "vitest";
import type { ProviderRepository, RemoteInfo } from "../../bridge/records";
import { translate } from "../../text";
import { appendPage, linkRequest, panelStatusKey, preselect, projectDescription, unlinkedRemotes } from "./providerLink";
import { normaliseRemoteUrl, urlsMatch } from "./urlMatch";

describe("normalising a remote URL", () => {
  it.each([
    ["HTTPS with .git", "https://GitHub.com/Octo/App.git", { host: "github.com", port: "", path: "octo/app" }],
    ["scp-like", "git@github.com:octo/app.git", { host: "github.com", port: "", path: "octo/app" }],
    ["scp-like without a user", "example.org:team/tool", { host: "example.org", port: "", path: "team/tool" }],
    ["ssh with a user and a port", "ssh://git@gitlab.example.com:2222/group/sub/project.git/", { host: "gitlab.example.com", port: "2222", path: "group/sub/project" }],
    ["git protocol", "git://example.org/repo.GIT", { host: "example.org", port: "", path: "repo" }],
    ["credentials before the host", "https://user:secret@example.org/a/b", { host: "example.org", port: "", path: "a/b" }],
    ["a bracketed IPv6 host, scp-like", "git@[2001:db8::1]:team/app.git", { host: "2001:db8::1", port: "", path: "team/app" }],
    ["a bracketed IPv6 host with a port", "ssh://git@[2001:DB8::1]:22/team/app", { host: "2001:db8::1", port: "22", path: "team/app" }],
    ["file:", "file:///srv/git/app.git", null],
    ["a local path", "/srv/git/app.git", null],
    ["an unknown scheme", "ftp://example.org/app.git", null],
    ["no path", "https://example.org/", null],
    ["only .git", "https://example.org/.git", null],
    ["empty", "  ", null],
  ])("%s", (_name, url, expected) => {
    expect(normaliseRemoteUrl(url)).toEqual(expected);
  });

  it.each([
    ["scp-like against HTTPS in other case without .git", ["git@GitHub.com:Octo/App.git"], ["https://github.com/octo/app"], true],
    ["ssh with a port against the same port", ["ssh://git@host.test:2222/a/b.git"], ["ssh://git@host.test:2222/a/b"], true],
    ["ssh with a port against none", ["ssh://git@host.test:2222/a/b.git"], ["git@host.test:a/b.git"], false],
    ["bracketed IPv6 on both sides", ["git@[::1]:a/b"], ["ssh://[::1]/a/b.git"], true],
    ["http against https, same host and path", ["http://example.org/a/b"], ["https://example.org/a/b.git"], true],
    ["file: never", ["file:///a/b"], ["file:///a/b"], false],
    ["the push URL counts", ["https://elsewhere.org/x/y", "git@example.org:a/b.git"], ["https://example.org/a/b"], true],
    ["another path", ["https://example.org/a/c"], ["https://example.org/a/b"], false],
    ["no URLs", [undefined], [null], false],
  ])("%s", (_name, remote, repository, expected) => {
    expect(urlsMatch(remote, repository)).toBe(expected);
  });
});

const repo = (id: string, name: string, over: Partial<ProviderRepository> = {}): ProviderRepository => ({
  providerRepositoryId: id, namespace: "octo", name, fullName: `octo/${name}`, webUrl: `https://github.com/octo/${name}`,
  httpsUrl: `https://github.com/octo/${name}.git`, sshUrl: `git@github.com:octo/${name}.git`, isPrivate: false, ...over,
});
const remote = (name: string, url: string): RemoteInfo => ({ name, urlRedacted: url, protocol: "https" } as RemoteInfo);

describe("discovery and linking", () => {
  it("appends a page without repeating repositories already listed", () => {
    const first = [repo("1", "app"), repo("2", "api")];
    const joined = appendPage(first, [repo("2", "api"), repo("3", "web"), repo("3", "web")]);
    expect(joined.map((r) => r.providerRepositoryId)).toEqual(["1", "2", "3"]);
    expect(first).toHaveLength(2);
  });

  it.each([
    ["one exact match preselects it", [remote("origin", "git@github.com:Octo/API"), remote("fork", "https://example.org/x")],
      [repo("1", "app"), repo("2", "api")], { remote: "origin", repositoryId: "2", suggested: true }],
    ["two matches preselect no project", [remote("origin", "https://github.com/octo/app"), remote("mirror", "git@github.com:octo/app.git")],
      [repo("1", "app")], { remote: "origin", repositoryId: null, suggested: false }],
    ["no match takes the first remote", [remote("upstream", "https://example.org/x")], [repo("1", "app")],
      { remote: "upstream", repositoryId: null, suggested: false }],
    ["no remote at all", [], [repo("1", "app")], { remote: null, repositoryId: null, suggested: false }],
  ])("%s", (_name, remotes, repositories, expected) => {
    expect(preselect(remotes, repositories)).toEqual(expected);
  });

  it("links only a listed remote to a listed project", () => {
    const remotes = [remote("origin", "https://github.com/octo/app")];
    const repositories = [repo("1", "app")];
    expect(linkRequest("r1", "pa-1", "origin", remotes, "1", repositories)).toEqual({ repositoryId: "r1", remoteName: "origin",
      connectionId: "pa-1", providerRepositoryId: "1", namespace: "octo", name: "app", webUrl: "https://github.com/octo/app" });
    expect(linkRequest("r1", "pa-1", null, remotes, "1", repositories)).toBeNull();
    expect(linkRequest("r1", "pa-1", "origin", remotes, "9", repositories)).toBeNull();
    expect(linkRequest("r1", "pa-1", "gone", remotes, "1", repositories)).toBeNull();
  });

  it("names the panel's state and the remotes left to link", () => {
    const links = [{ remoteName: "origin", namespace: "octo", name: "app" }];
    expect(unlinkedRemotes([remote("origin", "x"), remote("fork", "y")], links).map((r) => r.name)).toEqual(["fork"]);
    expect(translate(panelStatusKey(links, []))).toMatch(/^Pull requests and checks are read for the linked project/);
    expect(translate(panelStatusKey([], []))).toMatch(/^No provider connections are available/);
    expect(translate(panelStatusKey([], [{ id: "c", kind: "github", state: "connected" }]))).toMatch(/^Link a provider project/);
  });

  it.each([
    [{ isPrivate: true }, "Private · HTTPS transport"],
    [{ httpsUrl: "  ", isPrivate: false }, "Public · SSH transport"],
  ])("describes a project %j", (over, text) => {
    expect(projectDescription(repo("1", "app", over), translate)).toBe(text);
  });
});
