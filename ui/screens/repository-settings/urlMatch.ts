// Whether a Git remote names a provider repository: both URLs reduced to {host, port, path}
// and compared. A URL with a scheme must be https, http, ssh or git with a host and a path; a
// scp-like address ("git@host:owner/name.git", the host possibly a bracketed IPv6 address) is
// read too; "file:" and local paths never match. Hosts and paths compare without regard to
// case, the path without its outer slashes and a final ".git". Shared with the link offer of
// share mode.

export interface NormalUrl {
  host: string;
  port: string;
  path: string;
}

const SCHEMES = new Set(["https", "http", "ssh", "git"]);
const WITH_SCHEME = /^([A-Za-z][A-Za-z0-9+.-]*):\/\/([^/]*)(.*)$/;
// An optional user, the host (a bracketed address or a name without ":" or "/"), ":" and the path.
const SCP_LIKE = /^(?:[^@/]+@)?(\[[^\]/]+\]|[^:/[\]]+):(.+)$/;

function normalPath(path: string): string {
  return path.replace(/^\/+|\/+$/g, "").replace(/\.git$/i, "").toLowerCase();
}

function normalHost(host: string): string {
  return host.replace(/^\[(.*)\]$/, "$1").toLowerCase();
}

// The authority's host and port, after any user; a bracketed IPv6 host keeps its colons.
function splitAuthority(authority: string): { host: string; port: string } | null {
  const hostPort = authority.slice(authority.lastIndexOf("@") + 1);
  const bracketed = /^(\[[^\]]+\])(?::(\d*))?$/.exec(hostPort);
  if (bracketed) return { host: bracketed[1], port: bracketed[2] ?? "" };
  const plain = /^([^:[\]]+)(?::(\d*))?$/.exec(hostPort);
  return plain ? { host: plain[1], port: plain[2] ?? "" } : null;
}

export function normaliseRemoteUrl(url: string | null | undefined): NormalUrl | null {
  const text = (url ?? "").trim();
  if (text === "" || /^file:/i.test(text)) return null;
  const schemed = WITH_SCHEME.exec(text);
  if (schemed) {
    if (!SCHEMES.has(schemed[1].toLowerCase())) return null;
    const authority = splitAuthority(schemed[2]);
    const path = normalPath(schemed[3]);
    if (!authority || authority.host === "" || path === "") return null;
    return { host: normalHost(authority.host), port: authority.port, path };
  }
  const scp = SCP_LIKE.exec(text);
  if (!scp) return null;
  const path = normalPath(scp[2]);
  return path === "" ? null : { host: normalHost(scp[1]), port: "", path };
}

// The normal form as one text: two URLs match when their keys are equal.
export function matchKey(url: string | null | undefined): string | null {
  const normal = normaliseRemoteUrl(url);
  return normal ? `${normal.host}\u0000${normal.port}\u0000${normal.path}` : null;
}

// Any of the remote's URLs against any of the repository's.
export function urlsMatch(remoteUrls: readonly (string | null | undefined)[], repositoryUrls: readonly (string | null | undefined)[]): boolean {
  const repository = new Set(repositoryUrls.map(matchKey).filter((k) => k !== null));
  return remoteUrls.some((url) => { const key = matchKey(url); return key !== null && repository.has(key); });
}
