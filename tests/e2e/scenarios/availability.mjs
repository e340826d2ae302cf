// The interface's availability table against the commands the bridge's dispatcher serves, as
// its test-only route lists them: a family marked unavailable whose commands are all served, or
// marked available with a command missing, fails; the rail's share entry follows the sharing
// family. No page is needed: the tables are read in Node.
import assert from 'node:assert/strict';
import { bridgeForTest, command, importInterfaceModule, servedCommands } from '../harness.mjs';

const [bridgeProgram] = process.argv.slice(2);
const bridge = await bridgeForTest(bridgeProgram);

try {
  const { AVAILABILITY, availabilityMismatches } = await importInterfaceModule('kit/availability');
  assert.ok(AVAILABILITY.length > 0);
  const listed = await servedCommands(bridge);
  assert.ok(listed.includes('core_ping') && listed.includes('repository_status'), `listed: ${listed}`);
  // The listing and the dispatcher agree: an unlisted command of the table is not found.
  const unlisted = AVAILABILITY.flatMap((family) => family.commands).find((name) => !listed.includes(name));
  if (unlisted) {
    const failure = await command(bridge, unlisted, {}).then(() => null, (error) => error.failure);
    assert.equal(failure, `Command ${unlisted} not found`);
  }
  assert.deepEqual(availabilityMismatches(listed), [], `served: ${listed.join(', ')}`);
  const { MODES } = await importInterfaceModule('kit/modes');
  const sharing = AVAILABILITY.find((entry) => entry.family === 'sharing');
  assert.equal(MODES.find((entry) => entry.mode === 'share').available, sharing.available);
  assert.equal(sharing.available, sharing.commands.every((name) => listed.includes(name)));
} finally {
  await bridge.stop();
}
