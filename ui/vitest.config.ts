import { defineConfig } from "vitest/config";

// Dates are shown in the local time zone; the tables are written for UTC.
process.env.TZ = "UTC";

// Logic tests only: no browser, no network.
export default defineConfig({
  test: {
    include: ["bridge/**/*.test.ts", "stores/**/*.test.ts", "text/**/*.test.ts", "kit/**/*.test.ts", "frame/**/*.test.ts", "screens/**/*.test.ts", "scripts/**/*.test.mjs"],
    environment: "node",
    testTimeout: 20000,
  },
});
