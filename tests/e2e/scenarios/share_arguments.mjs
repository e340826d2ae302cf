// The interface's sharing commands against the arguments the back end reads: for every row of
// the client's table, each required key left out in turn (the keys before it given as texts)
// is the one the bridge's refusal names, so the page and the entry points read the same keys
// in the same order. The audit page's optional cursor is never refused. No page is needed: the
// table is read in Node, and nothing reaches a cloud (the bridge has none).
import assert from 'node:assert/strict';
import { bridgeForTest, command, importInterfaceModule, servedCommands } from '../harness.mjs';

const [bridgeProgram] = process.argv.slice(2);
const bridge = await bridgeForTest(bridgeProgram);

try {
  const { SHARE_COMMANDS } = await importInterfaceModule('bridge/commands');
  const rows = Object.values(SHARE_COMMANDS);
  assert.ok(rows.length > 0);
  const served = await servedCommands(bridge);
  for (const { command: name } of rows) assert.ok(served.includes(name), `${name} is not served`);

  let checked = 0;
  for (const { command: name, keys } of rows) {
    // A key with a fallback value is optional: the page always sends it, the frame may do without.
    const required = keys.filter((key) => typeof key === 'string');
    for (let k = 0; k < required.length; k += 1) {
      const args = Object.fromEntries(required.slice(0, k).map((key) => [key, 'v']));
      const failure = await command(bridge, name, args).then(() => null, (error) => error.failure);
      const key = required[k];
      // A rejected input, its what-happened the reader's text naming the command and the key.
      assert.equal(failure?.code, 'VNT-OPERATION-0002', `${name} with ${JSON.stringify(args)}`);
      assert.equal(failure.whatHappened,
        `invalid args \`${key}\` for command \`${name}\`: command ${name} missing required key ${key}`,
        `${name} with ${JSON.stringify(args)}`);
      checked += 1;
    }
  }
  assert.ok(checked > rows.length, `only ${checked} refusals were checked`);

  // The optional cursor: absent or null, the frame reads it as none and the call goes on.
  const audit = rows.find((row) => row.command === 'share_audit_page');
  assert.deepEqual(audit.keys.filter((key) => typeof key !== 'string').map(([key]) => key), ['cursor']);
  for (const cursor of [undefined, null]) {
    const args = { orgId: 'o1', shareId: 's1', ...(cursor === undefined ? {} : { cursor }) };
    const failure = await command(bridge, 'share_audit_page', args).then(() => null, (error) => error.failure);
    assert.ok(failure && typeof failure === 'object' && typeof failure.code === 'string'
      && !String(failure.whatHappened ?? '').startsWith('invalid args'),
      `the audit page's cursor was refused: ${JSON.stringify(failure)}`);
  }
} finally {
  await bridge.stop();
}
