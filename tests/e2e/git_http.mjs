// A hosting provider's Git service for the scenarios: a bare repository served over Git's smart
// HTTP protocol (fetches only) on 127.0.0.1 with a certificate made for the provider's host,
// reached through the repository's HTTP proxy setting, so that a clone whose remote names the
// provider really fetches while every check that reads the remote's address still sees the
// provider's. The repository trusts the certificate by its own "http.sslCAInfo".
import { execFileSync, spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createServer as createProxy } from 'node:http';
import { createServer } from 'node:https';
import { connect } from 'node:net';
import { join } from 'node:path';
import { gunzipSync } from 'node:zlib';

const packetLine = (text) => `${(text.length + 4).toString(16).padStart(4, '0')}${text}`;

function uploadPack(bare, args, input) {
  return new Promise((resolve, reject) => {
    const child = spawn('git', ['upload-pack', '--stateless-rpc', ...args, bare], {
      stdio: ['pipe', 'pipe', 'pipe'], env: { ...process.env, GIT_CONFIG_NOSYSTEM: '1', GIT_CONFIG_GLOBAL: '/dev/null' },
    });
    const out = [];
    let error = '';
    child.stdout.on('data', (chunk) => out.push(chunk));
    child.stderr.on('data', (chunk) => { error += chunk; });
    child.on('error', reject);
    child.on('close', (code) => (code === 0 ? resolve(Buffer.concat(out)) : reject(new Error(`git upload-pack exited ${code}: ${error}`))));
    // The ref advertisement reads nothing: its input may find the pipe already closed.
    child.stdin.on('error', () => undefined);
    child.stdin.end(input);
  });
}

// A certificate for `host`, signed by itself, in `folder`.
function certificateFor(folder, host) {
  const key = join(folder, `${host}.key`);
  const cert = join(folder, `${host}.pem`);
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2', '-subj', `/CN=${host}`,
    '-addext', `subjectAltName=DNS:${host}`, '-keyout', key, '-out', cert], { stdio: 'ignore' });
  return { key: readFileSync(key), cert: readFileSync(cert), caFile: cert };
}

// Serves `bare` as `host` for every path ending in its service routes; `fetches` counts the
// packs sent. The proxy tunnels every CONNECT to the one server, whatever host it names.
export async function serveGitOverHttps(bare, folder, host = 'github.com') {
  const served = { fetches: 0 };
  const { key, cert, caFile } = certificateFor(folder, host);
  const server = createServer({ key, cert }, (request, response) => {
    const chunks = [];
    request.on('data', (chunk) => chunks.push(chunk));
    request.on('end', async () => {
      try {
        const url = new URL(request.url, 'http://provider.invalid');
        if (request.method === 'GET' && url.pathname.endsWith('/info/refs') && url.searchParams.get('service') === 'git-upload-pack') {
          const refs = await uploadPack(bare, ['--advertise-refs'], Buffer.alloc(0));
          response.writeHead(200, { 'Content-Type': 'application/x-git-upload-pack-advertisement', 'Cache-Control': 'no-cache' });
          response.end(Buffer.concat([Buffer.from(`${packetLine('# service=git-upload-pack\n')}0000`), refs]));
          return;
        }
        if (request.method === 'POST' && url.pathname.endsWith('/git-upload-pack')) {
          const body = Buffer.concat(chunks);
          const input = request.headers['content-encoding'] === 'gzip' ? gunzipSync(body) : body;
          const pack = await uploadPack(bare, [], input);
          served.fetches += 1;
          response.writeHead(200, { 'Content-Type': 'application/x-git-upload-pack-result', 'Cache-Control': 'no-cache' });
          response.end(pack);
          return;
        }
        response.writeHead(404).end();
      } catch (error) {
        response.writeHead(500).end(String(error));
      }
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const tunnels = new Set();
  const proxy = createProxy((request, response) => response.writeHead(405).end());
  proxy.on('connect', (request, client, head) => {
    // A fetch the page starts while the host stops finds the server closed: its tunnel is
    // refused, as a host gone away refuses it, rather than ending the scenario's process.
    const address = server.address();
    if (!address) {
      client.destroy();
      return;
    }
    const upstream = connect(address.port, '127.0.0.1', () => {
      client.write('HTTP/1.1 200 Connection Established\r\n\r\n');
      upstream.write(head);
      upstream.pipe(client);
      client.pipe(upstream);
    });
    for (const socket of [client, upstream]) {
      tunnels.add(socket);
      socket.on('error', () => undefined);
      socket.on('close', () => tunnels.delete(socket));
    }
  });
  await new Promise((resolve) => proxy.listen(0, '127.0.0.1', resolve));
  return {
    served,
    caFile,
    proxy: `http://127.0.0.1:${proxy.address().port}`,
    stop: async () => {
      for (const socket of tunnels) socket.destroy();
      await Promise.all([new Promise((resolve) => proxy.close(resolve)), new Promise((resolve) => server.close(resolve))]);
    },
  };
}
