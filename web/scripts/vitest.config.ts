import { defineConfig } from "vitest/config";

// On-demand checks of the page in a real browser; never part of the test runs.
export default defineConfig({
  test: {
    root: new URL("..", import.meta.url).pathname,
    environment: "node",
    include: ["scripts/compare-styles.ts"],
    fileParallelism: false,
    maxWorkers: 1,
    testTimeout: 900_000,
    hookTimeout: 120_000,
  },
});
