// A Git host standing in for a provider's own address (https://github.com/octo/proj.git), so
// that a repository linked to a provider project fetches real commits: an HTTP proxy on
// 127.0.0.1 that answers CONNECT for any host with a certificate of a CA made at start
// (openssl), and behind it Git's dumb HTTP protocol served from bare repositories on disk. A
// repository reaches it through its own "http.proxy" and "http.sslCAInfo". Every request is
// recorded; nothing leaves the machine.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join, normalize } from 'node:path';
import { TLSSocket } from 'node:tls';

function certificates(folder, host) {
  const run = (...args) => execFileSync('openssl', args, { cwd: folder, stdio: ['ignore', 'ignore', 'pipe'] });
  run('req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2', '-subj', '/CN=Vantorel test Git host CA', '-keyout', 'ca.key', '-out', 'ca.pem',
    '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign');
  run('req', '-newkey', 'rsa:2048', '-nodes', '-subj', `/CN=${host}`, '-keyout', 'host.key', '-out', 'host.csr');
  execFileSync('sh', ['-c', `printf 'subjectAltName=DNS:${host}\\nextendedKeyUsage=serverAuth\\n' > host.ext`], { cwd: folder });
  run('x509', '-req', '-in', 'host.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial', '-days', '2', '-extfile', 'host.ext', '-out', 'host.pem');
  return { ca: join(folder, 'ca.pem'), key: readFileSync(join(folder, 'host.key')), cert: readFileSync(join(folder, 'host.pem')) };
}

// `repositories` maps a path ("/octo/proj.git") to a bare repository; run
// `git update-server-info` in it after every change, as dumb HTTP reads what that writes.
export async function gitHost(repositories, { host = 'github.com' } = {}) {
  const folder = mkdtempSync(join(tmpdir(), 'vnt-git-host-'));
  const { ca, key, cert } = certificates(folder, host);
  const requests = [];
  const files = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, `https://${host}`).pathname);
    requests.push(`${req.method} ${path}`);
    const base = Object.keys(repositories).find((prefix) => path.startsWith(`${prefix}/`));
    const file = base ? normalize(join(repositories[base], path.slice(base.length))) : null;
    if (req.method !== 'GET' || !file || !file.startsWith(repositories[base]) || !statSync(file, { throwIfNoEntry: false })?.isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': 'application/octet-stream' }).end(readFileSync(file));
  });
  const proxy = createServer((_req, res) => res.writeHead(405).end());
  proxy.on('connect', (req, socket) => {
    if (!req.url.startsWith(`${host}:`)) {
      socket.end('HTTP/1.1 403 Forbidden\r\n\r\n');
      return;
    }
    socket.write('HTTP/1.1 200 Connection Established\r\n\r\n');
    const secure = new TLSSocket(socket, { isServer: true, key, cert });
    secure.on('error', () => secure.destroy());
    files.emit('connection', secure);
  });
  await new Promise((resolve) => proxy.listen(0, '127.0.0.1', resolve));
  const proxyUrl = `http://127.0.0.1:${proxy.address().port}`;
  return {
    ca, proxyUrl, requests,
    // The repository's own configuration that sends its fetches here.
    configure: (git, repo) => {
      git(repo, 'config', 'http.proxy', proxyUrl);
      git(repo, 'config', 'http.sslCAInfo', ca);
    },
    stop: async () => {
      await new Promise((resolve) => proxy.close(resolve));
      files.close();
      rmSync(folder, { recursive: true, force: true });
    },
  };
}
