import { defineConfig } from "vitest/config";

// Browser end-to-end tests: each file starts its own test bridge and Chromium, so files run one
// at a time, and the timeouts leave room for a cold browser start.
export default defineConfig({
  test: {
    environment: "node",
    include: ["e2e/**/*.test.ts"],
    fileParallelism: false,
    maxWorkers: 1,
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
