// The interface's availability table against the commands the bridge's dispatcher serves: a
// command without an entry point answers "Command {name} not found"; any other answer means it
// is served. A family marked unavailable whose commands are all served, or marked available
// with a command missing, fails. No page is needed: the table is read in Node.
import assert from 'node:assert/strict';
import { bridgeForTest, command, importInterfaceModule } from '../harness.mjs';

const [bridgeProgram] = process.argv.slice(2);
const bridge = await bridgeForTest(bridgeProgram);

try {
  const { AVAILABILITY, availabilityMismatches } = await importInterfaceModule('shell/availability');
  assert.ok(AVAILABILITY.length > 0);
  // Every call carries no arguments: a served command refuses them before doing anything.
  const served = [];
  for (const family of AVAILABILITY) {
    for (const name of family.commands) {
      const answer = await command(bridge, name, {}).then(() => 'served', (error) => error.failure);
      if (answer !== `Command ${name} not found`) served.push(name);
    }
  }
  assert.deepEqual(availabilityMismatches(served), [], `served: ${served.join(', ')}`);
} finally {
  await bridge.stop();
}
