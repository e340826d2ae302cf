import { defineConfig } from "vitest/config";

// Logic tests only: no browser, no network.
export default defineConfig({
  test: { include: ["bridge/**/*.test.ts"], environment: "node", testTimeout: 20000 },
});
