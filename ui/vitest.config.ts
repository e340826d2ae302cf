import { defineConfig } from "vitest/config";

// Dates are shown in the local time zone; the tables are written for UTC.
process.env.TZ = "UTC";

// Logic tests only: no browser, no network.
export default defineConfig({
  test: {
    include: ["bridge/**/*.test.ts", "stores/**/*.test.ts", "text/**/*.test.ts", "kit/**/*.test.ts", "frame/**/*.test.ts", "screens/**/*.test.ts", "scripts/**/*.test.mjs"],
    environment: "node",
    // Worker threads start cheaper than the default child processes: pinned to two cores the
    // whole run took 23-26 s against 28 s, and on CI's two cores it shares them with a scenario.
    pool: "threads",
    testTimeout: 20000,
  },
});
